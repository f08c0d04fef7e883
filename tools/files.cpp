// File access shared by the subcommands.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "i18n.h"
#include "platform/cp932.h"
#include "tool.h"

namespace tool {

bool ReadFile(const std::string &path, std::string *out) {
  out->clear();
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return false;
  // Read straight into the string, room for the whole file at once (and
  // the byte that finds its end): the stream's own buffer would copy every
  // byte once more and ask for the file's size again, and growing the
  // string by doubling would copy a large script several times.
  setvbuf(f, nullptr, _IONBF, 0);
  size_t room = 65536;
  struct stat st;
  if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) room = static_cast<size_t>(st.st_size) + 1;
  for (;;) {
    size_t had = out->size();
    out->resize(had + room);
    size_t n = fread(&(*out)[had], 1, room, f);
    out->resize(had + n);
    if (n < room) break;
    room = 65536;
  }
  bool ok = !ferror(f);
  int saved = errno;
  fclose(f);
  errno = saved;
  return ok;
}

namespace {
// Paths to remove when SIGINT or SIGTERM ends the tool: fixed storage, so
// the handler touches nothing but these bytes and unlink/rmdir.
enum { kCleanupSlots = 32, kCleanupPath = 4096 };
struct CleanupSlot {
  char path[kCleanupPath];
  volatile sig_atomic_t used;
  bool folder;
};
CleanupSlot g_cleanup[kCleanupSlots];

// The tool never changes its umask, and asking for it takes two calls
// (it can only be read by setting it): asked once.
mode_t NewFileMode() {
  static const mode_t mode = [] {
    mode_t mask = umask(0);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}
}  // namespace

void Cleanup_RemoveAll() {
  // Files before folders: a folder is only removed once empty.
  for (int pass = 0; pass < 2; ++pass)
    for (CleanupSlot &slot : g_cleanup)
      if (slot.used && slot.folder == (pass == 1)) slot.folder ? rmdir(slot.path) : unlink(slot.path);
}

void Cleanup_Add(const std::string &path, bool folder) {
  if (path.size() >= kCleanupPath) return;
  for (CleanupSlot &slot : g_cleanup) {
    if (slot.used) continue;
    memcpy(slot.path, path.c_str(), path.size() + 1);
    slot.folder = folder;
    slot.used = 1;
    return;
  }
}

void Cleanup_Remove(const std::string &path) {
  for (CleanupSlot &slot : g_cleanup)
    if (slot.used && path == slot.path) slot.used = 0;
}

OutputFile::~OutputFile() { Abandon(); }

bool OutputFile::Open(const std::string &path) {
  path_ = path;
  if (path == "-") {
    fd_ = STDOUT_FILENO;
    kind_ = STDOUT;
    return true;
  }
  // The link itself first: most outputs do not exist yet, or are plain
  // files, and one call then tells all.
  struct stat st;
  bool exists = lstat(path.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return false;
  bool dangling = false;
  if (exists && S_ISLNK(st.st_mode)) {
    exists = stat(path.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) return false;
    dangling = !exists;
  }
  if (exists && S_ISDIR(st.st_mode)) return errno = EISDIR, false;
  if ((exists && !S_ISREG(st.st_mode)) || dangling) {
    // A device, a FIFO or a terminal is written where it is and never
    // replaced; a dangling link gets its file made where it points.
    fd_ = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | (dangling ? O_CREAT | O_TRUNC : 0), NewFileMode());
    kind_ = IN_PLACE;
    return fd_ >= 0;
  }
  // A regular file is replaced by renaming a finished temporary file beside
  // it; through a link, beside the file it names.
  target_ = path;
  if (exists) {
    char *real = realpath(path.c_str(), nullptr);
    if (real) target_ = real;
    free(real);
  }
  mode_ = exists ? (st.st_mode & 07777) : NewFileMode();
  size_t slash = target_.rfind('/');
  std::string dir = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  std::string pattern = dir + "." + base + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // No signal between making the file and noting it for removal.
  sigset_t block, old;
  sigemptyset(&block);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&block, sig);
  sigprocmask(SIG_BLOCK, &block, &old);
  fd_ = mkstemp(name.data());
  int saved = errno;
  if (fd_ >= 0) {
    temp_ = name.data();
    Cleanup_Add(temp_, false);
    kind_ = TEMPORARY;
  }
  sigprocmask(SIG_SETMASK, &old, nullptr);
  errno = saved;
  return fd_ >= 0;
}

