/*
 * Finds named items by linear probing over slots that hold an item pointer and its hash. The key
 * is not stored: the caller's match function decides equality, so hash and match must agree on
 * which names are equal. Adding keeps over half the slots empty, which is what ends a probe for an
 * unknown name.
 */
#include "platform/nameindex.h"

#include "platform/cp932.h"
#include "platform/memory.h"

namespace {
// Must be a power of two: doubling keeps it one, and probing masks with capacity - 1.
enum { INITIAL_CAPACITY = 64 };

// The slot of key, or the empty slot where it would go.
uint32_t SlotOf(const NameSlot *slots, uint32_t capacity, uint32_t hash, const char *key,
                NameIndex_MatchFn match) {
  uint32_t mask = capacity - 1;
  for (uint32_t i = hash & mask;; i = (i + 1) & mask)
    if (!slots[i].item || (slots[i].hash == hash && match(slots[i].item, key))) return i;
}

void Drop(NameIndex *index) {
  NameIndex_Release(index);
  // Set after the release, which clears the flag with the rest.
  index->dropped = true;
}
}  // namespace

void NameIndex_Release(NameIndex *index) {
  _free2(index->slots);
  *index = NameIndex{};
}

void NameIndex_Add(NameIndex *index, uint32_t hash, const char *key, void *item, NameIndex_MatchFn match) {
  if (index->dropped || !item) return;
  // With capacity 64, the 32nd entry already triggers the growth to 128.
  if ((index->count + 1) * 2 >= index->capacity) {
    uint32_t capacity = index->capacity ? index->capacity * 2 : uint32_t{INITIAL_CAPACITY};
    NameSlot *slots = static_cast<NameSlot *>(_alloc2(sizeof(NameSlot) * capacity));
    if (!slots) {
      Drop(index);
      return;
    }
    // Entries already indexed are distinct: each goes to the first free slot
    // of its probe sequence.
    for (uint32_t i = 0; i < index->capacity; ++i) {
      if (!index->slots[i].item) continue;
      uint32_t at = index->slots[i].hash & (capacity - 1);
      while (slots[at].item) at = (at + 1) & (capacity - 1);
      slots[at] = index->slots[i];
    }
    _free2(index->slots);
    index->slots = slots;
    index->capacity = capacity;
  }
  uint32_t at = SlotOf(index->slots, index->capacity, hash, key, match);
  if (index->slots[at].item) return;
  index->slots[at] = NameSlot{item, hash};
  ++index->count;
}

void *NameIndex_Find(const NameIndex *index, uint32_t hash, const char *key, NameIndex_MatchFn match) {
  // An empty or dropped index also gives null, so only NameIndex_Active tells that apart from an
  // unknown name.
  if (!index->slots) return nullptr;
  return index->slots[SlotOf(index->slots, index->capacity, hash, key, match)].item;
}

uint32_t NameIndex_HashExact(const char *name) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(name);
  uint32_t h = 2166136261u;
  for (; *p; ++p) h = (h ^ *p) * 16777619u;
  return h;
}

uint32_t NameIndex_HashFolded(const char *name) { return Cp932_FoldHash(name); }
