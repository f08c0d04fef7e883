// What a compile reports to its listener about each line: labels, jumps,
// script links, macros, flags, text and assets, with their places in the
// original line.
#include <algorithm>
#include <string>
#include <vector>

#include "core/report.h"
#include "support/fixture.h"

namespace {

// Every report as one line of text, so a table of expected lines shows a
// failure as the reports that differ. Names are turned back into UTF-8.
struct Recorder : CompileListener {
  std::vector<std::string> seen;
  uint32_t wants = REPORT_WANTS_ALL;
  bool lineCode = false;  // record LineCode too
  uint32_t Wants() const override { return wants; }
  static std::string At(ReportSpan s) {
    return std::to_string(s.line) + ":" + std::to_string(s.column) + "+" + std::to_string(s.length);
  }
  static std::string U(const char *t) { return t ? Utf8(t) : "-"; }
  void Add(std::string line) { seen.push_back(std::move(line)); }
  void LabelDefined(const char *name, ReportSpan at, int32_t offset) override {
    Add("label " + U(name) + " " + At(at) + " @" + std::to_string(offset));
  }
  void LabelReferenced(const LabelRefReport &r) override {
    static const char *kinds[] = {"goto", "if", "jump", "cjump"};
    Add(std::string("ref ") + kinds[r.kind] + " " + U(r.label) + " " + At(r.at) + " text=" + U(r.choiceText) +
        " cond=" + U(r.condition));
  }
  void ScriptReferenced(const ScriptRefReport &r) override {
    Add("script " + std::to_string(r.kind) + " " + U(r.script) + " " + U(r.label) + " " + At(r.at) +
        (r.label ? " label " + At(r.labelAt) : "") + " text=" + U(r.choiceText) + " cond=" + U(r.condition));
  }
  void MacroDefined(const char *name, const char *body, ReportSpan nameAt) override {
    Add("macro " + U(name) + "=" + U(body) + " " + At(nameAt) + (nameAt.file == REPORT_MACRO_FILE ? "" : " in the script?"));
  }
  void MacroUsed(const char *name, ReportSpan at, const char *expansion) override {
    Add("use " + U(name) + " " + At(at) + " -> " + U(expansion));
  }
  void FlagUsed(const char *name, ReportSpan at, FlagAccess access) override {
    static const char *kinds[] = {"registered", "read", "written"};
    Add(std::string("flag ") + kinds[access] + " " + U(name) + " " + At(at));
  }
  void TextLine(const TextReport &r) override {
    std::string pieces;
    for (int i = 0; i < r.pieceCount; ++i) pieces += "[" + U(r.pieces[i]) + "]";
    Add("text " + At(r.at) + " " + U(r.speaker) + " voice=" + U(r.voice) + " " + pieces + " page " +
        std::to_string(r.page) + " @" + std::to_string(r.codeOffset));
  }
  void AssetNamed(AssetKind kind, const char *name, ReportSpan at) override {
    Add("asset " + std::to_string(kind) + " " + U(name) + " " + At(at));
  }
  void TokenSeen(SeenKind kind, ReportSpan at) override {
    static const char *kinds[] = {"speaker", "voice", "break", "colour", "comment"};
    Add(std::string("seen ") + kinds[kind] + " " + At(at));
  }
  void PageEnded(int32_t line, int32_t mark) override {
    Add("page " + std::to_string(line) + " mark " + std::to_string(mark));
  }
  void CommandSeen(int32_t command, ReportSpan at) override { Add("command " + std::to_string(command) + " " + At(at)); }
  void LineCode(int32_t line, int32_t begin, int32_t end) override {
    if (lineCode) Add("code " + std::to_string(line) + " " + std::to_string(begin) + "-" + std::to_string(end));
  }
};

class IndexReportTest : public ScenacTest {
 protected:
  void SetUp() override {
    ScenacTest::SetUp();
    Compile_SetListener(&recorder_);
  }
  void TearDown() override {
    Compile_SetListener(nullptr);
    ScenacTest::TearDown();
  }
  // The reports whose text starts with prefix.
  std::vector<std::string> Seen(const std::string &prefix) const {
    std::vector<std::string> out;
    for (const std::string &s : recorder_.seen)
      if (s.compare(0, prefix.size(), prefix) == 0) out.push_back(s);
    return out;
  }
  Recorder recorder_;
};

TEST_F(IndexReportTest, ReportsEveryKindOfEntryWithItsPlace) {
  std::string macros = "MACRO 背景=&CG_BG school\r\n  macro  挨拶 = こんにちは\r\n";
  Compiled c = Compile(
      "始め:\n"
      "#春香 (v001) @挨拶 よろしく$eね。\n"
      "\n"
      "&PARAMETER 好感度 = 1\n"
      "&IF 好感度 > 0 THEN &GOTO 最後\n"
      "&JUMP (\"はい\",始め,\"いいえ\",最後)\n"
      "&CJUMP (\"行く\",始め,a>1)\n"
      "@背景\n"
      "&SE door\n"
      "&GOTOTEXT b.txt 中盤\n"
      "&JUMPTEXT (\"b.txt\",b.txt)\n"
      "&CJUMPTEXT (\"別\",c.txt,a>1)\n"
      "&IF 好感度 > 0 THEN &GOTOTEXT d.txt\n"
      "最後:\n",
      &macros);
  (void)c;
  EXPECT_EQ(Seen("label "), (std::vector<std::string>{"label 始め 0:0+4 @0", "label 最後 13:0+4 @" +
                                                                                 std::to_string(c.code.size() - 10)}));
  EXPECT_EQ(Seen("ref "), (std::vector<std::string>{
                              "ref if 最後 4:26+4 text=- cond=好感度 > 0",
                              "ref jump 始め 5:14+4 text=はい cond=-",
                              "ref jump 最後 5:28+4 text=いいえ cond=-",
                              "ref cjump 始め 6:15+4 text=行く cond=a>1",
                          }));
  // A choice's text naming its own target does not pass for the target.
  EXPECT_EQ(Seen("script "), (std::vector<std::string>{
                                 "script 0 b.txt 中盤 9:10+5 label 9:16+4 text=- cond=-",
                                 "script 1 b.txt - 10:19+5 text=b.txt cond=-",
                                 "script 2 c.txt - 11:17+5 text=別 cond=a>1",
                                 "script 0 d.txt - 12:30+5 text=- cond=好感度 > 0",
                             }));
  EXPECT_EQ(Seen("macro "), (std::vector<std::string>{"macro 背景=&CG_BG school 0:6+4", "macro 挨拶=こんにちは 1:9+4"}));
  EXPECT_EQ(Seen("use "), (std::vector<std::string>{"use 挨拶 1:13+5 -> こんにちは", "use 背景 7:0+5 -> &CG_BG school"}));
  EXPECT_EQ(Seen("flag "), (std::vector<std::string>{
                               "flag registered 好感度 3:11+6",
                               "flag written 好感度 3:11+6",
                               "flag read 好感度 4:4+6",
                               "flag read a 6:20+1",
                               "flag read a 11:23+1",
                               "flag read 好感度 12:4+6",
                           }));
  EXPECT_EQ(Seen("text "),
            (std::vector<std::string>{"text 1:-1+0 春香 voice=v001 [「こんにちは][よろしく\nね。」] page 0 @0"}));
  EXPECT_EQ(Seen("asset "), (std::vector<std::string>{"asset 5 v001 1:7+4", "asset 1 school 7:0+5",
                                                      "asset 4 door 8:4+4"}));
  EXPECT_EQ(Seen("page "), (std::vector<std::string>{"page 2 mark 0"}));
}

// A guarded jump's condition is reported cut to what its buffer holds, however
// many tokens lie past the cut (the tokens here fill it to the last byte).
TEST_F(IndexReportTest, ALongConditionIsCutAtItsBuffer) {
  std::string first(259, 'a'), second(259, 'b');
  Compile("先:\n&IF " + first + " " + second + " c d THEN &GOTO 先\n");
  std::vector<std::string> refs = Seen("ref if ");
  ASSERT_EQ(refs.size(), 1u);
  EXPECT_EQ(refs[0], "ref if 先 1:" + std::to_string(4 + 259 + 1 + 259 + 10 + 6) + "+2 text=- cond=" + first + " " +
                         second.substr(0, 251));
}

// A name written twice on a line maps to each place in turn, and a name that
// came out of a macro points at the reference.
TEST_F(IndexReportTest, RepeatedAndExpandedNamesFindTheirPlaces) {
  std::string macros = "MACRO 飛ぶ=&GOTO 先\r\n";
  Compile("先:\n&JUMP (\"先\",先)\n@飛ぶ\n", &macros);
  EXPECT_EQ(Seen("ref "), (std::vector<std::string>{"ref jump 先 1:12+2 text=先 cond=-",
                                                    "ref goto 先 2:0+5 text=- cond=-"}));
}

// A macro's name runs on to the first space or "=", past a line feed: its
// place is given in the line it starts on, up to that line's end.
TEST_F(IndexReportTest, AMacroNameRunningPastItsLineIsPlacedInTheLineItStartsOn) {
  std::string macros = "MACRO  a\nb = x\r\nMACRO\nc=y\r\n";
  Compile("@a\n", &macros);
  EXPECT_EQ(Seen("macro "), (std::vector<std::string>{"macro a\nb=x 0:7+1", "macro \nc=y 2:5+0"}));
}

// Positions are byte spans of the original line: what an expansion wrote
// points at its reference, and what follows an expansion (or a carriage
// return the reader leaves out, or a quote the list's reading drops) keeps
// its own place.
TEST_F(IndexReportTest, NamesThroughExpansionsPointAtTheOriginalLine) {
  struct Case {
    const char *line;
    const char *prefix;
    std::vector<std::string> expected;
  } cases[] = {
      {"@行 先\n", "ref ", {"ref goto 先 3:4+2 text=- cond=-"}},
      {"$haru smile\n", "asset ", {"asset 2 haru 3:1+4", "asset 2 smile 3:6+5"}},
      {"&SE\r door\n", "asset ", {"asset 4 door 3:5+4"}},
      {"&GOTOTEXT @章\n", "script ", {"script 0 b.txt 中盤 3:10+3 label 3:10+3 text=- cond=-"}},
      {"&CJUMP (\"行く\",先,a>1&&b<2)\n", "flag ", {"flag read a 3:18+1", "flag read b 3:23+1"}},
      // The quotes around a condition are not compiled: its flags keep their
      // places, however the line spells them before it.
      {"&CJUMP (\"a\",先,\"a>1&&b<2\")\n", "flag ", {"flag read a 3:16+1", "flag read b 3:21+1"}},
  };
  std::string macros = "MACRO 行=&GOTO\r\nMACRO 章=b.txt 中盤\r\n";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    recorder_.seen.clear();
    Compile(std::string("先:\n&PARAMETER a = 1\n&PARAMETER b = 1\n") + c.line, &macros);
    std::vector<std::string> onLine;  // the lines before it only register the flags
    for (const std::string &s : Seen(c.prefix))
      if (s.find(" 3:") != std::string::npos) onLine.push_back(s);
    EXPECT_EQ(onLine, c.expected);
  }
}

