// Loads arbitrary bytes as a flag file (replacing the table, over a
// stream) and then as a global flag file (merging, over a handle), and
// checks that the table stays sound: names fit the loaders' buffer, no
// more flags than records, and what it holds saves and loads back alike.
// A file the tool's own reader accepts whole is the table the library
// loads from it.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "fuzz_support.h"
#include "tools/flagjson.h"

namespace {
std::map<std::string, int32_t> *g_flags;
int g_visits;
int Collect(const char *name, int32_t value) {
  if (strlen(name) > 255) Fuzz_Fail("a loaded name is longer than 255 bytes");
  (*g_flags)[name] = value;
  ++g_visits;
  return 1;
}

// The table's flags; *unique is false when one name came twice.
std::map<std::string, int32_t> Flags(bool *unique) {
  std::map<std::string, int32_t> flags;
  g_flags = &flags;
  g_visits = 0;
  Flag_Enum(Collect);
  *unique = static_cast<size_t>(g_visits) == flags.size();
  return flags;
}

std::string SaveStream() {
  char *buffer = nullptr;
  size_t length = 0;
  FILE *f = open_memstream(&buffer, &length);
  Flag_Save(f);
  fclose(f);
  std::string bytes(buffer, length);
  free(buffer);
  return bytes;
}

int32_t LoadStream(const std::string &bytes) {
  static char empty[1];
  FILE *f = bytes.empty() ? fmemopen(empty, 1, "rb")
                          : fmemopen(const_cast<char *>(bytes.data()), bytes.size(), "rb");
  if (bytes.empty()) fgetc(f);  // at the end at once
  int32_t count = Flag_Load(f);
  fclose(f);
  return count;
}

int32_t LoadHandle(const uint8_t *data, size_t size) {
  ScenacHandle h = Fuzz_ReadHandle(data, size);
  int32_t count = Flag_GlobalLoad(h);
  close(h);
  return count;
}

// At most one record per 9 bytes (length, an empty name's NUL, value).
size_t MostRecords(size_t size) { return size < 4 ? 0 : (size - 4) / 9; }
}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  Fuzz_Setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string bytes(reinterpret_cast<const char *>(data), size);
  LoadStream(bytes);
  bool unique;
  std::map<std::string, int32_t> loaded = Flags(&unique);
  if (loaded.size() > MostRecords(size)) Fuzz_Fail("more flags than records");
  std::vector<tool::FlagRecord> records;
  std::string why;
  if (tool::ReadFlagRecords(bytes, &records, &why)) {
    std::map<std::string, int32_t> read;
    for (const tool::FlagRecord &r : records) read[r.name] = r.value;
    if (read != loaded || read.size() != records.size()) Fuzz_Fail("the tool reads a flag file otherwise than the library");
  }
  Flag_Add("kept");
  LoadHandle(data, size);
  std::map<std::string, int32_t> merged = Flags(&unique);
  if (!merged.count("kept")) Fuzz_Fail("the merge lost a flag");
  if (merged.size() > 2 * MostRecords(size) + 1) Fuzz_Fail("more flags than records");

  // Whatever the table holds now saves and reads back to the same flags.
  std::string flagFile = SaveStream();
  ScenacHandle out = Fuzz_WriteHandle();
  Flag_GlobalSave(out);
  std::string globalFile = Fuzz_TakeWritten(out);
  LoadStream(flagFile);
  LoadHandle(reinterpret_cast<const uint8_t *>(globalFile.data()), globalFile.size());
  bool again;
  if (unique && Flags(&again) != merged) Fuzz_Fail("a saved table does not load back");
  Flag_Release();
  return 0;
}
