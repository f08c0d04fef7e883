// Text window commands: text mode and speed, font size and position,
// character mode, the window name, window objects, the window switch and
// coloured text. The writers below are the records these commands share
// with the compile prologue.
#pragma once
#include <cstdint>

void Cmd_TEXTMODE();
void Cmd_TEXTSPEED();
void Cmd_FONTSIZE();
void Cmd_FONTPOSITION();
void Cmd_CHARMODE();
void Cmd_MWC();
void Cmd_OB();
void Cmd_MW();
void Cmd_COLOR();

