// Names looked up as the library compares them (case-folded CP932), in one
// flat open-addressed array of small slots. A script has labels and macros
// by the tens of thousands: a node-based map of folded strings allocates a
// node a name and takes several cache misses a lookup, where a slot here is
// eight bytes and a lookup usually touches one slot and the name itself.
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
    slots_.assign(size, Slot{0, -1});
  }

  // Entries are numbers the caller gives (places in its own list); nameOf(n)
  // gives entry n's CP932 name (a C string), so names that hash alike are
  // told apart without the table keeping copies of them.
  //
  // Adds entry under name unless a name that folds alike is there; returns
  // the entry that stays under it.
  template <typename NameOf>
  int32_t Insert(const char *name, int32_t entry, NameOf nameOf) {
    if (count_ * 2 >= slots_.size()) Grow();
    uint32_t hash = Cp932_FoldHash(name);
    size_t at = Probe(name, hash, nameOf);
    if (slots_[at].entry >= 0) return slots_[at].entry;
    slots_[at] = {hash, entry};
    ++count_;
    return entry;
  }

  // The entry under name, or -1.
  template <typename NameOf>
  int32_t Find(const char *name, NameOf nameOf) const {
    return slots_[Probe(name, Cp932_FoldHash(name), nameOf)].entry;
  }

 private:
  struct Slot {
    uint32_t hash;
    int32_t entry;  // -1: empty
  };

  // The slot holding name, or the empty slot where it would go.
  template <typename NameOf>
  size_t Probe(const char *name, uint32_t hash, NameOf nameOf) const {
    size_t mask = slots_.size() - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
      const Slot &s = slots_[at];
      if (s.entry < 0 || (s.hash == hash && SameName(nameOf(s.entry), name))) return at;
    }
  }

  // Most names that hash alike are written alike: the same bytes need no
  // folding.
  static bool SameName(const char *a, const char *b) { return strcmp(a, b) == 0 || Cp932_EqualNoCase(a, b); }

  void Grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(old.size() * 2, Slot{0, -1});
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

}  // namespace model
