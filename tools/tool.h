// Shared pieces of the scenac tool: exit codes, file access, and the
// declarations each subcommand file implements.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tool {

// Exit statuses: 0 clean, 1 the input has faults (script errors, a damaged
// code file, a failed build), 2 usage or file errors.
enum Exit { EXIT_CLEAN = 0, EXIT_FAULT = 1, EXIT_USAGE = 2 };

// Where the tool asks the flag table to live, so that code files repeat.
const uintptr_t FLAG_TABLE_BASE = 0x30000000;

// Whole-file read; false with errno set when the file cannot be read.
bool ReadFile(const std::string &path, std::string *out);
// The file a command writes. "-" is standard output. A regular file, or a
// path where nothing is yet, is written to a temporary file beside it (beside
// the file a link names) that Commit renames into place, so an interrupted
// write never leaves a damaged or half file. Anything else (a device such
// as /dev/null, a FIFO, a terminal) is written in place and never replaced
// or removed. A temporary file is removed by Abandon, by the destructor, and
// when SIGINT, SIGTERM or SIGHUP ends the tool.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile &) = delete;
  OutputFile &operator=(const OutputFile &) = delete;
  // false with errno set.
  bool Open(const std::string &path);
  int fd() const { return fd_; }
  // sync false leaves the flush to the caller (a build flushes once at the end).
  bool Commit(bool sync = true);
  void Abandon();
  // After a failed command: removes the regular file at the path, which
  // would otherwise pass for this run's output. false when there was none.
  bool RemoveStale();

 private:
  enum Kind { STDOUT, IN_PLACE, TEMPORARY };
  std::string path_, target_, temp_;
  int fd_ = -1;
  Kind kind_ = STDOUT;
  unsigned mode_ = 0;
};
// Open, fill (or write data), Commit; false with errno set.
bool WriteOutputWith(const std::string &path, const std::function<bool(int fd)> &fill, bool sync = true);
bool WriteOutput(const std::string &path, const std::string &data);
// The same as WriteOutput and WriteOutputWith.
bool WriteFileAtomic(const std::string &path, const std::string &data);
bool WriteAtomicWith(const std::string &path, const std::function<bool(int fd)> &fill, bool sync = true);
bool WriteAll(int fd, const std::string &data);
bool WriteAll(int fd, const void *data, size_t size);
// Whether a and b are one file (device and inode), through links.
bool SameFile(const std::string &a, const std::string &b);
// The usage error for an output that is one of the command's inputs. what
// is translated: give a literal (the catalog takes it from the call) or N_().
int RefuseSameFile(const std::string &output, const std::string &input, const char *what);

// Paths removed when a signal ends the tool (files first, then folders).
void Cleanup_Add(const std::string &path, bool folder);
void Cleanup_Remove(const std::string &path);
// Removes every path noted; safe in a signal handler.
void Cleanup_RemoveAll();
// Removes them when the tool is ended from outside: SIGINT, SIGTERM and
// SIGHUP on POSIX (signals_posix.cpp), the console's control events on
// Windows (signals_win.cpp).
void Cleanup_OnSignals();
// From the signal handler: ends the build's worker processes and waits for
// them (each removes its own temporary files).
void Workers_EndOnSignal();

// What every process that compiles sets up first (worker processes too).
void SetUpCompiles();
// The tool's command line, in UTF-8; the system's entry calls it.
int ToolMain(int argc, char **argv);

// Makes the folder and the folders above it that are missing. false after
// printing which folder could not be made and why (a file in the way, the
// system's reason).
bool MakeFolders(const std::string &path);
// "scenac: error: what path: reason" on standard error; returns EXIT_USAGE.
// what is translated, as RefuseSameFile's is.
int FileError(const std::string &what, const std::string &path);
// The names in a folder, sorted, without "." and ".."; empty when the folder
// cannot be read.
std::vector<std::string> FolderNames(const std::string &dir);
// Whether the part of name from its last "." equals extension, ignoring case.
bool HasExtension(const std::string &name, const char *extension);

}  // namespace tool
