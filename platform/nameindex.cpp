#include "platform/nameindex.h"

#include "platform/cp932.h"
#include "platform/memory.h"

namespace {
enum { INITIAL_CAPACITY = 64 };

// The slot of key, or the empty slot where it would go.
uint32_t SlotOf(void *const *items, const uint32_t *hashes, uint32_t capacity, uint32_t hash, const char *key,
                NameIndex_MatchFn match) {
  uint32_t mask = capacity - 1;
  for (uint32_t i = hash & mask;; i = (i + 1) & mask)
    if (!items[i] || (hashes[i] == hash && match(items[i], key))) return i;
}

void Drop(NameIndex *index) {
  NameIndex_Release(index);
  index->dropped = true;
}
}  // namespace

void NameIndex_Release(NameIndex *index) {
  _free2(index->items);
  _free2(index->hashes);
  *index = NameIndex{};
}

void NameIndex_Add(NameIndex *index, uint32_t hash, const char *key, void *item, NameIndex_MatchFn match) {
  if (index->dropped || !item) return;
  if ((index->count + 1) * 2 >= index->capacity) {
    uint32_t capacity = index->capacity ? index->capacity * 2 : uint32_t{INITIAL_CAPACITY};
    void **items = static_cast<void **>(_alloc2(sizeof(void *) * capacity));
    uint32_t *hashes = items ? static_cast<uint32_t *>(_alloc2(sizeof(uint32_t) * capacity)) : nullptr;
    if (!hashes) {
      _free2(items);
      Drop(index);
      return;
    }
    // Entries already indexed are distinct: each goes to the first free slot
    // of its probe sequence.
    for (uint32_t i = 0; i < index->capacity; ++i) {
      if (!index->items[i]) continue;
      uint32_t at = index->hashes[i] & (capacity - 1);
      while (items[at]) at = (at + 1) & (capacity - 1);
      items[at] = index->items[i];
      hashes[at] = index->hashes[i];
    }
    _free2(index->items);
    _free2(index->hashes);
    index->items = items;
    index->hashes = hashes;
    index->capacity = capacity;
  }
  uint32_t at = SlotOf(index->items, index->hashes, index->capacity, hash, key, match);
  if (index->items[at]) return;
  index->items[at] = item;
  index->hashes[at] = hash;
  ++index->count;
}

void *NameIndex_Find(const NameIndex *index, uint32_t hash, const char *key, NameIndex_MatchFn match) {
  if (!index->items) return nullptr;
  return index->items[SlotOf(index->items, index->hashes, index->capacity, hash, key, match)];
}

uint32_t NameIndex_HashExact(const char *name) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(name);
  uint32_t h = 2166136261u;
  for (; *p; ++p) h = (h ^ *p) * 16777619u;
  return h;
}

uint32_t NameIndex_HashFolded(const char *name) { return Cp932_FoldHash(name); }
