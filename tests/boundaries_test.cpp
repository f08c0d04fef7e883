// Limits: the code buffer filled to a few bytes short of its end before
// every command and text form, and lines, words, expressions, names and
// two-byte characters at the edges of the buffers they are built in.
// Every compile must verify, write nothing past its used count, keep each
// string within its limit, and be null exactly when an error was counted.
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/code.h"
#include "core/disasm.h"
#include "reliability_scripts.h"
#include "support/fixture.h"

namespace {
// What a compile left, without the fixture's full listing (thousands of
// records per compile here).
struct Result {
  const uint8_t *result = nullptr;
  std::vector<std::string> errors;  // UTF-8, counted ones
  bool verified = false;
  std::string verifyError;
  std::string lastString;  // the last inline string of the code
  int lastOp = -1;
};

const char kOverflow[] = "メモリがオーバーフローしました";

// The line-prefix-free texts of the counted errors, without the count.
std::set<std::string> ErrorTexts(const Result &c) {
  std::set<std::string> texts;
  for (const std::string &e : c.errors) {
    std::string text = e.substr(e.find("　") + std::string("　").size());
    if (text.rfind("エラー数", 0) != 0) texts.insert(text);
  }
  return texts;
}

// Whether every jump target is 0, a record start or the end of the code. A
// statement guarded by &IF that found no room leaves its target at the end.
bool TargetsWithinTheCode(const uint8_t *code, int32_t size) {
  struct Walk {
    std::set<int64_t> starts;
    std::vector<int64_t> targets;
  } walk;
  auto visit = [](void *user, const DisasmRecord *r) {
    Walk &w = *static_cast<Walk *>(user);
    w.starts.insert(r->offset);
    for (int i = 0; i < r->info->fieldCount; ++i)
      if (r->info->fields[i].type == FT_POS) w.targets.push_back(Disasm_FieldValue(r, i));
  };
  char error[128];
  Disasm_Walk(code, size, visit, &walk, error, sizeof error);
  for (int64_t t : walk.targets)
    if (t != 0 && t != size && !walk.starts.count(t)) return false;
  return true;
}

// What every compile must give, whatever its lines.
::testing::AssertionResult Sound(const Result &c) {
  bool endTarget = c.result == nullptr && c.verifyError.find("jump target") != std::string::npos &&
                   TargetsWithinTheCode(ScenarioCode_GetScenarioCodeMemory(), ScenarioCode_GetSize());
  if (!c.verified && !endTarget)
    return ::testing::AssertionFailure() << "code does not verify: " << c.verifyError;
  if ((c.result == nullptr) != !c.errors.empty())
    return ::testing::AssertionFailure() << "result and counted errors disagree";
  const uint8_t *code = ScenarioCode_GetScenarioCodeMemory();
  int32_t used = ScenarioCode_GetSize();
  if (used < 0 || used > CODE_BUFFER_SIZE) return ::testing::AssertionFailure() << "used count " << used;
  for (int32_t i = used; i < CODE_BUFFER_SIZE; ++i)
    if (code[i] != 0) return ::testing::AssertionFailure() << "a byte written past the used count at " << i;
  return ::testing::AssertionSuccess();
}

std::vector<std::string> LinesOf(const char *script) {
  std::vector<std::string> lines;
  std::istringstream in(script);
  std::string line;
  while (std::getline(in, line))
    if (!line.empty() && line[0] != ';') lines.push_back(Sjis(line));
  return lines;
}

class BoundariesTest : public ScenacTest {
 protected:
  // Script and macro file as bytes (Shift_JIS already). The walk checks
  // every string against its limit on the way.
  Result CompileBytes(const std::string &script, const std::string &macros) {
    WriteBytes("s.txt", script);
    WriteBytes("m.mac", macros);
    messages_.clear();
    Result r;
    r.result = Compile_Create("s.txt", "m.mac", 0);
    for (const std::string &m : messages_) {
      size_t digits = m.find_first_not_of("0123456789");
      if (digits > 0 && digits != std::string::npos && m.compare(digits, 2, "\x81\x40") == 0)
        r.errors.push_back(Utf8(m));
    }
    auto visit = [](void *user, const DisasmRecord *d) {
      Result &out = *static_cast<Result *>(user);
      out.lastOp = d->info->code;
      for (int i = 0; i < d->info->stringCount; ++i) {
        if (!d->strings[i]) continue;
        if (strlen(d->strings[i]) + 1 > static_cast<size_t>(d->info->strings[i].limit))
          out.verifyError = "a string beyond its limit";
        out.lastString = d->strings[i];
      }
    };
    char error[256] = "";
    r.verified = Disasm_Walk(ScenarioCode_GetScenarioCodeMemory(), ScenarioCode_GetSize(), visit, &r, error,
                             sizeof error) &&
                 r.verifyError.empty();
    if (r.verifyError.empty()) r.verifyError = error;
    return r;
  }

