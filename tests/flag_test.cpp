// The flag table: exact names, value cells the engine dereferences (below
// 4 GiB, never moving), the closed table and allocation failures.
#include "state/flag.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/lowmem.h"
#include "platform/memory.h"
#include "support/fixture.h"

namespace {

bool Below4GiB(const void *p, size_t size) {
  return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)) + size <= (uint64_t{1} << 32);
}

// What the engine does with a 32-bit field of the scenario code.
int32_t *CellFrom32Bits(uint32_t field) { return reinterpret_cast<int32_t *>(static_cast<uintptr_t>(field)); }

struct MapModeGuard {
  explicit MapModeGuard(LowMapMode mode) { LowRegion_SetMapMode(mode); }
  ~MapModeGuard() { LowRegion_SetMapMode(LOWMAP_AUTO); }
};

// Adds count flags named prefix+i, checks each cell and name lies below
// 4 GiB, stores i through the 32-bit form of its address, and returns the
// addresses.
std::vector<int32_t *> AddLowFlags(const std::string &prefix, int count) {
  std::vector<int32_t *> cells;
  for (int i = 0; i < count; ++i) {
    std::string name = prefix + std::to_string(i);
    int32_t *cell = reinterpret_cast<int32_t *>(Flag_Add(name.c_str()));
    const char *copy = Flag_GetName(name.c_str());
    if (!cell || !copy || !Below4GiB(cell, sizeof(FlagItem)) || !Below4GiB(copy, name.size() + 1)) {
      ADD_FAILURE() << name << " at " << cell << ", name at " << static_cast<const void *>(copy);
      break;
    }
    *CellFrom32Bits(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(cell))) = i;
    cells.push_back(cell);
  }
  return cells;
}
}  // namespace

TEST_F(ScenacTest, HashIsTheSignedByteSum) {
  struct {
    const char *name;
    int sum;
  } cases[] = {{"g_a", 295}, {"\x82\xA0", -222}, {"", 0}, {"\xFF\x01", 0}, {"\x80", -128}};
  for (const auto &c : cases) EXPECT_EQ(Flag_HashName(c.name), c.sum) << c.name;
}

TEST_F(ScenacTest, AddReturnsTheCellThatGetValReturns) {
  intptr_t added = Flag_Add("score");
  ASSERT_NE(added, 0);
  int32_t *cell = Flag_GetVal("score");
  EXPECT_EQ(reinterpret_cast<intptr_t>(cell), added);
  EXPECT_EQ(*cell, 0);
  *cell = 7;
  EXPECT_EQ(Flag_Add("score"), added);  // an existing flag keeps value and address
  EXPECT_EQ(*Flag_GetVal("score"), 7);

  std::string caller = "score";
  const char *copy = Flag_GetName(caller.c_str());
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, caller.c_str());
  EXPECT_STREQ(copy, "score");
  EXPECT_EQ(Flag_GetName("score"), copy);
  EXPECT_EQ(Flag_GetName("none"), nullptr);
}

TEST_F(ScenacTest, SetValChangesOnlyExistingFlags) {
  EXPECT_EQ(Flag_SetVal("never", 5), nullptr);
  EXPECT_EQ(Flag_GetVal("never"), nullptr);
  EXPECT_TRUE(AllFlags().empty());

  Flag_Add("x");
  int32_t *cell = Flag_SetVal("x", -3);
  EXPECT_EQ(cell, Flag_GetVal("x"));
  EXPECT_EQ(*cell, -3);
}

TEST_F(ScenacTest, FlagNamesCompareAsExactBytes) {
  // ASCII case, a full-width case pair (Ａ / ａ) and the empty name.
  const char *names[] = {"Flag", "flag", "\x82\x60", "\x82\x81", ""};
  for (const char *name : names) ASSERT_NE(Flag_Add(name), 0) << name;
  Flag_SetVal("Flag", 5);
  Flag_SetVal("\x82\x60", 6);
  std::map<std::string, int32_t> expected = {
      {"Flag", 5}, {"flag", 0}, {"\x82\x60", 6}, {"\x82\x81", 0}, {"", 0}};
  EXPECT_EQ(AllFlags(), expected);
}

TEST_F(ScenacTest, ClassifyTellsNumbersFlagsAndUnknownWords) {
  Flag_Add("abc");
  struct {
    const char *text;
    int kind;
  } cases[] = {{"1abc", 2}, {"0", 2}, {"abc", 1}, {"ABC", 0}, {"abd", 0}, {"-1", 0}, {"", 0}};
  for (const auto &c : cases) EXPECT_EQ(Flag_Classify(c.text), c.kind) << c.text;
}

TEST_F(ScenacTest, InitEmptiesTheTableAndMayBeRepeated) {
  Flag_Add("old");
  EXPECT_EQ(Flag_Init(), 1);
  EXPECT_EQ(Flag_GetVal("old"), nullptr);
  EXPECT_EQ(Flag_Init(), 1);
  EXPECT_NE(Flag_Add("new"), 0);
  EXPECT_EQ(AllFlags().size(), 1u);
}

