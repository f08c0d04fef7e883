// Whole-record expectations for command tests: every field of a record by
// name, every inline string, and the end records that close a compile.
#pragma once
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/code.h"
#include "core/error.h"
#include "source/textmanager.h"
#include "source/token.h"
#include "support/fixture.h"

struct Want {
  int op;
  std::vector<std::pair<std::string, int64_t>> fields;  // all of them, any order
  std::vector<std::string> strings;                     // UTF-8, all of them; "" = not stored
  int size = 0;                                         // 0: the table's size
};

// A string stored empty, with its NUL (length 1), where "" is one not stored.
inline const std::string kStoredEmpty(1, '\0');

inline ::testing::AssertionResult RecordMatches(const Rec &r, const Want &w) {
  const OpInfo *info = Op_Info(r.op);
  if (r.op != w.op) {
    const OpInfo *want = Op_Info(w.op);
    return ::testing::AssertionFailure() << "record " << r.op << " " << info->name << ", expected " << w.op
                                         << " " << (want ? want->name : "?");
  }
  int size = w.size ? w.size : info->size;
  if (r.size != size) return ::testing::AssertionFailure() << "size " << r.size << ", expected " << size;
  if (w.fields.size() != static_cast<size_t>(info->fieldCount))
    return ::testing::AssertionFailure()
           << "expectation lists " << w.fields.size() << " of " << info->fieldCount << " fields";
  for (const auto &f : w.fields) {
    int i = Op_FieldIndex(info, f.first.c_str());
    if (i < 0) return ::testing::AssertionFailure() << "no field " << f.first;
    if (r.fields[static_cast<size_t>(i)] != f.second)
      return ::testing::AssertionFailure()
             << f.first << " = " << r.fields[static_cast<size_t>(i)] << ", expected " << f.second;
  }
  if (w.strings.size() != r.strings.size())
    return ::testing::AssertionFailure() << r.strings.size() << " strings, expected " << w.strings.size();
  for (size_t i = 0; i < w.strings.size(); ++i) {
    bool storedEmpty = w.strings[i] == kStoredEmpty;
    std::string want = storedEmpty ? "" : Sjis(w.strings[i]);
    int length = storedEmpty || !want.empty() ? static_cast<int>(want.size()) + 1 : 0;
    if (r.strings[i] != want || r.stringLengths[i] != length)
      return ::testing::AssertionFailure()
             << "string " << i << " \"" << Utf8(r.strings[i]) << "\" (length " << r.stringLengths[i]
             << "), expected \"" << w.strings[i] << "\" (" << length << ")";
  }
  return ::testing::AssertionSuccess();
}

// Bytes of a record that no field or string length describes must be 0.
inline ::testing::AssertionResult UnnamedBytesAreZero(const Compiled &c, const Rec &r) {
  const OpInfo *info = Op_Info(r.op);
  std::vector<bool> named(static_cast<size_t>(r.size), false);
  auto mark = [&](int offset, int width) {
    for (int i = offset; i < offset + width && i < r.size; ++i) named[static_cast<size_t>(i)] = true;
  };
  mark(0, 4);
  for (int i = 0; i < info->fieldCount; ++i) mark(info->fields[i].offset, info->fields[i].width);
  for (int i = 0; i < info->stringCount; ++i) mark(info->strings[i].lengthOffset, 2);
  for (int i = 0; i < r.size; ++i)
    if (!named[static_cast<size_t>(i)] && c.code[static_cast<size_t>(r.offset + i)] != 0)
      return ::testing::AssertionFailure() << "byte " << i << " is not 0";
  return ::testing::AssertionSuccess();
}

// The shared presentation records.
inline Want SyncRec() { return {OP_SYNC, {}, {}}; }
inline Want SyncWideRec() { return {OP_SYNC, {}, {}, OP_SYNC_SIZE_LONG}; }
inline Want PositionRec(int64_t position) { return {OP_CLEAR, {{"position", position}}, {}}; }
inline Want DurationRec(int64_t ms) { return {OP_DURATION, {{"ms", ms}}, {}}; }
inline Want EffectRec(int64_t effect) { return {OP_EFFECT, {{"effect", effect}}, {}}; }

// The records of a one-line script: exactly want, then the end records.
inline ::testing::AssertionResult LineRecordsAre(const Compiled &c, const std::vector<Want> &want) {
  std::vector<Want> all = want;
  all.push_back({OP_CLEAR, {{"position", 0}}, {}});
  all.push_back({OP_END, {}, {}});
  if (!c.verified)
    return ::testing::AssertionFailure() << "code does not verify: " << c.verifyError << "\n" << c.listing;
  if (c.records.size() != all.size())
    return ::testing::AssertionFailure() << c.records.size() << " records, expected " << all.size() << "\n"
                                         << c.listing;
  for (size_t i = 0; i < all.size(); ++i) {
    ::testing::AssertionResult ok = RecordMatches(c.records[i], all[i]);
    if (ok) ok = UnnamedBytesAreZero(c, c.records[i]);
    if (!ok)
      return ::testing::AssertionFailure()
             << "record " << i << " (" << Op_Info(c.records[i].op)->name << "): " << ok.message() << "\n"
             << c.listing;
  }
  return ::testing::AssertionSuccess();
}

