// Postfix items of an integer expression, shared by the compiler over
// tokens (expr) and the one over characters (cond). Each compiler owns its
// own builder: an operator stack and an item array of 50 entries.
#pragma once
#include <cstdint>

enum RpnKind { RPN_EMPTY = 0, RPN_NUMBER = 1, RPN_FLAG = 2, RPN_OPERATOR = 3, RPN_END = -1 };

struct RpnItem {
  int32_t kind;
  int32_t op;      // operator code (the token type), else 0
  int32_t number;  // a number's value, else 0
  int32_t *cell;   // a flag's value cell, else null
};

enum { RPN_CAPACITY = 50 };

struct RpnBuilder {
  RpnItem stack[RPN_CAPACITY];
  int stackCount;
  RpnItem items[RPN_CAPACITY];  // the end item included
  int itemCount;
  bool overflowReported;
};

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
