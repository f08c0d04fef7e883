// Sound commands: music, music stop, looping, sound effects and voices.
#include "support/expect_records.h"

namespace {
Want Music(int64_t number) { return {OP_SOUND, {{"number", number}}, {}}; }
Want MusicStop(int64_t fade) { return {OP_SOUNDSTOP, {{"fade", fade}}, {}}; }
Want Loop(int64_t loopOff) { return {OP_SOUND_CTRL, {{"loopOff", loopOff}}, {}}; }
Want SoundEffect(const char *file) { return {OP_SE, {}, {file}}; }
Want BlockOpen() { return {OP_BLOCK_OPEN, {}, {}}; }
// The parameters follow the order of the stored strings, which is also the order of the arguments
// on the &VOICE line.
Want Voice(int64_t stop, const char *voice, const char *option) {
  return {OP_VOICE, {{"stop", stop}}, {voice, option}};
}
}  // namespace

using SoundTest = CommandTest;

TEST_F(SoundTest, SoundCommandLines) {
  const Want open = BlockOpen();
  CheckLines({
      LINE_CASE("&SOUND 3", {Music(3)}),
      LINE_CASE("&SOUND 70000", {Music(70000 & 0xFFFF)}),  // low 16 bits
      LINE_CASE("&SOUND 99999999999", {Music(0xFFFF)}),    // the reading saturates first
      LINE_CASE("&SOUND", {}, {"0　&SOUND オプションが存在しないオプションになっています"}),
      LINE_CASE("&SOUND 1 2", {}, {"0　&SOUND オプションが存在しないオプションになっています"}),

      LINE_CASE("&SOUNDSTOP", {MusicStop(1500)}),
      LINE_CASE("&SOUNDSTOP fo", {MusicStop(1500)}),
      LINE_CASE("&SOUNDSTOP FO 300", {MusicStop(300)}),
      LINE_CASE("&SOUNDSTOP FI 300", {MusicStop(0)}, {"0　オプションが違います"}),
      LINE_CASE("&SOUNDSTOP FO slow", {MusicStop(0)}, {"0　数値ではありません"}),
      LINE_CASE("&SOUNDSTOP FO -1", {MusicStop(0)}, {"0　数値ではありません"}),

      LINE_CASE("&SOUND_CTRL LOOP ON", {Loop(0)}),  // ON loops and stores 0
      LINE_CASE("&sound_ctrl loop off", {Loop(1)}),
      LINE_CASE("&SOUND_CTRL LOOP MAYBE", {Loop(0)}, {"0　SOUND_CTRL存在しないパラメータです"}),
      LINE_CASE("&SOUND_CTRL REPEAT ON", {}, {"0　SOUND_CTRLコマンドのオプションが間違っています"}),
      LINE_CASE("&SOUND_CTRL LOOP", {}, {"0　SOUND_CTRLのパラメータが足りません"}),

      LINE_CASE("&SE door.wav extra", {SoundEffect("door.wav")}),
      LINE_CASE("&SE", {}, {"0　&SEコマンドのファイル名が指定されていません"}),

      LINE_CASE("&VOICE v001 (STOP)", {open, Voice(1, "v001", "(STOP)")}),
      LINE_CASE("&VOICE v001 (stop)x", {open, Voice(1, "v001", "(stop)x")}),
      LINE_CASE("&VOICE v001 normal", {open, Voice(0, "v001", "normal")}),
      LINE_CASE("&VOICE v001 (PLAY)", {open, Voice(0, "v001", "(PLAY)")}, {"0　存在しないオプションです"}),
      LINE_CASE("&VOICE v001 (STOPS)", {open, Voice(0, "v001", "(STOPS)")}, {"0　存在しないオプションです"}),
      LINE_CASE("&VOICE v001 (STOP", {open, Voice(0, "v001", "(STOP")}, {"0　')'で閉じていません"}),
      LINE_CASE("&VOICE v001", {open, Voice(0, "", "")}, {"0　&Voice : オプションが少なすぎます"}),
  });
}

// The voice record's length fields stand in the opposite order to its
// strings: the first argument's string comes first, its length at offset 6.
TEST_F(ScenacTest, VoiceLengthsAreReversed) {
  Compiled c = Compile("&VOICE v001 (STOP)");
  // The block opening is record 0 and the voice record 1, so two records must exist before
  // indexing.
  ASSERT_GE(c.records.size(), 2u);
  const Rec &voice = c.records[1];
  ASSERT_EQ(voice.op, 11);
  const uint8_t *r = c.code.data() + voice.offset;
  // Length fields are 16 bits, low byte first, and count the NUL: "(STOP)" is 6 + 1.
  EXPECT_EQ(r[4] | (r[5] << 8), 7);  // "(STOP)"
  EXPECT_EQ(r[6] | (r[7] << 8), 5);  // "v001"
  // The strings start at byte 10 and run on without a gap: 5 bytes for "v001" and 7 for "(STOP)"
  // make the 12 compared.
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(r) + 10, 12), std::string("v001\0(STOP)\0", 12));
}

TEST_F(ScenacTest, SoundFileNamesStopAt255BytesWithTheirNul) {
  // 255 letters and their NUL need 256 bytes, one over the limit; the 254 letters at the end of
  // the test fill it exactly.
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
  // Opcode 57 opens a block and 11 is the voice. In the first two scripts 57 appears once, so an
  // empty line in between does not clear the pending voice. After &PLAN, which writes 69, or
  // &NOSUCH, which writes nothing, the text opens a block of its own with a second 57. The last
  // script shows that &SE, opcode 12, opens none, so the text does it.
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
