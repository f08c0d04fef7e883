// Running the built scenac binary from a test: in the current (test)
// folder, with given standard input, its exit status and both outputs kept.
#pragma once
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifndef SCENAC_TOOL_PATH
#error "SCENAC_TOOL_PATH names the tool binary under test"
#endif

struct ToolResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out, err;
};

inline std::string SlurpFile(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

#ifdef _WIN32
// A process handle stands for the pid here. The arguments are quoted as
// the child's command-line parser reads them back, and passed as UTF-16.
using ToolProcess = intptr_t;

inline std::wstring ToolWide(const std::string &utf8) {
  std::wstring out(utf8.size() + 1, L'\0');
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &out[0],
                              static_cast<int>(out.size()));
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

inline std::wstring ToolQuoted(const std::string &arg) {
  std::wstring w = ToolWide(arg), out = L"\"";
  size_t slashes = 0;
  for (wchar_t c : w) {
    if (c == L'\\') {
      ++slashes;
      continue;
    }
    out.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
    slashes = 0;
    out += c;
  }
  out.append(slashes * 2, L'\\');
  return out + L"\"";
}

inline HANDLE ToolFile(const std::string &path, bool write) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  std::string name = path == "/dev/null" ? "NUL" : path;
  return CreateFileW(ToolWide(name).c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                     FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, write ? CREATE_ALWAYS : OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

inline ToolProcess StartTool(std::vector<std::string> args, const std::string &tag = "tool",
                             const std::string &in = "/dev/null") {
  args.insert(args.begin(), SCENAC_TOOL_PATH);
  std::wstring line;
  for (const std::string &a : args) line += (line.empty() ? L"" : L" ") + ToolQuoted(a);
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = ToolFile(in, false);
  si.hStdOutput = ToolFile(tag + ".stdout", true);
  si.hStdError = ToolFile(tag + ".stderr", true);
  PROCESS_INFORMATION pi = {};
  fflush(nullptr);
  BOOL ok = CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
  for (HANDLE h : {si.hStdInput, si.hStdOutput, si.hStdError})
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  if (!ok) return -1;
  CloseHandle(pi.hThread);
  return reinterpret_cast<ToolProcess>(pi.hProcess);
}

inline ToolResult FinishTool(ToolProcess process, const std::string &tag = "tool") {
  ToolResult r;
  if (process != -1) {
    HANDLE h = reinterpret_cast<HANDLE>(process);
    WaitForSingleObject(h, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(h, &code);
    CloseHandle(h);
    r.status = static_cast<int>(code);
  }
  r.out = SlurpFile(tag + ".stdout");
  r.err = SlurpFile(tag + ".stderr");
  return r;
}
#else
using ToolProcess = pid_t;

// Starts the tool; its standard input is the file in (or nothing), its
// outputs go to tag.stdout and tag.stderr. Returns the child's pid.
inline ToolProcess StartTool(std::vector<std::string> args, const std::string &tag = "tool",
                       const std::string &in = "/dev/null") {
  args.insert(args.begin(), SCENAC_TOOL_PATH);
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int i = open(in.c_str(), O_RDONLY), o = open((tag + ".stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644),
        e = open((tag + ".stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(i, 0);
    dup2(o, 1);
    dup2(e, 2);
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

inline ToolResult FinishTool(ToolProcess pid, const std::string &tag = "tool") {
  ToolResult r;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = SlurpFile(tag + ".stdout");
  r.err = SlurpFile(tag + ".stderr");
  return r;
}

#endif

// Runs the tool to its end with input as its standard input.
inline ToolResult RunTool(const std::vector<std::string> &args, const std::string &input = "") {
  {
    std::ofstream f("tool.stdin", std::ios::binary);
    f << input;
  }
  return FinishTool(StartTool(args, "tool", "tool.stdin"));
}
