// Whole-record expectations for command tests: every field of a record by
// name, every inline string, and the end records that close a compile.
#pragma once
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

inline ::testing::AssertionResult RecordMatches(const Rec &r, const Want &w) {
  const OpInfo *info = Op_Info(r.op);
  if (r.op != w.op) return ::testing::AssertionFailure() << "op " << r.op << ", expected " << w.op;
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
    std::string want = Sjis(w.strings[i]);
    int length = want.empty() ? 0 : static_cast<int>(want.size()) + 1;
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
      return ::testing::AssertionFailure() << "record " << i << ": " << ok.message() << "\n" << c.listing;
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

// One script line, the records it leaves before the end records, and the
// counted errors it reports.
struct LineCase {
  const char *line;
  std::vector<Want> records;
  std::vector<std::string> errors;  // UTF-8 with the line prefix
};

class CommandTest : public ScenacTest {
 protected:
  void CheckLines(const std::vector<LineCase> &cases) {
    for (const LineCase &k : cases) {
      SCOPED_TRACE(k.line);
      Compiled c = Compile(std::string(k.line) + "\n");
      EXPECT_TRUE(LineRecordsAre(c, k.records));
      std::vector<std::string> errors = k.errors;
      if (!errors.empty()) errors.push_back("1　エラー数　" + std::to_string(errors.size()));
      EXPECT_EQ(c.errors, errors);
      EXPECT_EQ(c.result == nullptr, !k.errors.empty());
    }
  }
};
