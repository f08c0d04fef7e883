#include "usage.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <map>

#include "model/hints.h"
#include "tool.h"

namespace tool {
namespace {
// Every text this file prints.
const char *const UNKNOWN_SUBCOMMAND = "unknown subcommand \"%s\"";
const char *const UNKNOWN_SUBCOMMAND_OF = "unknown subcommand \"%s\" of %s";
const char *const UNKNOWN_OPTION = "unknown option %s";
const char *const DID_YOU_MEAN = "%s; did you mean \"%s\"?";
const char *const NEEDS_VALUE = "%s needs a value";
const char *const BAD_VALUE = "%s %s: %s";
const char *const UNEXPECTED = "unexpected argument \"%s\"";
const char *const NO_SUBCOMMAND = "%s needs a subcommand: %s";
const char *const ERROR_LINE = "scenac: error: %s\n";
const char *const MORE_HELP = "scenac: note: \"%s --help\" lists the options\n";
const char *const NOT_POSITIVE = "not a whole number of 1 or more";
const char *const JOBS_NOT_A_NUMBER = "not a number of jobs (give 1 or more, or -j alone for one job per processor)";
const char *const JOBS_ZERO = "a build needs at least one job (-j alone: one per processor)";
const char *const JOBS_TOO_MANY = "more jobs than the tool runs at once (at most 1024)";

const int MAX_JOBS = 1024;

std::string Format(const char *format, ...) {
  va_list args, again;
  va_start(args, format);
  va_copy(again, args);
  int n = vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) vsnprintf(&text[0], text.size() + 1, format, again);
  va_end(again);
  return text;
}

std::string WithSuggestion(const std::string &error, const std::vector<std::string> &known,
                           const std::string &typed) {
  model::NameSuggester suggester(model::NameSuggester::COMMAND_WORDS);
  for (const std::string &k : known) suggester.Add(k);
  std::string near = suggester.Suggest(typed);
  return near.empty() ? error : Format(DID_YOU_MEAN, error.c_str(), near.c_str());
}

bool NumberLike(const std::string &s) {
  size_t at = (s[0] == '-' || s[0] == '+') ? 1 : 0;
  return at < s.size() && isdigit(static_cast<unsigned char>(s[at]));
}

// "-x", "--xy", "--xy=v"; not "-", not a negative number (a value).
bool OptionLike(const std::string &s) { return s.size() > 1 && s[0] == '-' && !NumberLike(s); }

// "-j game" means -j alone and the folder "game", as in make; CLI11 would
// take "game" as the count, so the folder is moved in front of the -j.
void MoveBareJobs(std::vector<std::string> *args) {
  for (size_t i = 0; i + 1 < args->size(); ++i) {
    const std::string &a = (*args)[i], &next = (*args)[i + 1];
    if (a == "--") return;
    if ((a == "-j" || a == "--jobs") && !OptionLike(next) && !NumberLike(next) && next != "--")
      std::swap((*args)[i], (*args)[i + 1]), ++i;
  }
}

struct Walker {
  std::vector<CLI::App *> chain;  // the commands given so far, root first
  std::map<CLI::App *, size_t> room;  // positional arguments each still takes
  std::vector<std::string> errors;
  bool lost = false;  // after an unknown option: its value may follow

  CLI::App *current() { return chain.back(); }

  std::string CommandPath() {
    std::string path;
    for (CLI::App *a : chain) path += (path.empty() ? "" : " ") + a->get_name();
    return path;
  }

  void Enter(CLI::App *cmd) {
    chain.push_back(cmd);
    size_t total = 0;
    for (const CLI::Option *o : cmd->get_options([](const CLI::Option *o) { return o->get_positional(); }))
      total += static_cast<size_t>(std::max(0, o->get_items_expected_max()));
    room[cmd] = total;
  }

  // Options are looked up from the innermost command outwards, as a
  // subcommand hands the options it does not know to its parent.
  CLI::Option *Find(const std::string &name) {
    for (auto a = chain.rbegin(); a != chain.rend(); ++a)
      if (CLI::Option *o = (*a)->get_option_no_throw(name)) return o;
    return nullptr;
  }

  std::vector<std::string> KnownOptions() {
    std::vector<std::string> names;
    for (CLI::App *a : chain)
      for (const CLI::Option *o : a->get_options()) {
        for (const std::string &l : o->get_lnames()) names.push_back("--" + l);
        for (const std::string &s : o->get_snames()) names.push_back("-" + s);
      }
    return names;
  }

  void Check(CLI::Option *o, const std::string &name, const std::string &value) {
    for (int i = 0;; ++i) {
      CLI::Validator *v = nullptr;
      try {
        v = o->get_validator(i);
      } catch (const CLI::OptionNotFound &) {
        return;
      }
      std::string copy = value, why = (*v)(copy);
      if (why.empty()) continue;
      // CLI11's own text for this one spells out the largest double.
      if (v->get_description() == "POSITIVE") why = NOT_POSITIVE;
      errors.push_back(Format(BAD_VALUE, name.c_str(), value.c_str(), why.c_str()));
      return;
    }
  }

