// The expression compiler over tokens (the conditions of &IF, the values
// of &PARAMETER) and the emitter of item chains that both compilers use.
#pragma once
#include "flow/rpn.h"

struct Token;

// Compiles the tokens from first up to the end of the list, or up to stop
// when given (that token is not examined). The items end with RPN_END and
// stay valid until the next call.
const RpnItem *Expr_Compile(const Token *first, const Token *stop = nullptr);
// Appends one item record per item and then the end record.
void Expr_Emit(const RpnItem *items);
// Pushes an operator code on this compiler's stack by the one-pop rule.
void Expr_PushOperator(int op);
