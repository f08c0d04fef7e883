// The flow commands: their records byte for byte, every jump-list shape,
// the argument reader, &IF with its nesting and re-entered dispatch, and
// &PARAMETER with the flag it registers.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/code.h"
#include "flow/flowcmd.h"
#include "flow_helpers.h"
#include "state/flag.h"

using flowtest::Errors;
using flowtest::IndexOf;
using flowtest::Labels;
using flowtest::Low32;
using flowtest::Postfix;
using LabelList = std::vector<std::pair<std::string, int32_t>>;

namespace {
// The tables below list just the records their own line produces. The loops append these two to
// each list, so a line that fails outright is still expected to give exactly kClose and kEnd.
constexpr int kClose = OP_CLEAR;  // the end records every compile writes
constexpr int kEnd = OP_END;

// Reads the raw code bytes at an offset counted from the record's own start, not through the
// decoder's field names. A layout that changed in the encoder and the decoder alike would still be
// caught here.
uint16_t U16(const Compiled &c, const Rec &r, int offset) {
  return Code_Read16(c.code.data() + r.offset + offset);
}

uint32_t U32(const Compiled &c, const Rec &r, int offset) {
  return Code_Read32(c.code.data() + r.offset + offset);
}

// One source line with the records, errors and entry texts it must give. A failing line fills
// errors and may still list the records written before the failure.
struct ShapeCase {
  const char *line;
  // Kinds in code order, without the two end records. A condition such as a==1 takes four 38s:
  // flag, number, operator and the chain's end. An absent condition takes one, the end alone.
  std::vector<int> ops;
  // Written as Errors() returns them, without the line number prefix and the closing count.
  std::vector<std::string> errors;
  // The strings of each entry record, in order (UTF-8).
  std::vector<std::vector<std::string>> strings;
};
}  // namespace

class FlowTest : public ScenacTest {};

