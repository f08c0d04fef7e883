// The low region at a fixed base: the same allocations land at the same
// addresses in every region, and a taken base falls back to the default
// placement, said by LowRegion_PlacedAtBase.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/lowmem.h"

#if !defined(_WIN32)
#include <sys/mman.h>
#endif

namespace {
constexpr uintptr_t kBase = 0x31000000;

struct BaseGuard {
  explicit BaseGuard(uintptr_t base) { LowRegion_SetFixedBase(base); }
  ~BaseGuard() { LowRegion_SetFixedBase(0); }
};

// Addresses of a few blocks, the last one large enough for more chunks.
std::vector<uintptr_t> Blocks(LowRegion *r) {
  std::vector<uintptr_t> at;
  for (size_t size : {8, 300, 16, 200000}) at.push_back(reinterpret_cast<uintptr_t>(LowRegion_Alloc(r, size)));
  return at;
}

TEST(LowMemoryTest, AFixedBaseRepeatsEveryAddress) {
#if defined(_WIN32) && UINTPTR_MAX <= 0xFFFFFFFFu
  GTEST_SKIP() << "a 32-bit Windows build has no mapping at a chosen address: it always falls back";
#endif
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

#if !defined(_WIN32)
TEST(LowMemoryTest, ATakenBaseFallsBackAndSaysSo) {
  void *taken = mmap(reinterpret_cast<void *>(kBase), 65536, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
  ASSERT_NE(taken, MAP_FAILED);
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
  munmap(taken, 65536);
}
#endif

}  // namespace
