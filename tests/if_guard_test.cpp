// A statement behind "&IF a THEN" compiles to exactly the code it compiles
// to on a line of its own: handlers that read optional arguments by
// position, or by how many tokens are left, must look at the statement's
// own tokens and not at the guard's.
#include <cstring>
#include <string>
#include <vector>

#include "flow_helpers.h"
#include "state/flag.h"
#include "support/command_names.h"
#include "support/fixture.h"

using flowtest::Errors;

namespace {
// Record 13 and the condition "a": one item record and the end record.
constexpr size_t kGuardBytes = 8 + 16 + 16;

// Every command with its optional arguments absent, present and of the
// wrong kind; required arguments are always given, since a count check on
// the whole line is meant to pass behind the guard. &SOUND is left out: it
// needs exactly two tokens on the line, which no guarded &SOUND has.
const char *const kStatements[] = {
    // pictures
    "&CG bg01", "&CG bg01 3", "&CG bg01 abc", "&CG bg01 3 2500", "&CG bg01 3 fast", "&CG bg01 3 2500 x",
    "&CG_BG bg01", "&CG_BG bg01 abc", "&CG_BG bg01 2 300", "&CG_H bg01 bu", "&CG_H bg01 TD 750",
    "&CG_H bg01 TD x", "&CG_ORG bg01 c", "&CG_ORG bg01 c 2", "&CG_ORG bg01 c x", "&CG_ORG bg01 u 2 100",
    "&CG_ORG bg01 x",
    // characters, and the "$" shortcut that writes &CHAR
    "&CHAR a b", "&CHAR a b l", "&CHAR a b face", "&CHAR a b face r", "&CHAR a b l 100", "&CHAR a b 100",
    "&CHAR a b face x 5", "&CHAR a b w x y z", "$a b", "$a b cb", "$a b face x 5", "&CHARCLEAR",
    "&CHARCLEAR CB", "&CHARCLEAR left",
    // screen effects
    "&FI", "&FI 300", "&FI slow", "&FO", "&FO black", "&FO white 1000", "&FO 400", "&FO RED 500", "&FLASH",
    "&FLASH 300", "&SHAK t", "&SHAK yoko 300", "&SHAK t fast", "&BGCOLOR FFFFFF", "&SCR u 10 20",
    "&SCR x 1 2", "&SCR u 10",
    // text window
    "&TEXTMODE NORMAL", "&TEXTMODE fast", "&TEXTSPEED NORMAL", "&TEXTSPEED 3", "&FONTSIZE", "&FONTSIZE 17",
    "&FONTSIZE NORMAL", "&FONTPOSITION", "&FONTPOSITION CENTER", "&CHARMODE", "&CHARMODE MANUAL", "&MWC def",
    "&OB n 1 2 HIDE", "&OB n 1 2", "&MW ON", "&COLOR ff0000 赤い", "&COLOR",
    // sound
    "&SOUNDSTOP", "&SOUNDSTOP FO", "&SOUNDSTOP FO 300", "&SOUNDSTOP FO x",
    "&SOUND_CTRL LOOP OFF", "&SE se01", "&VOICE v01 (STOP)", "&VOICE v01 x", "&VOICE v01",
    // game screens
    "&SJ title", "&SJ DAY 3", "&SJ END x", "&CLOCK ON", "&STATE off", "&ITEMLIST on", "&TABLE list01",
    "&PLAN", "&PLAN extra",
    // flow
    "&WAIT 30", "&WAIT 30 5", "&GOTO lab", "&GOTOTEXT f", "&GOTOTEXT f g", "&JUMP (a,lab)",
    "&JUMPTEXT (a,f)", "&CJUMP (a,lab,a==1)", "&CJUMPTEXT (a,f,a==1)", "&PARAMETER x = a + 1", "&END",
};

// The code verifies, and the compile failed exactly when it counted an error.
::testing::AssertionResult VerifiesAndAgrees(const Compiled &c) {
  if (!c.verified) return ::testing::AssertionFailure() << "code does not verify: " << c.verifyError;
  if ((c.result == nullptr) != !c.errors.empty())
    return ::testing::AssertionFailure() << "result and counted errors disagree";
  return ::testing::AssertionSuccess();
}

class IfGuardTest : public ScenacTest {
 protected:
  void SetUp() override {
    ScenacTest::SetUp();
    Flag_Add("a");
  }
};
}  // namespace

TEST_F(IfGuardTest, AStatementBehindTheGuardCompilesAsOnItsOwn) {
  for (const char *statement : kStatements) {
    SCOPED_TRACE(statement);
    ASSERT_NE(Label_Init(), 0);  // no reference left pending by the other compile
    Compiled alone = Compile(std::string(statement) + "\n");
    ASSERT_NE(Label_Init(), 0);
    Compiled guarded = Compile(std::string("&IF a THEN ") + statement + "\n");
    ASSERT_TRUE(guarded.verified) << guarded.verifyError;
    ASSERT_GE(guarded.records.size(), 4u);
    EXPECT_TRUE(OpsAre(Decode(guarded.code.data(), static_cast<int32_t>(kGuardBytes)), {13, 38, 38}));
    std::vector<uint8_t> behind(guarded.code.begin() + kGuardBytes, guarded.code.end());
    EXPECT_TRUE(behind == alone.code) << "alone:\n" << alone.listing << "guarded:\n" << guarded.listing;
    EXPECT_EQ(guarded.messages, alone.messages);
    EXPECT_EQ(guarded.result == nullptr, alone.result == nullptr);
  }
}