// Three rules show in the table. A missing '(' writes no record at all. A missing ')' keeps the
// start record and the entries read so far but writes no list end. Quotes do not shield a comma:
// ("a,b",lab) reads as the arguments a, b and lab, which pair up as a with b, and lab with an
// empty target.
TEST_F(FlowTest, JumpListShapes) {
  const ShapeCase cases[] = {
      {"&JUMP (a,lab1,b,lab2)", {26, 24, 24, 25}, {}, {{"a", "lab1"}, {"b", "lab2"}}},
      {"&JUMP ()", {26, 25}, {}, {}},
      {"&JUMP (a,lab1,b)", {26, 24, 24, 25}, {}, {{"a", "lab1"}, {"b", ""}}},
      {"&JUMP (a,lab1,b lab2)", {26, 24, 24}, {"')'で閉じてください"}, {{"a", "lab1"}, {"b", ""}}},
      {"&JUMP (a,lab1", {26, 24}, {"')'で閉じてください"}, {{"a", "lab1"}}},
      {"&JUMP (\"a,b\",lab)", {26, 24, 24, 25}, {}, {{"a", "b"}, {"lab", ""}}},
      {"&JUMP (\"選ぶ\",lab)残り", {26, 24, 25}, {}, {{"選ぶ", "lab"}}},
      {"&JUMP", {}, {"&JUMP Command Error"}, {}},
      {"&JUMP abc", {}, {"'('が見つかりませんでした"}, {}},
      {"&JUMPTEXT (a,file.txt)", {29, 27, 28}, {}, {{"a", "file.txt"}}},
      {"&JUMPTEXT", {}, {"&JUMP Command Error"}, {}},
      {"&JUMPTEXT x(", {}, {"'('が見つかりませんでした"}, {}},
      {"&CJUMP (Go,lab,a==1)", {32, 30, 38, 38, 38, 38, 31}, {}, {{"Go"}}},
      {"&CJUMP (Go,lab)", {32, 30, 38, 31}, {}, {{"Go"}}},
      {"&CJUMP (Go,lab,a", {32, 30, 38, 38}, {"')'で閉じてください"}, {{"Go"}}},
      {"&CJUMP", {}, {"&CJUMP Command Error"}, {}},
      {"&CJUMPTEXT (Go,file.txt,a==1,No,f2.txt,)",
       {35, 33, 38, 38, 38, 38, 33, 38, 34},
       {},
       {{"Go", "file.txt"}, {"No", "f2.txt"}}},
      {"&CJUMPTEXT", {}, {"&CJUMP Command Error"}, {}},
      {"&CJUMPTEXT abc", {}, {"'('が見つかりませんでした"}, {}},
  };
  for (const ShapeCase &k : cases) {
    // The conditions name the flag a, and an expression that reads an unregistered flag is a
    // counted error, as the &PARAMETER cases below show for y.
    ASSERT_NE(Flag_Add("a"), 0);
    Compiled c = Compile(std::string(k.line) + "\n");
    std::vector<int> ops = k.ops;
    ops.push_back(kClose);
    ops.push_back(kEnd);
    EXPECT_TRUE(OpsAre(c, ops)) << k.line;
    // Checked for the failing lines too: a list broken off halfway must still leave code that can
    // be walked from record to record.
    EXPECT_TRUE(c.verified) << k.line << ": " << c.verifyError;
    EXPECT_EQ(Errors(c), k.errors) << k.line;
    std::vector<std::vector<std::string>> strings;
    for (const Rec &r : c.records) {
      // The list's start, end and item records are passed over, so that each element of strings
      // stands for one entry and can be compared with the table by position.
      if (r.op != OP_JUMP && r.op != OP_JUMPTEXT && r.op != OP_CJUMP && r.op != OP_CJUMPTEXT) continue;
      strings.emplace_back();
      for (size_t i = 0; i < r.strings.size(); ++i) {
        strings.back().push_back(Utf8(r.strings[i]));
        // A stored length counts the closing NUL: "lab1" is stored as 5, and an absent target,
        // kept as an empty string, as 1.
        EXPECT_EQ(r.stringLengths[i], static_cast<int>(r.strings[i].size()) + 1) << k.line;
      }
    }
    EXPECT_EQ(strings, k.strings) << k.line;
  }
}

// The texts differ in length so that swapped fields show up: "ab" is stored as 3, "lab" as 4 and
// "file" as 5, each with its NUL.
TEST_F(FlowTest, EntryRecordsHoldTheirFieldsAtTheirOffsets) {
  ASSERT_NE(Flag_Add("a"), 0);
  Compiled c = Compile(
      "lab:\n"
      "&JUMP (ab,lab)\n"
      "&JUMPTEXT (ab,file)\n"
      "&CJUMP (ab,lab,a)\n"
      "&CJUMPTEXT (ab,file,a)\n"
      "&GOTOTEXT story.txt start\n");
  ASSERT_NE(c.result, nullptr) << c.listing;
  const Rec &jump = c.records[IndexOf(c, OP_JUMP)];
  // The size covers the fixed fields and not the texts behind them: the last field, the four-byte
  // target at +8, ends at 12, while the two texts would add another 7 bytes.
  EXPECT_EQ(jump.size, 12);
  EXPECT_EQ(U16(c, jump, 4), 3);   // text
  EXPECT_EQ(U16(c, jump, 6), 4);   // label
  EXPECT_EQ(U32(c, jump, 8), 0u);  // the label is at 0
  const Rec &jumpText = c.records[IndexOf(c, OP_JUMPTEXT)];
  EXPECT_EQ(jumpText.size, 12);
  EXPECT_EQ(U16(c, jumpText, 4), 3);
  EXPECT_EQ(U16(c, jumpText, 6), 0);
  EXPECT_EQ(U16(c, jumpText, 8), 5);  // the target's length is at +8
  EXPECT_EQ(U16(c, jumpText, 10), 0);
  const Rec &cjump = c.records[IndexOf(c, OP_CJUMP)];
  EXPECT_EQ(cjump.size, 20);
  EXPECT_EQ(U16(c, cjump, 4), 3);
  for (int at = 6; at < 20; at += 2) EXPECT_EQ(U16(c, cjump, at), 0) << at;  // the label is no string
  EXPECT_EQ(c.records[IndexOf(c, OP_CJUMP) + 1].op, OP_ITEM);                // right behind the text
  const Rec &cjumpText = c.records[IndexOf(c, OP_CJUMPTEXT)];
  EXPECT_EQ(cjumpText.size, 14);
  EXPECT_EQ(U16(c, cjumpText, 4), 3);
  EXPECT_EQ(U16(c, cjumpText, 6), 5);
  for (int at = 8; at < 14; at += 2) EXPECT_EQ(U16(c, cjumpText, at), 0) << at;
  // &GOTOTEXT: strings in argument order, lengths the other way round.
  const Rec &gotoText = c.records[IndexOf(c, OP_GOTOTEXT)];
  EXPECT_EQ(U16(c, gotoText, 4), 6);   // "start"
  EXPECT_EQ(U16(c, gotoText, 6), 10);  // "story.txt"
  EXPECT_STREQ(reinterpret_cast<const char *>(c.code.data() + gotoText.offset + 8), "story.txt");
}

