// No memory files on Windows: callers fall back to a temporary file.
#pragma once
#include <errno.h>
#define MFD_CLOEXEC 1
inline int memfd_create(const char *, unsigned) {
  errno = ENOSYS;
  return -1;
}
