// The statement loop: empty lines, page ends, read marks, comment lines,
// statements that are not recognised, and the end records.
#include "platform/memory.h"
#include "support/fixture.h"

TEST_F(ScenacTest, EmptyLinesEndPagesAndNumberReadMarks) {
  // A command line, then two empty lines, a comment and a third.
  Compiled c = Compile("&END\n\n\n;comment\n&END\n   \n  ; note\n");
  ASSERT_TRUE(OpsAre(c, {5, 37,               // &END
                         59, 67, 36, 71, 58,  // the first empty line ends the page
                         58,                  // the second only marks
                         5, 37,               // &END (the comment line is invisible)
                         59, 67, 36, 71, 58,  // a line of spaces
                         58,                  // spaces then ";": empty as well
                         5, 37}));
  EXPECT_EQ(c.records[2].F("mark"), 0);
  EXPECT_EQ(c.records[6].F("mark"), 0);
  EXPECT_EQ(c.records[7].F("mark"), 1);
  EXPECT_EQ(c.records[10].F("mark"), 2);
  EXPECT_EQ(c.records[14].F("mark"), 2);
  EXPECT_EQ(c.records[15].F("mark"), 3);
  EXPECT_NE(c.result, nullptr);
}

TEST_F(ScenacTest, AnEmptyFirstLineOnlyMarks) {
  Compiled c = Compile("\n;x\n\n");
  EXPECT_TRUE(OpsAre(c, {58, 58, 5, 37}));
}

TEST_F(ScenacTest, ACommentLineBetweenAStatementAndAnEmptyLineIsInvisible) {
  Compiled c = Compile("&END\n;comment\n\n");
  EXPECT_TRUE(OpsAre(c, {5, 37, 59, 67, 36, 71, 58, 5, 37}));
}

TEST_F(ScenacTest, AnIfLineCountsAsANonEmptyLineBeforeAnEmptyOne) {
  for (const char *flag : {"a", "b", "c"}) Flag_Add(flag);
  Compiled c = Compile("&IF a THEN &IF b THEN &WAIT 1\n\n&IF c THEN\n\n");
  // Each "&IF" line, whole or cut down to nothing after its keyword, ends
  // the page before its empty line.
  std::vector<int> want = {13, 38, 38, 13, 38, 38, 15, 59, 67, 36, 71,
                           58, 13, 38, 38, 59, 67, 36, 71, 58, 5,  37};
  EXPECT_TRUE(OpsAre(c, want));
  ASSERT_EQ(c.errors.size(), 2u);
  EXPECT_EQ(c.errors[0], "2　存在しない文がでてきました ");
}

TEST_F(ScenacTest, LinesThatAreNoStatementAreReported) {
  struct Case {
    const char *line;
    const char *message;
  } cases[] = {
      {"123 abc", "0　存在しない文がでてきました 123"},
      {"@undefined", "0　存在しない文がでてきました @undefined"},
      {"+ 1", "0　存在しない文がでてきました +"},
      {"&CGX a", "0　&CGXは存在しないコマンドです"},
      {"&END,", "0　&END,は存在しないコマンドです"},
  };
  for (const Case &k : cases) {
    Compiled c = Compile(k.line);
    ASSERT_EQ(c.errors.size(), 2u) << k.line;
    EXPECT_EQ(c.errors[0], k.message);
    EXPECT_TRUE(OpsAre(c, {5, 37})) << k.line;  // nothing written for the line
    EXPECT_EQ(c.result, nullptr);
  }
}

TEST_F(ScenacTest, CommandNamesIgnoreCaseAndEndWritesTheEndPair) {
  Compiled c = Compile("&end\n&Ending\n");
  EXPECT_TRUE(OpsAre(c, {5, 37, 5, 37, 5, 37}));
  EXPECT_NE(c.result, nullptr);
}

TEST_F(ScenacTest, AFailedLexedLineIsReportedAndTheLoopGoesOn) {
  // Find the allocation that records the first line (after the token's).
  WriteFile("s.txt", "&END\n&END\n");
  Alloc_FailAt(0);
  Compile_Create("s.txt", "", 0);
  long total = Alloc_GetCount();
  bool sawLexAdd = false;
  for (long n = 1; n <= total; ++n) {
    log_.clear();
    Alloc_FailAt(n);
    Compiled c = CompileFile("s.txt");
    for (const std::string &l : log_) {
      if (Utf8(l) != "2:Lex_Add:メモリが確保できませんでした\n") continue;
      sawLexAdd = true;
      bool reported = false;
      for (const std::string &e : c.errors)
        reported |= e.find("　メモリの確保が出来ませんでした") != std::string::npos;
      EXPECT_TRUE(reported) << n;
      EXPECT_EQ(c.Ops().back(), 37);  // the end records are still written
    }
  }
  Alloc_FailAt(0);
  EXPECT_TRUE(sawLexAdd);
}
