// Messages that show a name or text too long for them show it cut at a
// character boundary: a two-byte character is kept whole or left out, never
// split into a lone lead byte.
#include <string>
#include <vector>

#include "platform/cp932.h"
#include "support/fixture.h"

namespace {
std::string Repeat(const std::string &s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Whether the bytes end in a lead byte without its trail.
bool EndsInsideACharacter(const std::string &s) {
  size_t at = 0;
  while (at < s.size()) at += Cp932_IsLead(static_cast<unsigned char>(s[at])) ? 2 : 1;
  return at > s.size();
}

// Every text here is made of "あ" (82 A0), so each cut falls inside one.
const std::string kA = "あ";

class MessageCutTest : public ScenacTest {};
}  // namespace

TEST_F(MessageCutTest, EveryMessageShowsItsCutTextWithoutASplitCharacter) {
  // Longest shown text: a token or macro name shows 259 bytes at most; a
  // counted error 1023 with its line prefix; a notice 259; debug output 4095.
  struct Case {
    const char *what;
    std::string script;       // UTF-8
    std::string macros;       // UTF-8; "" for no macro file
    std::string scriptName;   // "" for the fixture's own file
    std::string macroName;    // a macro file that does not exist, or ""
    std::string want;         // UTF-8, the whole message or debug line
    bool debug = false;       // looked for in the debug output
  } cases[] = {
      {"word too long", "&WAIT " + Repeat(kA, 150) + "\n", "", "", "",
       "0　単語が長すぎます " + Repeat(kA, 129)},
      {"macro name too long", "&END\n", "MACRO " + Repeat(kA, 200) + "=1\r\n", "", "",
       "0　マクロ名が長すぎます " + Repeat(kA, 129)},
      {"macro not replaced", "@" + Repeat(kA, 200) + "\n", "MACRO x=1\r\n", "", "",
       "0　" + Repeat(kA, 129) + "が置き換えできませんでした"},
      {"counted error, 1023 bytes with its prefix", "", "", Repeat(kA, 600), "", "0　" + Repeat(kA, 510)},
      {"notice, 259 bytes", "&END\n", "", "", Repeat(kA, 200), Repeat(kA, 129)},
      {"debug output, 4095 bytes", "", "", Repeat(kA, 2100), "", "File_ReadMemory:" + Repeat(kA, 2039), true},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    std::string macroFile = k.macroName.empty() ? "" : Sjis(k.macroName);
    if (!k.macros.empty()) macroFile = WriteFile("macro.txt", k.macros);
    debug_.clear();
    if (k.scriptName.empty()) {
      WriteFile("script.txt", k.script);
      CompileFile("script.txt", macroFile);
    } else {
      CompileFile(Sjis(k.scriptName), macroFile);
    }
    const std::vector<std::string> &seen = k.debug ? debug_ : messages_;
    bool found = false;
    for (const std::string &m : seen) found = found || m == Sjis(k.want);
    EXPECT_TRUE(found) << "want " << k.want;
    for (const std::string &m : seen) EXPECT_FALSE(EndsInsideACharacter(m)) << Utf8(m);
  }
}