TEST_F(ScenacTest, AClosedTableAnswersNothing) {
  Flag_Add("abc");
  Flag_Release();
  Flag_Release();  // twice is harmless
  EXPECT_EQ(Flag_Add("abc"), 0);
  EXPECT_EQ(Flag_GetVal("abc"), nullptr);
  EXPECT_EQ(Flag_SetVal("abc", 1), nullptr);
  EXPECT_EQ(Flag_GetName("abc"), nullptr);
  EXPECT_EQ(Flag_Classify("abc"), 0);
  EXPECT_EQ(Flag_Classify("9"), 2);
  int calls = -1;
  AllFlags(&calls);
  EXPECT_EQ(calls, 0);
}

TEST_F(ScenacTest, EnumVisitsEveryFlagWithItsCurrentValue) {
  std::map<std::string, int32_t> expected;
  for (int i = 0; i < 300; ++i) {
    std::string name = "f" + std::to_string(i);
    *reinterpret_cast<int32_t *>(Flag_Add(name.c_str())) = i * 3 - 100;
    expected[name] = i * 3 - 100;
  }
  int calls = 0;
  EXPECT_EQ(AllFlags(&calls), expected);  // although every callback returned 0
  EXPECT_EQ(calls, 300);
}

TEST_F(ScenacTest, CellsAndNamesLieBelow4GiBAndNeverMove) {
  // Enough flags for many chunks, a few long names, and one name larger than
  // a whole chunk.
  std::vector<int32_t *> cells = AddLowFlags("flag_", 20000);
  ASSERT_EQ(cells.size(), 20000u);
  std::string longName(200, 'L');
  std::string hugeName(300000, 'H');
  for (const std::string *name : {&longName, &hugeName}) {
    auto *cell = reinterpret_cast<int32_t *>(Flag_Add(name->c_str()));
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(Below4GiB(cell, sizeof(FlagItem)));
    EXPECT_TRUE(Below4GiB(Flag_GetName(name->c_str()), name->size() + 1));
    EXPECT_EQ(Flag_GetName(name->c_str()), *name);
  }
  std::vector<int32_t *> more = AddLowFlags("more_", 1000);
  // Written through the 32-bit addresses, read back by name.
  std::map<std::string, int32_t> flags = AllFlags();
  ASSERT_EQ(flags.size(), 21002u);
  for (int i = 0; i < 20000; ++i) {
    std::string name = "flag_" + std::to_string(i);
    ASSERT_EQ(Flag_GetVal(name.c_str()), cells[i]) << name;
    ASSERT_EQ(flags[name], i) << name;
  }
}

TEST_F(ScenacTest, AddressHintsAloneAlsoGiveLowCells) {
  MapModeGuard mode(LOWMAP_HINTS_ONLY);
  ASSERT_EQ(Flag_Init(), 1);
  EXPECT_EQ(AddLowFlags("hint_", 5000).size(), 5000u);
  EXPECT_EQ(AllFlags()["hint_4999"], 4999);
}

TEST_F(ScenacTest, WithoutLowMemoryTheTableStaysClosed) {
  {
    MapModeGuard mode(LOWMAP_NONE);
    EXPECT_EQ(Flag_Init(), 0);
    EXPECT_EQ(Flag_Add("a"), 0);
    EXPECT_EQ(Flag_GetVal("a"), nullptr);
  }
  EXPECT_EQ(Flag_Init(), 1);
}

TEST_F(ScenacTest, AFailedAllocationLeavesACleanTable) {
  // Fail each allocation of: open the table, add three flags, re-add one.
  const char *names[] = {"alpha", "beta", "gamma"};
  long sites = 0;
  for (long n = 1;; ++n) {
    Flag_Release();
    Alloc_FailAt(n);
    int opened = Flag_Init();
    intptr_t added[3] = {};
    for (int i = 0; i < 3; ++i) added[i] = Flag_Add(names[i]);
    intptr_t again = Flag_Add("alpha");
    long used = Alloc_GetCount();
    Alloc_FailAt(0);
    if (used < n) break;  // nothing failed: every site has been tried
    sites = n;
    if (!opened) {
      EXPECT_EQ(Flag_Add("alpha"), 0) << n;
      continue;
    }
    // The one failure cost one flag at most; the others are whole.
    std::map<std::string, int32_t> expected;
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(reinterpret_cast<intptr_t>(Flag_GetVal(names[i])), added[i] ? added[i] : (i ? 0 : again))
          << n << " " << names[i];
      if (added[i]) expected[names[i]] = 0;
    }
    if (!added[0]) expected["alpha"] = 0;  // the later add succeeded
    EXPECT_EQ(AllFlags(), expected) << n;
    // Space given back by the failure is reused without harm.
    ASSERT_NE(Flag_Add("delta"), 0);
    EXPECT_STREQ(Flag_GetName("delta"), "delta");
    EXPECT_EQ(AllFlags().size(), expected.size() + 1) << n;
  }
  EXPECT_GE(sites, 10);  // region, chunk, table, buckets, then entry, name, node per flag
}
