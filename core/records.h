// The small records that several emitters share: each is written here and
// nowhere else.
#pragma once
#include <cstdint>

void Record_Sync();                  // 64: before a picture or fade
void Record_SyncWide();              // 64 in its 6-byte form (flash, shake)
void Record_Position(int position);  // 5: a character position, 0 for none
void Record_Duration(int ms);        // 39: low 16 bits of the duration
void Record_Effect(int32_t effect);  // 60: effect number, -1 for none
