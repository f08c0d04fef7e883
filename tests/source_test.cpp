// Source loading, the macro file, line preprocessing and the lexer.
#include <cstring>

#include "core/error.h"
#include "source/preprocess.h"
#include "source/textmanager.h"
#include "source/token.h"
#include "support/source_fixture.h"

namespace {
// The line scanned byte by byte (room 0) and sixteen bytes at a time where
// the room allows (the whole string's): both must give the same line and
// source length. Raw CP932 in, raw out.
std::string PreWithRoom(const std::string &line, size_t room) {
  char buffer[LINE_BUFFER_SIZE];
  int n = Line_Preprocess(line.c_str(), room, buffer);
  EXPECT_EQ(static_cast<size_t>(n), strlen(buffer)) << line;
  return std::string(buffer) + "|" + std::to_string(Line_SourceLength());
}

std::string BothScans(const std::string &line) {
  std::string bytewise = PreWithRoom(line, 0);
  EXPECT_EQ(PreWithRoom(line, line.size() + 1), bytewise) << line;
  return bytewise.substr(0, bytewise.rfind('|'));
}
}  // namespace

TEST_F(SourceTest, ScrambledScriptsAreDescrambledByTheirExtension) {
  const std::string plain = "&END\n";
  std::string scrambled = plain;
  // key 0x5A; the last two bytes stay as they are.
  const char key = 0x5A;
  std::string body = plain + std::string("\n") + key;
  scrambled.clear();
  for (size_t i = 0; i + 2 < body.size(); ++i) scrambled += static_cast<char>(body[i] ^ key);
  scrambled += body.substr(body.size() - 2);
  struct Case {
    const char *name;
    bool descrambled;
  } cases[] = {{"a.scz", true}, {"B.SCZ", true}, {"c.scz.txt", false}, {"noext", false}};
  for (const Case &k : cases) {
    WriteBytes(k.name, scrambled);
    ASSERT_EQ(TextManager_Load(k.name), 1);
    std::string got = TextManager_GetLine();
    EXPECT_EQ(got == body, k.descrambled) << k.name;
  }
  // Short files are left alone.
  WriteBytes("s.scz", "ab");
  ASSERT_EQ(TextManager_Load("s.scz"), 1);
  EXPECT_STREQ(TextManager_GetLine(), "ab");
  // A five-byte source: only the first three bytes change.
  const char five[] = {1, 2, 3, 4, 9};
  WriteBytes("f.scz", std::string(five, 5));
  ASSERT_EQ(TextManager_Load("f.scz"), 1);
  const char want[] = {0x01 ^ 0x09, 0x02 ^ 0x09, 0x03 ^ 0x09, 4, 9, 0};
  EXPECT_EQ(0, memcmp(TextManager_GetLine(), want, 6));
}

TEST_F(SourceTest, ScrambledScriptCompilesLikeThePlainOne) {
  Compiled plain = Compile("&NOPE\n\n&END\n");
  std::string text = Sjis("&NOPE\n\n&END\n") + std::string(1, '\0') + "\x33";
  std::string scrambled;
  for (size_t i = 0; i + 2 < text.size(); ++i) scrambled += static_cast<char>(text[i] ^ 0x33);
  scrambled += text.substr(text.size() - 2);
  WriteBytes("x.scz", scrambled);
  Compiled c = CompileFile("x.scz");
  EXPECT_EQ(c.code, plain.code);
  EXPECT_EQ(c.errors.size(), plain.errors.size());
}

TEST_F(SourceTest, LinesEndAtLineFeedsButNeverInsideATwoByteCharacter) {
  // "\x82\x0A" is one character (its trail byte is a line feed); "\x95\x5C"
  // (表) ends in "\"; "\x83\x3B" is not a real character but its trail ";"
  // must not start a comment.
  WriteBytes("l.txt", std::string("a\x82\x0A"
                                  "b\r\nc\nlast"));
  ASSERT_EQ(TextManager_Load("l.txt"), 1);
  std::vector<std::string> lines;
  while (!TextManager_IsEnd()) {
    const char *line = TextManager_GetLine();
    lines.push_back(std::string(line, strcspn(line, "\0")));
    TextManager_NextLine();
  }
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], std::string("a\x82\x0A"
                                  "b\r\nc\nlast"));
  EXPECT_EQ(lines[2], "last");
}

