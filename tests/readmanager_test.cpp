// Read marks: one record per scenario name, the current record after a
// compile, the read-mark file and what a damaged one leaves.
#include "state/readmanager.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "platform/memory.h"
#include "support/fixture.h"

namespace {
// Little-endian pieces of a read-mark file.
std::string Int(int32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i)
    s[static_cast<size_t>(i)] = static_cast<char>(static_cast<uint32_t>(v) >> (8 * i));
  return s;
}

std::string RecordBytes(const std::string &name, const std::vector<int32_t> &marks) {
  std::string s = Int(static_cast<int32_t>(name.size() + 1)) + name + std::string(1, '\0');
  s += Int(static_cast<int32_t>(marks.size()));
  for (int32_t m : marks) s += Int(m);
  return s;
}

std::string Marks(int n) { return std::string(static_cast<size_t>(n), '\n'); }  // n empty lines

class ReadManagerTest : public ScenacTest {
 protected:
  // Compiles a scenario file of n read marks under the given name.
  void CompileMarks(const std::string &name, int n) {
    WriteBytes(name, Marks(n));
    CompileFile(name);
  }
  std::string Save() {
    int fd = open("saved.dat", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(ReadManager_Save(fd), 1);
    close(fd);
    return ReadFile("saved.dat");
  }
  std::string ReadFile(const std::string &name) {
    std::string bytes;
    FILE *f = fopen(name.c_str(), "rb");
    if (!f) return bytes;
    int c;
    while ((c = fgetc(f)) != EOF) bytes += static_cast<char>(c);
    fclose(f);
    return bytes;
  }
  // Re-opens the table from label.dat holding bytes.
  void Reopen(const std::string &bytes) {
    WriteBytes("label.dat", bytes);
    ReadManager_SystemClose();
    ReadManager_SystemOpen();
  }
  std::vector<int32_t> Current() {
    std::vector<int32_t> marks;
    for (int32_t i = 0; i < ReadManager_GetSize(); ++i) marks.push_back(ReadManager_IsRead(i));
    return marks;
  }
  // The marks of the record named name, or nullopt-like {-1} when there is none.
  std::vector<int32_t> MarksOf(const std::string &name) {
    debug_.clear();
    ReadManager_Select(name.c_str());
    for (const std::string &d : debug_)
      if (Utf8(d) == "ReadManager : 登録されていません\n") return {-1};
    return Current();
  }
};
}  // namespace

TEST_F(ReadManagerTest, ACompileSelectsItsRecordAndIndexesOutsideItAreIgnored) {
  EXPECT_EQ(ReadManager_GetSize(), 0);  // before any compile
  EXPECT_EQ(ReadManager_IsRead(0), 0);
  CompileMarks("s.txt", 3);
  ASSERT_EQ(ReadManager_GetSize(), 3);
  ReadManager_SetRead(1, 7);
  for (int32_t bad : {-1, 3, INT32_MIN, INT32_MAX}) {
    ReadManager_SetRead(bad, 9);
    EXPECT_EQ(ReadManager_IsRead(bad), 0) << bad;
  }
  EXPECT_EQ(Current(), (std::vector<int32_t>{0, 7, 0}));

  // No marks: a record of count 0.
  CompileMarks("none.txt", 0);
  EXPECT_EQ(ReadManager_GetSize(), 0);
  EXPECT_EQ(ReadManager_IsRead(0), 0);
  // A missing script leaves the previous record current.
  CompileMarks("s.txt", 3);
  CompileFile("missing.txt");
  EXPECT_EQ(Current(), (std::vector<int32_t>{0, 7, 0}));
}

TEST_F(ReadManagerTest, ARecompileWithMoreMarksKeepsTheFirstRecord) {
  CompileMarks("s.txt", 10);
  ReadManager_SetRead(9, 4);
  CompileMarks("s.txt", 12);
  EXPECT_EQ(ReadManager_GetSize(), 10);
  EXPECT_EQ(ReadManager_IsRead(9), 4);
  ReadManager_SetRead(11, 1);
  EXPECT_EQ(ReadManager_IsRead(11), 0);
  // A compile with errors registers and selects all the same.
  WriteBytes("bad.txt", "&NOPE\n\n");  // one empty line: one mark
  EXPECT_EQ(CompileFile("bad.txt").result, nullptr);
  EXPECT_EQ(ReadManager_GetSize(), 1);
}

