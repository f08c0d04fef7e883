// The screen effect commands: &FI, &FO, &FLASH, &SHAK, &BGCOLOR and &SCR.
#pragma once

void Cmd_FI();
void Cmd_FO();
void Cmd_FLASH();
void Cmd_SHAK();
void Cmd_BGCOLOR();
void Cmd_SCR();
