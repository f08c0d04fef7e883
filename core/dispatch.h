// The statement loop: every line of the loaded source is lexed and routed
// by its first token; empty lines are the page structure and read marks.
#pragma once

void Compile_Loop(int withPrologue);
void Statement_Dispatch();
void Statement_EmptyLine();
void Code_WriteEnd();  // also the handler of "&END" and "&ENDING"

// The command table (its own file, the one place that knows every handler)
// and its number of rows, written here and nowhere else.
enum { COMMAND_COUNT = 43 };
int Command_Find(const char *name);  // 0..COMMAND_COUNT - 1, or -1
void Command_Call(int index);
void Command_Dispatch();
