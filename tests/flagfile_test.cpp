// The flag file (stream) and the global flag file (handle): the exact
// layout, replacing and merging, and damaged or truncated files.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/memory.h"
#include "state/flag.h"
#include "support/fixture.h"

namespace {
using Flags = std::map<std::string, int32_t>;

// Flag_Add returns the address of the flag's value cell as an integer, so the value is stored
// straight through it. A name already in the table is overwritten. The table must be open, because
// a closed one makes Flag_Add return 0.
void SetFlags(const Flags &flags) {
  for (const auto &f : flags) *reinterpret_cast<int32_t *>(Flag_Add(f.first.c_str())) = f.second;
}

// Builds the four bytes low byte first by shifting, whatever the host's byte order. The unsigned
// copy keeps the shifts well defined for negative values: -2 gives FE FF FF FF.
std::string Int32(int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  return {static_cast<char>(u), static_cast<char>(u >> 8), static_cast<char>(u >> 16),
          static_cast<char>(u >> 24)};
}

// The stored length counts the closing NUL, so "g_a" with value 1 becomes length 4, the bytes g_a
// and NUL, then 1: 12 bytes in all.
std::string Record(const std::string &name, int32_t value) {
  return Int32(static_cast<int32_t>(name.size() + 1)) + name + '\0' + Int32(value);
}

// A file of the given records, in that order.
std::string FileOf(const std::vector<std::pair<std::string, int32_t>> &records) {
  std::string bytes = Int32(static_cast<int32_t>(records.size()));
  for (const auto &r : records) bytes += Record(r.first, r.second);
  return bytes;
}

std::string ReadAll(FILE *f) {
  std::string bytes;
  rewind(f);
  // An int, because EOF must stay distinct from a 0xFF byte, which occurs in negative values.
  int c;
  while ((c = fgetc(f)) != EOF) bytes += static_cast<char>(c);
  return bytes;
}

std::string SaveStream() {
  FILE *f = tmpfile();
  Flag_Save(f);
  std::string bytes = ReadAll(f);
  fclose(f);
  return bytes;
}

std::string SaveHandle() {
  FILE *f = tmpfile();
  // The save writes to the descriptor under the stream. Nothing has gone through the stream's own
  // buffer yet, so the rewind in ReadAll is enough to see those bytes.
  Flag_GlobalSave(fileno(f));
  std::string bytes = ReadAll(f);
  fclose(f);
  return bytes;
}

// Loads bytes with Flag_Load; *consumed receives the stream's position after.
int32_t LoadStream(const std::string &bytes, long *consumed = nullptr) {
  FILE *f = tmpfile();
  fwrite(bytes.data(), 1, bytes.size(), f);
  // A stream needs a reposition between writing and reading; this also flushes the bytes to the
  // file.
  rewind(f);
  int32_t count = Flag_Load(f);
  // ftell reports the logical position, so bytes that stdio has merely buffered ahead do not count
  // as consumed.
  if (consumed) *consumed = ftell(f);
  fclose(f);
  return count;
}

// Loads bytes with Flag_GlobalLoad; *rest receives what is left to read.
int32_t LoadHandle(const std::string &bytes, std::string *rest = nullptr) {
  FILE *f = tmpfile();
  fwrite(bytes.data(), 1, bytes.size(), f);
  // The bytes must leave the stdio buffer before the descriptor is used directly. The flush leaves
  // the file offset at the end, hence the lseek to 0 before the load.
  fflush(f);
  int fd = fileno(f);
  lseek(fd, 0, SEEK_SET);
  int32_t count = Flag_GlobalLoad(fd);
  // Reading goes on from the offset the loader left, so a loader that took too much would show up
  // as missing bytes here.
  if (rest) {
    char buffer[256];
    ssize_t n;
    rest->clear();
    while ((n = read(fd, buffer, sizeof buffer)) > 0) rest->append(buffer, static_cast<size_t>(n));
  }
  fclose(f);
  return count;
}

// The flags of the first k records of a list.
Flags Prefix(const std::vector<std::pair<std::string, int32_t>> &records, size_t k) {
  // A k beyond the list yields all records. The result has k entries only if the names are
  // distinct.
  Flags flags;
  for (size_t i = 0; i < k && i < records.size(); ++i) flags[records[i].first] = records[i].second;
  return flags;
}
}  // namespace

