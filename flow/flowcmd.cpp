#include "flow/flowcmd.h"

#include <cstdint>
#include <cstring>

#include "core/code.h"
#include "core/dispatch.h"
#include "core/error.h"
#include "core/report.h"
#include "core/session.h"
#include "flow/cond.h"
#include "flow/expr.h"
#include "flow/label.h"
#include "flow/messages.h"
#include "platform/cp932.h"
#include "scenac.h"
#include "source/token.h"
#include "state/flag.h"

namespace {
// The token after the command word (the end sentinel when there is none).
const Token *Command_Argument() { return Token_GetTop()->next; }

// One jump-list kind: its three records and how one entry is compiled.
struct JumpList {
  Op begin;
  Op entry;
  Op end;
  Message missingList;
  // Reads the entry at *p (inside the list token's text) and emits it;
  // false when the code buffer is full.
  bool (*compileEntry)(const Token *list, const char **p);
};

// An argument of the list token read from `from` into arg: where its text
// (without the quotes, which the reading drops) stands in the line.
ReportSpan ArgSpan(const Token *list, const char *from, const char *arg) {
  while (*from == '"') ++from;
  return Report_TokenPart(list, from, strnlen(arg, strlen(from)));
}

const ReportSpan kNoSpan = {REPORT_SCRIPT, -1, -1, 0};

bool Entry_Jump(const Token *list, const char **p) {
  char text[ARG_BUFFER_SIZE], arg[ARG_BUFFER_SIZE];
  *p = ArgList_Next(*p, text);
  uint8_t *record = Code_Emit(OP_JUMP);
  if (!record) return false;
  Code_PutString(record, RECORD_STRING(OP_JUMP, text), text);
  const char *from = *p;
  *p = ArgList_Next(*p, arg);
  Code_PutString(record, RECORD_STRING(OP_JUMP, label), arg);
  Label_Reference(arg, Code_FieldAddress(record, RECORD_FIELD(OP_JUMP, target)));
  if (Compile_Listener()) Report_LabelRef(LABELREF_JUMP, arg, ArgSpan(list, from, arg), record, text, nullptr);
  return true;
}

bool Entry_JumpText(const Token *list, const char **p) {
  char text[ARG_BUFFER_SIZE], arg[ARG_BUFFER_SIZE];
  *p = ArgList_Next(*p, text);
  uint8_t *record = Code_Emit(OP_JUMPTEXT);
  if (!record) return false;
  Code_PutString(record, RECORD_STRING(OP_JUMPTEXT, text), text);
  const char *from = *p;
  *p = ArgList_Next(*p, arg);
  Code_PutString(record, RECORD_STRING(OP_JUMPTEXT, target), arg);
  if (Compile_Listener())
    Report_ScriptRef(SCRIPTREF_JUMPTEXT, arg, ArgSpan(list, from, arg), nullptr, kNoSpan, text, nullptr);
  return true;
}

bool Entry_CJump(const Token *list, const char **p) {
  char text[ARG_BUFFER_SIZE], label[ARG_BUFFER_SIZE], arg[ARG_BUFFER_SIZE];
  *p = ArgList_Next(*p, text);
  uint8_t *record = Code_Emit(OP_CJUMP);
  if (!record) return false;
  Code_PutString(record, RECORD_STRING(OP_CJUMP, text), text);
  const char *from = *p;
  *p = ArgList_Next(*p, label);
  Label_Reference(label, Code_FieldAddress(record, RECORD_FIELD(OP_CJUMP, target)));
  Cond_SetSource(list, *p);
  *p = ArgList_Next(*p, arg);
  if (Compile_Listener()) Report_LabelRef(LABELREF_CJUMP, label, ArgSpan(list, from, label), record, text, arg);
  Expr_Emit(Cond_Compile(arg));
  Cond_SetSource(nullptr, nullptr);
  return true;
}

bool Entry_CJumpText(const Token *list, const char **p) {
  char text[ARG_BUFFER_SIZE], target[ARG_BUFFER_SIZE], arg[ARG_BUFFER_SIZE];
  *p = ArgList_Next(*p, text);
  uint8_t *record = Code_Emit(OP_CJUMPTEXT);
  if (!record) return false;
  Code_PutString(record, RECORD_STRING(OP_CJUMPTEXT, text), text);
  const char *from = *p;
  *p = ArgList_Next(*p, target);
  Code_PutString(record, RECORD_STRING(OP_CJUMPTEXT, target), target);
  Cond_SetSource(list, *p);
  *p = ArgList_Next(*p, arg);
  if (Compile_Listener()) Report_ScriptRef(SCRIPTREF_CJUMPTEXT, target, ArgSpan(list, from, target), nullptr, kNoSpan, text, arg);
  Expr_Emit(Cond_Compile(arg));
  Cond_SetSource(nullptr, nullptr);
  return true;
}

void JumpList_Compile(const JumpList &kind) {
  if (Token_GetCount() < 2) {
    Error_PrintMessage(kind.missingList, Token_GetTop());
    return;
  }
  const Token *list = Command_Argument();
  const char *p = list->text;
  if (*p != '(') {
    Error_PrintOn(list, MSG_LIST_NO_OPEN);
    return;
  }
  if (!Code_Emit(kind.begin)) return;
  ++p;
  while (*p != ')') {
    if (*p == '\0') {
      Error_PrintOn(list, MSG_LIST_NOT_CLOSED);
      return;
    }
    if (!kind.compileEntry(list, &p)) return;
  }
  Code_Emit(kind.end);
}

const Token *Token_FindThen(const Token *from) {
  for (const Token *t = from; !Token_IsEnd(t); t = t->next)
    if (Cp932_EqualNoCase(t->text, "THEN")) return t;
  return nullptr;
}

// The tokens of a condition joined by single spaces, cut to the buffer.
enum { CONDITION_TEXT_SIZE = 512 };
void Condition_Text(const Token *from, const Token *stop, char *out) {
  size_t n = 0;
  out[0] = '\0';
  for (const Token *t = from; t != stop && !Token_IsEnd(t); t = t->next) {
    size_t separator = n > 0 ? 1 : 0;
    // A full buffer has no room left, not a room that wraps around.
    if (n + separator >= CONDITION_TEXT_SIZE - 1) break;
    size_t room = CONDITION_TEXT_SIZE - 1 - n - separator;
    size_t len = Cp932_FitLength(t->text, strlen(t->text), room);
    if (len == 0) break;
    if (n > 0) out[n++] = ' ';
    memcpy(out + n, t->text, len);
    n += len;
    out[n] = '\0';
  }
}

uint32_t Address32(const void *p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }
}  // namespace

