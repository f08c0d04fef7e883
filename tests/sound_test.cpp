// Sound commands: music, music stop, looping, sound effects and voices.
#include "support/command_lines.h"

TEST_F(ScenacTest, SoundCommandLines) {
  const LineCase cases[] = {
      {"&SOUND 3", {{8, {3}, {}}}},
      {"&SOUND 70000", {{8, {70000 & 0xFFFF}, {}}}},  // low 16 bits
      {"&SOUND 99999999999", {{8, {0xFFFF}, {}}}},    // the reading saturates first
      {"&SOUND", {}, "&SOUND オプションが存在しないオプションになっています"},
      {"&SOUND 1 2", {}, "&SOUND オプションが存在しないオプションになっています"},

      {"&SOUNDSTOP", {{9, {1500}, {}}}},
      {"&SOUNDSTOP fo", {{9, {1500}, {}}}},
      {"&SOUNDSTOP FO 300", {{9, {300}, {}}}},
      {"&SOUNDSTOP FI 300", {{9, {0}, {}}}, "オプションが違います"},
      {"&SOUNDSTOP FO slow", {{9, {0}, {}}}, "数値ではありません"},
      {"&SOUNDSTOP FO -1", {{9, {0}, {}}}, "数値ではありません"},

      {"&SOUND_CTRL LOOP ON", {{10, {0}, {}}}},  // ON loops and stores 0
      {"&sound_ctrl loop off", {{10, {1}, {}}}},
      {"&SOUND_CTRL LOOP MAYBE", {{10, {0}, {}}}, "SOUND_CTRL存在しないパラメータです"},
      {"&SOUND_CTRL REPEAT ON", {}, "SOUND_CTRLコマンドのオプションが間違っています"},
      {"&SOUND_CTRL LOOP", {}, "SOUND_CTRLのパラメータが足りません"},

      {"&SE door.wav extra", {{12, {}, {"door.wav"}}}},
      {"&SE", {}, "&SEコマンドのファイル名が指定されていません"},

      {"&VOICE v001 (STOP)", {{57, {}, {}}, {11, {1}, {"v001", "(STOP)"}}}},
      {"&VOICE v001 (stop)x", {{57, {}, {}}, {11, {1}, {"v001", "(stop)x"}}}},
      {"&VOICE v001 normal", {{57, {}, {}}, {11, {0}, {"v001", "normal"}}}},
      {"&VOICE v001 (PLAY)", {{57, {}, {}}, {11, {0}, {"v001", "(PLAY)"}}}, "存在しないオプションです"},
      {"&VOICE v001 (STOPS)", {{57, {}, {}}, {11, {0}, {"v001", "(STOPS)"}}}, "存在しないオプションです"},
      {"&VOICE v001 (STOP", {{57, {}, {}}, {11, {0}, {"v001", "(STOP"}}}, "')'で閉じていません"},
      {"&VOICE v001", {{57, {}, {}}, {11, {0}, {"", ""}}}, "&Voice : オプションが少なすぎます"},
  };
  for (const LineCase &k : cases) EXPECT_TRUE(LineCompiles(Compile(k.line), k));
}

// The voice record's length fields stand in the opposite order to its
// strings: the first argument's string comes first, its length at offset 6.
TEST_F(ScenacTest, VoiceLengthsAreReversed) {
  Compiled c = Compile("&VOICE v001 (STOP)");
  ASSERT_GE(c.records.size(), 2u);
  const Rec &voice = c.records[1];
  ASSERT_EQ(voice.op, 11);
  const uint8_t *r = c.code.data() + voice.offset;
  EXPECT_EQ(r[4] | (r[5] << 8), 7);  // "(STOP)"
  EXPECT_EQ(r[6] | (r[7] << 8), 5);  // "v001"
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(r) + 10, 12), std::string("v001\0(STOP)\0", 12));
}

TEST_F(ScenacTest, SoundFileNamesStopAt255BytesWithTheirNul) {
  const std::string tooLong(255, 's');
  for (const std::string &line : {"&SE " + tooLong, "&VOICE " + tooLong + " x"}) {
    Compiled c = Compile(line);
    EXPECT_EQ(c.result, nullptr) << line;
    ASSERT_FALSE(c.errors.empty());
    EXPECT_EQ(c.errors[0], "0　指定した文字列が長すぎます " + tooLong);
    EXPECT_TRUE(c.verified) << c.verifyError;  // the length field says 0
  }
  Compiled fits = Compile("&SE " + std::string(254, 's'));
  EXPECT_NE(fits.result, nullptr);
}

// A voice opens the next text block itself: the text writes 63 without 57,
// until a command line (any, even an unknown one) clears the pending voice.
TEST_F(ScenacTest, VoiceBeforeTextLines) {
  struct Case {
    const char *script;
    std::vector<int> ops;
  } cases[] = {
      {"&VOICE v a\nこんにちは\n", {57, 11, 63, 22, 65, 55, 5, 37}},
      {"&VOICE v a\n\nこんにちは\n", {57, 11, 59, 67, 36, 71, 58, 63, 22, 65, 55, 5, 37}},
      {"&VOICE v a\n&PLAN\nこんにちは\n", {57, 11, 69, 57, 63, 22, 65, 55, 5, 37}},
      {"&VOICE v a\n&NOSUCH\nこんにちは\n", {57, 11, 57, 63, 22, 65, 55, 5, 37}},
      {"&SE door\nこんにちは\n", {12, 57, 63, 22, 65, 55, 5, 37}},
  };
  for (const Case &k : cases) EXPECT_TRUE(OpsAre(Compile(k.script), k.ops)) << k.script;
}
