// The few POSIX calls the tests make, over the Windows C runtime; included
// ahead of every test source in a Windows build (tests/CMakeLists.txt), so
// the same tests run there unchanged. The library itself needs none of it.
#pragma once
#ifdef _WIN32
#include <direct.h>
#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>

#include "scenac.h"

#ifdef __cplusplus
// The runtime's mkdir takes no permission bits.
inline int mkdir(const char *path, int) { return _mkdir(path); }

// Read-only use, as the tests need: the bytes in a temporary file, rewound.
inline FILE *fmemopen(void *buffer, size_t size, const char *) {
  FILE *f = tmpfile();
  if (f && (fwrite(buffer, 1, size, f) != size || fseek(f, 0, SEEK_SET) != 0)) {
    fclose(f);
    f = nullptr;
  }
  return f;
}

// The runtime's tmpfile takes a name from the clock and opens it without
// excluding others, so test programs running side by side can end up
// sharing one file. This one adds the process id and creates the file
// exclusively; it is still deleted on close.
inline FILE *Test_TmpFile() {
  static unsigned counter;
  const char *dir = getenv("TEMP");
  char name[512];
  for (int tries = 0; tries < 100; ++tries) {
    snprintf(name, sizeof name, "%s\\scenac-%d-%u.tmp", dir ? dir : ".", _getpid(), counter++);
    int fd = _open(name, _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY | _O_TEMPORARY, _S_IREAD | _S_IWRITE);
    if (fd >= 0) return _fdopen(fd, "w+b");
    if (errno != EEXIST) return nullptr;
  }
  return nullptr;
}
// After <cstdio>, which would undefine it.
#define tmpfile Test_TmpFile

// A runtime descriptor stands for the file handle beneath it, which shares
// its position, where a test hands a descriptor to the exports.
inline ScenacHandle HandleOf(int fd) { return reinterpret_cast<ScenacHandle>(_get_osfhandle(fd)); }
inline void Flag_GlobalSave(int fd) { Flag_GlobalSave(HandleOf(fd)); }
inline int32_t Flag_GlobalLoad(int fd) { return Flag_GlobalLoad(HandleOf(fd)); }
inline int32_t ReadManager_Save(int fd) { return ReadManager_Save(HandleOf(fd)); }
#endif
#endif
