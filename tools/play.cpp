// scenac play: a script's compiled code in the terminal, as a preview of
// what the code does (the game engine itself draws, plays and waits).
#include "play.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>
#include <sstream>

#include "i18n.h"
#include "tool.h"

namespace tool {
namespace {
// Parsing writes straight into g_play: AddPlaySubcommand hands CLI11 references to these fields,
// and RunPlay reads them once parsing is over, so the object has to outlive both calls.
struct PlayOptions {
  PlaySetup setup;
  std::string encoding = "auto";
  std::string choices;
  std::string warp;
  bool quiet = false;
  bool routes = false;
  int maxChoices = 20;
} g_play;

// Prints the play as a transcript; waits at page ends when a person plays.
class Terminal : public PlaySink {
 public:
  Terminal(bool quiet, bool interactive) : quiet_(quiet), interactive_(interactive) {}
  void Text(const PlayText &t) override {
    if (!t.hasSpeaker) {
      printf("%s\n", t.text.c_str());
      return;
    }
    // An empty speaker name still prints as a speaker line, unlike narration, where hasSpeaker is
    // false. With voice "v01" a line reads "Ann (v01): Hello"; quiet drops only the bracket.
    std::string who = t.speaker.empty() ? tr("(no name)") : t.speaker;
    if (!quiet_ && !t.voice.empty()) who += " (" + t.voice + ")";
    printf("%s: %s\n", who.c_str(), t.text.c_str());
  }
  void Presentation(const std::string &line) override {
    if (!quiet_) printf("%s\n", line.c_str());
  }
  void PageEnd() override {
    // With no person at the keyboard a page end is just a blank line. Standard input stays
    // untouched, since its lines may be the choices ChoiceInput reads.
    if (!interactive_) {
      putchar('\n');
      return;
    }
    fputs("  ▼", stdout);
    fflush(stdout);
    std::string line;
    // End of input here must not stop the play: later page ends print blank lines instead of
    // waiting. ChoiceInput holds its own flag and meets the end of input at its next read.
    if (!std::getline(std::cin, line)) interactive_ = false;
  }
  void ScriptEntered(const std::string &script, const std::string &label) override {
    printf("[→ %s%s%s]\n", script.c_str(), label.empty() ? "" : " ", label.c_str());
  }

 private:
  bool quiet_, interactive_;
};

// The numbers given with --choices, then (without them) standard input:
// typed at a prompt, or one number a line from a pipe.
class ChoiceInput {
 public:
  ChoiceInput(std::vector<int> given, bool useStdin, bool interactive)
      : given_(std::move(given)), useStdin_(useStdin), interactive_(interactive) {}
  // The next choice, 1-based as typed (the caller checks its range); false
  // when the input has run out. A person is asked again after a mistake.
  bool Next(size_t offered, long *n) {
    // Given numbers go first, in order. ParseChoices checked them only against 1 to 1000000, so
    // one may still exceed the choices on offer.
    if (next_ < given_.size()) return *n = given_[next_++], true;
    if (!useStdin_) return false;
    for (;;) {
      if (interactive_) fputs(tr("choice (1-{1}): ", offered).c_str(), stdout), fflush(stdout);
      std::string line;
      if (!std::getline(std::cin, line)) return false;
      char *end = nullptr;
      *n = strtol(line.c_str(), &end, 10);
      // The whole line must be a number: "2" passes, while "2x", "2 " and an empty line become 0,
      // which no choice has. From a pipe that 0 goes back to RunPlay, which ends the play with an
      // error; at a prompt the loop asks again.
      bool number = end != line.c_str() && *end == '\0';
      if (!number) *n = 0;
      if (!interactive_ || (*n >= 1 && static_cast<size_t>(*n) <= offered)) return true;
    }
  }
  bool Interactive() const { return interactive_ && next_ >= given_.size(); }