  // "@f" expands to a line writing 259 bytes of code: a few thousand of them
  // fill the buffer from a short source.
  std::string FillerMacros() {
    return "MACRO f = &TABLE " + std::string(252, 'f') + "\r\n" +
           Sjis("MACRO 挨拶 = こんにちは、$1さん。\r\n");
  }

  // Source lines that leave exactly used bytes of code (used >= 300).
  std::string FillTo(int32_t used) {
    const int32_t big = 259;  // record 68 (6) + 252 bytes and the NUL
    std::string lines;
    int32_t at = 0;
    while (used - at > big + 300) {
      lines += "@f\n";
      at += big;
    }
    // The rest: one &TABLE of 8 to 11 bytes, and 4-byte &PLAN records.
    int32_t rest = used - at;
    int32_t table = 8 + ((rest - 8) % 4);
    lines += "&TABLE " + std::string(static_cast<size_t>(table - 7), 't') + "\n";
    for (rest -= table; rest > 0; rest -= 4) lines += "&PLAN\n";
    return lines;
  }
};
}  // namespace

TEST_F(BoundariesTest, TheFillerLeavesExactlyTheCodeAskedFor) {
  std::string macros = FillerMacros();
  for (int32_t used : {300, 4097, CODE_BUFFER_SIZE - 40}) {
    Result c = CompileBytes(FillTo(used), macros);
    ASSERT_TRUE(Sound(c));
    ASSERT_NE(c.result, nullptr) << (c.errors.empty() ? "" : c.errors[0]);
    EXPECT_EQ(ScenarioCode_GetSize(), used + 10) << used;  // and the end records 5, 37
  }
}

TEST_F(BoundariesTest, EveryLineAtTheEndOfAFullBufferIsRefusedCleanly) {
  std::string macros = FillerMacros();
  std::vector<std::string> lines = LinesOf(kEveryCommandScript);
  for (const char *extra :
       {"", "later:", "#太郎 (v001)こんにちは 元気", "「台詞」", "$a b c", "&COLOR ff0000 赤い 文字"})
    lines.push_back(Sjis(extra));
  // Each line alone, for the errors it gives on its own.
  std::vector<std::set<std::string>> own;
  for (const std::string &line : lines) {
    Label_Init();
    own.push_back(ErrorTexts(CompileBytes(line + "\n", macros)));
  }
  bool sawOverflow = false, sawNull = false;
  for (int gap : {1, 3, 6, 9, 12, 17, 24}) {
    std::string filler = FillTo(CODE_BUFFER_SIZE - gap);
    for (size_t i = 0; i < lines.size(); ++i) {
      Label_Init();
      Result c = CompileBytes(filler + lines[i] + "\n", macros);
      ASSERT_TRUE(Sound(c)) << lines[i] << ", " << gap << " bytes left";
      for (const std::string &e : ErrorTexts(c)) {
        EXPECT_TRUE(e == kOverflow || own[i].count(e)) << lines[i] << ", " << gap << " bytes left: " << e;
        sawOverflow |= e == kOverflow;
      }
      sawNull |= c.result == nullptr;
      // The end records (10 bytes) cannot fit: the code is not whole.
      if (gap <= 10) {
        EXPECT_EQ(c.result, nullptr) << lines[i] << ", " << gap << " bytes left";
        EXPECT_EQ(ErrorTexts(c).count(kOverflow), 1u) << lines[i] << ", " << gap << " bytes left";
      }
    }
  }
  EXPECT_TRUE(sawOverflow);
  EXPECT_TRUE(sawNull);
}

