// The compile's command-line options beyond its inputs: diagnostics format,
// colour, quietness and the -W options, which CLI11 cannot spell.
#include <CLI/CLI.hpp>
#include <cstring>

#include "compile.h"
#include "i18n.h"
#include "scenac.h"

namespace tool {

// Splits args in two: the -W options are returned in the order given, and the rest replaces *args,
// which has to happen before CLI11 parses them. -Werror lands in both, respelled for the flag
// declared below: {"-Wall", "-Werror", "a"} returns {"-Wall", "-Werror"} and leaves {"--Werror",
// "a"}.
std::vector<std::string> TakeWarningOptions(std::vector<std::string> *args) {
  std::vector<std::string> taken, kept;
  for (std::string &a : *args) {
    // A bare -W has size 2 and stays in args.
    bool warning = a.size() > 2 && a[0] == '-' && a[1] == 'W';
    if (warning) taken.push_back(a);
    // build still reads -Werror as a flag of its own.
    if (!warning || a == "-Werror") kept.push_back(a == "-Werror" ? "--Werror" : a);
  }
  *args = kept;
  return taken;
}

// CLI11 writes into d's fields while parsing, so d must outlive the parse; the values it holds now
// become the defaults shown in the help.
void AddDiagnosticOptions(CLI::App *command, DiagnosticOptions *d) {
  command
      ->add_option("--diagnostics-format", d->format,
                   tr("Diagnostics as text lines, a JSON array or a SARIF 2.1.0 log"))
      ->check(CLI::IsMember({"text", "json", "sarif"}))
      ->capture_default_str();
  command
      ->add_option("--color", d->colour,
                   tr("Colour the diagnostics: auto (on a terminal, unless NO_COLOR is set), always, never"))
      ->check(CLI::IsMember({"auto", "always", "never"}))
      ->capture_default_str();
  command->add_flag("-q,--quiet", d->quiet, tr("Show only errors and warnings, no notes of their own"));
  command->add_flag("--Werror", d->werror,
                    tr("Treat the tool's warnings as errors; also -Wall, -W<rule>, -Wno-<rule>, -Werror=<rule> "
                       "(rules: {1})",
                       model::RuleNames()));
}

bool ApplyDiagnosticOptions(const DiagnosticOptions &d, const std::vector<std::string> &warnings,
                            model::RuleSettings *rules, Output *out) {
  ParseFormat(d.format, &out->format);
  out->colour = ColourWanted(d.colour);
  out->quiet = d.quiet;
  std::string ignored;
  // Applied first, so that the -W options, in command-line order, come after it.
  if (d.werror) rules->Apply("-Werror", &ignored);
  // Stops at the first option refused; those before it stay applied to rules.
  for (const std::string &w : warnings) {
    std::string why;
    if (!rules->Apply(w, &why)) {
      fprintf(stderr, "%s\n", tr("scenac: error: {1} (rules: {2})", why, model::RuleNames()).c_str());
      return false;
    }
  }
  return true;
}

std::string VersionText() {
  return std::string("scenac ") + SCENAC_TOOL_VERSION + " (library " + SCENAC_VERSION_STRING + ")";
}

}  // namespace tool