TEST_F(ScenacTest, TheExampleFilesHoldByteForByte) {
  SetFlags({{"g_score", 7}, {"g_seen", 1}, {"route", 3}});
  std::string global = SaveHandle();
  // 4 bytes of count, 4 + 8 + 4 = 16 for g_score and 4 + 7 + 4 = 15 for g_seen. The literals below
  // carry explicit lengths because they contain NUL bytes.
  ASSERT_EQ(global.size(), 35u);
  // The records follow the table's order, which readers do not rely on.
  const std::string score("\x08\0\0\0g_score\0\x07\0\0\0", 16), seen("\x07\0\0\0g_seen\0\x01\0\0\0", 15);
  const std::string count("\x02\0\0\0", 4);
  EXPECT_TRUE(global == count + score + seen || global == count + seen + score);
  EXPECT_EQ(SaveStream(), std::string("\x01\0\0\0\x06\0\0\0route\0\x03\0\0\0", 18));
}

TEST_F(ScenacTest, OnlyLowerGUnderscoreNamesAreGlobal) {
  // The bare prefix "g_" counts as global, while "g" alone and "_g" do not.
  Flags global = {{"g_", 1}, {"g_x", 2}, {"g_\x82\xA0", 3}};
  Flags other = {{"G_x", 4}, {"g-x", 5}, {"g", 6}, {"", 7}, {"_g", 8}};
  SetFlags(global);
  SetFlags(other);
  std::string globalFile = SaveHandle(), flagFile = SaveStream();
  EXPECT_EQ(globalFile.substr(0, 4), Int32(3));
  EXPECT_EQ(flagFile.substr(0, 4), Int32(5));
  // Both files share one layout, so the stream loader can read the global file too. Since it
  // replaces the table, what remains is exactly that file's content.
  EXPECT_EQ(LoadStream(globalFile), 3);
  EXPECT_EQ(AllFlags(), global);
  EXPECT_EQ(LoadStream(flagFile), 5);
  EXPECT_EQ(AllFlags(), other);
}

TEST_F(ScenacTest, WithoutATableBothFilesHoldACountOf0) {
  Flag_Release();
  // Saving from a closed table still writes the four count bytes, so the file is not empty.
  EXPECT_EQ(SaveHandle(), Int32(0));
  EXPECT_EQ(SaveStream(), Int32(0));
}

TEST_F(ScenacTest, LoadReplacesTheTableAndGlobalLoadMergesIntoIt) {
  SetFlags({{"route", 3}, {"g_score", 7}});
  std::string flagFile = SaveStream(), globalFile = SaveHandle();
  ASSERT_EQ(Flag_Init(), 1);
  SetFlags({{"stale", 1}, {"g_seen", 2}});

  // The order matters: the stream load first drops stale and g_seen, then the merge adds g_score
  // beside route.
  EXPECT_EQ(LoadStream(flagFile), 1);
  EXPECT_EQ(LoadHandle(globalFile), 1);
  EXPECT_EQ(AllFlags(), (Flags{{"route", 3}, {"g_score", 7}}));

  // The other way round the flag file's load drops the global flags.
  EXPECT_EQ(LoadHandle(globalFile), 1);
  EXPECT_EQ(LoadStream(flagFile), 1);
  EXPECT_EQ(AllFlags(), (Flags{{"route", 3}}));
}