// Runs one handler on a lexed line against a code buffer that the test
// fills, to see what a full buffer makes of it.
class HandlerTest : public ScenacTest {
 protected:
  void SetUp() override {
    ScenacTest::SetUp();
    Error_Reset();
    Code_Reset();
  }
  void TearDown() override {
    Token_FreeFrom(Token_GetTop());
    Token_Clear();
    Code_Reset();
    ScenacTest::TearDown();
  }
  // Makes text the current, lexed line, as the statement loop does.
  void Line(const std::string &text) {
    WriteFile("line.txt", text + "\n");
    ASSERT_EQ(TextManager_Load("line.txt"), 1);
    Lex_Line();
    TextManager_Release();
  }
  // Leaves room bytes free at the end of the buffer.
  void Fill(int room) { ASSERT_NE(Code_AddRecord(CODE_BUFFER_SIZE - room, OP_FI), nullptr); }
};

// Where a table row stands in its test file: a failing row is reported at
// its own line, the way a compiler points at the line it rejects.
struct Where {
  const char *file;
  int line;
};

// One script line, the records it leaves before the end records, its
// counted errors and its notices. Rows are written as LINE_CASE(line,
// records[, errors[, notices]]) so that each knows its place.
struct LineCase {
  LineCase(Where where, std::string line, std::vector<Want> records, std::vector<std::string> errors = {},
           std::vector<std::string> notices = {})
      : where(where),
        line(std::move(line)),
        records(std::move(records)),
        errors(std::move(errors)),
        notices(std::move(notices)) {}
  Where where;
  std::string line;                  // UTF-8; a script of several lines is fine
  std::vector<Want> records;         // before the end records
  std::vector<std::string> errors;   // UTF-8 with the line prefix ("0　..."), without the count
  std::vector<std::string> notices;  // UTF-8, messages that are no counted error
};

#define LINE_CASE(...) LineCase(Where{__FILE__, __LINE__}, __VA_ARGS__)

// The notices every compile of the fixture gives, whatever its lines.
inline bool IsCompileNotice(const std::string &m) {
  return m.find("マクロファイルが見つからなかった") != std::string::npos ||
         m == "コンパイルはきちんと通りました";
}

inline std::string Listed(const std::vector<std::string> &texts) {
  if (texts.empty()) return "(none)";
  std::string out;
  for (const std::string &t : texts) out += (out.empty() ? "\"" : ", \"") + t + "\"";
  return out;
}

// A script as one line of a failure message.
inline std::string OneLine(const std::string &script) {
  std::string out = script;
  for (size_t at = out.find('\n'); at != std::string::npos; at = out.find('\n', at + 2))
    out.replace(at, 1, "\\n");
  return out;
}

class CommandTest : public ScenacTest {
 protected:
  void CheckLines(const std::vector<LineCase> &cases) {
    for (const LineCase &k : cases) CheckLine(k);
  }

  void CheckLine(const LineCase &k) {
    Compiled c = Compile(k.line + "\n");
    ::testing::AssertionResult records = LineRecordsAre(c, k.records);
    if (!records) ADD_FAILURE_AT(k.where.file, k.where.line) << OneLine(k.line) << ": " << records.message();
    std::vector<std::string> errors = k.errors;
    if (!errors.empty())
      errors.push_back(std::to_string(LastLine(k.line) + 1) + "　エラー数　" + std::to_string(errors.size()));
    if (c.errors != errors)
      ADD_FAILURE_AT(k.where.file, k.where.line)
          << OneLine(k.line) << ": errors differ\n  got:      " << Listed(c.errors)
          << "\n  expected: " << Listed(errors);
    std::vector<std::string> notices;
    for (const std::string &m : c.messages)
      if (!IsCompileNotice(m) && std::find(c.errors.begin(), c.errors.end(), m) == c.errors.end())
        notices.push_back(m);
    if (notices != k.notices)
      ADD_FAILURE_AT(k.where.file, k.where.line)
          << OneLine(k.line) << ": notices differ\n  got:      " << Listed(notices)
          << "\n  expected: " << Listed(k.notices);
    if ((c.result == nullptr) != !k.errors.empty())
      ADD_FAILURE_AT(k.where.file, k.where.line)
          << OneLine(k.line) << ": the compile " << (c.result ? "succeeded" : "failed") << " with "
          << k.errors.size() << " errors expected";
  }

 private:
  // The zero-based number of the script's last line, where the count goes.
  static size_t LastLine(const std::string &script) {
    return static_cast<size_t>(std::count(script.begin(), script.end(), '\n'));
  }
};