// &WAIT takes unsigned decimal digits: 007 gives 7, tokens after the number are ignored, and -5 is
// refused like a word. &GOTO and &GOTOTEXT without an argument are errors here, though behind THEN
// they pass and write their record, as the &IF cases show.
TEST_F(FlowTest, SingleTokenCommands) {
  struct Case {
    const char *line;
    std::vector<int> ops;
    std::vector<std::string> errors;
    // A null pointer skips the value check, which the failing lines need: their first record is
    // already an end record.
    const char *field;  // checked on the first record, when given
    int64_t value;
  } cases[] = {
      {"&WAIT 30", {OP_WAIT}, {}, "value", 30},
      {"&WAIT 007 more", {OP_WAIT}, {}, "value", 7},
      {"&WAIT 70000", {OP_WAIT}, {}, "value", 70000 - 65536},  // kept in 16 bits
      {"&WAIT x", {}, {"&WAITコマンドのオプションが数値ではありません"}, nullptr, 0},
      {"&WAIT -5", {}, {"&WAITコマンドのオプションが数値ではありません"}, nullptr, 0},
      {"&WAIT", {}, {"&WAITコマンドのオプションが数値ではありません"}, nullptr, 0},
      {"&GOTO", {}, {"&GOTOラベルが指定されていません"}, nullptr, 0},
      {"&GOTOTEXT", {}, {"&GOTOTEXT ファイル名が指定されていません"}, nullptr, 0},
  };
  for (const Case &k : cases) {
    Compiled c = Compile(std::string(k.line) + "\n");
    std::vector<int> ops = k.ops;
    ops.push_back(kClose);
    ops.push_back(kEnd);
    EXPECT_TRUE(OpsAre(c, ops)) << k.line;
    EXPECT_EQ(Errors(c), k.errors) << k.line;
    if (k.field) {
      EXPECT_EQ(c.records[0].F(k.field), k.value) << k.line;
    }
  }
}

// The second string is not left out when it is missing. It takes one byte, its NUL, so its length
// at +4 is 1, while the nine bytes of "story.txt" give 10 at +6.
TEST_F(FlowTest, GotoTextWithOnlyAFileNameStoresAnEmptySecondString) {
  Compiled c = Compile("&GOTOTEXT story.txt\n");
  ASSERT_NE(c.result, nullptr);
  const Rec &r = c.records[0];
  ASSERT_EQ(r.op, OP_GOTOTEXT);
  EXPECT_EQ(r.strings, (std::vector<std::string>{"story.txt", ""}));
  EXPECT_EQ(U16(c, r, 6), 10);
  EXPECT_EQ(U16(c, r, 4), 1);
}

