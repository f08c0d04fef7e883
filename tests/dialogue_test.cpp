// Narration and speaker lines: the records each form compiles to, the
// corner brackets, inline colours, voice parts, break marks and failures.
#include "text/dialogue.h"

#include <cstdio>
#include <cstring>

#include "core/code.h"
#include "core/dispatch.h"
#include "core/error.h"
#include "support/expect_records.h"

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

// The records of text lines.
Want Open() { return {OP_BLOCK_OPEN, {}, {}}; }
Want Begin() { return {OP_TEXT_BEGIN, {}, {}}; }
Want Text(const std::string &text) { return {OP_TEXT, {}, {text}}; }
Want NarrationEnd() { return {OP_NARRATION_END, {}, {}}; }
Want LineEnd() { return {OP_LINE_END, {}, {}}; }
Want Speaker(int64_t brackets, const std::string &name, const std::string &voice = "") {
  return {OP_SPEAKER, {{"brackets", brackets}}, {name, voice}};
}
Want SpeakerEnd() { return {OP_SPEAKER_END, {}, {}}; }
Want Colour(int64_t colour) { return {OP_COLOR, {{"colour", colour}}, {}}; }

std::vector<Want> Records(std::initializer_list<std::vector<Want>> parts) {
  std::vector<Want> all;
  for (const std::vector<Want> &part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}
}  // namespace

using DialogueTest = CommandTest;

TEST_F(DialogueTest, NarrationOpensABlockOnceAndEndsEveryLine) {
  const Want open = Open(), begin = Begin(), narrated = NarrationEnd(), end = LineEnd();
  const std::vector<Want> a = {open, begin, Text("あ"), narrated, end},
                          i = {open, begin, Text("い"), narrated, end};
  const std::vector<Want> ending = {PositionRec(0), {OP_END, {}, {}}};
  const std::vector<Want> page = {{OP_PAGE, {{"mark", 0}}, {}},
                                  {OP_PAGE_WAIT, {}, {}},
                                  {OP_PAGE_BREAK, {}, {}},
                                  {OP_PAGE_CLEAR, {}, {}},
                                  {OP_READMARK, {{"mark", 0}}, {}}};
  CheckLines({
      LINE_CASE("こんにちは", {open, begin, Text("こんにちは"), narrated, end}),
      LINE_CASE("あ\nい", {open, begin, Text("あ"), narrated, end, Text("い"), narrated, end}),
      // One record per token, in order; the spaces vanish.
      LINE_CASE("あ い  う", {open, begin, Text("あ"), Text("い"), Text("う"), narrated, end}),
      // A command line and a page end both close the block.
      LINE_CASE("あ\n&ENDING\nい", Records({a, ending, i})),
      LINE_CASE("あ\n\nい", Records({a, page, i})),
      // A speaker line inside an open block writes no opening records.
      LINE_CASE("あ\n#太郎 い", Records({a, {Speaker(1, "太郎"), Text("「い」"), SpeakerEnd(), end}})),
  });
}

TEST_F(DialogueTest, SpeakerTextIsWrappedInCornerBracketsUnlessTheNameStartsWithZero) {
  const Want open = Open(), begin = Begin(), spoken = SpeakerEnd(), end = LineEnd();
  CheckLines({
      LINE_CASE("#太郎 こんにちは", {open, begin, Speaker(1, "太郎"), Text("「こんにちは」"), spoken, end}),
      LINE_CASE("#太郎 あ い う",
                {open, begin, Speaker(1, "太郎"), Text("「あ"), Text("い"), Text("う」"), spoken, end}),
      LINE_CASE("#0太郎 あ い", {open, begin, Speaker(0, "太郎"), Text("あ"), Text("い"), spoken, end}),
      // A voice written straight after the name belongs to the name.
      LINE_CASE("#太郎(v1) あ", {open, begin, Speaker(1, "太郎(v1)"), Text("「あ」"), spoken, end}),
  });
}

TEST_F(DialogueTest, TheTokenAfterTheNameMayCarryAVoicePart) {
  const Want open = Open(), begin = Begin(), spoken = SpeakerEnd(), end = LineEnd();
  CheckLines({
      LINE_CASE("#太郎 (v001) こんにちは",
                {open, begin, Speaker(1, "太郎", "v001"), Text("「こんにちは」"), spoken, end}),
      // Text glued to the ")" is the first piece.
      LINE_CASE("#太郎 (v001)こんにちは 元気",
                {open, begin, Speaker(1, "太郎", "v001"), Text("「こんにちは"), Text("元気」"), spoken, end}),
      LINE_CASE("#太郎 () あ", {open, begin, Speaker(1, "太郎", kStoredEmpty), Text("「あ」"), spoken, end}),
      // Only a voice: no text record, not even a lone bracket.
      LINE_CASE("#太郎 (v001)", {open, begin, Speaker(1, "太郎", "v001"), spoken, end}),
      LINE_CASE("#0太郎 (v9) あ", {open, begin, Speaker(0, "太郎", "v9"), Text("あ"), spoken, end}),
  });
  // The empty voice string is stored, with its NUL.
  Compiled c = Compile("#太郎 () あ");
  ASSERT_EQ(c.records.size(), 8u);
  EXPECT_EQ(c.records[2].stringLengths, (std::vector<int>{5, 1}));
}

