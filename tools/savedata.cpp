#include "savedata.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "encoding.h"
#include "scenac.h"
#include "tool.h"

namespace tool {
namespace {
// The loaders read a flag name into 256 bytes and a scenario name into 260.
enum { FLAG_NAME_MAX = 256, MARK_NAME_MAX = 260 };

// Reads the little-endian 32-bit fields of a save file, remembering the
// first fault so that a damaged file is reported instead of half-read.
class Reader {
 public:
  explicit Reader(const std::string &bytes) : b_(bytes) {}
  bool Int(int32_t *v) {
    if (b_.size() - at_ < 4) return Fail("the file ends inside a number");
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= uint32_t(static_cast<unsigned char>(b_[at_ + i])) << (8 * i);
    *v = static_cast<int32_t>(u);
    at_ += 4;
    return true;
  }
  bool Name(int max, std::string *name) {
    int32_t len = 0;
    if (!Int(&len)) return false;
    if (len < 1 || len > max) return Fail("a name length of " + std::to_string(len) + " is out of range");
    if (b_.size() - at_ < static_cast<size_t>(len)) return Fail("the file ends inside a name");
    *name = b_.substr(at_, static_cast<size_t>(len));
    at_ += static_cast<size_t>(len);
    if (name->back() != '\0' || name->find('\0') != name->size() - 1)
      return Fail("a name does not end in NUL at its stored length");
    name->pop_back();
    return true;
  }
  bool AtEnd() { return at_ == b_.size() || Fail("unexpected bytes after the last record"); }
  bool Fail(const std::string &why) {
    if (error_.empty()) error_ = "offset " + std::to_string(at_) + ": " + why;
    return false;
  }
  const std::string &error() const { return error_; }