// The checks that count the tokens of the whole line still do behind the
// guard: they pass without the statement's own argument, or fail with it.
TEST_F(IfGuardTest, WholeLineCountChecksStayWholeLine) {
  struct Case {
    const char *line;
    std::vector<int> ops;  // after the guard, before the end records
    std::vector<std::string> errors;
  } cases[] = {
      {"&IF a THEN &SOUND 3", {}, {"0　&SOUND オプションが存在しないオプションになっています"}},
      {"&IF a THEN &CG", {64, 5, 2, 39, 60}, {}},
      {"&IF a THEN &SE", {12}, {}},
      // The statement's own parameters: none here, so these report them missing.
      {"&IF a THEN &SHAK", {64}, {"0　&Shak : パラメータが少なすぎます"}},
      {"&IF a THEN &SCR", {}, {"0　&Scr : パラメータの数が違います"}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.line);
    Compiled c = Compile(std::string(k.line) + "\n");
    std::vector<int> ops = {13, 38, 38};
    ops.insert(ops.end(), k.ops.begin(), k.ops.end());
    ops.insert(ops.end(), {5, 37});
    EXPECT_TRUE(OpsAre(c, ops));
    std::vector<std::string> errors = k.errors;
    if (!errors.empty()) errors.push_back("1　エラー数　" + std::to_string(errors.size()));
    EXPECT_EQ(c.errors, errors);
  }
}

// Behind "&IF ... THEN" a command's count check sees the whole line and
// passes without arguments; the handler then reads the end of the list,
// whose text is empty.
TEST_F(IfGuardTest, EveryCommandBehindIfWithoutArgumentsCompiles) {
  for (const char *command : kCommandNames) {
    if (strcmp(command, "&IF") == 0) continue;  // nested &IF has tests of its own
    SCOPED_TRACE(command);
    Compiled c = Compile(std::string("&IF 1 2 3 4 THEN ") + command + "\n");
    ASSERT_FALSE(c.records.empty());
    EXPECT_EQ(c.records[0].op, OP_IF);
  }
}

TEST_F(IfGuardTest, MissingArgumentsBehindIfReadAsEmptyText) {
  struct Case {
    const char *command;
    std::vector<int> ops;  // after record 13 and the condition's two items
    std::vector<std::string> errors;
  } cases[] = {
      {"&CG", {64, 5, 2, 39, 60}, {}},
      {"&CG_BG", {64, 5, 3, 39, 60}, {}},
      {"&CG_H", {64, 5, 2, 44}, {"存在しないオプションです"}},
      {"&CHAR", {64, 4}, {}},
      // Its parameter check counts the statement's own parameters.
      {"&SHAK", {64}, {"&Shak : パラメータが少なすぎます"}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.command);
    Compiled c = Compile(std::string("&IF 1 THEN ") + k.command + "\n");
    std::vector<int> expected = {13, 38, 38};
    expected.insert(expected.end(), k.ops.begin(), k.ops.end());
    expected.insert(expected.end(), {5, 37});
    EXPECT_TRUE(OpsAre(c, expected));
    EXPECT_EQ(Errors(c), k.errors);
    for (const Rec &r : c.records) {
      if (r.op == OP_CG || r.op == OP_CG_BG) {
        EXPECT_EQ(r.stringLengths, std::vector<int>({1}));
      }
      if (r.op == OP_CHAR) {
        EXPECT_EQ(r.stringLengths, std::vector<int>({1, 1, 0}));
        EXPECT_EQ(r.F("position"), 6);
      }
    }
  }
}

// Found by fuzzing: a command behind &IF ... THEN was handed the whole
// line's token count, so "&CHAR" with no names passed its count check and
// copied a null text ("$" after THEN makes "&CHAR" of what follows).
TEST_F(IfGuardTest, ACommandBehindThenWithTooFewArgumentsIsNoNullText) {
  Flag_Add("x");
  for (const char *line : {"&IF x >= 3 THEN $&GOTO00", "&IF x THEN $",         "&IF x THEN &CHAR",
                           "&IF x THEN &CHAR a",       "&IF x == 1 THEN &CG",  "&IF x THEN &CG_BG",
                           "&IF x THEN &SHAK",         "&IF x THEN &FO",       "&IF x THEN &SE",
                           "&IF x THEN &VOICE",        "&IF x THEN &MWC",      "&IF x THEN &OB",
                           "&IF x THEN &TABLE",        "&IF x THEN &GOTOTEXT", "&IF x THEN &SCR",
                           "&IF x THEN &CG_ORG",       "&IF x THEN &CG_H",     "&IF x THEN &SOUND",
                           "&IF x THEN &TEXTMODE",     "&IF x THEN &PARAMETER"}) {
    Compiled c = Compile(line);
    EXPECT_TRUE(VerifiesAndAgrees(c)) << line;
  }
}
