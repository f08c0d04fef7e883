// Read marks of every compiled scenario, persisted in "label.dat". The
// exported functions are declared in scenac.h.
#pragma once
#include <cstdint>

#include "scenac.h"

// One scenario's marks; the marks live in the same allocation, behind it.
struct ReadRecord {
  char *name;  // the record's own copy
  int32_t count;
  int32_t *marks;
};

enum { READ_NAME_MAX = 260 };  // a stored name's length with its NUL

// After a compile: adds a record of count zero marks for a new name.
void ReadManager_Register(int count, const char *name);
// Makes the record named name current (null and a debug notice when none).
void ReadManager_Select(const char *name);
// Opens the store with no records, as ReadManager_SystemOpen does where
// there is no read-mark file; for hosts that compile without reading one.
bool ReadManager_OpenEmpty();
// Reads records from the read-mark file at file's current position.
void ReadManager_Load(ScenacHandle file);

ReadRecord *ReadRecord_Create(int count, const char *name);
int ReadRecord_Match(const void *record, const char *key);
void ReadRecord_Release(void **slot);
