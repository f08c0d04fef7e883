#include "commands/screens.h"

#include "commands/args.h"
#include "commands/messages.h"
#include "core/code.h"
#include "core/error.h"
#include "core/records.h"
#include "core/report.h"
#include "core/session.h"
#include "platform/cp932.h"
#include "source/token.h"

namespace {
const char *const kModes[] = {"TITLE", "HEARTH", "MOVE", "PLAN", "MOVIE", "SR", "DAY", "END", nullptr};

// The token after the command word: the end sentinel when there is none.
Token *Argument() { return Token_GetTop()->next; }

// Records 62, 70 and 72: one display element switched on (1) or off (0).
uint8_t *WriteSwitch(Op op, int on) { return Code_Emit(op, {on}); }

// The display switches: the record goes in before the word is checked, so
// an unknown word leaves it behind switched off.
template <Op kind>
void SwitchElement(Message tooFew, Message badWord) {
  Token *state = Argument();
  if (Token_IsEnd(state)) {
    Error_PrintMessage(tooFew, state);
    return;
  }
  uint8_t *record = WriteSwitch(kind, 0);
  if (!record) return;
  int on = Args_OnOff(state->text);
  if (on < 0) {
    Error_PrintMessage(badWord, state);
    return;
  }
  Code_Set(record, RECORD_FIELD(kind, on), on);
}
}  // namespace

void Cmd_SJ() {
  Token *mode = Argument();
  int index = mode->type == TK_WORD ? Args_Keyword(mode->text, kModes) : -1;
  if (index < 0) {
    Error_PrintOn(mode, MSG_SJ_UNKNOWN);
    return;
  }
  // The number is read whatever its token type: a word gives 0.
  if (!Token_IsEnd(mode->next)) Record_Effect(Cp932_Atoi(mode->next->text));
  Code_Emit(OP_SJ, {index});
}

void Cmd_CLOCK() { SwitchElement<OP_CLOCK>(MESSAGE(MSG_CLOCK_TOO_FEW), MESSAGE(MSG_CLOCK_BAD_PARAMETER)); }

void Cmd_STATE() { SwitchElement<OP_STATE>(MESSAGE(MSG_STATE_TOO_FEW), MESSAGE(MSG_STATE_BAD_PARAMETER)); }

void Cmd_ITEMLIST() {
  SwitchElement<OP_ITEMLIST>(MESSAGE(MSG_ITEMLIST_TOO_FEW), MESSAGE(MSG_ITEMLIST_BAD_PARAMETER));
}

void Cmd_TABLE() {
  Token *name = Argument();
  if (Token_IsEnd(name)) {
    Error_PrintOn(name, MSG_TABLE_TOO_FEW);
    return;
  }
  int stored = Code_PutString(Code_Emit(OP_TABLE), RECORD_STRING(OP_TABLE, name), name->text);
  if (Compile_Wants(REPORT_WANTS_ASSETS)) Report_Asset(ASSET_TABLE, stored, name);
}

// Parameters are not looked at.
void Cmd_PLAN() { Code_Emit(OP_PLAN); }
