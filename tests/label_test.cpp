// Labels: forward references patched in place, lookups without regard to
// case, creation order, the two label errors, references that outlive their
// compile, a table opened on first use, allocation failures and the cost
// of many labels.
#include "flow/label.h"

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "flow_helpers.h"
#include "platform/memory.h"

using flowtest::Errors;
using flowtest::IndexOf;
using flowtest::Labels;
using LabelList = std::vector<std::pair<std::string, int32_t>>;

namespace {
// The target of the n-th jump record (20, 24 or 30) in code order.
int64_t JumpTarget(const Compiled &c, int n) {
  for (const Rec &r : c.records)
    if ((r.op == OP_GOTO || r.op == OP_JUMP || r.op == OP_CJUMP) && n-- == 0) return r.F("target");
  ADD_FAILURE() << "no jump " << n << "\n" << c.listing;
  return -1;
}
}  // namespace

class LabelTest : public ScenacTest {};

TEST_F(LabelTest, JumpsBeforeTheLabelArePatchedAndLaterOnesGetTheAddressAtOnce) {
  Compiled c = Compile(
      "&GOTO target\n"
      "&JUMP (go,TARGET)\n"
      "&CJUMP (go,Target)\n"
      "target:\n"
      "&GOTO target\n");
  ASSERT_NE(c.result, nullptr) << c.listing;
  EXPECT_TRUE(c.verified) << c.verifyError;
  // The label's address is where the first record after its line starts.
  int64_t address = c.records[IndexOf(c, OP_GOTO, 1)].offset;
  ASSERT_GT(address, 0);
  for (int jump = 0; jump < 4; ++jump) EXPECT_EQ(JumpTarget(c, jump), address) << "jump " << jump;
  EXPECT_EQ(Labels(), (LabelList{{"target", static_cast<int32_t>(address)}}));
}

TEST_F(LabelTest, SpellingsOfOneNameShareAnEntryThatKeepsTheFirstSpelling) {
  struct Case {
    const char *script;
    const char *kept;
    int32_t address;
  } cases[] = {
      {"&WAIT 1\nStart:\n&GOTO start\n", "Start", 6},
      {"&GOTO start\nStart:\n&GOTO START\n", "start", 8},
      // Full-width Latin letters fold too.
      {"&GOTO ａｂ\n&WAIT 1\nＡＢ:\n", "ａｂ", 14},
  };
  for (const Case &k : cases) {
    ASSERT_NE(Label_Init(), 0);
    Compiled c = Compile(k.script);
    EXPECT_NE(c.result, nullptr) << k.script;
    LabelList labels = Labels();
    ASSERT_EQ(labels.size(), 1u) << k.script;
    EXPECT_EQ(Utf8(labels[0].first), k.kept);
    EXPECT_EQ(labels[0].second, k.address) << k.script;
    for (int jump = 0; IndexOf(c, OP_GOTO, jump) >= 0; ++jump) EXPECT_EQ(JumpTarget(c, jump), k.address);
  }
}

TEST_F(LabelTest, LabelLineErrors) {
  struct Case {
    const char *script;
    std::vector<std::string> errors;
    LabelList labels;
    int64_t target;  // of the last &GOTO
  } cases[] = {
      // A second token: nothing is defined, the jump stays pending.
      {"&WAIT 1\nlab: extra\n&GOTO lab\n", {"Label Error"}, {{"lab", 0}}, 0},
      // A second definition keeps the first address.
      {"&WAIT 1\nlab:\n&WAIT 2\nLAB:\n&GOTO lab\n",
       {"指定したラベルはすでに登録されています"},
       {{"lab", 6}},
       6},
  };
  for (const Case &k : cases) {
    ASSERT_NE(Label_Init(), 0);
    Compiled c = Compile(k.script);
    EXPECT_EQ(c.result, nullptr);
    EXPECT_EQ(Errors(c), k.errors) << k.script;
    EXPECT_EQ(Labels(), k.labels) << k.script;
    EXPECT_EQ(c.records[IndexOf(c, OP_GOTO)].F("target"), k.target) << k.script;
  }
}