TEST_F(SourceTest, CrLfAndLfSourcesCompileAlike) {
  Compiled lf = Compile("&NOPE a\n\n&END\n");
  Compiled crlf = Compile("&NOPE a\r\n\r\n&END\r\n");
  EXPECT_EQ(lf.code, crlf.code);
  EXPECT_EQ(lf.errors, crlf.errors);
}

TEST_F(SourceTest, PreprocessingCopiesCutsAndKeepsTwoByteCharacters) {
  struct Case {
    const char *line;
    const char *want;
  } cases[] = {
      {"abc ; comment", "abc "},
      {"ソ表;x", "ソ表"},  // 83 5C and 95 5C: trail "\" is no escape
      {"a\r\rb", "ab"},    // carriage returns are left out
      {"$e and $E stay", "$e and $E stay"},
      {"x $ y", "x &CHAR  y"},  // the shortcut takes the rest of the line
      {"$", "&CHAR "},
      {"say $1!", "say !"},  // empty player names vanish
  };
  for (const Case &k : cases) EXPECT_EQ(Pre(k.line), k.want) << k.line;
  // A trail byte of ";" (83 3B is no real character) does not cut the line.
  char buffer[LINE_BUFFER_SIZE];
  Line_Preprocess("\x83;x", 4, buffer);
  EXPECT_STREQ(buffer, "\x83;x");
}

TEST_F(SourceTest, LineCopyInOnePieceMatchesTheCharacterWalk) {
  const std::string a2047(2047, 'a'), a3000(3000, 'a');
  struct Case {
    std::string line, want;
  } cases[] = {
      {"plain words\r\nnext", "plain words"},  // the carriage return that ends the line
      {"plain words\nnext", "plain words"},    // none
      {"a\rb\r\n", "ab"},                      // one inside: the walk
      {"ab\r\r\n", "ab"},                      // two at the end
      {"\x82\r\nx", "\x82\r"},                 // a lead byte takes the carriage return as its trail
      {"\x82\nx", "\x82\nx"},                  // and the line feed too: the line goes on
      {"\x82\x82\nx", "\x82\x82"},             // a lead-range trail byte: the line feed ends it
      {"\x82\x82\x82\nx", "\x82\x82\x82\nx"},  // the third lead byte takes the line feed
      {"ab\x82", "ab\x82"},                    // a lead byte before the NUL stands alone
      {"x\x83@y", "x\x83@y"},                  // "@" as a trail byte is no macro
      {"semi;colon\r\n", "semi"},              // a cut without any expansion
      {a3000 + "\r\n", a2047},                 // cut at the buffer, as the walk cuts it
      {std::string(2046, 'a') + "\x82\xA0\r\n", std::string(2046, 'a')},  // never half a character
  };
  for (const Case &k : cases)
    EXPECT_EQ(BothScans(k.line), k.want) << k.line.size() << " bytes: " << k.line.substr(0, 20);
}

// Every special byte at every place around the 16-byte steps, with a
// lead-byte run before it of every parity, and a marked next line that the
// scan must not see.
TEST_F(SourceTest, TheWideLineScanFindsWhatTheByteScanFinds) {
  const char specials[] = {'\n', '\r', '@', '$', ';', '\x82'};
  for (size_t at = 0; at < 40; ++at)
    for (char c : specials)
      for (size_t leads = 0; leads <= 3 && leads <= at; ++leads) {
        std::string line(at, 'a');
        line.replace(at - leads, leads, leads, '\x82');
        line += c;
        line += std::string(20, 'b') + "\r\n@$;next\n";
        BothScans(line);                    // compares both scans
        BothScans(line.substr(0, at + 1));  // the text's end right behind it
      }
}

