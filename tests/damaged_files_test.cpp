// Damaged save files, beyond the single cases of the flag-file and read-mark
// tests: files written by the library itself from a real table, cut at
// every byte and damaged at random places with random bytes. Whatever the
// damage, every record that ends before the first damaged byte is loaded
// with its value, nothing loaded breaks a limit, and no allocation is sized
// from a count the file cannot back.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/memory.h"
#include "state/readmanager.h"
#include "support/fixture.h"
#include "support/flag_table.h"

namespace {
int32_t Int(const std::string &s, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(static_cast<uint8_t>(s[at + static_cast<size_t>(i)])) << (8 * i);
  return static_cast<int32_t>(v);
}

using Flags = std::map<std::string, int32_t>;

// One record of a saved file: where it ends, and what it holds.
struct Entry {
  size_t end;
  std::string name;
  std::string bytes;  // the record as stored
  int32_t value;      // flag files
};

// The records of a flag file or a read-mark file, as the library wrote it.
std::vector<Entry> Records(const std::string &file, bool marks) {
  std::vector<Entry> entries;
  size_t at = 4;
  for (int32_t i = 0; i < Int(file, 0); ++i) {
    size_t start = at;
    size_t length = static_cast<size_t>(Int(file, at));
    Entry e;
    e.name = file.substr(at + 4, length - 1);
    at += 4 + length;
    e.value = Int(file, at);
    at += 4 + (marks ? 4 * static_cast<size_t>(e.value) : 0);
    e.end = at;
    e.bytes = file.substr(start, at - start);
    entries.push_back(e);
  }
  return entries;
}

// The first changed byte of bad against good (its length when only cut).
size_t FirstDamage(const std::string &good, const std::string &bad) {
  size_t i = 0;
  while (i < good.size() && i < bad.size() && good[i] == bad[i]) ++i;
  return i;
}

// A few random bytes changed from some place on, and now and then a cut.
std::string Damage(const std::string &file, std::mt19937 &random) {
  std::string bad = file;
  size_t first = random() % file.size();
  bad[first] = static_cast<char>(bad[first] ^ (1 + random() % 255));
  for (int extra = static_cast<int>(random() % 4); extra > 0; --extra) {
    size_t at = first + random() % (file.size() - first);
    bad[at] = static_cast<char>(random());
  }
  if (random() % 5 == 0) bad.resize(first + random() % (file.size() - first + 1));
  return bad;
}

class DamagedFilesTest : public ScenacTest {
 protected:
  // A table of every kind of name: two-byte characters, the empty name,
  // 255 bytes, values at both ends of the range.
  void FillFlags() {
    for (const auto &f : EveryKindOfFlag()) {
      ASSERT_NE(Flag_Add(f.first.c_str()), 0);
      Flag_SetVal(f.first.c_str(), f.second);
    }
  }

  std::string SaveFlagFile() {
    FILE *f = tmpfile();
    Flag_Save(f);
    fflush(f);
    std::string bytes = ReadDescriptor(fileno(f));
    fclose(f);
    return bytes;
  }
  std::string SaveGlobalFile() {
    FILE *f = tmpfile();
    Flag_GlobalSave(fileno(f));
    std::string bytes = ReadDescriptor(fileno(f));
    fclose(f);
    return bytes;
  }
  void LoadFlagFile(const std::string &bytes) {
    FILE *f = tmpfile();
    fwrite(bytes.data(), 1, bytes.size(), f);
    rewind(f);
    Flag_Load(f);
    fclose(f);
  }
  void LoadGlobalFile(const std::string &bytes) {
    FILE *f = tmpfile();
    fwrite(bytes.data(), 1, bytes.size(), f);
    fflush(f);
    lseek(fileno(f), 0, SEEK_SET);
    Flag_GlobalLoad(fileno(f));
    fclose(f);
  }
  std::string SaveReadMarks() {
    FILE *f = tmpfile();
    ReadManager_Save(fileno(f));
    std::string bytes = ReadDescriptor(fileno(f));
    fclose(f);
    return bytes;
  }
  void OpenReadMarks(const std::string &bytes) {
    WriteBytes("label.dat", bytes);
    ReadManager_SystemClose();
    ReadManager_SystemOpen();
  }

