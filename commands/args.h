// Reading the parameters of a command line: the tokens after the command
// word, numbers, defaults and keyword tables. Parameters count from 1; the
// command word itself is token 0.
#pragma once
#include <cstdint>

#include "core/message_ids.h"

struct Token;

// The index-th token of the current line (0 = command word), or null when the
// line has fewer tokens.
Token *Args_Token(int index);
// The text of parameter index, or null when it is missing.
const char *Args_Text(int index);
// The same, but the empty text of the line's end when it is missing: behind
// &IF a count check passes on the whole line, and the handler then reads it.
const char *Args_TextOrEmpty(int index);
// Number of parameters after the command word. Behind &IF ... THEN these
// are the guarded statement's own; Token_GetCount still covers the whole
// line, for the count checks that are made on the whole line.
int Args_Count();
// The first parameter past the most a command takes, which a message about
// too many parameters points at; null when there are not that many (the
// message then points at the command word).
Token *Args_Extra(int most);
// Whether the token exists and is a number token.
bool Args_IsNumber(const Token *token);
// Parameter index as a number when it is a number token, else fallback.
int32_t Args_NumberOr(int index, int32_t fallback);
// Parameter index read as a decimal number whatever its type (a word gives 0),
// fallback when it is missing.
int32_t Args_ValueOr(int index, int32_t fallback);
// As Args_ValueOr, and writes the uncounted notice when it is missing.
int32_t Args_ValueOrNotice(int index, int32_t fallback, Message notice);
// Position of text in a null-ended keyword table, compared without regard to
// case; -1 for a null text or no match.
int Args_Keyword(const char *text, const char *const *table);
// 1 for ON, 0 for OFF, -1 for anything else (or null).
int Args_OnOff(const char *text);