TEST_F(BoundariesTest, AStringMayEndAtTheBufferEndButCodeWithoutItsEndRecordsFails) {
  // &TABLE x: record 68 (6 bytes) and "x" with its NUL (2 bytes).
  std::string macros = FillerMacros();
  Result fits = CompileBytes(FillTo(CODE_BUFFER_SIZE - 8) + "&TABLE x\n", macros);
  ASSERT_TRUE(Sound(fits));
  EXPECT_EQ(ScenarioCode_GetSize(), CODE_BUFFER_SIZE);
  EXPECT_EQ(fits.lastOp, 68);
  EXPECT_EQ(fits.lastString, "x");
  // The end records found no room: one overflow for the compile, and null.
  EXPECT_EQ(fits.result, nullptr);
  ASSERT_EQ(fits.errors.size(), 2u);
  EXPECT_EQ(fits.errors[0].substr(fits.errors[0].find("　")), "　" + std::string(kOverflow));

  Result over = CompileBytes(FillTo(CODE_BUFFER_SIZE - 7) + "&TABLE x\n", macros);
  ASSERT_TRUE(Sound(over));
  EXPECT_EQ(over.result, nullptr);
  EXPECT_EQ(ErrorTexts(over), std::set<std::string>{kOverflow});  // the string's, then the records'
  EXPECT_EQ(over.errors.size(), 3u);

  // With the end records' 10 bytes and one more left, the compile is whole.
  Result whole = CompileBytes(FillTo(CODE_BUFFER_SIZE - 19) + "&TABLE x\n", macros);
  ASSERT_TRUE(Sound(whole));
  EXPECT_NE(whole.result, nullptr);
  EXPECT_EQ(ScenarioCode_GetSize(), CODE_BUFFER_SIZE - 1);
}

