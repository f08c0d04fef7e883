#include "commands/sound.h"

#include <cstdio>
#include <cstring>

#include "commands/args.h"
#include "commands/messages.h"
#include "core/code.h"
#include "core/session.h"
#include "core/error.h"
#include "core/records.h"
#include "core/report.h"
#include "platform/cp932.h"
#include "source/token.h"

namespace {
const char *const kLoopOnOff[] = {"ON", "OFF", nullptr};  // ON loops: it stores 0

enum { kDefaultFade = 1500 };

// The token after the command word: the end sentinel when there is none.
// Lines cut by &IF keep the whole line's count, so a count check can pass
// and still leave the sentinel, with its empty text, here.
Token *Argument() { return Token_GetTop()->next; }

// Reads the "(word)" form of a voice option; false when the ")" is missing.
bool IsStopOption(const char *option, bool *stop) {
  const char *inner = option + 1;
  const char *close = strchr(inner, ')');  // ")" is never a trail byte
  if (!close) return false;
  size_t n = static_cast<size_t>(close - inner);
  *stop = n == 4 && Cp932_EqualNoCaseN(inner, "STOP", n);
  return true;
}
}  // namespace


void Cmd_SOUND() {
  if (Token_GetCount() != 2) {
    Error_PrintOn(Args_Extra(1), MSG_SOUND_COUNT);
    return;
  }
  uint8_t *record = Code_Emit(OP_SOUND, {Cp932_Atoi(Argument()->text)});
  if (record && Compile_Wants(REPORT_WANTS_ASSETS)) {
    // The number as the record holds it.
    char number[8];
    snprintf(number, sizeof number, "%u", static_cast<unsigned>(Code_Read16(record + 4)));
    Report_AssetAt(ASSET_MUSIC, 1, number, Report_Token(Argument()));
  }
}

void Cmd_SOUNDSTOP() {
  uint8_t *record = Code_Emit(OP_SOUNDSTOP);
  if (!record) return;
  Token *keyword = Argument();
  if (Token_IsEnd(keyword)) {
    Code_Set(record, RECORD_FIELD(OP_SOUNDSTOP, fade), kDefaultFade);
    return;
  }
  if (!Cp932_EqualNoCase(keyword->text, "FO")) {
    Error_PrintOn(keyword, MSG_SOUNDSTOP_BAD_OPTION);
    return;
  }
  Token *fade = keyword->next;
  if (Token_IsEnd(fade)) {
    Code_Set(record, RECORD_FIELD(OP_SOUNDSTOP, fade), kDefaultFade);
  } else if (fade->type == TK_NUMBER) {
    Code_Set(record, RECORD_FIELD(OP_SOUNDSTOP, fade), Cp932_Atoi(fade->text));
  } else {
    Error_PrintOn(fade, MSG_SOUNDSTOP_NOT_NUMBER);  // the record stays with 0
  }
}

void Cmd_SOUND_CTRL() {
  if (Token_GetCount() < 3) {
    Error_PrintOn(Argument(), MSG_SOUND_CTRL_TOO_FEW);
    return;
  }
  Token *keyword = Argument();
  if (!Cp932_EqualNoCase(keyword->text, "LOOP")) {
    Error_PrintOn(keyword, MSG_SOUND_CTRL_BAD_OPTION);
    return;
  }
  uint8_t *record = Record_SoundLoop(0);
  if (!record) return;
  int loopOff = Args_Keyword(keyword->next->text, kLoopOnOff);
  if (loopOff < 0) {
    Error_PrintOn(keyword->next, MSG_SOUND_CTRL_BAD_PARAMETER);  // the record stays with ON
    return;
  }
  Code_Set(record, RECORD_FIELD(OP_SOUND_CTRL, loopOff), loopOff);
}

void Cmd_SE() {
  if (Token_GetCount() < 2) {
    Error_PrintOn(Argument(), MSG_SE_MISSING);
    return;
  }
  int stored = Code_PutString(Code_Emit(OP_SE), RECORD_STRING(OP_SE, file), Argument()->text);
  if (Compile_Wants(REPORT_WANTS_ASSETS)) Report_Asset(ASSET_SOUND_EFFECT, stored, Argument());
}

// The voice opens the next text block itself (record 57), so that block
// must not write its own.
void Cmd_VOICE() {
  Session().statement.voicePending = true;
  Code_Emit(OP_BLOCK_OPEN);
  uint8_t *record = Code_Emit(OP_VOICE);
  if (!record) return;
  Token *voice = Argument();
  if (Token_CountRest(voice) < 2) {
    Error_PrintOn(voice, MSG_VOICE_TOO_FEW);
    return;
  }
  Token *option = voice->next;
  // The first argument's string comes first although its length sits
  // behind the second's; the table lists the strings in code order.
  int stored = Code_PutString(record, RECORD_STRING(OP_VOICE, voice), voice->text);
  if (Compile_Wants(REPORT_WANTS_ASSETS)) Report_Asset(ASSET_VOICE, stored, voice);
  Code_PutString(record, RECORD_STRING(OP_VOICE, option), option->text);
  if (option->text[0] != '(') return;
  bool stop = false;
  if (!IsStopOption(option->text, &stop)) {
    Error_PrintOn(option, MSG_VOICE_UNCLOSED);
    return;
  }
  if (!stop) {
    Error_PrintOn(option, MSG_VOICE_BAD_OPTION);
    return;
  }
  Code_Set(record, RECORD_FIELD(OP_VOICE, stop), 1);
}
