// scenac play, scenac test and play --routes: the built tool playing
// scripts compiled in a fresh folder, its transcripts compared whole.
#include <string>
#include <vector>

#include "support/fixture.h"
#include "support/tool_run.h"

#ifndef SCENAC_SOURCE_DIR
#error "SCENAC_SOURCE_DIR names the source tree (for the bundled example)"
#endif

namespace {
const std::string kDemo = std::string(SCENAC_SOURCE_DIR) + "/examples/demo.txt";
const std::string kDemoMacro = std::string(SCENAC_SOURCE_DIR) + "/examples/demo.mac";

class PlayTest : public ScenacTest {};

// The transcript in Japanese; the script's own text is the same in English,
// the player's words are not.
TEST_F(PlayTest, BundledExampleWithFixedChoices) {
  ToolResult r = RunTool({"--lang", "ja", "play", kDemo, "-m", kDemoMacro, "--choices", "2,1", "--name1", "太郎"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "[消去 position=0]\n"
            "[背景 school.bmp kind=5]\n"
            "[時間 ms=500]\n"
            "[効果 effect=1]\n"
            "[音楽 number=3]\n"
            "こんにちは、太郎さん。\n"
            "春香 (v001): 「今日からよろしくね。\n一緒に頑張ろう！」\n"
            "[立ち絵 haruka smile position=3]\n"
            "\n"
            "太郎 (v002): 「ありがとう！」\n"
            "  1. 帰る\n  2. 残る\n"
            "> 2 残る\n"
            "太郎 (v002): 「ありがとう！」\n"
            "  1. 帰る\n  2. 残る\n"
            "> 1 帰る\n"
            "[時間 ms=1000]\n"
            "[フェードアウト colour=0]\n"
            "[終わり]\n"
            "変わったフラグ:\n"
            "  好感度: 0 -> 10\n"
            "既読: " + kDemo + " 1 個のうち 1 個\n");
  ToolResult en = RunTool({"--lang", "en", "play", kDemo, "-m", kDemoMacro, "--choices", "2,1", "--name1", "太郎"});
  EXPECT_EQ(en.out.substr(0, en.out.find("こんにちは")),
            "[clear position=0]\n[background school.bmp kind=5]\n[duration ms=500]\n[effect effect=1]\n"
            "[music number=3]\n");
  EXPECT_NE(en.out.find("\n[character haruka smile position=3]\n"), std::string::npos) << en.out;
  EXPECT_NE(en.out.find("\n[fade out colour=0]\n[end]\nflags changed:\n"), std::string::npos) << en.out;
}

// The player's own words follow the language; what the script wrote does not.
TEST_F(PlayTest, ThePlayersWordsAreInTheChosenLanguage) {
  WriteFile("s.txt", "#2 台詞\n&SE se.wav\n");  // no --name2: the speaker has no name
  const struct {
    const char *lang, *transcript;
  } kCases[] = {
      {"en", "(no name): 「台詞」\n[sound effect se.wav]\n[end]\nflags changed: none\n"},
      {"ja", "(名前なし): 「台詞」\n[効果音 se.wav]\n[終わり]\n変わったフラグ: なし\n"},
  };
  for (const auto &c : kCases) {
    ToolResult r = RunTool({"--lang", c.lang, "play", "s.txt"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.transcript);
  }
}

// Every flow record: guards both ways, assignments in the postfix order the
// compiler gives (10 - 2 * 3 is 4, and a - b * c + d keeps the minus
// below the plus), both kinds of jump list with a hidden conditional
// choice, a jump into another script at a label, a list of scripts, the end.
TEST_F(PlayTest, EveryFlowRecordDoesWhatItsCodeSays) {
  WriteFile("a.txt",
            "&PARAMETER x = 10 - 2 * 3\n"
            "&PARAMETER y = 20 - x * 2 + 1\n"
            "&IF x == 4 THEN 真の時\n"
            "&IF x != 4 THEN 偽の時\n"
            "&CJUMP (見える,行く,x==4,隠れる,行く,x==5)\n"
            "行く:\n"
            "&JUMP (次へ,先,戻る,行く)\n"
            "先:\n"
            "#春香 台詞\n"
            "&GOTOTEXT b.txt 中\n");
  WriteFile("b.txt", "頭\n中:\nbの中\n&JUMPTEXT (c行き,c.txt)\n");
  WriteFile("c.txt", "cです\n&END\nここは読まれない\n");
  const struct {
    std::string choices, transcript;
  } kCases[] = {
      {"1,1,1",
       "真の時\n  1. 見える\n> 1 見える\n  1. 次へ\n  2. 戻る\n> 1 次へ\n春香: 「台詞」\n[→ b.txt 中]\nbの中\n"
       "  1. c行き\n> 1 c行き\n[→ c.txt]\ncです\n[end]\n"},
      {"1,2,1,1",
       "真の時\n  1. 見える\n> 1 見える\n  1. 次へ\n  2. 戻る\n> 2 戻る\n  1. 次へ\n  2. 戻る\n> 1 次へ\n"
       "春香: 「台詞」\n[→ b.txt 中]\nbの中\n  1. c行き\n> 1 c行き\n[→ c.txt]\ncです\n[end]\n"},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.choices);
    ToolResult r = RunTool({"play", "a.txt", "--choices", c.choices});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.transcript + "flags changed:\n  x: 0 -> 4\n  y: 0 -> 11\n");
  }
  // Choices may come one a line from a pipe as well.
  ToolResult piped = RunTool({"play", "a.txt", "-q"}, "1\n1\n1\n");
  EXPECT_EQ(piped.out, RunTool({"play", "a.txt", "-q", "--choices", "1,1,1"}).out);
  // Input that runs out stops the play at the choice; a choice out of range fails.
  ToolResult stopped = RunTool({"play", "a.txt", "--choices", "1"});
  EXPECT_EQ(stopped.status, 0);
  EXPECT_NE(stopped.out.find("[stopped at a choice: no more choices given]"), std::string::npos) << stopped.out;
  ToolResult wrong = RunTool({"play", "a.txt", "--choices", "2"});
  EXPECT_EQ(wrong.status, 1);
  EXPECT_NE(wrong.err.find("choice 2 is not one of 1-1"), std::string::npos) << wrong.err;
}

// What the hardware would trap on, or a loop without end, is a reported
// runtime error with the play's transcript so far, never a crash.
TEST_F(PlayTest, RuntimeErrorsAreReported) {
  const struct {
    std::string script, message;
  } kCases[] = {
      {"前\n&PARAMETER z = 0\n&PARAMETER q = 10 / z\n後\n", "division by zero (10 / 0)"},
      {"前\n&PARAMETER z = 0\n&IF 7 % z == 1 THEN 後\n", "remainder by zero (7 % 0)"},
      {"前\n&PARAMETER m = 0 - 1\n&PARAMETER n = 0 - 2147483647 - 1\n&PARAMETER q = n / m\n",
       "the result of -2147483648 / -1 does not fit in 32 bits"},
      {"前\n&PARAMETER m = - 1\n", "operator - lacks an operand"},
      {"前\nstart:\n&GOTO start\n", "more than 1000 records ran without an end or a choice: an endless loop?"},
      {"前\n&PARAMETER a = 0\n&CJUMP (いいえ,x,a==1)\nx:\n", "no choice of this list is on offer"},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.script);
    WriteFile("e.txt", c.script);
    ToolResult r = RunTool({"play", "e.txt", "--max-steps", "1000"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.substr(0, 4), "前\n");
    EXPECT_NE(r.err.find("e.txt"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("runtime error: " + c.message), std::string::npos) << r.err;
  }
  // Only the code of a clean compile is played.
  WriteFile("bad.txt", "&NOPE\n");
  ToolResult bad = RunTool({"play", "bad.txt"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out, "");
  EXPECT_NE(bad.err.find("bad.txt:1:"), std::string::npos) << bad.err;
}

TEST_F(PlayTest, StoryPlansPassOrFailAtTheirFirstWrongStep) {
  std::string head = "script " + kDemo + "\nmacro " + kDemoMacro + "\nname1 太郎\n";
  WriteBytes("good.plan", head +
                             "# the choice to stay comes back to the same line\n"
                             "text こんにちは、太郎さん。\n"
                             "speaker 春香 今日からよろしくね。 一緒に\n"
                             "expect 好感度 == 0\n"
                             "speaker 太郎\n"
                             "expect 好感度 == 10\n"
                             "choose 残る\n"
                             "see ありがとう\n"
                             "choose 1\n"
                             "end\n");
  const struct {
    std::string steps;
    int line;  // the failing step's line in the plan
    std::string reason;
  } kFailing[] = {
      {"text さようなら\n", 4, "expected \"さようなら\", saw \"こんにちは、太郎さん。\""},
      {"text こんにちは\nspeaker 秋子\n", 5, "expected speaker 秋子 \"\", saw \"春香: 「今日からよろしくね。\\n"},
      {"choose 3\n", 4, "no choice 3 among: 1 帰る, 2 残る"},
      {"choose 帰る\nchoose 1\n", 5, "expected a choice, but the play reached its end"},
      {"end\n", 4, "expected the end, but the play reached a choice"},
      {"set 好感度 50\nchoose 1\nexpect 好感度 < 50\n", 6, "expected 好感度 < 50, but it is 60"},
  };
  ToolResult good = RunTool({"test", "good.plan"});
  ASSERT_EQ(good.status, 0) << good.out << good.err;
  EXPECT_EQ(good.out, "good.plan: ok, 9 steps\n");
  for (const auto &c : kFailing) {
    SCOPED_TRACE(c.steps);
    WriteBytes("bad.plan", head + c.steps);
    ToolResult r = RunTool({"test", "good.plan", "bad.plan"});
    EXPECT_EQ(r.status, 1);
    std::string at = "bad.plan:" + std::to_string(c.line) + ": FAILED ";
    EXPECT_NE(r.out.find(at), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.reason), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("2 plans, 1 failed"), std::string::npos) << r.out;
  }
  WriteFile("broken.plan", head + "jump 2\n");  // Shift_JIS is read too
  ToolResult broken = RunTool({"test", "broken.plan"});
  EXPECT_EQ(broken.status, 2);
  EXPECT_NE(broken.err.find("broken.plan:4: unknown step \"jump\""), std::string::npos) << broken.err;
}

// A scene that loops back, a label no path reaches, a script whose
// conditional choice never holds, and one ending.
TEST_F(PlayTest, RoutesListEndingsLoopsAndWhatIsNeverReached) {
  WriteFile("r.txt",
            "&PARAMETER seen = 0\n"
            "広場:\n"
            "広場にいる。\n"
            "&JUMP (右へ,右,左へ,左,広場へ,広場,割る,割)\n"
            "右:\n"
            "&PARAMETER seen = seen + 1\n"
            "&IF seen > 1 THEN &GOTO 二度目\n"
            "右の道。\n"
            "&END\n"
            "二度目:\n"
            "ここへは来ない。\n"
            "&END\n"
            "左:\n"
            "&CJUMPTEXT (秘密へ,secret.txt,seen==5,戻る,r.txt,seen==0)\n"
            "割:\n"
            "&PARAMETER seen = seen / seen\n");
  ToolResult r = RunTool({"play", "r.txt", "--routes"});
  EXPECT_EQ(r.status, 1) << r.err;  // the division by zero
  auto has = [&](const std::string &piece) {
    EXPECT_NE(r.out.find(piece), std::string::npos) << "missing: " << piece << "\n" << r.out;
  };
  has("endings:\n  r.txt");
  has("  by 1\n");
  has("runtime errors:\n  r.txt");
  has("division by zero (0 / 0)  by 4\n");
  has("loops:\n  by 3  back to the choice reached by (no choice)\n");
  has("  by 2,1  back to the choice reached by (no choice)\n");
  has("never reached:\n  label 二度目 (r.txt");
  has("  script secret.txt (named at r.txt");
  EXPECT_EQ(r.out.find("label 右 "), std::string::npos) << r.out;
  // A bound on the choices cuts the paths that go on.
  ToolResult cut = RunTool({"play", "r.txt", "--routes", "--max-choices", "1"});
  EXPECT_NE(cut.out.find("paths were cut at 1 choices"), std::string::npos) << cut.out;
}
}  // namespace
