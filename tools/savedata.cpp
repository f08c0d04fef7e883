/*
 * Checks, prints and writes the game's flag files and prints its mark files. Reading goes through
 * a SaveReader that moves forward over the bytes, so fields must be asked for in file order, and
 * each loop stops at the first failed read. The show commands decode a whole file before printing,
 * so a damaged one gives an error and no partial listing. RunFlagsWrite goes the other way, from
 * JSON to bytes, and writes only once all the input has been accepted.
 */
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
#include "flagjson.h"
#include "scenac.h"
#include "tool.h"

namespace tool {
namespace {

}  // namespace

// The layout is a count, then that many pairs of name and value, then the end of the data. With a
// count of 2, two pairs are read and anything after them makes the check fail.
bool CheckFlagFile(const std::string &bytes, std::string *error) {
  SaveReader r(bytes);
  int32_t count = 0, value = 0;
  std::string name;
  bool ok = r.Int(&count);
  for (int32_t i = 0; ok && i < count; ++i) ok = r.Name(FLAG_NAME_MAX, &name) && r.Int(&value);
  ok = ok && r.AtEnd();
  *error = r.error();
  return ok;
}

namespace {
int Damaged(const std::string &file, const std::string &why) {
  fprintf(stderr, "%s\n", tr("{1}: error: damaged save file: {2}", file, why).c_str());
  return EXIT_FAULT;
}
}  // namespace

int RunFlagsShow(const std::string &file, bool global, bool json) {
  std::string bytes, why;
  if (!ReadFile(file, &bytes)) return FileError("cannot read", file);
  std::vector<FlagRecord> flags;
  if (!ReadFlagRecords(bytes, &flags, &why)) return Damaged(file, why);
  if (json) {
    // In file order, so that flags write gives back the same file.
    puts(FlagsToJson(flags).c_str());
    return EXIT_CLEAN;
  }
  // Sorted by the raw name, before escaping, and only for the text form.
  std::sort(flags.begin(), flags.end(),
            [](const FlagRecord &a, const FlagRecord &b) { return a.name < b.name; });
  for (const FlagRecord &f : flags) {
    std::string shown = EscapeFlagName(f.name);
    if (!IsPlainFlagName(f.name)) shown = "\"" + shown + "\"";
    printf("%s = %d\n", shown.c_str(), f.value);
  }
  (void)global;  // both kinds share the layout
  return EXIT_CLEAN;
}

int RunFlagsWrite(const std::string &file, const std::string &from, bool global) {
  // "-" stands for standard input and is not a path to compare. For real files the test comes
  // before any reading or writing, so the JSON input cannot be overwritten by the result.
  if (from != "-" && SameFile(file, from)) return RefuseSameFile(file, from, "JSON input");
  std::string text;
  if (from == "-")
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  else if (!ReadFile(from, &text))
    return FileError("cannot read", from);
  std::vector<FlagRecord> flags;
  std::vector<std::string> faults;
  if (!FlagsFromJson(text, global, &flags, &faults)) {
    std::string shown = from == "-" ? "<stdin>" : from;
    // A fault that begins with a digit carries its own position and follows the colon directly, as
    // in "in.json:3:5"; others get a space first. The cast is needed because isdigit is undefined
    // for negative char values.
    for (const std::string &f : faults)
      fprintf(stderr, "%s:%s%s\n", shown.c_str(), isdigit(static_cast<unsigned char>(f[0])) ? "" : " ", f.c_str());
    return EXIT_USAGE;
  }
  if (!WriteOutput(file, SaveFlags(flags, global))) return FileError("cannot write", file);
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
  SaveReader r(bytes);
  int32_t count = 0;
  bool ok = r.Int(&count);
  // Without this a negative count would skip the loop and could pass for a file with no records.
  if (ok && count < 0) ok = r.Fail(tr("negative record count"));
  for (int32_t i = 0; ok && i < count; ++i) {
    Record rec;
    int32_t n = 0;
    ok = r.Name(MARK_NAME_MAX, &rec.name) && r.Int(&n);
    if (ok && n < 0) ok = r.Fail(tr("negative mark count"));
    // The list grows one value at a time instead of being sized from n, so a huge count in a
    // damaged file ends at the first failed read and not in a huge allocation. The 0 pushed after
    // such a failure goes no further, since the record is dropped.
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
    // The replace handler writes a substitute character for bytes that are not valid UTF-8, where
    // the default would throw.
    puts(all.dump(1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    return EXIT_CLEAN;
  }
  for (const Record &rec : records) {
    // Any value other than zero counts as read: marks 1, 0, 2 are shown as 3 marks, 2 read.
    int read =
        static_cast<int>(std::count_if(rec.marks.begin(), rec.marks.end(), [](int32_t v) { return v; }));
    printf("%s", tr("{1}: {2} marks, {3} read:", Cp932ToUtf8(rec.name), rec.marks.size(), read).c_str());
    for (int32_t v : rec.marks) printf(" %d", v);
    printf("\n");
  }
  return EXIT_CLEAN;
}

}  // namespace tool
