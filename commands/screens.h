// Game screen commands: the game's own screens (&SJ, &TABLE, &PLAN) and
// the clock, state and item-list display elements.
#pragma once
#include <cstdint>

void Cmd_SJ();
void Cmd_CLOCK();
void Cmd_STATE();
void Cmd_ITEMLIST();
void Cmd_TABLE();
void Cmd_PLAN();

// Record 62, shared with the compile prologue: 1 shows the clock.
uint8_t *Screens_WriteClock(int on);
