#include "flow/expr.h"

#include <cstdint>

#include "core/code.h"
#include "core/error.h"
#include "core/report.h"
#include "core/session.h"
#include "flow/messages.h"
#include "platform/cp932.h"
#include "scenac.h"
#include "source/token.h"

namespace {
ExprWalk &Walk() { return Session().expr; }

// The operator levels from the innermost (multiplicative) outwards; each
// accepts the codes of its row.
const int kLevels[][4] = {
    {TK_MUL, TK_DIV, TK_MOD, 0}, {TK_PLUS, TK_MINUS, 0, 0}, {TK_GT, TK_LT, TK_GE, TK_LE},
    {TK_EQ, TK_NE, 0, 0},        {TK_AND, 0, 0, 0},         {TK_OR, 0, 0, 0},
};
const int kLevelCount = sizeof kLevels / sizeof kLevels[0];

bool AtEnd() { return Token_IsEnd(Walk().at) || Walk().at == Walk().stop; }

bool LevelAccepts(int level, int type) {
  for (int code : kLevels[level])
    if (code != 0 && code == type) return true;
  return false;
}

void Expr_Primary() {
  if (AtEnd()) return;
  ExprWalk &walk = Walk();
  const Token *at = walk.at;
  if (at->type == TK_NUMBER) {
    Rpn_AppendNumber(&walk.rpn, Cp932_Atoi(at->text));
  } else if (at->type == TK_WORD) {
    int32_t *cell = Flag_GetVal(at->text);
    if (CompileListener *listener = Compile_Listener()) listener->FlagUsed(at->text, Report_Token(at), FLAG_READ);
    if (!cell) Error_PrintOn(at, MSG_FLAG_NOT_REGISTERED, at->text);
    Rpn_AppendFlag(&walk.rpn, cell);
  } else {
    return;
  }
  walk.at = at->next;
}

void Expr_Level(int level) {
  if (level < 0) {
    Expr_Primary();
    return;
  }
  Expr_Level(level - 1);
  while (!AtEnd() && LevelAccepts(level, Walk().at->type)) {
    Expr_PushOperator(Walk().at->type);
    Walk().at = Walk().at->next;
    Expr_Level(level - 1);
  }
}
}  // namespace

void Expr_PushOperator(int op) { Rpn_PushOperator(&Walk().rpn, op, Expr_Precedence(op)); }

const RpnItem *Expr_Compile(const Token *first, const Token *stop) {
  ExprWalk &walk = Walk();
  Rpn_Reset(&walk.rpn);
  walk.at = first;
  walk.stop = stop;
  Expr_Level(kLevelCount - 1);
  if (!AtEnd()) Error_PrintOn(walk.at, MSG_EXPR_BAD_OPERATOR);
  return Rpn_Finish(&walk.rpn);
}

void Expr_Emit(const RpnItem *items) {
  for (; items->kind != RPN_END; ++items) {
    // The engine reads the cell through a 32-bit address; the flag table
    // keeps its cells below 4 GiB.
    uint32_t cell = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(items->cell));
    Code_Emit(OP_ITEM, {items->kind, items->op, items->number, static_cast<int32_t>(cell)});
  }
  Code_Emit(OP_ITEM, {RPN_END});
}