TEST_F(SourceTest, AnOverlongLineIsReportedOnceWhicheverCopyTakesIt) {
  for (const std::string &tail : {std::string("\r\n"), std::string("\r\r\n")}) {
    Compiled c = Compile(std::string(3000, 'a') + tail + "&END\n");
    ASSERT_EQ(c.errors.size(), 2u) << tail.size();  // the line, then the count
    EXPECT_NE(c.errors[0].find("行が長すぎます"), std::string::npos) << c.errors[0];
  }
}

TEST_F(SourceTest, PlayerNamesAreInsertedAndNeverExpandedAgain) {
  Name_Set(Sjis("太郎").c_str(), 1);
  Name_Set("$1$2", 0);  // a name that holds references
  EXPECT_EQ(Pre("$1と$2"), "太郎と$1$2");
  ASSERT_FALSE(debug_.empty());
  EXPECT_EQ(Utf8(debug_[0]), "名前変更 : 太郎と$2\n");
  // A name bringing ";" cuts the line.
  Name_Set("a;b", 1);
  EXPECT_EQ(Pre("x$1y"), "xa");
}

// An inserted player name is walked for "@" and "$" but never searched again
// for "$1"/"$2", even after a shortcut inside it has made it longer.
TEST_F(SourceTest, APlayerNameIsNotSearchedAgainAfterItGrows) {
  Name_Set("$x$1", 1);
  EXPECT_EQ(Pre("$1"), "&CHAR x$1");
  Name_Set("$a$b$2", 0);
  EXPECT_EQ(Pre("$2 y"), "&CHAR a&CHAR b$2 y");
  EXPECT_TRUE(messages_.empty());
}

TEST_F(SourceTest, MacroDefinitionsAndExpansion) {
  Macros(
      "macro greet = Hello there ;comment\r\n"
      "Macro greet = second definition\r\n"
      "  MACROname2=two\r\n"
      "MACRO empty =\r\n"
      "MACRO jp = 日本語\r\n"
      "not a definition\r\n");
  EXPECT_TRUE(ErrorTexts().empty());
  struct Case {
    const char *line;
    const char *want;
  } cases[] = {
      {"@greet", "Hello there  "},            // body keeps trailing spaces, then one space
      {"@GREET rest", "Hello there  rest"},   // names compare without case
      {"@greet 123abc", "Hello there  abc"},  // digits before the next letter are dropped
      {"@greet 日本", "Hello there  日本"},   // Japanese text after a macro is kept
      {"@name2", "two "},
      {"@empty x", " x"},
      {"a @jp b", "a 日本語 b"},
  };
  for (const Case &k : cases) EXPECT_EQ(Pre(k.line), k.want) << k.line;
}

TEST_F(SourceTest, MacroFileFaults) {
  std::string longName(300, 'n');
  Macros("MACRO nobody body\r\nMACRO " + longName + " = x\r\nMACRO ok = " + std::string(300, 'b') + "\r\n");
  std::vector<std::string> errors = ErrorTexts();
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0], "0　=が見つかりませんでした");
  EXPECT_EQ(errors[1].rfind("0　マクロ名が長すぎます ", 0), 0u) << errors[1];
  EXPECT_EQ(errors[2], "0　マクロの内容が長すぎます ok");
  // The definition without "=" still counts, its body read from there on.
  EXPECT_EQ(Pre("@nobody"), "body ");
  messages_.clear();
  EXPECT_EQ(Pre("@ok"), "@ok");  // skipped
  ASSERT_EQ(ErrorTexts().size(), 1u);
  EXPECT_EQ(ErrorTexts()[0], "0　okが置き換えできませんでした");
}

