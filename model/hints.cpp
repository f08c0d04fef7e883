#include "hints.h"

#include <algorithm>

#include "core/message_ids.h"
#include "model/private.h"
#include "model/reference.h"
#include "platform/cp932.h"
#include "tools/encoding.h"
#include "tools/i18n.h"

namespace model {
namespace {
enum { MAX_QUESTIONS = 64 };

// Edit distance counting a swap of two neighbours as one edit (optimal
// string alignment), giving up (returning limit + 1) once it exceeds limit.
size_t Distance(const std::vector<unsigned> &a, const std::vector<unsigned> &b, size_t limit) {
  size_t la = a.size(), lb = b.size();
  if ((la > lb ? la - lb : lb - la) > limit) return limit + 1;
  std::vector<std::vector<size_t>> d(la + 1, std::vector<size_t>(lb + 1));
  for (size_t i = 0; i <= la; ++i) d[i][0] = i;
  for (size_t j = 0; j <= lb; ++j) d[0][j] = j;
  for (size_t i = 1; i <= la; ++i) {
    size_t best = d[i][0];
    for (size_t j = 1; j <= lb; ++j) {
      d[i][j] =
          std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      best = std::min(best, d[i][j]);
    }
    if (best > limit) return limit + 1;
  }
  return d[la][lb];
}
}  // namespace

void NameSuggester::Add(const Name &name) { Add(name.raw); }

void NameSuggester::Add(const std::string &raw) { known_.push_back({FoldedCharacters(raw), raw}); }

std::string NameSuggester::Suggest(const std::string &raw) {
  if (++questions_ > MAX_QUESTIONS) return "";
  std::vector<unsigned> name = FoldedCharacters(raw);
  // Near enough: at most one edit in three characters, and at least one;
  // for command words two edits, changing less than half the word, and
  // a word that differs only in case is the one meant.
  bool words = closeness_ == COMMAND_WORDS;
  size_t limit = std::max<size_t>(words ? 2 : 1, name.size() / 3);
  const Known *best = nullptr;
  size_t bestDistance = limit + 1;
  for (const Known &k : known_) {
    size_t d = Distance(name, k.folded, std::min(limit, bestDistance));
    size_t longer = std::max(name.size(), k.folded.size());
    if ((d == 0 && !words) || d >= bestDistance || (words ? 2 * d >= longer : 3 * d > longer)) continue;
    best = &k;
    bestDistance = d;
  }
  return best ? tool::Cp932ToUtf8(best->raw) : "";
}

namespace {
// The library's messages a hint is given for, by their stable numbers.
struct Known {
  int32_t id;
  enum Kind {
    UnknownCommand,
    UndefinedMacro,
    UnknownFlag,
    ExpressionOperator,
    ConditionOperator,
    ListNotClosed,
    Other
  } kind;
};
const Known KNOWN[] = {
    {MSG_UNKNOWN_COMMAND_ID, Known::UnknownCommand},
    {MSG_MACRO_UNDEFINED_ID, Known::UndefinedMacro},
    {MSG_FLAG_NOT_REGISTERED_ID, Known::UnknownFlag},
    {MSG_PARAMETER_UNKNOWN_FLAG_ID, Known::UnknownFlag},
    {MSG_EXPR_BAD_OPERATOR_ID, Known::ExpressionOperator},
    {MSG_COND_BAD_OPERATOR_ID, Known::ConditionOperator},
    {MSG_LIST_NOT_CLOSED_ID, Known::ListNotClosed},
};

const Known *FindKnown(int32_t id) {
  for (const Known &k : KNOWN)
    if (k.id == id) return &k;
  return nullptr;
}

const char ASCII_NOTE[] =
    N_("a jump-list condition's flag names are ASCII letters and underscores only: a flag named with digits or "
       "Japanese cannot be read there");
const char SPACES_NOTE[] =
    N_("&IF and &PARAMETER need a space between every flag, number and operator: &IF a == 1 THEN &GOTO label");

// The usage of the line's command and the values of its keywords.
void CommandNotes(const CommandInfo &c, std::vector<std::string> *notes) {
  int least = RequiredArguments(c), most = MostArguments(c);
  if (most == least && least == 1)
    notes->push_back(tr("usage: {1} (1 argument)", c.syntax));
  else if (most == least)
    notes->push_back(tr("usage: {1} ({2} arguments)", c.syntax, least));
  else if (most > 0)
    notes->push_back(tr("usage: {1} ({2} to {3} arguments)", c.syntax, least, most));
  else
    notes->push_back(tr("usage: {1}", c.syntax));
  for (const ParamInfo &p : c.params) {
    if (p.keywords.size() < 2) continue;
    std::string values;
    for (const Keyword &k : p.keywords) values += (values.empty() ? "" : ", ") + std::string(k.word);
    notes->push_back(tr("{1} is one of {2} (in any case)", p.name, values));
  }
}

// Commands come in line order, the compile reading the script once.
const CommandInfo *CommandOnLine(const CompileResult &r, int line) {
  const std::vector<Command> &all = r.index.commands;
  auto at = std::lower_bound(all.begin(), all.end(), line, [](const Command &c, int l) { return c.pos.line < l; });
  return at != all.end() && at->pos.line == line ? FindCommand(at->command) : nullptr;
}
}  // namespace

Hinter::Hinter(const CompileResult &r) : r_(r) {}

NameSuggester &Hinter::Commands() {
  if (!commandsKnown_) {
    for (const CommandInfo &c : model::Commands()) commands_.Add(c.name);
    commandsKnown_ = true;
  }
  return commands_;
}

NameSuggester &Hinter::Macros() {
  if (!macrosKnown_) {
    for (const MacroDef &m : r_.index.macros) macros_.Add(m.name);
    macrosKnown_ = true;
  }
  return macros_;
}

NameSuggester &Hinter::Flags() {
  if (!flagsKnown_) {
    for (const FlagUse &f : r_.index.flags)
      if (f.access == FlagAccess::Registered) flags_.Add(f.name);
    for (const std::string &f : r_.addedFlags) flags_.Add(f);
    flagsKnown_ = true;
  }
  return flags_;
}

namespace {
// Where the name an error is about stands on its line: the reference the
// index saw there under that name (a macro's with its "@"), else the
// error's own span when it covers just the name, else column -1.
// The entries of one line in a list the compile made in line order: a
// script with an error on every line looks each one up in its own line.
template <typename Entry>
std::pair<typename std::vector<Entry>::const_iterator, typename std::vector<Entry>::const_iterator> OnLine(
    const std::vector<Entry> &all, int line) {
  auto first = std::lower_bound(all.begin(), all.end(), line, [](const Entry &e, int l) { return e.pos.line < l; });
  auto last = first;
  while (last != all.end() && last->pos.line == line) ++last;
  return {first, last};
}

Pos SubjectPos(const CompileResult &r, const Diagnostic &error, Known::Kind kind) {
  if (kind == Known::UndefinedMacro) {
    auto uses = OnLine(r.index.macroUses, error.pos.line);
    for (auto m = uses.first; m != uses.second; ++m)
      if (Cp932_EqualNoCase(m->name.raw.c_str(), error.subject.c_str())) return m->pos;
    return {error.pos.line, -1, 0};
  }
  if (kind == Known::UnknownFlag) {
    auto uses = OnLine(r.index.flags, error.pos.line);
    for (auto f = uses.first; f != uses.second; ++f)
      if (f->name.raw == error.subject) return f->pos;
  }
  if (error.pos.column >= 0 && error.pos.length == static_cast<int>(error.subject.size())) return error.pos;
  return {error.pos.line, -1, 0};
}
}  // namespace

std::vector<std::string> Hinter::For(const Diagnostic &error, std::vector<Suggestion> *fixes) {
  std::vector<std::string> notes;
  auto fix = [&](const Pos &pos, const std::string &replacement) {
    if (fixes && pos.line >= 0) fixes->push_back({pos, replacement});
  };
  const Known *known = FindKnown(error.messageId);
  Known::Kind kind = known ? known->kind : Known::Other;
  const std::string &subject = error.subject;
  const CommandInfo *command = error.pos.line >= 0 ? CommandOnLine(r_, error.pos.line) : nullptr;
  // The two expression compilers give the same words; the line's command
  // tells which one spoke.
  bool jumpList = command && command->params.size() == 1 && command->params[0].kind == ArgKind::Choices;
  if (kind == Known::ExpressionOperator || kind == Known::ConditionOperator)
    kind = jumpList ? Known::ConditionOperator : Known::ExpressionOperator;
  if (kind == Known::UnknownCommand && !command) {
    std::string near = Commands().Suggest(subject);
    if (!near.empty()) notes.push_back(tr("did you mean \"{1}\"?", near));
    if (!near.empty()) fix(SubjectPos(r_, error, kind), near);
  } else if (kind == Known::UndefinedMacro) {
    std::string near = Macros().Suggest(subject);
    if (!near.empty()) notes.push_back(tr("did you mean \"@{1}\"?", near));
    Pos at = SubjectPos(r_, error, kind);
    if (!near.empty()) fix(at, (at.column >= 0 ? "@" : "") + near);
  } else if (kind == Known::UnknownFlag) {
    std::string near = Flags().Suggest(subject);
    if (!near.empty()) notes.push_back(tr("did you mean \"{1}\"?", near));
    if (!near.empty()) fix(SubjectPos(r_, error, kind), near);
    if (jumpList)
      notes.push_back(tr(ASCII_NOTE));
    else if (subject.find_first_of("=<>!&|+-*/%") != std::string::npos)
      notes.push_back(tr(SPACES_NOTE));
    else
      notes.push_back(
          tr("a flag must be registered (by &PARAMETER, or a flag file) before an expression reads it"));
  } else if (kind == Known::ExpressionOperator) {
    notes.push_back(tr(SPACES_NOTE));
  } else if (kind == Known::ConditionOperator) {
    notes.push_back(tr("a jump-list condition is written without spaces: (\"text\",label,a==1&&b<3)"));
    notes.push_back(tr(ASCII_NOTE));
  } else if (kind == Known::ListNotClosed) {
    notes.push_back(tr("a jump list is one word: it ends at the first space, so write it without spaces"));
  }
  if (command) CommandNotes(*command, &notes);
  return notes;
}

}  // namespace model
