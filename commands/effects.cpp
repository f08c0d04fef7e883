#include "commands/effects.h"

#include "commands/args.h"
#include "commands/messages.h"
#include "core/code.h"
#include "core/error.h"
#include "core/records.h"
#include "platform/cp932.h"
#include "source/token.h"

namespace {
enum {
  DEFAULT_DURATION = 750,
  SHAKE_DURATION = 500,
  EFFECT_SHAKE_VERTICAL = 90,
  EFFECT_SHAKE_HORIZONTAL = 91,
  EFFECT_FLASH = 92,
  COLOUR_WHITE = 0xFFFFFF,
  COLOUR_BLACK = 0,
};

// The shake kind by the first byte of its word (TATE, t, Yoko...), or -1.
int32_t ShakeEffect(const char *word) {
  if (*word == 'T' || *word == 't') return EFFECT_SHAKE_VERTICAL;
  if (*word == 'Y' || *word == 'y') return EFFECT_SHAKE_HORIZONTAL;
  return -1;
}

// The shake duration; false when the word does not start with a digit.
bool ShakeDuration(int32_t *duration) {
  const char *word = Args_Text(2);
  if (!word) {
    *duration = SHAKE_DURATION;
    return true;
  }
  if (!Cp932_IsDigit(static_cast<unsigned char>(*word))) return false;
  *duration = Cp932_Atoi(word);
  return true;
}
}  // namespace

void Cmd_FI() {
  // The duration is read whatever the token is, so a word gives 0.
  Record_Duration(Args_ValueOr(1, DEFAULT_DURATION));
  Code_Emit(OP_FI);
}

void Cmd_FO() {
  static const char *const kColours[] = {"WHITE", "BLACK", nullptr};
  int32_t colour = COLOUR_BLACK;
  int32_t duration = DEFAULT_DURATION;
  if (Args_Count() >= 1) {
    int word = Args_Keyword(Args_Text(1), kColours);
    if (word == 0) colour = COLOUR_WHITE;
    // After a colour word the duration follows it; otherwise the first
    // parameter itself may be the duration. Other words are not reported.
    duration = Args_NumberOr(word < 0 ? 1 : 2, DEFAULT_DURATION);
  }
  Record_Sync();
  Record_Duration(duration);
  Code_Emit(OP_FO, {colour});
}

void Cmd_FLASH() {
  int32_t duration = Args_ValueOr(1, DEFAULT_DURATION);
  Record_SyncWide();
  Record_Duration(duration);
  Record_Effect(EFFECT_FLASH);
}

void Cmd_SHAK() {
  // Written before any check, so it stays even after an error.
  Record_SyncWide();
  if (Args_Count() < 1) {
    Error_PrintOn(Args_Token(1), MSG_SHAK_TOO_FEW);
    return;
  }
  int32_t effect = ShakeEffect(Args_TextOrEmpty(1));
  int32_t duration = 0;
  if (effect < 0 || !ShakeDuration(&duration)) {
    // Records 39 and 60 are left behind with zero payloads.
    Record_Duration(0);
    Record_Effect(0);
    Error_PrintOn(effect < 0 ? Args_Token(1) : Args_Token(2), MSG_SHAK_BAD_PARAMETER);
    return;
  }
  Record_Duration(duration);
  Record_Effect(effect);
}

void Cmd_BGCOLOR() {
  const char *text = Args_Text(1);
  if (!text) {
    Error_PrintOn(Args_Token(1), MSG_BGCOLOR_TOO_FEW);
    return;
  }
  uint32_t colour = 0;
  if (!Cp932_ScanHex(text, &colour)) colour = 0;  // no hexadecimal digit at all
  Code_Emit(OP_BGCOLOR, {static_cast<int32_t>(colour)});
}

void Cmd_SCR() {
  static const char *const kDirections[] = {"d", "u", "r", "l", nullptr};
  if (Args_Count() != 3) {
    Error_PrintOn(Args_Extra(3), MSG_SCR_COUNT);
    return;
  }
  int direction = Args_Keyword(Args_Text(1), kDirections);
  if (direction < 0) {
    Error_PrintOn(Args_Token(1), MSG_SCR_BAD_PARAMETER);
    return;
  }
  Code_Emit(OP_SCR, {direction, Args_ValueOr(2, 0), Args_ValueOr(3, 0)});
}
