// scenac extract voice and extract text: the built tool on the story
// fixture game and on small scripts, its CSV, XLSX and .pot outputs read
// back as data.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/fixture.h"
#include "support/tool_run.h"

#ifndef SCENAC_SOURCE_DIR
#error "SCENAC_SOURCE_DIR names the source tree (for the fixture game)"
#endif

namespace {
const std::string kBom = "\xEF\xBB\xBF";

class ExtractTest : public ScenacTest {
 protected:
  // A copy of the fixture game in the test folder, as story_game/.
  void CopyGame() {
    std::filesystem::copy(std::string(SCENAC_SOURCE_DIR) + "/tests/story_game", "story_game",
                          std::filesystem::copy_options::recursive);
  }
  // Runs a Python program (through the Debian interpreter, which has the
  // set-up's modules) and returns what it printed.
  std::string Python(const std::string &program) {
    {
      std::ofstream f("read.py");
      f << program;
    }
    int status = system("/usr/bin/python3 read.py > read.out 2> read.err");
    EXPECT_EQ(status, 0) << SlurpFile("read.err");
    return SlurpFile("read.out");
  }
};

TEST_F(ExtractTest, VoiceCsvOfTheFixtureGameGroupsLinesByCharacter) {
  CopyGame();
  ToolResult r = RunTool({"extract", "voice", "story_game"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kBom +
                       "character,voice,speaker,text,script,line,scene\r\n"
                       "春香,v004,春香,二人の帰り道。,story_game/route_a.txt,3,始まり\r\n"
                       "春香,v001,春香,おはよう。,story_game/start.txt,3,\r\n"
                       "春香,v002,春香,一緒に帰ろう？,story_game/start.txt,9,会話\r\n"
                       "春香,v003,春香,ずっと言いたかったの。,story_game/start.txt,14,告白\r\n"
                       "健太,v002,健太,待ってよ！,story_game/route_a.txt,4,始まり\r\n");
  // The second use of v002 is reported, pointing at the first.
  EXPECT_EQ(r.err,
            "story_game/start.txt:9: warning: voice file \"v002\" is used for another line too\n"
            "story_game/route_a.txt:4: note: first used here\n");
}

TEST_F(ExtractTest, VoiceXlsxHasOneSheetPerCharacter) {
  CopyGame();
  ToolResult r = RunTool({"extract", "voice", "story_game", "-o", "voice.xlsx"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Python("import openpyxl\n"
                   "book = openpyxl.load_workbook('voice.xlsx')\n"
                   "for sheet in book:\n"
                   "    print('[' + sheet.title + ']')\n"
                   "    for row in sheet.iter_rows(values_only=True):\n"
                   "        print('|'.join('' if v is None else str(v) for v in row))\n"),
            "[春香]\n"
            "voice|speaker|text|script|line|scene\n"
            "v004|春香|二人の帰り道。|story_game/route_a.txt|3|始まり\n"
            "v001|春香|おはよう。|story_game/start.txt|3|\n"
            "v002|春香|一緒に帰ろう？|story_game/start.txt|9|会話\n"
            "v003|春香|ずっと言いたかったの。|story_game/start.txt|14|告白\n"
            "[健太]\n"
            "voice|speaker|text|script|line|scene\n"
            "v002|健太|待ってよ！|story_game/route_a.txt|4|始まり\n");
}

// Player names as placeholders, a voice that &VOICE gives the next line
// (and one a command in between drops), an empty voice part, cells a
// spreadsheet would run as formulas, and quoting.
TEST_F(ExtractTest, VoiceLinesFromEveryKindOfLine) {
  WriteFile("a.txt",
            "場面:\n"
            "#1 (p01) こんにちは、$2。\n"
            "&VOICE n01 1\n"
            "\n"
            "と彼は言った。\n"
            "&VOICE n02 1\n"
            "&CG bg\n"
            "声のない地の文。\n"
            "#春香 () 名前のない声\n"
            "#0春香 (h01) =1+1 \"はい\",$eいいえ\n");
  ToolResult r = RunTool({"extract", "voice", "a.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kBom +
                       "character,voice,speaker,text,script,line,scene\r\n"
                       "{name1},p01,{name1},こんにちは、{name2}。,a.txt,2,場面\r\n"
                       "(narration),n01,,と彼は言った。,a.txt,5,場面\r\n"
                       "春香,h01,春香,\"'=1+1 \"\"はい\"\",\nいいえ\",a.txt,10,場面\r\n");
  EXPECT_EQ(r.err, "a.txt:9: warning: voiced line without a voice file (an empty voice part)\n");
}

// Character names that are no valid sheet names: cut to 31 characters,
// forbidden characters replaced, names alike but for case kept apart.
TEST_F(ExtractTest, VoiceSheetNamesAreMadeValidAndUnique) {
  WriteFile("a.txt",
            "#a[b]:c*d?e/f\\g (v1) 一\n"
            "#一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二 (v2) 二\n"
            "#Ab (v3) 三\n"
            "#aB (v4) 四\n"
            "#'History' (v5) 五\n");
  ToolResult r = RunTool({"extract", "voice", "a.txt", "-o", "v.xlsx"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Python("import openpyxl\n"
                   "print('\\n'.join(openpyxl.load_workbook('v.xlsx').sheetnames))\n"),
            "a_b__c_d_e_f_g\n"
            "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一\n"
            "Ab\n"
            "aB (2)\n"
            "History (2)\n");
}

TEST_F(ExtractTest, VoiceRefusesWhatItCannotDo) {
  WriteFile("bad.txt", "&NOPE\n#春香 (v1) はい\n");
  ToolResult r = RunTool({"extract", "voice", "bad.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("bad.txt:1: error: &NOPE"), std::string::npos) << r.err;
  r = RunTool({"extract", "voice", "bad.txt", "--format", "xlsx"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("needs a file"), std::string::npos) << r.err;
  r = RunTool({"extract", "voice", "missing.txt"});
  EXPECT_EQ(r.status, 2);
}
}  // namespace
