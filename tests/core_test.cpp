// The compile driver, diagnostics, the code buffer and the prologue.
#include <sys/stat.h>

#include <cstring>

#include "core/code.h"
#include "core/error.h"
#include "support/fixture.h"

// An empty script still compiles to a non-null result: one OP_CLEAR at position 0, then OP_END.
TEST_F(ScenacTest, EmptySourceWritesOnlyTheEndRecords) {
  Compiled c = Compile("");
  EXPECT_NE(c.result, nullptr);
  EXPECT_TRUE(OpsAre(c, {OP_CLEAR, OP_END}));
  EXPECT_EQ(c.records[0].F("position"), 0);
}

// The ten prologue records are checked twice: first by opcode, then byte for byte. The opcodes are
// plain numbers, so a changed constant cannot slip through by changing both sides.
TEST_F(ScenacTest, PrologueRecordsComeFirst) {
  Compiled c = Compile("", nullptr, true);
  ASSERT_TRUE(OpsAre(c, {64, 39, 40, 47, 10, 41, 66, 52, 62, 6, OP_CLEAR, OP_END}));
  // The exact bytes: headers, payloads and the inline "def".
  const uint8_t expected[] = {64, 0, 4, 0,                                 //
                              39, 0, 6, 0, 0xEE, 0x02,                     // 750
                              40, 0, 8, 0, 15,   0,    0,    0,            //
                              47, 0, 6, 0, 4,    0,    'd',  'e', 'f', 0,  //
                              10, 0, 6, 0, 0,    0,                        //
                              41, 0, 6, 0, 0,    0,                        //
                              66, 0, 8, 0, 1,    0,    0,    0,            //
                              52, 0, 8, 0, 0xFF, 0xFF, 0xFF, 0,            //
                              62, 0, 8, 0, 0,    0,    0,    0,            //
                              6,  0, 6, 0, 1,    0};
  // The length check must stop the test on failure, because memcmp reads 70 bytes from the code.
  // Record 47 shows how inline strings count: its size field is 6, its payload gives 4 for "def"
  // with its NUL, and those 4 bytes follow outside the size.
  ASSERT_GE(c.code.size(), sizeof expected);
  EXPECT_EQ(0, memcmp(c.code.data(), expected, sizeof expected)) << c.listing;
  EXPECT_EQ(c.result, ScenarioCode_GetScenarioCodeMemory());
}

// Token memory of a large compile is kept for the next one: compiles after
// it, large or small, must give exactly the code a first compile gives.
TEST_F(ScenacTest, CompilesAfterALargeOneGiveTheSameCode) {
  std::string large, small = "短い行 です\r\n#話者 はい\r\n";
  // Each round adds three lines, one of them empty, and i % 7 cycles through seven speaker names.
  for (int i = 0; i < 6000; ++i)
    large += "行" + std::to_string(i) + " の 言葉 が 続く\r\n#話者" + std::to_string(i % 7) + " 返事\r\n\r\n";
  Compiled firstSmall = Compile(small);
  Compiled first = Compile(large);
  ASSERT_TRUE(first.result) << (first.errors.empty() ? "" : first.errors[0]);
  // Guards the premise: the script must really be large, or the comparisons below would prove
  // little.
  ASSERT_GT(first.code.size(), 200000u);
  Compiled again = Compile(large);
  Compiled afterSmall = Compile(small);
  // The order is small, large, large, small, so the second large and the last small compile both
  // run after a large one.
  EXPECT_EQ(again.code, first.code);
  EXPECT_EQ(afterSmall.code, firstSmall.code);
}

TEST_F(ScenacTest, LinePrefixesAreZeroBasedAndTheCountMessageFollowsTheLastLine) {
  Compiled first = Compile("&NOPE");
  ASSERT_EQ(first.errors.size(), 2u);
  EXPECT_EQ(first.errors[0], "0　&NOPEは存在しないコマンドです");
  EXPECT_EQ(first.errors[1], "1　エラー数　1");
  EXPECT_EQ(first.result, nullptr);

  Compiled third = Compile("\n\n&NOPE\n\n");
  ASSERT_EQ(third.errors.size(), 2u);
  EXPECT_EQ(third.errors[0], "2　&NOPEは存在しないコマンドです");
  EXPECT_EQ(third.errors[1], "4　エラー数　1");
}

