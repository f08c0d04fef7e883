/*
 * Makes a folder with its missing parents, printing the reason on stderr when one cannot be made.
 */
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "i18n.h"
#include "tool.h"

namespace tool {
bool MakeFolders(const std::string &path) {
  // Starting at 1 skips a leading slash; "a/b" tries "a", then "a/b".
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at < path.size() && path[at] != '/') continue;
    std::string part = path.substr(0, at);
    if (mkdir(part.c_str(), 0777) == 0) continue;
    // The stat below may overwrite errno.
    int reason = errno;
    struct stat st;
    bool exists = stat(part.c_str(), &st) == 0;
    // A folder already there is no fault, whether it is old or was made by another process just
    // now.
    if (exists && S_ISDIR(st.st_mode)) continue;
    // Name the part that stands in the way, not only the whole path.
    if (exists && part == path)
      fprintf(stderr, "%s\n", tr("scenac: error: {1} is a file, not a folder", path).c_str());
    else if (exists || reason == ENOTDIR)
      fprintf(stderr, "%s\n",
              tr("scenac: error: cannot make folder {1}: {2} is a file, not a folder", path, exists ? part : path).c_str());
    else
      fprintf(stderr, "%s\n", tr("scenac: error: cannot make folder {1}: {2}", part, i18n::SystemError(reason)).c_str());
    return false;
  }
  return true;
}

}  // namespace tool
