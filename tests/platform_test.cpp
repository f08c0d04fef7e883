// Container services and code page 932 character services.
#include <climits>
#include <cstring>
#include <set>

#include "platform/cp932.h"
#include "platform/memory.h"
#include "support/fixture.h"

// In C++ the remainder takes the sign of the dividend, so -222 % 128 is -94, which is no valid
// bucket index; adding 128 gives the 34 expected here. The input is a realistic one: the bytes 82
// A0 read as signed are -126 and -96, which sum to -222.
TEST(Hash, NegativeSumsReduceToANonNegativeResidue) {
  EXPECT_EQ(Hash_Bucket(-222, 128), 34);
  EXPECT_EQ(Hash_Bucket(295, 128), 39);
  EXPECT_EQ(Hash_Bucket(-16, 16), 0);
  // Case variants of an ASCII name differ by 32 and share a 16-bucket slot.
  EXPECT_EQ(Hash_Bucket(500, 16), Hash_Bucket(500 - 32, 16));
}

TEST(Hash, FindEnumerateAndRelease) {
  auto hash = [](const char *key) {
    int s = 0;
    // The cast pins the sign of bytes above 0x7F, whatever plain char is on the platform, so 0x82
    // adds -126 and not 130.
    for (; *key; ++key) s += static_cast<signed char>(*key);
    return s;
  };
  auto match = [](const void *item, const char *key) {
    return strcmp(static_cast<const char *>(item), key) == 0 ? 1 : 0;
  };
  auto release = [](void **item) { String_Release(reinterpret_cast<char **>(item)); };
  Hash *table = Hash_Create(16, hash, match, release);
  ASSERT_NE(table, nullptr);
  // The sums are 97, -222, 196 and 113. Modulo 16, "a" and "q" both leave 1, so the match callback
  // has to tell them apart. The missing key "zz" sums to 244 and leaves 4, as "bb" does, so it too
  // has to be rejected by comparison.
  const char *names[] = {"a", "\x82\xA0", "bb", "q"};
  for (const char *n : names) EXPECT_EQ(Hash_Add(table, n, String_CreateCopy(n)), 1);
  EXPECT_EQ(Hash_GetCount(table), 4);
  EXPECT_STREQ(static_cast<const char *>(Hash_Find(table, "\x82\xA0")), "\x82\xA0");
  EXPECT_EQ(Hash_Find(table, "zz"), nullptr);
  int seen = 0;
  // The comma expression counts the item and then returns 1; with that return value the walk goes
  // on to all four entries.
  Hash_Enum(
      table, [](void *user, void *) { return ++*static_cast<int *>(user), 1; }, &seen);
  EXPECT_EQ(seen, 4);
  Hash_Release(&table);
  EXPECT_EQ(table, nullptr);
  Hash_Release(&table);  // a null handle is left alone
  EXPECT_EQ(Hash_Find(nullptr, "a"), nullptr);
}

TEST(List, ReleasedListCountsZero) {
  List *list = List_Create(8, 8, 4);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(List_Add(list, String_CreateCopy("x")), 1);
  EXPECT_EQ(List_GetCount(list), 100);
  List_ReleaseEx(&list, [](void **e) { String_Release(reinterpret_cast<char **>(e)); });
  EXPECT_EQ(list, nullptr);
  // The release has set the handle to null, so this asks for the count of a null list.
  EXPECT_EQ(List_GetCount(list), 0);
}

TEST(Cp932, CaseFoldingPairsAndWhatItNeverFolds) {
  // The distance between the cases depends on the script: 33 for full-width Latin, 32 for Greek,
  // 48 for Cyrillic up to 844F and 49 after it, because trail byte 7F is skipped. A single offset
  // would not fold them all.
  struct Case {
    const char *a, *b;
    bool equal;
  } cases[] = {
      {"&cg_bg", "&CG_BG", true},
      {"\x82\x60", "\x82\x81", true},   // full-width A / a
      {"\x83\x9F", "\x83\xBF", true},   // Greek Alpha / alpha
      {"\x84\x40", "\x84\x70", true},   // Cyrillic, before the gap
      {"\x84\x4F", "\x84\x80", true},   // Cyrillic after the gap at 847F
      {"\x83\x41", "\x83\x61", false},  // ア / ヂ: trail bytes never fold
      {"\x82\x60", "A", false},         // width is not ignored
      {"abc", "ab", false},
      {"", "", true},
  };
  for (const Case &k : cases) EXPECT_EQ(Cp932_EqualNoCase(k.a, k.b), k.equal) << k.a << " " << k.b;
  EXPECT_TRUE(Cp932_EqualNoCaseN("MacroX", "MACRO", 5));
  // The shorter string ends inside the five bytes compared, so its NUL meets the "O" and the two
  // differ.
  EXPECT_FALSE(Cp932_EqualNoCaseN("MACR", "MACRO", 5));
  char folded[16];
  Cp932_Fold("Ab\x82\x60", folded, sizeof folded);
  EXPECT_STREQ(folded, "ab\x82\x81");
}

