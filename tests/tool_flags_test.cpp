// Flag files through JSON and back: every file the library writes comes
// back byte for byte from `flags show --json` and `flags write`, whatever
// its names hold; JSON that would not is refused, naming each entry.
#include <cstdio>
#include <filesystem>
#include <random>
#include <set>

#include "support/fixture.h"
#include "support/flag_table.h"
#include "support/tool_run.h"
#include "tools/flagjson.h"

namespace {
namespace fs = std::filesystem;
using tool::FlagRecord;

#define EXPECT_CONTAINS(haystack, needle) EXPECT_NE((haystack).find(needle), std::string::npos) << (haystack)

// What the library writes after loading bytes as a flag file or merging
// them as a global one.
std::string LoadAndSave(const std::string &bytes, bool global) {
  FILE *f = tmpfile();
  fwrite(bytes.data(), 1, bytes.size(), f);
  rewind(f);
  Flag_Init();
  global ? (void)Flag_GlobalLoad(fileno(f)) : (void)Flag_Load(f);
  fclose(f);
  std::vector<FlagRecord> none;
  f = tmpfile();
  global ? Flag_GlobalSave(fileno(f)) : Flag_Save(f);
  fflush(f);
  std::string saved = ReadDescriptor(fileno(f));
  fclose(f);
  Flag_Release();
  return saved;
}

// A file the library writes is its own fixed point: loaded and saved
// again it is the same, and its names are unique as a table's are.
bool LibraryWrites(const std::string &bytes, bool global) {
  std::vector<FlagRecord> records;
  std::string error;
  return LoadAndSave(bytes, global) == bytes && tool::ReadFlagRecords(bytes, &records, &error);
}

// The table of the damaged-file tests: two-byte characters, the empty
// name, 255 bytes, both ends of the range; saved, cut at every byte and
// damaged at random with the same seeds.
std::vector<std::pair<std::string, bool>> DamagedFileCorpus() {
  const auto flags = EveryKindOfFlag();
  std::vector<std::pair<std::string, bool>> files;
  for (int global = 0; global < 2; ++global) {
    Flag_Init();
    for (const auto &f : flags) {
      Flag_Add(f.first.c_str());
      Flag_SetVal(f.first.c_str(), f.second);
    }
    FILE *out = tmpfile();
    global ? Flag_GlobalSave(fileno(out)) : Flag_Save(out);
    fflush(out);
    const std::string good = ReadDescriptor(fileno(out));
    fclose(out);
    Flag_Release();
    for (size_t cut = 0; cut <= good.size(); ++cut) files.push_back({good.substr(0, cut), global});
    std::mt19937 random(7 + global);
    for (int round = 0; round < 2000; ++round) {
      std::string bad = good;
      size_t first = random() % good.size();
      bad[first] = static_cast<char>(bad[first] ^ (1 + random() % 255));
      for (int extra = static_cast<int>(random() % 4); extra > 0; --extra) {
        size_t at = first + random() % (good.size() - first);
        bad[at] = static_cast<char>(random());
      }
      if (random() % 5 == 0) bad.resize(first + random() % (good.size() - first + 1));
      files.push_back({bad, global});
    }
  }
  for (const auto &e : fs::directory_iterator(std::string(SCENAC_SOURCE_DIR) + "/fuzz/corpus/flagfile"))
    for (bool global : {false, true}) files.push_back({SlurpFile(e.path().string()), global});
  return files;
}

class ToolFlagsTest : public ScenacTest {};

TEST_F(ToolFlagsTest, EveryFileTheLibraryWritesRoundTripsByteForByte) {
  int accepted = 0, throughTool = 0;
  std::set<std::string> escapes;
  for (const auto &file : DamagedFileCorpus()) {
    const std::string &bytes = file.first;
    bool global = file.second;
    if (!LibraryWrites(bytes, global)) continue;
    ++accepted;
    std::vector<FlagRecord> shown, written;
    std::string error;
    ASSERT_TRUE(tool::ReadFlagRecords(bytes, &shown, &error)) << error;
    std::string json = tool::FlagsToJson(shown);
    std::vector<std::string> faults;
    ASSERT_TRUE(tool::FlagsFromJson(json, global, &written, &faults)) << json << "\n" << faults[0];
    ASSERT_EQ(tool::SaveFlags(written, global), bytes) << json;
    for (const FlagRecord &f : shown)
      if (!tool::IsPlainFlagName(f.name)) escapes.insert(tool::EscapeFlagName(f.name).substr(0, 12));
    // The tool itself on a sample, compared as files.
    if (accepted % 50 != 1) continue;
    ++throughTool;
    WriteBytes("in.dat", bytes);
    std::vector<std::string> kind = global ? std::vector<std::string>{"--global"} : std::vector<std::string>{};
    std::vector<std::string> show = {"flags", "show", "in.dat", "--json"}, write = {"flags", "write", "out.dat", "--from", "-"};
    show.insert(show.end(), kind.begin(), kind.end());
    write.insert(write.end(), kind.begin(), kind.end());
    ToolResult s = RunTool(show);
    ASSERT_EQ(s.status, 0) << s.err;
    ToolResult w = RunTool(write, s.out);
    ASSERT_EQ(w.status, 0) << w.err << s.out;
    EXPECT_EQ(SlurpFile("out.dat"), bytes) << s.out;
  }
  // The corpus holds damaged names the library still writes: bytes that
  // are no Shift_JIS, the empty name.
  EXPECT_GT(accepted, 300);
  EXPECT_GT(throughTool, 5);
  EXPECT_EQ(escapes.count("\\e"), 1u);
  EXPECT_GT(escapes.size(), 5u);
}

TEST_F(ToolFlagsTest, WriteRefusesWhatWouldNotComeBack) {
  struct Case {
    const char *json;
    const char *fault;
  } cases[] = {
      {R"({"a": 1, "a": 2})", R"(error: flag "a": the name comes twice)"},
      {R"({"a": 1, "\\x61": 2})", R"(error: flag "\\x61": the name comes twice (also as "a"))"},
      {R"({"": 1})", "the name is empty"},
      {R"({"a b": 1})", "holds a space"},
      {R"({"a=b": 1})", "holds \"=\""},
      {"{\"a\\nb\": 1}", "holds a control character"},
      {R"({"a\u0000b": 1})", "holds a control character"},
      {R"({"\\x00": 1})", "cannot hold a NUL byte"},
      {R"({"a\\b": 1})", "a backslash begins"},
      {R"({"😀": 1})", "has no Shift_JIS (CP932) form"},
      {R"({"x": 99999999999999999999})", "out of range"},
      {R"({"x": -2147483649})", "out of range"},
      {R"({"x": 1.5})", "not an integer"},
      {R"({"x": "1"})", "not an integer"},
      {R"({"g_x": 1})", "belong in the global flag file"},
      {"[1]", "expected a JSON object"},
  };
  std::string longName(256, 'n');
  for (const Case &c : cases) {
    ToolResult r = RunTool({"flags", "write", "f.dat", "--from", "-"}, c.json);
    EXPECT_EQ(r.status, 2) << c.json;
    EXPECT_CONTAINS(r.err, c.fault);
  }
  ToolResult r = RunTool({"flags", "write", "f.dat", "--from", "-"}, "{\"" + longName + "\": 1, \"b c\": 2}");
  EXPECT_CONTAINS(r.err, "256 bytes in Shift_JIS; a flag file holds at most 255");
  EXPECT_CONTAINS(r.err, "\"b c\"") << "every faulty entry is named";
  r = RunTool({"flags", "write", "g.dat", "--from", "-", "--global"}, R"({"g_a": 1, "b": 2})");
  EXPECT_EQ(r.status, 2);
  EXPECT_CONTAINS(r.err, R"(flag "b": a global flag file (--global) holds only names beginning with g_)");
  EXPECT_FALSE(fs::exists("f.dat") || fs::exists("g.dat"));
  // The text form quotes names that would break its lines.
  ASSERT_EQ(RunTool({"flags", "write", "f.dat", "--from", "-"}, R"({"\\e": 1, "a\\x3Db": 2, "ok": 3})").status, 0);
  EXPECT_EQ(RunTool({"flags", "show", "f.dat"}).out, "\"\\e\" = 1\n\"a\\x3Db\" = 2\nok = 3\n");
}

// JSON that does not parse is named by what is wrong and where, in the
// writer's language, never in the parser's own English.
TEST_F(ToolFlagsTest, JsonFaultsAreToldInTheToolsLanguage) {
  const struct {
    std::string json, english;
  } kCases[] = {
      {"{\n  \"a\": 1,\n  \"b\" 2\n}", "3:7: error: invalid JSON: a name is not followed by :"},
      {"{\"a\": 1 \"b\": 2}", "1:11: error: invalid JSON: a , or } is missing after a value"},
      {"{\"a\": 1,}", "1:9: error: invalid JSON: a name in double quotes is missing"},
      {"[1,]", "1:4: error: invalid JSON: a value is missing"},
      {"{\"a\": 1", "1:8: error: invalid JSON: the file ends before the JSON does"},
      {"{\"a\": \"x", "1:9: error: invalid JSON: a string has no closing \""},
      {"{\"a\\q\": 1}", "1:5: error: invalid JSON: a \\ in a string is followed by a character"},
      {"{\"a\": tru}", "1:10: error: invalid JSON: a word that is not true, false or null"},
      {"{\"a\": 1} }", "1:10: error: invalid JSON: something follows the end of the JSON"},
      // The parser quotes the input in its message; what the input says is not the fault.
      {"{\"missing closing quote\n\": 1}", "1:24: error: invalid JSON: a string holds a control character"},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.json);
    ToolResult en = RunTool({"--lang", "en", "flags", "write", "f.dat", "--from", "-"}, c.json);
    EXPECT_EQ(en.status, 2);
    EXPECT_CONTAINS(en.err, "<stdin>:" + c.english);
    // Japanese keeps the place and has no English word of the parser's.
    ToolResult ja = RunTool({"--lang", "ja", "flags", "write", "f.dat", "--from", "-"}, c.json);
    std::string place = c.english.substr(0, c.english.find(' '));
    EXPECT_CONTAINS(ja.err, "<stdin>:" + place + " エラー: JSON として正しくありません: ");
    for (const char *english : {"syntax", "parse", "expected", "unexpected", "literal", "missing"})
      EXPECT_EQ(ja.err.find(english), std::string::npos) << ja.err;
  }
  ToolResult ja = RunTool({"--lang", "ja", "flags", "write", "f.dat", "--from", "-"}, "{\"a\": 1 \"b\": 2}");
  EXPECT_CONTAINS(ja.err, "値の後ろに「,」か「}」がありません");
  EXPECT_FALSE(fs::exists("f.dat"));
}

}  // namespace
