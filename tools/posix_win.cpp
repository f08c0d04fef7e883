// The POSIX calls of posix_win.h over the wide-character Windows API.
#include "posix_win.h"
// This file implements them: the names are the runtime's again here.
#undef signal

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <atomic>
#include <cstring>
#include <vector>

namespace winposix {
namespace {
// The runtime's errno for the last Windows error of a file call.
int ErrnoOf(DWORD error) {
  // Codes not listed become EIO, so an errno that a caller tests for needs its Windows codes here.
  // A name Windows cannot accept counts as one that does not exist.
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    default:
      return EIO;
  }
}

// Takes the code as an argument so that a caller can save GetLastError before cleanup calls
// overwrite it, as Opendir does.
int Fail(DWORD error) {
  errno = ErrnoOf(error);
  return -1;
}

// Null, empty and malformed UTF-8 paths all come out empty, which several callers test for and
// report as ENOENT.
std::wstring PathOf(const char *path) { return Widen(path ? path : ""); }

// Six characters that differ between calls and processes.
std::string Unique() {
  static std::atomic<unsigned> counter{0};
  static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  // The process id tells concurrent processes apart, the tick count different moments, and the
  // counter calls within one tick. Clashes remain possible, so callers create exclusively and try
  // again.
  unsigned long long v = (static_cast<unsigned long long>(GetCurrentProcessId()) << 20) ^ GetTickCount64() * 2654435761u ^
                         (counter++ * 40503u);
  std::string s(6, '0');
  // Base 62, lowest digit first: v = 64 gives "210000".
  for (char &c : s) {
    c = digits[v % 62];
    v /= 62;
  }
  return s;
}

// The pattern's trailing "XXXXXX" replaced; false when it has none.
bool Fill(char *pattern) {
  size_t n = strlen(pattern);
  // The length test comes first because pattern + n - 6 would point before the buffer for a
  // shorter string.
  if (n < 6 || strcmp(pattern + n - 6, "XXXXXX") != 0) return errno = EINVAL, false;
  std::string u = Unique();
  memcpy(pattern + n - 6, u.data(), 6);
  return true;
}

int64_t TicksToNs(FILETIME t) {
  // 100 ns ticks since 1601; the epoch of time_t is 1970.
  uint64_t ticks = (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  // The constant is the number of ticks from 1601 to 1970: 116444736000000010 leaves 10 ticks,
  // which is 1000 ns.
  return static_cast<int64_t>(ticks - 116444736000000000ull) * 100;
}

int FromHandle(HANDLE h, struct winposix_stat *out) {
  BY_HANDLE_FILE_INFORMATION info;
  DWORD type = GetFileType(h);
  memset(out, 0, sizeof *out);
  // Pipes and consoles have no file information to ask for; apart from the mode their fields stay
  // zero from the memset.
  if (type != FILE_TYPE_DISK) {
    out->st_mode = type == FILE_TYPE_PIPE ? _S_IFIFO : _S_IFCHR;
    return 0;
  }
  if (!GetFileInformationByHandle(h, &info)) return Fail(GetLastError());
  out->st_dev = info.dwVolumeSerialNumber;
  // Volume serial and file index together identify a file, as st_dev and st_ino do on POSIX.
  out->st_ino = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  bool folder = info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
  out->st_mode = folder ? (_S_IFDIR | 0755) : (_S_IFREG | 0644);
  // Drops every write bit: 0644 becomes 0444, and a folder's 0755 becomes 0555.
  if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) out->st_mode &= ~0222u;
  out->st_size = static_cast<int64_t>((static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
  int64_t ns = TicksToNs(info.ftLastWriteTime);
  out->st_mtim.tv_sec = static_cast<time_t>(ns / 1000000000);
  out->st_mtim.tv_nsec = static_cast<long>(ns % 1000000000);
  return 0;
}
}  // namespace

std::wstring Widen(const std::string &utf8) {
  if (utf8.empty()) return std::wstring();
  // The first call only measures. MB_ERR_INVALID_CHARS makes it return 0 for malformed UTF-8, so
  // the result is empty instead of a name with replacement characters that could mean another
  // file.
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), &out[0], n);
  return out;
}

