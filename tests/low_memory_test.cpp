// The low region at a fixed base: the same allocations land at the same
// addresses in every region, and a taken base falls back to the default
// placement, said by LowRegion_PlacedAtBase.
#include <gtest/gtest.h>

#include <cstdint>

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
