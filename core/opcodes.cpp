#include "core/opcodes.h"

#include <cstdlib>

// Only ever reached while the table is parsed at build time, where it makes
// the constant invalid; nothing calls it at run time.
void optable::NotInTheTable() { abort(); }

const OpInfo *Op_Info(int code) {
  if (code < 0 || code >= OP_COUNT || !optable::kTable.known[code]) return nullptr;
  return &optable::kTable.infos[code];
}

bool Op_SizeIsValid(const OpInfo *info, int size) {
  if (size == info->size) return true;
  return info->code == OP_SYNC && size == OP_SYNC_SIZE_LONG;
}

int Op_FieldIndex(const OpInfo *info, const char *name) {
  for (int i = 0; i < info->fieldCount; ++i)
    if (optable::SameName(info->fields[i].name, info->fields[i].nameLength, name)) return i;
  return -1;
}

int Op_StringIndex(const OpInfo *info, const char *name) {
  for (int i = 0; i < info->stringCount; ++i)
    if (optable::SameName(info->strings[i].name, info->strings[i].nameLength, name)) return i;
  return -1;
}
