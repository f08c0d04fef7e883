// scenac extract voice and extract text: the built tool on the story
// fixture game and on small scripts, its CSV, XLSX and .pot outputs read
// back as data.
#include <algorithm>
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

// Python and gettext's checker and merge are programs of the build
// machine, which a test built for Windows cannot start; the files they
// read are the same bytes on both systems and are read by them on POSIX.
#ifdef _WIN32
constexpr bool kHostPrograms = false;
#else
constexpr bool kHostPrograms = true;
#endif

// A tool built without the XLSX writer refuses XLSX, and says so.
#ifdef SCENAC_HAVE_XLSX
#define SKIP_WITHOUT_XLSX() (void)0
#else
#define SKIP_WITHOUT_XLSX() GTEST_SKIP() << "this build of the tool has no XLSX writer"
#endif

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
  SKIP_WITHOUT_XLSX();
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
  // A CSV reader gets the cells back whole: quotes, the comma, the line feed.
  WriteBytes("v.csv", r.out);
  if (!kHostPrograms) return;
  EXPECT_EQ(Python("import csv\n"
                   "rows = list(csv.reader(open('v.csv', encoding='utf-8-sig', newline='')))\n"
                   "print(len(rows), repr(rows[3][3]))\n"),
            "4 '\\'=1+1 \"はい\",\\nいいえ'\n");
}

// Character names that are no valid sheet names: cut to 31 characters,
// forbidden characters replaced, names alike but for case kept apart.
TEST_F(ExtractTest, VoiceSheetNamesAreMadeValidAndUnique) {
  SKIP_WITHOUT_XLSX();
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
  EXPECT_NE(r.err.find("bad.txt:1:1: error: &NOPE"), std::string::npos) << r.err;
  r = RunTool({"extract", "voice", "bad.txt", "--format", "xlsx"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("needs a file"), std::string::npos) << r.err;
  r = RunTool({"extract", "voice", "missing.txt"});
  EXPECT_EQ(r.status, 2);
}
}  // namespace