// Lengths at the edge of each buffer, and a two-byte character's lead byte
// as the last byte that fits: no read or write outside any buffer, and a
// sound result whichever way the implementation cuts.
TEST_F(BoundariesTest, LengthsAtEveryBufferEdgeWithALeadByteLast) {
  const std::string lead = "\x82";  // the first byte of a two-byte character
  const std::string kana = "\x82\xA0";
  auto word = [](size_t n, char c = 'w') { return std::string(n, c); };
  auto endingInLead = [&](size_t n) { return word(n - 1) + lead; };
  std::vector<std::string> lines;
  for (size_t n : {2046, 2047, 2048, 2049, 4100}) {
    lines.push_back(word(n, 'a'));                          // one long text line
    lines.push_back(endingInLead(n));                       // its last byte a lead byte
    lines.push_back(word(n - 2, 'a') + kana);               // a whole character across the edge
    lines.push_back("&WAIT 1 " + word(n > 8 ? n - 8 : 1));  // a command line of that length
  }
  for (size_t n : {258, 259, 260, 261}) {
    std::string w = word(n), l = endingInLead(n), k = word(n - 1) + kana;
    for (const std::string &x : {w, l, k}) {
      lines.push_back(x);               // a text word
      lines.push_back("#" + x + " a");  // a speaker name
      lines.push_back("&CG " + x);      // a file name (limit 260)
      lines.push_back("&SE " + x);      // a file name (limit 255)
      lines.push_back("&TABLE " + x);
      lines.push_back("&GOTO " + x);
      lines.push_back(x + ":");  // a label
      lines.push_back("&JUMP (" + x + "," + x + ")");
      lines.push_back("&CJUMP (" + x + ",l," + x + "==1)");
      lines.push_back("&PARAMETER " + x + " = 1");  // a flag name
      lines.push_back("&IF " + x + " THEN &WAIT 1");
      lines.push_back("@" + x);  // a macro name
    }
  }
  for (size_t n : {254, 255, 256, 257}) {
    lines.push_back("&SE " + word(n));
    lines.push_back("&SE " + endingInLead(n));
    lines.push_back("&VOICE " + word(n) + " " + word(n));
    lines.push_back("&MWC " + endingInLead(n));
  }
  // Expressions of 49 to 52 items, as words and as a condition without spaces.
  for (int items : {49, 50, 51, 52}) {
    std::string spaced = "a", packed = "a";
    for (int i = 1; i < items; i += 2) {
      spaced += " + 1";
      packed += "+1";
    }
    lines.push_back("&PARAMETER a = " + spaced);
    lines.push_back("&IF " + spaced + " THEN &WAIT 1");
    lines.push_back("&CJUMP (t,l," + packed + ")");
  }
  lines.push_back("&CJUMP (t,l,a==1" + lead);  // a lead byte ending a jump list token
  lines.push_back("&JUMP (a" + lead);
  lines.push_back("$" + lead);

  std::string macros = "MACRO " + word(259, 'm') + " = " + word(258, 'b') + lead +
                       "\r\nMACRO m = " + word(259, 'b') + "\r\nMACRO n = " + word(260, 'b') + "\r\nMACRO " +
                       endingInLead(259) + " = x\r\n";
  for (const std::string &line : lines) {
    Label_Init();
    Result c = CompileBytes(line, macros);
    ASSERT_TRUE(Sound(c)) << line.substr(0, 60) << "... (" << line.size() << " bytes)";
  }
  // The same with the macros and player names at their limits expanding.
  Name_Set((word(30) + lead).c_str(), 1);
  Name_Set((word(31) + kana).c_str(), 0);
  for (const std::string &line :
       {"@" + word(259, 'm') + " x", std::string("@m @n"), std::string("$1$2$1$2 $e"),
        "@m " + word(2040, 'r'), "$1" + word(2040, 'r') + lead}) {
    Result c = CompileBytes(line, macros);
    ASSERT_TRUE(Sound(c)) << line.substr(0, 60);
  }
}

// A script whose last byte is a lead byte, with and without a line feed
// before it, and a macro file ending the same way.
TEST_F(BoundariesTest, ALeadByteAtTheVeryEndOfTheSourceOrTheMacroFile) {
  for (const std::string &tail : {std::string("\x82"), std::string("\n\x82"), std::string("a\x82"),
                                  std::string("&CG \x82"), std::string("@\x82")}) {
    EXPECT_TRUE(Sound(CompileBytes("&WAIT 1\n" + tail, "MACRO a = b\r\nMACRO \x82"))) << tail;
    EXPECT_TRUE(Sound(CompileBytes("&WAIT 1\n" + tail, "MACRO a = \x82"))) << tail;
  }
}

// Found by the boundary sweep: records refused by a full buffer were
// silent, so a compile whose end records found no room returned its cut-off
// code as a success.
TEST_F(BoundariesTest, CodeThatLostItsEndRecordsIsAFailedCompile) {
  // "@f" writes 259 bytes (record 68 and its string): 8097 of them and a
  // 23-byte &TABLE leave 6 bytes, too few for the end records.
  std::string macros = "MACRO f = &TABLE " + std::string(252, 'f') + "\r\n";
  std::string script;
  for (int i = 0; i < 8097; ++i) script += "@f\n";
  script += "&TABLE " + std::string(16, 't') + "\n";
  Compiled c = Compile(script, &macros);
  // Record 5 (6 bytes) would end at the buffer's end and is refused; 37 fits.
  ASSERT_EQ(ScenarioCode_GetSize(), CODE_BUFFER_SIZE - 2);
  EXPECT_TRUE(c.verified) << c.verifyError;
  EXPECT_EQ(c.result, nullptr);
  ASSERT_EQ(c.errors.size(), 2u);
  EXPECT_EQ(c.errors[0], "8098　メモリがオーバーフローしました");
  // A compile that fits again is whole and succeeds: the state is reset.
  EXPECT_NE(Compile("&END\n").result, nullptr);
}
