// Flag files as records and as JSON, both ways, exactly: what `flags show
// --json` prints, `flags write` turns back into the same bytes. A name byte
// that cannot stand as text in JSON is written \xNN; the empty name is \e.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "i18n.h"

namespace tool {

// The loaders read a flag name into 256 bytes and a scenario name into 260.
enum { FLAG_NAME_MAX = 256, MARK_NAME_MAX = 260 };

// Reads the little-endian 32-bit fields of a save file, remembering the
// first fault so that a damaged file is reported instead of half-read.
class SaveReader {
 public:
  explicit SaveReader(const std::string &bytes) : b_(bytes) {}
  bool Int(int32_t *v) {
    if (b_.size() - at_ < 4) return Fail(tr("the file ends inside a number"));
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= uint32_t(static_cast<unsigned char>(b_[at_ + i])) << (8 * i);
    *v = static_cast<int32_t>(u);
    at_ += 4;
    return true;
  }
  bool Name(int max, std::string *name) {
    int32_t len = 0;
    if (!Int(&len)) return false;
    if (len < 1 || len > max) return Fail(tr("a name length of {1} is out of range", len));
    if (b_.size() - at_ < static_cast<size_t>(len)) return Fail(tr("the file ends inside a name"));
    *name = b_.substr(at_, static_cast<size_t>(len));
    at_ += static_cast<size_t>(len);
    if (name->back() != '\0' || name->find('\0') != name->size() - 1)
      return Fail(tr("a name does not end in NUL at its stored length"));
    name->pop_back();
    return true;
  }
  bool AtEnd() { return at_ == b_.size() || Fail(tr("unexpected bytes after the last record")); }
  bool Fail(const std::string &why) {
    if (error_.empty()) error_ = tr("offset {1}: {2}", at_, why);
    return false;
  }
  const std::string &error() const { return error_; }
  size_t at() const { return at_; }

 private:
  const std::string &b_;
  size_t at_ = 0;
  std::string error_;
};

struct FlagRecord {
  std::string name;  // CP932 bytes, as stored
  int32_t value;
};

// The records of a flag file in file order; false with the first fault
// (with its offset) when the structure is damaged or a name comes twice.
bool ReadFlagRecords(const std::string &bytes, std::vector<FlagRecord> *out, std::string *error);

// A name as UTF-8 text with the escapes above; every byte that is not part
// of a character that reads back to the same bytes, a control byte, a
// space, "=", a double quote or "\" is escaped.
std::string EscapeFlagName(const std::string &cp932);
// Whether the name shows as itself in the text form, needing no quotes.
bool IsPlainFlagName(const std::string &cp932);

// A JSON object of the records' names and values, in their order.
std::string FlagsToJson(const std::vector<FlagRecord> &records);
// The JSON object of flags write: false with every fault, each naming its
// entry: "error: TEXT", or "LINE:COLUMN: error: TEXT" for invalid JSON.
bool FlagsFromJson(const std::string &json, bool global, std::vector<FlagRecord> *out,
                   std::vector<std::string> *faults);
// The file the library writes for a table holding the records, added in
// their order (Flag_Save, or Flag_GlobalSave when global).
std::string SaveFlags(const std::vector<FlagRecord> &records, bool global);

}  // namespace tool
