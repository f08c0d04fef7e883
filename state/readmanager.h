// Read marks of every compiled scenario, persisted in "label.dat".
#pragma once

void ReadManager_Register(int count, const char *name);
void ReadManager_Select(const char *name);
