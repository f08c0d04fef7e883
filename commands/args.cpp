/*
 * Finds parameters by walking the current line's tokens afresh on each call, keeping no state. The
 * text and number readers build on Args_Token, so a missing parameter reaches them as null and
 * becomes an empty text or the fallback.
 */
#include "commands/args.h"

#include "core/error.h"
#include "platform/cp932.h"
#include "source/token.h"

Token *Args_Token(int index) {
  Token *token = Token_GetTop();
  // Stops at the end token, so an index past the line cannot run beyond it.
  for (int i = 0; i < index && token && !Token_IsEnd(token); ++i) token = token->next;
  if (!token || Token_IsEnd(token)) return nullptr;
  return token;
}

const char *Args_Text(int index) {
  Token *token = Args_Token(index);
  return token ? token->text : nullptr;
}

const char *Args_TextOrEmpty(int index) {
  const char *text = Args_Text(index);
  return text ? text : "";
}

int Args_Count() {
  int count = Token_CountRest(Token_GetTop()) - 1;
  return count > 0 ? count : 0;
}

// With most = 3 this asks for token 4, the first one too many.
Token *Args_Extra(int most) { return Args_Token(most + 1); }

bool Args_IsNumber(const Token *token) { return token && token->type == TK_NUMBER; }

int32_t Args_NumberOr(int index, int32_t fallback) {
  Token *token = Args_Token(index);
  return Args_IsNumber(token) ? Cp932_Atoi(token->text) : fallback;
}

int32_t Args_ValueOr(int index, int32_t fallback) {
  const char *text = Args_Text(index);
  return text ? Cp932_Atoi(text) : fallback;
}

int32_t Args_ValueOrNotice(int index, int32_t fallback, Message notice) {
  const char *text = Args_Text(index);
  if (text) return Cp932_Atoi(text);
  Error_NoticeMessage(notice, Token_GetTop());  // the parameter is missing
  return fallback;
}

int Args_Keyword(const char *text, const char *const *table) {
  if (!text) return -1;
  for (int i = 0; table[i]; ++i)
    if (Cp932_EqualNoCase(text, table[i])) return i;
  return -1;
}

int Args_OnOff(const char *text) {
  // The order matters: the index found is the result, OFF 0 and ON 1.
  static const char *const kOffOn[] = {"OFF", "ON", nullptr};
  return Args_Keyword(text, kOffOn);
}
