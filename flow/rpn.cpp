/*
 * Turns operands and operators, handed over in reading order, into a postfix item array. Operands
 * go straight to the items, while operators wait on a stack until one of no higher precedence
 * arrives or Rpn_Finish drains them. All state is in the caller's builder, which needs Rpn_Reset
 * before each expression.
 */
#include "flow/rpn.h"

#include "core/error.h"
#include "flow/messages.h"
#include "source/token.h"

namespace {
void Rpn_Append(RpnBuilder *b, RpnItem item) {
  if (b->itemCount >= RPN_CAPACITY - 1) {
    if (!b->overflowReported) Error_Print(MSG_EXPR_TOO_MANY_ITEMS, RPN_CAPACITY - 1);
    b->overflowReported = true;
    return;
  }
  b->items[b->itemCount++] = item;
}

RpnItem Rpn_Pop(RpnBuilder *b) {
  if (b->stackCount == 0) {
    Error_Print(MSG_STACK_EMPTY);
    return RpnItem{};
  }
  RpnItem top = b->stack[--b->stackCount];
  b->stack[b->stackCount] = RpnItem{};
  return top;
}

void Rpn_PopToItems(RpnBuilder *b) {
  RpnItem top = Rpn_Pop(b);
  // An empty stack yields a zeroed item of kind RPN_EMPTY, which is dropped here, so the items
  // never receive it.
  if (top.kind == RPN_OPERATOR) Rpn_AppendOperator(b, top.op);
}
}  // namespace

int Expr_Precedence(int code) {
  switch (code) {
    case TK_MUL:
    case TK_DIV:
    case TK_MOD: return 13;
    case TK_PLUS:
    case TK_MINUS: return 12;
    case TK_GT:
    case TK_LT:
    case TK_GE:
    case TK_LE: return 9;
    case TK_EQ:
    case TK_NE: return 8;
    case TK_AND: return 4;
    case TK_OR: return 3;
    default: return -1;
  }
}

// Only the counts: no item past them is ever read, and the arrays are
// large enough that clearing them would cost more than the expression.
void Rpn_Reset(RpnBuilder *b) {
  b->stackCount = 0;
  b->itemCount = 0;
  b->overflowReported = false;
}

void Rpn_AppendNumber(RpnBuilder *b, int32_t value) { Rpn_Append(b, RpnItem{RPN_NUMBER, 0, value, nullptr}); }

void Rpn_AppendFlag(RpnBuilder *b, int32_t *cell) { Rpn_Append(b, RpnItem{RPN_FLAG, 0, 0, cell}); }

void Rpn_AppendOperator(RpnBuilder *b, int32_t op) { Rpn_Append(b, RpnItem{RPN_OPERATOR, op, 0, nullptr}); }

void Rpn_PushOperator(RpnBuilder *b, int32_t op, int precedence) {
  if (b->stackCount >= RPN_CAPACITY) {
    Error_Print(MSG_STACK_OVER);
    return;
  }
  // At most one operator leaves: with + and * stacked, an incoming + (12) moves * (13) to the
  // items and leaves + + on the stack.
  if (b->stackCount > 0 && precedence <= Expr_Precedence(b->stack[b->stackCount - 1].op)) Rpn_PopToItems(b);
  b->stack[b->stackCount++] = RpnItem{RPN_OPERATOR, op, 0, nullptr};
}

const RpnItem *Rpn_Finish(RpnBuilder *b) {
  while (b->stackCount > 0) Rpn_PopToItems(b);
  // Needs no bounds check: Rpn_Append stops at 49 items, so index 49 is still free.
  b->items[b->itemCount++] = RpnItem{RPN_END, 0, 0, nullptr};
  return b->items;
}
