/*
 * Turns the index of a compiled script into diagnostics and lets warning options decide which of
 * them are kept and how severe they are. The label, macro, text and name checks append their
 * findings to one list, all as warnings under a rule's name, and know nothing of the options.
 * Options go through RuleSettings::Apply one at a time, in command-line order, before Check is
 * called with the settings. That Check then drops the findings of disabled rules and raises others
 * to errors, while the Check without settings returns the findings unfiltered.
 */
#include "checks.h"

#include <cstring>
#include <string_view>

#include "hints.h"
#include "name_table.h"
#include "tools/i18n.h"
#include "tools/encoding.h"

namespace model {

const std::vector<Rule> &Rules() {
  // Built at the first call and kept for the life of the program, so the pointers FindRule returns
  // into it stay valid.
  static const std::vector<Rule> rules = {
      {RULE_UNDEFINED_LABEL, true, true,
       N_("a jump to a label no line of the script defines (the jump would restart the scene)")},
      {RULE_UNUSED_LABEL, false, true, N_("a label nothing jumps to")},
      {RULE_MACRO_REDEFINED, false, true, N_("a macro name defined again (the first definition is used)")},
      {RULE_UNEXPANDED_MACRO, false, true, N_("an \"@\" reference left in the text because no macro is defined")},
      {RULE_CHOICE_WITHOUT_LABEL, false, true, N_("a choice of a jump list whose label is empty or missing")},
      {RULE_CHOICE_TEXT_CUT, false, true, N_("a choice text cut short by a parenthesis in it")},
      {RULE_SPEAKER_TOO_LONG, false, true, N_("a speaker name longer than its record holds")},
      {RULE_PLAYER_NAME_CUT, false, true, N_("a player name longer than the library keeps")},
  };
  return rules;
}

std::string RuleNames() {
  std::string out;
  for (const Rule &r : Rules()) out += (out.empty() ? "" : ", ") + std::string(r.name);
  return out;
}

const Rule *FindRule(const std::string &name) {
  for (const Rule &r : Rules())
    if (name == r.name) return &r;
  return nullptr;
}

namespace {

bool StartsWith(const std::string &s, const char *head) { return s.compare(0, strlen(head), head) == 0; }
}  // namespace

// Adds an entry with default settings the first time an option names the rule; Find returns null
// for a rule no option has named.
RuleSettings::State &RuleSettings::Of(const std::string &name) {
  for (auto &s : states_)
    if (s.first == name) return s.second;
  states_.push_back({name, State()});
  return states_.back().second;
}

const RuleSettings::State *RuleSettings::Find(const std::string &name) const {
  for (const auto &s : states_)
    if (s.first == name) return &s.second;
  return nullptr;
}

bool RuleSettings::Apply(const std::string &option, std::string *why) {
  bool ok = Take(option, why);
  // Only accepted options are recorded, in the order given; a refused one has changed no setting
  // either, since Take looks the rule up before it touches an entry.
  if (ok) applied_.push_back(option);
  return ok;
}

bool RuleSettings::Take(const std::string &option, std::string *why) {
  if (option == "-Wall") {
    // -Wall after -Wno-X turns X on again, as in gcc.
    all_ = true;
    // -1 means no setting of its own, so Enabled falls through to all_. An earlier -WX is cleared
    // too, without effect, as all_ turns that rule on. The error settings are kept.
    for (auto &s : states_) s.second.enabled = -1;
    return true;
  }
  // Must come before the prefixes below: "-W" would otherwise match and take "error" for a rule
  // name.
  if (option == "-Werror" || option == "-Wno-error") {
    werror_ = option == "-Werror";
    return true;
  }
  struct Form {
    const char *head;
    int enabled, error;
  };
  // Tried from the longest prefix down, because "-Wno-" also begins "-Wno-error=X" and "-W" begins
  // them all. A -1 leaves that setting as it was: -Wno-error=X makes X no error but does not turn
  // it on or off, while -Werror=X also turns it on.
  static const Form forms[] = {{"-Wno-error=", -1, 0}, {"-Werror=", 1, 1}, {"-Wno-", 0, -1}, {"-W", 1, -1}};
  for (const Form &f : forms) {
    if (!StartsWith(option, f.head)) continue;
    std::string name = option.substr(strlen(f.head));
    if (!FindRule(name)) {
      *why = tr("unknown warning option \"{1}\"", option);
      return false;
    }
    State &s = Of(name);
    if (f.enabled >= 0) s.enabled = f.enabled;
    if (f.error >= 0) s.error = f.error;
    return true;
  }
  *why = tr("unknown warning option \"{1}\"", option);
  return false;
}

// The rule's own setting wins; the rule's default and -Wall count only where it has none.
bool RuleSettings::Enabled(const Rule &rule) const {
  const State *s = Find(rule.name);
  if (s && s->enabled >= 0) return s->enabled == 1;
  return rule.enabled || all_;
}

// The rule's own setting wins here as well, so -Wno-error=X holds against -Werror whichever of the
// two comes first.
bool RuleSettings::IsError(const Rule &rule) const {
  const State *s = Find(rule.name);
  if (s && s->error >= 0) return s->error == 1;
  return rule.error || werror_;
}

namespace {
using tool::Cp932ToUtf8;

// A name of the index in UTF-8, converted from its own bytes.
std::string Utf8(const Str &name) { return Cp932ToUtf8(name.c_str(), name.size()); }

// The same without a copy where the name is ASCII, as most are; *buffer
// holds a converted one.
std::string_view Utf8View(const Str &name, std::string *buffer) {
  // The result points into name or into *buffer, so it is good only until either changes; a second
  // call with the same buffer can overwrite the first result.
  std::string_view raw = name.view();
  for (char c : raw)
    if (static_cast<unsigned char>(c) >= 0x80) return *buffer = Utf8(name);
  return raw;
}

enum { PLAYER_NAME_MAX = 31 };

// A warning made in its place in out.
Diagnostic &Warning(std::vector<Diagnostic> *out, const std::string &rule, const std::string &file, Pos pos,
                    std::string message) {
  // The reference points into the vector and may dangle after the next finding is added, so
  // callers attach notes and suggestions at once.
  Diagnostic &d = out->emplace_back();
  d.severity = Diagnostic::Warning;
  d.rule = rule;
  d.file = file;
  d.pos = pos;
  d.message = std::move(message);
  return d;
}

bool IsChoice(const LabelRef &r) { return r.kind == JumpKind::Jump || r.kind == JumpKind::CJump; }

// A choice text in which an opening parenthesis is left open: the list's
// closing parenthesis was meant as part of the text and ended the list.
bool CutByParenthesis(const LabelRef &r) {
  // "Wait (here" counts to 1 and is cut; "Wait (here)" counts to 0 and is not. Going byte by byte
  // works in Shift_JIS, as neither parenthesis can be the second byte of a character.
  int open = 0;
  for (char c : r.choiceText.view()) open += c == '(' ? 1 : c == ')' ? -1 : 0;
  return IsChoice(r) && open > 0;
}

// Labels of this script that other scripts jump to: used as well.
std::vector<bool> UsedElsewhere(const CheckInput &in) {
  const ScriptIndex &x = in.result->index;
  std::vector<bool> used(x.labels.size());
  if (in.usedElsewhere.empty()) return used;
  NameTable labels(x.labels.size());
  auto nameOf = [&](int32_t i) { return x.labels[static_cast<size_t>(i)].name.raw.c_str(); };
  auto labelName = [&](size_t i) { return x.labels[i].name.raw.c_str(); };
  // For each label, the index of the first label with the same name. Labels x, y, x give 0, 1, 0,
  // and a jump to x from another script marks only index 0.
  std::vector<int32_t> first(x.labels.size());
  InBatches(labels, x.labels.size(), labelName, [&](size_t i, uint32_t hash) {
    first[i] = labels.Insert(labelName(i), hash, static_cast<int32_t>(i), nameOf);
  });
  // The names come folded, and fold to themselves.
  auto elsewhere = [&](size_t i) { return in.usedElsewhere[i].c_str(); };
  InBatches(labels, in.usedElsewhere.size(), elsewhere, [&](size_t i, uint32_t hash) {
    int32_t at = labels.Find(elsewhere(i), hash, nameOf);
    if (at >= 0) used[static_cast<size_t>(at)] = true;
  });
  // Passes the mark on from the first label of a name to its duplicates. This works in place
  // because the first label is its own first, so its mark does not change.
  for (size_t i = 0; i < x.labels.size(); ++i) used[i] = used[static_cast<size_t>(first[i])];
  return used;
}

void CheckLabels(const CheckInput &in, std::vector<Diagnostic> *out) {
  const ScriptIndex &x = in.result->index;
  std::vector<bool> usedElsewhere = UsedElsewhere(in);
  // Filled at the first jump that needs it: most scripts have none.
  NameSuggester labels;
  bool labelsKnown = false;
  // Looked up in the catalog and split once: a script can have thousands of these.
  const i18n::Pattern undefined(
      tr("jump to label \"{1}\", which no line of the script defines; the jump would "
         "restart the scene"));
  const i18n::Pattern unused(tr("label \"{1}\" is defined but nothing jumps to it"));
  for (const LabelRef &r : x.labelRefs) {
    if (r.resolved) continue;
    // Asked before the missing label, since a list that ended too early can also have lost its
    // label; the continue leaves one finding, the one that names the cause.
    if (CutByParenthesis(r)) {
      Warning(out, RULE_CHOICE_TEXT_CUT, in.script, r.pos,
              tr("the choice text \"{1}\" ends at a closing parenthesis, which also ends the jump list",
                 r.choiceText))
          .notes.push_back(tr("a parenthesis cannot stand in a choice text, quoted or not"));
      continue;
    }
    if (r.name.raw.empty() && IsChoice(r)) {
      std::string message =
          r.hasChoiceText
              ? tr("the choice \"{1}\" has no label; choosing it would restart the scene", r.choiceText)
              : tr("a choice has no label; choosing it would restart the scene");
      Warning(out, RULE_CHOICE_WITHOUT_LABEL, in.script, r.pos, message)
          .notes.push_back(tr("each choice is a text and a label: (\"text\",label,\"text\",label)"));
      continue;
    }
    Diagnostic &d = Warning(out, RULE_UNDEFINED_LABEL, in.script, r.pos, undefined.Fill({Utf8(r.name.raw)}));
    // The suggester is filled once from every label of the script, then serves all later undefined
    // jumps.
    if (!labelsKnown) {
      for (const LabelDef &l : x.labels) labels.Add(l.name);
      labelsKnown = true;
    }
    std::string near = labels.Suggest(r.name.raw);
    if (!near.empty()) {
      d.notes.push_back(tr("did you mean \"{1}\"?", near));
      d.suggestions.push_back({r.pos, near});
    }
  }
  auto isUnused = [&](size_t i) { return !x.labels[i].used && !usedElsewhere[i]; };
  // Counted first so that the vector grows at most once for these findings instead of moving its
  // elements again and again.
  size_t unusedCount = 0;
  for (size_t i = 0; i < x.labels.size(); ++i) unusedCount += isUnused(i);
  out->reserve(out->size() + unusedCount);
  const std::string rule = RULE_UNUSED_LABEL;
  // One buffer serves all labels: each message is finished before the next name is converted into
  // it.
  std::string converted;
  for (size_t i = 0; i < x.labels.size(); ++i)
    if (isUnused(i))
      Warning(out, rule, in.script, x.labels[i].pos, unused.Fill({Utf8View(x.labels[i].name.raw, &converted)}));
}

void CheckMacros(const CheckInput &in, std::vector<Diagnostic> *out) {
  const ScriptIndex &x = in.result->index;
  NameTable first(x.macros.size());
  auto nameOf = [&](int32_t i) { return x.macros[static_cast<size_t>(i)].name.raw.c_str(); };
  auto macroName = [&](size_t i) { return x.macros[i].name.raw.c_str(); };
  InBatches(first, x.macros.size(), macroName, [&](size_t i, uint32_t hash) {
    const MacroDef &m = x.macros[i];
    // Insert returns the index of the first macro with this name, which is the macro's own index
    // when the name is new. A third definition is therefore also reported against the first, not
    // the second.
    int32_t seen = first.Insert(macroName(i), hash, static_cast<int32_t>(i), nameOf);
    if (seen == static_cast<int32_t>(i)) return;
    const MacroDef &was = x.macros[static_cast<size_t>(seen)];
    Warning(out, RULE_MACRO_REDEFINED, in.macro, {m.macroLine, -1, 0},
            tr("macro \"{1}\" is defined again; the definition on line {2} is the one used", Utf8(m.name.raw),
               was.macroLine + 1))
        .related.push_back({in.macro, {was.macroLine, -1, 0}, tr("the definition used")});
  });
  // The reason is the same for every use in the script, so it is chosen once. Whether the file was
  // read comes first, because an empty macro list says something about the file only if it was.
  const char *whyText =
      !in.macroRead         ? in.macro.empty() ? tr("\"@{1}\" is left in the text unexpanded: no macro file was given")
                                               : tr("\"@{1}\" is left in the text unexpanded: the macro file could "
                                                    "not be read")
      : x.macros.empty() ? tr("\"@{1}\" is left in the text unexpanded: the macro file defines no macro")
                         : tr("\"@{1}\" is left in the text unexpanded: the macro file does not define it");
  const i18n::Pattern why(whyText);
  std::string name;
  for (const MacroUse &u : x.macroUses)
    if (!u.expanded) Warning(out, RULE_UNEXPANDED_MACRO, in.script, u.pos, why.Fill({Utf8View(u.name.raw, &name)}));
}

void CheckText(const CheckInput &in, std::vector<Diagnostic> *out) {
  // speakerLength is the name's length as written; one that exactly fills its record is not
  // reported.
  for (const TextLine &t : in.result->index.texts)
    // A name too long for one word is cut, and what is cut off is read
    // as the line's text.
    if (t.hasSpeaker && static_cast<size_t>(t.speakerLength) > t.speakerRaw.size())
      Warning(out, RULE_SPEAKER_TOO_LONG, in.script, t.pos,
              tr("the speaker name is {1} bytes; its record holds {2}", t.speakerLength, t.speakerRaw.size()));
}

void CheckNames(const CheckInput &in, std::vector<Diagnostic> *out) {
  const std::string *asked[] = {&in.name1, &in.name2};
  const std::string *held[] = {&in.result->heldName1, &in.result->heldName2};
  for (int i = 0; i < 2; ++i) {
    // Compares with what the library really held rather than testing the length, because the cut
    // never splits a character: 16 two-byte characters are 32 bytes, and 15 of them, 30 bytes, are
    // kept.
    if (*asked[i] == *held[i]) continue;
    // The position stays empty, as the name comes from the caller and not from a line of the
    // script.
    Warning(out, RULE_PLAYER_NAME_CUT, in.script, {},
            tr("player name {1} \"{2}\" is {3} bytes in Shift_JIS; the library keeps {4}, so ${1} shows \"{5}\"",
               i + 1, Cp932ToUtf8(*asked[i]), asked[i]->size(), PLAYER_NAME_MAX, Cp932ToUtf8(*held[i])));
  }
}
}  // namespace

std::vector<Diagnostic> Check(const CheckInput &in, const RuleSettings &settings) {
  std::vector<Diagnostic> out;
  Check(in, settings, &out);
  return out;
}

namespace {
void CheckAll(const CheckInput &in, std::vector<Diagnostic> *out) {
  CheckLabels(in, out);
  CheckMacros(in, out);
  CheckText(in, out);
  CheckNames(in, out);
}
}  // namespace

void Check(const CheckInput &in, const RuleSettings &settings, std::vector<Diagnostic> *out) {
  // Findings already in the list belong to the caller and are neither filtered nor changed.
  size_t start = out->size();
  CheckAll(in, out);
  // Sorted out in place: a script can have thousands of findings. Those of
  // one rule come together, so a rule is looked up once for each run of them.
  size_t kept = start;
  const Rule *rule = nullptr;
  // Points into the rule table rather than into a finding, so it stays valid when findings are
  // moved. A finding whose rule is not in the table counts as disabled and is dropped.
  std::string_view name;
  bool enabled = false, error = false;
  for (size_t i = start; i < out->size(); ++i) {
    Diagnostic &d = (*out)[i];
    if (!rule || d.rule != name) {
      rule = FindRule(d.rule);
      if (rule) name = rule->name;
      enabled = rule && settings.Enabled(*rule);
      error = enabled && settings.IsError(*rule);
    }
    if (!enabled) continue;
    if (error) d.severity = Diagnostic::Error;
    // Closes the gaps left by dropped findings and keeps the order: with start 2 and finding 3
    // disabled, finding 4 moves to 3 and the erase begins at 4. The test avoids moving a finding
    // onto itself.
    if (kept != i) (*out)[kept] = std::move(d);
    ++kept;
  }
  out->erase(out->begin() + static_cast<std::ptrdiff_t>(kept), out->end());
}

std::vector<Diagnostic> Check(const CheckInput &in) {
  std::vector<Diagnostic> out;
  // No settings apply here: findings of every rule are returned, all still with warning severity.
  CheckAll(in, &out);
  return out;
}

}  // namespace model
