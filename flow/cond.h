// The condition compiler over characters: the per-entry conditions of the
// conditional jump lists, such as a==1&&b<3, into the same postfix items
// as the expression compiler (emit them with Expr_Emit).
#pragma once
#include "flow/rpn.h"

// The items of text, ending with RPN_END, valid until the next call.
const RpnItem *Cond_Compile(const char *text);
// The list token and the place in its text that the next condition was read
// from, so its flags are reported where they are written (null: unknown).
struct Token;
void Cond_SetSource(const Token *list, const char *from);
