// The model library: the command reference against the library's command
// table, the checks over indexes built by hand (each rule firing and not),
// and compiles through the model leaving no state behind.
#include "model/model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/command_table.h"
#include "model/checks.h"
#include "model/name_table.h"
#include "model/reference.h"
#include "scenac.h"
#include "support/fixture.h"

namespace {

TEST(ModelReference, EveryRowIsTheLibrarysCommandOfThatRow) {
  const std::vector<model::CommandInfo> &all = model::Commands();
  ASSERT_EQ(all.size(), 43u);
  for (const model::CommandInfo &c : all) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Command_Find(c.name), c.index);
    EXPECT_EQ(std::string(c.syntax).rfind(c.name, 0), 0u) << "the syntax starts with the command";
    EXPECT_FALSE(c.records.empty());
    EXPECT_NE(c.summary.en, nullptr);
    for (const model::ParamInfo &p : c.params)
      if (p.kind == model::ArgKind::Keyword) {
        EXPECT_FALSE(p.keywords.empty()) << p.name;
      }
  }
  EXPECT_EQ(model::FindCommand("&cg_bg"), &all[3]);
  EXPECT_EQ(model::FindCommand("&CG_B"), nullptr);
}

// Names are ASCII here, so their UTF-8 and CP932 forms are the same bytes;
// the literals outlive every index made of them.
model::Name N(const char *s) { return {model::Str(s), model::Str(s)}; }

model::LabelRef Ref(const char *name, model::JumpKind kind, int line, const char *choice = nullptr) {
  model::LabelRef r;
  r.name = N(name);
  r.kind = kind;
  r.pos = {line, 6, static_cast<int>(std::string(name).size())};
  r.hasChoiceText = choice != nullptr;
  r.choiceText = model::Str(choice);
  return r;
}

struct CheckCase {
  const char *what;
  std::vector<model::LabelDef> labels;
  std::vector<model::LabelRef> refs;
  std::vector<model::MacroDef> macros;
  std::vector<model::TextLine> texts;
  std::vector<std::string> rules;  // what fires, in order
};

// A speaker name written with `written` bytes, of which the record kept `kept`.
model::TextLine Speaker(size_t written, size_t kept) {
  static model::Strings names;
  model::TextLine t;
  t.hasSpeaker = true;
  t.speakerLength = static_cast<int>(written);
  t.speakerRaw = names.Keep(std::string(kept, 'n'));
  t.speaker = t.speakerRaw;
  return t;
}

// A slot keeps a name's first eight bytes, and takes a name that fits in
// them, written the same, for found without reading the name: names longer
// than that, or sharing those bytes, or written in another case, must still
// be told apart or matched by their whole folded bytes.
TEST(ModelNameTable, NamesAroundTheKeptBytesAreToldApartAndFolded) {
  std::vector<std::string> names = {"abcdefg", "abcdefgh", "abcdefghi", "abcdefgh2", "ABCDEFG", "abcDEFGHI", "x", ""};
  model::NameTable table(2);  // grows as the names come
  auto nameOf = [&](int32_t i) { return names[static_cast<size_t>(i)].c_str(); };
  std::vector<int32_t> kept;
  for (size_t i = 0; i < names.size(); ++i)
    kept.push_back(table.Insert(names[i].c_str(), static_cast<int32_t>(i), nameOf));
  EXPECT_EQ(kept, (std::vector<int32_t>{0, 1, 2, 3, 0, 2, 6, 7}));
  const std::pair<const char *, int32_t> finds[] = {
      {"abcdefg", 0}, {"Abcdefg", 0}, {"ABCDEFGH", 1}, {"abcdefghi", 2}, {"abcdefgh2", 3}, {"X", 6},
      {"", 7},        {"abcdef", -1}, {"abcdefghij", -1}, {"abcdefgh3", -1}, {"y", -1}};
  for (const auto &f : finds) EXPECT_EQ(table.Find(f.first, nameOf), f.second) << f.first;
}

