// Screen effect commands: each line with the records it leaves (every field)
// and its counted errors, including what stays after an error.
#include "commands/effects.h"

#include "support/expect_records.h"

namespace {
Want FadeIn() { return {OP_FI, {}, {}}; }
// The colour is 0 for black and 0xFFFFFF for white; a line that names neither expects 0.
Want FadeOut(int64_t colour) { return {OP_FO, {{"colour", colour}}, {}}; }
// Red stays in the high byte here, so ff8000 is expected as 0xFF8000, whereas the inline text
// colours swap red and blue.
Want Background(int64_t colour) { return {OP_BGCOLOR, {{"colour", colour}}, {}}; }
// Direction codes are 0 for d, 1 for u, 2 for r and 3 for l. The two numbers are signed: -5 stays
// -5, a word gives 0 and 99999999999 is held at 2147483647.
Want Scroll(int64_t direction, int64_t first, int64_t second) {
  return {OP_SCR, {{"direction", direction}, {"first", first}, {"second", second}}, {}};
}
}  // namespace

using EffectsTest = CommandTest;

// Durations keep only their low 16 bits, so -5 becomes 65531 and 70000 becomes 4464. The two
// commands differ on a word that is no number: &FI reads it as 0, &FO falls back to 750.
TEST_F(EffectsTest, Fades) {
  // Expected ahead of the duration in the &FO cases only; &FI writes no such record.
  const Want sync = SyncRec();
  CheckLines({
      LINE_CASE("&FI", {DurationRec(750), FadeIn()}),
      LINE_CASE("&FI 300", {DurationRec(300), FadeIn()}),
      LINE_CASE("&fi slow", {DurationRec(0), FadeIn()}),  // read whatever the token is
      LINE_CASE("&FI -5", {DurationRec(0xFFFB), FadeIn()}),
      LINE_CASE("&FI 70000", {DurationRec(70000 & 0xFFFF), FadeIn()}),
      LINE_CASE("&FO", {sync, DurationRec(750), FadeOut(0)}),
      LINE_CASE("&FO white 1000", {sync, DurationRec(1000), FadeOut(0xFFFFFF)}),
      LINE_CASE("&FO WHITE", {sync, DurationRec(750), FadeOut(0xFFFFFF)}),
      LINE_CASE("&FO Black 200", {sync, DurationRec(200), FadeOut(0)}),
      LINE_CASE("&FO white fast", {sync, DurationRec(750), FadeOut(0xFFFFFF)}),
      LINE_CASE("&FO 400", {sync, DurationRec(400), FadeOut(0)}),
      // Another word is the duration candidate itself, and not a number.
      LINE_CASE("&FO RED 500", {sync, DurationRec(750), FadeOut(0)}),
  });
}

// Effect 90 is the t or tate shake, 91 the y or yoko shake and 92 the flash. A shake without a
// duration takes 500, a flash 750, and a negative shake duration is refused, not wrapped as in
// &FI.
TEST_F(EffectsTest, FlashAndShake) {
  const Want wide = SyncWideRec();
  // An unknown direction and an unusable duration share this message.
  const std::string bad = "0　&Shak : 存在しないパラメーターです";
  CheckLines({
      LINE_CASE("&FLASH", {wide, DurationRec(750), EffectRec(92)}),
      LINE_CASE("&flash 100", {wide, DurationRec(100), EffectRec(92)}),
      LINE_CASE("&FLASH quick", {wide, DurationRec(0), EffectRec(92)}),
      LINE_CASE("&SHAK t", {wide, DurationRec(500), EffectRec(90)}),
      LINE_CASE("&SHAK yoko 300", {wide, DurationRec(300), EffectRec(91)}),
      LINE_CASE("&shak TATE 20", {wide, DurationRec(20), EffectRec(90)}),
      LINE_CASE("&SHAK Y", {wide, DurationRec(500), EffectRec(91)}),
      // Errors after record 64 leave records 39 and 60 with zero payloads.
      LINE_CASE("&SHAK x 300", {wide, DurationRec(0), EffectRec(0)}, {bad}),
      LINE_CASE("&SHAK t fast", {wide, DurationRec(0), EffectRec(0)}, {bad}),
      LINE_CASE("&SHAK t -5", {wide, DurationRec(0), EffectRec(0)}, {bad}),
      LINE_CASE("&SHAK", {wide}, {"0　&Shak : パラメータが少なすぎます"}),
  });
}

// A wrong &SCR line is refused before anything is written, unlike &SHAK, which leaves records
// behind.
TEST_F(EffectsTest, BackgroundColourAndScroll) {
  CheckLines({
      LINE_CASE("&BGCOLOR FFFFFF", {Background(0xFFFFFF)}),
      LINE_CASE("&bgcolor 0x00ff00", {Background(0xFF00)}),
      LINE_CASE("&BGCOLOR ff8000zz", {Background(0xFF8000)}),
      LINE_CASE("&BGCOLOR zz", {Background(0)}),  // no hexadecimal digit at all
      LINE_CASE("&BGCOLOR", {}, {"0　&BgColor : パラメータが少なすぎます"}),
      LINE_CASE("&SCR u 10 20", {Scroll(1, 10, 20)}),
      LINE_CASE("&scr D -5 abc", {Scroll(0, -5, 0)}),
      LINE_CASE("&SCR R 1 2", {Scroll(2, 1, 2)}),
      LINE_CASE("&SCR l 99999999999 2", {Scroll(3, 2147483647, 2)}),
      LINE_CASE("&SCR u 10", {}, {"0　&Scr : パラメータの数が違います"}),
      LINE_CASE("&SCR u 1 2 3", {}, {"0　&Scr : パラメータの数が違います"}),
      LINE_CASE("&SCR x 1 2", {}, {"0　&scr : 存在しないパラメーターです"}),
  });
}
