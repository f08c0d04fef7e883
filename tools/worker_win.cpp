// Workers as processes of their own: there is no fork, so each worker is
// the tool started again with "--worker KIND", talking over two pipes (its
// standard input and output). The first message it reads is the setup,
// from which it makes the same work the calling process would have.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "i18n.h"
#include "worker.h"

namespace tool {

ssize_t WireWrite(int fd, const void *from, size_t n) {
  // A closed pipe makes the write fail with EINVAL or EPIPE; nothing is raised.
  return write(fd, from, static_cast<unsigned>(n));
}

namespace {
std::wstring ThisProgram() {
  std::vector<wchar_t> path(MAX_PATH);
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return std::wstring();
    if (n < path.size()) return std::wstring(path.data(), n);
    path.resize(path.size() * 2);
  }
}

// A pipe whose one end the child inherits.
bool MakePipe(HANDLE *read, HANDLE *write, bool childReads) {
  if (!CreatePipe(read, write, nullptr, 1 << 16)) return false;
  SetHandleInformation(childReads ? *read : *write, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  return true;
}
}  // namespace

bool WorkerPool::Spawn(Worker *w) {
  HANDLE toRead, toWrite, fromRead, fromWrite;
  if (!MakePipe(&toRead, &toWrite, true)) return errno = EMFILE, false;
  if (!MakePipe(&fromRead, &fromWrite, false)) {
    CloseHandle(toRead);
    CloseHandle(toWrite);
    return errno = EMFILE, false;
  }
  std::wstring program = ThisProgram();
  std::wstring kind(kind_.begin(), kind_.end());  // kinds are ASCII names
  // A worker is a new process: it is told the language, which --lang may
  // have chosen against the environment's.
  std::wstring lang = i18n::CurrentLanguage() == i18n::Language::Japanese ? L"ja" : L"en";
  std::wstring line = L"\"" + program + L"\" --worker " + kind + L" --lang " + lang;
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = toRead;
  si.hStdOutput = fromWrite;
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION pi = {};
  fflush(nullptr);
  BOOL started = CreateProcessW(program.c_str(), &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
  CloseHandle(toRead);
  CloseHandle(fromWrite);
  if (!started) {
    CloseHandle(toWrite);
    CloseHandle(fromRead);
    return errno = ENOEXEC, false;
  }
  CloseHandle(pi.hThread);
  w->process = reinterpret_cast<intptr_t>(pi.hProcess);
  w->fd = _open_osfhandle(reinterpret_cast<intptr_t>(toWrite), 0);
  w->replies = _open_osfhandle(reinterpret_cast<intptr_t>(fromRead), _O_RDONLY);
  w->given.clear();
  if (!SendMessage(w->fd, setup_)) {
    // It died at once; its first request finds that out.
  }
  return true;
}

std::string WorkerPool::Reap(Worker *w) {
  if (w->fd >= 0) close(w->fd);
  if (w->replies >= 0) close(w->replies);
  w->fd = w->replies = -1;
  HANDLE process = reinterpret_cast<HANDLE>(w->process);
  WaitForSingleObject(process, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  CloseHandle(process);
  w->process = -1;
  char number[16];
  // Exceptions end a process with an NTSTATUS, best read in hexadecimal.
  snprintf(number, sizeof number, code >= 0xC0000000u ? "0x%08lX" : "%lu", static_cast<unsigned long>(code));
  return tr("exit status {1}", number);
}

int RunWorkerProcess(const std::string &kind) {
  // The channel is moved off descriptor 1, which then goes nowhere, so that
  // nothing the compile prints can land between two messages.
  int in = 0, out = _dup(1);
  int null = _open("NUL", _O_WRONLY);
  if (out < 0 || null < 0) return 2;
  _dup2(null, 1);
  _close(null);
  _setmode(in, _O_BINARY);
  _setmode(out, _O_BINARY);
  Message setup;
  WorkMaker make = FindWorkerKind(kind);
  if (!make || !ReceiveMessage(in, &setup)) return 2;
  Work work = make(setup);
  std::string request;
  while (ReceiveFrame(in, &request))
    if (!SendFrame(out, work(request))) break;
  return 0;
}

}  // namespace tool
