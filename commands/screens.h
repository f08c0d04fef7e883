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