TEST_F(LabelTest, UndefinedLabelsStayAtZeroAndEntriesListInOrderOfFirstAppearance) {
  Compiled c = Compile("first:\n&GOTO b\n&WAIT 1\na:\nb:\n&GOTO nowhere\n");
  ASSERT_NE(c.result, nullptr);
  EXPECT_TRUE(Errors(c).empty());
  EXPECT_EQ(JumpTarget(c, 1), 0);  // nothing reported for a label never defined
  EXPECT_EQ(Labels(), (LabelList{{"first", 0}, {"b", 14}, {"a", 14}, {"nowhere", 0}}));
  EXPECT_EQ(JumpTarget(c, 0), 14);

  EXPECT_NE(Label_Init(), 0);  // empties an open table
  EXPECT_TRUE(Labels().empty());
}

TEST_F(LabelTest, ReferencesFromAnEarlierCompileAreNeverPatched) {
  // The first compile leaves a jump to "later" pending; its field was at +4
  // of the first record.
  Compiled first = Compile("&GOTO later\n");
  ASSERT_NE(first.result, nullptr);
  ASSERT_EQ(first.records[0].op, OP_GOTO);

  // Without Label_Init the second compile writes other code over that
  // field's position before it defines the label.
  Compiled second = Compile("&WAIT 7\n&WAIT 9\nlater:\n&GOTO later\n");
  ASSERT_NE(second.result, nullptr) << second.listing;
  EXPECT_TRUE(second.verified) << second.verifyError;
  EXPECT_TRUE(Errors(second).empty());  // not "already registered"
  EXPECT_TRUE(OpsAre(second, {OP_WAIT, OP_WAIT, OP_GOTO, OP_CLEAR, OP_END}));
  EXPECT_EQ(second.records[0].F("value"), 7);  // bytes 4..7 untouched
  EXPECT_EQ(second.records[1].F("value"), 9);
  EXPECT_EQ(second.records[2].F("target"), 12);
  EXPECT_EQ(Labels(), (LabelList{{"later", 12}}));
}

TEST_F(LabelTest, LabelsDefinedInAnEarlierCompileStayRegistered) {
  ASSERT_NE(Compile("lab:\n").result, nullptr);
  Compiled again = Compile("&WAIT 1\nlab:\n&GOTO lab\n");
  EXPECT_EQ(Errors(again), std::vector<std::string>{"指定したラベルはすでに登録されています"});
  EXPECT_EQ(again.records[IndexOf(again, OP_GOTO)].F("target"), 0);
}

TEST_F(LabelTest, WithoutATableTheFirstUseOpensOne) {
  struct Case {
    const char *script;
    int32_t address;
  } cases[] = {{"&GOTO x\n&WAIT 1\nx:\n&GOTO x\n", 14}, {"&WAIT 1\nx:\n&GOTO x\n&GOTO x\n", 6}};
  for (const Case &k : cases) {
    Label_Delete();
    Label_Enum(flowtest::CollectLabel);  // closed: no calls (g_labels is null)
    Compiled c = Compile(k.script);
    ASSERT_NE(c.result, nullptr) << k.script;
    EXPECT_EQ(JumpTarget(c, 0), k.address) << k.script;
    EXPECT_EQ(JumpTarget(c, 1), k.address) << k.script;
    EXPECT_EQ(Labels(), (LabelList{{"x", k.address}})) << k.script;
  }
  Label_Delete();
  Label_Delete();  // closing a closed table does nothing
}

// Whichever allocation fails, the failure is logged and nothing else: no
// label turns into a definition at address 0 (which would report the label
// line as a duplicate), and every jump holds 0 or the label's address.
TEST_F(LabelTest, AllocationFailuresLoseReferencesButNeverMisdefine) {
  const char *script = "&GOTO x\n&GOTO x\n&WAIT 1\nx:\n&GOTO x\n";
  bool sawLabelLog = false;
  for (long n = 1;; ++n) {
    ASSERT_NE(Label_Init(), 0);
    log_.clear();
    Alloc_FailAt(n);
    Compiled c = Compile(script);
    bool failed = Alloc_GetCount() >= n;
    Alloc_FailAt(0);
    if (!failed) break;
    // A script that could not be loaded leaves the code of the test before.
    bool loaded = true;
    for (const std::string &m : Errors(c))
      loaded = loaded && m.find("ファイルが見つかりません") == std::string::npos;
    if (!loaded) continue;
    for (const std::string &m : Errors(c))
      EXPECT_EQ(m.find("指定したラベル"), std::string::npos) << "n=" << n;
    int64_t address = -1;
    for (const auto &label : Labels())
      if (label.first == "x") address = label.second;
    for (const Rec &r : c.records) {
      if (r.op == OP_GOTO) {
        EXPECT_TRUE(r.F("target") == 0 || r.F("target") == address) << "n=" << n << c.listing;
      }
    }
    for (const std::string &line : log_)
      if (line.find("Label") != std::string::npos) sawLabelLog = true;
  }
  EXPECT_TRUE(sawLabelLog);
}

