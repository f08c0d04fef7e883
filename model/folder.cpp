/*
 * Puts bytes behind a path that code wanting a file name can open, and removes them afterwards.
 * MemoryFile tries an in-memory descriptor first and falls back to a file in a PrivateFolder;
 * either lasts only as long as the object, and a failure leaves the path unset and a message in
 * error_.
 */
#include <dirent.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "model/private.h"
#include "tools/i18n.h"

namespace model {

PrivateFolder::PrivateFolder() {
  const char *base = getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/scenac-XXXXXX";
  // mkdtemp overwrites the X's in place, so it needs a writable, NUL-terminated buffer.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (mkdtemp(name.data()))
    path_ = name.data();
  else
    error_ = base && *base ? tr("cannot make a temporary folder in {1} (TMPDIR): {2}", base, i18n::SystemError(errno))
                           : tr("cannot make a temporary folder in {1}: {2}", "/tmp", i18n::SystemError(errno));
}

PrivateFolder::~PrivateFolder() {
  // An empty path means creation failed, so there is nothing to remove.
  if (path_.empty()) return;
  if (DIR *d = opendir(path_.c_str())) {
    while (dirent *e = readdir(d)) {
      if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
      // Only one level is emptied: a subfolder would survive unlink and make the rmdir below fail.
      unlink((path_ + "/" + e->d_name).c_str());
    }
    closedir(d);
  }
  rmdir(path_.c_str());
}

bool WriteWhole(const std::string &path, const std::string &bytes) {
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first so that it runs even after a short write; it also reports errors in
  // flushing buffered bytes.
  return fclose(f) == 0 && ok;
}

MemoryFile::MemoryFile(const std::string &bytes) {
#ifdef MFD_CLOEXEC
  fd_ = memfd_create("scenac", MFD_CLOEXEC);
  if (fd_ >= 0) {
    std::string path = "/proc/self/fd/" + std::to_string(fd_);
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    // Without a readable /proc the descriptor has no usable name, so the folder is used instead.
    if (done == bytes.size() && access(path.c_str(), R_OK) == 0) {
      path_ = path;
      return;
    }
    close(fd_);
    fd_ = -1;
  }
#endif
  folder_ = new PrivateFolder();
  std::string path = folder_->path() + "/macro.mac";
  if (folder_->ok() && WriteWhole(path, bytes))
    path_ = path;
  else
    error_ = folder_->ok() ? tr("cannot write {1}: {2}", path, i18n::SystemError(errno)) : folder_->error();
}

MemoryFile::~MemoryFile() {
  if (fd_ >= 0) close(fd_);
  delete folder_;
}

}  // namespace model
