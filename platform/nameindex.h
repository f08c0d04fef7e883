// An index beside a container whose own lookup walks (a list in order, or a
// hash table with a fixed number of buckets): open addressing over _alloc2,
// so a lookup costs a constant however many entries there are. The
// container stays the owner and keeps its order; the index only finds.
// An index that cannot grow drops itself, and the caller then asks its
// container as before, so a failed allocation changes nothing but speed.
#pragma once
#include <cstdint>

// An entry and its name's hash side by side: a probe reads one cache line.
struct NameSlot {
  void *item;
  uint32_t hash;
};

struct NameIndex {
  NameSlot *slots;
  uint32_t capacity;  // a power of two, more than twice the count
  uint32_t count;
  bool dropped;
};

// match(item, key): non-zero when item is the entry for key.
typedef int (*NameIndex_MatchFn)(const void *item, const char *key);

// Whether lookups go through the index: it holds entries and was not dropped.
inline bool NameIndex_Active(const NameIndex *index) { return index->slots != nullptr; }
// Adds item under key unless an entry for key is indexed (the first stays).
// Does nothing once the index has been dropped.
void NameIndex_Add(NameIndex *index, uint32_t hash, const char *key, void *item, NameIndex_MatchFn match);
// The indexed entry for key, or null.
void *NameIndex_Find(const NameIndex *index, uint32_t hash, const char *key, NameIndex_MatchFn match);
// Frees the index; it is empty, and no longer dropped, afterwards.
void NameIndex_Release(NameIndex *index);

// Hashes of a name's exact bytes, and of its code page 932 case fold (names
// equal without regard to case hash alike).
uint32_t NameIndex_HashExact(const char *name);
uint32_t NameIndex_HashFolded(const char *name);
