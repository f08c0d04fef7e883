// The command table: the one file that knows every handler of a statement,
// the commands by name and the two statements that are not commands (text
// lines and label lines), so the statement loop routes lines without
// knowing the statement compilers.
#pragma once

// The number of rows, written here and nowhere else.
enum { COMMAND_COUNT = 43 };
int Command_Find(const char *name);  // 0..COMMAND_COUNT - 1, or -1
void Command_Call(int index);
void Statement_TextLine();   // a narration or speaker line
void Statement_LabelLine();  // a label line
