#include "commands/textwindow.h"

#include "commands/args.h"
#include "commands/messages.h"
#include "core/code.h"
#include "core/error.h"
#include "core/records.h"
#include "core/report.h"
#include "core/session.h"
#include "platform/cp932.h"
#include "source/token.h"
#include "text/dialogue.h"

namespace {
const char *const kTextModes[] = {"SLOW", "NORMAL", "SYNC", nullptr};
const char *const kFontPositions[] = {"LEFT_TOP",    "LEFT_CENTER", "LEFT_DOWN",    "CENTER_TOP", "CENTER",
                                      "CENTER_DOWN", "RIGHT_TOP",   "RIGHT_CENTER", "RIGHT_DOWN", nullptr};
const char *const kCharModes[] = {"BUST_UP", "SYNC", "MANUAL", nullptr};
const char *const kShowHide[] = {"SHOW", "HIDE", nullptr};

enum {
  kTextSpeedNormal = -1,
  kFontSizeNormal = 15,
  // The engine counts font sizes from 2: the script's 17 is the stored 15.
  kFontSizeBase = 2,
  kFontPositionDefault = 0,  // LEFT_TOP
  kCharModeDefault = 1,      // SYNC
  kObjectArguments = 4,
};

// The token after the command word: the end sentinel when there is none.
// Lines cut by &IF keep the whole line's count, so handlers that check the
// count may still meet the sentinel here and read its empty text.
Token *Argument() { return Token_GetTop()->next; }

bool IsWord(const Token *token) { return token->type == TK_WORD; }
}  // namespace

void Cmd_TEXTMODE() {
  Token *mode = Argument();
  if (Token_IsEnd(mode)) {
    Error_PrintOn(mode, MSG_TEXTMODE_TOO_FEW);
    return;
  }
  // An unknown mode leaves the record behind with SLOW.
  uint8_t *record = Record_TextMode(0);
  if (!record) return;
  int value = Args_Keyword(mode->text, kTextModes);
  if (value < 0) {
    Error_PrintOn(mode, MSG_TEXTMODE_UNKNOWN);
    return;
  }
  Code_Set(record, RECORD_FIELD(OP_TEXTMODE, mode), value);
}

void Cmd_TEXTSPEED() {
  if (Token_GetCount() < 2) {
    Error_PrintOn(Argument(), MSG_TEXTSPEED_TOO_FEW);
    return;
  }
  if (!Record_TextSpeedMode(0)) return;
  uint8_t *record = Code_Emit(OP_TEXTSPEED);
  if (!record) return;
  Token *speed = Argument();
  if (!IsWord(speed)) {
    Code_Set(record, RECORD_FIELD(OP_TEXTSPEED, speed), Cp932_Atoi(speed->text));
    return;
  }
  if (!Cp932_EqualNoCase(speed->text, "NORMAL")) {
    Error_PrintOn(speed, MSG_TEXTSPEED_UNKNOWN, speed->text);
    return;
  }
  Code_Set(record, RECORD_FIELD(OP_TEXTSPEED, speed), kTextSpeedNormal);
}

void Cmd_FONTSIZE() {
  Token *size = Argument();
  if (Token_IsEnd(size)) {
    Record_FontSize(kFontSizeNormal);
    Error_NoticeOn(size, MSG_FONTSIZE_DEFAULT);
    return;
  }
  if (IsWord(size)) {
    if (Cp932_EqualNoCase(size->text, "NORMAL"))
      Record_FontSize(kFontSizeNormal);
    else
      Error_PrintOn(size, MSG_FONTSIZE_BAD_OPTION);
    return;
  }
  // Signs and other tokens are neither a size nor a keyword: nothing at all.
  if (size->type == TK_NUMBER) Record_FontSize(Cp932_Atoi(size->text) - kFontSizeBase);
}

void Cmd_FONTPOSITION() {
  Token *position = Argument();
  if (Token_IsEnd(position)) {
    Record_FontPosition(kFontPositionDefault);
    Error_NoticeOn(position, MSG_FONTPOSITION_DEFAULT);
    return;
  }
  if (!IsWord(position)) {
    Error_PrintOn(position, MSG_FONTPOSITION_NOT_WORD);
    return;
  }
  int value = Args_Keyword(position->text, kFontPositions);
  if (value < 0) {
    Error_PrintOn(position, MSG_FONTPOSITION_UNKNOWN);
    return;
  }
  Record_FontPosition(value);
}

void Cmd_CHARMODE() {
  Token *mode = Argument();
  if (Token_IsEnd(mode)) {
    Code_Emit(OP_CHARMODE, {kCharModeDefault});
    Error_NoticeOn(mode, MSG_CHARMODE_DEFAULT);
    return;
  }
  int value = IsWord(mode) ? Args_Keyword(mode->text, kCharModes) : -1;
  if (value < 0) {
    Error_PrintOn(mode, MSG_CHARMODE_UNKNOWN);
    return;
  }
  Code_Emit(OP_CHARMODE, {value});
}

void Cmd_MWC() {
  Token *name = Argument();
  if (Token_IsEnd(name)) {
    Error_PrintOn(name, MSG_MWC_MISSING);
    return;
  }
  uint8_t *record = Record_WindowName(name->text);
  if (record && Compile_Wants(REPORT_WANTS_ASSETS))
    Report_Asset(ASSET_WINDOW, Code_Read16(record + RECORD_STRING(OP_MWC, name).lengthOffset), name);
}

void Cmd_OB() {
  Token *name = Argument();
  if (Token_CountRest(name) != kObjectArguments) {
    Error_PrintOn(Args_Extra(kObjectArguments), MSG_OB_COUNT);
    return;
  }
  uint8_t *record = Code_Emit(OP_OB);
  if (!record) return;
  // The stored length is what the append returned, so a string refused for
  // want of room never leaves a length that points past the code.
  int stored = Code_PutString(record, RECORD_STRING(OP_OB, name), name->text);
  if (Compile_Wants(REPORT_WANTS_ASSETS)) Report_Asset(ASSET_OBJECT, stored, name);
  Token *first = name->next;
  Token *second = first->next;
  Token *visibility = second->next;
  Code_Set(record, RECORD_FIELD(OP_OB, n1), Cp932_Atoi(first->text));
  Code_Set(record, RECORD_FIELD(OP_OB, n2), Cp932_Atoi(second->text));
  int hide = Args_Keyword(visibility->text, kShowHide);
  if (hide < 0) {
    Error_PrintOn(visibility, MSG_OB_BAD_OPTION);  // the record stays with SHOW
    return;
  }
  Code_Set(record, RECORD_FIELD(OP_OB, hide), hide);
}

void Cmd_MW() {
  Token *state = Argument();
  if (Token_IsEnd(state)) {
    Error_PrintOn(state, MSG_MW_TOO_FEW);
    return;
  }
  int on = Args_OnOff(state->text);
  if (on < 0) {
    Error_PrintOn(state, MSG_MW_BAD_PARAMETER);
    return;
  }
  Code_Emit(OP_MW, {on});
}

// The command word doubles as the inline colour command of text lines, so
// the whole line goes to the text compiler; the line opens no text block.
void Cmd_COLOR() {
  if (Dialogue_CompileText(Token_GetTop(), 0)) Code_Emit(OP_LINE_END);
}
