// Narration and speaker lines: the records each form compiles to, the
// corner brackets, inline colours, voice parts, break marks and failures.
#include "text/dialogue.h"

#include <cstdio>
#include <cstring>

#include "core/code.h"
#include "core/dispatch.h"
#include "core/error.h"
#include "support/fixture.h"

namespace {
std::string Shown(const Rec &r, size_t i) {
  if (r.stringLengths[i] == 0) return "-";  // no string stored
  std::string s = Utf8(r.strings[i]);
  for (size_t at = s.find('\n'); at != std::string::npos; at = s.find('\n', at)) s.replace(at, 1, "\\n");
  return s;
}

// One word per record: "22:text", "23(brackets|name|voice)", "52=colour" in
// hexadecimal as stored (red in the low byte), else the opcode. The end
// records every compile closes with (the last two) are left out.
std::string Summary(const Compiled &c, size_t endRecords = 2) {
  std::string out;
  size_t n = c.records.size() >= endRecords ? c.records.size() - endRecords : 0;
  for (size_t i = 0; i < n; ++i) {
    const Rec &r = c.records[i];
    if (!out.empty()) out += ' ';
    out += std::to_string(r.op);
    if (r.op == OP_TEXT) out += ":" + Shown(r, 0);
    if (r.op == OP_SPEAKER)
      out += "(" + std::to_string(r.F("brackets")) + "|" + Shown(r, 0) + "|" + Shown(r, 1) + ")";
    if (r.op == OP_COLOR) {
      char hex[16];
      snprintf(hex, sizeof hex, "=%06llx", static_cast<unsigned long long>(r.F("colour")));
      out += hex;
    }
  }
  return out;
}

struct LineCase {
  const char *script;
  const char *records;
};

class DialogueTest : public ScenacTest {
 protected:
  void ExpectCases(const std::vector<LineCase> &cases) {
    for (const LineCase &k : cases) {
      Compiled c = Compile(k.script);
      EXPECT_TRUE(c.verified) << k.script << ": " << c.verifyError;
      EXPECT_EQ(Summary(c), k.records) << k.script << "\n" << c.listing;
      EXPECT_NE(c.result, nullptr) << k.script;
    }
  }
};
}  // namespace

TEST_F(DialogueTest, NarrationOpensABlockOnceAndEndsEveryLine) {
  ExpectCases({
      {"こんにちは", "57 63 22:こんにちは 65 55"},
      {"あ\nい", "57 63 22:あ 65 55 22:い 65 55"},
      // One record per token, in order; the spaces vanish.
      {"あ い  う", "57 63 22:あ 22:い 22:う 65 55"},
      // A command line and a page end both close the block.
      {"あ\n&ENDING\nい", "57 63 22:あ 65 55 5 37 57 63 22:い 65 55"},
      {"あ\n\nい", "57 63 22:あ 65 55 59 67 36 71 58 57 63 22:い 65 55"},
      // A speaker line inside an open block writes no opening records.
      {"あ\n#太郎 い", "57 63 22:あ 65 55 23(1|太郎|-) 22:「い」 56 55"},
  });
}

TEST_F(DialogueTest, SpeakerTextIsWrappedInCornerBracketsUnlessTheNameStartsWithZero) {
  ExpectCases({
      {"#太郎 こんにちは", "57 63 23(1|太郎|-) 22:「こんにちは」 56 55"},
      {"#太郎 あ い う", "57 63 23(1|太郎|-) 22:「あ 22:い 22:う」 56 55"},
      {"#0太郎 あ い", "57 63 23(0|太郎|-) 22:あ 22:い 56 55"},
      // A voice written straight after the name belongs to the name.
      {"#太郎(v1) あ", "57 63 23(1|太郎(v1)|-) 22:「あ」 56 55"},
  });
}

TEST_F(DialogueTest, TheTokenAfterTheNameMayCarryAVoicePart) {
  ExpectCases({
      {"#太郎 (v001) こんにちは", "57 63 23(1|太郎|v001) 22:「こんにちは」 56 55"},
      // Text glued to the ")" is the first piece.
      {"#太郎 (v001)こんにちは 元気", "57 63 23(1|太郎|v001) 22:「こんにちは 22:元気」 56 55"},
      {"#太郎 () あ", "57 63 23(1|太郎|) 22:「あ」 56 55"},
      // Only a voice: no text record, not even a lone bracket.
      {"#太郎 (v001)", "57 63 23(1|太郎|v001) 56 55"},
      {"#0太郎 (v9) あ", "57 63 23(0|太郎|v9) 22:あ 56 55"},
  });
  // The empty voice string is stored, with its NUL.
  Compiled c = Compile("#太郎 () あ");
  ASSERT_EQ(c.records.size(), 8u);
  EXPECT_EQ(c.records[2].stringLengths, (std::vector<int>{5, 1}));
}