 private:
  std::vector<int> given_;
  size_t next_ = 0;
  bool useStdin_, interactive_;
};

// An empty text gives no numbers and succeeds. "1,2," gives 1 and 2, as getline yields nothing
// behind the last comma, but "1,,2" fails on its empty item. After a failure *out may hold the
// numbers before the bad one.
bool ParseChoices(const std::string &text, std::vector<int> *out) {
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) {
    char *end = nullptr;
    long n = strtol(item.c_str(), &end, 10);
    if (item.empty() || *end || n < 1 || n > 1000000) return false;
    out->push_back(static_cast<int>(n));
  }
  return true;
}

void PrintSummary(const Player &p) {
  std::map<std::string, int32_t> now = p.Flags();
  std::vector<std::string> changed;
  for (const auto &f : now) {
    auto before = p.StartFlags().find(f.first);
    // A flag missing at the start counts as 0, so a new flag set to 3 prints "0 -> 3" and a new
    // one still at 0 is left out.
    int32_t was = before == p.StartFlags().end() ? 0 : before->second;
    if (f.second != was)
      changed.push_back("  " + Cp932ToUtf8(f.first) + ": " + std::to_string(was) + " -> " + std::to_string(f.second));
  }
  puts(changed.empty() ? tr("flags changed: none") : tr("flags changed:"));
  for (const std::string &c : changed) printf("%s\n", c.c_str());
  for (const auto &m : p.Marks())
    printf("%s\n", tr("read marks: {1} {2} of {3}", m.first, m.second.first.size(), m.second.second).c_str());
}

int RunPlay() {
  PlayOptions &o = g_play;
  ParseEncoding(o.encoding, &o.setup.encoding);
  std::vector<int> given;
  if (!ParseChoices(o.choices, &given))
    return fprintf(stderr, "%s\n", tr("scenac: error: --choices takes numbers from 1, separated by commas")), EXIT_USAGE;
  int warpLine = 0;
  if (!o.warp.empty()) {
    size_t colon = o.warp.rfind(':');
    char *end = nullptr;
    long line = colon == std::string::npos ? 0 : strtol(o.warp.c_str() + colon + 1, &end, 10);
    if (line < 1 || *end) return fprintf(stderr, "%s\n", tr("scenac: error: --warp takes FILE:LINE")), EXIT_USAGE;
    o.setup.script = o.warp.substr(0, colon);
    warpLine = static_cast<int>(line);
  }
  std::string bytes;
  if (!ReadFile(o.setup.script, &bytes)) return FileError("cannot read", o.setup.script);
  if (o.routes) return RunRoutes(o.setup, o.maxChoices);

  bool interactive = o.choices.empty() && isatty(STDIN_FILENO);
  Terminal terminal(o.quiet, interactive);
  ChoiceInput input(given, o.choices.empty(), interactive);
  Player player;
  std::string error;
  // Warp comes second because it looks in the line map that Start's compile produces; warpLine 0
  // means no --warp.
  if (!player.Start(o.setup, &error) || (warpLine && !player.Warp(warpLine, &error))) {
    fprintf(stderr, "%s\n", tr("{1}: error: {2}", o.setup.script, error).c_str());
    return EXIT_FAULT;
  }
  int status = EXIT_CLEAN;
  for (;;) {
    PlayStop stop = player.Run(&terminal);
    if (stop == PlayStop::End) {
      puts(tr("[end]"));
      break;
    }
    if (stop == PlayStop::Error) {
      // Standard output is flushed first so that the error comes after the transcript when both go
      // to one place.
      fflush(stdout);
      fprintf(stderr, "%s\n", tr("{1}: runtime error: {2}", player.Where(player.ErrorOffset()), player.Error()).c_str());
      status = EXIT_FAULT;
      break;
    }
    const std::vector<PlayChoice> &choices = player.Choices();
    for (size_t i = 0; i < choices.size(); ++i) printf("  %zu. %s\n", i + 1, choices[i].text.c_str());
    bool typed = input.Interactive();
    long n = 0;
    // Running out of choices is a normal way to stop: status stays EXIT_CLEAN and the summary
    // still follows.
    if (!input.Next(choices.size(), &n)) {
      puts(tr("[stopped at a choice: no more choices given]"));
      break;
    }
    if (n < 1 || static_cast<size_t>(n) > choices.size()) {
      fflush(stdout);
      fprintf(stderr, "%s\n",
              tr("{1}: error: choice {2} is not one of 1-{3}", player.Where(player.Offset()), n, choices.size()).c_str());
      status = EXIT_FAULT;
      break;
    }
    // A typed number is already on the screen; one from --choices or a pipe is echoed so that the
    // transcript shows the path taken.
    if (!typed) printf("> %ld %s\n", n, choices[n - 1].text.c_str());
    if (!player.Choose(static_cast<size_t>(n - 1), &terminal, &error)) {
      fflush(stdout);
      fprintf(stderr, "%s\n", tr("{1}: error: {2}", player.Where(player.Offset()), error).c_str());
      status = EXIT_FAULT;
      break;
    }
  }
  PrintSummary(player);
  return status;
}
}  // namespace

// CLI11 keeps references to these fields and fills them during parsing, so s and encoding must
// live until then. encoding stays a string here; the caller turns it into the setup's encoding, as
// RunPlay does.
void AddSetupOptions(CLI::App *cmd, PlaySetup *s, std::string *encoding) {
  cmd->add_option("-m,--macro", s->macro, tr("Macro file every script is compiled with"));
  cmd->add_option("--name1", s->name1, tr("First player name ($1, speaker #1)"));
  cmd->add_option("--name2", s->name2, tr("Second player name ($2, speaker #2)"));
  cmd->add_option("--flags", s->flags, tr("Start with the flags of this flag file"));
  cmd->add_option("--global-flags", s->globalFlags, tr("Start with the flags of this global flag file too"));
  cmd->add_option("--encoding", *encoding, tr("Encoding of scripts and macro file: sjis, utf-8 or auto"))
      ->check(CLI::IsMember({"sjis", "utf-8", "auto"}));
  cmd->add_option("--max-steps", s->maxSteps, tr("Records run before the play is stopped as an endless loop"))
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
}

Subcommand AddPlaySubcommand(CLI::App &app) {
  PlayOptions &o = g_play;
  CLI::App *play = app.add_subcommand("play", tr("Play a script's compiled code in the terminal: text, "
                                                 "choices, flags and jumps as the code gives them "
                                                 "(a preview of the code, not the game engine)"));
  play->add_option("script", o.setup.script, tr("Scenario script to start with"))->required();
  AddSetupOptions(play, &o.setup, &o.encoding);
  play->add_option("--choices", o.choices,
                   tr("Take these choices in turn (1-based, e.g. 1,2,1), without waiting"));
  play->add_option("--warp", o.warp, tr("Start at the code of FILE:LINE (needs the compile's line map)"));
  play->add_flag("-q,--quiet", o.quiet, tr("Hide presentation records (pictures, sound, effects)"));
  play->add_flag(
      "--routes", o.routes,
      tr("Explore every choice path instead: endings, unreached labels and scripts, runtime errors"));
  play->add_option("--max-choices", o.maxChoices, tr("With --routes: the longest choice sequence explored"))
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  return {play, RunPlay};
}

}  // namespace tool
