#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tool.h"

namespace tool {
namespace {
const char *const CANNOT_MAKE = "scenac: error: cannot make folder %s: %s\n";
const char *const FILE_IN_THE_WAY = "scenac: error: cannot make folder %s: %s is a file, not a folder\n";
const char *const FILE_NOT_FOLDER = "scenac: error: %s is a file, not a folder\n";
}  // namespace

bool MakeFolders(const std::string &path) {
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at < path.size() && path[at] != '/') continue;
    std::string part = path.substr(0, at);
    if (mkdir(part.c_str(), 0777) == 0) continue;
    int reason = errno;
    struct stat st;
    bool exists = stat(part.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) continue;
    // Name the part that stands in the way, not only the whole path.
    if (exists && part == path)
      fprintf(stderr, FILE_NOT_FOLDER, path.c_str());
    else if (exists || reason == ENOTDIR)
      fprintf(stderr, FILE_IN_THE_WAY, path.c_str(), exists ? part.c_str() : path.c_str());
    else
      fprintf(stderr, CANNOT_MAKE, part.c_str(), strerror(reason));
    return false;
  }
  return true;
}

}  // namespace tool
