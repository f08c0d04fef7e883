// Screen effect commands: each line with the records it leaves (every field)
// and its counted errors, including what stays after an error.
#include "commands/effects.h"

#include "support/expect_records.h"

namespace {
Want FadeIn() { return {OP_FI, {}, {}}; }
Want FadeOut(int64_t colour) { return {OP_FO, {{"colour", colour}}, {}}; }
Want Background(int64_t colour) { return {OP_BGCOLOR, {{"colour", colour}}, {}}; }
Want Scroll(int64_t direction, int64_t first, int64_t second) {
  return {OP_SCR, {{"direction", direction}, {"first", first}, {"second", second}}, {}};
}
}  // namespace

using EffectsTest = CommandTest;

TEST_F(EffectsTest, Fades) {
  const Want sync = SyncRec();
  CheckLines({
      {"&FI", {DurationRec(750), FadeIn()}, {}},
      {"&FI 300", {DurationRec(300), FadeIn()}, {}},
      {"&fi slow", {DurationRec(0), FadeIn()}, {}},  // read whatever the token is
      {"&FI -5", {DurationRec(0xFFFB), FadeIn()}, {}},
      {"&FI 70000", {DurationRec(70000 & 0xFFFF), FadeIn()}, {}},
      {"&FO", {sync, DurationRec(750), FadeOut(0)}, {}},
      {"&FO white 1000", {sync, DurationRec(1000), FadeOut(0xFFFFFF)}, {}},
      {"&FO WHITE", {sync, DurationRec(750), FadeOut(0xFFFFFF)}, {}},
      {"&FO Black 200", {sync, DurationRec(200), FadeOut(0)}, {}},
      {"&FO white fast", {sync, DurationRec(750), FadeOut(0xFFFFFF)}, {}},
      {"&FO 400", {sync, DurationRec(400), FadeOut(0)}, {}},
      // Another word is the duration candidate itself, and not a number.
      {"&FO RED 500", {sync, DurationRec(750), FadeOut(0)}, {}},
  });
}

TEST_F(EffectsTest, FlashAndShake) {
  const Want wide = SyncWideRec();
  const std::string bad = "0　&Shak : 存在しないパラメーターです";
  CheckLines({
      {"&FLASH", {wide, DurationRec(750), EffectRec(92)}, {}},
      {"&flash 100", {wide, DurationRec(100), EffectRec(92)}, {}},
      {"&FLASH quick", {wide, DurationRec(0), EffectRec(92)}, {}},
      {"&SHAK t", {wide, DurationRec(500), EffectRec(90)}, {}},
      {"&SHAK yoko 300", {wide, DurationRec(300), EffectRec(91)}, {}},
      {"&shak TATE 20", {wide, DurationRec(20), EffectRec(90)}, {}},
      {"&SHAK Y", {wide, DurationRec(500), EffectRec(91)}, {}},
      // Errors after record 64 leave records 39 and 60 with zero payloads.
      {"&SHAK x 300", {wide, DurationRec(0), EffectRec(0)}, {bad}},
      {"&SHAK t fast", {wide, DurationRec(0), EffectRec(0)}, {bad}},
      {"&SHAK t -5", {wide, DurationRec(0), EffectRec(0)}, {bad}},
      {"&SHAK", {wide}, {"0　&Shak : パラメータが少なすぎます"}},
  });
}

TEST_F(EffectsTest, BackgroundColourAndScroll) {
  CheckLines({
      {"&BGCOLOR FFFFFF", {Background(0xFFFFFF)}, {}},
      {"&bgcolor 0x00ff00", {Background(0xFF00)}, {}},
      {"&BGCOLOR ff8000zz", {Background(0xFF8000)}, {}},
      {"&BGCOLOR zz", {Background(0)}, {}},  // no hexadecimal digit at all
      {"&BGCOLOR", {}, {"0　&BgColor : パラメータが少なすぎます"}},
      {"&SCR u 10 20", {Scroll(1, 10, 20)}, {}},
      {"&scr D -5 abc", {Scroll(0, -5, 0)}, {}},
      {"&SCR R 1 2", {Scroll(2, 1, 2)}, {}},
      {"&SCR l 99999999999 2", {Scroll(3, 2147483647, 2)}, {}},
      {"&SCR u 10", {}, {"0　&Scr : パラメータの数が違います"}},
      {"&SCR u 1 2 3", {}, {"0　&Scr : パラメータの数が違います"}},
      {"&SCR x 1 2", {}, {"0　&scr : 存在しないパラメーターです"}},
  });
}
