// Text window commands: text mode and speed, font size and position,
// character mode, window name, window objects, the window switch and
// coloured text.
#include "support/expect_records.h"

namespace {
// Each helper builds one expected record in the order op, named integer fields, strings; an empty
// pair of braces stands for a part the record doesn't have.
Want TextMode(int64_t mode) { return {OP_TEXTMODE, {{"mode", mode}}, {}}; }
// &TEXTSPEED is expected to write two records, this one first and Speed second. NORMAL gives 0 and
// then -1, while a number such as 3 gives 0 and then 3.
Want SpeedMode(int64_t value) { return {OP_TEXTSPEED_MODE, {{"value", value}}, {}}; }
Want Speed(int64_t speed) { return {OP_TEXTSPEED, {{"speed", speed}}, {}}; }
// Takes the stored size, not the number in the script. The stored value is two less, so 17 gives
// 15, 2 gives 0 and 1 gives -1; the word NORMAL gives the same 15 as 17.
Want FontSize(int64_t size) { return {OP_FONTSIZE, {{"size", size}}, {}}; }
Want FontPosition(int64_t position) { return {OP_FONTPOSITION, {{"position", position}}, {}}; }
Want CharMode(int64_t mode) { return {OP_CHARMODE, {{"mode", mode}}, {}}; }
Want WindowName(const std::string &name) { return {OP_MWC, {}, {name}}; }
// The hide flag comes first here although the script gives it last: "box 10 -20 hide" becomes 1,
// 10, -20. SHOW gives 0, and so does an unknown word, which also reports an error.
Want Object(const char *name, int64_t hide, int64_t n1, int64_t n2) {
  return {OP_OB, {{"hide", hide}, {"n1", n1}, {"n2", n2}}, {name}};
}
Want Window(int64_t on) { return {OP_MW, {{"on", on}}, {}}; }
// The stored value has red in its lowest byte, the reverse of the script's hex digits: ff0000 is
// expected as 0x0000FF and 0000ff as 0xFF0000.
Want Colour(int64_t colour) { return {OP_COLOR, {{"colour", colour}}, {}}; }
Want Text(const char *text) { return {OP_TEXT, {}, {text}}; }
Want LineEnd() { return {OP_LINE_END, {}, {}}; }
}  // namespace

using TextWindowTest = CommandTest;

TEST_F(TextWindowTest, TextWindowCommandLines) {
  // Each case gives the source line, the records wanted, then the errors, then the messages for a
  // default that was filled in. An error doesn't imply an empty record list: "&TEXTSPEED fast"
  // still writes both its records, while "&OB box 1 2" writes none.
  CheckLines({
      LINE_CASE("&TEXTMODE sync", {TextMode(2)}),
      LINE_CASE("&textmode Normal", {TextMode(1)}),
      // An unknown mode leaves its record behind with SLOW.
      LINE_CASE("&TEXTMODE fast", {TextMode(0)}, {"0　&TEXTMODEコマンドオプションが存在しないコマンドです"}),
      LINE_CASE("&TEXTMODE", {}, {"0　&TEXTMODEコマンドのオプションが足りません"}),

      LINE_CASE("&TEXTSPEED NORMAL", {SpeedMode(0), Speed(-1)}),
      LINE_CASE("&TEXTSPEED 3", {SpeedMode(0), Speed(3)}),
      LINE_CASE("&TEXTSPEED -5", {SpeedMode(0), Speed(-5)}),
      LINE_CASE("&TEXTSPEED fast", {SpeedMode(0), Speed(0)}, {"0　fastは存在しないコマンドです"}),
      LINE_CASE("&TEXTSPEED", {}, {"0　&TEXTSPEEDコマンドのオプションが存在しません"}),

      LINE_CASE("&FONTSIZE 17", {FontSize(15)}),
      LINE_CASE("&FONTSIZE normal", {FontSize(15)}),
      LINE_CASE("&FONTSIZE 2", {FontSize(0)}),
      LINE_CASE("&FONTSIZE 1", {FontSize(-1)}),
      LINE_CASE("&FONTSIZE big", {}, {"0　&FONTSIZE:オプションが違います"}),
      LINE_CASE("&FONTSIZE -3", {}),  // neither a word nor a number: nothing at all
      LINE_CASE("&FONTSIZE", {FontSize(15)}, {},
                {"&FONTSIZE:フォントのサイズが指定されていませんのでデフォルト値を使用します"}),

      LINE_CASE("&FONTPOSITION right_down", {FontPosition(8)}),
      LINE_CASE("&FONTPOSITION CENTER", {FontPosition(4)}),
      LINE_CASE("&FONTPOSITION", {FontPosition(0)}, {},
                {"&FONTPOSITION:場所が指定されていなかったのでLEFTで設定します"}),
      LINE_CASE("&FONTPOSITION 3", {}, {"0　&FONTPOSITION:ポジションがきちんと設定されていません"}),
      LINE_CASE("&FONTPOSITION TOP", {}, {"0　&FONTPOSITION:存在しないポジションです"}),

      LINE_CASE("&CHARMODE manual", {CharMode(2)}),
      LINE_CASE("&CHARMODE Bust_Up", {CharMode(0)}),
      LINE_CASE("&CHARMODE", {CharMode(1)}, {}, {"&CHARMODE:モードが指定されていないのでSYNCROに設定します"}),
      LINE_CASE("&CHARMODE 1", {}, {"0　&CHARMODE:存在しないモードです"}),
      LINE_CASE("&CHARMODE slow", {}, {"0　&CHARMODE:存在しないモードです"}),

      LINE_CASE("&MWC 名前 rest", {WindowName("名前")}),
      LINE_CASE("&MWC", {}, {"0　&MWC : パラメータが指定されていません"}),

      LINE_CASE("&OB box 10 -20 hide", {Object("box", 1, 10, -20)}),
      LINE_CASE("&OB box 1 2 SHOW", {Object("box", 0, 1, 2)}),
      LINE_CASE("&OB box 1 2 up", {Object("box", 0, 1, 2)}, {"0　&OB : 存在しないオプションです"}),
      LINE_CASE("&OB box 1 2", {}, {"0　&OB : パラメータの数が違います"}),
      LINE_CASE("&OB box 1 2 show x", {}, {"0　&OB : パラメータの数が違います"}),

      LINE_CASE("&MW on", {Window(1)}),
      LINE_CASE("&MW OFF", {Window(0)}),
      LINE_CASE("&MW maybe", {}, {"0　&WM : 存在しないパラメーターです"}),
      LINE_CASE("&MW", {}, {"0　&WM : パラメータが少なすぎます"}),
  });
}

