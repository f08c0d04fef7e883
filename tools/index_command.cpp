// scenac index: the model of a script as JSON (docs/index-schema.json), for
// editor plugins and CI scripts that should not parse scripts themselves.
#include <CLI/CLI.hpp>

#include "compile.h"
#include "i18n.h"
#include "tool.h"

namespace tool {

// Defines the index subcommand and runs it. AddIndexCommand ties each value option to a field of
// the caller's IndexCommand, so that object must outlive the parse. Once parsing has filled it,
// RunIndex turns the encoding and diagnostic settings into compile options and hands them to
// RunCompile, whose result is the exit code.
CLI::App *AddIndexCommand(CLI::App &app, IndexCommand *x, const char *encodingHelp) {
  CLI::App *index = app.add_subcommand(
      "index",
      tr("Print what the compile of a script saw (labels, jumps, macros, flags, text, assets) as JSON"));
  index->add_option("script", x->options.script, tr("Scenario script (.txt, or .scz scrambled)"))->required();
  index->add_option("-m,--macro", x->options.macro, tr("Macro file"));
  index->add_option("--name1", x->options.name1, tr("First player name, inserted for $1"));
  index->add_option("--name2", x->options.name2, tr("Second player name, inserted for $2"));
  index->add_option("--flags", x->options.flags, tr("Preload flags from a flag file"));
  index->add_option("--global-flags", x->options.globalFlags, tr("Preload flags from a global flag file"));
  index->add_option("--encoding", x->encoding, encodingHelp)->check(CLI::IsMember({"sjis", "utf-8", "auto"}));
  index->add_flag("--json")->description(tr("The index as JSON (the only form; accepted for clarity)"));
  AddDiagnosticOptions(index, &x->diagnostics);
  return index;
}

int RunIndex(IndexCommand *x, const std::vector<std::string> &warnings) {
  // The return is not looked at: the option's IsMember check has already limited a given value to
  // three names.
  ParseEncoding(x->encoding, &x->options.encoding);
  // Bad diagnostic options end the run before anything is compiled.
  if (!ApplyDiagnosticOptions(x->diagnostics, warnings, &x->options.rules, &x->options.out))
    return EXIT_USAGE;
  x->options.printIndex = true;
  x->options.processEnds = true;
  return RunCompile(x->options);
}

}  // namespace tool