TEST_F(ReadManagerTest, NamesThatDifferOnlyInCaseShareOneRecord) {
  struct {
    std::string first, second;  // UTF-8
  } cases[] = {
      {"scene01", "SCENE01"},
      {"Ａｂｃ", "ａＢＣ"},  // full-width Latin pairs are 33 apart
      {"Дом", "дОМ"},        // Cyrillic on both sides of the code gap
  };
  for (const auto &k : cases) {
    std::string first = Sjis(k.first), second = Sjis(k.second);
    CompileMarks(first, 2);
    ReadManager_SetRead(0, 5);
    CompileMarks(second, 5);
    EXPECT_EQ(Current(), (std::vector<int32_t>{5, 0})) << k.second;
  }
  // Kana that differ only in their trail byte (ア 83 41, ヂ 83 61) do not.
  CompileMarks(Sjis("ア"), 1);
  CompileMarks(Sjis("ヂ"), 4);
  EXPECT_EQ(ReadManager_GetSize(), 4);
  EXPECT_EQ(Save().substr(0, 4), Int(5));
}

TEST_F(ReadManagerTest, SaveWritesTheFileFormatAndOpenReadsItBack) {
  EXPECT_EQ(Save(), Int(0));  // an empty table
  CompileMarks("a", 2);
  ReadManager_SetRead(0, 3);
  ReadManager_SetRead(1, -1);
  EXPECT_EQ(Save(), Int(1) + RecordBytes("a", {3, -1}));

  // Several records, in several buckets, with marks other than 0 and 1.
  CompileMarks("b.txt", 3);
  ReadManager_SetRead(2, INT32_MAX);
  CompileMarks(Sjis("シナリオ"), 1);
  ReadManager_SetRead(0, INT32_MIN);
  CompileMarks("none", 0);
  std::string saved = Save();
  Reopen(saved);
  EXPECT_EQ(ReadManager_GetSize(), 0);  // opening selects nothing
  EXPECT_EQ(MarksOf("A"), (std::vector<int32_t>{3, -1}));
  EXPECT_EQ(MarksOf("b.txt"), (std::vector<int32_t>{0, 0, INT32_MAX}));
  EXPECT_EQ(MarksOf(Sjis("シナリオ")), (std::vector<int32_t>{INT32_MIN}));
  EXPECT_EQ(MarksOf("none"), (std::vector<int32_t>{}));
  EXPECT_EQ(MarksOf("other"), (std::vector<int32_t>{-1}));
  EXPECT_EQ(ReadManager_GetSize(), 0);
  EXPECT_EQ(Save(), saved);

  // A second open reads the file again instead of adding to the table.
  ReadManager_SystemOpen();
  EXPECT_EQ(Save(), saved);
  // A file of zero records loads as an empty table.
  Reopen(Int(0));
  EXPECT_EQ(Save(), Int(0));
}

TEST_F(ReadManagerTest, AClosedTableIsHarmless) {
  CompileMarks("s.txt", 2);
  ReadManager_SystemClose();
  EXPECT_EQ(ReadManager_GetSize(), 0);
  EXPECT_EQ(ReadManager_IsRead(0), 0);
  ReadManager_SetRead(0, 1);
  EXPECT_EQ(Save(), Int(0));
  CompileMarks("s.txt", 2);  // registration and selection do nothing
  EXPECT_EQ(ReadManager_GetSize(), 0);
  EXPECT_EQ(ReadManager_SystemClose(), 0);
  EXPECT_EQ(ReadManager_SystemOpen(), 0);
}

TEST_F(ReadManagerTest, AFailedRegistrationLeavesNoCurrentRecord) {
  Alloc_FailAt(0);
  CompileMarks("count.txt", 2);
  long calls = Alloc_GetCount();
  // The record, its name copy and its table entry are the compile's last
  // allocations; whichever fails, nothing is registered.
  for (long n = calls - 2; n <= calls; ++n) {
    Alloc_FailAt(n);
    debug_.clear();
    CompileMarks("s.txt", 2);
    Alloc_FailAt(0);
    EXPECT_EQ(ReadManager_GetSize(), 0) << n;
    std::vector<std::string> notes;
    for (const std::string &d : debug_) notes.push_back(Utf8(d));
    EXPECT_NE(std::find(notes.begin(), notes.end(), "ReadManager : 登録されていません\n"), notes.end()) << n;
  }
  EXPECT_EQ(Save().substr(0, 4), Int(1));  // only count.txt
}