TEST(ModelChecks, EachRuleFiresOnItsCaseAndNoOther) {
  using K = model::JumpKind;
  const CheckCase cases[] = {
      {"a label jumped to", {{N("a"), {0, -1, 0}, 0}}, {Ref("a", K::Goto, 1)}, {}, {}, {}},
      {"a label only a choice's text names",
       {{N("hai"), {0, -1, 0}, 0}, {N("go"), {2, -1, 0}, 8}},
       {Ref("go", K::Jump, 1, "hai")},
       {},
       {},
       {"unused-label"}},
      {"a jump to no label", {}, {Ref("nowhere", K::Goto, 0)}, {}, {}, {"undefined-label"}},
      {"a choice without a label", {}, {Ref("", K::Jump, 0, "b")}, {}, {}, {"choice-without-label"}},
      {"a conditional choice without a label",
       {},
       {Ref("", K::CJump, 0, "b")},
       {},
       {},
       {"choice-without-label"}},
      {"a &GOTO with no label is not a choice", {}, {Ref("", K::Goto, 0)}, {}, {}, {"undefined-label"}},
      {"a choice text cut by a parenthesis",
       {},
       {Ref("", K::Jump, 0, "yes(really")},
       {},
       {},
       {"choice-text-cut"}},
      {"balanced parentheses in a choice text",
       {{N("x"), {1, -1, 0}, 0}},
       {Ref("x", K::Jump, 0, "(a)")},
       {},
       {},
       {}},
      {"a macro defined twice",
       {},
       {},
       {{N("m"), model::Str("1"), 0, {}}, {N("M"), model::Str("2"), 3, {}}},
       {},
       {"macro-redefined"}},
      {"two macros", {}, {}, {{N("m"), model::Str("1"), 0, {}}, {N("n"), model::Str("2"), 1, {}}}, {}, {}},
      {"a speaker name kept whole", {}, {}, {}, {Speaker(258, 258)}, {}},
      {"a speaker name cut", {}, {}, {}, {Speaker(300, 258)}, {"speaker-too-long"}},
  };
  for (const CheckCase &c : cases) {
    SCOPED_TRACE(c.what);
    model::CompileResult r;
    r.index.labels = c.labels;
    r.index.labelRefs = c.refs;
    r.index.macros = c.macros;
    r.index.texts = c.texts;
    // What the compile's listener works out once the whole script is read.
    for (model::LabelRef &ref : r.index.labelRefs)
      for (model::LabelDef &l : r.index.labels)
        if (ref.name.raw == l.name.raw) ref.resolved = l.used = true;
    model::CheckInput in{&r, "s.txt", "m.mac", true, "", "", {}};
    std::vector<std::string> fired;
    for (const model::Diagnostic &d : model::Check(in)) fired.push_back(d.rule);
    EXPECT_EQ(fired, c.rules);
  }
}

TEST(ModelChecks, SettingsSwitchAndPromoteAsGccDoes) {
  model::CompileResult r;
  r.index.labels = {{N("a"), {0, -1, 0}, 0}};
  r.index.labelRefs = {Ref("b", model::JumpKind::Goto, 1)};
  model::CheckInput in{&r, "s.txt", "", false, "", "", {}};
  struct Case {
    std::vector<std::string> options;
    std::vector<std::pair<std::string, model::Diagnostic::Severity>> want;
  } cases[] = {
      {{}, {{"undefined-label", model::Diagnostic::Error}, {"unused-label", model::Diagnostic::Warning}}},
      {{"-Wno-unused-label"}, {{"undefined-label", model::Diagnostic::Error}}},
      {{"-Wno-unused-label", "-Wunused-label"},
       {{"undefined-label", model::Diagnostic::Error}, {"unused-label", model::Diagnostic::Warning}}},
      {{"-Werror"},
       {{"undefined-label", model::Diagnostic::Error}, {"unused-label", model::Diagnostic::Error}}},
      {{"-Werror", "-Wno-error=unused-label"},
       {{"undefined-label", model::Diagnostic::Error}, {"unused-label", model::Diagnostic::Warning}}},
      {{"-Wno-error=undefined-label"},
       {{"undefined-label", model::Diagnostic::Warning}, {"unused-label", model::Diagnostic::Warning}}},
      {{"-Werror=unused-label", "-Wno-undefined-label"}, {{"unused-label", model::Diagnostic::Error}}},
  };
  for (const Case &c : cases) {
    model::RuleSettings settings;
    std::string why;
    for (const std::string &o : c.options) ASSERT_TRUE(settings.Apply(o, &why)) << o << ": " << why;
    std::vector<std::pair<std::string, model::Diagnostic::Severity>> got;
    for (const model::Diagnostic &d : model::Check(in, settings)) got.push_back({d.rule, d.severity});
    EXPECT_EQ(got, c.want) << testing::PrintToString(c.options);
  }
  model::RuleSettings settings;
  std::string why;
  EXPECT_FALSE(settings.Apply("-Wno-such-rule", &why));
  EXPECT_NE(why.find("-Wno-such-rule"), std::string::npos);
}

class ModelCompileTest : public ScenacTest {};

