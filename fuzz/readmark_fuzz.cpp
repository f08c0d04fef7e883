// Opens the read manager on arbitrary bytes as ".\label.dat" and checks
// that the table stays sound: what it holds saves, opens again and saves
// the same records (as a set: the table's order is its own), and the mark
// functions work on every record it took.
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "state/readmanager.h"

namespace {
int32_t Int(const std::string &s, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(static_cast<uint8_t>(s[at + i])) << (8 * i);
  return static_cast<int32_t>(v);
}

struct Saved {
  std::string name;
  std::string record;  // its bytes in the file
};

// Splits a file that ReadManager_Save wrote; a malformed one is a fault.
std::vector<Saved> Parse(const std::string &file) {
  if (file.size() < 4) Fuzz_Fail("saved file without its count");
  int32_t count = Int(file, 0);
  std::vector<Saved> records;
  size_t at = 4;
  for (int32_t i = 0; i < count; ++i) {
    if (file.size() - at < 4) Fuzz_Fail("saved file ends early");
    int32_t length = Int(file, at);
    if (length <= 0 || length > READ_NAME_MAX || file.size() - at - 4 < size_t(length) + 4)
      Fuzz_Fail("saved record with a bad name length");
    std::string name = file.substr(at + 4, size_t(length) - 1);
    if (file[at + 4 + size_t(length) - 1] != '\0' || name.find('\0') != std::string::npos)
      Fuzz_Fail("saved name is not its length");
    int32_t marks = Int(file, at + 4 + size_t(length));
    size_t bytes = 4 + size_t(length) + 4 + 4 * size_t(marks);
    if (marks < 0 || file.size() - at < bytes) Fuzz_Fail("saved record with a bad mark count");
    records.push_back({name, file.substr(at, bytes)});
    at += bytes;
  }
  if (at != file.size()) Fuzz_Fail("saved file has bytes after its records");
  return records;
}

std::string Save() {
  ScenacHandle out = Fuzz_WriteHandle();
  ReadManager_Save(out);
  return Fuzz_TakeWritten(out);
}

std::vector<std::string> Sorted(const std::vector<Saved> &records) {
  std::vector<std::string> bytes;
  for (const Saved &r : records) bytes.push_back(r.record);
  std::sort(bytes.begin(), bytes.end());
  return bytes;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  Fuzz_Setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Fuzz_WriteFile("label.dat", data, size);
  ReadManager_SystemOpen();
  std::string first = Save();
  std::vector<Saved> records = Parse(first);
  if (first.size() > size + 4) Fuzz_Fail("the table holds more than the file");

  Fuzz_WriteFile("label.dat", reinterpret_cast<const uint8_t *>(first.data()), first.size());
  ReadManager_SystemClose();
  ReadManager_SystemOpen();
  if (Sorted(Parse(Save())) != Sorted(records)) Fuzz_Fail("a saved table does not open the same");

  // Every record can be selected and its marks used within their count.
  for (const Saved &r : records) {
    ReadManager_Select(r.name.c_str());
    int32_t n = ReadManager_GetSize();
    if (n < 0) Fuzz_Fail("negative mark count");
    ReadManager_SetRead(n - 1, 7);
    if (n > 0 && ReadManager_IsRead(n - 1) != 7) Fuzz_Fail("a mark does not keep its value");
    if (ReadManager_IsRead(n) != 0 || ReadManager_IsRead(-1) != 0) Fuzz_Fail("a mark outside the record");
  }
  // A scenario new to the table gets its own record (names compare without
  // regard to case; an ASCII name only equals ASCII names).
  bool known = false;
  for (const Saved &r : records) known |= strcasecmp(r.name.c_str(), "fuzz-new") == 0;
  ReadManager_Register(3, "fuzz-new");
  ReadManager_Select("FUZZ-NEW");
  if (!known && ReadManager_GetSize() != 3) Fuzz_Fail("a new record is not selected");
  ReadManager_SystemClose();
  return 0;
}
