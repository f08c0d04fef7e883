#include "flow/expr.h"

#include <cstdint>

#include "core/code.h"
#include "core/error.h"
#include "core/report.h"
#include "flow/messages.h"
#include "platform/cp932.h"
#include "scenac.h"
#include "source/token.h"

namespace {
RpnBuilder g_expr;
const Token *g_at;    // the token the walk looks at
const Token *g_stop;  // a token that counts as the end, or null

// The operator levels from the innermost (multiplicative) outwards; each
// accepts the codes of its row.
const int kLevels[][4] = {
    {TK_MUL, TK_DIV, TK_MOD, 0}, {TK_PLUS, TK_MINUS, 0, 0}, {TK_GT, TK_LT, TK_GE, TK_LE},
    {TK_EQ, TK_NE, 0, 0},        {TK_AND, 0, 0, 0},         {TK_OR, 0, 0, 0},
};
const int kLevelCount = sizeof kLevels / sizeof kLevels[0];

bool AtEnd() { return Token_IsEnd(g_at) || g_at == g_stop; }

bool LevelAccepts(int level, int type) {
  for (int code : kLevels[level])
    if (code != 0 && code == type) return true;
  return false;
}

void Expr_Primary() {
  if (AtEnd()) return;
  if (g_at->type == TK_NUMBER) {
    Rpn_AppendNumber(&g_expr, Cp932_Atoi(g_at->text));
  } else if (g_at->type == TK_WORD) {
    int32_t *cell = Flag_GetVal(g_at->text);
    if (CompileListener *listener = Compile_Listener())
      listener->FlagUsed(g_at->text, Report_Token(g_at), FLAG_READ);
    if (!cell) Error_Print(MSG_FLAG_NOT_REGISTERED, g_at->text);
    Rpn_AppendFlag(&g_expr, cell);
  } else {
    return;
  }
  g_at = g_at->next;
}

void Expr_Level(int level) {
  if (level < 0) {
    Expr_Primary();
    return;
  }
  Expr_Level(level - 1);
  while (!AtEnd() && LevelAccepts(level, g_at->type)) {
    Expr_PushOperator(g_at->type);
    g_at = g_at->next;
    Expr_Level(level - 1);
  }
}
}  // namespace

void Expr_PushOperator(int op) { Rpn_PushOperator(&g_expr, op, Expr_Precedence(op)); }

const RpnItem *Expr_Compile(const Token *first, const Token *stop) {
  Rpn_Reset(&g_expr);
  g_at = first;
  g_stop = stop;
  Expr_Level(kLevelCount - 1);
  if (!AtEnd()) Error_Print(MSG_EXPR_BAD_OPERATOR);
  return Rpn_Finish(&g_expr);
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
