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

// Whole-file read; false with errno set when the file cannot be read.
bool ReadFile(const std::string &path, std::string *out);
// Writes through a temporary file in the same folder renamed into place, so
// an interrupted write never leaves a damaged or half file at path.
bool WriteFileAtomic(const std::string &path, const std::string &data);
// The same with the content written by fill into the temporary file's descriptor.
// sync false leaves the flush to the caller (a build flushes once at the end).
bool WriteAtomicWith(const std::string &path, const std::function<bool(int fd)> &fill, bool sync = true);
bool WriteAll(int fd, const std::string &data);
// A fresh private folder under $TMPDIR (or /tmp); empty on failure.
std::string MakeTempDir();
// Removes a folder made by MakeTempDir and the files in it.
void RemoveTree(const std::string &dir);
// "scenac: error: what: reason" on standard error; returns EXIT_USAGE.
int FileError(const std::string &what, const std::string &path);
// Whether the part of name from its last "." equals extension, ignoring case.
bool HasExtension(const std::string &name, const char *extension);

}  // namespace tool
