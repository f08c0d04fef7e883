/*
 * Turns a CLI11 command tree into a bash completion script or a plain list of command names. Both
 * walk the visible subcommands depth first, a parent before its children, building paths such as
 * "flags show". The generated bash function works in two stages: a loop over the words before the
 * cursor finds the command path among the names from WriteNames, then a second case, from
 * WriteCases, picks the words to offer for that path.
 */
#include "completion.h"

#include <sstream>
#include <string>
#include <vector>

namespace tool {
namespace {

// CLI11 hides a subcommand whose group is empty from its help; it is left out here too, with
// everything below it.
std::vector<const CLI::App *> Visible(const CLI::App &app) {
  return app.get_subcommands([](const CLI::App *sub) { return !sub->get_group().empty(); });
}

std::string OptionWords(const CLI::App &app) {
  std::string words;
  for (const CLI::Option *opt : app.get_options()) {
    for (const std::string &name : opt->get_lnames()) words += " --" + name;
    for (const std::string &name : opt->get_snames()) words += " -" + name;
  }
  return words;
}

std::string SubcommandWords(const CLI::App &app) {
  std::string words;
  for (const CLI::App *sub : Visible(app)) words += " " + sub->get_name();
  return words;
}

// One case arm per command path: "compile", "flags show", ...; the words
// offered there are its subcommands and its options.
void WriteCases(const CLI::App &app, const std::string &path, std::ostream &out) {
  // The root's path is empty, so its arm serves a line with no subcommand typed yet.
  out << "    \"" << path << "\") subs=\"" << SubcommandWords(app) << "\" opts=\"" << OptionWords(app) << "\" ;;\n";
  for (const CLI::App *sub : Visible(app))
    WriteCases(*sub, path.empty() ? sub->get_name() : path + " " + sub->get_name(), out);
}

void WriteNames(const CLI::App &app, const std::string &path, std::ostream &out) {
  for (const CLI::App *sub : Visible(app)) {
    std::string name = path.empty() ? sub->get_name() : path + " " + sub->get_name();
    out << name << "\n";
    WriteNames(*sub, name, out);
  }
}

}  // namespace

void WriteBashCompletion(const CLI::App &app, std::ostream &out) {
  const std::string fn = "_" + app.get_name();
  out << "# bash completion for " << app.get_name() << "; made by `" << app.get_name()
      << " completion bash`\n"
      << fn << "() {\n"
      << "  local cur=${COMP_WORDS[COMP_CWORD]} path=\"\" i w subs opts\n"
      << "  # The command path: the words before the cursor that name subcommands.\n"
      << "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
      << "    w=${COMP_WORDS[i]}\n"
      << "    [[ $w == -* ]] && continue\n"
      << "    case \"${path:+$path }$w\" in\n";
  // Each name becomes an arm that extends path. A word that forms no known name matches no arm and
  // leaves path alone, so after "compile a.txt" the path is still "compile".
  std::ostringstream names;
  WriteNames(app, "", names);
  std::istringstream lines(names.str());
  for (std::string line; std::getline(lines, line);) out << "      \"" << line << "\") path=\"" << line << "\" ;;\n";
  out << "    esac\n"
      << "  done\n"
      << "  case \"$path\" in\n";
  WriteCases(app, "", out);
  out << "  esac\n"
      << "  if [[ $cur == -* ]]; then\n"
      << "    COMPREPLY=($(compgen -W \"$opts\" -- \"$cur\"))\n"
      << "  else\n"
      << "    COMPREPLY=($(compgen -W \"$subs\" -- \"$cur\") $(compgen -f -- \"$cur\"))\n"
      << "  fi\n"
      << "}\n"
      << "complete -o filenames " << "-F " << fn << " " << app.get_name() << "\n";
}

void WriteCommandList(const CLI::App &app, std::ostream &out) { WriteNames(app, "", out); }

}  // namespace tool