TEST_F(ScenacTest, AGlobalMergeKeepsEveryExistingCell) {
  SetFlags({{"g_score", 9}, {"keep", 4}});
  int32_t *score = Flag_GetVal("g_score");
  int32_t *keep = Flag_GetVal("keep");
  // Any record merges, whatever its name.
  EXPECT_EQ(LoadHandle(FileOf({{"g_score", 7}, {"g_new", 2}, {"plain", -1}})), 3);
  // The value goes from 9 to 7 in the same cell, so an address taken before the merge stays valid.
  EXPECT_EQ(Flag_GetVal("g_score"), score);
  EXPECT_EQ(Flag_GetVal("keep"), keep);
  EXPECT_EQ(AllFlags(), (Flags{{"g_score", 7}, {"keep", 4}, {"g_new", 2}, {"plain", -1}}));
}

TEST_F(ScenacTest, AGlobalLoadWithoutATableOpensOne) {
  Flag_Release();
  EXPECT_EQ(LoadHandle(FileOf({{"g_a", 1}, {"g_b", 2}})), 2);
  EXPECT_EQ(AllFlags(), (Flags{{"g_a", 1}, {"g_b", 2}}));
}

TEST_F(ScenacTest, CountsOf0OrBelowLoadNothing) {
  SetFlags({{"old", 1}, {"g_old", 2}});
  // A negative count is returned as it stands, and the record behind it is not taken. The merge
  // leaves the table alone, whereas a stream load with such a count still empties it.
  EXPECT_EQ(LoadHandle(Int32(-1) + Record("g_a", 1)), -1);
  EXPECT_EQ(AllFlags(), (Flags{{"old", 1}, {"g_old", 2}}));
  EXPECT_EQ(LoadStream(Int32(0)), 0);
  EXPECT_TRUE(AllFlags().empty());
  SetFlags({{"old", 1}});
  EXPECT_EQ(LoadStream(Int32(-5) + Record("a", 1)), -5);
  EXPECT_TRUE(AllFlags().empty());
  // Not even a whole count: nothing was stored.
  EXPECT_EQ(LoadStream(std::string("\x01\0", 2)), 0);
  EXPECT_EQ(LoadHandle(""), 0);
}

TEST_F(ScenacTest, A255ByteNameRoundTripsAndALongerOneStopsTheLoad) {
  // 253 + 2 = 255 bytes, which with the NUL gives 256, the largest stored length the loaders
  // accept.
  std::string name255(253, 'n');
  name255 += "\x82\xA0";  // ending in a two-byte character
  SetFlags({{name255, 42}});
  std::string file = SaveStream();
  ASSERT_EQ(file.size(), 4u + 4 + 256 + 4);
  EXPECT_EQ(file.substr(4, 4), Int32(256));
  EXPECT_EQ(LoadStream(file), 1);
  EXPECT_EQ(AllFlags(), (Flags{{name255, 42}}));

  // A 256-byte name is written whole, but no loader reads it back.
  std::string name256(256, 'x');
  ASSERT_EQ(Flag_Init(), 1);
  SetFlags({{name256, 1}});
  EXPECT_EQ(SaveStream(), FileOf({{name256, 1}}));
  std::string mixed = FileOf({{"before", 1}, {name256, 2}, {"after", 3}});
  // The result is the count stored in the file, not the number of flags loaded: it is 3 although
  // only "before" arrives. "after" is lost because reading ends at the rejected record.
  EXPECT_EQ(LoadStream(mixed), 3);
  EXPECT_EQ(AllFlags(), (Flags{{"before", 1}}));
}