// The definition drops its colon but the reference does not, so "lab" and "lab:" are two entries
// and the jump stays unresolved with target 0. The &WAIT in front puts lab at 6, since at 0 a
// resolved jump would look the same. An unresolved label does not fail the compile.
TEST_F(FlowTest, GotoKeepsAColonAsPartOfTheName) {
  Compiled c = Compile("&WAIT 1\nlab:\n&GOTO lab:\n");
  ASSERT_NE(c.result, nullptr);
  EXPECT_EQ(c.records[IndexOf(c, OP_GOTO)].F("target"), 0);
  EXPECT_EQ(Labels(), (LabelList{{"lab", 6}, {"lab:", 0}}));
}

// The reader steps over a comma but stops on ')': "abc,def)" continues at 4, "abc)" at 3, where
// the caller can still see the bracket. Quotes are dropped from the text but count in the
// position.
TEST_F(FlowTest, ArgumentReader) {
  struct Case {
    std::string list;
    std::string argument;
    size_t rest;     // where the next argument starts
    // One message is given for each character dropped, not for each byte. With 258 letters used,
    // the two-byte あ no longer fits, and the b after it is dropped as well although one byte is
    // free: two messages.
    size_t tooLong;  // number of "文字列が長すぎます"
  } cases[] = {
      {"abc,def)", "abc", 4, 0},
      {"abc)", "abc", 3, 0},
      {"", "", 0, 0},
      {"\"a\"b\",c", "ab", 6, 0},
      // The byte after a lead byte is never examined, not even a comma.
      {Sjis("あ") + "\x82,b)", Sjis("あ") + "\x82,b", 5, 0},
      // A lead byte as the last byte is taken alone; nothing past the NUL.
      {"a\x82", "a\x82", 2, 0},
      {std::string(259, 'a') + ",", std::string(259, 'a'), 260, 0},
      // What does not fit is cut at a character boundary and reported.
      {std::string(300, 'a') + ",x", std::string(259, 'a'), 301, 41},
      {std::string(258, 'a') + Sjis("あ") + "b)", std::string(258, 'a'), 261, 2},
  };
  for (const Case &k : cases) {
    // The count below is per case, so messages of the previous case must go first.
    messages_.clear();
    // The eight bytes past the permitted size are filled with '#' and must still hold it
    // afterwards; a write beyond ARG_BUFFER_SIZE would change them.
    char buffer[ARG_BUFFER_SIZE + 8];
    memset(buffer, '#', sizeof buffer);
    const char *next = ArgList_Next(k.list.c_str(), buffer);
    EXPECT_EQ(std::string(buffer), k.argument) << k.list.size();
    EXPECT_EQ(static_cast<size_t>(next - k.list.c_str()), k.rest) << k.list.size();
    for (size_t i = ARG_BUFFER_SIZE; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], '#');
    EXPECT_EQ(messages_.size(), k.tooLong) << k.list.size();
    for (const std::string &m : messages_) EXPECT_NE(Utf8(m).find("文字列が長すぎます"), std::string::npos);
  }
}

