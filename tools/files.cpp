// File access shared by the subcommands.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/cp932.h"
#include "tool.h"

namespace tool {

bool ReadFile(const std::string &path, std::string *out) {
  out->clear();
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return false;
  char chunk[65536];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) out->append(chunk, n);
  bool ok = !ferror(f);
  int saved = errno;
  fclose(f);
  errno = saved;
  return ok;
}

bool WriteAtomicWith(const std::string &path, const std::function<bool(int fd)> &fill, bool sync) {
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string pattern = dir + "." + base + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());
  if (fd < 0) return false;
  // New files get the usual permissions rather than mkstemp's 0600.
  mode_t mask = umask(0);
  umask(mask);
  bool ok = fill(fd) && fchmod(fd, 0666 & ~mask) == 0 && (!sync || fsync(fd) == 0);
  int saved = errno;
  ok = (close(fd) == 0) && ok;
  if (ok) ok = rename(name.data(), path.c_str()) == 0;
  if (!ok) {
    saved = errno ? errno : saved;
    unlink(name.data());
    errno = saved;
  }
  return ok;
}

bool WriteAll(int fd, const std::string &data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t w = write(fd, data.data() + done, data.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    done += static_cast<size_t>(w);
  }
  return true;
}

bool WriteFileAtomic(const std::string &path, const std::string &data) {
  return WriteAtomicWith(path, [&](int fd) { return WriteAll(fd, data); });
}

std::string MakeTempDir() {
  const char *base = getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/scenac-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!mkdtemp(name.data())) return std::string();
  return std::string(name.data());
}

void RemoveTree(const std::string &dir) {
  if (dir.empty()) return;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d)) {
      if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
      unlink((dir + "/" + e->d_name).c_str());
    }
    closedir(d);
  }
  rmdir(dir.c_str());
}

int FileError(const std::string &what, const std::string &path) {
  fprintf(stderr, "scenac: error: %s %s: %s\n", what.c_str(), path.c_str(), strerror(errno));
  return EXIT_USAGE;
}

bool HasExtension(const std::string &name, const char *extension) {
  // The same rule the library applies to ".scz": the part from the last ".".
  const char *dot = strrchr(name.c_str(), '.');
  return dot && Cp932_EqualNoCase(dot, extension);
}

}  // namespace tool
