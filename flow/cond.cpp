#include "flow/cond.h"

#include <cstring>

#include "core/error.h"
#include "core/report.h"
#include "core/session.h"
#include "flow/messages.h"
#include "platform/cp932.h"
#include "scenac.h"
#include "source/preprocess.h"
#include "source/token.h"

namespace {
CondWalk &Walk() { return Session().cond; }

// The list's reading dropped the quotes of the condition's text: where its
// byte at offset stands in the list, those quotes stepped over.
const char *Cond_SourceAt(size_t offset) {
  const char *from = Walk().listFrom;
  for (;; ++from, --offset) {
    while (*from == '"') ++from;
    if (offset == 0 || *from == '\0') return from;
  }
}

// Whether the condition's text is the list's bytes from listFrom, quotes left out.
bool Cond_ReadFromList(const char *text) {
  const char *from = Walk().listFrom;
  for (; *text; ++text, ++from) {
    while (*from == '"') ++from;
    if (*from != *text) return false;
  }
  return true;
}

// The n bytes of the condition's text at `at`, where the list has them.
ReportSpan Cond_SourceSpan(const char *at, size_t n) {
  const CondWalk &walk = Walk();
  size_t offset = static_cast<size_t>(at - walk.text);
  const char *begin = Cond_SourceAt(offset);
  const char *end = n ? Cond_SourceAt(offset + n - 1) + 1 : begin;
  return Report_TokenPart(walk.list, begin, static_cast<size_t>(end - begin));
}

ReportSpan Cond_NameSpan(const char *name, const char *at, size_t n) {
  if (!Walk().listFrom) return Report_FindText(name);
  return Cond_SourceSpan(at, n);
}

// Where the walk stopped: the rest of the condition.
ReportSpan Cond_RestSpan() {
  const CondWalk &walk = Walk();
  if (!walk.listFrom || !Compile_Listener()) return Report_Line();
  return Cond_SourceSpan(walk.at, strlen(walk.at));
}

struct CondOperator {
  const char *text;
  int code;
};

// Two-character operators come first so that >= is not read as >.
const CondOperator kOperators[] = {
    {"==", TK_EQ}, {"!=", TK_NE}, {">=", TK_GE}, {"<=", TK_LE},  {"&&", TK_AND},
    {"||", TK_OR}, {">", TK_GT},  {"<", TK_LT},  {"+", TK_PLUS}, {"-", TK_MINUS},
    {"*", TK_MUL}, {"/", TK_DIV}, {"%", TK_MOD},
};

// Every operator is one or two characters: compared without a library call,
// as each operand is followed by a look at every level of operators.
const CondOperator *Cond_Operator(const char *p) {
  for (const CondOperator &op : kOperators)
    if (p[0] == op.text[0] && (op.text[1] == '\0' || p[1] == op.text[1])) return &op;
  return nullptr;
}

int Cond_OperatorCode(const char *p) {
  const CondOperator *op = Cond_Operator(p);
  return op ? op->code : -1;
}

int Cond_Precedence(const char *p) { return Expr_Precedence(Cond_OperatorCode(p)); }

// The operator levels from the innermost outwards, by operator code.
const int kLevels[][4] = {
    {TK_MUL, TK_DIV, TK_MOD, 0}, {TK_PLUS, TK_MINUS, 0, 0}, {TK_GE, TK_LE, TK_GT, TK_LT},
    {TK_EQ, TK_NE, 0, 0},        {TK_AND, 0, 0, 0},         {TK_OR, 0, 0, 0},
};
const int kLevelCount = sizeof kLevels / sizeof kLevels[0];

bool IsNameByte(unsigned char c) { return Cp932_IsAsciiAlpha(c) || c == '_'; }

constexpr size_t kNameMax = TOKEN_TEXT_MAX;

void Cond_Operand() {
  CondWalk &walk = Walk();
  walk.at = Line_SkipSpaces(walk.at);
  unsigned char c = static_cast<unsigned char>(*walk.at);
  if (c >= '0' && c <= '9') {
    Rpn_AppendNumber(&walk.rpn, Cp932_Atoi(walk.at));
    while (*walk.at >= '0' && *walk.at <= '9') ++walk.at;
  } else if (Cp932_IsAsciiAlpha(c)) {
    char name[kNameMax + 1];
    size_t n = 0;
    for (; IsNameByte(static_cast<unsigned char>(walk.at[n])); ++n)
      if (n < kNameMax) name[n] = walk.at[n];
    name[n < kNameMax ? n : kNameMax] = '\0';
    const char *at = walk.at;
    walk.at += n;
    // A name that is no flag would reach the code as address 0, which the
    // engine would read; it is reported as the token compiler reports it.
    int32_t *cell = Flag_GetVal(name);
    CompileListener *listener = Compile_Listener();
    ReportSpan span = listener ? Cond_NameSpan(name, at, n) : Report_Line();
    if (listener) listener->FlagUsed(name, span, FLAG_READ);
    if (!cell) Error_PrintAbout(span, name, MSG_FLAG_NOT_REGISTERED, name);
    Rpn_AppendFlag(&walk.rpn, cell);
  }
}

bool LevelAccepts(int level, int code) {
  for (int accepted : kLevels[level])
    if (accepted != 0 && accepted == code) return true;
  return false;
}

void Cond_PushOperator(const char *p) { Rpn_PushOperator(&Walk().rpn, Cond_OperatorCode(p), Cond_Precedence(p)); }

void Cond_Level(int level) {
  if (level < 0) {
    Cond_Operand();
    return;
  }
  Cond_Level(level - 1);
  while (*Walk().at && LevelAccepts(level, Cond_OperatorCode(Walk().at))) {
    Cond_PushOperator(Walk().at);
    Walk().at += strlen(Cond_Operator(Walk().at)->text);
    Cond_Level(level - 1);
  }
}
}  // namespace

void Cond_SetSource(const Token *list, const char *from) {
  Walk().list = list;
  Walk().listFrom = from;
}

const RpnItem *Cond_Compile(const char *text) {
  CondWalk &walk = Walk();
  Rpn_Reset(&walk.rpn);
  walk.at = text;
  walk.text = text;
  if (walk.listFrom && !Cond_ReadFromList(text)) walk.listFrom = nullptr;
  Cond_Level(kLevelCount - 1);
  if (*walk.at) Error_PrintAbout(Cond_RestSpan(), nullptr, MSG_COND_BAD_OPERATOR);
  return Rpn_Finish(&walk.rpn);
}
