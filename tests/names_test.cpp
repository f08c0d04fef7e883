// The two player names: slots, selection, cutting, and their use in text.
#include <cstring>

#include "support/fixture.h"

namespace {
// Both buffers are 32 bytes: at most 31 bytes of name and the closing NUL.
struct Names {
  char first[32];
  char second[32];
};

// Reads both slots through one Name_Get call, which is also expected to return its second
// argument.
Names Get() {
  Names n;
  memset(&n, 0x55, sizeof n);  // Name_Get must overwrite every byte
  EXPECT_EQ(Name_Get(n.first, n.second), n.second);
  return n;
}

// Compares all 32 bytes, not just the string, so leftovers behind the NUL fail too. The copy is
// unchecked: sjis must not exceed 32 bytes.
bool SlotIs(const char *slot, const std::string &sjis) {
  char expected[32] = {};
  memcpy(expected, sjis.data(), sjis.size());
  return memcmp(slot, expected, sizeof expected) == 0;
}
}  // namespace

using NamesTest = ScenacTest;

TEST_F(NamesTest, BothNamesStartEmptyAndReleaseEmptiesThem) {
  Names n = Get();
  EXPECT_TRUE(SlotIs(n.first, ""));
  EXPECT_TRUE(SlotIs(n.second, ""));
  Name_Set("a", 1);
  Name_Set("b", 0);
  EXPECT_EQ(Name_Release(), 0);
  n = Get();
  EXPECT_TRUE(SlotIs(n.first, ""));
  EXPECT_TRUE(SlotIs(n.second, ""));
}

TEST_F(NamesTest, AnyNonZeroSelectorSetsTheFirstNameAndTheOtherStays) {
  for (int which : {1, 2, -1, 0x7FFFFFFF}) {
    // Without this, "first" from the previous selector would still be there and hide a selector
    // that sets nothing.
    Name_Release();
    Name_Set("second", 0);
    char *slot = Name_Set("first", which);
    EXPECT_STREQ(slot, "first") << which;
    Names n = Get();
    EXPECT_TRUE(SlotIs(n.first, "first")) << which;
    EXPECT_TRUE(SlotIs(n.second, "second")) << which;
  }
}

TEST_F(NamesTest, ASecondSetReplacesTheWholeSlot) {
  Name_Set("a much longer earlier name", 0);
  // "short" ends at byte 5, so any tail of the 26-byte earlier name would make SlotIs fail where a
  // string comparison would pass.
  Name_Set("short", 0);
  EXPECT_TRUE(SlotIs(Get().second, "short"));
}

TEST_F(NamesTest, LongNamesAreCutToThirtyOneBytesAtACharacterBoundary) {
  struct {
    std::string name;  // UTF-8
    std::string kept;
  } cases[] = {
      // 40 bytes of two-byte characters: 31 would split one, 30 remain.
      {std::string("あいうえおかきくけこさしすせそたちつてと"), "あいうえおかきくけこさしすせそ"},
      // One ASCII byte first: the two-byte characters end exactly at 31.
      {"a" + std::string("あいうえおかきくけこさしすせそたちつてと"), "aあいうえおかきくけこさしすせそ"},
      {std::string(31, 'x'), std::string(31, 'x')},
      {std::string(32, 'x'), std::string(31, 'x')},
  };
  for (const auto &k : cases) {
    // The limit counts CP932 bytes, so the name is converted first: 15 kana take 30 bytes here but
    // 45 in UTF-8. SlotIs then also proves that byte 30 holds no lone lead byte.
    Name_Set(Sjis(k.name).c_str(), 1);
    EXPECT_TRUE(SlotIs(Get().first, Sjis(k.kept))) << k.name;
  }
}

TEST_F(NamesTest, TextLinesAndSpeakersReadTheNames) {
  Compiled empty = Compile("あ$1い$2う\n#1 え");
  // Stops the test before records[5] is read out of range.
  ASSERT_GE(empty.records.size(), 6u);
  EXPECT_EQ(Utf8(empty.records[2].strings[0]), "あいう");
  EXPECT_EQ(empty.records[5].op, OP_SPEAKER);
  EXPECT_EQ(empty.records[5].stringLengths[0], 1);  // an empty name, its NUL only

  Name_Set(Sjis("花子").c_str(), 1);
  Name_Set(Sjis("次郎").c_str(), 0);
  // $1 and #1 read the slot set with a non-zero selector, $2 and #2 the one set with 0.
  Compiled named = Compile("$1と$2\n#2 え");
  ASSERT_GE(named.records.size(), 6u);
  EXPECT_EQ(Utf8(named.records[2].strings[0]), "花子と次郎");
  EXPECT_EQ(Utf8(named.records[5].strings[0]), "次郎");
}
