// The low region at a fixed base: the same allocations land at the same
// addresses in every region, and a taken base falls back to the default
// placement, said by LowRegion_PlacedAtBase.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "platform/lowmem.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#endif

namespace {
constexpr uintptr_t kBase = 0x31000000;

struct BaseGuard {
  explicit BaseGuard(uintptr_t base) { LowRegion_SetFixedBase(base); }
  ~BaseGuard() { LowRegion_SetFixedBase(0); }
};

// The range at address taken, as another user of the address space would
// take it; null when it could not be.
void *Take(uintptr_t address, size_t size) {
#if defined(_WIN32)
  return VirtualAlloc(reinterpret_cast<void *>(address), size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
#else
  void *p = mmap(reinterpret_cast<void *>(address), size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED,
                 -1, 0);
  return p == MAP_FAILED ? nullptr : p;
#endif
}

void Give(void *p, size_t size) {
#if defined(_WIN32)
  (void)size;
  VirtualFree(p, 0, MEM_RELEASE);
#else
  munmap(p, size);
#endif
}

// Addresses of a few blocks, the last one large enough for more chunks.
std::vector<uintptr_t> Blocks(LowRegion *r) {
  std::vector<uintptr_t> at;
  for (size_t size : {8, 300, 16, 200000}) at.push_back(reinterpret_cast<uintptr_t>(LowRegion_Alloc(r, size)));
  return at;
}

TEST(LowMemoryTest, AFixedBaseRepeatsEveryAddress) {
  BaseGuard guard(kBase);
  LowRegion *first = LowRegion_Create();
  ASSERT_NE(first, nullptr);
  std::vector<uintptr_t> a = Blocks(first);
  LowRegion_Release(&first);
  LowRegion *second = LowRegion_Create();
  std::vector<uintptr_t> b = Blocks(second);
  LowRegion_Release(&second);
  EXPECT_EQ(a, b);
  EXPECT_TRUE(LowRegion_PlacedAtBase());
  for (uintptr_t p : a) {
    EXPECT_GE(p, kBase);
    EXPECT_LT(p, kBase + 0x1000000);
  }
}

// Whether the range at address can be had without replacing anything.
bool IsFree(uintptr_t address, size_t size) {
#if defined(_WIN32)
  void *p = VirtualAlloc(reinterpret_cast<void *>(address), size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
#else
  int flags = MAP_PRIVATE | MAP_ANONYMOUS;
#ifdef MAP_FIXED_NOREPLACE
  flags |= MAP_FIXED_NOREPLACE;
#endif
  void *p = mmap(reinterpret_cast<void *>(address), size, PROT_READ | PROT_WRITE, flags, -1, 0);
  if (p == MAP_FAILED) p = nullptr;
#endif
  if (!p) return false;
  Give(p, size);
  return reinterpret_cast<uintptr_t>(p) == address;
}

// A region made after another one was released starts where it did, in
// the chunk the first one left, and hands out zero-filled blocks there
// all the same; the chunk goes back to the system with the base.
TEST(LowMemoryTest, ARegionAfterAnotherStartsCleanInItsChunk) {
  {
    BaseGuard guard(kBase);
    LowRegion *first = LowRegion_Create();
    ASSERT_NE(first, nullptr);
    unsigned char *used = static_cast<unsigned char *>(LowRegion_Alloc(first, 256));
    ASSERT_NE(used, nullptr);
    memset(used, 0xA5, 256);
    LowRegion_Release(&first);
    LowRegion *second = LowRegion_Create();
    ASSERT_NE(second, nullptr);
    unsigned char *again = static_cast<unsigned char *>(LowRegion_Alloc(second, 256));
    ASSERT_EQ(again, used);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(again[i], 0) << i;
    EXPECT_TRUE(LowRegion_PlacedAtBase());
    LowRegion_Release(&second);
  }
  EXPECT_TRUE(IsFree(kBase, 65536));
}

TEST(LowMemoryTest, ATakenBaseFallsBackAndSaysSo) {
  void *taken = Take(kBase, 65536);
  ASSERT_NE(taken, nullptr);
  {
    BaseGuard guard(kBase);
    LowRegion *r = LowRegion_Create();
    ASSERT_NE(r, nullptr);
    void *block = LowRegion_Alloc(r, 64);
    ASSERT_NE(block, nullptr);
    EXPECT_FALSE(reinterpret_cast<uintptr_t>(block) >= kBase && reinterpret_cast<uintptr_t>(block) < kBase + 65536);
    EXPECT_LE(reinterpret_cast<uint64_t>(block), 0xFFFFFFFFull);
    EXPECT_FALSE(LowRegion_PlacedAtBase());
    LowRegion_Release(&r);
  }
  Give(taken, 65536);
}

}  // namespace
