// scenac test: story-test plans walked through the player. A plan is a text
// file, one step a line (docs/play.md); the first step that fails is
// reported with its plan line and where in the script the play stood.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <sstream>

#include "i18n.h"
#include "play.h"
#include "tool.h"

namespace tool {
namespace {
// The encoding stays text while the command line is parsed; RunTests turns it into the value in
// setup.
struct TestOptions {
  std::vector<std::string> plans;
  PlaySetup setup;
  std::string encoding = "auto";
} g_test;

// One parsed plan line; line counts from 1 for use in messages.
struct Step {
  int line = 0;
  std::string verb, rest;  // rest: the line after the verb, spaces trimmed
};

// Taking off "\r" lets plans with CRLF line ends work. A blank string returns early, because
// substr would throw on npos.
std::string Trim(const std::string &s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

// Keeps the slash so that a file name can be appended directly: "t/p.txt" gives "t/", and a bare
// name gives an empty string.
std::string Folder(const std::string &path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// Steps from sequence to sequence by the length of each; a length of 0 marks bytes that are not
// UTF-8. Empty text passes.
bool IsUtf8(const std::string &text) {
  for (size_t i = 0, n = 0; i < text.size(); i += n)
    if ((n = Utf8SequenceLength(text, i)) == 0) return false;
  return true;
}

// The whole text must be a number within 32 bits: "12a" fails at the "a" and 2147483648 is out of
// range. errno is cleared first because strtoll sets it on overflow but never resets it. On
// failure *out is left alone.
bool ParseInt(const std::string &text, int32_t *out) {
  char *end = nullptr;
  errno = 0;
  long long v = strtoll(text.c_str(), &end, 10);
  if (text.empty() || *end || errno || v < INT32_MIN || v > INT32_MAX) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

// *known tells a comparison that does not hold from an operator that does not exist.
bool Compare(int32_t a, const std::string &op, int32_t b, bool *known) {
  *known = true;
  if (op == "==") return a == b;
  if (op == "!=") return a != b;
  if (op == "<") return a < b;
  if (op == "<=") return a <= b;
  if (op == ">") return a > b;
  if (op == ">=") return a >= b;
  *known = false;
  return false;
}

// An empty piece is found in every text, which lets a speaker step give only a name.
bool Contains(const std::string &text, const std::string &piece) {
  // Breaks inside a text are line feeds; a plan writes them as spaces.
  std::string flat = text;
  for (char &c : flat)
    if (c == '\n') c = ' ';
  return flat.find(piece) != std::string::npos;
}

// Matches a full path or its last parts, split at a slash: "b.txt" fits "a/b.txt" but not
// "ab.txt". The size test comes first to keep the unsigned subtractions from wrapping.
bool SameScript(const std::string &path, const std::string &name) {
  return path == name || (path.size() > name.size() && path.compare(path.size() - name.size(), name.size(), name) == 0 &&
                          path[path.size() - name.size() - 1] == '/');
}

// Holds only the latest text line, which NextText copies out as soon as the player pauses.
class Collect : public PlaySink {
 public:
  void Text(const PlayText &t) override { last = t; }
  PlayText last;
};

// One plan's run: the player paused at every text line, pulled by steps.
class PlanRun {
 public:
  explicit PlanRun(const std::string &plan) : plan_(plan) {}

  bool Start(const PlaySetup &setup, std::string *why) {
    if (!player_.Start(setup, why)) return false;
    // The steps depend on this pause: without it they could not look at one line at a time.
    player_.PauseAtText(true);
    return true;
  }

  // The next thing the play shows: a text line (true) or a stop (false,
  // the stop in stop_, which stays until a choice is taken).
  bool NextText(PlayText *t) {
    // After a stop the player is not run again until Choose clears stopped_, so several steps can
    // look at the same stop.
    if (stopped_) return false;
    PlayStop s = player_.Run(&sink_);
    if (s == PlayStop::Text) return *t = sink_.last, true;
    stopped_ = true;
    stop_ = s;
    return false;
  }

  // Meaningful only once NextText has returned false, since stop_ begins as End. Any stop other
  // than a choice or the end is described as a runtime error.
  std::string Stopped() const {
    switch (stop_) {
      case PlayStop::Choice: return tr("the play reached a choice ({1})", player_.Where(player_.Offset()));
      case PlayStop::End: return tr("the play reached its end ({1})", player_.Where(player_.Offset()));
      default:
        return tr("the play stopped with a runtime error: {1} ({2})", player_.Error(),
                  player_.Where(player_.ErrorOffset()));
    }
  }

  // Line breaks are written as a backslash and n to keep the message on one line.
  std::string Seen(const PlayText &t) const {
    std::string who = t.hasSpeaker ? (t.speaker.empty() ? "(名前なし)" : t.speaker) + ": " : "";
    std::string text;
    for (char c : t.text) text += c == '\n' ? std::string("\\n") : std::string(1, c);
    return tr("\"{1}\" ({2})", who + text, player_.Where(t.offset));
  }

  // Runs to the next stop, passing any text on the way.
  PlayStop RunToStop() {
    PlayText t;
    while (NextText(&t)) {
    }
    // When the play has already stopped, no text is read and the same stop is returned again.
    return stop_;
  }

  // Carries out one step, moving the play on as far as the step needs; on false, *why says what
  // was met instead. Lines read are used up, whether they matched or not.
  bool Take(const Step &s, std::string *why) {
    PlayText t;
    if (s.verb == "text" || s.verb == "speaker") {
      std::string name, piece = s.rest;
      if (s.verb == "speaker") {
        // The name ends at the first space and the rest is the text sought: "speaker A good day"
        // gives "A" and "good day".
        std::istringstream in(s.rest);
        in >> name;
        piece.clear();
        std::getline(in, piece);
        piece = Trim(piece);
      }
      if (!NextText(&t)) return *why = tr("expected a text line, but {1}", Stopped()), false;
      // A "-" asks for a line without a speaker; any other name must match exactly.
      bool speakerOk = s.verb != "speaker" || (name == "-" ? !t.hasSpeaker : t.hasSpeaker && t.speaker == name);
      if (speakerOk && Contains(t.text, piece)) return true;
      return *why = s.verb == "speaker" ? tr("expected speaker {1} \"{2}\", saw {3}", name, piece, Seen(t))
                                        : tr("expected \"{1}\", saw {2}", piece, Seen(t)),
             false;
    }
    if (s.verb == "see") {
      // Passes over lines until one matches, so the next step goes on after the match. The search
      // does not cross a choice.
      while (NextText(&t))
        if (Contains(t.text, s.rest)) return true;
      return *why = tr("\"{1}\" was not said before {2}", s.rest, Stopped()), false;
    }
    if (s.verb == "choose") return Choose(s.rest, why);
    if (s.verb == "end") {
      // Text still unread is passed over, but a choice on the way makes the step fail.
      if (RunToStop() == PlayStop::End) return true;
      return *why = tr("expected the end, but {1}", Stopped()), false;
    }
    if (s.verb == "script") {
      for (;;) {
        // Tested before reading, so a play already in the script loses no line. Otherwise the line
        // that brings the play there is used up, and a following text step sees the one after it.
        if (SameScript(player_.Script().name, s.rest)) return true;
        if (!NextText(&t)) return *why = tr("expected to be in {1}, but {2}", s.rest, Stopped()), false;
      }
    }
    // Only "set" and "expect" are left here, because ParsePlan refuses unknown verbs.
    return FlagStep(s, why);
  }

  // Picks an option by its number, counted from 1, or by its exact text. Text before the choice is
  // passed over.
  bool Choose(const std::string &which, std::string *why) {
    if (RunToStop() != PlayStop::Choice) return *why = tr("expected a choice, but {1}", Stopped()), false;
    const std::vector<PlayChoice> &choices = player_.Choices();
    int32_t n = 0;
    // One past the last option stands for "not found" until a match replaces it.
    size_t index = choices.size();
    // Numbers go first, so "2" is the second option even if another option's text is "2". Numbers
    // out of range, 0 included, leave index at not found.
    if (ParseInt(which, &n)) {
      if (n >= 1 && static_cast<size_t>(n) <= choices.size()) index = static_cast<size_t>(n - 1);
    } else {
      for (size_t i = 0; i < choices.size() && index == choices.size(); ++i)
        if (choices[i].text == which) index = i;
    }
    if (index == choices.size()) {
      std::string offered;
      for (size_t i = 0; i < choices.size(); ++i) offered += (i ? ", " : "") + std::to_string(i + 1) + " " + choices[i].text;
      return *why = tr("no choice {1} among: {2} ({3})", which, offered, player_.Where(player_.Offset())), false;
    }
    std::string error;
    if (!player_.Choose(index, nullptr, &error)) return *why = error, false;
    // Cleared only once the player has taken the choice; from here NextText runs the play again.
    stopped_ = false;
    return true;
  }

  // Reads "NAME VALUE" for set and "NAME OP VALUE" for expect. The play does not move, so the
  // flags are those at the point the last step reached.
  bool FlagStep(const Step &s, std::string *why) {
    std::istringstream in(s.rest);
    std::string name, op, value;
    in >> name;
    if (s.verb == "expect") in >> op;
    in >> value;
    int32_t v = 0;
    // A missing value arrives as an empty string and is refused here too.
    if (!ParseInt(value, &v)) return *why = tr("a 32-bit number is needed, not \"{1}\"", value), false;
    // Plan text is UTF-8 by now, while the player's flags are looked up by CP932 names.
    std::string sjis = ToCp932(name);
    std::map<std::string, int32_t> flags = player_.Flags();
    auto flag = flags.find(sjis);
    if (s.verb == "set") {
      // Setting needs a flag the player already has, so a misspelt name fails at this step and not
      // later.
      if (flag == flags.end()) return *why = tr("no flag {1} (the scripts compiled so far never name it)", name), false;
      player_.SetFlag(sjis, v);
      return true;
    }
    bool known = false;
    // A flag the player does not have compares as 0, so "expect X == 0" holds for it. If the
    // comparison fails, the message says that it is not a flag.
    int32_t now = flag == flags.end() ? 0 : flag->second;
    bool holds = Compare(now, op, v, &known);
    if (!known) return *why = tr("unknown comparison \"{1}\" (== != < <= > >=)", op), false;
    if (holds) return true;
    std::string where = player_.Where(player_.Offset());
    return *why = flag == flags.end()
                      ? tr("expected {1} {2} {3}, but it is not a flag ({4})", name, op, value, where)
                      : tr("expected {1} {2} {3}, but it is {4} ({5})", name, op, value, now, where),
           false;
  }

 private:
  std::string plan_;
  Player player_;
  Collect sink_;
  bool stopped_ = false;
  PlayStop stop_ = PlayStop::End;
};

// "script" is in both lists: ParsePlan reads it as a setting before the first step and as a step
// after it.
const char *const kSteps[] = {"text", "speaker", "see", "choose", "set", "expect", "end", "script"};
const char *const kSettings[] = {"script", "macro", "name1", "name2", "flags", "global-flags"};

bool IsOneOf(const std::string &verb, const char *const *list, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (verb == list[i]) return true;
  return false;
}

// Reads a plan's settings into setup and its steps; false: *why names the
// line at fault.
bool ParsePlan(const std::string &file, const std::string &text, PlaySetup *setup, std::vector<Step> *steps,
               std::string *why) {
  std::istringstream in(text);
  std::string line;
  std::string folder = Folder(file);
  // A script already given by the defaults lets a plan go without its own.
  bool hasScript = !setup->script.empty();
  // Blank lines and comments are counted too, so numbers in messages match the file.
  for (int number = 1; std::getline(in, line); ++number) {
    line = Trim(line);
    if (line.empty() || line[0] == '#') continue;
    Step s;
    s.line = number;
    size_t space = line.find_first_of(" \t");
    s.verb = line.substr(0, space);
    s.rest = space == std::string::npos ? "" : Trim(line.substr(space));
    std::string at = file + ":" + std::to_string(number) + ": ";
    // Settings are taken only until the first step; after that a word such as "macro" is an
    // unknown step.
    if (steps->empty() && IsOneOf(s.verb, kSettings, std::size(kSettings))) {
      bool isPath = s.verb == "script" || s.verb == "macro" || s.verb == "flags" || s.verb == "global-flags";
      // Relative paths start from the plan's folder, not the current one: "script a.txt" in
      // "t/p.txt" gives "t/a.txt". Absolute paths and the two names stay as written.
      std::string value = isPath && !s.rest.empty() && s.rest[0] != '/' ? folder + s.rest : s.rest;
      if (s.verb == "script") setup->script = value, hasScript = true;
      if (s.verb == "macro") setup->macro = value;
      if (s.verb == "name1") setup->name1 = value;
      if (s.verb == "name2") setup->name2 = value;
      if (s.verb == "flags") setup->flags = value;
      if (s.verb == "global-flags") setup->globalFlags = value;
      continue;
    }
    if (!IsOneOf(s.verb, kSteps, std::size(kSteps)))
      return *why = at + tr("unknown step \"{1}\"", s.verb), false;
    bool needsArgument = s.verb != "end";
    // Catches both faults at once: a step that needs an argument and has none, and "end" with one.
    if (needsArgument == s.rest.empty())
      return *why = at + (needsArgument ? tr("\"{1}\" needs an argument", s.verb) : tr("\"{1}\" takes no argument", s.verb)),
             false;
    steps->push_back(s);
  }
  if (!hasScript) return *why = tr("{1}: the plan names no script (a first line \"script FILE\")", file), false;
  return true;
}

// A plan that cannot be read or parsed gives EXIT_USAGE; one whose play cannot start or whose step
// fails gives EXIT_FAULT.
int RunPlan(const std::string &file, const PlaySetup &defaults) {
  std::string text, why;
  if (!ReadFile(file, &text)) return FileError("cannot read", file);
  if (!IsUtf8(text)) text = Cp932ToUtf8(text);  // plans are UTF-8; a Shift_JIS one is taken too
  // A copy for each plan, so that one plan's settings do not carry over to the next.
  PlaySetup setup = defaults;
  std::vector<Step> steps;
  if (!ParsePlan(file, text, &setup, &steps, &why)) return fprintf(stderr, "%s\n", why.c_str()), EXIT_USAGE;
  PlanRun run(file);
  if (!run.Start(setup, &why)) return fprintf(stderr, "%s\n", tr("{1}: error: {2}", file, why).c_str()), EXIT_FAULT;
  // Ends at the first failure, since each step relies on where the one before left the play.
  for (const Step &s : steps) {
    if (run.Take(s, &why)) continue;
    printf("%s\n", tr("{1}:{2}: FAILED {3} {4}: {5}", file, s.line, s.verb, s.rest, why).c_str());
    return EXIT_FAULT;
  }
  printf("%s\n", tr("{1}: ok, {2} steps", file, steps.size()).c_str());
  return EXIT_CLEAN;
}

int RunTests() {
  TestOptions &o = g_test;
  ParseEncoding(o.encoding, &o.setup.encoding);
  return RunStoryTests(o.plans, o.setup);
}
}  // namespace

// Runs every plan even after a failure and returns the highest status, so one unreadable plan (2)
// outranks failed steps (1).
int RunStoryTests(const std::vector<std::string> &plans, const PlaySetup &defaults) {
  int status = EXIT_CLEAN, failed = 0;
  for (const std::string &plan : plans) {
    int s = RunPlan(plan, defaults);
    if (s != EXIT_CLEAN) ++failed;
    status = std::max(status, s);
  }
  if (plans.size() > 1) printf("%s\n", tr("{1} plans, {2} failed", plans.size(), failed).c_str());
  return status;
}

// Options are bound to g_test, which lasts as long as the program and so is still there when
// RunTests reads it.
Subcommand AddTestSubcommand(CLI::App &app) {
  TestOptions &o = g_test;
  CLI::App *test = app.add_subcommand(
      "test",
      tr("Run story-test plans through the player: expected text, speakers, choices, flags and endings"));
  test->add_option("plans", o.plans, tr("Plan files (one step a line; see docs/play.md)"))->required();
  AddSetupOptions(test, &o.setup, &o.encoding);
  return {test, RunTests};
}

}  // namespace tool
