// The small records that several emitters share, the prologue among them:
// each is written here and nowhere else. Each returns the record (null when
// the code buffer is full) where a caller goes on filling it.
#pragma once
#include <cstdint>

void Record_Sync();                  // 64: before a picture or fade
void Record_SyncWide();              // 64 in its 6-byte form (flash, shake)
void Record_Position(int position);  // 5: a character position, 0 for none
void Record_Duration(int ms);        // 39: low 16 bits of the duration
void Record_Effect(int32_t effect);  // 60: effect number, -1 for none

// The settings the prologue writes and the commands that restate one.
enum : uint32_t { RECORD_WHITE = 0x00FFFFFF };
uint8_t *Record_TextMode(int mode);            // 6
uint8_t *Record_TextSpeedMode(int value);      // 66: 1 in the prologue, 0 before a speed
uint8_t *Record_FontSize(int32_t value);       // 40: the stored value, not the script's number
uint8_t *Record_FontPosition(int position);    // 41
uint8_t *Record_WindowName(const char *name);  // 47 with its name string behind it
uint8_t *Record_SoundLoop(int loopOff);        // 10: 0 loops, 1 does not
uint8_t *Record_Clock(int on);                 // 62: 1 shows the clock
// 52: a text colour with red in the low byte.
uint8_t *Record_Colour(uint32_t colour);

// The default settings at the start of the code, when the host asks for
// them, written by the same writers the script's commands use, so a default
// and the command that restates it cannot drift apart.
void Code_WritePrologue();
// The end of the code; also the handler of "&END" and "&ENDING".
void Code_WriteEnd();