// Quotes are dropped; a two-byte character is copied whole unless its lead
// byte ends the text. What does not fit the buffer is cut at a character
// boundary, each further byte or pair reported.
const char *ArgList_Next(const char *position, char *buffer) {
  const char *p = position;
  size_t n = 0;
  bool full = false;
  while (*p && *p != ',' && *p != ')') {
    size_t len = (Cp932_IsLead(static_cast<unsigned char>(*p)) && p[1] != '\0') ? 2 : 1;
    if (*p == '"') {
      ++p;
      continue;
    }
    if (full || n + len > ARG_BUFFER_SIZE - 1) {
      full = true;
      Error_Print(MSG_ARG_TOO_LONG);
    } else {
      for (size_t i = 0; i < len; ++i) buffer[n++] = p[i];
    }
    p += len;
  }
  buffer[n] = '\0';
  if (*p == ',') ++p;
  return p;
}

void Cmd_WAIT() {
  const Token *arg = Command_Argument();
  if (arg->type != TK_NUMBER) {
    Error_PrintOn(arg, MSG_WAIT_NOT_NUMBER);
    return;
  }
  Code_Emit(OP_WAIT, {Cp932_Atoi(arg->text)});
}

void Cmd_GOTO() {
  if (Token_GetCount() < 2) {
    Error_PrintOn(Token_GetTop(), MSG_GOTO_NO_LABEL);
    return;
  }
  uint8_t *record = Code_Emit(OP_GOTO);
  if (!record) return;
  Label_Reference(Command_Argument()->text, Code_FieldAddress(record, RECORD_FIELD(OP_GOTO, target)));
  if (Compile_Listener())
    Report_LabelRef(LABELREF_GOTO, Command_Argument()->text, Report_Token(Command_Argument()), record, nullptr,
                    nullptr);
}

