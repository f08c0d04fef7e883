// Running the built scenac binary from a test, the same way on every
// system: with a file as standard input, its outputs kept in files, in a
// chosen folder, with variables added to its environment; or on two pipes,
// as an editor runs the language server.
#pragma once
#ifdef _WIN32
#include <windows.h>
#include <tlhelp32.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifndef SCENAC_TOOL_PATH
#error "SCENAC_TOOL_PATH names the tool binary under test"
#endif

struct ToolResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out, err;
};

// How one run is set up; the defaults run it here with no input.
struct ToolOptions {
  std::string tag = "tool";         // its outputs go to TAG.stdout and TAG.stderr
  std::string input = "/dev/null";  // the file that is its standard input
  std::string cwd;                  // the folder it runs in; "" for this one
  std::vector<std::string> env;     // "NAME=VALUE" added to its environment, "NAME" taken out
  // Standard error into TAG.stdout as well, in the order written, as a
  // shell's 2>&1 gives it.
  bool mergeErr = false;
  // A process group of its own (on Windows a console of its own), with the
  // workers it starts, as a terminal or console makes for a command:
  // InterruptTool then reaches them all.
  bool ownGroup = false;
};

inline std::string SlurpFile(const std::string &path) {
  std::ifstream f(std::filesystem::u8path(path), std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Sets a variable of this process's environment, which the tool's runs
// inherit; null removes it.
inline void SetEnv(const char *name, const char *value) {
#ifdef _WIN32
  _putenv_s(name, value ? value : "");
#else
  if (value)
    setenv(name, value, 1);
  else
    unsetenv(name);
#endif
}

inline long ThisProcessId() {
#ifdef _WIN32
  return static_cast<long>(GetCurrentProcessId());
#else
  return static_cast<long>(getpid());
#endif
}

inline void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A file: URI of a path, every byte outside the plain set escaped, as
// editors send them (a drive letter gets its own leading slash).
inline std::string FileUri(const std::filesystem::path &path) {
  std::string p = std::filesystem::absolute(path).generic_u8string(), uri = "file://";
  if (p.size() >= 2 && p[1] == ':') p = "/" + p;
  static const char HEX[] = "0123456789ABCDEF";
  for (unsigned char c : p) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '/' || c == '-' || c == '.' || c == '_';
    if (plain) {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += HEX[c >> 4];
      uri += HEX[c & 15];
    }
  }
  return uri;
}
inline std::string FileUri(const std::string &utf8Path) { return FileUri(std::filesystem::u8path(utf8Path)); }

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
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                     write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Starts the tool on the given standard handles. The environment the
// child inherits is this process's with the variables of env set for the
// moment of the start; flags go to CreateProcessW.
inline HANDLE ToolSpawn(std::vector<std::string> args, HANDLE in, HANDLE out, HANDLE err,
                        const std::string &cwd = "", const std::vector<std::string> &env = {},
                        DWORD flags = 0) {
  args.insert(args.begin(), SCENAC_TOOL_PATH);
  std::wstring line;
  for (const std::string &a : args) line += (line.empty() ? L"" : L" ") + ToolQuoted(a);
  std::vector<std::pair<std::wstring, std::wstring>> saved;  // name, old value ("\1" for none)
  for (const std::string &e : env) {
    size_t eq = e.find('=');
    std::wstring name = ToolWide(e.substr(0, eq)), old(32768, L'\0');
    DWORD n = GetEnvironmentVariableW(name.c_str(), &old[0], static_cast<DWORD>(old.size()));
    old.resize(n);
    saved.emplace_back(name, n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND ? L"\1" : old);
    SetEnvironmentVariableW(name.c_str(), eq == std::string::npos ? nullptr : ToolWide(e.substr(eq + 1)).c_str());
  }
  std::wstring dir = cwd.empty() ? L"" : std::filesystem::absolute(std::filesystem::u8path(cwd)).wstring();
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  if (flags & CREATE_NEW_CONSOLE) {
    si.dwFlags |= STARTF_USESHOWWINDOW;  // a console of its own, never shown
    si.wShowWindow = SW_HIDE;
  }
  si.hStdInput = in;
  si.hStdOutput = out;
  si.hStdError = err;
  PROCESS_INFORMATION pi = {};
  fflush(nullptr);
  // With many programs starting at once the system (Wine, at least) now
  // and then fails to create a process at all. The tool has not run then,
  // so nothing it did is hidden by starting it again; a tool that cannot
  // be started still fails, with the system's reason.
  BOOL ok = FALSE;
  DWORD error = 0;
  for (int attempt = 0; attempt < 3 && !ok; ++attempt) {
    if (attempt) Sleep(250);
    ok = CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, flags, nullptr,
                        dir.empty() ? nullptr : dir.c_str(), &si, &pi);
    error = ok ? 0 : GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_DIRECTORY) break;
    // Said in the test's log, so that how often it happens, and why, is known.
    if (!ok) fprintf(stderr, "tool_run: Windows did not start the tool (error %lu), attempt %d\n", error, attempt + 1);
  }
  for (auto it = saved.rbegin(); it != saved.rend(); ++it)
    SetEnvironmentVariableW(it->first.c_str(), it->second == L"\1" ? nullptr : it->second.c_str());
  if (!ok) return SetLastError(error), nullptr;
  CloseHandle(pi.hThread);
  return pi.hProcess;
}