// A host's text served for a macro file's name is parsed in its place;
// other names, and every name once the serving stops, are read as files.
TEST_F(SourceTest, AServedMacroTextStandsInForItsFileAlone) {
  WriteFile("script.txt", "@a\n");
  WriteFile("m.mac", "MACRO a = &WAIT 1\r\n");
  WriteFile("two.mac", "MACRO a = &WAIT 2\r\n");
  const std::vector<uint8_t> one = CompileFile("script.txt", "m.mac").code;
  const std::vector<uint8_t> two = CompileFile("script.txt", "two.mac").code;
  ASSERT_NE(one, two);
  const std::string served = Sjis("MACRO a = &WAIT 2\r\n");
  Macro_Serve("m.mac", served.c_str(), served.size());
  EXPECT_EQ(CompileFile("script.txt", "m.mac").code, two);
  EXPECT_EQ(CompileFile("script.txt", "two.mac").code, two);
  WriteFile("other.mac", "MACRO a = &WAIT 1\r\n");
  EXPECT_EQ(CompileFile("script.txt", "other.mac").code, one);
  // No file of the name is needed, and none is missed.
  Macro_Serve("nowhere.mac", served.c_str(), served.size());
  Compiled c = CompileFile("script.txt", "nowhere.mac");
  EXPECT_EQ(c.code, two);
  for (const std::string &m : c.messages) EXPECT_EQ(m.find("nowhere"), std::string::npos) << m;
  Macro_Serve(nullptr, nullptr, 0);
  EXPECT_EQ(CompileFile("script.txt", "m.mac").code, one);
  EXPECT_EQ(served, Sjis("MACRO a = &WAIT 2\r\n"));  // the host's text is left as it was
}