bool OutputFile::Commit(bool sync) {
  if (fd_ < 0) return false;
  bool ok = true;
  int saved = 0;
  if (kind_ == TEMPORARY) {
    ok = fchmod(fd_, mode_) == 0 && (!sync || fsync(fd_) == 0);
    saved = errno;
  }
  if (kind_ != STDOUT) ok = close(fd_) == 0 && ok;
  fd_ = -1;
  if (kind_ == TEMPORARY) {
    if (ok) ok = rename(temp_.c_str(), target_.c_str()) == 0;
    if (!ok) {
      saved = errno ? errno : saved;
      unlink(temp_.c_str());
    }
    Cleanup_Remove(temp_);
    temp_.clear();
  }
  if (!ok && saved) errno = saved;
  return ok;
}

void OutputFile::Abandon() {
  if (fd_ >= 0 && kind_ != STDOUT) close(fd_);
  fd_ = -1;
  if (!temp_.empty()) {
    unlink(temp_.c_str());
    Cleanup_Remove(temp_);
    temp_.clear();
  }
}

bool OutputFile::RemoveStale() {
  if (kind_ != TEMPORARY) return false;
  struct stat st;
  if (stat(target_.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return unlink(target_.c_str()) == 0;
}

bool WriteOutputWith(const std::string &path, const std::function<bool(int fd)> &fill, bool sync) {
  OutputFile out;
  if (!out.Open(path)) return false;
  if (!fill(out.fd())) {
    int saved = errno;
    out.Abandon();
    errno = saved;
    return false;
  }
  return out.Commit(sync);
}

bool WriteAll(int fd, const std::string &data) { return WriteAll(fd, data.data(), data.size()); }

bool WriteAll(int fd, const void *data, size_t size) {
  const char *bytes = static_cast<const char *>(data);
  size_t done = 0;
  while (done < size) {
    ssize_t w = write(fd, bytes + done, size - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    done += static_cast<size_t>(w);
  }
  return true;
}

bool WriteOutput(const std::string &path, const std::string &data) {
  return WriteOutputWith(path, [&](int fd) { return WriteAll(fd, data); });
}

bool WriteFileAtomic(const std::string &path, const std::string &data) { return WriteOutput(path, data); }

bool WriteAtomicWith(const std::string &path, const std::function<bool(int fd)> &fill, bool sync) {
  return WriteOutputWith(path, fill, sync);
}

bool SameFile(const std::string &a, const std::string &b) {
  struct stat sa, sb;
  if (a == "-" || b == "-" || stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

int RefuseSameFile(const std::string &output, const std::string &input, const char *what) {
  fprintf(stderr, "%s\n",
          tr("scenac: error: the output {1} is the {2} itself (the same file); choose another output", output,
             tr(what))
              .c_str());
  return EXIT_USAGE;
}

int FileError(const std::string &what, const std::string &path) {
  std::string reason = i18n::SystemError(errno);
  fprintf(stderr, "%s\n", tr("scenac: error: {1} {2}: {3}", tr(what.c_str()), path, reason).c_str());
  return EXIT_USAGE;
}

std::vector<std::string> FolderNames(const std::string &dir) {
  std::vector<std::string> names;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d))
      if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool HasExtension(const std::string &name, const char *extension) {
  // The same rule the library applies to ".scz": the part from the last ".".
  const char *dot = strrchr(name.c_str(), '.');
  return dot && Cp932_EqualNoCase(dot, extension);
}

}  // namespace tool
