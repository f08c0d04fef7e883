/*
 * Gives the fuzz targets a quiet process in a temporary folder and turns the engine's callbacks
 * into data they can check. Message counts go to a structure the caller supplies, and flag
 * addresses into sorted lists that Fuzz_IsLiveFlag searches. File-level pointers connect the plain
 * callbacks to their current receiver, so only one collection of each sort can be active. A failed
 * check ends in Fuzz_Fail, which aborts.
 */
#include "fuzz_support.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "../tests/support/descriptor.h"

namespace {
// Borrowed from the caller of Fuzz_CollectMessages; the structure must outlive every message
// delivered while it is installed.
Fuzz_Messages *g_messages;
void (*g_also)(void *);
void *g_alsoUser;

void OnMessage(const char *message, void *) {
  if (!g_messages) return;
  ++g_messages->total;
  size_t n = strlen(message);
  g_messages->longest = std::max(g_messages->longest, n);
  size_t digits = strspn(message, "0123456789");
  // Bytes 81 40 are the full-width space in code page 932. A message such as "12" followed by them
  // counts as an error; one without leading digits only raises the total.
  if (digits > 0 && message[digits] == '\x81' && message[digits + 1] == '\x40') ++g_messages->counted;
  if (g_also) g_also(g_alsoUser);
}

Fuzz_LiveFlags *g_collecting;
int CollectFlag(const char *name, int32_t) {
  g_collecting->names.push_back(reinterpret_cast<uintptr_t>(name));
  return 1;
}
}  // namespace

void Fuzz_Setup() {
  static bool done;
  if (done) return;
  done = true;
  // Must be a writable array, since mkdtemp replaces the X's in place, and static, so the exit
  // handler can still read the name.
  static char folder[] = "/tmp/scenac-fuzz-XXXXXX";
  if (!mkdtemp(folder) || chdir(folder) != 0) Fuzz_Fail("no working folder");
  atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  });
  Scenac_SetDebugWriter([](const char *) {});
  Scenac_SetLogWriter([](int, const char *) {});
}

void Fuzz_CollectMessages(Fuzz_Messages *messages, void (*also)(void *), void *user) {
  g_messages = messages;
  g_also = also;
  g_alsoUser = user;
  Error_SetCallbackFunc(OnMessage, nullptr);
}

void Fuzz_WriteFile(const char *name, const uint8_t *data, size_t size) {
  FILE *f = fopen(name, "wb");
  if (!f) Fuzz_Fail("cannot write", name);
  if (size && fwrite(data, 1, size, f) != size) Fuzz_Fail("short write", name);
  fclose(f);
}

ScenacHandle Fuzz_ReadHandle(const uint8_t *data, size_t size) {
  int fd = memfd_create("fuzz-input", MFD_CLOEXEC);
  if (fd < 0) Fuzz_Fail("memfd_create");
  if (size && write(fd, data, size) != static_cast<ssize_t>(size)) Fuzz_Fail("memfd write");
  // Writing left the offset at the end; without the rewind a reader would see an empty file.
  lseek(fd, 0, SEEK_SET);
  return fd;
}

ScenacHandle Fuzz_WriteHandle() {
  int fd = memfd_create("fuzz-output", MFD_CLOEXEC);
  if (fd < 0) Fuzz_Fail("memfd_create");
  return fd;
}

std::string Fuzz_TakeWritten(ScenacHandle handle) {
  std::string bytes = ReadDescriptor(handle);
  close(handle);
  return bytes;
}

void Fuzz_Shutdown() {
  ReadManager_SystemClose();
  Flag_Release();
  Label_Delete();
  Name_Release();
}

void Fuzz_LiveFlags::Collect() {
  cells.clear();
  names.clear();
  // The enumeration callback takes no user pointer, so the receiving object is passed through this
  // global for the length of the call.
  g_collecting = this;
  Flag_Enum(CollectFlag);
  g_collecting = nullptr;
  // Flag_Enum hands out the table's name copies; their cells come by name.
  for (uintptr_t name : names) {
    int32_t *cell = Flag_GetVal(reinterpret_cast<const char *>(name));
    if (!cell) Fuzz_Fail("an enumerated flag has no cell", reinterpret_cast<const char *>(name));
    // Records hold these in 32-bit fields.
    if (reinterpret_cast<uintptr_t>(cell) > UINT32_MAX || name > UINT32_MAX) Fuzz_Fail("a flag above 4 GiB");
    cells.push_back(reinterpret_cast<uintptr_t>(cell));
  }
  // The binary search in Fuzz_IsLiveFlag requires both lists sorted.
  std::sort(cells.begin(), cells.end());
  std::sort(names.begin(), names.end());
}

bool Fuzz_IsLiveFlag(void *user, uint32_t address, FieldType type) {
  const Fuzz_LiveFlags *live = static_cast<const Fuzz_LiveFlags *>(user);
  const std::vector<uintptr_t> &set = type == FT_CELL ? live->cells : live->names;
  return std::binary_search(set.begin(), set.end(), static_cast<uintptr_t>(address));
}

std::vector<std::string> Fuzz_Split(const uint8_t *data, size_t size, size_t max) {
  std::vector<std::string> pieces;
  const char *p = reinterpret_cast<const char *>(data), *end = p + size;
  // Stops one short of max so the rest stays whole: with max 3, a NUL b NUL c NUL d gives a, b and
  // "c NUL d". Empty input still gives one empty piece.
  while (pieces.size() + 1 < max) {
    const char *nul = static_cast<const char *>(memchr(p, 0, static_cast<size_t>(end - p)));
    if (!nul) break;
    pieces.emplace_back(p, nul);
    p = nul + 1;
  }
  pieces.emplace_back(p, end);
  return pieces;
}

void Fuzz_Fail(const char *what, const std::string &detail) {
  fprintf(stderr, "fuzz oracle: %s %s\n", what, detail.c_str());
  abort();
}