TEST_F(ScenacTest, ADamagedRecordStopsTheLoadAndKeepsTheRecordsBefore) {
  struct {
    const char *what;
    std::string record;
    bool endsFile;  // the file ends inside this record
    bool loads;     // the record itself is taken
  } cases[] = {
      {"length 0", Int32(0) + Int32(5), false, false},
      {"negative length", Int32(-4) + "abc" + '\0' + Int32(5), false, false},
      {"length 257", Int32(257) + std::string(256, 'a') + '\0' + Int32(5), false, false},
      {"largest length", Int32(INT32_MAX) + "abc", false, false},
      {"name without its NUL", Int32(4) + "abcd" + Int32(5), false, false},
      {"ends in the length", std::string("\x04\0", 2), true, false},
      {"ends in the name", Int32(4) + "ab", true, false},
      {"ends in the value", Int32(4) + "abc" + '\0' + std::string("\x05\0", 2), true, false},
      {"NUL before the end of the length", Int32(6) + "ab" + '\0' + "cd" + '\0' + Int32(5), false, true},
  };
  for (const auto &c : cases) {
    // The header promises three records even where the file ends early. Otherwise a good record
    // follows the damaged one, to show whether loading went on.
    std::string file = Int32(3) + Record("first", 1) + c.record + (c.endsFile ? "" : Record("last", 9));
    Flags expected = {{"first", 1}};
    // Length 6 covers ab, NUL, cd, NUL. Its last byte is a NUL, so the record is taken, but the
    // name ends at the first NUL and becomes "ab". All six bytes are consumed, so "last" is still
    // found.
    if (c.loads) {
      expected["ab"] = 5;
      expected["last"] = 9;
    }
    EXPECT_EQ(LoadStream(file), 3) << c.what;
    EXPECT_EQ(AllFlags(), expected) << c.what;

    // Clears what the stream load left, so that the merge has to bring in "first" itself, and
    // "kept" shows that it does not replace the table.
    ASSERT_EQ(Flag_Init(), 1);
    Flag_Add("kept");
    expected["kept"] = 0;
    EXPECT_EQ(LoadHandle(file), 3) << c.what;
    EXPECT_EQ(AllFlags(), expected) << c.what;
  }
}

TEST_F(ScenacTest, LoadersReadNoFurtherThanTheirRecords) {
  // The engine may keep other data after the flags in the same file.
  std::string file = FileOf({{"a", 1}, {"g_b", 2}});
  long consumed = 0;
  EXPECT_EQ(LoadStream(file + "TRAILER", &consumed), 2);
  EXPECT_EQ(consumed, static_cast<long>(file.size()));
  std::string rest;
  // The flags are already present from the stream load; only the offset matters here.
  EXPECT_EQ(LoadHandle(file + "TRAILER", &rest), 2);
  EXPECT_EQ(rest, "TRAILER");
}

TEST_F(ScenacTest, EveryTruncationLoadsTheWholeRecordsBeforeTheCut) {
  std::vector<std::pair<std::string, int32_t>> records = {{"g_one", 1},
                                                          {"\x82\xA0\x82\xA2", -2},
                                                          {"", 3},
                                                          {std::string(255, 'z'), INT32_MIN},
                                                          {"g_last", INT32_MAX}};
  std::string file = FileOf(records);
  std::vector<size_t> ends;  // where each record ends
  size_t at = 4;
  // Pushes the running total after adding length, name, NUL and value. "g_one" takes 4 + 5 + 1 + 4
  // = 14 bytes, so the first record ends at 18.
  for (const auto &r : records) ends.push_back(at += 4 + r.first.size() + 1 + 4);
  for (size_t cut = 0; cut <= file.size(); ++cut) {
    std::string part = file.substr(0, cut);
    size_t whole = 0;
    while (whole < ends.size() && ends[whole] <= cut) ++whole;
    // The count is known once its four bytes are there, however few records follow: a cut at 17
    // returns 5 but loads none, a cut at 18 loads one.
    int32_t stored = cut >= 4 ? 5 : 0;
    ASSERT_EQ(LoadStream(part), stored) << cut;
    ASSERT_EQ(AllFlags(), Prefix(records, whole)) << cut;
    ASSERT_EQ(Flag_Init(), 1);
    ASSERT_EQ(LoadHandle(part), stored) << cut;
    ASSERT_EQ(AllFlags(), Prefix(records, whole)) << cut;
  }
}

