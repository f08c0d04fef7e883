#include "platform/lowmem.h"

#include <cstdint>
#include <cstring>

#include "platform/memory.h"

#if defined(__SANITIZE_ADDRESS__)
#define LOWMEM_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LOWMEM_ASAN 1
#endif
#endif

#ifdef LOWMEM_ASAN
#include <sanitizer/asan_interface.h>
#define LOWMEM_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define LOWMEM_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define LOWMEM_POISON(p, n) ((void)(p), (void)(n))
#define LOWMEM_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

#include <cstdlib>
#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sys/mman.h>
#endif

namespace {
constexpr size_t kAlign = 8;
// Under the address sanitizer a poisoned gap after every block makes an
// overrun into the next block visible.
#ifdef LOWMEM_ASAN
constexpr size_t kRedzone = 8;
#else
constexpr size_t kRedzone = 0;
#endif
constexpr size_t kGranule = 64 * 1024;  // chunk sizes are multiples of this
constexpr size_t kFirstChunk = 64 * 1024;
constexpr size_t kMaxChunk = 1024 * 1024;
constexpr size_t kMaxBlock = 256u * 1024 * 1024;

struct Chunk {
  Chunk *next;  // the older chunk
  size_t size;  // mapped bytes, header included
  size_t used;  // offset of the free space
  bool atBase;  // mapped at an address asked for (a 32-bit build frees the others)
};
constexpr size_t kHeader = (sizeof(Chunk) + kAlign - 1) / kAlign * kAlign;

LowMapMode g_mode = LOWMAP_AUTO;

size_t RoundUp(size_t n, size_t to) { return (n + to - 1) / to * to; }

// ---- the operating system's part: map and unmap below 4 GiB ----
#if UINTPTR_MAX > 0xFFFFFFFFu
constexpr uint64_t kLimit = uint64_t{1} << 32;
constexpr uintptr_t kHintLow = 0x10000000;    // above a classic program's heap
constexpr uintptr_t kHintFirst = 0x40000000;  // where the search starts
constexpr uintptr_t kHintStep = 0x01000000;

bool Fits(const void *p, size_t size) { return reinterpret_cast<uintptr_t>(p) + uint64_t{size} <= kLimit; }

#if defined(_WIN32)
void Os_Unmap(void *p, size_t) { VirtualFree(p, 0, MEM_RELEASE); }
void *Os_MapLow(size_t) { return nullptr; }  // only hints here

// Exactly at hint (rounded down to the allocation granularity), or null.
void *Os_MapAt(uintptr_t hint, size_t size) {
  return VirtualAlloc(reinterpret_cast<void *>(hint), size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}
#else
void Os_Unmap(void *p, size_t size) { munmap(p, size); }

// The system's own request for memory in the low 2 GiB, where it has one.
void *Os_MapLow(size_t size) {
#ifdef MAP_32BIT
  void *p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
#else
  return nullptr;
#endif
}

// A mapping at hint when that range is free; elsewhere or null otherwise.
void *Os_MapAt(uintptr_t hint, size_t size) {
  int flags = MAP_PRIVATE | MAP_ANONYMOUS;
#ifdef MAP_FIXED_NOREPLACE
  flags |= MAP_FIXED_NOREPLACE;  // older kernels take it as a plain hint
#endif
  void *p = mmap(reinterpret_cast<void *>(hint), size, PROT_READ | PROT_WRITE, flags, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}
#endif
#else
// A 32-bit build: every address fits, ordinary zero-filled memory serves;
// only a fixed base needs a mapping at an address.
void Os_Free(void *p, size_t) { std::free(p); }
void *Os_MapLow(size_t size) { return std::calloc(1, size); }
#if defined(_WIN32)
// Exactly at hint (a multiple of the allocation granularity), or null
// where any of the range is taken.
void *Os_MapAt(uintptr_t hint, size_t size) {
  return VirtualAlloc(reinterpret_cast<void *>(hint), size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}
void Os_Unmap(void *p, size_t) { VirtualFree(p, 0, MEM_RELEASE); }
#else
void *Os_MapAt(uintptr_t hint, size_t size) {
  int flags = MAP_PRIVATE | MAP_ANONYMOUS;
#ifdef MAP_FIXED_NOREPLACE
  flags |= MAP_FIXED_NOREPLACE;
#endif
  void *p = mmap(reinterpret_cast<void *>(hint), size, PROT_READ | PROT_WRITE, flags, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}
void Os_Unmap(void *p, size_t size) { munmap(p, size); }
#endif
#endif

uintptr_t g_base = 0;
bool g_placedAtBase = true;
// The first chunk of the region released last, when it lay at the fixed
// base, kept mapped for the next region to start in: a process that makes
// region after region (a flag table for every compile) would otherwise map,
// fault in and unmap the same chunk each time. Poisoned while it waits.
// Its size is kept here: the chunk's own header is poisoned with the rest.
Chunk *g_spare = nullptr;
size_t g_spareSize = 0;

void DropSpare() {
  if (!g_spare) return;
  LOWMEM_UNPOISON(g_spare, g_spareSize);
  Os_Unmap(g_spare, g_spareSize);
  g_spare = nullptr;
}
}  // namespace

struct LowRegion {
  Chunk *newest;
  size_t nextSize;
  uintptr_t hint;  // where the next hint search starts
};

namespace {
#if UINTPTR_MAX > 0xFFFFFFFFu
// Walks the hints once around [kHintLow, 4 GiB), starting where the last
// chunk was found, and keeps the first mapping that lies wholly below.
void *MapByHints(LowRegion *region, size_t size) {
  uintptr_t span = static_cast<uintptr_t>(kLimit - kHintLow);
  for (uintptr_t step = 0; step < span; step += kHintStep) {
    uintptr_t hint = kHintLow + (region->hint - kHintLow + step) % span;
    if (hint + uint64_t{size} > kLimit) continue;
    void *p = Os_MapAt(hint, size);
    if (!p) continue;
    if (Fits(p, size)) {
      region->hint = reinterpret_cast<uintptr_t>(p) + size;  // the next chunk right behind
      if (region->hint >= kLimit) region->hint = kHintLow;
      return p;
    }
    Os_Unmap(p, size);
  }
  return nullptr;
}
#endif

// A chunk exactly at the fixed base (the first of a region) or right
// behind the newest one; null when that range is taken.
void *MapFixed(LowRegion *region, size_t size) {
  uintptr_t at = region->newest ? reinterpret_cast<uintptr_t>(region->newest) + region->newest->size : g_base;
  if (g_spare && reinterpret_cast<uintptr_t>(g_spare) == at && g_spareSize == size) {
    void *p = g_spare;
    g_spare = nullptr;
    LOWMEM_UNPOISON(p, kHeader);
    return p;
  }
  if (uint64_t{at} + size > (uint64_t{1} << 32)) return nullptr;
  void *p = Os_MapAt(at, size);
  if (p && reinterpret_cast<uintptr_t>(p) != at) {
    Os_Unmap(p, size);  // a kernel that took the address as a plain hint
    p = nullptr;
  }
  return p;
}

void *MapChunk(LowRegion *region, size_t size, bool *atBase) {
  *atBase = false;
  if (g_mode == LOWMAP_NONE || !Alloc_Permit()) return nullptr;
  if (g_base && g_mode == LOWMAP_AUTO && (!region->newest || region->newest->atBase)) {
    void *p = MapFixed(region, size);
    if (p) return *atBase = true, p;
    if (!region->newest) g_placedAtBase = false;
  }
#if UINTPTR_MAX > 0xFFFFFFFFu
  if (g_mode == LOWMAP_AUTO) {
    void *p = Os_MapLow(size);
    if (p && Fits(p, size)) return p;
    if (p) Os_Unmap(p, size);
  }
  return MapByHints(region, size);
#else
  return Os_MapLow(size);
#endif
}

bool AddChunk(LowRegion *region, size_t blockSize) {
  size_t size = region->nextSize;
  if (kHeader + blockSize > size) size = RoundUp(kHeader + blockSize, kGranule);
  bool atBase = false;
  Chunk *chunk = static_cast<Chunk *>(MapChunk(region, size, &atBase));
  if (!chunk) return false;
  chunk->atBase = atBase;
  chunk->next = region->newest;
  chunk->size = size;
  chunk->used = kHeader;
  LOWMEM_POISON(reinterpret_cast<char *>(chunk) + kHeader, size - kHeader);
  region->newest = chunk;
  if (region->nextSize < kMaxChunk) region->nextSize *= 2;
  return true;
}

size_t Footprint(size_t size) { return RoundUp(size ? size : 1, kAlign) + kRedzone; }
}  // namespace

LowRegion *LowRegion_Create() {
  LowRegion *region = static_cast<LowRegion *>(_alloc2(sizeof(LowRegion)));
  if (!region) return nullptr;
  region->nextSize = kFirstChunk;
#if UINTPTR_MAX > 0xFFFFFFFFu
  region->hint = kHintFirst;
#endif
  if (!AddChunk(region, 0)) LowRegion_Release(&region);
  return region;
}

void *LowRegion_Alloc(LowRegion *region, size_t size) {
  if (!region || size > kMaxBlock) return nullptr;
  size_t need = Footprint(size);
  Chunk *chunk = region->newest;
  if (chunk->size - chunk->used < need) {
    if (!AddChunk(region, need)) return nullptr;
    chunk = region->newest;
  } else if (!Alloc_Permit()) {
    return nullptr;
  }
  char *block = reinterpret_cast<char *>(chunk) + chunk->used;
  chunk->used += need;
  LOWMEM_UNPOISON(block, size);
  memset(block, 0, size);
  return block;
}

void LowRegion_Free(LowRegion *region, void *block, size_t size) {
  if (!region || !block) return;
  LOWMEM_POISON(block, size);
  Chunk *chunk = region->newest;
  char *base = reinterpret_cast<char *>(chunk);
  if (static_cast<char *>(block) + Footprint(size) == base + chunk->used)
    chunk->used = static_cast<size_t>(static_cast<char *>(block) - base);
}

void LowRegion_Release(LowRegion **region) {
  if (!region || !*region) return;
  Chunk *chunk = (*region)->newest;
  while (chunk) {
    Chunk *older = chunk->next;
    size_t size = chunk->size;
    if (!older && chunk->atBase && !g_spare && reinterpret_cast<uintptr_t>(chunk) == g_base) {
      LOWMEM_POISON(chunk, size);
      g_spare = chunk;
      g_spareSize = size;
      break;
    }
    // The sanitizer's marks would outlive the mapping and hit its next user.
    LOWMEM_UNPOISON(chunk, size);
#if UINTPTR_MAX > 0xFFFFFFFFu
    Os_Unmap(chunk, size);
#else
    chunk->atBase ? Os_Unmap(chunk, size) : Os_Free(chunk, size);
#endif
    chunk = older;
  }
  _free2(*region);
  *region = nullptr;
}

void LowRegion_SetMapMode(LowMapMode mode) {
  DropSpare();
  g_mode = mode;
}

void LowRegion_SetFixedBase(uintptr_t base) {
  DropSpare();
  g_base = base;
  g_placedAtBase = true;
}

bool LowRegion_PlacedAtBase() { return g_placedAtBase; }
