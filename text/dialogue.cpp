// Placeholder until text lines are compiled: every text line is reported,
// never silently dropped.
#include "text/dialogue.h"

#include "core/error.h"
#include "core/messages.h"

void Dialogue_CompileLine() { Error_Print(MSG_NOT_SUPPORTED_YET, Token_GetTop()->text); }

int Dialogue_CompileText(Token *token, int) {
  Error_Print(MSG_NOT_SUPPORTED_YET, token->text);
  return 0;
}