TEST_F(LabelTest, LogLinesOfFailedAllocationsNameTheFunction) {
  struct Case {
    long failAt;  // counted from the reference's first allocation
    const char *log;
  } cases[] = {
      {1, "2:LabelItem_Create:メモリが確保できませんでした\n"},
      {2, "2:LabelItem_Create:メモリが確保できませんでした\n"},
      {3, "2:LabelItem_AddPending:メモリが確保できませんでした\n"},
      {4, "2:LabelItem_AddPending:メモリが確保できませんでした\n"},
      {5, "2:NoLabel_ItemCreate:メモリが確保できませんでした\n"},
  };
  for (const Case &k : cases) {
    ASSERT_NE(Label_Init(), 0);
    uint8_t field[4] = {0, 0, 0, 0};
    log_.clear();
    Alloc_FailAt(k.failAt);
    Label_Reference("x", field);
    Alloc_FailAt(0);
    EXPECT_EQ(field[0] | field[1] | field[2] | field[3], 0);
    ASSERT_EQ(log_.size(), 1u) << k.failAt;
    EXPECT_EQ(Utf8(log_[0]), k.log);
    EXPECT_TRUE(Labels().empty()) << k.failAt;  // a reference that cannot wait adds no entry
    // The jump would go to offset 0: the compile is failed with a message.
    ASSERT_FALSE(messages_.empty()) << k.failAt;
    EXPECT_EQ(Utf8(messages_.back()).substr(Utf8(messages_.back()).find("　") + 3),
              "xラベルを登録するメモリが確保できませんでした");
    messages_.clear();
  }
}

TEST_F(LabelTest, ACompileThatCouldNotRecordAJumpFails) {
  WriteFile("s.txt", "&GOTO later\nlater:\n");
  Compiled clean = CompileFile("s.txt");
  ASSERT_NE(clean.result, nullptr);
  bool sawFailure = false;
  for (long n = 1; n < 40; ++n) {
    Label_Init();
    log_.clear();
    Alloc_FailAt(n);
    Compiled c = CompileFile("s.txt");
    Alloc_FailAt(0);
    bool labelLogged = false;
    for (const std::string &l : log_) labelLogged |= l.rfind("2:Label", 0) == 0 || l.rfind("2:NoLabel", 0) == 0;
    if (!labelLogged) continue;
    sawFailure = true;
    EXPECT_EQ(c.result, nullptr) << n;  // never code with a jump to offset 0
  }
  EXPECT_TRUE(sawFailure);
}

TEST_F(LabelTest, ManyLabelsCompileInLinearTime) {
  const int n = 20000;
  std::string script;
  for (int i = 0; i < n; ++i) script += "&GOTO L" + std::to_string(i) + "\n";
  for (int i = 0; i < n; ++i) script += "l" + std::to_string(i) + ":\n&WAIT 1\n";
  for (int i = 0; i < n; ++i) script += "&GOTO L" + std::to_string(i) + "\n";
  // The same number of lines without labels, timed on the same machine and
  // build: a walk of the whole table per lookup makes the script above
  // dozens of times slower than this one.
  std::string plain;
  for (int i = 0; i < 4 * n; ++i) plain += "&WAIT " + std::to_string(i % 1000) + "\n";
  auto seconds = [this](const std::string &text, Compiled *out) {
    auto start = std::chrono::steady_clock::now();
    *out = Compile(text);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  Compiled base;
  double baseline = seconds(plain, &base);
  ASSERT_NE(Label_Init(), 0);
  Compiled c;
  double elapsed = seconds(script, &c);
  ASSERT_NE(c.result, nullptr);
  EXPECT_LT(elapsed, 4 * baseline + 0.1) << "baseline " << baseline;
  int64_t firstLabel = 8 * n;
  for (int i = 0; i < n; i += 997) {
    EXPECT_EQ(JumpTarget(c, i), firstLabel + 6 * i) << i;
    EXPECT_EQ(JumpTarget(c, n + i), firstLabel + 6 * i) << i;
  }
  LabelList labels = Labels();
  ASSERT_EQ(labels.size(), static_cast<size_t>(n));
  EXPECT_EQ(labels[123],
            (std::pair<std::string, int32_t>{"L123", static_cast<int32_t>(firstLabel + 6 * 123)}));
}
