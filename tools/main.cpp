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
#include "assets.h"
#include "graph.h"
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

// File-wide because the writer callbacks below receive only the message, with no place to pass
// options. It starts false and is set while ToolMain parses -v.
bool g_verbose;

// The library hands over CP932 text and the terminal gets UTF-8. It goes to stderr so that a
// listing or JSON on stdout stays parseable.
void PrintDebug(const char *text) {
  if (g_verbose) fputs(Cp932ToUtf8(text).c_str(), stderr);
}
void PrintLog(int level, const char *message) {
  if (g_verbose) fputs(tr("scenac: log {1}: {2}", level, Cp932ToUtf8(message)).c_str(), stderr);
}

// Keeps two kinds of failure apart: an unreadable file goes through FileError, while a file that
// was read but cannot be listed ends with EXIT_FAULT.
int RunDump(const std::string &file, bool json) {
  std::string bytes;
  if (!ReadFile(file, &bytes)) return FileError("cannot read", file);
  bool ok = PrintListing(file, reinterpret_cast<const uint8_t *>(bytes.data()),
                         static_cast<int32_t>(bytes.size()), json, nullptr);
  return ok ? EXIT_CLEAN : EXIT_FAULT;
}

// Success prints one summary line on stdout; the reasons for a failure go to stderr, so a script
// can rely on the exit status and discard either stream.
int RunVerify(const std::string &file) {
  std::string bytes, error;
  if (!ReadFile(file, &bytes)) return FileError("cannot read", file);
  // The size is cast to int32_t below, whose largest value is 0x7FFFFFFF (2147483647). A file of
  // 2147483648 bytes would turn into a negative size, so it is refused before the cast.
  if (bytes.size() > 0x7FFFFFFF)
    return fprintf(stderr, "%s\n", tr("{1}: error: too large for code", file).c_str()), EXIT_FAULT;
  int records = 0;
  // On failure error holds the text to print; on success records holds the count for the summary
  // line.
  if (!VerifyCode(reinterpret_cast<const uint8_t *>(bytes.data()), static_cast<int32_t>(bytes.size()), &error,
                  &records)) {
    fprintf(stderr, "%s\n", tr("{1}: error: {2}", file, error).c_str());
    return EXIT_FAULT;
  }
  printf("%s\n", tr("{1}: ok, {2} records, {3} bytes", file, records, bytes.size()).c_str());
  return EXIT_CLEAN;
}

// The key arrives as an int already limited to 0-255 by the option's range check, so the cast to a
// byte below loses nothing. A caller other than ToolMain would have to keep to that range.
int RunScramble(const std::string &in, const std::string &out, int key) {
  // Refused before anything is read or written, since writing the result over its own input would
  // destroy the only plain copy.
  if (SameFile(out, in)) return RefuseSameFile(out, in, "script");
  std::string bytes;
  if (!ReadFile(in, &bytes)) return FileError("cannot read", in);
  if (!WriteOutput(out, Scramble(bytes, static_cast<unsigned char>(key))))
    return FileError("cannot write", out);
  // Only a note: the output is already written and the status stays EXIT_CLEAN. An output of "-"
  // has no file name whose extension could matter, so it gets no note.
  if (out != "-" && !HasExtension(out, ".scz"))
    fprintf(stderr, "%s\n",
            tr("{1}: note: the library unscrambles only scripts whose name ends in .scz", out).c_str());
  return EXIT_CLEAN;
}

// The reverse of RunScramble, with the same refusal to write over the input. It needs no key from
// the user: Unscramble is given only the bytes.
int RunUnscramble(const std::string &in, const std::string &out) {
  if (SameFile(out, in)) return RefuseSameFile(out, in, "scrambled script");
  std::string bytes;
  if (!ReadFile(in, &bytes)) return FileError("cannot read", in);
  bool clean = false;
  std::string plain = Unscramble(bytes, &clean);
  if (!WriteOutput(out, plain)) return FileError("cannot write", out);
  // Unscramble reports through clean whether the trailer was there. Without it the text is still
  // written first and the command still succeeds; the user is only told why two extra bytes may
  // stand at the end.
  if (!clean)
    fprintf(
        stderr, "%s\n",
        tr("{1}: note: no NUL trailer; the last two bytes are kept as text, as the library reads them", in)
            .c_str());
  return EXIT_CLEAN;
}

