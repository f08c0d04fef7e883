// The statement loop: every line of the loaded source is lexed and routed
// by its first token; empty lines are the page structure and read marks.
#pragma once

void Compile_Loop(int withPrologue);
void Statement_Dispatch();
void Statement_EmptyLine();
void Command_Dispatch();