TEST_F(ScenacTest, MissingScriptIsOneErrorAndKeepsThePreviousCode) {
  Compiled before = Compile("&END\n");
  ASSERT_NE(before.result, nullptr);
  Compiled missing = CompileFile("nothing-here.txt");
  EXPECT_EQ(missing.result, nullptr);
  // Counts messages rather than errors, so neither an error count nor a notice may follow the
  // missing file's message.
  ASSERT_EQ(missing.messages.size(), 1u);
  EXPECT_EQ(missing.messages[0], "0　nothing-here.txtファイルが見つかりませんでした");
  EXPECT_EQ(missing.code, before.code);
  // A null name is a missing file too, not a crash.
  messages_.clear();
  EXPECT_EQ(Compile_Create(nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(messages_.size(), 1u);
}

TEST_F(ScenacTest, MissingMacroFileIsANoticeOnly) {
  WriteFile("s.txt", "&END\n");
  Compiled c = CompileFile("s.txt", "no-macros.mac");
  EXPECT_NE(c.result, nullptr);
  ASSERT_EQ(c.messages.size(), 2u);
  EXPECT_EQ(c.messages[0], "no-macros.macマクロファイルが見つからなかったので変換せずにコンパイルします");
  EXPECT_EQ(c.messages[1], "コンパイルはきちんと通りました");
}

TEST_F(ScenacTest, WithoutACallbackMessagesGoToDebugOutputWithALineFeed) {
  Error_SetCallbackFunc(nullptr, nullptr);
  WriteFile("s.txt", "&NOPE\n");
  debug_.clear();
  EXPECT_EQ(Compile_Create("s.txt", "", 0), nullptr);
  std::vector<std::string> lines;
  // Other debug output can land in the same list, so strings without a final line feed are skipped
  // and the message is searched for instead of expected at a fixed index.
  for (const std::string &d : debug_)
    if (!d.empty() && d.back() == '\n') lines.push_back(Utf8(d));
  ASSERT_GE(lines.size(), 2u);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "0　&NOPEは存在しないコマンドです\n"), lines.end());
}

TEST_F(ScenacTest, LongMessagesAreCutAtACharacterBoundary) {
  // A missing script with a 1200-byte name of two-byte characters: the
  // message cannot fit its 1024-byte buffer.
  std::string name;
  while (name.size() < 1200) name += "\x82\xA0";
  Compiled c = CompileFile(name);
  ASSERT_EQ(messages_.size(), 1u);
  const std::string &m = messages_[0];
  // 1023 bytes is what a 1024-byte buffer holds beside its NUL. The 3-byte prefix and 510 two-byte
  // characters fill it exactly: 3 + 1020 = 1023.
  EXPECT_LE(m.size(), 1023u);
  EXPECT_GE(m.size(), 1020u);
  // The prefix is "0" and a two-byte full-width space, so the name's characters start at offset 3.
  ASSERT_EQ(m.substr(0, 3), "0\x81\x40");
  size_t i = 3;
  for (; i < m.size(); i += 2) ASSERT_EQ(static_cast<unsigned char>(m[i]), 0x82u) << i;
  EXPECT_EQ(i, m.size());  // whole characters only
}

// Debug output too long for its buffer is cut between characters: a missing
// script with a very long two-byte name never leaves half a character.
TEST_F(ScenacTest, LongDebugOutputIsCutAtACharacterBoundary) {
  std::string name;
  for (int i = 0; i < 3000; ++i) name += "\x82\xA0";
  EXPECT_EQ(Compile_Create(name.c_str(), nullptr, 0), nullptr);
  ASSERT_FALSE(debug_.empty());
  const std::string &line = debug_[0];
  ASSERT_EQ(line.rfind("File_ReadMemory:", 0), 0u);
  size_t at = 0;
  while (at < line.size()) at += static_cast<unsigned char>(line[at]) >= 0x80 ? 2 : 1;
  // The walk takes two bytes for each lead byte, so a lead byte left alone at the end would carry
  // it one past the size.
  EXPECT_EQ(at, line.size()) << "a lead byte without its trail byte at the end";
}

class CodeBufferTest : public ScenacTest {
 protected:
  void SetUp() override {
    // This override replaces the base version, which must be called explicitly to run at all.
    ScenacTest::SetUp();
    Error_Reset();
  }
};

TEST_F(CodeBufferTest, RecordMayNotEndAtTheBufferEndButAStringMay) {
  Code_Reset();
  // Leaves 4 bytes free. A 4-byte record would then end exactly at the buffer's end, which is
  // refused and leaves the used count as it was.
  ASSERT_NE(Code_AddRecord(CODE_BUFFER_SIZE - 4, 0), nullptr);
  EXPECT_EQ(Code_Used(), 2097148);
  EXPECT_EQ(Code_AddRecord(4, 0), nullptr);
  EXPECT_EQ(Code_Used(), 2097148);
  EXPECT_TRUE(messages_.empty());  // a refused record is silent

  Code_Reset();
  // Leaves a single byte, which the NUL of an empty string may fill. The next empty string finds
  // no room, returns 0 and, unlike a refused record, reports a message.
  ASSERT_NE(Code_AddRecord(CODE_BUFFER_SIZE - 1, 0), nullptr);
  EXPECT_EQ(Code_AddString("", 255), 1);
  EXPECT_EQ(Code_Used(), CODE_BUFFER_SIZE);
  EXPECT_EQ(Code_AddString("", 255), 0);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(Utf8(messages_[0]), "0　メモリがオーバーフローしました");
  Code_Reset();
}

