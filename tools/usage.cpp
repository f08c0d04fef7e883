#include "usage.h"

#include <cctype>
#include <cstdio>
#include <map>
#include <regex>

#include "i18n.h"
#include "model/hints.h"
#include "tool.h"

namespace tool {
namespace {
const int MAX_JOBS = 1024;

// Why a value was refused, in the user's language: the validators' own
// texts are English (and one spells out the largest double).
std::string RefusedValue(const CLI::Validator &v, const std::string &why) {
  std::string description = v.get_description();
  std::smatch m;
  static const std::regex range("[A-Z]+ in \\[(-?[0-9.]+) - (-?[0-9.]+)\\]");
  if (description == "POSITIVE") return tr("not a whole number of 1 or more");
  if (description.size() > 2 && description.front() == '{' && description.back() == '}')
    return tr("not one of {1}", std::regex_replace(description.substr(1, description.size() - 2), std::regex(","), ", "));
  if (std::regex_match(description, m, range)) return tr("not a number from {1} to {2}", m[1].str(), m[2].str());
  return why;  // ours (the job count's), already in the user's language
}

// CLI11 names the faults it finds itself in English sentences; the names
// in them are taken out and the fault worded again by its kind. A form not
// known here is shown as CLI11 wrote it rather than lost.
std::string ParseFailure(const CLI::ParseError &e) {
  std::string text = e.what();
  std::smatch m;
  auto is = [&](const char *pattern) { return std::regex_match(text, m, std::regex(pattern)); };
  if (dynamic_cast<const CLI::RequiredError *>(&e) && is("(.+) is required")) return tr("{1} is required", m[1].str());
  if (dynamic_cast<const CLI::ConversionError *>(&e)) {
    if (is("Could not convert: (.+) = (.*)")) return tr("{1} {2}: not a value this option takes", m[1].str(), m[2].str());
    if (is("The value (.*) is not an allowed value for (.+)"))
      return tr("{1} {2}: not a value this option takes", m[2].str(), m[1].str());
    if (is("(.+): too many inputs for a flag")) return tr("{1} takes no value", m[1].str());
  }
  if (dynamic_cast<const CLI::ArgumentMismatch *>(&e) &&
      (is("Expected (?:exactly|at least) [0-9]+ arguments to ([^,]+), got [0-9]+") || is("([^:]+): .*")))
    return tr("{1} needs a value", m[1].str());
  if (dynamic_cast<const CLI::ExtrasError *>(&e) && is("The following arguments? (?:was|were) not expected: (.+)"))
    return tr("unexpected argument \"{1}\"", m[1].str());
  if (dynamic_cast<const CLI::ExcludesError *>(&e) && is("(.+) excludes (.+)"))
    return tr("{1} cannot be given with {2}", m[1].str(), m[2].str());
  if (dynamic_cast<const CLI::RequiresError *>(&e) && is("(.+) requires (.+)"))
    return tr("{1} needs {2} too", m[1].str(), m[2].str());
  if (dynamic_cast<const CLI::ValidationError *>(&e) && is("([^:]+): (.*)"))
    return tr("{1} {2}: not a value this option takes", m[1].str(), m[2].str());
  return text;
}

std::string WithSuggestion(const std::string &error, const std::vector<std::string> &known,
                           const std::string &typed) {
  model::NameSuggester suggester(model::NameSuggester::COMMAND_WORDS);
  for (const std::string &k : known) suggester.Add(k);
  std::string near = suggester.Suggest(typed);
  return near.empty() ? error : tr("{1}; did you mean \"{2}\"?", error, near);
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
      errors.push_back(tr("{1} {2}: {3}", name, value, RefusedValue(*v, why)));
      return;
    }
  }

  // The option named name, its value attached (-j4, --jobs=4) or next in
  // args; returns false when the walk should stop (a help or version request).
  bool Option(const std::string &name, const std::string *attached, const std::vector<std::string> &args,
              size_t *i) {
    CLI::Option *o = Find(name);
    if (!o) {
      errors.push_back(WithSuggestion(tr("unknown option {1}", name), KnownOptions(), name));
      lost = true;
      return true;
    }
    lost = false;
    if (o->get_items_expected_max() == 0) {  // a flag
      // Help and version answer at once, whatever else the line lacks.
      return name != "-h" && name != "--help" && name != "--version";
    }
    if (attached) return Check(o, name, *attached), true;
    bool hasNext = *i + 1 < args.size() && !OptionLike(args[*i + 1]) && args[*i + 1] != "--";
    if (hasNext) {
      ++*i;
      Check(o, name, args[*i]);
    } else if (o->get_items_expected_min() > 0) {
      errors.push_back(tr("{1} needs a value", name));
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
                                ? tr("unknown subcommand \"{1}\"", word)
                                : tr("unknown subcommand \"{1}\" of {2}", word, CommandPath());
        errors.push_back(WithSuggestion(error, names, word));
        return false;
      }
    }
    if (room[cmd] > 0) {
      --room[cmd];
    } else if (!lost) {
      errors.push_back(tr("unexpected argument \"{1}\"", word));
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
      errors.push_back(tr("{1} needs a subcommand: {2}", CommandPath(), names));
    }
  }
};
// A subcommand makes its help flag before it takes the option defaults,
// so the flag would sit alone under CLI11's English group name; and the
// subcommands themselves are listed under a group named in English.
void TranslateGroups(CLI::App *app, const std::string &options) {
  for (CLI::App *sub : app->get_subcommands([](CLI::App *) { return true; })) {
    if (CLI::Option *help = sub->get_help_ptr()) help->group(options);
    if (sub->get_group() == "Subcommands") sub->group(tr("Subcommands"));
    TranslateGroups(sub, options);
  }
}
}  // namespace

bool ParseCommandLine(CLI::App &app, std::vector<std::string> args, int *status) {
  TranslateGroups(&app, app.option_defaults()->get_group());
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
      w.errors.push_back(ParseFailure(e));
    }
  }
  for (const std::string &e : w.errors) fprintf(stderr, "%s\n", tr("scenac: error: {1}", e).c_str());
  fprintf(stderr, "%s\n", tr("scenac: note: \"{1} --help\" lists the options", w.CommandPath()).c_str());
  *status = EXIT_USAGE;
  return false;
}

CLI::Option *AddJobsOption(CLI::App *cmd, std::string *jobs, const std::string &help) {
  CLI::Validator count(
      [](std::string &text) -> std::string {
        for (char c : text)
          if (!isdigit(static_cast<unsigned char>(c)))
            return tr("not a number of jobs (give 1 or more, or -j alone for one job per processor)");
        size_t digits = text.find_first_not_of('0');
        if (digits == std::string::npos) return tr("a build needs at least one job (-j alone: one per processor)");
        if (text.size() - digits > 4 || std::stoi(text) > MAX_JOBS)
          return tr("more jobs than the tool runs at once (at most {1})", MAX_JOBS);
        return "";
      },
      "N", "jobs");
  // Without a number, CLI11 leaves the value empty and skips the check.
  return cmd->add_option("-j,--jobs", *jobs, help)->expected(0, 1)->check(count)->type_name("[N]");
}

int JobsCount(const std::string &jobs) { return jobs.empty() ? 0 : std::stoi(jobs); }

}  // namespace tool