void Cmd_GOTOTEXT() {
  if (Token_GetCount() < 2) {
    Error_PrintOn(Token_GetTop(), MSG_GOTOTEXT_NO_FILE);
    return;
  }
  uint8_t *record = Code_Emit(OP_GOTOTEXT);
  if (!record) return;
  const Token *file = Command_Argument();
  // Behind &IF the count check passes on the whole line: the argument may
  // be the end sentinel, which has no successor.
  const Token *second = Token_IsEnd(file) ? file : file->next;
  Code_PutString(record, RECORD_STRING(OP_GOTOTEXT, file), file->text);
  Code_PutString(record, RECORD_STRING(OP_GOTOTEXT, second), second->text);
  if (Compile_Listener() && !Token_IsEnd(file)) {
    bool labelled = second->text[0] != '\0';
    Report_ScriptRef(SCRIPTREF_GOTOTEXT, file->text, Report_Token(file), labelled ? second->text : nullptr,
                     labelled ? Report_Token(second) : kNoSpan, nullptr, nullptr);
  }
}

void Cmd_JUMP() {
  static const JumpList kind = {OP_JUMP_BEGIN, OP_JUMP, OP_JUMP_END, MESSAGE(MSG_JUMP_COMMAND_ERROR), Entry_Jump};
  JumpList_Compile(kind);
}

void Cmd_JUMPTEXT() {
  static const JumpList kind = {OP_JUMPTEXT_BEGIN, OP_JUMPTEXT, OP_JUMPTEXT_END, MESSAGE(MSG_JUMP_COMMAND_ERROR),
                                Entry_JumpText};
  JumpList_Compile(kind);
}

void Cmd_CJUMP() {
  static const JumpList kind = {OP_CJUMP_BEGIN, OP_CJUMP, OP_CJUMP_END, MESSAGE(MSG_CJUMP_COMMAND_ERROR), Entry_CJump};
  JumpList_Compile(kind);
}

void Cmd_CJUMPTEXT() {
  static const JumpList kind = {OP_CJUMPTEXT_BEGIN, OP_CJUMPTEXT, OP_CJUMPTEXT_END, MESSAGE(MSG_CJUMP_COMMAND_ERROR),
                                Entry_CJumpText};
  JumpList_Compile(kind);
}

// &IF condition THEN statement: the statement after THEN is compiled as a
// line of its own, and the record's target is the code just past it.
void Cmd_IF() {
  const Token *command = Token_GetTop();
  const Token *then = Token_FindThen(command);
  if (!then) {
    Error_PrintOn(command, MSG_IF_NO_THEN);
    return;
  }
  uint8_t *record = Code_Emit(OP_IF);
  if (!record) return;
  char condition[CONDITION_TEXT_SIZE];
  if (Compile_Listener()) Condition_Text(command->next, then, condition);
  Token_SplitAt("THEN");
  Expr_Emit(Expr_Compile(command->next, then));
  if (Compile_Listener()) Report_SetGuard(condition);
  Statement_Dispatch();
  Report_SetGuard(nullptr);
  Code_Set(record, RECORD_FIELD(OP_IF, next), ScenarioCode_GetSize());
}

// &PARAMETER flag = expression. The target is registered before any check,
// so it exists even when the line is rejected.
void Cmd_PARAMETER() {
  const Token *target = Command_Argument();
  if (target->type != TK_WORD) {
    Error_PrintOn(target, MSG_PARAMETER_NO_TARGET);
    return;
  }
  CompileListener *listener = Compile_Listener();
  bool known = listener && Flag_GetVal(target->text);
  Flag_Add(target->text);
  ReportSpan targetAt = listener ? Report_Token(target) : ReportSpan{};
  if (listener && !known && Flag_GetVal(target->text))
    listener->FlagUsed(target->text, targetAt, FLAG_REGISTERED);
  const Token *assign = target->next;
  if (assign->type != TK_ASSIGN) {
    Error_PrintOn(assign, MSG_PARAMETER_NO_ASSIGN);
    return;
  }
  for (const Token *t = assign->next; !Token_IsEnd(t); t = t->next) {
    if (t->type == TK_WORD && Flag_Classify(t->text) == 0) {
      if (listener) listener->FlagUsed(t->text, Report_Token(t), FLAG_READ);
      Error_PrintOn(t, MSG_PARAMETER_UNKNOWN_FLAG, t->text);
      return;
    }
  }
  // Without a flag table nothing was registered; a record with address 0
  // would make the engine write to address 0.
  const char *name = Flag_GetName(target->text);
  if (!name) {
    Error_PrintOn(target, MSG_FLAG_NOT_REGISTERED, target->text);
    return;
  }
  if (!Code_Emit(OP_PARAMETER, {static_cast<int32_t>(Address32(name))})) return;
  if (listener) listener->FlagUsed(target->text, targetAt, FLAG_WRITTEN);
  Expr_Emit(Expr_Compile(assign->next));
}