// The result is the number of bytes stored with the NUL, and 0 means refused. "abcd" needs exactly
// 5, "abcde" needs 6 and leaves the used count at 5.
TEST_F(CodeBufferTest, StringLimitCountsTheNul) {
  Code_Reset();
  EXPECT_EQ(Code_AddString("abcd", 5), 5);
  EXPECT_EQ(Code_AddString("abcde", 5), 0);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(Utf8(messages_[0]), "0　指定した文字列が長すぎます abcde");
  EXPECT_EQ(Code_Used(), 5);
  EXPECT_EQ(Code_AddString("", 5), 1);
}

TEST_F(CodeBufferTest, StringsFollowTheirRecordAndResetClearsEverything) {
  Code_Reset();
  uint8_t *speaker = Code_Emit(OP_SPEAKER, {1});
  // The strings go in before the next record is emitted, since they are stored directly behind
  // their own record.
  EXPECT_EQ(Code_PutString(speaker, RECORD_STRING(OP_SPEAKER, name), "abcd"), 5);
  EXPECT_EQ(Code_PutString(speaker, RECORD_STRING(OP_SPEAKER, voice), "xy"), 3);
  uint8_t *next = Code_Emit(OP_END);
  // The speaker record takes 10 bytes, "abcd" 5 and "xy" 3, so the next record starts 18 bytes on.
  EXPECT_EQ(next - speaker, 10 + 5 + 3);
  Compiled c = Decode(Code_Base(), Code_Used());
  ASSERT_TRUE(c.verified) << c.verifyError;
  ASSERT_EQ(c.records.size(), 2u);
  EXPECT_EQ(c.records[0].strings[0], "abcd");
  EXPECT_EQ(c.records[0].strings[1], "xy");
  Code_Reset();
  EXPECT_EQ(Code_Used(), 0);
  // Reset must zero the old bytes, not just the used count.
  for (int i = 0; i < 64; ++i) EXPECT_EQ(Code_Base()[i], 0);
}

TEST_F(CodeBufferTest, VerifierRejectsBrokenCode) {
  struct Case {
    const char *what;
    std::vector<uint8_t> code;
  } cases[] = {
      {"unknown opcode", {16, 0, 4, 0}},
      {"wrong size", {37, 0, 6, 0, 0, 0}},
      {"truncated", {37, 0}},
      {"string without NUL", {47, 0, 6, 0, 3, 0, 'a', 'b', 'c'}},
      {"string past the end", {47, 0, 6, 0, 9, 0, 'a', 0}},
  };
  for (const Case &k : cases) {
    Compiled c = Decode(k.code.data(), static_cast<int32_t>(k.code.size()));
    EXPECT_FALSE(c.verified) << k.what;
  }
  const std::vector<uint8_t> wide = {64, 0, 6, 0, 0, 0};  // the long form of 64 is valid
  EXPECT_TRUE(Decode(wide.data(), 6).verified);
}

TEST_F(ScenacTest, ScenarioNamesAreBytesWithBackslashSeparators) {
  mkdir("sub", 0755);
  std::string jp = Sjis("表");  // 95 5C: its trail byte is no separator
  mkdir(("sub/" + jp).c_str(), 0755);
  WriteFile("sub/" + jp + "/s.txt", "&END\n");
  // The file was made with "/" but is asked for with "\". Both separators must be converted while
  // the 5C inside the two-byte name stays, or the path would split in the middle of a character.
  Compiled c = CompileFile("sub\\" + jp + "\\s.txt");
  EXPECT_NE(c.result, nullptr) << (c.errors.empty() ? "" : c.errors[0]);
}

TEST_F(ScenacTest, TheHostCanServeScriptsThroughItsOwnArchive) {
  // Static, so the lambda can use it without a capture; a lambda with captures would not convert
  // to a plain function pointer.
  static const char kScript[] = "&NOPE\n";
  Scenac_SetArchive(
      [](const char *name, void *info) -> FILE * {
        if (strcmp(name, "archived") != 0) return nullptr;
        uint32_t n = sizeof kScript - 1;
        // The opener reports the script's size, 6 bytes without the NUL, as a 32-bit value at
        // offset 36 of the info block.
        memcpy(static_cast<char *>(info) + 36, &n, 4);
        return fmemopen(const_cast<char *>(kScript), n, "rb");
      },
      [](FILE *f) { return fclose(f); });
  // No file of this name is written, so the &NOPE error shows that the text came from the archive.
  Compiled c = CompileFile("archived");
  ASSERT_EQ(c.errors.size(), 2u);
  EXPECT_EQ(c.errors[0], "0　&NOPEは存在しないコマンドです");
  // The opener returns null for this name, which ends as a single error.
  EXPECT_EQ(CompileFile("elsewhere").errors.size(), 1u);
}