// Without THEN nothing is written. Once THEN is found, record 13 and its condition stay in the
// code even if the guarded statement then fails, and "next" must be filled in all the same. An
// empty condition is just the chain's end record.
TEST_F(FlowTest, IfGuardsOneStatement) {
  struct Case {
    const char *line;
    std::vector<int> ops;  // before the end records
    std::vector<std::string> errors;
  } cases[] = {
      {"&IF a == 1 THEN &GOTO lab", {13, 38, 38, 38, 38, 20}, {}},
      {"&IF a then &WAIT 1", {13, 38, 38, 15}, {}},
      {"&IF a THEN &IF b THEN &WAIT 1", {13, 38, 38, 13, 38, 38, 15}, {}},
      {"&IF THEN &WAIT 1", {13, 38, 15}, {}},
      {"&IF a &GOTO lab", {}, {"&IFコマンドエラー THENが見つかりませんでした"}},
      {"&IF a THEN", {13, 38, 38}, {"存在しない文がでてきました "}},
      {"&IF a THEN &GOTO", {13, 38, 38, 20}, {}},
      {"&IF a THEN &JUMP", {13, 38, 38}, {"'('が見つかりませんでした"}},
      {"&IF a THEN &WAIT", {13, 38, 38}, {"&WAITコマンドのオプションが数値ではありません"}},
      {"&IF a THEN &GOTOTEXT", {13, 38, 38, 21}, {}},
      // The label line's handler sees the whole line's token count.
      {"&IF a THEN lab:", {13, 38, 38}, {"Label Error"}},
  };
  for (const Case &k : cases) {
    // Several cases jump to a label they never define. Resetting the table keeps such a pending
    // reference from reaching the next case.
    ASSERT_NE(Label_Init(), 0);
    ASSERT_NE(Flag_Add("a"), 0);
    ASSERT_NE(Flag_Add("b"), 0);
    Compiled c = Compile(std::string(k.line) + "\n");
    std::vector<int> ops = k.ops;
    ops.push_back(kClose);
    ops.push_back(kEnd);
    EXPECT_TRUE(OpsAre(c, ops)) << k.line;
    EXPECT_TRUE(c.verified) << k.line << ": " << c.verifyError;
    EXPECT_EQ(Errors(c), k.errors) << k.line;
    // Every record 13 leads just past its guarded statement: here always
    // to the end records.
    int closeAt = IndexOf(c, kClose);
    // Nested guards each have a record 13, and all of them must lead to the same place. The loop
    // ends when IndexOf gives -1, at once for the line without THEN.
    for (int n = 0; IndexOf(c, OP_IF, n) >= 0; ++n)
      EXPECT_EQ(c.records[IndexOf(c, OP_IF, n)].F("next"), c.records[closeAt].offset) << k.line;
  }
}

TEST_F(FlowTest, IfConditionAndStatementDetails) {
  ASSERT_NE(Flag_Add("a"), 0);
  Compiled c = Compile("&IF a == 1 THEN &GOTO lab\nlab:\n&IF a THEN &GOTO\n");
  ASSERT_NE(c.result, nullptr) << c.listing;
  EXPECT_EQ(Postfix(c, 1, {"a"}), "a 1 ==");
  // The record behind this jump belongs to the third line, so its offset is the address of lab.
  // The jump's target and the guard's "next" must therefore be equal.
  int firstGoto = IndexOf(c, OP_GOTO);
  int label = c.records[firstGoto + 1].offset;  // the label line emits nothing
  EXPECT_EQ(c.records[firstGoto].F("target"), label);
  EXPECT_EQ(c.records[0].F("next"), label);
  // &GOTO without a label behind THEN refers to the empty name.
  EXPECT_EQ(Labels(), (LabelList{{"lab", label}, {"", 0}}));
}

// A text line becomes several records, beginning with a block opening, so a false condition has to
// skip the whole group and not just the one record behind the condition.
TEST_F(FlowTest, IfWithATextLineAfterThen) {
  ASSERT_NE(Flag_Add("a"), 0);
  Compiled c = Compile("&IF a THEN hello\n");
  ASSERT_NE(c.result, nullptr) << c.listing;
  ASSERT_GT(c.records.size(), 4u);
  EXPECT_EQ(c.OpsFrom(0).front(), OP_IF);
  EXPECT_EQ(c.records[3].op, OP_BLOCK_OPEN) << c.listing;
  int text = IndexOf(c, OP_TEXT);
  // IndexOf gives -1 when there is no such record, which must stop the test before it is used as
  // an index.
  ASSERT_NE(text, -1) << c.listing;
  EXPECT_EQ(c.records[text].strings[0], "hello");
  EXPECT_EQ(c.records[0].F("next"), c.records[IndexOf(c, kClose)].offset);
}