std::string Narrow(const std::wstring &wide) {
  if (wide.empty()) return std::string();
  // Without an error flag an unpaired surrogate turns into U+FFFD, so such a file name does not
  // convert back to the same wide name.
  int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::string();
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &out[0], n, nullptr, nullptr);
  return out;
}

FILE *Fopen(const char *path, const char *mode) {
  // Binary always: the tool's files are bytes, as on POSIX.
  std::string m = mode;
  // "r" becomes "rb" and "w+" becomes "w+b"; a mode that already has the b is kept.
  if (m.find('b') == std::string::npos) m += 'b';
  std::wstring wpath = PathOf(path);
  if (wpath.empty()) return errno = ENOENT, nullptr;
  return _wfopen(wpath.c_str(), Widen(m).c_str());
}

int Open(const char *path, int flags, int mode) {
  std::wstring wpath = PathOf(path);
  if (wpath.empty()) return errno = ENOENT, -1;
  if (flags & O_DIRECTORY) return errno = EISDIR, -1;  // folders have no descriptors here
  // The runtime knows only the owner's read and write bits. 0644 has both and is passed on; a mode
  // with neither, such as 0, would create a read-only file and is replaced. _O_NOINHERIT keeps the
  // descriptor out of child processes.
  return _wopen(wpath.c_str(), flags | _O_BINARY | _O_NOINHERIT, mode & (_S_IREAD | _S_IWRITE) ? mode : _S_IREAD | _S_IWRITE);
}

int Unlink(const char *path) {
  if (DeleteFileW(PathOf(path).c_str())) return 0;
  return Fail(GetLastError());
}

int Rmdir(const char *path) {
  if (RemoveDirectoryW(PathOf(path).c_str())) return 0;
  return Fail(GetLastError());
}

// The mode is ignored: with null security attributes the folder takes its access rights from its
// parent.
int Mkdir(const char *path, int) {
  if (CreateDirectoryW(PathOf(path).c_str(), nullptr)) return 0;
  return Fail(GetLastError());
}