TEST_F(DialogueTest, InlineColoursExchangeRedAndBlueAndTakeTheNextHexToken) {
  ExpectCases({
      {"あ &color ff0000 い", "57 63 22:あ 52=0000ff 22:い 65 55"},
      {"あ &COLOR 0000ff い", "57 63 22:あ 52=ff0000 22:い 65 55"},
      {"あ &color 0x00ff00", "57 63 22:あ 52=00ff00 65 55"},
      // Only the leading digits count, and only the low 24 bits.
      {"あ &color 123456xyz", "57 63 22:あ 52=563412 65 55"},
      {"あ &color 1ff0000", "57 63 22:あ 52=0000ff 65 55"},
      // A hex-looking word is taken as the colour even when meant as text.
      {"あ &color abc", "57 63 22:あ 52=bc0a00 65 55"},
      // No usable value: white, and the next token is text.
      {"あ &color い", "57 63 22:あ 52=ffffff 22:い 65 55"},
      {"あ &color", "57 63 22:あ 52=ffffff 65 55"},
      // A word that merely contains the keyword is text.
      {"あ&color い", "57 63 22:あ&color 22:い 65 55"},
  });
}

TEST_F(DialogueTest, SpeakerLineEndingInAColourGetsALoneClosingBracket) {
  ExpectCases({
      {"#太郎 あ &color ff0000", "57 63 23(1|太郎|-) 22:「あ 52=0000ff 22:」 56 55"},
      {"#太郎 あ &color", "57 63 23(1|太郎|-) 22:「あ 52=ffffff 22:」 56 55"},
      // Even with no opening bracket on the line.
      {"#太郎 &color 00ff00", "57 63 23(1|太郎|-) 52=00ff00 22:」 56 55"},
      {"#太郎 &color い", "57 63 23(1|太郎|-) 52=ffffff 22:「い」 56 55"},
      {"#0太郎 あ &color", "57 63 23(0|太郎|-) 22:あ 52=ffffff 56 55"},
  });
}

TEST_F(DialogueTest, BreakMarksBecomeLineFeedsInsideThePiece) {
  ExpectCases({
      {"あ$eい$Eう", "57 63 22:あ\\nい\\nう 65 55"},
      {"#太郎 $eあ$e", "57 63 23(1|太郎|-) 22:「\\nあ\\n」 56 55"},
  });
  struct {
    const char *in, *out;
  } cases[] = {{"", ""},      {"a$eb", "a\nb"}, {"$E", "\n"}, {"a$xb", "axb"},
               {"$$e", "\n"}, {"a$", "a"},      {"$$", ""}};
  for (const auto &k : cases) {
    char out[16];
    Dialogue_ConvertBreaks(out, k.in, sizeof out);
    EXPECT_STREQ(out, k.out) << k.in;
  }
  // A short output buffer is never overrun and no character is split.
  char small[4];
  Dialogue_ConvertBreaks(small, Sjis("aあい").c_str(), sizeof small);
  EXPECT_EQ(Utf8(small), "aあ");
}

TEST_F(DialogueTest, SpeakerNumbersOneAndTwoArePlayerNames) {
  Name_Set(Sjis("花子").c_str(), 1);
  Name_Set(Sjis("次郎").c_str(), 0);
  ExpectCases({
      {"#1 あ", "57 63 23(1|花子|-) 22:「あ」 56 55"},
      {"#2さん あ", "57 63 23(1|次郎|-) 22:「あ」 56 55"},
      // "0" switches brackets off and the digit after it still names a player.
      {"#01 あ", "57 63 23(0|花子|-) 22:あ 56 55"},
      {"#3 あ", "57 63 23(1|3|-) 22:「あ」 56 55"},
  });
  std::vector<std::string> notes;
  for (const std::string &d : debug_) notes.push_back(Utf8(d));
  EXPECT_NE(std::find(notes.begin(), notes.end(), "名前 : 花子\n"), notes.end());
  EXPECT_NE(std::find(notes.begin(), notes.end(), "名前 : 次郎\n"), notes.end());
}

