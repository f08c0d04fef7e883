// The POSIX calls the tool makes, over the Windows API, with every path a
// UTF-8 string. Included ahead of every source of the tool and the model
// library in a Windows build (tools/CMakeLists.txt), so the tool's code is
// the same on both systems: the narrow runtime calls would read names in
// the ANSI code page and lose every character outside it, so each call
// here converts to UTF-16 and uses the wide form.
#pragma once
#ifdef _WIN32
#include <direct.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#ifdef __cplusplus
// Every header whose declarations the names below would rewrite comes
// first, so that only the tool's own calls are redirected.
#if __has_include(<CLI/CLI.hpp>)
#include <CLI/CLI.hpp>
#endif
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>

#include "scenac.h"
// Before the names are redirected, for the files that call the system.
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define NOGDI
#include <windows.h>
#include <shellapi.h>
// Old names the system headers still define, which the tool uses for words.
#undef near
#undef far
#undef small
#undef interface
#undef ERROR
#undef DELETE
#undef IN
#undef OUT
#undef OPTIONAL

namespace winposix {

// UTF-8 <-> UTF-16; a string that is not valid converts to empty.
std::wstring Widen(const std::string &utf8);
std::string Narrow(const std::wstring &wide);

FILE *Fopen(const char *path, const char *mode);
int Open(const char *path, int flags, int mode = 0);
int Unlink(const char *path);
int Rmdir(const char *path);
int Mkdir(const char *path, int mode);
int Rename(const char *from, const char *to);  // replaces the target, as POSIX does
int Access(const char *path, int mode);
char *Realpath(const char *path, char *resolved);
const char *Getenv(const char *name);
int Mkstemp(char *pattern);
char *Mkdtemp(char *pattern);
FILE *Fmemopen(void *buffer, size_t size, const char *mode);
// A temporary file deleted on close, in the user's temporary folder (the
// runtime's own goes to the root of the drive).
FILE *Tmpfile();
int Isatty(int fd);
long Sysconf(int name);

}  // namespace winposix

// A file's identity and times, as stat() gives them: "struct stat" and
// stat() both become these. Folders and files get a unique number from the
// file system (the runtime's own stat gives every file inode 0), so that
// loops and "the same file" are found as on POSIX.
struct winposix_stat {
  uint64_t st_dev;
  uint64_t st_ino;
  unsigned st_mode;
  int64_t st_size;
  struct timespec st_mtim;
};
int winposix_stat(const char *path, struct winposix_stat *out);

namespace winposix {
int Stat(const char *path, struct winposix_stat *out);
int Fstat(int fd, struct winposix_stat *out);

// Folder listing with UTF-8 names.
struct Dirent {
  char d_name[1024];
};
struct Dir;
Dir *Opendir(const char *path);
Dirent *Readdir(Dir *d);
int Closedir(Dir *d);

int Flock(int fd, int operation);
ssize_t Pread(int fd, void *buffer, size_t n, off_t at);
ssize_t Pwrite(int fd, const void *buffer, size_t n, off_t at);

// Readiness of pipes and files, for the few descriptors the tool waits on.
struct pollfd {
  int fd;
  short events;
  short revents;
};
int Poll(pollfd *fds, unsigned long count, int timeoutMs);

using SignalHandler = void (*)(int);
SignalHandler Signal(int sig, SignalHandler handler);

// A console's control event (Ctrl+C, closing it) is handled on a thread of
// its own, which runs beside the tool's and cannot be blocked as a signal
// is. Blocking it is holding a lock the handler takes first, and keeps
// until the process ends: work between HoldControlEvents(true) and
// (false) is never cut in half, and none starts once the handler runs.
void HoldControlEvents(bool hold);
void StopAtControlEvent();

}  // namespace winposix