  // The option named name, its value attached (-j4, --jobs=4) or next in
  // args; returns false when the walk should stop (a help request).
  bool Option(const std::string &name, const std::string *attached, const std::vector<std::string> &args,
              size_t *i) {
    CLI::Option *o = Find(name);
    if (!o) {
      errors.push_back(WithSuggestion(Format(UNKNOWN_OPTION, name.c_str()), KnownOptions(), name));
      lost = true;
      return true;
    }
    lost = false;
    if (o->get_items_expected_max() == 0) {  // a flag
      return name != "-h" && name != "--help";
    }
    if (attached) return Check(o, name, *attached), true;
    bool hasNext = *i + 1 < args.size() && !OptionLike(args[*i + 1]) && args[*i + 1] != "--";
    if (hasNext) {
      ++*i;
      Check(o, name, args[*i]);
    } else if (o->get_items_expected_min() > 0) {
      errors.push_back(Format(NEEDS_VALUE, name.c_str()));
    }
    return true;
  }

  // A short-option word: -v, -qv, -j4, -ofile.
  bool Shorts(const std::string &word, const std::vector<std::string> &args, size_t *i) {
    for (size_t k = 1; k < word.size(); ++k) {
      std::string name = std::string("-") + word[k];
      CLI::Option *o = Find(name);
      if (o && o->get_items_expected_max() > 0 && k + 1 < word.size()) {
        std::string rest = word.substr(k + 1);
        return Option(name, &rest, args, i);
      }
      if (!Option(name, nullptr, args, i)) return false;
      if (!o) return true;
    }
    return true;
  }

  // false: stop (an unknown subcommand leaves the rest without meaning).
  bool Positional(const std::string &word) {
    CLI::App *cmd = current();
    std::vector<CLI::App *> subs = cmd->get_subcommands([](CLI::App *a) { return !a->get_name().empty(); });
    if (!subs.empty()) {
      for (CLI::App *s : subs)
        if (s->check_name(word)) return Enter(s), true;
      if (room[cmd] == 0 && cmd->get_require_subcommand_min() > 0) {
        std::vector<std::string> names;
        for (CLI::App *s : subs) names.push_back(s->get_name());
        std::string error = chain.size() == 1
                                ? Format(UNKNOWN_SUBCOMMAND, word.c_str())
                                : Format(UNKNOWN_SUBCOMMAND_OF, word.c_str(), CommandPath().c_str());
        errors.push_back(WithSuggestion(error, names, word));
        return false;
      }
    }
    if (room[cmd] > 0) {
      --room[cmd];
    } else if (!lost) {
      errors.push_back(Format(UNEXPECTED, word.c_str()));
    }
    return true;
  }

  void Walk(CLI::App &app, const std::vector<std::string> &args) {
    Enter(&app);
    bool onlyPositionals = false;
    for (size_t i = 0; i < args.size(); ++i) {
      const std::string &a = args[i];
      bool go = true;
      if (!onlyPositionals && a == "--") {
        onlyPositionals = true;
      } else if (onlyPositionals || !OptionLike(a)) {
        go = Positional(a);
        lost = false;
      } else if (a.compare(0, 2, "--") == 0) {
        size_t eq = a.find('=');
        std::string value = eq == std::string::npos ? "" : a.substr(eq + 1);
        go = Option(a.substr(0, eq), eq == std::string::npos ? nullptr : &value, args, &i);
      } else {
        go = Shorts(a, args, &i);
      }
      if (!go) return;
    }
    CLI::App *cmd = current();
    if (cmd->get_require_subcommand_min() > 0 && errors.empty()) {
      std::string names;
      for (CLI::App *s : cmd->get_subcommands([](CLI::App *a) { return !a->get_name().empty(); }))
        names += (names.empty() ? "" : ", ") + s->get_name();
      errors.push_back(Format(NO_SUBCOMMAND, CommandPath().c_str(), names.c_str()));
    }
  }
};
}  // namespace

bool ParseCommandLine(CLI::App &app, std::vector<std::string> args, int *status) {
  MoveBareJobs(&args);
  Walker w;
  w.Walk(app, args);
  if (w.errors.empty()) {
    try {
      app.parse(std::vector<std::string>(args.rbegin(), args.rend()));  // CLI11 takes them reversed
      return true;
    } catch (const CLI::ParseError &e) {
      if (e.get_exit_code() == 0) {  // --help, --version
        *status = app.exit(e) == 0 ? EXIT_CLEAN : EXIT_USAGE;
        return false;
      }
      w.errors.push_back(e.what());
    }
  }
  for (const std::string &e : w.errors) fprintf(stderr, ERROR_LINE, e.c_str());
  fprintf(stderr, MORE_HELP, w.CommandPath().c_str());
  *status = EXIT_USAGE;
  return false;
}

CLI::Option *AddJobsOption(CLI::App *cmd, std::string *jobs, const std::string &help) {
  CLI::Validator count(
      [](std::string &text) -> std::string {
        for (char c : text)
          if (!isdigit(static_cast<unsigned char>(c))) return JOBS_NOT_A_NUMBER;
        size_t digits = text.find_first_not_of('0');
        if (digits == std::string::npos) return JOBS_ZERO;
        if (text.size() - digits > 4 || std::stoi(text) > MAX_JOBS) return JOBS_TOO_MANY;
        return "";
      },
      "N", "jobs");
  // Without a number, CLI11 leaves the value empty and skips the check.
  return cmd->add_option("-j,--jobs", *jobs, help)->expected(0, 1)->check(count)->type_name("[N]");
}

int JobsCount(const std::string &jobs) { return jobs.empty() ? 0 : std::stoi(jobs); }

}  // namespace tool