TEST_F(DialogueTest, InlineColoursExchangeRedAndBlueAndTakeTheNextHexToken) {
  const Want open = Open(), begin = Begin(), narrated = NarrationEnd(), end = LineEnd();
  const Want a = Text("あ"), i = Text("い");
  CheckLines({
      LINE_CASE("あ &color ff0000 い", {open, begin, a, Colour(0x0000ff), i, narrated, end}),
      LINE_CASE("あ &COLOR 0000ff い", {open, begin, a, Colour(0xff0000), i, narrated, end}),
      LINE_CASE("あ &color 0x00ff00", {open, begin, a, Colour(0x00ff00), narrated, end}),
      // Only the leading digits count, and only the low 24 bits.
      LINE_CASE("あ &color 123456xyz", {open, begin, a, Colour(0x563412), narrated, end}),
      LINE_CASE("あ &color 1ff0000", {open, begin, a, Colour(0x0000ff), narrated, end}),
      // A hex-looking word is taken as the colour even when meant as text.
      LINE_CASE("あ &color abc", {open, begin, a, Colour(0xbc0a00), narrated, end}),
      // No usable value: white, and the next token is text.
      LINE_CASE("あ &color い", {open, begin, a, Colour(0xffffff), i, narrated, end}),
      LINE_CASE("あ &color", {open, begin, a, Colour(0xffffff), narrated, end}),
      // A word that merely contains the keyword is text.
      LINE_CASE("あ&color い", {open, begin, Text("あ&color"), i, narrated, end}),
  });
}

TEST_F(DialogueTest, SpeakerLineEndingInAColourGetsALoneClosingBracket) {
  const Want open = Open(), begin = Begin(), spoken = SpeakerEnd(), end = LineEnd(),
             taro = Speaker(1, "太郎");
  const Want close = Text("」");
  CheckLines({
      LINE_CASE("#太郎 あ &color ff0000",
                {open, begin, taro, Text("「あ"), Colour(0x0000ff), close, spoken, end}),
      LINE_CASE("#太郎 あ &color", {open, begin, taro, Text("「あ"), Colour(0xffffff), close, spoken, end}),
      // Even with no opening bracket on the line.
      LINE_CASE("#太郎 &color 00ff00", {open, begin, taro, Colour(0x00ff00), close, spoken, end}),
      LINE_CASE("#太郎 &color い", {open, begin, taro, Colour(0xffffff), Text("「い」"), spoken, end}),
      LINE_CASE("#0太郎 あ &color",
                {open, begin, Speaker(0, "太郎"), Text("あ"), Colour(0xffffff), spoken, end}),
  });
}

TEST_F(DialogueTest, BreakMarksBecomeLineFeedsInsideThePiece) {
  CheckLines({
      LINE_CASE("あ$eい$Eう", {Open(), Begin(), Text("あ\nい\nう"), NarrationEnd(), LineEnd()}),
      LINE_CASE("#太郎 $eあ$e",
                {Open(), Begin(), Speaker(1, "太郎"), Text("「\nあ\n」"), SpeakerEnd(), LineEnd()}),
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
  const Want open = Open(), begin = Begin(), spoken = SpeakerEnd(), end = LineEnd();
  CheckLines({
      LINE_CASE("#1 あ", {open, begin, Speaker(1, "花子"), Text("「あ」"), spoken, end}),
      LINE_CASE("#2さん あ", {open, begin, Speaker(1, "次郎"), Text("「あ」"), spoken, end}),
      // "0" switches brackets off and the digit after it still names a player.
      LINE_CASE("#01 あ", {open, begin, Speaker(0, "花子"), Text("あ"), spoken, end}),
      LINE_CASE("#3 あ", {open, begin, Speaker(1, "3"), Text("「あ」"), spoken, end}),
  });
  std::vector<std::string> notes;
  for (const std::string &d : debug_) notes.push_back(Utf8(d));
  EXPECT_NE(std::find(notes.begin(), notes.end(), "名前 : 花子\n"), notes.end());
  EXPECT_NE(std::find(notes.begin(), notes.end(), "名前 : 次郎\n"), notes.end());
}

TEST_F(DialogueTest, FailuresReportTheirMessageAndKeepWhatWasWritten) {
  const Want open = Open(), begin = Begin(), end = LineEnd();
  CheckLines({
      LINE_CASE("#太郎", {open, begin}, {"0　# 台詞エラー"}),
      LINE_CASE("# あ", {open, begin, Speaker(1, ""), end}, {"0　名前が指定されていません"}),
      LINE_CASE("#0 あ", {open, begin, Speaker(0, ""), end}, {"0　名前が指定されていません"}),
      LINE_CASE("#太郎 (v001 あ", {open, begin, Speaker(1, "太郎"), end}, {"0　)がありません"}),
      LINE_CASE("あ\n#太郎", {open, begin, Text("あ"), NarrationEnd(), end}, {"1　# 台詞エラー"}),
  });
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