// The macro data ends at its first NUL byte: nothing behind it is parsed,
// whether the NUL stands inside a definition or on a line of its own text.
TEST_F(SourceTest, MacroParsingStopsAtANulByte) {
  using namespace std::string_literals;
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

// "ァ" is 83 40: its trail byte is an "@", which must never start a macro
// reference, neither in the line nor at the start of an inserted body.
TEST_F(SourceTest, ATrailByteAtSignIsNoMacroReference) {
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

TEST_F(SourceTest, LineFeedOnlyMacroFileBodiesRunOn) {
  Macros("MACRO a = one\nMACRO b = two\n");
  // Without carriage returns the body of "a" runs to the end of the data.
  EXPECT_EQ(Pre("@a"), "one\nMACRO b = two\n ");
}

TEST_F(SourceTest, WithoutMacrosAnAtSignStaysAndReportsNothing) {
  EXPECT_EQ(Pre("@x y"), "@x y");
  EXPECT_TRUE(messages_.empty());
}

TEST_F(SourceTest, SelfReferringMacrosAndLongLinesStopAtTheLineBuffer) {
  Macros("MACRO loop = x @loop\r\nMACRO big = " + std::string(250, 'b') + "\r\n");
  std::string out = Pre("@loop");
  EXPECT_LT(out.size(), static_cast<size_t>(LINE_BUFFER_SIZE));
  messages_.clear();
  std::string line;
  // The rest after a reference starts at its next letter: "x" keeps the "@".
  for (int i = 0; i < 12; ++i) line += "@big x";
  out = Pre(line);
  EXPECT_EQ(out.size(), static_cast<size_t>(LINE_BUFFER_SIZE - 1));
  ASSERT_EQ(ErrorTexts().size(), 1u);  // one message for the line
  EXPECT_EQ(ErrorTexts()[0], "0　行が長すぎます");
  // A long line of two-byte text after a macro loses nothing.
  std::string jp;
  for (int i = 0; i < 600; ++i) jp += "あ";
  EXPECT_EQ(Pre("@big " + jp), std::string(250, 'b') + " " + jp);
}

TEST_F(SourceTest, SourceLineLongerThanTheBufferIsCutWithOneError) {
  std::string line(3000, 'a');
  char buffer[LINE_BUFFER_SIZE];
  Line_Preprocess(line.c_str(), line.size() + 1, buffer);
  EXPECT_EQ(strlen(buffer), static_cast<size_t>(LINE_BUFFER_SIZE - 1));
  EXPECT_EQ(ErrorTexts().size(), 1u);
}

TEST_F(SourceTest, LexerTypesFromTheFirstBytes) {
  int count = 0;
  std::vector<Word> got = Lex("&IF a >= 3 THEN &GOTO Start", &count);
  std::vector<Word> want = {{TK_COMMAND, "&IF"}, {TK_WORD, "a"},        {TK_GE, ">="},     {TK_NUMBER, "3"},
                            {TK_WORD, "THEN"},   {TK_COMMAND, "&GOTO"}, {TK_WORD, "Start"}};
  EXPECT_EQ(got, want);
  EXPECT_EQ(count, 7);
  struct Case {
    const char *word;
    int type;
  } cases[] = {
      {"label:", TK_LABEL}, {"#name:", TK_LABEL},  {"1a:", TK_NUMBER}, {"#speaker", TK_SPEAKER},
      {"&cg", TK_COMMAND},  {"&&", TK_AND},        {"||", TK_OR},      {"|x", TK_BAR},
      {"!=", TK_NE},        {"!", TK_NE},          {"%", TK_MOD},      {"=x", TK_ASSIGN},
      {"==", TK_EQ},        {"<=", TK_LE},         {"<", TK_LT},       {">", TK_GT},
      {"+12", TK_PLUS},     {"-3", TK_MINUS},      {"*", TK_MUL},      {"/", TK_DIV},
      {"\tx", TK_OTHER},    {"@m", TK_OTHER},      {"(v)", TK_OTHER},  {"\xA0x", TK_OTHER},
      {"\xB1x", TK_WORD},   {"\x82\xA0", TK_WORD}, {"a+b", TK_WORD},
  };
  for (const Case &k : cases) {
    std::vector<Word> w = Lex(k.word);
    ASSERT_EQ(w.size(), 1u) << k.word;
    EXPECT_EQ(w[0].type, k.type) << k.word;
    EXPECT_EQ(w[0].text, k.word);
  }
  EXPECT_EQ(Lex("a + b").size(), 3u);
  EXPECT_TRUE(Lex("     ").empty());
  EXPECT_TRUE(Lex("  ; only a comment").empty());
}

TEST_F(SourceTest, LongWordsAreSplitOnTextLinesAndCutElsewhere) {
  std::string jp;
  for (int i = 0; i < 200; ++i) jp += "\x82\xA0";  // 400 bytes of text
  std::vector<Word> text = Lex(jp);
  ASSERT_EQ(text.size(), 2u);
  EXPECT_EQ(text[0].text.size(), 258u);  // whole characters, at most 259 bytes
  EXPECT_EQ(text[0].text + text[1].text, jp);
  EXPECT_TRUE(messages_.empty());
  // A "$" is never parted from the byte after it.
  std::string withMark = std::string(258, 'a') + "$e" + "tail";
  std::vector<Word> marked = Lex(withMark);
  ASSERT_EQ(marked.size(), 2u);
  EXPECT_EQ(marked[0].text.size(), 258u);
  EXPECT_EQ(marked[1].text.substr(0, 2), "$e");
  // Anywhere else: cut to 259 bytes with an error.
  std::vector<Word> command = Lex("&X " + std::string(300, 'z'));
  ASSERT_EQ(command.size(), 2u);
  EXPECT_EQ(command[1].text.size(), 259u);
  EXPECT_EQ(ErrorTexts().size(), 1u);
}

TEST_F(SourceTest, SplitAtCutsTheListBehindTheKeyword) {
  WriteBytes("lex.txt", "&IF a >= 3 then &GOTO Start");
  ASSERT_EQ(TextManager_Load("lex.txt"), 1);
  Lex_Line();
  Token *first = Token_GetTop();
  Token *rest = Token_SplitAt("THEN");
  ASSERT_NE(rest, nullptr);
  EXPECT_EQ(Token_GetTop(), rest);
  EXPECT_STREQ(rest->text, "&GOTO");
  EXPECT_EQ(Token_GetCount(), 7);
  EXPECT_EQ(Token_CountRest(first), 5);
  EXPECT_EQ(Token_CountRest(rest), 2);
  EXPECT_EQ(Token_SplitAt("ELSE"), nullptr);
  ASSERT_EQ(ErrorTexts().size(), 1u);
  EXPECT_EQ(ErrorTexts()[0], "0　指定した文字列がトークンの中に存在しませんでした");
  Token_FreeFrom(first);
  Token_FreeFrom(rest);
}

// A line cut by "&IF" is recorded twice and freed as two chains; either
// chain may go first, and lines after it keep their own links.
TEST_F(SourceTest, BothChainsOfASplitLineFreeInEitherOrder) {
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
