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

// Each appends one record (null when the code buffer is full).
uint8_t *TextWindow_WriteTextMode(int mode);          // 6
uint8_t *TextWindow_WriteTextSpeedMode(int value);    // 66: 1 in the prologue, 0 before a speed
uint8_t *TextWindow_WriteFontSize(int32_t value);     // 40: the stored value, not the script's number
uint8_t *TextWindow_WriteFontPosition(int position);  // 41
// 47 with its name string behind it.
uint8_t *TextWindow_WriteWindowName(const char *name);