// The target flag is registered before the expression is read, so x = x + 1 can read x on its
// first use, while the unknown y is an error. A failing line writes no record 14, but a missing
// expression is accepted as an empty chain.
TEST_F(FlowTest, ParameterAssignsAnExpressionToAFlag) {
  struct Case {
    const char *line;
    std::vector<int> ops;
    std::vector<std::string> errors;
    const char *postfix;  // of the chain after record 14
  } cases[] = {
      {"&PARAMETER x = x + 1", {14, 38, 38, 38, 38}, {}, "x 1 +"},
      {"&PARAMETER x = 5", {14, 38, 38}, {}, "5"},
      {"&PARAMETER x =", {14, 38}, {}, ""},
      {"&PARAMETER x = y + 1", {}, {"y : 指定したフラグのデータが初期化されていません"}, nullptr},
      {"&PARAMETER x 5", {}, {"どのフラグにデータを入れればいいのかが分かりません"}, nullptr},
      {"&PARAMETER 5 = 1", {}, {"代入されるフラグが指定されていません"}, nullptr},
      {"&PARAMETER", {}, {"代入されるフラグが指定されていません"}, nullptr},
  };
  for (const Case &k : cases) {
    ASSERT_EQ(Flag_Init(), 1);
    Compiled c = Compile(std::string(k.line) + "\n");
    std::vector<int> ops = k.ops;
    ops.push_back(kClose);
    ops.push_back(kEnd);
    EXPECT_TRUE(OpsAre(c, ops)) << k.line;
    EXPECT_EQ(Errors(c), k.errors) << k.line;
    // The leading space picks the lines whose target is x, including the failing "x 5" and "x = y
    // + 1": the flag stays registered although the assignment is refused.
    if (std::string(k.line).find(" x") != std::string::npos) {
      // Registered before any check, with value 0.
      ASSERT_NE(Flag_GetVal("x"), nullptr) << k.line;
      EXPECT_EQ(*Flag_GetVal("x"), 0);
    }
    // A null postfix marks the lines that write no record 14; their record 0 has no name field to
    // check.
    if (!k.postfix) continue;
    EXPECT_EQ(Postfix(c, 1, {"x"}), k.postfix) << k.line;
    // Record 14 holds the address of the table's own copy of the name.
    uint32_t field = static_cast<uint32_t>(c.records[0].F("name"));
    EXPECT_EQ(field, Low32(Flag_GetName("x")));
    // The field has 32 bits, so turning it back into a pointer works only while the flag table
    // keeps its names at addresses that fit in them.
    EXPECT_STREQ(reinterpret_cast<const char *>(static_cast<uintptr_t>(field)), "x");
  }
}

// With the table released, the flag cannot be registered and there is no name address to store.
// The command must report this and write nothing.
TEST_F(FlowTest, ParameterWithoutAFlagTableEmitsNoAddressZero) {
  Flag_Release();
  Compiled c = Compile("&PARAMETER x = 1\n");
  EXPECT_TRUE(OpsAre(c, {kClose, kEnd}));
  EXPECT_EQ(Errors(c), std::vector<std::string>{"xフラグが登録されていません"});
}

// Each line may read the flags registered by the lines above it: n exists when m = n * 2 is read,
// and both exist for the condition. The index 1 picks the second &PARAMETER, and adding one steps
// from the command's record to its chain.
TEST_F(FlowTest, FlagsOfTheScriptAreCreatedInLineOrder) {
  Compiled c = Compile("&PARAMETER n = 3\n&PARAMETER m = n * 2\n&IF m > n THEN &WAIT 1\n");
  ASSERT_NE(c.result, nullptr) << c.listing;
  EXPECT_TRUE(Errors(c).empty());
  EXPECT_EQ(Postfix(c, IndexOf(c, OP_PARAMETER, 1) + 1, {"n"}), "n 2 *");
  EXPECT_EQ(Postfix(c, IndexOf(c, OP_IF) + 1, {"m", "n"}), "m n >");
}