  // Loads bad with the loader and checks what the table holds afterwards.
  void CheckFlags(const std::string &good, const std::string &bad, bool global, const std::string &what) {
    std::vector<Entry> records = Records(good, false);
    Flag_Init();
    Flag_Add("kept");
    Alloc_FailAt(0);
    global ? LoadGlobalFile(bad) : LoadFlagFile(bad);
    // Three allocations a record at most (entry, name, table node), and the table.
    long bound = 3 * static_cast<long>(bad.size() / 9) + 8;
    EXPECT_LE(Alloc_GetCount(), bound) << what;
    Flags loaded = AllFlags();
    if (global) {
      EXPECT_EQ(loaded.count("kept"), 1u) << what;
    }
    for (const auto &f : loaded) EXPECT_LE(f.first.size(), 255u) << what;
    EXPECT_LE(loaded.size(), records.size() + 1) << what;
    size_t damage = FirstDamage(good, bad);
    if (damage < 4) return;  // the count itself: nothing is promised
    for (const Entry &e : records) {
      if (e.end > damage) break;
      auto it = loaded.find(e.name);
      EXPECT_TRUE(it != loaded.end() && it->second == e.value) << what << ": lost " << e.name.substr(0, 20);
    }
  }

  void CheckReadMarks(const std::string &good, const std::string &bad, const std::string &what) {
    Alloc_FailAt(0);
    OpenReadMarks(bad);
    // A record and its name copy, the table and its node: never sized by a
    // count the file does not hold.
    long bound = 3 * static_cast<long>(bad.size() / 9) + 8;
    EXPECT_LE(Alloc_GetCount(), bound) << what;
    std::string saved = SaveReadMarks();
    std::set<std::string> kept;
    for (const Entry &e : Records(saved, true)) kept.insert(e.bytes);
    size_t damage = FirstDamage(good, bad);
    if (damage < 4) return;
    for (const Entry &e : Records(good, true)) {
      if (e.end > damage) break;
      EXPECT_EQ(kept.count(e.bytes), 1u) << what << ": lost " << e.name;
    }
  }

  int cases_ = 0;
};
}  // namespace

TEST_F(DamagedFilesTest, FlagFilesOfARealTableCutAndDamaged) {
  FillFlags();
  const std::string flagFile = SaveFlagFile(), globalFile = SaveGlobalFile();
  ASSERT_EQ(Records(flagFile, false).size(), 15u);
  ASSERT_EQ(Records(globalFile, false).size(), 14u);
  for (int global = 0; global < 2; ++global) {
    const std::string &good = global ? globalFile : flagFile;
    for (size_t cut = 0; cut <= good.size(); ++cut, ++cases_)
      CheckFlags(good, good.substr(0, cut), global, "cut at " + std::to_string(cut));
    std::mt19937 random(7 + global);
    for (int round = 0; round < 2000; ++round, ++cases_)
      CheckFlags(good, Damage(good, random), global, "round " + std::to_string(round));
  }
  printf("damaged flag files loaded: %d\n", cases_);
}

TEST_F(DamagedFilesTest, ReadMarkFilesOfRealCompilesCutAndDamaged) {
  // Records made by compiles: marks from empty lines, names of every kind.
  const std::vector<std::pair<std::string, int>> scenarios = {{"scene01.txt", 5},
                                                              {Sjis("第二話.txt"), 3},
                                                              {"none.txt", 0},
                                                              {std::string(200, 's'), 12},
                                                              {"B.TXT", 1}};
  for (const auto &s : scenarios) {
    WriteBytes(s.first, std::string(static_cast<size_t>(s.second), '\n'));
    CompileFile(s.first);
    for (int i = 0; i < s.second; ++i) ReadManager_SetRead(i, i % 3 ? -i : 1);
  }
  const std::string good = SaveReadMarks();
  ASSERT_EQ(Records(good, true).size(), scenarios.size());
  for (size_t cut = 0; cut <= good.size(); ++cut, ++cases_)
    CheckReadMarks(good, good.substr(0, cut), "cut at " + std::to_string(cut));
  std::mt19937 random(11);
  for (int round = 0; round < 3000; ++round, ++cases_)
    CheckReadMarks(good, Damage(good, random), "round " + std::to_string(round));
  printf("damaged read-mark files opened: %d\n", cases_);
}
