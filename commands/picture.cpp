#include "commands/picture.h"

#include "commands/args.h"
#include "commands/messages.h"
#include "core/code.h"
#include "core/error.h"
#include "core/records.h"
#include "core/report.h"
#include "core/session.h"
#include "source/token.h"

namespace {
enum { PICTURE_KIND = 5, DEFAULT_DURATION = 750, DEFAULT_CG_H_NUMBER = 2500, NO_EFFECT = -1 };

// Record 2 or 3 with the file name (parameter 1) right behind it.
template <Op kind>
void EmitPicture() {
  uint8_t *record = Code_Emit(kind, {PICTURE_KIND});
  int stored = Code_PutString(record, RECORD_STRING(kind, file), Args_TextOrEmpty(1));
  const Token *file = Args_Token(1);
  if (file && Compile_Wants(REPORT_WANTS_ASSETS)) Report_Asset(kind == OP_CG ? ASSET_PICTURE : ASSET_BACKGROUND, stored, file);
}

// Records 39 and 60 from the optional effect and duration at parameters
// first and first + 1. wordEffect is the effect for a present effect
// parameter that is not a number.
void EmitTiming(int first, int32_t wordEffect) {
  int32_t effect = Args_Count() >= first ? Args_NumberOr(first, wordEffect) : NO_EFFECT;
  Record_Duration(Args_NumberOr(first + 1, DEFAULT_DURATION));
  Record_Effect(effect);
}
}  // namespace

void Cmd_CG() {
  if (Token_GetCount() < 2) {
    Error_PrintOn(Args_Token(1), MSG_CG_TOO_FEW);
    return;
  }
  Record_Sync();
  Record_Position(0);
  EmitPicture<OP_CG>();
  EmitTiming(2, 0);
}

void Cmd_CG_BG() {
  if (Token_GetCount() < 2) {
    Error_PrintOn(Args_Token(1), MSG_CG_BG_TOO_FEW);
    return;
  }
  Record_Sync();
  Record_Position(0);
  EmitPicture<OP_CG_BG>();
  // Unlike &CG, a word in place of the effect means no effect.
  EmitTiming(2, NO_EFFECT);
}

void Cmd_CG_ORG() {
  static const char *const kOrigins[] = {"u", "d", "l", "r", "c", nullptr};
  if (Token_CountRest(Token_GetTop()) < 3) {
    Error_PrintOn(Args_Token(2), MSG_CG_ORG_TOO_FEW);
    return;
  }
  // No record 64: the origin form does not wait for the previous picture.
  Record_Position(0);
  EmitPicture<OP_CG>();
  int origin = Args_Keyword(Args_Text(2), kOrigins);
  if (origin < 0) {
    Error_PrintOn(Args_Token(2), MSG_CG_ORG_NO_OPTION);
    return;
  }
  Code_Emit(OP_CG_ORG, {origin});
  EmitTiming(3, 0);
}

void Cmd_CG_H() {
  static const char *const kOptions[] = {"TD", "BU", nullptr};
  if (Token_GetCount() < 2) {
    Error_PrintOn(Args_Token(1), MSG_CG_TOO_FEW);  // shares the message of &CG
    return;
  }
  Record_Sync();
  Record_Position(0);
  EmitPicture<OP_CG>();
  uint8_t *record = Code_Emit(OP_CG_H);
  if (!record) return;
  // A missing or unknown option leaves record 44 behind with a zero payload.
  int option = Args_Keyword(Args_Text(2), kOptions);
  if (option < 0) {
    Error_PrintOn(Args_Token(2), MSG_CG_H_NO_OPTION);
    return;
  }
  Code_Set(record, RECORD_FIELD(OP_CG_H, option), option);
  Code_Set(record, RECORD_FIELD(OP_CG_H, number), Args_NumberOr(3, DEFAULT_CG_H_NUMBER));
}
