// Names looked up as the library compares them (case-folded CP932), in one
// flat open-addressed array of small slots. A script has labels and macros
// by the tens of thousands: a node-based map of folded strings allocates a
// node a name and takes several cache misses a lookup, where a slot here is
// sixteen bytes and a lookup of a short name usually touches one slot.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/cp932.h"

namespace model {

class NameTable {
 public:
  // Room for expected entries without growing.
  explicit NameTable(size_t expected) {
    size_t size = 16;
    while (size < expected * 2) size *= 2;
    slots_.assign(size, Slot{0, -1, {}});
  }

  // Entries are numbers the caller gives (places in its own list); nameOf(n)
  // gives entry n's CP932 name (a C string), so names that hash alike are
  // told apart without the table keeping copies of them.
  //
  // The hash a name is kept under, for the calls below that take it.
  static uint32_t Hash(const char *name) { return Cp932_FoldHash(name); }

  // Asks for the memory of name's slot ahead of a lookup. A table of many
  // names is mostly not in the cache, and a lookup a name after another
  // waits for each slot in turn; asked for a batch at a time, they come
  // together.
  void Prefetch(uint32_t hash) const { __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]); }

  // Adds entry under name unless a name that folds alike is there; returns
  // the entry that stays under it.
  template <typename NameOf>
  int32_t Insert(const char *name, int32_t entry, NameOf nameOf) {
    return Insert(name, Hash(name), entry, nameOf);
  }
  template <typename NameOf>
  int32_t Insert(const char *name, uint32_t hash, int32_t entry, NameOf nameOf) {
    if (count_ * 2 >= slots_.size()) Grow();
    Slot s{hash, entry, {}};
    Head(name, s.head);
    size_t at = Probe(name, s, nameOf);
    if (slots_[at].entry >= 0) return slots_[at].entry;
    slots_[at] = s;
    ++count_;
    return entry;
  }

  // The entry under name, or -1.
  template <typename NameOf>
  int32_t Find(const char *name, NameOf nameOf) const {
    return Find(name, Hash(name), nameOf);
  }
  template <typename NameOf>
  int32_t Find(const char *name, uint32_t hash, NameOf nameOf) const {
    Slot s{hash, -1, {}};
    Head(name, s.head);
    return slots_[Probe(name, s, nameOf)].entry;
  }

 private:
  // A slot keeps a name's first bytes: most names are that short, and a
  // name found there as it is written needs no look at the caller's entry
  // and its string, two reads from memory that is likely not in the cache.
  enum { kHead = 8 };
  struct Slot {
    uint32_t hash;
    int32_t entry;       // -1: empty
    char head[kHead];    // the name's first bytes, the rest 0
  };

  // head is all 0 before: a name is mostly a few bytes, which a loop copies
  // for less than calls to find its length, copy it and clear the rest.
  static void Head(const char *name, char *head) {
    for (size_t i = 0; i < kHead && name[i] != '\0'; ++i) head[i] = name[i];
  }

  // The slot holding the name of probe, or the empty slot where it would go.
  template <typename NameOf>
  size_t Probe(const char *name, const Slot &probe, NameOf nameOf) const {
    size_t mask = slots_.size() - 1;
    // A head with a 0 in it is the whole name.
    bool whole = probe.head[kHead - 1] == '\0';
    for (size_t at = probe.hash & mask;; at = (at + 1) & mask) {
      const Slot &s = slots_[at];
      if (s.entry < 0) return at;
      if (s.hash != probe.hash) continue;
      if (whole && memcmp(s.head, probe.head, kHead) == 0) return at;
      if (SameName(nameOf(s.entry), name)) return at;
    }
  }

  // Most names that hash alike are written alike: the same bytes need no
  // folding.
  static bool SameName(const char *a, const char *b) { return strcmp(a, b) == 0 || Cp932_EqualNoCase(a, b); }

  void Grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(old.size() * 2, Slot{0, -1, {}});
    size_t mask = slots_.size() - 1;
    for (const Slot &s : old) {
      if (s.entry < 0) continue;
      size_t at = s.hash & mask;
      while (slots_[at].entry >= 0) at = (at + 1) & mask;
      slots_[at] = s;
    }
  }

  std::vector<Slot> slots_;
  size_t count_ = 0;
};

// Calls visit(i, hash) for each i in [0, n), hash being the table's hash of
// name(i): the slots of a batch of names are asked for before the first of
// them is looked up (see Prefetch).
template <typename NameAt, typename Visit>
void InBatches(const NameTable &table, size_t n, NameAt name, Visit visit) {
  constexpr size_t kBatch = 32;
  uint32_t hashes[kBatch];
  for (size_t at = 0; at < n; at += kBatch) {
    size_t count = n - at < kBatch ? n - at : kBatch;
    for (size_t k = 0; k < count; ++k) table.Prefetch(hashes[k] = NameTable::Hash(name(at + k)));
    for (size_t k = 0; k < count; ++k) visit(at + k, hashes[k]);
  }
}

}  // namespace model