TEST(Cp932, LettersAndLeadBytes) {
  // Single-byte katakana count as letters, but the middle dot A5 does not, nor do 80 and FD, which
  // are neither kana nor lead bytes.
  EXPECT_TRUE(Cp932_IsAlpha(0xB0));
  EXPECT_TRUE(Cp932_IsAlpha(0xDF));
  EXPECT_FALSE(Cp932_IsAlpha(0xA5));
  EXPECT_FALSE(Cp932_IsAlpha(0x80));
  EXPECT_FALSE(Cp932_IsAlpha(0xFD));
  EXPECT_TRUE(Cp932_IsLead(0x81));
  EXPECT_TRUE(Cp932_IsLead(0xFC));
  EXPECT_FALSE(Cp932_IsLead(0xA0));
  EXPECT_EQ(Cp932_CharLen("\x82"), 1u);  // a lead byte before the NUL is one byte
  // Two bytes of room would end between 82 and A0, so the fit steps back to the one byte before
  // the pair.
  EXPECT_EQ(Cp932_FitLength("a\x82\xA0", 3, 2), 1u);
}

TEST(Cp932, NumbersReadAsThePlatformRuntimeDoes) {
  EXPECT_EQ(Cp932_Atoi("  -12abc"), -12);
  EXPECT_EQ(Cp932_Atoi("+7"), 7);
  EXPECT_EQ(Cp932_Atoi("x1"), 0);
  EXPECT_EQ(Cp932_Atoi("99999999999"), INT_MAX);
  EXPECT_EQ(Cp932_Atoi("-99999999999"), INT_MIN);
  EXPECT_EQ(Cp932_Atoi("-2147483648"), INT_MIN);
  uint32_t v = 0;
  EXPECT_TRUE(Cp932_ScanHex("ff0000", &v));
  EXPECT_EQ(v, 0xFF0000u);
  // The 0X prefix is accepted and the reading stops at "z", leaving 1f; only text with no hex
  // digit at the start, such as "zz" below, is refused.
  EXPECT_TRUE(Cp932_ScanHex("0X1fz", &v));
  EXPECT_EQ(v, 0x1Fu);
  EXPECT_TRUE(Cp932_ScanHex("123456789", &v));
  EXPECT_EQ(v, 0x23456789u);  // low 32 bits kept
  EXPECT_FALSE(Cp932_ScanHex("zz", &v));
}

TEST_F(ScenacTest, EveryFailedAllocationOfACompileIsCleanAndLogged) {
  WriteFile("m.mac", "MACRO a = &END\r\n");
  WriteFile("s.txt", "@a\n\n&NOPE x y\n");
  // Argument 0 makes no allocation fail, so this first compile only measures how many allocations
  // there are. The loop then repeats the same compile once for each, failing the first, the second
  // and so on up to the total.
  Alloc_FailAt(0);
  Compiled clean = CompileFile("s.txt", "m.mac");
  long total = Alloc_GetCount();
  ASSERT_GT(total, 5);
  // One run fails at one place and logs only that message, so the messages are gathered over all
  // the runs and looked up after the loop.
  std::set<std::string> logged;
  for (long n = 1; n <= total; ++n) {
    log_.clear();
    Alloc_FailAt(n);
    Compiled c = CompileFile("s.txt", "m.mac");
    EXPECT_TRUE(c.verified) << n;
    for (const std::string &l : log_) logged.insert(Utf8(l));
  }
  // Failure injection is switched off again before the rest of the test allocates.
  Alloc_FailAt(0);
  for (const char *line :
       {"2:Token_Add:メモリの確保ができませんでした\n", "2:Lex_Add:メモリが確保できませんでした\n",
        "2:MacroItem_Create:メモリが確保できませんでした\n", "2:Macro_Create:メモリが確保できませんでした\n",
        "2:TextManager_Create:メモリが確保できませんでした\n"})
    EXPECT_TRUE(logged.count(line)) << line;
}
