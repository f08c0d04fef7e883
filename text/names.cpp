/*
 * Keeps two zero-filled names in static slots; the pointer Name_Set returns is the slot itself, so
 * a later set or release changes what it shows.
 */
#include "text/names.h"

#include <cstring>

#include "platform/cp932.h"
#include "scenac.h"

namespace {
char g_first[NAME_SIZE];
char g_second[NAME_SIZE];
}  // namespace

extern "C" SCENAC_API char *Name_Set(const char *name, int which) {
  char *slot = which ? g_first : g_second;
  memset(slot, 0, NAME_SIZE);
  if (name) {
    // A longer name is cut to what fits, never inside a two-byte character.
    size_t fit = Cp932_FitLength(name, strlen(name), NAME_SIZE - 1);
    memcpy(slot, name, fit);
  }
  return slot;
}

extern "C" SCENAC_API char *Name_Get(char *first, char *second) {
  // The whole slot is copied whatever the name's length, so a non-null buffer must hold NAME_SIZE
  // bytes.
  if (first) memcpy(first, g_first, NAME_SIZE);
  if (second) memcpy(second, g_second, NAME_SIZE);
  return second;
}

extern "C" SCENAC_API int Name_Release(void) {
  memset(g_first, 0, NAME_SIZE);
  memset(g_second, 0, NAME_SIZE);
  return 0;
}
