// Byte-exact corners of the compiler core and source input: embedded NULs,
// expansions that must not be searched again, and the line walk.
#include <cstring>

#include "core/error.h"
#include "source/preprocess.h"
#include "source/textmanager.h"
#include "source/token.h"
#include "support/source_fixture.h"

using namespace std::string_literals;

class CoreReviewTest : public SourceTest {};

// The macro data ends at its first NUL byte: nothing behind it is parsed,
// whether the NUL stands inside a definition or on a line of its own text.
TEST_F(CoreReviewTest, MacroParsingStopsAtANulByte) {
  struct Case {
    std::string data;
    const char *line;
    const char *want;
  } cases[] = {
      {"MACRO a = one\0junk\r\nMACRO b = two\r\n"s, "@a x@b", "one x@b"},
      {"note\0\nMACRO b = two\r\n"s, "@b", "@b"},
      {"MACRO a = one\r\nMACRO b = two\r\n\0MACRO c = three\r\n"s, "@b x@c", "two x@c"},
  };
  for (const Case &k : cases) {
    Macro_Release();
    MacroBytes(k.data);
    EXPECT_EQ(Pre(k.line), k.want) << k.line;
  }
}

// An inserted player name is walked for "@" and "$" but never searched again
// for "$1"/"$2", even after a shortcut inside it has made it longer.
TEST_F(CoreReviewTest, APlayerNameIsNotSearchedAgainAfterItGrows) {
  Name_Set("$x$1", 1);
  EXPECT_EQ(Pre("$1"), "&CHAR x$1");
  Name_Set("$a$b$2", 0);
  EXPECT_EQ(Pre("$2 y"), "&CHAR a&CHAR b$2 y");
  EXPECT_TRUE(messages_.empty());
}

// "ァ" is 83 40: its trail byte is an "@", which must never start a macro
// reference, neither in the line nor at the start of an inserted body.
TEST_F(CoreReviewTest, ATrailByteAtSignIsNoMacroReference) {
  MacroBytes(Sjis("MACRO jp = ァbc\r\nMACRO bc = BAD\r\n"));
  struct Case {
    const char *line;
    const char *want;
  } cases[] = {
      {"@jp", "ァbc "},
      {"ァbc", "ァbc"},
      {"xァbc @jp", "xァbc ァbc "},
  };
  for (const Case &k : cases) EXPECT_EQ(Pre(k.line), k.want) << k.line;
  EXPECT_TRUE(messages_.empty());
}

// A line cut by "&IF" is recorded twice and freed as two chains; either
// chain may go first, and lines after it keep their own links.
TEST_F(CoreReviewTest, BothChainsOfASplitLineFreeInEitherOrder) {
  for (bool innerFirst : {false, true}) {
    WriteBytes("s.txt", "&IF a THEN &GOTO x y");
    ASSERT_EQ(TextManager_Load("s.txt"), 1);
    Lex_Line();
    Token *first = Token_GetTop();
    Token *rest = Token_SplitAt("then");
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(Token_CountRest(first), 3);
    Token_FreeFrom(innerFirst ? rest : first);
    Token_FreeFrom(innerFirst ? first : rest);
    EXPECT_TRUE(Token_IsEnd(Token_GetTop()));
    TextManager_Release();
  }
}

TEST_F(CoreReviewTest, AnIfLineCountsAsANonEmptyLineBeforeAnEmptyOne) {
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

// Debug output too long for its buffer is cut between characters: a missing
// script with a very long two-byte name never leaves half a character.
TEST_F(CoreReviewTest, LongDebugOutputIsCutAtACharacterBoundary) {
  std::string name;
  for (int i = 0; i < 3000; ++i) name += "\x82\xA0";
  EXPECT_EQ(Compile_Create(name.c_str(), nullptr, 0), nullptr);
  ASSERT_FALSE(debug_.empty());
  const std::string &line = debug_[0];
  ASSERT_EQ(line.rfind("File_ReadMemory:", 0), 0u);
  size_t at = 0;
  while (at < line.size()) at += static_cast<unsigned char>(line[at]) >= 0x80 ? 2 : 1;
  EXPECT_EQ(at, line.size()) << "a lead byte without its trail byte at the end";
}