// What an editor colours comes from the compile: speaker and voice names,
// break marks, inline colours with their value, and comments.
TEST_F(IndexReportTest, ReportsWhatAnEditorColours) {
  std::string macros = "MACRO 名=ナレ\r\n";
  Compile(
      "; 見出し\n"
      "#春香 (v001) よろしく$eね。\n"
      "色 &color ff0000 赤い\n"
      "&SE door ;bang\n"
      "#0@名 はい\n",
      &macros);
  EXPECT_EQ(Seen("seen "), (std::vector<std::string>{
                               "seen comment 0:0+8",
                               "seen speaker 1:1+4",
                               "seen voice 1:7+4",
                               "seen break 1:21+2",
                               "seen colour 2:3+13",
                               "seen comment 3:9+5",
                               "seen speaker 4:2+3",
                           }));
}

// A listener that leaves kinds of report out gets every other report as a
// listener of everything does, in the same order, and the same code.
TEST_F(IndexReportTest, KindsAListenerLeavesOutAreSkippedAndTheRestIsUnchanged) {
  std::string macros = "MACRO 背景=&CG_BG school\r\nMACRO 名=ナレ\r\n";
  const std::string script =
      "; 見出し\n"
      "始め:\n"
      "#春香 (v001) よろしく$eね。 ;言う\n"
      "地の文 &color ff0000 赤い @無い\n"
      "\n"
      "#0@名 はい\n"
      "&VOICE v002\n"
      "ナレーション\n"
      "@背景\n"
      "&SE door\n"
      "&JUMP (\"はい\",始め)\n";
  recorder_.lineCode = true;
  Compiled all = Compile(script, &macros);
  const std::vector<std::string> everything = recorder_.seen;
  // The kinds each bit stands for, as the recorder writes them.
  auto kindOf = [](const std::string &s) -> uint32_t {
    if (s.rfind("seen ", 0) == 0) return REPORT_WANTS_TOKENS;
    if (s.rfind("asset ", 0) == 0) return REPORT_WANTS_ASSETS;
    if (s.rfind("code ", 0) == 0 || s.rfind("page ", 0) == 0) return REPORT_WANTS_LINES;
    if (s.rfind("use ", 0) == 0 && s.find(" -> -") == std::string::npos) return REPORT_WANTS_EXPANDED_MACROS;
    if (s.rfind("text ", 0) == 0 && s.find(" - voice=") != std::string::npos) return REPORT_WANTS_NARRATION;
    return 0;
  };
  // A command whose place is not wanted is reported on its whole line.
  auto placeless = [](std::string s) {
    size_t at = s.rfind(' ');
    return s.substr(0, s.find(':', at) + 1) + "-1+0";
  };
  const uint32_t kinds[] = {REPORT_WANTS_NARRATION, REPORT_WANTS_TEXT_PIECES, REPORT_WANTS_EXPANDED_MACROS,
                            REPORT_WANTS_TOKENS,    REPORT_WANTS_ASSETS,      REPORT_WANTS_LINES,
                            REPORT_WANTS_COMMAND_PLACES};
  uint32_t masks[] = {0, REPORT_WANTS_ALL & ~(REPORT_WANTS_NARRATION | REPORT_WANTS_TEXT_PIECES)};
  std::vector<uint32_t> tried(std::begin(masks), std::end(masks));
  for (uint32_t k : kinds) tried.push_back(REPORT_WANTS_ALL & ~k);
  for (uint32_t wants : tried) {
    SCOPED_TRACE(wants);
    std::vector<std::string> expected;
    for (std::string s : everything) {
      uint32_t kind = kindOf(s);
      if (kind && !(wants & kind)) continue;
      // Without pieces a text line is reported with none, its voice kept.
      if (s.rfind("text ", 0) == 0 && !(wants & REPORT_WANTS_TEXT_PIECES)) {
        size_t from = s.find(' ', s.find(" voice=") + 1), to = s.find(" page ");
        s.erase(from + 1, to - from - 1);
      }
      if (s.rfind("command ", 0) == 0 && !(wants & REPORT_WANTS_COMMAND_PLACES)) s = placeless(s);
      expected.push_back(s);
    }
    recorder_.seen.clear();
    recorder_.wants = wants;
    Label_Delete();  // the label is defined afresh, as in the first compile
    ASSERT_NE(Label_Init(), 0);
    Compiled some = Compile(script, &macros);
    EXPECT_EQ(recorder_.seen, expected);
    EXPECT_EQ(some.code, all.code);
  }
  // The fixture shows every kind, so none of the cases above is empty.
  for (uint32_t k : kinds) {
    if (k == REPORT_WANTS_TEXT_PIECES || k == REPORT_WANTS_COMMAND_PLACES) continue;
    EXPECT_TRUE(std::any_of(everything.begin(), everything.end(), [&](const std::string &s) { return kindOf(s) == k; }))
        << k;
  }
}

TEST_F(IndexReportTest, NothingIsReportedWithoutAListener) {
  Compile_SetListener(nullptr);
  Compile("始め:\n&GOTO 始め\n");
  EXPECT_TRUE(recorder_.seen.empty());
}

}  // namespace