TEST_F(ScenacTest, RandomCorruptionNeverBreaksTheTable) {
  std::string file = FileOf({{"g_alpha", 1}, {"beta", 2}, {std::string(255, 'c'), 3}, {"\x82\xA0", 4}});
  // The fixed seed repeats the same number sequence on each run, so a failing round can be found
  // again.
  std::mt19937 random(20240601);
  for (int round = 0; round < 3000; ++round) {
    std::string bad = file;
    int changes = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < changes; ++i) bad[random() % bad.size()] = static_cast<char>(random());
    // About one round in four also shortens the file, possibly to nothing.
    if (random() % 4 == 0) bad.resize(random() % bad.size());
    LoadStream(bad);
    Flags loaded = AllFlags();
    ASSERT_LE(loaded.size(), 4u) << round;
    for (const auto &f : loaded) ASSERT_LE(f.first.size(), 255u) << round;

    Flag_Init();
    Flag_Add("kept");
    LoadHandle(bad);
    loaded = AllFlags();
    // At most the four records plus "kept", which a merge must not remove however damaged the file
    // is.
    ASSERT_LE(loaded.size(), 5u) << round;
    ASSERT_EQ(loaded.count("kept"), 1u) << round;
    // The table still works after whatever was loaded.
    ASSERT_NE(Flag_Add("after"), 0) << round;
    ASSERT_STREQ(Flag_GetName("after"), "after") << round;
  }
}

TEST_F(ScenacTest, AFailedAllocationDuringALoadKeepsTheRecordsBefore) {
  std::vector<std::pair<std::string, int32_t>> records = {{"a", 1}, {"b", 2}, {"c", 3}};
  std::string file = FileOf(records);
  for (int global = 0; global < 2; ++global) {
    for (long n = 1;; ++n) {
      ASSERT_EQ(Flag_Init(), 1);
      // Set after Flag_Init, so that n counts from the start of the load. The inner loop ends once
      // a load needs fewer than n allocations, meaning that nothing failed.
      Alloc_FailAt(n);
      int32_t count = global ? LoadHandle(file) : LoadStream(file);
      long used = Alloc_GetCount();
      Alloc_FailAt(0);
      EXPECT_EQ(count, 3) << n;
      if (used < n) break;
      Flags loaded = AllFlags();
      // How many records survive depends on n, so the size is taken from the table itself. Two
      // flags, for example, must then be exactly a and b.
      size_t whole = loaded.size();
      EXPECT_EQ(loaded, Prefix(records, whole)) << n;
      // Flag_Add returns 0 on a closed table, so reuse is checked only if the load left it open.
      if (Flag_IsOpen()) {
        EXPECT_NE(Flag_Add("z"), 0) << n;
      }
    }
  }
}

TEST_F(ScenacTest, AHundredThousandFlagsSaveLoadAndEnumerate) {
  // Half the names start with g_ and half do not, so each file holds 50000 flags and only both
  // loads together restore the table.
  Flags expected;
  for (int i = 0; i < 50000; ++i) {
    expected["f" + std::to_string(i)] = i;
    expected["g_" + std::to_string(i)] = -i;
  }
  SetFlags(expected);
  std::string flagFile = SaveStream(), globalFile = SaveHandle();
  EXPECT_EQ(flagFile.substr(0, 4), Int32(50000));
  EXPECT_EQ(globalFile.substr(0, 4), Int32(50000));
  ASSERT_EQ(Flag_Init(), 1);
  EXPECT_EQ(LoadStream(flagFile), 50000);
  EXPECT_EQ(LoadHandle(globalFile), 50000);
  EXPECT_EQ(AllFlags(), expected);
  // Loading the global file again merges into the same 100 000 entries.
  int32_t *cell = Flag_GetVal("g_49999");
  EXPECT_EQ(LoadHandle(globalFile), 50000);
  EXPECT_EQ(Flag_GetVal("g_49999"), cell);
  EXPECT_EQ(AllFlags().size(), 100000u);
}
