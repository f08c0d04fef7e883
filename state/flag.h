// The flag table: named 32-bit integers whose value cells the compiled code
// addresses directly. Exports are declared in scenac.h.
#pragma once
#include <cstdint>

#include "scenac.h"

// 2 for text starting with an ASCII digit; else 1 when a flag named exactly
// text exists, 0 when not (or no table is open).
int Flag_Classify(const char *text);
// The table's own copy of the flag's name (stable while the flag lives), or null.
const char *Flag_GetName(const char *name);
