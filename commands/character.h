// The character commands: &CHAR and &CHARCLEAR, and the position words they
// share.
#pragma once

// The position code of a word (l 1, r 2, c 3, cb 4, b 5, any case), or -1.
int Char_ParsePosition(const char *text);
void Cmd_CHAR();
void Cmd_CHARCLEAR();