int Rename(const char *from, const char *to) {
  // Write-through: the new name is on the disk when the call returns, so
  // an output is either the old file or the whole new one.
  if (MoveFileExW(PathOf(from).c_str(), PathOf(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return 0;
  // Without MOVEFILE_COPY_ALLOWED a move to another volume fails, and ErrnoOf turns that into
  // EXDEV as rename does.
  return Fail(GetLastError());
}

int Access(const char *path, int mode) {
  std::wstring wpath = PathOf(path);
  if (wpath.empty()) return errno = ENOENT, -1;
  // _waccess has no execute bit and rejects unknown ones, so X_OK alone becomes a test for
  // existence.
  return _waccess(wpath.c_str(), mode & ~X_OK);
}

char *Realpath(const char *path, char *resolved) {
  std::wstring wpath = PathOf(path);
  // GetFullPathNameW works on the text of the path alone, so existence is tested separately. For
  // the same reason links are not resolved.
  if (wpath.empty() || GetFileAttributesW(wpath.c_str()) == INVALID_FILE_ATTRIBUTES) return errno = ENOENT, nullptr;
  // This call returns the size with the terminator, the second one the length without it: for C:\a
  // first 5, then 4. Hence the resize.
  DWORD n = GetFullPathNameW(wpath.c_str(), 0, nullptr, nullptr);
  std::wstring full(n, L'\0');
  n = GetFullPathNameW(wpath.c_str(), n, &full[0], nullptr);
  if (n == 0) return Fail(GetLastError()), nullptr;
  full.resize(n);
  std::string out = Narrow(full);
  for (char &c : out)
    if (c == '\\') c = '/';
  if (resolved) {
    // A caller's buffer must hold 260 bytes: at most 259 of UTF-8 and the terminator. Without a
    // buffer the result is allocated and the caller frees it.
    if (out.size() >= 260) return errno = ENAMETOOLONG, nullptr;
    memcpy(resolved, out.c_str(), out.size() + 1);
    return resolved;
  }
  return strdup(out.c_str());
}

const char *Getenv(const char *name) {
  // Values live as long as the process, as getenv's do; each name keeps
  // the last value read.
  static std::vector<std::pair<std::string, std::string>> *values = new std::vector<std::pair<std::string, std::string>>;
  std::string key = name;
  const wchar_t *v = _wgetenv(Widen(key).c_str());
  // The temporary folder goes by another name here.
  if (!v && key == "TMPDIR") v = _wgetenv(L"TEMP");
  if (!v) return nullptr;
  // Callers expect UTF-8, so the wide value is converted and stored under the name asked for;
  // TMPDIR keeps an entry of its own even when its value came from TEMP.
  std::string value = Narrow(v);
  for (auto &p : *values)
    if (p.first == key) {
      if (p.second != value) p.second = value;  // the old pointer is given up, as with setenv
      return p.second.c_str();
    }
  values->emplace_back(key, value);
  return values->back().second.c_str();
}

int Mkstemp(char *pattern) {
  for (int tries = 0; tries < 100; ++tries) {
    // Each try fills a fresh copy, so the pattern still ends in XXXXXX for the next one and is
    // left unchanged on failure.
    std::string name = pattern;
    std::vector<char> copy(name.begin(), name.end());
    copy.push_back('\0');
    if (!Fill(copy.data())) return -1;
    // Shared for deletion: a temporary file is removed by name while it is
    // still being written when Ctrl+C ends the tool.
    HANDLE h = CreateFileW(PathOf(copy.data()).c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      // Only a name already taken is worth another try. CREATE_NEW checks and creates in one step,
      // so two processes cannot both get the same file.
      if (GetLastError() != ERROR_FILE_EXISTS) return Fail(GetLastError());
      continue;
    }
    // On success the descriptor owns the handle and closing it closes both; on failure the handle
    // is still ours to close, and the new file is removed.
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDWR | _O_BINARY);
    if (fd < 0) {
      CloseHandle(h);
      DeleteFileW(PathOf(copy.data()).c_str());
      return -1;
    }
    memcpy(pattern, copy.data(), copy.size());
    return fd;
  }
  return errno = EEXIST, -1;
}

namespace {
// Shared by the two functions below. An SRW lock is not recursive: holding it twice on one thread
// deadlocks, and the thread that took it has to release it.
SRWLOCK g_controlEvents = SRWLOCK_INIT;
}

void HoldControlEvents(bool hold) {
  hold ? AcquireSRWLockExclusive(&g_controlEvents) : ReleaseSRWLockExclusive(&g_controlEvents);
}

// Waits until a holder lets go, then keeps the lock. A later HoldControlEvents(true) blocks, which
// suits only a process about to end.
void StopAtControlEvent() { AcquireSRWLockExclusive(&g_controlEvents); }

char *Mkdtemp(char *pattern) {
  std::string original = pattern;
  for (int tries = 0; tries < 100; ++tries) {
    // Fill overwrites the X's in place, so without restoring them a second try would fail with
    // EINVAL.
    memcpy(pattern, original.c_str(), original.size() + 1);
    if (!Fill(pattern)) return nullptr;
    if (CreateDirectoryW(PathOf(pattern).c_str(), nullptr)) return pattern;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return Fail(GetLastError()), nullptr;
  }
  return nullptr;
}

FILE *Tmpfile() {
  // The runtime's own makes its file in the root of the drive, which a
  // user may not write to.
  const char *dir = Getenv("TEMP");
  std::string pattern = std::string(dir ? dir : ".") + "\\scenac-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  for (int tries = 0; tries < 100; ++tries) {
    memcpy(name.data(), pattern.c_str(), pattern.size() + 1);
    if (!Fill(name.data())) return nullptr;
    // _O_EXCL makes a taken name fail with EEXIST, which leads to another try; _O_TEMPORARY
    // deletes the file when its last descriptor is closed.
    int fd = _wopen(PathOf(name.data()).c_str(),
                    _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY | _O_TEMPORARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (fd >= 0) return _fdopen(fd, "w+b");
    if (errno != EEXIST) return nullptr;
  }
  return nullptr;
}

// The mode is ignored and the stream is a copy: later changes to buffer do not show in it, and
// writes to it do not reach buffer.
FILE *Fmemopen(void *buffer, size_t size, const char *) {
  // Read-only use: the bytes in a temporary file, rewound.
  FILE *f = Tmpfile();
  if (f && (fwrite(buffer, 1, size, f) != size || fseek(f, 0, SEEK_SET) != 0)) {
    fclose(f);
    f = nullptr;
  }
  return f;
}

int Isatty(int fd) {
  // The runtime's isatty also says yes for NUL and other character devices.
  DWORD mode;
  HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  // GetConsoleMode succeeds only for a console handle, which is the test wanted here.
  return h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) ? 1 : 0;
}

long Sysconf(int name) {
  if (name != _SC_NPROCESSORS_ONLN) return errno = EINVAL, -1;
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return static_cast<long>(info.dwNumberOfProcessors);
}

int Stat(const char *path, struct winposix_stat *out) {
  std::wstring wpath = PathOf(path);
  if (wpath.empty()) return errno = ENOENT, -1;
  // Backup semantics let a folder be opened for its information.
  HANDLE h = CreateFileW(wpath.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Fail(GetLastError());
  int r = FromHandle(h, out);
  CloseHandle(h);
  if (r == 0 && (out->st_mode & _S_IFMT) != _S_IFDIR && (out->st_mode & _S_IFMT) != _S_IFREG)
    out->st_mode = _S_IFCHR;  // NUL, CON and the like
  return r;
}

int Fstat(int fd, struct winposix_stat *out) {
  HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (h == INVALID_HANDLE_VALUE) return errno = EBADF, -1;
  return FromHandle(h, out);
}

// While first is true, data holds an entry FindFirstFileW has found but Readdir has not yet
// returned. Closedir frees the whole object.
struct Dir {
  HANDLE find = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAW data;
  bool first = true;
  Dirent entry;
};

Dir *Opendir(const char *path) {
  std::wstring pattern = PathOf(path);
  if (pattern.empty()) return errno = ENOENT, nullptr;
  // Without the wildcard the search would find the folder itself, not its contents.
  pattern += L"\\*";
  Dir *d = new Dir;
  d->find = FindFirstFileW(pattern.c_str(), &d->data);
  if (d->find == INVALID_HANDLE_VALUE) {
    // Read before the delete, which may change the last error.
    DWORD error = GetLastError();
    delete d;
    return Fail(error), nullptr;
  }
  return d;
}

// The result points into d and is overwritten by the next call. nullptr means the end or an error
// alike; "." and ".." are returned as on POSIX.
Dirent *Readdir(Dir *d) {
  for (;;) {
    if (!d->first && !FindNextFileW(d->find, &d->data)) return nullptr;
    d->first = false;
    std::string name = Narrow(d->data.cFileName);
    // A name too long for d_name is skipped, not cut, as a cut name could mean another file.
    if (name.empty() || name.size() >= sizeof d->entry.d_name) continue;
    memcpy(d->entry.d_name, name.c_str(), name.size() + 1);
    return &d->entry;
  }
}

int Closedir(Dir *d) {
  if (d->find != INVALID_HANDLE_VALUE) FindClose(d->find);
  delete d;
  return 0;
}

// One byte at offset 0 stands for the whole file, and works on an empty file since a range may lie
// past the end. Windows enforces the lock: while it is held exclusively, other handles cannot read
// or write that byte.
int Flock(int fd, int operation) {
  HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (h == INVALID_HANDLE_VALUE) return errno = EBADF, -1;
  OVERLAPPED at = {};
  if (operation & LOCK_UN) return UnlockFileEx(h, 0, 1, 0, &at) ? 0 : Fail(GetLastError());
  // LOCK_SH needs no flag, since shared is the default; without LOCK_NB the call waits for the
  // lock.
  DWORD flags = (operation & LOCK_EX ? LOCKFILE_EXCLUSIVE_LOCK : 0) | (operation & LOCK_NB ? LOCKFILE_FAIL_IMMEDIATELY : 0);
  if (LockFileEx(h, flags, 0, 1, 0, &at)) return 0;
  DWORD error = GetLastError();
  // A lock held elsewhere must read as EWOULDBLOCK; ErrnoOf would make it EACCES, like a real
  // refusal.
  errno = error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? EWOULDBLOCK : ErrnoOf(error);
  return -1;
}

ssize_t Pread(int fd, void *buffer, size_t n, off_t at) {
  HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  OVERLAPPED where = {};
  where.Offset = static_cast<DWORD>(at);
  DWORD got = 0;
  // With a position given, a read at or past the end fails with ERROR_HANDLE_EOF, where pread
  // returns 0.
  if (!ReadFile(h, buffer, static_cast<DWORD>(n), &got, &where))
    return GetLastError() == ERROR_HANDLE_EOF ? 0 : Fail(GetLastError());
  return static_cast<ssize_t>(got);
}

ssize_t Pwrite(int fd, const void *buffer, size_t n, off_t at) {
  HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  OVERLAPPED where = {};
  where.Offset = static_cast<DWORD>(at);
  DWORD put = 0;
  if (!WriteFile(h, buffer, static_cast<DWORD>(n), &put, &where)) return Fail(GetLastError());
  return static_cast<ssize_t>(put);
}

int Poll(pollfd *fds, unsigned long count, int timeoutMs) {
  // Anonymous pipes cannot be waited on: they are looked at until one has
  // bytes or has closed. Files and consoles are always ready.
  ULONGLONG until = timeoutMs < 0 ? 0 : GetTickCount64() + static_cast<ULONGLONG>(timeoutMs);
  // The sleep between rounds grows from 0 to 8 ms: quick answers come at once, and a long wait
  // costs little processor time. A timeout can overrun by about one sleep.
  for (DWORD pause = 0;; pause = pause < 8 ? pause + 1 : 8) {
    int ready = 0;
    for (unsigned long i = 0; i < count; ++i) {
      HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fds[i].fd));
      fds[i].revents = 0;
      if (h == INVALID_HANDLE_VALUE) {
        fds[i].revents = POLLERR;
      } else if (GetFileType(h) == FILE_TYPE_PIPE) {
        DWORD avail = 0;
        // The peek fails once the other end has closed and nothing is left to read, which is
        // reported as POLLHUP.
        if (!PeekNamedPipe(h, nullptr, 0, nullptr, &avail, nullptr))
          fds[i].revents = POLLHUP;
        else if (avail > 0)
          fds[i].revents = POLLIN;
      } else {
        fds[i].revents = POLLIN;
      }
      if (fds[i].revents) ++ready;
    }
    // A timeout of 0 makes a single round; a negative one never looks at until and waits for a
    // ready descriptor.
    if (ready || timeoutMs == 0 || (timeoutMs > 0 && GetTickCount64() >= until)) return ready;
    Sleep(pause);
  }
}

SignalHandler Signal(int sig, SignalHandler handler) {
  // A write to a closed pipe fails with an error here; there is no signal.
  if (sig == SIGPIPE || sig == SIGHUP) return SIG_DFL;
  return ::signal(sig, handler);
}

}  // namespace winposix

// The function shares its name with the struct, so the type has to be written with the struct
// keyword.
int winposix_stat(const char *path, struct winposix_stat *out) { return winposix::Stat(path, out); }
