#include "commands/character.h"

#include <cstring>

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
enum { POSITION_DEFAULT = 6, POSITION_NONE = 0 };

bool IsPosition(const Token *token) { return Char_ParsePosition(token->text) != -1; }

// The position and the optional third name from the tokens after name 2.
void PlaceCharacter(uint8_t *record, Token *rest) {
  int n = rest ? Token_CountRest(rest) : 0;
  if (n == 0 || Args_IsNumber(rest)) {
    Code_Set(record, RECORD_FIELD(OP_CHAR, position), POSITION_DEFAULT);
    return;
  }
  if (n >= 4) return;  // too many words: position 0, no name 3, no message
  Token *second = rest->next;
  if (n < 3 && IsPosition(rest)) {
    Code_Set(record, RECORD_FIELD(OP_CHAR, position), Char_ParsePosition(rest->text));
    return;
  }
  int stored = Code_PutString(record, RECORD_STRING(OP_CHAR, name3), rest->text);
  if (Compile_Wants(REPORT_WANTS_ASSETS)) Report_Asset(ASSET_FACE, stored, rest);
  int position = POSITION_DEFAULT;
  if (n == 2 && IsPosition(second)) position = Char_ParsePosition(second->text);
  // With three words the second is taken as the position whatever it is.
  if (n == 3) position = Char_ParsePosition(second->text);
  Code_Set(record, RECORD_FIELD(OP_CHAR, position), position);
}
}  // namespace

int Char_ParsePosition(const char *text) {
  if (Cp932_EqualNoCase(text, "cb")) return 4;
  if (strlen(text) != 1) return -1;
  static const char *const kSingle[] = {"l", "r", "c", "b", nullptr};
  static const int kCodes[] = {1, 2, 3, 5};
  int i = Args_Keyword(text, kSingle);
  return i < 0 ? -1 : kCodes[i];
}

void Cmd_CHAR() {
  if (Token_GetCount() < 3) {
    Error_PrintOn(Args_Token(2), MSG_CHAR_TOO_FEW);
    return;
  }
  Record_Sync();
  uint8_t *record = Code_Emit(OP_CHAR);
  if (!record) return;
  // The count check passes on a whole line behind &IF: a name may be missing.
  for (int i = 1; i <= 2; ++i) {
    const OpStringRef field = i == 1 ? RECORD_STRING(OP_CHAR, name1) : RECORD_STRING(OP_CHAR, name2);
    int stored = Code_PutString(record, field, Args_TextOrEmpty(i));
    const Token *name = Args_Token(i);
    if (name && Compile_Wants(REPORT_WANTS_ASSETS)) Report_Asset(ASSET_FACE, stored, name);
  }
  PlaceCharacter(record, Args_Token(3));
}

void Cmd_CHARCLEAR() {
  Record_Sync();
  // An unknown word gives -1, stored as 0xFFFF, without a message.
  const char *word = Args_Text(1);
  Record_Position(word ? Char_ParsePosition(word) : POSITION_NONE);
}