// N_ only marks the text for the translation catalog, because this constant is initialised before
// a language has been chosen. Each use passes it through tr(), which gives the translated help.
const char *const ENCODING_HELP =
    N_("Encoding of the script and the macro file: sjis, utf-8, or auto (UTF-8 when the whole file is valid "
       "UTF-8 with non-ASCII bytes, Shift_JIS when it is all valid CP932; UTF-16 is converted)");
}  // namespace

// Prepares the library for the whole process, so it has to run before the first compile. ToolMain
// calls it once the command line has been parsed.
void tool::SetUpCompiles() {
  // Code files carry flag cell addresses; one place for the flag table
  // makes the same inputs give the same code in every run.
  LowRegion_SetFixedBase(FLAG_TABLE_BASE);
  // Both writers are installed whether or not -v was given; they test g_verbose at each message,
  // so nothing has to be installed again when the flag changes.
  Scenac_SetDebugWriter(PrintDebug);
  Scenac_SetLogWriter(PrintLog);
}

// Works in three steps: describe every subcommand, parse once, then run the one that was chosen.
// CLI11 keeps references to the local variables bound below and fills them during the parse, so
// they must stay in scope until ParseCommandLine has returned.
int tool::ToolMain(int argc, char **argv) {
  // Chosen before the options are described: their help is in it.
  i18n::Language language = i18n::FromEnvironment();
  // An early look at the raw arguments, before CLI11 exists. The result is not checked here,
  // because the IsMember check on --lang reports an unsupported value during the real parse.
  i18n::Parse(i18n::LangOption(argc, argv), &language);
  i18n::SetLanguage(language);
  CLI::App app{
      tr("scenac: the scenario compiler.\n"
         "Exit status: 0 clean, 1 script errors (or a damaged input, a failed build), 2 usage or file errors.")};
  app.name("scenac");
  // The same options on every system: "/x" is a path, never an option.
  app.allow_windows_style_options(false);
  // CLI11 copies settings such as fallthrough and the Windows-style switch from the parent when a
  // subcommand is added, so the settings of the app stay ahead of the first add_subcommand.
  TranslateUsage(&app);
  // Exactly one subcommand must be given. The end of this function relies on it: whatever was not
  // dispatched before is taken to be build.
  app.require_subcommand(1);
  // -v and the other options of the tool as a whole also after the subcommand.
  app.fallthrough();
  std::string languageName;
  app.add_option("--lang", languageName,
                 tr("Language of the tool's messages, ja or en (default: from LC_ALL, LC_MESSAGES or LANG; on Windows, when none is set, the language Windows is shown in)"))
      ->check(CLI::IsMember({"ja", "en"}));
  app.add_flag("-v,--verbose", g_verbose, tr("Show the library's debug output and log lines"));
  app.set_version_flag("--version", VersionText(), tr("Show the tool's and the library's versions"));

  CompileOptions c;
  // Kept as text for the IsMember check and converted to c.encoding only after the parse.
  std::string encoding = "auto";
  CLI::App *compile = app.add_subcommand("compile", tr("Compile one scenario script through the library"));
  compile->add_option("script", c.script, tr("Scenario script (.txt, or .scz scrambled)"))->required();
  compile->add_option("-m,--macro", c.macro, tr("Macro file"));
  compile->add_flag("--prologue", c.prologue, tr("Begin the code with the default-settings records"));
  compile->add_option("-o,--output", c.output,
                      tr("Write the code to this file (only when the compile succeeds; never a half file)"));
  compile->add_option("--name1", c.name1, tr("First player name, inserted for $1"));
  compile->add_option("--name2", c.name2, tr("Second player name, inserted for $2"));
  compile->add_option("--flags", c.flags, tr("Preload flags from a flag file, so expressions can use them"));
  compile->add_option("--global-flags", c.globalFlags, tr("Preload flags from a global flag file"));
  compile->add_option("--translation", c.translation,
                      tr("Compile with the translated strings of this .po catalog (made from scenac extract text)"));
  compile->add_option("--encoding", encoding, tr(ENCODING_HELP))
      ->check(CLI::IsMember({"sjis", "utf-8", "auto"}));
  compile->add_flag(
      "--listing", c.listing,
      tr("After a successful compile, print the code one record a line, jump targets with label names"));
  compile->add_flag("--json", c.json, tr("After a successful compile, print the code as a JSON array"));
  compile->add_flag("--raw-messages", c.raw,
                    tr("Print the library's messages unchanged (Shift_JIS, zero-based lines)"));
  DiagnosticOptions diagnostics;
  AddDiagnosticOptions(compile, &diagnostics);

  std::string codeFile;
  // Shared by dump, flags show and marks show. Only one subcommand runs, so they cannot disturb
  // each other; in, out, saveFile and global below are shared the same way.
  bool json = false;
  CLI::App *dump = app.add_subcommand("dump", tr("Print a code file as a listing"));
  dump->add_option("code", codeFile, tr("Code file written by compile -o"))->required();
  dump->add_flag("--json", json, tr("Print a JSON array instead"));

  CLI::App *verify = app.add_subcommand(
      "verify",
      tr("Check a code file's structure: opcodes, sizes, inline strings, and that every code position "
         "(records 13, 20, 24, 30) is 0 or a record start"));
  verify->add_option("code", codeFile, tr("Code file"))->required();

  std::string in, out;
  // 0x5A is 90, which is how capture_default_str shows the default in the help.
  int key = 0x5A;
  CLI::App *scramble = app.add_subcommand("scramble", tr("Write the scrambled .scz form of a script"));
  scramble->add_option("in", in, tr("Plain script"))->required();
  scramble->add_option("out", out, tr("Scrambled output (name it .scz)"))->required();
  scramble->add_option("--key", key, tr("Key byte, 0-255"))->check(CLI::Range(0, 255))->capture_default_str();
  CLI::App *unscramble = app.add_subcommand("unscramble", tr("Turn a .scz script back into plain text"));
  unscramble->add_option("in", in, tr("Scrambled script"))->required();
  unscramble->add_option("out", out, tr("Plain output"))->required();

  std::string saveFile, from;
  bool global = false;
  CLI::App *flags = app.add_subcommand("flags", tr("Show or write flag save files"));
  // flags does nothing by itself; show or write must follow, which is why the dispatch below tests
  // those two and not flags. marks is set up alike.
  flags->require_subcommand(1);
  CLI::App *flagsShow = flags->add_subcommand("show", tr("Print a flag file's flags, sorted by name"));
  flagsShow->add_option("file", saveFile, tr("Flag file"))->required();
  flagsShow->add_flag("--global", global, tr("The file is a global flag file (g_ flags)"));
  flagsShow->add_flag("--json", json, tr("Print a JSON object of names and values"));
  CLI::App *flagsWrite = flags->add_subcommand("write", tr("Write a flag file from JSON"));
  flagsWrite
      ->add_option("file", saveFile, tr("Flag file to write (through a temporary file renamed into place)"))
      ->required();
  flagsWrite
      ->add_option("--from", from, tr("JSON object of flag names and 32-bit values; - reads standard input"))
      ->required();
  flagsWrite->add_flag("--global", global, tr("Write a global flag file (names must begin with g_)"));

  std::string marksFile = "label.dat";
  CLI::App *marks = app.add_subcommand("marks", tr("Show read marks"));
  marks->require_subcommand(1);
  CLI::App *marksShow = marks->add_subcommand("show", tr("Print every scenario's read marks"));
  marksShow->add_option("file", marksFile, tr("Read-mark file"))->capture_default_str();
  marksShow->add_flag("--json", json, tr("Print a JSON array"));

  BuildOptions b;
  CLI::App *build = app.add_subcommand("build", tr("Compile every .txt and .scz script in a folder tree"));
  build->add_option(
      "dir", b.dir,
      tr("The game's folder (default: the project of the current folder, found from here upwards)"));
  build->add_option("-o,--output", b.outDir, tr("Write each script's code to OUTDIR/<path>.bin"));
  build->add_option("-m,--macro", b.macro, tr("Macro file for every script"));
  // Text rather than a number, because -j may stand without a value; JobsCount turns it into a
  // count after the parse.
  std::string jobs;
  AddJobsOption(build, &jobs, tr("Compiles at a time (default, or -j alone: one per processor)"));
  build->add_option("--encoding", b.encoding, tr(ENCODING_HELP))
      ->check(CLI::IsMember({"sjis", "utf-8", "auto"}));
  build->add_flag("--prologue", b.prologue, tr("Begin each code with the default-settings records"));
  build->add_flag("--follow-symlinks", b.followSymlinks,
                  tr("Enter folders reached through symbolic links (every folder once)"));
  build->add_option("--name1", b.name1, tr("First player name, inserted for $1 in every script"));
  build->add_option("--name2", b.name2, tr("Second player name, inserted for $2 in every script"));
  build->add_option("--flags", b.flags, tr("Preload flags from a flag file for every script"));
  build->add_option("--global-flags", b.globalFlags,
                    tr("Preload flags from a global flag file for every script"));
  build->add_option("--translation", b.translation,
                    tr("Compile every script with the translated strings of this .po catalog"));
  build->add_option("--report", b.report,
                    tr("Write a JSON report: per script its status, diagnostics and code size"));
  build->add_flag("--force", b.force, tr("Compile every script again, also those that are up to date"));
  // The same name as the tool's own -v, but bound to b.verbose. CLI11 looks at a subcommand's
  // options before falling through, so "scenac build -v" sets this one and "scenac -v build" sets
  // g_verbose.
  build->add_flag("-v,--verbose", b.verbose, tr("Name every file, not only the failed ones"));
  DiagnosticOptions buildDiagnostics;
  AddDiagnosticOptions(build, &buildDiagnostics);

  std::string shell;
  CLI::App *completion =
      app.add_subcommand("completion", tr("Print a bash completion script, or the list of subcommands"));
  completion->add_option("what", shell, tr("bash, or commands"))
      ->required()
      ->check(CLI::IsMember({"bash", "commands"}));
  lsp::ServerOptions lspOptions;
  CLI::App *lspCommand = lsp::AddCommand(app, &lspOptions);
  // Each entry pairs a subcommand with the function that runs it, so one added to this table needs
  // no line of its own in the dispatch below.
  const Subcommand played[] = {AddPlaySubcommand(app), AddTestSubcommand(app), AddExtractCommand(app),
                               AddLintCommand(app), AddGraphSubcommand(app), AddStatsSubcommand(app)};

  std::string initDir = ".";
  bool initForce = false;
  CLI::App *init =
      app.add_subcommand("init", tr("Write a commented project file (scenac.json) for a game folder"));
  init->add_option("dir", initDir, tr("The game's folder"))->capture_default_str();
  init->add_flag("--force", initForce, tr("Replace an existing project file"));

  IndexCommand indexCommand;
  CLI::App *index = AddIndexCommand(app, &indexCommand, tr(ENCODING_HELP));
  bool referenceJson = false;
  CLI::App *reference = AddReferenceCommand(app, &referenceJson);

  // A copy without the program's name, so that TakeWarningOptions can change the list before CLI11
  // sees it. What it returns is handed on to compile, index and build.
  std::vector<std::string> args(argv + 1, argv + argc);
  std::vector<std::string> warnings = TakeWarningOptions(&args);
  int status = EXIT_CLEAN;
  // False means there is nothing to run, and status then holds the exit code to return.
  if (!ParseCommandLine(app, args, &status)) return status;
  // --lang may also follow the subcommand; the help was chosen from the early look.
  if (i18n::Parse(languageName, &language)) i18n::SetLanguage(language);
  Cleanup_OnSignals();
  SetUpCompiles();
  // A CLI::App converts to true when it was named on the command line; the tests below rely on the
  // same conversion.
  for (const Subcommand &s : played)
    if (*s.app) return s.run();

  // Makes a predicate that tells an option the user typed from one that kept its default: after
  // "compile -m x", givenTo(compile)("--macro") is true. CLI11's count throws for a name the
  // subcommand does not define, so ask only for its own options.
  auto givenTo = [](CLI::App *cmd) { return [cmd](const char *option) { return cmd->count(option) > 0; }; };
  if (*compile) {
    ParseEncoding(encoding, &c.encoding);
    if (!ApplyProjectOfScript(givenTo(compile), &c)) return EXIT_USAGE;
    if (!ApplyDiagnosticOptions(diagnostics, warnings, &c.rules, &c.out)) return EXIT_USAGE;
    c.processEnds = true;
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
    // The IsMember check leaves only "bash" and "commands", so the else branch is "commands". Both
    // writers read app itself, so this must come after every subcommand has been added.
    if (shell == "bash")
      WriteBashCompletion(app, std::cout);
    else
      WriteCommandList(app, std::cout);
    return EXIT_CLEAN;
  }
  // Reached only for build, since each other subcommand has returned above. A new subcommand must
  // be dispatched before this point or it would start a build.
  b.jobs = JobsCount(jobs);
  b.werror = buildDiagnostics.werror;
  b.warningOptions = warnings;
  if (!ApplyDiagnosticOptions(buildDiagnostics, warnings, &b.rules, &b.out)) return EXIT_USAGE;
  // dir may be left out, so whether it was given is passed separately instead of being judged from
  // the text of b.dir.
  return RunBuildCommand(b, build->count("dir") > 0, givenTo(build));
}