 private:
  const std::string &b_;
  size_t at_ = 0;
  std::string error_;
};

}  // namespace

bool CheckFlagFile(const std::string &bytes, std::string *error) {
  Reader r(bytes);
  int32_t count = 0, value = 0;
  std::string name;
  bool ok = r.Int(&count);
  for (int32_t i = 0; ok && i < count; ++i) ok = r.Name(FLAG_NAME_MAX, &name) && r.Int(&value);
  ok = ok && r.AtEnd();
  *error = r.error();
  return ok;
}

namespace {

std::vector<std::pair<std::string, int32_t>> *g_flags;
int CollectFlag(const char *name, int32_t value) {
  g_flags->emplace_back(name, value);
  return 1;
}

bool IsGlobalName(const std::string &n) { return n.size() >= 2 && n[0] == 'g' && n[1] == '_'; }

int Damaged(const std::string &file, const std::string &why) {
  fprintf(stderr, "%s: error: damaged save file: %s\n", file.c_str(), why.c_str());
  return EXIT_FAULT;
}
}  // namespace

int RunFlagsShow(const std::string &file, bool global, bool json) {
  std::string bytes, why;
  if (!ReadFile(file, &bytes)) return FileError("cannot read", file);
  if (!CheckFlagFile(bytes, &why)) return Damaged(file, why);
  // Loaded the way the engine loads it, then listed from the table.
  Flag_Init();
  if (global) {
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return FileError("cannot read", file);
    Flag_GlobalLoad(fd);
    close(fd);
  } else {
    FILE *f = fopen(file.c_str(), "rb");
    if (!f) return FileError("cannot read", file);
    Flag_Load(f);
    fclose(f);
  }
  std::vector<std::pair<std::string, int32_t>> flags;
  g_flags = &flags;
  Flag_Enum(CollectFlag);
  Flag_Release();
  std::sort(flags.begin(), flags.end());
  if (json) {
    nlohmann::json j = nlohmann::json::object();
    for (const auto &f : flags) j[Cp932ToUtf8(f.first)] = f.second;
    puts(j.dump(1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
  } else {
    for (const auto &f : flags) printf("%s = %d\n", Cp932ToUtf8(f.first).c_str(), f.second);
  }
  return EXIT_CLEAN;
}

int RunFlagsWrite(const std::string &file, const std::string &from, bool global) {
  if (from != "-" && SameFile(file, from)) return RefuseSameFile(file, from, "JSON input");
  std::string text;
  if (from == "-")
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  else if (!ReadFile(from, &text))
    return FileError("cannot read", from);
  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    fprintf(stderr, "%s: error: expected a JSON object of flag names and values\n", from.c_str());
    return EXIT_USAGE;
  }
  std::vector<std::pair<std::string, int32_t>> flags;
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string &name = it.key();
    std::string sjis = ToCp932(name);
    const char *fault = nullptr;
    if (!it.value().is_number_integer())
      fault = "its value is not an integer";
    else if (it.value().get<int64_t>() < INT32_MIN || it.value().get<int64_t>() > INT32_MAX)
      fault = "its value does not fit 32 bits";
    else if (name.empty() || sjis.empty())
      fault = "the name is empty or has no Shift_JIS (CP932) form";
    else if (sjis.size() >= FLAG_NAME_MAX)
      fault = "the name is longer than 255 bytes and could not be read back";
    else if (IsGlobalName(sjis) != global)
      fault = global ? "a global flag file holds only names beginning with g_"
                     : "names beginning with g_ belong in the global flag file (--global)";
    if (fault) {
      fprintf(stderr, "%s: error: flag \"%s\": %s\n", from.c_str(), name.c_str(), fault);
      return EXIT_USAGE;
    }
    flags.emplace_back(sjis, static_cast<int32_t>(it.value().get<int64_t>()));
  }
  Flag_Init();
  for (const auto &f : flags) {
    Flag_Add(f.first.c_str());
    Flag_SetVal(f.first.c_str(), f.second);
  }
  bool ok = WriteOutputWith(file, [global](int fd) {
    if (global) {
      Flag_GlobalSave(fd);
      return true;
    }
    int copy = dup(fd);
    FILE *f = copy < 0 ? nullptr : fdopen(copy, "wb");
    if (!f) return false;
    Flag_Save(f);
    return fclose(f) == 0;
  });
  Flag_Release();
  if (!ok) return FileError("cannot write", file);
  return EXIT_CLEAN;
}

int RunMarksShow(const std::string &file, bool json) {
  std::string bytes;
  if (!ReadFile(file, &bytes)) return FileError("cannot read", file);
  struct Record {
    std::string name;
    std::vector<int32_t> marks;
  };
  std::vector<Record> records;
  Reader r(bytes);
  int32_t count = 0;
  bool ok = r.Int(&count);
  if (ok && count < 0) ok = r.Fail("negative record count");
  for (int32_t i = 0; ok && i < count; ++i) {
    Record rec;
    int32_t n = 0;
    ok = r.Name(MARK_NAME_MAX, &rec.name) && r.Int(&n);
    if (ok && n < 0) ok = r.Fail("negative mark count");
    for (int32_t k = 0; ok && k < n; ++k) {
      int32_t v = 0;
      ok = r.Int(&v);
      rec.marks.push_back(v);
    }
    if (ok) records.push_back(rec);
  }
  ok = ok && r.AtEnd();
  if (!ok) return Damaged(file, r.error());
  if (json) {
    nlohmann::ordered_json all = nlohmann::ordered_json::array();
    for (const Record &rec : records) all.push_back({{"name", Cp932ToUtf8(rec.name)}, {"marks", rec.marks}});
    puts(all.dump(1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    return EXIT_CLEAN;
  }
  for (const Record &rec : records) {
    int read =
        static_cast<int>(std::count_if(rec.marks.begin(), rec.marks.end(), [](int32_t v) { return v; }));
    printf("%s: %zu marks, %d read:", Cp932ToUtf8(rec.name).c_str(), rec.marks.size(), read);
    for (int32_t v : rec.marks) printf(" %d", v);
    printf("\n");
  }
  return EXIT_CLEAN;
}

}  // namespace tool
