// Labels: named code positions. A jump may name a label whose line comes
// later; its target field is then patched when the label line is compiled.
// The exports (Label_Init, Label_Delete, Label_Enum) are in scenac.h.
#pragma once
#include <cstdint>

#include "scenac.h"

// The handler of a label line (a single word ending in a colon).
void Label_Define();
// Resolves a jump's 32-bit target field (inside the code buffer) to the
// label's address now, or remembers it until the label line comes.
void Label_Reference(const char *name, uint8_t *field);