TEST_F(ScenacTest, ObjectNameFollowsTheSixteenByteRecord) {
  Compiled c = Compile("&OB box 1 2 hide");
  // Stops the test here if nothing was compiled, since the lines below index the first record.
  ASSERT_FALSE(c.records.empty());
  ASSERT_EQ(c.records[0].op, 49);
  // The length counts the closing NUL: three letters and one more byte make 4.
  EXPECT_EQ(c.records[0].stringLengths, std::vector<int>{4});
  // The explicit length 4 keeps the NUL in the expected string; built from the literal alone, it
  // would end after "box".
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(c.code.data()) + 16, 4), std::string("box\0", 4));
}

TEST_F(ScenacTest, WindowNameLimitIs255BytesWithItsNul) {
  // 254 letters and the NUL make exactly 255 bytes, the longest name accepted.
  const std::string fits(254, 'n');
  Compiled ok = Compile("&MWC " + fits);
  ASSERT_TRUE(ok.result);
  EXPECT_EQ(ok.records[0].stringLengths, std::vector<int>{255});

  const std::string tooLong(255, 'n');
  Compiled refused = Compile("&MWC " + tooLong);
  EXPECT_EQ(refused.result, nullptr);
  // The refused compile returns no result, yet its record list can still be read: the command's
  // record is there with a string length of 0.
  ASSERT_EQ(refused.records[0].op, 47);
  EXPECT_EQ(refused.records[0].stringLengths, std::vector<int>{0});
  ASSERT_FALSE(refused.errors.empty());
  EXPECT_EQ(refused.errors[0], "0　指定した文字列が長すぎます " + tooLong);
}

// The defaults at the head of the code are byte for byte what the commands
// that restate them write.
TEST_F(ScenacTest, PrologueRecordsEqualTheCommandsThatRestateThem) {
  // The script is empty and the last argument asks for the prologue, so the records are the
  // prologue's own.
  Compiled prologue = Compile("", nullptr, true);
  // Seven commands give eight records, because &TEXTSPEED writes two, at indexes 4 and 5. That
  // moves &CLOCK to 6 and &TEXTMODE to 7, so a command added or reordered here shifts the index
  // pairs below.
  Compiled commands = Compile(
      "&FONTSIZE NORMAL\n&MWC def\n&SOUND_CTRL LOOP ON\n&FONTPOSITION LEFT_TOP\n&TEXTSPEED 0\n&CLOCK off\n"
      "&TEXTMODE NORMAL\n");
  // Ten records are needed because the highest prologue index used below is 9.
  ASSERT_GE(prologue.records.size(), 10u);
  // Cuts out one record's bytes, from its offset to that of the next record, or to the end of the
  // code for the last one. This relies on the records being listed in ascending offset order.
  auto bytes = [](const Compiled &c, size_t i) {
    size_t begin = static_cast<size_t>(c.records[i].offset);
    size_t end = i + 1 < c.records.size() ? static_cast<size_t>(c.records[i + 1].offset) : c.code.size();
    return std::vector<uint8_t>(c.code.begin() + static_cast<long>(begin),
                                c.code.begin() + static_cast<long>(end));
  };
  // prologue record index -> record index among the commands' records
  const std::pair<size_t, size_t> same[] = {{2, 0}, {3, 1}, {4, 2}, {5, 3}, {8, 6}, {9, 7}};
  for (auto [p, k] : same) EXPECT_EQ(bytes(prologue, p), bytes(commands, k)) << "prologue record " << p;
  // &TEXTSPEED's first record is the prologue's seventh with 0 for 1.
  EXPECT_EQ(prologue.records[6].op, commands.records[4].op);
  EXPECT_EQ(prologue.records[6].F("value"), 1);
  EXPECT_EQ(commands.records[4].F("value"), 0);
}

// &COLOR goes through the text compiler: a colour record, one text piece
// per token, and the line end only when some text was written.
TEST_F(TextWindowTest, ColourLines) {
  // The last case has no hex number, so its first word is kept as text and the colour falls back
  // to white, 0xFFFFFF.
  CheckLines({
      LINE_CASE("&COLOR ff0000 赤い 文字", {Colour(0x0000FF), Text("赤い"), Text("文字"), LineEnd()}),
      LINE_CASE("&color 0000ff", {Colour(0xFF0000)}),
      LINE_CASE("&COLOR 白い", {Colour(0xFFFFFF), Text("白い"), LineEnd()}),
  });
}

TEST_F(ScenacTest, TextAfterAColourLineOpensANewBlock) {
  // Both lines must be in one script, since what the second one opens depends on the colour line
  // before it.
  Compiled c = Compile("&COLOR ff0000 赤\nふつう\n");
  // Lists op numbers alone, so the order and number of records are checked here and their field
  // values are not.
  EXPECT_TRUE(OpsAre(c, {52, 22, 55, 57, 63, 22, 65, 55, 5, 37}));
}