namespace {
// Fills msgstr of the entry (context, msgid) in a catalog's text; fails the
// test when the catalog has no such entry.
void Translate(std::string *po, const std::string &context, const std::string &id, const std::string &str) {
  std::string key = (context.empty() ? "" : "msgctxt \"" + context + "\"\n") + "msgid \"" + id + "\"\nmsgstr \"\"";
  size_t at = po->find(key);
  ASSERT_NE(at, std::string::npos) << key;
  po->replace(at, key.size(), key.substr(0, key.size() - 2) + "\"" + str + "\"");
}

const char *const kScenes =
    "始め:\n"
    "こんにちは、$1さん。$e元気？\n"
    "#春香 (v1) 「今日から」 &color ff0000 よろしく\n"
    "#0健太 はい\n"
    "#2 ありがとう\n"
    "@greet\n"
    "&JUMP (\"はい\",始め,\"いいえ\",終わり,\"\",終わり)\n"
    "終わり:\n"
    "終わりです。\n";

// Everything after the template's header.
std::string Entries(const std::string &pot) { return pot.substr(pot.find("\n\n") + 2); }

TEST_F(ExtractTest, TextTemplateHoldsEveryStringWithItsIdPlaceAndSpeaker) {
  WriteFile("a.txt", kScenes);
  WriteFile("g.mac", "MACRO greet = 作られた文。\r\n");
  ToolResult r = RunTool({"extract", "text", "a.txt", "-m", "g.mac", "-o", "a.pot"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string pot = SlurpFile("a.pot");
  EXPECT_EQ(Entries(pot),
            "#. id: a.txt:始め:1\n#: a.txt:2\nmsgid \"こんにちは、$1さん。$e元気？\"\nmsgstr \"\"\n\n"
            "#. id: a.txt:始め:2:speaker\n#: a.txt:3\nmsgctxt \"speaker name\"\nmsgid \"春香\"\nmsgstr \"\"\n\n"
            "#. id: a.txt:始め:2\n#: a.txt:3\nmsgctxt \"春香\"\nmsgid \"「今日から」 &color ff0000 よろしく\"\n"
            "msgstr \"\"\n\n"
            "#. id: a.txt:始め:3:speaker\n#: a.txt:4\nmsgctxt \"speaker name\"\nmsgid \"健太\"\nmsgstr \"\"\n\n"
            "#. id: a.txt:始め:3\n#: a.txt:4\nmsgctxt \"健太\"\nmsgid \"はい\"\nmsgstr \"\"\n\n"
            "#. id: a.txt:始め:4\n#: a.txt:5\nmsgctxt \"$2\"\nmsgid \"ありがとう\"\nmsgstr \"\"\n\n"
            "#. id: a.txt:始め:5\n#. not written so in the line (made by a macro?): a translation cannot take its place\n"
            "#: a.txt:6\n"
            "msgid \"作られた文。\"\nmsgstr \"\"\n\n"
            "#. id: a.txt:始め:choice1\n#: a.txt:7\nmsgctxt \"choice\"\nmsgid \"はい\"\nmsgstr \"\"\n\n"
            "#. id: a.txt:始め:choice2\n#: a.txt:7\nmsgctxt \"choice\"\nmsgid \"いいえ\"\nmsgstr \"\"\n\n"
            "#. id: a.txt:終わり:1\n#: a.txt:9\nmsgid \"終わりです。\"\nmsgstr \"\"\n");
  // gettext's own checker takes it.
  if (kHostPrograms) {
    EXPECT_EQ(system("msgfmt -c -o /dev/null a.pot 2> msgfmt.err"), 0) << SlurpFile("msgfmt.err");
  }
  // In Japanese only the note to the translator changes: ids, contexts and
  // the script's text are keys.
  ASSERT_EQ(RunTool({"--lang", "ja", "extract", "text", "a.txt", "-m", "g.mac", "-o", "ja.pot"}).status, 0);
  std::string english = "#. not written so in the line (made by a macro?): a translation cannot take its place\n";
  std::string japanese = pot;
  japanese.replace(japanese.find(english), english.size(),
                   "#. 行にこのとおりには書かれていません(マクロで作られた?): 訳文で置き換えられません\n");
  EXPECT_EQ(SlurpFile("ja.pot"), japanese);

  // A line added to the first scene moves the references, not the ids of
  // the other scene.
  std::string edited = kScenes;
  edited.insert(edited.find("終わり:"), "増えた行。\n");
  WriteFile("a.txt", edited);
  r = RunTool({"extract", "text", "a.txt", "-m", "g.mac", "--format", "csv"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\r\na.txt:終わり:1,text,,終わりです。,a.txt,10\r\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\r\na.txt:始め:6,text,,増えた行。,a.txt,8\r\n"), std::string::npos) << r.out;
}

// Extract, translate two strings (one with a player name and a break mark),
// compile with the catalog: the listing shows them, the rest untranslated.
TEST_F(ExtractTest, TranslationRoundTripOnTheFixtureGame) {
  CopyGame();
  ToolResult r = RunTool({"extract", "text", "story_game", "-o", "game.pot"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string po = SlurpFile("game.pot");
  Translate(&po, "春香", "一緒に帰ろう？", "$1、一緒に帰ろうよ。$eね？");
  Translate(&po, "choice", "話しかける", "声をかける");
  WriteBytes("ja2.po", po);
  if (kHostPrograms) {
    ASSERT_EQ(system("msgfmt -c -o /dev/null ja2.po 2> msgfmt.err"), 0) << SlurpFile("msgfmt.err");
  }

  r = RunTool({"compile", "story_game/start.txt", "--translation", "ja2.po", "--listing", "--name1", "太郎"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("text=\"声をかける\" label=\"会話\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("text=\"「太郎、一緒に帰ろうよ。\\nね？」\""), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("話しかける"), std::string::npos);
  EXPECT_NE(r.out.find("text=\"「おはよう。」\""), std::string::npos);
  EXPECT_NE(r.err.find("story_game/start.txt:3: note: untranslated: \"おはよう。\""), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("note: translated 2 of 14 strings from ja2.po"), std::string::npos) << r.err;

  r = RunTool({"extract", "text", "story_game", "--count", "--translation", "ja2.po"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "story_game/ending.txt       0 of      1   0%\n"
            "story_game/extra.txt        0 of      1   0%\n"
            "story_game/route_a.txt      0 of      7   0%\n"
            "story_game/start.txt        2 of     14  14%\n"
            "total                       2 of     23   8%\n");
}

// A translation that would not compile to the same story is refused with
// the entry named, never compiled differently or with "?" in it.
TEST_F(ExtractTest, TranslationsThatCannotStandAreRefused) {
  WriteFile("a.txt", kScenes);
  WriteFile("g.mac", "MACRO greet = 作られた文。\r\n");
  ASSERT_EQ(RunTool({"extract", "text", "a.txt", "-m", "g.mac", "-o", "a.pot"}).status, 0);
  const std::string pot = SlurpFile("a.pot");
  struct Case {
    const char *context, *id, *translation, *error;
  } cases[] = {
      {"choice", "はい", "Yes,sure", "a.txt:7: error: the translation of \"はい\" (a.po:"},
      {"", "終わりです。", "The end;", "holds \";\", which would start a comment"},
      {"健太", "はい", "😀", "has no Shift_JIS (CP932) form for \"😀\""},
      {"", "終わりです。", "Line\\nbreak", "holds a line break (write $e"},
      {"speaker name", "健太", "1Kenta", "would switch the brackets off or name a player"},
      {"", "終わりです。", "&END", "a.txt:9: error: the translation of \"終わりです。\" (a.po:"},
      {"", "終わりです。", "$x", "a \"$\" that is not $1, $2 or $e"},
  };
  for (const Case &c : cases) {
    std::string po = pot;
    Translate(&po, c.context, c.id, c.translation);
    WriteBytes("a.po", po);
    ToolResult r = RunTool({"compile", "a.txt", "-m", "g.mac", "--translation", "a.po", "-o", "a.bin"});
    EXPECT_EQ(r.status, 1) << c.translation;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << c.translation << "\n" << r.err;
    EXPECT_FALSE(std::filesystem::exists("a.bin")) << c.translation;
  }
  // A translation of text a macro makes has no place in the script.
  std::string po = pot;
  Translate(&po, "", "作られた文。", "Made.");
  WriteBytes("a.po", po);
  ToolResult r = RunTool({"compile", "a.txt", "-m", "g.mac", "--translation", "a.po"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("a.txt:6: warning: the translation of \"作られた文。\" (a.po:"), std::string::npos) << r.err;
}

// After the script changes, the old entry is reported obsolete and the new
// text untranslated; gettext's merge takes the new template.
TEST_F(ExtractTest, ChangedTextLeavesObsoleteAndUntranslatedEntries) {
  WriteFile("a.txt", "場面:\n古い文。\n残る文。\n");
  ASSERT_EQ(RunTool({"extract", "text", "a.txt", "-o", "a.pot"}).status, 0);
  std::string po = SlurpFile("a.pot");
  Translate(&po, "", "古い文。", "Old.");
  Translate(&po, "", "残る文。", "Stays.");
  WriteBytes("a.po", po);
  WriteFile("a.txt", "場面:\n新しい文。\n残る文。\n");
  ToolResult r = RunTool({"compile", "a.txt", "--translation", "a.po", "--listing"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("text=\"Stays.\""), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("a.txt:2: note: untranslated: \"新しい文。\""), std::string::npos) << r.err;
  size_t at = po.find("msgid \"古い文。\"");
  std::string line = std::to_string(std::count(po.begin(), po.begin() + static_cast<long>(at), '\n') + 1);
  EXPECT_NE(r.err.find("a.po:" + line + ": note: obsolete: \"古い文。\" is no longer in a.txt"), std::string::npos)
      << r.err;
  ASSERT_EQ(RunTool({"extract", "text", "a.txt", "-o", "new.pot"}).status, 0);
  if (kHostPrograms) {
    EXPECT_EQ(system("msgmerge -q -o merged.po a.po new.pot 2> merge.err"), 0) << SlurpFile("merge.err");
    EXPECT_NE(SlurpFile("merged.po").find("#~ msgid \"古い文。\""), std::string::npos);
  }
}
}  // namespace

namespace {
class LintTest : public ExtractTest {};

TEST_F(LintTest, FixtureGameMissesOnePicture) {
  CopyGame();
  WriteBytes("story_game/assets/spare.bmp", "");
  ToolResult r = RunTool({"lint", "--assets", "--unused", "story_game"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "story_game/start.txt:20:5: error: picture \"sunset.bmp\" is in none of the asset folders "
            "(story_game/assets)\n"
            "story_game/start.txt:20:5: note: looked for in any case, also with .bmp, .png, .jpg added\n");
  EXPECT_EQ(r.out, "story_game/assets/spare.bmp\n");
}

// The engine's matching: any case, "\" or "/", default extensions, several
// folders. Names that climb out of the folders are refused, even where the
// file they point at exists.
TEST_F(LintTest, AssetNamesMatchAsTheEngineFindsThem) {
  for (const char *f : {"assets/bg/school.png", "assets/Chara/haruka.bmp", "assets/chara/HARUKA_B.jpg",
                        "assets/win01.png", "assets/voice/V01.WAV", "assets/unused.bmp", "sound/se/door.ogg",
                        "secret.bmp"}) {
    std::filesystem::create_directories(std::filesystem::path(f).parent_path().empty()
                                            ? std::filesystem::path(".")
                                            : std::filesystem::path(f).parent_path());
    WriteBytes(f, "");
  }
  WriteFile("a.txt",
            "&CG BG\\School\n"
            "&CG_BG ..\\secret.bmp\n"
            "&CHAR Chara/Haruka chara\\haruka_b\n"
            "&SE se\\door\n"
            "&MWC win01.PNG\n"
            "&OB /etc/passwd 0 0 SHOW\n"
            "&VOICE voice\\v01 1\n"
            "#春香 (V02) はい\n"
            "&SE c:\\x.wav\n");
  ToolResult r = RunTool({"lint", "--assets", "a.txt", "--asset-dir", "assets", "--asset-dir", "sound", "--unused"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "a.txt:2:8: error: background \"..\\secret.bmp\" names a place outside the asset folders; names are "
            "relative to them\n"
            "a.txt:6:5: error: object \"/etc/passwd\" names a place outside the asset folders; names are relative "
            "to them\n"
            "a.txt:8:6: error: voice \"V02\" is in none of the asset folders (assets, sound)\n"
            "a.txt:8:6: note: looked for in any case, also with .wav, .ogg added\n"
            "a.txt:9:5: error: sound-effect \"c:\\x.wav\" names a place outside the asset folders; names are "
            "relative to them\n");
  EXPECT_EQ(r.out, "assets/unused.bmp\n");
}

// The project file names the folders and may change a kind's extensions.
TEST_F(LintTest, ProjectGivesFoldersAndExtensions) {
  std::filesystem::create_directories("game/data");
  WriteBytes("game/data/v03.opus", "");
  WriteBytes("game/data/v04.wav", "");
  WriteFile("game/a.txt", "#春香 (v03) はい\n#春香 (v04) いいえ\n");
  WriteFile("game/scenac.json", "{\"assets\": [\"data\"], \"assetExtensions\": {\"voice\": [\".opus\"]}}");
  ToolResult r = RunTool({"lint", "--assets", "game"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("game/a.txt:2:6: error: voice \"v04\" is in none"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("v03"), std::string::npos) << r.err;
  WriteFile("game/scenac.json", "{\"assetExtensions\": {\"music\": [\".ogg\"]}}");
  r = RunTool({"lint", "--assets", "game"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("\"assetExtensions\" must be"), std::string::npos) << r.err;
}
}  // namespace

namespace {
// A build whose project names asset folders checks them on every run, also
// for scripts it does not compile again; -Werror makes a missing file fail.
TEST_F(LintTest, BuildChecksAssetsEveryRun) {
  CopyGame();
  const std::string warning = "story_game/start.txt:20:5: warning: picture \"sunset.bmp\" is in none";
  ToolResult r = RunTool({"build", "story_game", "-o", "out"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find(warning), std::string::npos) << r.err;
  WriteBytes("story_game/assets/SUNSET.BMP", "");
  r = RunTool({"build", "story_game", "-o", "out"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("(4 up to date)"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("sunset"), std::string::npos) << r.err;
  std::filesystem::remove("story_game/assets/SUNSET.BMP");
  r = RunTool({"build", "story_game", "-o", "out", "--Werror"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("story_game/start.txt:20:5: error: picture \"sunset.bmp\""), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("FAILED start.txt (asset files missing)"), std::string::npos) << r.err;
}
}  // namespace

namespace {
// A project that names a catalog builds every script with it, and a changed
// catalog compiles the scripts again.
TEST_F(ExtractTest, BuildTakesTheProjectsTranslation) {
  CopyGame();
  ASSERT_EQ(RunTool({"extract", "text", "story_game", "-o", "game.pot"}).status, 0);
  std::string po = SlurpFile("game.pot");
  std::string first = po;
  Translate(&first, "choice", "話しかける", "声をかける");
  WriteBytes("story_game/ja2.po", first);
  std::string project = SlurpFile("story_game/scenac.json");
  size_t at = project.find("\"entries\"");
  ASSERT_NE(at, std::string::npos);
  project.insert(at, "\"translation\": \"ja2.po\", ");
  WriteBytes("story_game/scenac.json", project);

  ToolResult r = RunTool({"build", "story_game", "-o", "out"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("story_game/start.txt: note: translated 1 of 14 strings from story_game/ja2.po"),
            std::string::npos)
      << r.err;
  EXPECT_NE(SlurpFile("out/start.bin").find(Sjis("声をかける")), std::string::npos);

  std::string second = po;
  Translate(&second, "choice", "話しかける", "呼びかける");
  WriteBytes("story_game/ja2.po", second);
  r = RunTool({"build", "story_game", "-o", "out"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string code = SlurpFile("out/start.bin");
  EXPECT_NE(code.find(Sjis("呼びかける")), std::string::npos);
  EXPECT_EQ(code.find(Sjis("声をかける")), std::string::npos);
}
}  // namespace

namespace {
// A script named alone takes the asset folders of the project it is in.
TEST_F(LintTest, ScriptNamedAloneUsesItsProject) {
  CopyGame();
  ToolResult r = RunTool({"lint", "--assets", "story_game/start.txt", "--unused"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "story_game/assets/v004.wav\n");  // only route_a.txt names it
  EXPECT_NE(r.err.find("story_game/start.txt:20:5: error: picture \"sunset.bmp\""), std::string::npos) << r.err;
}
}  // namespace