// What a run that never started says in place of the tool's standard error.
inline void ToolDidNotStart(HANDLE err, const std::string &what, DWORD error) {
  std::string line = "tool_run: " + what + " (Windows error " + std::to_string(error) + ")\n";
  DWORD put = 0;
  if (err != INVALID_HANDLE_VALUE) WriteFile(err, line.data(), static_cast<DWORD>(line.size()), &put, nullptr);
}

// An empty TAG.stderr is still made where standard error is merged, so
// that a result reads the same files on every system.
inline ToolProcess StartTool(const std::vector<std::string> &args, const ToolOptions &o) {
  DWORD openError = 0;
  auto open = [&](const std::string &path, bool write) {
    HANDLE h = ToolFile(path, write);
    if (h == INVALID_HANDLE_VALUE && !openError) openError = GetLastError();
    return h;
  };
  HANDLE in = open(o.input, false), out = open(o.tag + ".stdout", true), err = open(o.tag + ".stderr", true);
  HANDLE process = nullptr;
  if (openError) {
    ToolDidNotStart(o.mergeErr ? out : err, "cannot open the run's input or output files", openError);
  } else {
    // The system's Ctrl+C goes to a whole console, not to a process group,
    // so a tool that is to be interrupted alone gets a console of its own.
    process = ToolSpawn(args, in, out, o.mergeErr ? out : err, o.cwd, o.env, o.ownGroup ? CREATE_NEW_CONSOLE : 0);
    if (!process) ToolDidNotStart(o.mergeErr ? out : err, "the system did not start the tool", GetLastError());
  }
  for (HANDLE h : {in, out, err})
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  return process ? reinterpret_cast<ToolProcess>(process) : -1;
}

inline long ToolPid(ToolProcess process) {
  return static_cast<long>(GetProcessId(reinterpret_cast<HANDLE>(process)));
}

#ifdef SCENAC_INTERRUPT_HELPER
// Ctrl+C in the console of a tool started with ownGroup, pressed by a
// helper that joins that console: a program can only send the event to
// its own. False when the system refused.
inline bool InterruptTool(ToolProcess process) {
  std::wstring line = L"\"" + ToolWide(SCENAC_INTERRUPT_HELPER) + L"\" " + std::to_wstring(ToolPid(process));
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
  CloseHandle(pi.hThread);
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  return code == 0;
}
#endif

// A process as it was seen: its id and its start, so that an id the
// system has since given to another process is not taken for it.
struct ProcessMark {
  DWORD pid;
  ULONGLONG started;
};

inline bool StartOf(HANDLE process, ULONGLONG *started) {
  FILETIME created, ended, kernel, user;
  if (!GetProcessTimes(process, &created, &ended, &kernel, &user)) return false;
  *started = (static_cast<ULONGLONG>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
  return true;
}

// The processes the tool started (its build's workers) that run now.
inline std::vector<ProcessMark> WorkersOf(ToolProcess process) {
  std::vector<ProcessMark> found;
  DWORD pid = GetProcessId(reinterpret_cast<HANDLE>(process));
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return found;
  PROCESSENTRY32W e = {};
  e.dwSize = sizeof e;
  for (BOOL more = Process32FirstW(snapshot, &e); more; more = Process32NextW(snapshot, &e)) {
    if (e.th32ParentProcessID != pid || e.th32ProcessID == pid) continue;
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, e.th32ProcessID);
    ProcessMark m = {e.th32ProcessID, 0};
    if (h && StartOf(h, &m.started)) found.push_back(m);
    if (h) CloseHandle(h);
  }
  CloseHandle(snapshot);
  return found;
}

// How many of the processes seen still run.
inline int StillRunning(const std::vector<ProcessMark> &seen) {
  int n = 0;
  for (const ProcessMark &m : seen) {
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, m.pid);
    ULONGLONG started = 0;
    if (!h) continue;
    n += StartOf(h, &started) && started == m.started && WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
    CloseHandle(h);
  }
  return n;
}

