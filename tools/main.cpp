// scenac: compile scenario scripts, look at the code they become, and
// inspect save data, from a UTF-8 command line.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "build.h"
#include "completion.h"
#include "compile.h"
#include "encoding.h"
#include "extract.h"
#include "i18n.h"
#include "i18n_cli.h"
#include "listing.h"
#include "reference_command.h"
#include "project.h"
#include "lsp.h"
#include "play.h"
#include "savedata.h"
#include "scenac.h"
#include "platform/lowmem.h"
#include "tool.h"
#include "usage.h"

namespace {
using namespace tool;

bool g_verbose;

void PrintDebug(const char *text) {
  if (g_verbose) fputs(Cp932ToUtf8(text).c_str(), stderr);
}
void PrintLog(int level, const char *message) {
  if (g_verbose) fprintf(stderr, "scenac: log %d: %s", level, Cp932ToUtf8(message).c_str());
}

int RunDump(const std::string &file, bool json) {
  std::string bytes;
  if (!ReadFile(file, &bytes)) return FileError("cannot read", file);
  bool ok = PrintListing(file, reinterpret_cast<const uint8_t *>(bytes.data()),
                         static_cast<int32_t>(bytes.size()), json, nullptr);
  return ok ? EXIT_CLEAN : EXIT_FAULT;
}

int RunVerify(const std::string &file) {
  std::string bytes, error;
  if (!ReadFile(file, &bytes)) return FileError("cannot read", file);
  if (bytes.size() > 0x7FFFFFFF)
    return fprintf(stderr, "%s: error: too large for code\n", file.c_str()), EXIT_FAULT;
  int records = 0;
  if (!VerifyCode(reinterpret_cast<const uint8_t *>(bytes.data()), static_cast<int32_t>(bytes.size()), &error,
                  &records)) {
    fprintf(stderr, "%s: error: %s\n", file.c_str(), error.c_str());
    return EXIT_FAULT;
  }
  printf("%s: ok, %d records, %zu bytes\n", file.c_str(), records, bytes.size());
  return EXIT_CLEAN;
}

int RunScramble(const std::string &in, const std::string &out, int key) {
  if (SameFile(out, in)) return RefuseSameFile(out, in, "script");
  std::string bytes;
  if (!ReadFile(in, &bytes)) return FileError("cannot read", in);
  if (!WriteOutput(out, Scramble(bytes, static_cast<unsigned char>(key))))
    return FileError("cannot write", out);
  if (out != "-" && !HasExtension(out, ".scz"))
    fprintf(stderr, "%s: note: the library unscrambles only scripts whose name ends in .scz\n", out.c_str());
  return EXIT_CLEAN;
}

int RunUnscramble(const std::string &in, const std::string &out) {
  if (SameFile(out, in)) return RefuseSameFile(out, in, "scrambled script");
  std::string bytes;
  if (!ReadFile(in, &bytes)) return FileError("cannot read", in);
  bool clean = false;
  std::string plain = Unscramble(bytes, &clean);
  if (!WriteOutput(out, plain)) return FileError("cannot write", out);
  if (!clean)
    fprintf(stderr,
            "%s: note: no NUL trailer; the last two bytes are kept as text, as the library reads them\n",
            in.c_str());
  return EXIT_CLEAN;
}

const char *const ENCODING_HELP =
    "Encoding of the script and the macro file: sjis, utf-8, or auto (UTF-8 when the whole file is valid "
    "UTF-8 with non-ASCII bytes, Shift_JIS when it is all valid CP932; UTF-16 is converted)";
}  // namespace

