// SVG from Graphviz's dot.exe on Windows. The tool looks for the program in
// the folders of PATH itself, absolute ones only, and never in the current
// folder: the system's own search would look in the current folder first,
// and the tool runs in a writer's game folder, which may hold any program
// under that name (a downloaded kit, an archive unpacked there). It is
// started by its full path with CreateProcessW (no shell), its argument
// quoted, the graph on its standard input; it inherits nothing but its
// three pipes.
#include <windows.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "graph.h"
#include "i18n.h"
#include "tool.h"

namespace tool {
namespace {
// "C:\dir" or "\\server\share"; not "dir", ".", "C:dir" or "\dir", which
// all depend on the current folder or drive.
bool AbsoluteFolder(const std::wstring &dir) {
  auto slash = [](wchar_t c) { return c == L'\\' || c == L'/'; };
  bool drive = dir.size() >= 3 && dir[1] == L':' && slash(dir[2]);
  bool share = dir.size() >= 3 && slash(dir[0]) && slash(dir[1]);
  return drive || share;
}

// dot.exe in a folder of PATH, "" when none has it.
std::wstring FindDot() {
  DWORD n = GetEnvironmentVariableW(L"PATH", nullptr, 0);
  if (n == 0) return L"";
  std::wstring path(n, L'\0');
  path.resize(GetEnvironmentVariableW(L"PATH", &path[0], n));
  for (size_t start = 0; start <= path.size();) {
    size_t end = std::min(path.find(L';', start), path.size());
    std::wstring dir = path.substr(start, end - start);
    start = end + 1;
    if (dir.size() >= 2 && dir.front() == L'"' && dir.back() == L'"') dir = dir.substr(1, dir.size() - 2);
    // Named absolutely, the current folder is still the game's.
    if (!AbsoluteFolder(dir) || SameFile(winposix::Narrow(dir), ".")) continue;
    if (dir.back() != L'\\' && dir.back() != L'/') dir += L'\\';
    std::wstring candidate = dir + L"dot.exe";
    DWORD attributes = GetFileAttributesW(candidate.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return candidate;
  }
  return L"";
}

// An argument as the child's runtime splits its command line back: quoted,
// backslashes doubled where a quote follows them.
std::wstring Quoted(const std::wstring &arg) {
  std::wstring out = L"\"";
  size_t slashes = 0;
  for (wchar_t c : arg) {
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

std::string SystemMessage(DWORD error) {
  wchar_t *text = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, error, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
  std::wstring wide = n ? std::wstring(text, n) : std::wstring();
  LocalFree(text);
  while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L' ')) wide.pop_back();
  return wide.empty() ? "error " + std::to_string(error) : winposix::Narrow(wide);
}

void Drain(HANDLE from, std::string *into) {
  char buffer[65536];
  DWORD got = 0;
  while (::ReadFile(from, buffer, sizeof buffer, &got, nullptr) && got > 0) into->append(buffer, got);
}

// A pipe of which only the child's end may be inherited.
bool Pipe(HANDLE *parent, HANDLE *child, bool childReads) {
  HANDLE read, write;
  if (!CreatePipe(&read, &write, nullptr, 0)) return false;
  *parent = childReads ? write : read;
  *child = childReads ? read : write;
  SetHandleInformation(*child, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  return true;
}

// Starts program with the three handles as its standard ones, and no other
// handle of this process.
bool Start(const std::wstring &program, std::wstring line, HANDLE in, HANDLE out, HANDLE err, PROCESS_INFORMATION *pi) {
  HANDLE handles[] = {in, out, err};
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<unsigned char> storage(std::max<SIZE_T>(size, 1));
  auto *attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size)) return false;
  bool ok = UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles, sizeof handles, nullptr,
                                      nullptr);
  STARTUPINFOEXW si = {};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = in;
  si.StartupInfo.hStdOutput = out;
  si.StartupInfo.hStdError = err;
  si.lpAttributeList = attributes;
  ok = ok && CreateProcessW(program.c_str(), &line[0], nullptr, nullptr, TRUE,
                            CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr, &si.StartupInfo, pi);
  DWORD error = GetLastError();
  DeleteProcThreadAttributeList(attributes);
  SetLastError(error);
  return ok;
}

void CloseAll(std::initializer_list<HANDLE> handles) {
  for (HANDLE h : handles)
    if (h) CloseHandle(h);
}
}  // namespace

bool ToSvg(const std::string &dot, std::string *svg, std::string *error) {
  std::wstring program = FindDot();
  if (program.empty()) {
    *error = tr("SVG and HTML need Graphviz's dot.exe, which no folder of PATH holds (folders named relatively and "
                "the current one are not searched): install Graphviz and add its bin folder to PATH, or use --format dot");
    return false;
  }
  HANDLE toDot = nullptr, dotIn = nullptr, fromDot = nullptr, dotOut = nullptr, errorsOfDot = nullptr, dotErr = nullptr;
  if (!Pipe(&toDot, &dotIn, true) || !Pipe(&fromDot, &dotOut, false) || !Pipe(&errorsOfDot, &dotErr, false)) {
    DWORD failure = GetLastError();
    CloseAll({toDot, dotIn, fromDot, dotOut, errorsOfDot, dotErr});
    *error = tr("cannot run Graphviz's dot.exe ({1}): {2}", winposix::Narrow(program), SystemMessage(failure));
    return false;
  }
  PROCESS_INFORMATION pi = {};
  bool started = Start(program, Quoted(program) + L" -Tsvg", dotIn, dotOut, dotErr, &pi);
  DWORD startError = GetLastError();
  // The child's ends are closed here, so that each pipe ends when dot does.
  CloseAll({dotIn, dotOut, dotErr});
  if (!started) {
    CloseAll({toDot, fromDot, errorsOfDot});
    *error = tr("cannot run Graphviz's dot.exe ({1}): {2}", winposix::Narrow(program), SystemMessage(startError));
    return false;
  }
  CloseHandle(pi.hThread);
  // Fed and read at once, so that neither side waits on a full pipe; a dot
  // that ends early makes the writes fail, nothing more.
  std::thread feed([&] {
    DWORD put = 0;
    for (size_t sent = 0; sent < dot.size(); sent += put) {
      DWORD chunk = static_cast<DWORD>(std::min<size_t>(dot.size() - sent, 1 << 20));
      if (!::WriteFile(toDot, dot.data() + sent, chunk, &put, nullptr) || put == 0) break;
    }
    CloseHandle(toDot);
  });
  std::string errors;
  std::thread drainErrors([&] { Drain(errorsOfDot, &errors); });
  Drain(fromDot, svg);
  feed.join();
  drainErrors.join();
  CloseAll({fromDot, errorsOfDot});
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD status = 1;
  GetExitCodeProcess(pi.hProcess, &status);
  CloseHandle(pi.hProcess);
  if (status != 0) {
    while (!errors.empty() && (errors.back() == '\n' || errors.back() == '\r')) errors.pop_back();
    *error = errors.empty() ? std::string(tr("Graphviz's dot failed")) : tr("Graphviz's dot failed: {1}", errors);
    return false;
  }
  return true;
}

}  // namespace tool
