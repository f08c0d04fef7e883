/*
 * Any file or directory failure here ends the process with status 1, so callers have no result to
 * check.
 */
#include "harness.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>

#include "scenac.h"

namespace {
void Quiet(const char *, void *) {}
void QuietDebug(const char *) {}
void QuietLog(int, const char *) {}
}  // namespace

void Bench_WriteFile(const std::string &path, const std::string &bytes) {
  FILE *f = fopen(path.c_str(), "wb");
  // Buffered bytes may fail only when fclose flushes them, so its result counts too.
  if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || fclose(f) != 0) {
    perror(path.c_str());
    exit(1);
  }
}

std::string Bench_EnterTemporaryDirectory(const char *prefix) {
  // mkdtemp replaces the six X's in place, so dir then holds the real path.
  std::string dir = std::string("/tmp/") + prefix + "-XXXXXX";
  if (!mkdtemp(&dir[0]) || chdir(dir.c_str()) != 0) {
    perror("temporary directory");
    exit(1);
  }
  return dir;
}

void Bench_StartEngine() {
  Error_SetCallbackFunc(Quiet, nullptr);
  Scenac_SetDebugWriter(QuietDebug);
  Scenac_SetLogWriter(QuietLog);
  Flag_Init();
  Label_Init();
  ReadManager_SystemOpen();
}

void Bench_StopEngine() {
  ReadManager_SystemClose();
  Flag_Release();
  Label_Delete();
}
