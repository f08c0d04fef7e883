#include "core/dispatch.h"

#include "core/code.h"
#include "core/command_table.h"
#include "core/error.h"
#include "core/messages.h"
#include "core/records.h"
#include "core/report.h"
#include "core/session.h"
#include "platform/memory.h"
#include "platform/services.h"
#include "source/textmanager.h"
#include "source/token.h"

namespace {
LexedLines &Lines() { return Session().lexed; }

// Entries come from blocks of many, not one allocation per line; blocks
// grow from a few lines to LEX_BLOCK_MAX, so a short script clears little.
enum { LEX_BLOCK_FIRST = 16, LEX_BLOCK_MAX = 1024 };
}  // namespace

struct LexBlock {  // followed by its capacity of entries
  LexBlock *next;
  int used;
  int capacity;
  LexLine *Entries() { return reinterpret_cast<LexLine *>(this + 1); }
};

namespace {
void Lex_Init() {
  Lines().head.next = &Lines().end;
  Lines().end.prev = &Lines().head;
}

int Lex_Add(Token *first) {
  LexedLines &lines = Lines();
  if (!lines.blocks || lines.blocks->used == lines.blocks->capacity) {
    int capacity = lines.blocks ? lines.blocks->capacity * 2 : int{LEX_BLOCK_FIRST};
    if (capacity > LEX_BLOCK_MAX) capacity = LEX_BLOCK_MAX;
    size_t size = sizeof(LexBlock) + sizeof(LexLine) * static_cast<size_t>(capacity);
    // Every entry is written whole before it is read: no need to clear.
    LexBlock *block = static_cast<LexBlock *>(Alloc_Raw(size));
    if (!block) {
      Log_Write(2, MSG_LOG_LEX_ADD);
      return 0;
    }
    block->used = 0;
    block->capacity = capacity;
    block->next = lines.blocks;
    lines.blocks = block;
  }
  LexLine *line = &lines.blocks->Entries()[lines.blocks->used++];
  line->count = Token_GetCount();
  line->first = first;
  line->next = lines.head.next;
  line->prev = &lines.head;
  lines.head.next->prev = line;
  lines.head.next = line;
  return 1;
}

const LexLine *Lex_GetLast() { return Lines().head.next; }

void Lex_KeepOrphan(Token *first) {
  LexedLines &lines = Lines();
  if (lines.orphanCount < ORPHAN_LINES)
    lines.orphans[lines.orphanCount++] = first;
  else
    Token_FreeFrom(first);  // beyond the reserve: nothing can be kept longer
}

// Every token of the compile belongs to a recorded line or an orphan, so
// all of them go at once with their blocks.
void Lex_Release() {
  LexedLines &lines = Lines();
  lines.orphanCount = 0;
  Lex_Init();
  Token_ReleaseAll();
  while (lines.blocks) {
    LexBlock *next = lines.blocks->next;
    _free2(lines.blocks);
    lines.blocks = next;
  }
}
}  // namespace

void Compile_Loop(int withPrologue) {
  Code_Reset();
  Lex_Init();
  if (withPrologue) Code_WritePrologue();
  while (!TextManager_IsEnd()) {
    if (!TextManager_IsComment()) {
      CompileListener *listener = Compile_Listener();
      int32_t begin = listener ? Code_Used() : 0;
      Lex_Line();
      Statement_Dispatch();
      if (listener) Report_LineDone(begin);
    } else if (Compile_Wants(REPORT_WANTS_TOKENS)) {
      Report_CommentLine();
    }
    TextManager_NextLine();
    Error_NextLine();
  }
  Code_WriteEnd();
  Lex_Release();
}

void Statement_Dispatch() {
  Token *first = Token_GetTop();
  if (Token_GetCount() == 0) {
    Statement_EmptyLine();
  } else {
    switch (first->type) {
      case TK_WORD:
      case TK_SPEAKER: Statement_TextLine(); break;
      case TK_LABEL: Statement_LabelLine(); break;
      case TK_COMMAND:
        // A command ends the text block; &VOICE opens the next one itself.
        Session().statement.textBlockOpen = false;
        Session().statement.voicePending = false;
        Command_Dispatch();
        break;
      default: Error_PrintOn(first, MSG_NOT_A_STATEMENT, first->text); break;
    }
  }
  if (!Lex_Add(first)) {
    Error_Print(MSG_NO_MEMORY_LEX);
    Lex_KeepOrphan(first);
  }
}

void Statement_EmptyLine() {
  StatementState &s = Session().statement;
  uint32_t n = static_cast<uint32_t>(s.readMarks);
  if (Lex_GetLast()->count != 0) {
    Code_Emit(OP_PAGE, {static_cast<int32_t>(n)});
    Code_Emit(OP_PAGE_WAIT);
    Code_Emit(OP_PAGE_BREAK);
    Code_Emit(OP_PAGE_CLEAR);
    s.textBlockOpen = false;
  }
  Code_Emit(OP_READMARK, {static_cast<int32_t>(n)});
  if (Compile_Wants(REPORT_WANTS_LINES)) Compile_Listener()->PageEnded(Error_GetLine(), s.readMarks);
  ++s.readMarks;
}

void Command_Dispatch() {
  const Token *first = Token_GetTop();
  int i = Command_Find(first->text);
  if (i < 0) {
    Error_PrintOn(first, MSG_UNKNOWN_COMMAND, first->text);
    return;
  }
  if (CompileListener *listener = Compile_Listener())
    listener->CommandSeen(i, Compile_Wants(REPORT_WANTS_COMMAND_PLACES) ? Report_Token(first) : Report_Line());
  Command_Call(i);
}