TEST_F(ReadManagerTest, DamagedRecordsStopTheReadAndKeepTheOnesBefore) {
  const std::string good = RecordBytes("good", {1, 2});
  struct {
    const char *what;
    std::string damaged;
  } cases[] = {
      {"name length 0", Int(0) + Int(0)},
      {"negative name length", Int(-4) + "abc" + std::string(1, '\0') + Int(0)},
      {"name length 261", Int(261) + std::string(261, 'n') + Int(0)},
      {"name without its NUL", Int(4) + "abcd" + Int(0)},
      {"negative mark count", Int(2) + "x" + std::string(1, '\0') + Int(-1)},
      {"more marks than the file holds", Int(2) + "x" + std::string(1, '\0') + Int(3) + Int(1) + Int(2)},
      {"huge mark count", Int(2) + "x" + std::string(1, '\0') + Int(INT32_MAX) + Int(1)},
      {"missing record", ""},
  };
  // What opening a file of the good record alone allocates.
  Alloc_FailAt(0);
  Reopen(Int(1) + good);
  long goodCalls = Alloc_GetCount();
  for (const auto &k : cases) {
    Alloc_FailAt(0);
    Reopen(Int(2) + good + k.damaged);
    // Nothing is allocated for a damaged record, however large its count.
    EXPECT_EQ(Alloc_GetCount(), goodCalls) << k.what;
    EXPECT_EQ(Save(), Int(1) + good) << k.what;
  }
  // A name shorter than its length field is cut at its NUL; a negative
  // record count is an empty file.
  Reopen(Int(1) + Int(6) + "ab" + std::string(4, '\0') + Int(0));
  EXPECT_EQ(Save(), Int(1) + RecordBytes("ab", {}));
  Reopen(Int(-1) + good);
  EXPECT_EQ(Save(), Int(0));
}

TEST_F(ReadManagerTest, TruncatedAndCorruptedFilesKeepEveryRecordBeforeTheDamage) {
  const std::vector<std::string> records = {RecordBytes("one", {1, 2, 3}), RecordBytes("two", {}),
                                            RecordBytes("three", {-7})};
  // Written by Save, so the file's order is the table's.
  CompileMarks("one", 3);
  for (int i = 0; i < 3; ++i) ReadManager_SetRead(i, i + 1);
  CompileMarks("two", 0);
  CompileMarks("three", 1);
  ReadManager_SetRead(0, -7);
  const std::string file = Save();
  ASSERT_EQ(file.size(), 4 + records[0].size() + records[1].size() + records[2].size());

  std::vector<size_t> ends;  // where each saved record ends
  for (size_t at = 4; ends.size() < 3;) {
    uint32_t nameLength = static_cast<uint8_t>(file[at]);
    uint32_t marks = static_cast<uint8_t>(file[at + 4 + nameLength]);
    at += 4 + nameLength + 4 + 4 * marks;
    ends.push_back(at);
  }
  for (size_t cut = 0; cut <= file.size(); ++cut) {
    Reopen(file.substr(0, cut));
    size_t kept = 0;
    while (kept < 3 && ends[kept] <= cut) ++kept;
    std::string expected = Int(static_cast<int32_t>(kept)) + file.substr(4, kept ? ends[kept - 1] - 4 : 0);
    EXPECT_EQ(Save(), expected) << "cut at " << cut;
  }
  for (size_t at = 0; at < file.size(); ++at) {
    for (unsigned char value : {0x00, 0x7F, 0x80, 0xFF}) {
      std::string bad = file;
      bad[at] = static_cast<char>(value);
      Reopen(bad);
      std::string saved = Save();
      ASSERT_GE(saved.size(), 4u);
      // Every record that ends before the damaged byte comes back whole.
      for (size_t r = 0; r < 3 && ends[r] <= at; ++r) {
        size_t start = r ? ends[r - 1] : 4;
        EXPECT_NE(saved.find(file.substr(start, ends[r] - start)), std::string::npos)
            << "byte " << at << " = " << int(value) << ", record " << r;
      }
    }
  }
}