int main(int argc, char **argv) {
  // Chosen before the options are described: their help is in it.
  i18n::Language language = i18n::FromEnvironment();
  i18n::Parse(i18n::LangOption(argc, argv), &language);
  i18n::SetLanguage(language);
  CLI::App app{
      tr("scenac: the scenario compiler.\n"
         "Exit status: 0 clean, 1 script errors (or a damaged input, a failed build), 2 usage or file errors.")};
  app.name("scenac");
  TranslateUsage(&app);
  app.require_subcommand(1);
  // -v and the other options of the tool as a whole also after the subcommand.
  app.fallthrough();
  std::string languageName;
  app.add_option("--lang", languageName,
                 tr("Language of the tool's messages, ja or en (default: from LC_ALL, LC_MESSAGES or LANG)"))
      ->check(CLI::IsMember({"ja", "en"}));
  app.add_flag("-v,--verbose", g_verbose, "Show the library's debug output and log lines");
  app.set_version_flag("--version", VersionText(), "Show the tool's and the library's versions");

  CompileOptions c;
  std::string encoding = "auto";
  CLI::App *compile = app.add_subcommand("compile", "Compile one scenario script through the library");
  compile->add_option("script", c.script, "Scenario script (.txt, or .scz scrambled)")->required();
  compile->add_option("-m,--macro", c.macro, "Macro file");
  compile->add_flag("--prologue", c.prologue, "Begin the code with the default-settings records");
  compile->add_option("-o,--output", c.output,
                      "Write the code to this file (only when the compile succeeds; never a half file)");
  compile->add_option("--name1", c.name1, "First player name, inserted for $1");
  compile->add_option("--name2", c.name2, "Second player name, inserted for $2");
  compile->add_option("--flags", c.flags, "Preload flags from a flag file, so expressions can use them");
  compile->add_option("--global-flags", c.globalFlags, "Preload flags from a global flag file");
  compile->add_option("--translation", c.translation,
                      "Compile with the translated strings of this .po catalog (made from scenac extract text)");
  compile->add_option("--encoding", encoding, ENCODING_HELP)->check(CLI::IsMember({"sjis", "utf-8", "auto"}));
  compile->add_flag(
      "--listing", c.listing,
      "After a successful compile, print the code one record a line, jump targets with label names");
  compile->add_flag("--json", c.json, "After a successful compile, print the code as a JSON array");
  compile->add_flag("--raw-messages", c.raw,
                    "Print the library's messages unchanged (Shift_JIS, zero-based lines)");
  DiagnosticOptions diagnostics;
  AddDiagnosticOptions(compile, &diagnostics);

  std::string codeFile;
  bool json = false;
  CLI::App *dump = app.add_subcommand("dump", "Print a code file as a listing");
  dump->add_option("code", codeFile, "Code file written by compile -o")->required();
  dump->add_flag("--json", json, "Print a JSON array instead");

  CLI::App *verify = app.add_subcommand(
      "verify",
      "Check a code file's structure: opcodes, sizes, inline strings, and that every code position "
      "(records 13, 20, 24, 30) is 0 or a record start");
  verify->add_option("code", codeFile, "Code file")->required();

  std::string in, out;
  int key = 0x5A;
  CLI::App *scramble = app.add_subcommand("scramble", "Write the scrambled .scz form of a script");
  scramble->add_option("in", in, "Plain script")->required();
  scramble->add_option("out", out, "Scrambled output (name it .scz)")->required();
  scramble->add_option("--key", key, "Key byte, 0-255")->check(CLI::Range(0, 255))->capture_default_str();
  CLI::App *unscramble = app.add_subcommand("unscramble", "Turn a .scz script back into plain text");
  unscramble->add_option("in", in, "Scrambled script")->required();
  unscramble->add_option("out", out, "Plain output")->required();

  std::string saveFile, from;
  bool global = false;
  CLI::App *flags = app.add_subcommand("flags", "Show or write flag save files");
  flags->require_subcommand(1);
  CLI::App *flagsShow = flags->add_subcommand("show", "Print a flag file's flags, sorted by name");
  flagsShow->add_option("file", saveFile, "Flag file")->required();
  flagsShow->add_flag("--global", global, "The file is a global flag file (g_ flags)");
  flagsShow->add_flag("--json", json, "Print a JSON object of names and values");
  CLI::App *flagsWrite = flags->add_subcommand("write", "Write a flag file from JSON");
  flagsWrite->add_option("file", saveFile, "Flag file to write (through a temporary file renamed into place)")
      ->required();
  flagsWrite
      ->add_option("--from", from, "JSON object of flag names and 32-bit values; - reads standard input")
      ->required();
  flagsWrite->add_flag("--global", global, "Write a global flag file (names must begin with g_)");

  std::string marksFile = "label.dat";
  CLI::App *marks = app.add_subcommand("marks", "Show read marks");
  marks->require_subcommand(1);
  CLI::App *marksShow = marks->add_subcommand("show", "Print every scenario's read marks");
  marksShow->add_option("file", marksFile, "Read-mark file")->capture_default_str();
  marksShow->add_flag("--json", json, "Print a JSON array");

  BuildOptions b;
  CLI::App *build = app.add_subcommand("build", "Compile every .txt and .scz script in a folder tree");
  build->add_option("dir", b.dir,
                    "The game's folder (default: the project of the current folder, found from here upwards)");
  build->add_option("-o,--output", b.outDir, "Write each script's code to OUTDIR/<path>.bin");
  build->add_option("-m,--macro", b.macro, "Macro file for every script");
  std::string jobs;
  AddJobsOption(build, &jobs, "Compiles at a time (default, or -j alone: one per processor)");
  build->add_option("--encoding", b.encoding, ENCODING_HELP)->check(CLI::IsMember({"sjis", "utf-8", "auto"}));
  build->add_flag("--prologue", b.prologue, "Begin each code with the default-settings records");
  build->add_flag("--follow-symlinks", b.followSymlinks,
                  "Enter folders reached through symbolic links (every folder once)");
  build->add_option("--name1", b.name1, "First player name, inserted for $1 in every script");
  build->add_option("--name2", b.name2, "Second player name, inserted for $2 in every script");
  build->add_option("--flags", b.flags, "Preload flags from a flag file for every script");
  build->add_option("--global-flags", b.globalFlags, "Preload flags from a global flag file for every script");
  build->add_option("--report", b.report, "Write a JSON report: per script its status, diagnostics and code size");
  build->add_flag("--force", b.force, "Compile every script again, also those that are up to date");
  build->add_flag("-v,--verbose", b.verbose, "Name every file, not only the failed ones");
  DiagnosticOptions buildDiagnostics;
  AddDiagnosticOptions(build, &buildDiagnostics);

  std::string shell;
  CLI::App *completion =
      app.add_subcommand("completion", "Print a bash completion script, or the list of subcommands");
  completion->add_option("what", shell, "bash, or commands")
      ->required()
      ->check(CLI::IsMember({"bash", "commands"}));
  lsp::ServerOptions lspOptions;
  CLI::App *lspCommand = lsp::AddCommand(app, &lspOptions);
  const Subcommand played[] = {AddPlaySubcommand(app), AddTestSubcommand(app), AddExtractCommand(app)};

  std::string initDir = ".";
  bool initForce = false;
  CLI::App *init = app.add_subcommand("init", "Write a commented project file (scenac.json) for a game folder");
  init->add_option("dir", initDir, "The game's folder")->capture_default_str();
  init->add_flag("--force", initForce, "Replace an existing project file");

  IndexCommand indexCommand;
  CLI::App *index = AddIndexCommand(app, &indexCommand, ENCODING_HELP);
  bool referenceJson = false;
  CLI::App *reference = AddReferenceCommand(app, &referenceJson);

  std::vector<std::string> args(argv + 1, argv + argc);
  std::vector<std::string> warnings = TakeWarningOptions(&args);
  int status = EXIT_CLEAN;
  if (!ParseCommandLine(app, args, &status)) return status;
  // --lang may also follow the subcommand; the help was chosen from the early look.
  if (i18n::Parse(languageName, &language)) i18n::SetLanguage(language);
  Cleanup_OnSignals();
  // Code files carry flag cell addresses; one place for the flag table
  // makes the same inputs give the same code in every run.
  LowRegion_SetFixedBase(FLAG_TABLE_BASE);
  Scenac_SetDebugWriter(PrintDebug);
  Scenac_SetLogWriter(PrintLog);
  for (const Subcommand &s : played)
    if (*s.app) return s.run();

  auto givenTo = [](CLI::App *cmd) { return [cmd](const char *option) { return cmd->count(option) > 0; }; };
  if (*compile) {
    ParseEncoding(encoding, &c.encoding);
    if (!ApplyProjectOfScript(givenTo(compile), &c)) return EXIT_USAGE;
    if (!ApplyDiagnosticOptions(diagnostics, warnings, &c.rules, &c.out)) return EXIT_USAGE;
    return RunCompile(c);
  }
  if (*init) return RunInit(initDir, initForce);
  if (*lspCommand) return lsp::Run(lspOptions);
  if (*reference) return RunReference(referenceJson);
  if (*index) return RunIndex(&indexCommand, warnings);
  if (*dump) return RunDump(codeFile, json);
  if (*verify) return RunVerify(codeFile);
  if (*scramble) return RunScramble(in, out, key);
  if (*unscramble) return RunUnscramble(in, out);
  if (*flagsShow) return RunFlagsShow(saveFile, global, json);
  if (*flagsWrite) return RunFlagsWrite(saveFile, from, global);
  if (*marksShow) return RunMarksShow(marksFile, json);
  if (*completion) {
    if (shell == "bash")
      WriteBashCompletion(app, std::cout);
    else
      WriteCommandList(app, std::cout);
    return EXIT_CLEAN;
  }
  b.jobs = JobsCount(jobs);
  b.werror = buildDiagnostics.werror;
  b.warningOptions = warnings;
  if (!ApplyDiagnosticOptions(buildDiagnostics, warnings, &b.rules, &b.out)) return EXIT_USAGE;
  return RunBuildCommand(b, build->count("dir") > 0, givenTo(build));
}
