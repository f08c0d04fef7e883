// The statement loop: every line of the loaded source is lexed and routed
// by its first token; empty lines are the page structure and read marks.
#pragma once
#include <cstdint>

struct Token;

// Every lexed line of the compile, newest first: the page rule looks at the
// line before, and all their tokens go at once at the end of the compile
// (a handler may hold on to a token's text until then).
struct LexLine {
  LexLine *next;
  LexLine *prev;
  int32_t count;
  Token *first;
};
struct LexBlock;
enum { ORPHAN_LINES = 64 };
struct LexedLines {
  LexBlock *blocks;  // where the entries come from, the newest first
  LexLine head;
  LexLine end;
  // Lines whose entry could not be allocated: their tokens are still freed
  // at the end of the compile.
  Token *orphans[ORPHAN_LINES];
  int orphanCount;
};

void Compile_Loop(int withPrologue);
void Statement_Dispatch();
void Statement_EmptyLine();
void Command_Dispatch();
