// Faults found by fuzzing, fault injection and the boundary sweeps, each
// kept as the smallest script that showed it.
#include <string>

#include "core/code.h"
#include "support/fixture.h"

namespace {
::testing::AssertionResult VerifiesAndAgrees(const Compiled &c) {
  if (!c.verified) return ::testing::AssertionFailure() << "code does not verify: " << c.verifyError;
  if ((c.result == nullptr) != !c.errors.empty())
    return ::testing::AssertionFailure() << "result and counted errors disagree";
  return ::testing::AssertionSuccess();
}
}  // namespace

// Fuzzing: a command behind &IF ... THEN was handed the whole line's token
// count, so "&CHAR" with no names passed its count check and copied a null
// text ("$" after THEN makes "&CHAR" of what follows).
TEST_F(ScenacTest, ACommandBehindThenWithTooFewArgumentsIsNoNullText) {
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

// Boundary sweep: records refused by a full buffer were silent, so a compile
// whose end records found no room returned its cut-off code as a success.
TEST_F(ScenacTest, CodeThatLostItsEndRecordsIsAFailedCompile) {
  // "@f" writes 259 bytes (record 68 and its string): 8097 of them and a
  // 23-byte &TABLE leave 6 bytes, too few for the end records.
  std::string macros = "MACRO f = &TABLE " + std::string(252, 'f') + "\r\n";
  std::string script;
  for (int i = 0; i < 8097; ++i) script += "@f\n";
  script += "&TABLE " + std::string(16, 't') + "\n";
  Compiled c = Compile(script, &macros);
  // Record 5 (6 bytes) would end at the buffer's end and is refused; 37 fits.
  ASSERT_EQ(ScenarioCode_GetSize(), CODE_BUFFER_SIZE - 2);
  EXPECT_TRUE(VerifiesAndAgrees(c));
  EXPECT_EQ(c.result, nullptr);
  ASSERT_EQ(c.errors.size(), 2u);
  EXPECT_EQ(c.errors[0], "8098　メモリがオーバーフローしました");
  // A compile that fits again is whole and succeeds: the state is reset.
  EXPECT_NE(Compile("&END\n").result, nullptr);
}