TEST_F(DialogueTest, FailuresReportTheirMessageAndKeepWhatWasWritten) {
  struct {
    const char *script;
    const char *records;
    const char *message;
  } cases[] = {
      {"#太郎", "57 63", "0　# 台詞エラー"},
      {"# あ", "57 63 23(1|-|-) 55", "0　名前が指定されていません"},
      {"#0 あ", "57 63 23(0|-|-) 55", "0　名前が指定されていません"},
      {"#太郎 (v001 あ", "57 63 23(1|太郎|-) 55", "0　)がありません"},
      {"あ\n#太郎", "57 63 22:あ 65 55", "1　# 台詞エラー"},
  };
  for (const auto &k : cases) {
    Compiled c = Compile(k.script);
    EXPECT_EQ(Summary(c), k.records) << k.script << "\n" << c.listing;
    EXPECT_EQ(c.result, nullptr) << k.script;
    // After the missing-macro notice: the error, then the error count.
    ASSERT_EQ(c.messages.size(), 3u) << k.script;
    EXPECT_EQ(c.messages[1], k.message) << k.script;
  }
}

TEST_F(DialogueTest, AVoiceOverItsLimitIsRefusedAndTheLineGoesOn) {
  std::string voice(255, 'v');  // 256 bytes with the NUL: one too many
  Compiled c = Compile("#太郎 (" + voice + ") あ");
  EXPECT_EQ(Summary(c), "57 63 23(1|太郎|-) 22:「あ」 56 55") << c.listing;
  ASSERT_EQ(c.messages.size(), 3u);
  EXPECT_EQ(c.messages[1], "0　指定した文字列が長すぎます " + voice);

  Compiled fits = Compile("#太郎 (" + voice.substr(1) + ") あ");
  ASSERT_GE(fits.records.size(), 3u);
  EXPECT_EQ(fits.records[2].stringLengths[1], 255);
  EXPECT_NE(fits.result, nullptr);
}

// The text compiler is also called directly (the &COLOR command does so
// with its own first token), so it is driven here through a token list.
class DialogueTextTest : public ScenacTest {
 protected:
  Token *Line(const std::vector<std::string> &words) {
    Drop();
    for (const std::string &w : words) Token_Add(TK_WORD, Sjis(w).c_str());
    return Token_GetTop();
  }
  std::string Written() { return Summary(Decode(Code_Base(), Code_Used()), 0); }
  void TearDown() override {
    Drop();
    ScenacTest::TearDown();
  }

 private:
  // The lines' tokens are the test's own, not a compile's: freed here.
  void Drop() {
    if (owns_) Token_FreeFrom(Token_GetTop());
    Token_Clear();
    owns_ = true;
  }
  bool owns_ = false;
};

TEST_F(DialogueTextTest, ResultCountsTextPiecesOnly) {
  struct {
    std::vector<std::string> words;
    int brackets;
    int result;
    const char *records;
  } cases[] = {
      {{}, 1, 0, ""},
      {{"&color"}, 1, 0, "52=ffffff 22:」"},
      {{"&COLOR", "ff0000"}, 0, 0, "52=0000ff"},
      {{"&COLOR", "ff0000", "あ"}, 0, 1, "52=0000ff 22:あ"},
      {{"あ"}, 1, 1, "22:「あ」"},
  };
  for (const auto &k : cases) {
    Code_Reset();
    Token *first = Line(k.words);
    EXPECT_EQ(Dialogue_CompileText(first, k.brackets), k.result) << k.records;
    EXPECT_EQ(Written(), k.records);
  }
}

TEST_F(DialogueTextTest, AFullBufferStopsTheLineAtThePieceThatFoundNoRoom) {
  Error_Reset();
  Code_Reset();
  // Leave room for "あ" (record and string), one more record 22 and 12
  // bytes: the second piece's string does not fit, a record 52 would.
  const int room = 6 + 3 + 6 + 12;
  while (CODE_BUFFER_SIZE - Code_Used() - room > 0x8000) ASSERT_NE(Code_AddRecord(0x8000, OP_TEXT), nullptr);
  ASSERT_NE(Code_AddRecord(CODE_BUFFER_SIZE - Code_Used() - room, OP_TEXT), nullptr);
  int32_t start = Code_Used();
  Token *first = Line({"あ", "いいいいいいいいいい", "&color"});
  EXPECT_EQ(Dialogue_CompileText(first, 0), 1);
  EXPECT_EQ(Summary(Decode(Code_Base() + start, Code_Used() - start), 0), "22:あ 22:-");
  EXPECT_EQ(Code_Used(), CODE_BUFFER_SIZE - 12);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(Utf8(messages_[0]), "0　メモリがオーバーフローしました");

  // With no room for a record at all nothing is written.
  ASSERT_NE(Code_AddRecord(7, OP_TEXT), nullptr);
  Token *again = Line({"あ"});
  EXPECT_EQ(Dialogue_CompileText(again, 1), 0);
  EXPECT_EQ(Code_Used(), CODE_BUFFER_SIZE - 5);
  Code_Reset();
}
