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

// ---- inside the flag store (the table and the flag files) ----
#include "platform/memory.h"

// One flag. The value comes first, so the entry's address is its value
// cell; entry and name live below 4 GiB so 32-bit fields can hold them.
struct FlagItem {
  int32_t value;
  char *name;  // the table's own copy
};

// A new entry (value 0) holding a copy of name, or null.
FlagItem *FlagItem_Create(const char *name);
// Container callbacks: the signed byte sum, exact name match, release of
// *slot (name, then entry; *slot becomes null, a null one is left alone).
int Flag_HashName(const char *key);
int FlagItem_Match(const void *item, const char *key);
void FlagItem_Release(void **slot);

bool Flag_IsOpen();
// The entry named name, or null (also with no table open).
FlagItem *Flag_Find(const char *name);
// The entry named name, created when missing; null when that fails.
FlagItem *Flag_AddItem(const char *name);
// Inserts without a lookup; on failure releases item and returns 0.
int Flag_Insert(FlagItem *item);
// visit(user, entry) for every entry, in the container's order.
void Flag_EnumItems(Hash_EnumFn visit, void *user);