// Calls only (a name followed by "("), so fields and variables that share
// a name are left alone.
#define fopen(...) winposix::Fopen(__VA_ARGS__)
#define open(...) winposix::Open(__VA_ARGS__)
#define unlink(...) winposix::Unlink(__VA_ARGS__)
#define rmdir(...) winposix::Rmdir(__VA_ARGS__)
#define mkdir(...) winposix::Mkdir(__VA_ARGS__)
#define rename(...) winposix::Rename(__VA_ARGS__)
#define access(...) winposix::Access(__VA_ARGS__)
#define realpath(...) winposix::Realpath(__VA_ARGS__)
#define getenv(...) winposix::Getenv(__VA_ARGS__)
#define mkstemp(...) winposix::Mkstemp(__VA_ARGS__)
#define mkdtemp(...) winposix::Mkdtemp(__VA_ARGS__)
#define fmemopen(...) winposix::Fmemopen(__VA_ARGS__)
#define tmpfile(...) winposix::Tmpfile(__VA_ARGS__)
#define isatty(...) winposix::Isatty(__VA_ARGS__)
#define sysconf(...) winposix::Sysconf(__VA_ARGS__)
#define flock(...) winposix::Flock(__VA_ARGS__)
#define pread(...) winposix::Pread(__VA_ARGS__)
#define pwrite(...) winposix::Pwrite(__VA_ARGS__)
#define poll(...) winposix::Poll(__VA_ARGS__)
#define signal(...) winposix::Signal(__VA_ARGS__)
#define opendir(...) winposix::Opendir(__VA_ARGS__)
#define readdir(...) winposix::Readdir(__VA_ARGS__)
#define closedir(...) winposix::Closedir(__VA_ARGS__)
#define lstat(...) winposix::Stat(__VA_ARGS__)
#define fstat(...) winposix::Fstat(__VA_ARGS__)
// "struct stat" and stat() both become the replacements.
#define stat winposix_stat
#define pollfd winposix::pollfd
#define DIR winposix::Dir
#define dirent winposix::Dirent

// No links on this side: lstat is stat.
#ifndef S_ISLNK
#define S_ISLNK(m) 0
#endif
#define POLLIN 0x1
#define POLLHUP 0x10
#define POLLERR 0x8
#define LOCK_SH 1
#define LOCK_EX 2
#define LOCK_NB 4
#define LOCK_UN 8
#define O_CLOEXEC 0
#define O_NOCTTY 0
#define O_DIRECTORY 0x40000000
#define _SC_NPROCESSORS_ONLN 84
#define SIGPIPE 13
#define SIGHUP 1
#define MSG_NOSIGNAL 0

// Modes mean nothing to this runtime. The console's control events are
// handled where the POSIX signals are (signals_win.cpp); blocking the
// ending signals holds those events off, and setting the mask back (to
// the unblocked one it was) lets them in.
inline int fchmod(int, unsigned) { return 0; }
inline int fsync(int fd) { return _commit(fd); }
inline int syncfs(int) { return 0; }
typedef int sigset_t;
#define SIG_BLOCK 0
#define SIG_SETMASK 2
inline int sigemptyset(sigset_t *s) { return *s = 0, 0; }
inline int sigaddset(sigset_t *s, int) { return 0; }
inline int sigprocmask(int how, const sigset_t *, sigset_t *) {
  winposix::HoldControlEvents(how == SIG_BLOCK);
  return 0;
}

// Operating-system file handles for the library's exports, from runtime
// descriptors, which share the handle's position.
inline ScenacHandle HandleOf(int fd) { return reinterpret_cast<ScenacHandle>(_get_osfhandle(fd)); }
inline void Flag_GlobalSave(int fd) { Flag_GlobalSave(HandleOf(fd)); }
inline int32_t Flag_GlobalLoad(int fd) { return Flag_GlobalLoad(HandleOf(fd)); }
inline int32_t ReadManager_Save(int fd) { return ReadManager_Save(HandleOf(fd)); }

#endif  // __cplusplus
#endif  // _WIN32