inline int WaitProcess(ToolProcess process) {
  if (process == -1) return -1;
  HANDLE h = reinterpret_cast<HANDLE>(process);
  WaitForSingleObject(h, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(h, &code);
  CloseHandle(h);
  return static_cast<int>(code);
}
#else
using ToolProcess = pid_t;

// Starts the tool; its standard input is the file o.input, its outputs go
// to o.tag.stdout and o.tag.stderr (named from this folder, whatever
// folder it runs in). Returns the child's pid.
inline ToolProcess StartTool(std::vector<std::string> args, const ToolOptions &o) {
  args.insert(args.begin(), SCENAC_TOOL_PATH);
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int i = open(o.input.c_str(), O_RDONLY), out = open((o.tag + ".stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644),
        e = open((o.tag + ".stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(i, 0);
    dup2(out, 1);
    dup2(o.mergeErr ? out : e, 2);
    for (const std::string &v : o.env) v.find('=') == std::string::npos ? unsetenv(v.c_str()) : putenv(strdup(v.c_str()));
    if (o.ownGroup) setpgid(0, 0);
    if (!o.cwd.empty() && chdir(o.cwd.c_str()) != 0) _exit(126);
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

inline long ToolPid(ToolProcess pid) { return static_cast<long>(pid); }

// SIGINT to the tool's process group (started with ownGroup), as Ctrl+C
// on a terminal sends it.
inline bool InterruptTool(ToolProcess pid) { return kill(-pid, SIGINT) == 0; }

// A process as it was seen: its id and its start (in clock ticks since
// the system's), so that an id since given to another process is not
// taken for it.
struct ProcessMark {
  long pid;
  unsigned long long started;
};

// The state and start of a process from /proc; false when it is gone.
inline bool ProcStat(long pid, char *state, long *group, unsigned long long *started) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  size_t close = line.rfind(')');  // the name in brackets may hold anything
  if (close == std::string::npos) return false;
  std::istringstream fields(line.substr(close + 1));
  long parent = 0, session = 0, tty = 0, foreground = 0;
  std::string skip;
  fields >> *state >> parent >> *group >> session >> tty >> foreground;
  for (int i = 0; i < 13; ++i) fields >> skip;  // flags to nice and the thread count
  fields >> *started;
  return static_cast<bool>(fields);
}

// The processes of the group a tool started with ownGroup leads (its
// build's workers), zombies not counted.
inline std::vector<ProcessMark> WorkersOf(ToolProcess pid) {
  std::vector<ProcessMark> found;
  DIR *proc = opendir("/proc");
  if (!proc) return found;
  while (dirent *e = readdir(proc)) {
    long id = std::atol(e->d_name);
    char state = 0;
    long group = 0;
    unsigned long long started = 0;
    if (id > 0 && id != pid && ProcStat(id, &state, &group, &started) && group == pid && state != 'Z')
      found.push_back({id, started});
  }
  closedir(proc);
  return found;
}

// How many of the processes seen still run.
inline int StillRunning(const std::vector<ProcessMark> &seen) {
  int n = 0;
  for (const ProcessMark &m : seen) {
    char state = 0;
    long group = 0;
    unsigned long long started = 0;
    n += ProcStat(m.pid, &state, &group, &started) && started == m.started && state != 'Z';
  }
  return n;
}

inline int WaitProcess(ToolProcess pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
#endif

inline ToolProcess StartTool(const std::vector<std::string> &args, const std::string &tag = "tool",
                             const std::string &in = "/dev/null") {
  ToolOptions o;
  o.tag = tag;
  o.input = in;
  return StartTool(args, o);
}

// Waits for a started tool; its outputs as the files under tag hold them.
inline ToolResult FinishTool(ToolProcess process, const std::string &tag = "tool") {
  ToolResult r;
  r.status = WaitProcess(process);
  r.out = SlurpFile(tag + ".stdout");
  r.err = SlurpFile(tag + ".stderr");
  return r;
}

// Runs the tool to its end with input as its standard input.
inline ToolResult RunTool(const std::vector<std::string> &args, const std::string &input = "",
                          ToolOptions o = ToolOptions()) {
  {
    std::ofstream f(o.tag + ".stdin", std::ios::binary);
    f << input;
  }
  o.input = o.tag + ".stdin";
  return FinishTool(StartTool(args, o), o.tag);
}

// The tool on two pipes: what the test writes is its standard input, what
// it writes to standard output is read back with a bound on every wait, so
// that a fault fails the test instead of hanging it. Its standard error is
// the test's.
class ToolChannel {
 public:
  explicit ToolChannel(const std::vector<std::string> &args) {
#ifdef _WIN32
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE childIn, childOut;
    if (!CreatePipe(&childIn, &to_, &inherit, 0)) return;
    if (!CreatePipe(&from_, &childOut, &inherit, 0)) {
      CloseHandle(childIn);
      return;
    }
    SetHandleInformation(to_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(from_, HANDLE_FLAG_INHERIT, 0);
    process_ = ToolSpawn(args, childIn, childOut, GetStdHandle(STD_ERROR_HANDLE));
    CloseHandle(childIn);
    CloseHandle(childOut);
#else
    int in[2], out[2];
    if (pipe(in) != 0) return;
    if (pipe(out) != 0) {
      close(in[0]), close(in[1]);
      return;
    }
    std::vector<std::string> argv = args;
    argv.insert(argv.begin(), SCENAC_TOOL_PATH);
    fflush(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
      std::vector<char *> v;
      for (std::string &a : argv) v.push_back(&a[0]);
      v.push_back(nullptr);
      execv(v[0], v.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = out[0];
    signal(SIGPIPE, SIG_IGN);
#endif
  }
  ToolChannel(const ToolChannel &) = delete;
  ToolChannel &operator=(const ToolChannel &) = delete;

  // A tool that has not ended is killed.
  ~ToolChannel() {
    CloseInput();
    if (started() && !ended_ && (Wait(0), !ended_)) {
#ifdef _WIN32
      if (process_) TerminateProcess(process_, 137);
#else
      if (pid_ > 0) kill(pid_, SIGKILL);
#endif
      Wait(10000);
    }
#ifdef _WIN32
    if (from_) CloseHandle(from_);
    if (process_) CloseHandle(process_);
#else
    if (from_ >= 0) close(from_);
#endif
  }

  bool started() const {
#ifdef _WIN32
    return process_ != nullptr;
#else
    return pid_ > 0;
#endif
  }

  bool ended() const { return ended_; }

  // False when the tool no longer reads.
  bool Write(const std::string &bytes) {
#ifdef _WIN32
    DWORD put = 0;
    return to_ && WriteFile(to_, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) &&
           put == bytes.size();
#else
    size_t done = 0;
    while (to_ >= 0 && done < bytes.size()) {
      ssize_t n = write(to_, bytes.data() + done, bytes.size() - done);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return done == bytes.size();
#endif
  }

  // Appends what the tool writes within timeoutMs: the number of bytes, 0
  // when it wrote nothing in that time, -1 once its output has ended.
  int Read(std::string *into, int timeoutMs) {
    char chunk[65536];
#ifdef _WIN32
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    DWORD avail = 0, got = 0;
    for (;;) {
      if (!from_ || !PeekNamedPipe(from_, nullptr, 0, nullptr, &avail, nullptr)) return -1;
      if (avail) break;
      if (std::chrono::steady_clock::now() >= until) return 0;
      Sleep(1);
    }
    if (!ReadFile(from_, chunk, avail < sizeof chunk ? avail : sizeof chunk, &got, nullptr) || got == 0) return -1;
    into->append(chunk, got);
    return static_cast<int>(got);
#else
    pollfd p = {from_, POLLIN, 0};
    if (from_ < 0) return -1;
    int ready = poll(&p, 1, timeoutMs);
    if (ready == 0) return 0;
    ssize_t n = ready < 0 ? -1 : read(from_, chunk, sizeof chunk);
    if (n <= 0) return -1;
    into->append(chunk, static_cast<size_t>(n));
    return static_cast<int>(n);
#endif
  }

  void CloseInput() {
#ifdef _WIN32
    if (to_) CloseHandle(to_);
    to_ = nullptr;
#else
    if (to_ >= 0) close(to_);
    to_ = -1;
#endif
  }

  // The exit status once the tool has ended, waiting up to timeoutMs; -1
  // while it still runs (ended() tells a status of -1 apart).
  int Wait(int timeoutMs = 10000) {
    if (ended_ || !started()) return status_;
#ifdef _WIN32
    if (WaitForSingleObject(process_, static_cast<DWORD>(timeoutMs)) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    status_ = static_cast<int>(code);
    ended_ = true;
#else
    for (int waited = 0;; waited += 10) {
      int s = 0;
      if (waitpid(pid_, &s, WNOHANG) == pid_) {
        status_ = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
        ended_ = true;
        break;
      }
      if (waited >= timeoutMs) return -1;
      usleep(10000);
    }
#endif
    return status_;
  }

 private:
#ifdef _WIN32
  HANDLE to_ = nullptr, from_ = nullptr, process_ = nullptr;
#else
  int to_ = -1, from_ = -1;
  pid_t pid_ = -1;
#endif
  int status_ = -1;
  bool ended_ = false;
};
