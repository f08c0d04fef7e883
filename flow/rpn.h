// Postfix items of an integer expression, shared by the compiler over
// tokens (expr) and the one over characters (cond). Each compiler owns its
// own builder: an operator stack and an item array of 50 entries.
#pragma once
#include "flow/walks.h"

void Rpn_Reset(RpnBuilder *b);
// Appends one item; beyond the array's room (the last slot is kept for the
// end item) it reports once per expression and drops the item.
void Rpn_AppendNumber(RpnBuilder *b, int32_t value);
void Rpn_AppendFlag(RpnBuilder *b, int32_t *cell);
void Rpn_AppendOperator(RpnBuilder *b, int32_t op);
// The one-pop rule: an operator of higher precedence than the top is
// pushed; otherwise exactly the top is popped into the items first.
void Rpn_PushOperator(RpnBuilder *b, int32_t op, int precedence);
// Pops what is left on the stack into the items, appends the end item and
// returns the items.
const RpnItem *Rpn_Finish(RpnBuilder *b);

// The precedence of an operator code; -1 for a code that is no operator.
int Expr_Precedence(int code);
