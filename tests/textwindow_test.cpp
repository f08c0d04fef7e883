// Text window commands: text mode and speed, font size and position,
// character mode, window name, window objects, the window switch and
// coloured text.
#include "support/command_lines.h"

TEST_F(ScenacTest, TextWindowCommandLines) {
  const LineCase cases[] = {
      {"&TEXTMODE sync", {{6, {2}, {}}}},
      {"&textmode Normal", {{6, {1}, {}}}},
      // An unknown mode leaves its record behind with SLOW.
      {"&TEXTMODE fast", {{6, {0}, {}}}, "&TEXTMODEコマンドオプションが存在しないコマンドです"},
      {"&TEXTMODE", {}, "&TEXTMODEコマンドのオプションが足りません"},

      {"&TEXTSPEED NORMAL", {{66, {0}, {}}, {7, {-1}, {}}}},
      {"&TEXTSPEED 3", {{66, {0}, {}}, {7, {3}, {}}}},
      {"&TEXTSPEED -5", {{66, {0}, {}}, {7, {-5}, {}}}},
      {"&TEXTSPEED fast", {{66, {0}, {}}, {7, {0}, {}}}, "fastは存在しないコマンドです"},
      {"&TEXTSPEED", {}, "&TEXTSPEEDコマンドのオプションが存在しません"},

      {"&FONTSIZE 17", {{40, {15}, {}}}},
      {"&FONTSIZE normal", {{40, {15}, {}}}},
      {"&FONTSIZE 2", {{40, {0}, {}}}},
      {"&FONTSIZE 1", {{40, {-1}, {}}}},
      {"&FONTSIZE big", {}, "&FONTSIZE:オプションが違います"},
      {"&FONTSIZE -3", {}},  // neither a word nor a number: nothing at all
      {"&FONTSIZE",
       {{40, {15}, {}}},
       nullptr,
       "&FONTSIZE:フォントのサイズが指定されていませんのでデフォルト値を使用します"},

      {"&FONTPOSITION right_down", {{41, {8}, {}}}},
      {"&FONTPOSITION CENTER", {{41, {4}, {}}}},
      {"&FONTPOSITION",
       {{41, {0}, {}}},
       nullptr,
       "&FONTPOSITION:場所が指定されていなかったのでLEFTで設定します"},
      {"&FONTPOSITION 3", {}, "&FONTPOSITION:ポジションがきちんと設定されていません"},
      {"&FONTPOSITION TOP", {}, "&FONTPOSITION:存在しないポジションです"},

      {"&CHARMODE manual", {{42, {2}, {}}}},
      {"&CHARMODE Bust_Up", {{42, {0}, {}}}},
      {"&CHARMODE", {{42, {1}, {}}}, nullptr, "&CHARMODE:モードが指定されていないのでSYNCROに設定します"},
      {"&CHARMODE 1", {}, "&CHARMODE:存在しないモードです"},
      {"&CHARMODE slow", {}, "&CHARMODE:存在しないモードです"},

      {"&MWC 名前 rest", {{47, {}, {"名前"}}}},
      {"&MWC", {}, "&MWC : パラメータが指定されていません"},

      {"&OB box 10 -20 hide", {{49, {1, 10, -20}, {"box"}}}},
      {"&OB box 1 2 SHOW", {{49, {0, 1, 2}, {"box"}}}},
      {"&OB box 1 2 up", {{49, {0, 1, 2}, {"box"}}}, "&OB : 存在しないオプションです"},
      {"&OB box 1 2", {}, "&OB : パラメータの数が違います"},
      {"&OB box 1 2 show x", {}, "&OB : パラメータの数が違います"},

      {"&MW on", {{50, {1}, {}}}},
      {"&MW OFF", {{50, {0}, {}}}},
      {"&MW maybe", {}, "&WM : 存在しないパラメーターです"},
      {"&MW", {}, "&WM : パラメータが少なすぎます"},
  };
  for (const LineCase &k : cases) EXPECT_TRUE(LineCompiles(Compile(k.line), k));
}

TEST_F(ScenacTest, ObjectNameFollowsTheSixteenByteRecord) {
  Compiled c = Compile("&OB box 1 2 hide");
  ASSERT_FALSE(c.records.empty());
  ASSERT_EQ(c.records[0].op, 49);
  EXPECT_EQ(c.records[0].stringLengths, std::vector<int>{4});
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(c.code.data()) + 16, 4), std::string("box\0", 4));
}

TEST_F(ScenacTest, WindowNameLimitIs255BytesWithItsNul) {
  const std::string fits(254, 'n');
  Compiled ok = Compile("&MWC " + fits);
  ASSERT_TRUE(ok.result);
  EXPECT_EQ(ok.records[0].stringLengths, std::vector<int>{255});

  const std::string tooLong(255, 'n');
  Compiled refused = Compile("&MWC " + tooLong);
  EXPECT_EQ(refused.result, nullptr);
  ASSERT_EQ(refused.records[0].op, 47);
  EXPECT_EQ(refused.records[0].stringLengths, std::vector<int>{0});
  ASSERT_FALSE(refused.errors.empty());
  EXPECT_EQ(refused.errors[0], "0　指定した文字列が長すぎます " + tooLong);
}

// The defaults at the head of the code are byte for byte what the commands
// that restate them write.
TEST_F(ScenacTest, PrologueRecordsEqualTheCommandsThatRestateThem) {
  Compiled prologue = Compile("", nullptr, true);
  Compiled commands = Compile(
      "&FONTSIZE NORMAL\n&MWC def\n&SOUND_CTRL LOOP ON\n&FONTPOSITION LEFT_TOP\n&TEXTSPEED 0\n&CLOCK off\n"
      "&TEXTMODE NORMAL\n");
  ASSERT_GE(prologue.records.size(), 10u);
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
TEST_F(ScenacTest, ColourLines) {
  const LineCase cases[] = {
      {"&COLOR ff0000 赤い 文字",
       {{52, {0x0000FF}, {}}, {22, {}, {"赤い"}}, {22, {}, {"文字"}}, {55, {}, {}}}},
      {"&color 0000ff", {{52, {0xFF0000}, {}}}},
      {"&COLOR 白い", {{52, {0xFFFFFF}, {}}, {22, {}, {"白い"}}, {55, {}, {}}}},
  };
  for (const LineCase &k : cases) EXPECT_TRUE(LineCompiles(Compile(k.line), k));
}

TEST_F(ScenacTest, TextAfterAColourLineOpensANewBlock) {
  Compiled c = Compile("&COLOR ff0000 赤\nふつう\n");
  EXPECT_TRUE(OpsAre(c, {52, 22, 55, 57, 63, 22, 65, 55, 5, 37}));
}