TEST_F(ModelCompileTest, CompilesFromMemoryAndLeavesNoStateBehind) {
  model::CompileInput in;
  in.script = "unsaved.txt";  // no such file: the text is served
  in.hasText = true;
  in.text = Sjis("&GOTO 始め\n始め:\n&GOTO 始め\n");
  model::CompileResult first = model::Compile(in);
  ASSERT_TRUE(first.ok) << testing::PrintToString(first.messages);
  model::CompileResult second = model::Compile(in);
  EXPECT_EQ(first.code, second.code) << "a second compile sees the first one's flags or labels";
  ASSERT_EQ(second.labelTable.size(), 1u);
  EXPECT_EQ(second.labelTable[0].name.text, "始め");
  // Each command line tells its command, the one behind &IF ... THEN too.
  in.text = Sjis("&PARAMETER x = 1\n&IF x == 1 THEN &GOTO a\na:\n");
  model::CompileResult r = model::Compile(in);
  EXPECT_EQ(r.addedFlags, std::vector<std::string>{"x"});
  std::vector<std::pair<int, int>> commands;
  for (const model::Command &c : r.index.commands) commands.push_back({c.pos.line, c.command});
  EXPECT_EQ(commands, (std::vector<std::pair<int, int>>{{0, 15}, {1, 14}, {1, 21}}));
  EXPECT_EQ(Flag_GetVal("x"), nullptr) << "the flag table is released after the compile";
  // A process that ends after its compile leaves the stores to its exit
  // (the fixture releases them here).
  in.releaseStores = false;
  model::Compile(in);
  EXPECT_NE(Flag_GetVal("x"), nullptr);
}

// Without their pieces the text lines are still all there, speakers and
// places included: what the checks read of them.
TEST_F(ModelCompileTest, TextLinesWithoutTheirPieces) {
  model::CompileInput in;
  in.script = "unsaved.txt";
  in.hasText = true;
  in.text = Sjis("#太郎 こんにちは\n地の文\n");
  for (bool pieces : {true, false}) {
    in.textPieces = pieces;
    std::vector<std::string> got;
    for (const model::TextLine &t : model::Compile(in).index.texts) {
      got.push_back(std::to_string(t.pos.line) + " " + t.speaker);
      for (const std::string &p : t.pieces) got.back() += " " + p;
    }
    EXPECT_EQ(got, pieces ? (std::vector<std::string>{"0 太郎 「こんにちは」", "1  地の文"})
                          : (std::vector<std::string>{"0 太郎", "1 "}));
  }
  // The checks read only the speakers' lines, and the names' CP932 bytes.
  in.collect = model::Collect::ForChecks();
  model::CompileResult r = model::Compile(in);
  ASSERT_EQ(r.index.texts.size(), 1u);
  EXPECT_EQ(r.index.texts[0].pos.line, 0);
  EXPECT_EQ(r.index.texts[0].speakerRaw, Sjis("太郎"));
  EXPECT_EQ(r.index.texts[0].speakerLength, 4);
}

// The checks and hints read only the "@" references left unexpanded.
TEST_F(ModelCompileTest, ACompileForItsChecksKeepsTheUnexpandedMacroUses) {
  model::CompileInput in;
  in.script = "unsaved.txt";
  in.hasText = true;
  in.text = "@a\n@b\n@a\n";
  in.macroFile = "unsaved.mac";
  in.hasMacroText = true;
  in.macroText = "MACRO a = &WAIT 1\n";
  for (bool all : {true, false}) {
    in.collect = all ? model::Collect() : model::Collect::ForChecks();
    std::vector<std::string> uses;
    for (const model::MacroUse &u : model::Compile(in).index.macroUses)
      uses.push_back(std::to_string(u.pos.line) + u.name.raw + (u.expanded ? "+" : "-"));
    EXPECT_EQ(uses, all ? (std::vector<std::string>{"0a+", "1b-", "2a+"}) : std::vector<std::string>{"1b-"});
  }
}

// A label is one name whatever the case of its letters, half- or
// full-width, as the library compares names: a jump resolves to a label
// written otherwise and marks it used. The checks' own collection keeps
// the names' CP932 bytes alone, which is what this reads.
TEST_F(ModelCompileTest, JumpsFindTheirLabelsAsTheLibraryComparesNames) {
  model::CompileInput in;
  in.script = "unsaved.txt";
  in.hasText = true;
  in.text = Sjis("&GOTO START\n&GOTO ＡＢ\n&GOTO nowhere\nstart:\nａｂ:\nalone:\n");
  in.collect = model::Collect::ForChecks();
  model::CompileResult r = model::Compile(in);
  std::vector<std::pair<std::string, bool>> refs, labels;
  for (const model::LabelRef &x : r.index.labelRefs) refs.push_back({x.name.raw, x.resolved});
  for (const model::LabelDef &l : r.index.labels) labels.push_back({l.name.raw, l.used});
  using Names = std::vector<std::pair<std::string, bool>>;
  EXPECT_EQ(refs, (Names{{"START", true}, {Sjis("ＡＢ"), true}, {"nowhere", false}}));
  EXPECT_EQ(labels, (Names{{"start", true}, {Sjis("ａｂ"), true}, {"alone", false}}));
}

}  // namespace
