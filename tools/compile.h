// The compile subcommand: one script through the library, with encodings,
// editor-friendly diagnostics, the tool's warnings and the listing.
#pragma once
#include <string>
#include <vector>

namespace CLI {
class App;
}

#include "diagnostics.h"
#include "encoding.h"
#include "model/model.h"

namespace tool {

// A macro file read and checked once for many compiles of it (a build's
// worker compiles many scripts with one macro file): what every compile
// would have found, kept.
struct MacroCache {
  bool filled = false;
  bool read = false;
  int error = 0;  // errno of the failed read
  bool sound = false;  // the checks passed: text holds it in CP932
  std::string text;
  std::vector<model::Diagnostic> faults;  // what the checks reported
};

struct CompileOptions {
  std::string script;
  std::string macro;
  std::string output;
  std::string name1, name2;
  std::string flags, globalFlags;
  std::string translation;  // a .po catalog whose translations replace the script's text
  Encoding encoding = Encoding::AUTO;
  bool prologue = false;
  bool listing = false;
  bool json = false;
  bool raw = false;
  bool printIndex = false;  // print the index as JSON on standard output, whatever the outcome
  bool werror = false;      // as -Werror among the rules
  bool quiet = false;       // only what is worth reading: no success notice or error count
  // Flush the output to disk before it replaces the old one. Off: the code
  // is made again from its script, and the rename alone keeps anyone from
  // reading half of it; the flush of 2 MB of code cost more than the
  // compile. (A build flushes once at the end, for its manifest.)
  bool sync = false;
  // The facts' record count walks the whole code; a build asks for it only
  // when it writes a report.
  bool countRecords = true;
  // The process ends after this compile (scenac compile, scenac index): the
  // library's stores are left to its exit.
  bool processEnds = false;
  // The library's stores stay open after the compile for the caller to
  // read, who then closes them with model::ReleaseStores.
  bool leaveStores = false;
  // The index keeps the text lines' pieces (converted to UTF-8); a build
  // reads none of them.
  bool textPieces = true;
  // What the index keeps; null: all of it when facts are asked for, else
  // only what the checks read.
  const model::Collect *collect = nullptr;
  // Where the macro file is kept between compiles; null: read for each.
  MacroCache *macroCache = nullptr;
  // The script's bytes when the caller has read them already (a build
  // hashes what it compiles); null: the compile reads o.script.
  const std::string *bytes = nullptr;
  // CP932 flag names registered before the compile (those other scripts of
  // the game register).
  std::vector<std::string> registerFlags;
  // Folded CP932 labels of the script that other scripts jump to.
  std::vector<std::string> labelsUsedElsewhere;
  model::RuleSettings rules;
  Output out;
};

// What the diagnostics options of a command say, before they are applied.
struct DiagnosticOptions {
  std::string format = "text";
  std::string colour = "auto";
  bool quiet = false;
  bool werror = false;  // --Werror (-Werror is also among the -W options)
};

// What a compile found, for a build that compiles many scripts.
struct CompileFacts {
  int errors = 0, warnings = 0;
  size_t codeSize = 0;
  int records = -1;  // -1: not counted
  bool written = false;                 // the output was written
  bool read = false;                    // the script's text reached the library
  std::vector<std::string> addedFlags;  // CP932 names the script registered
  model::ScriptIndex index;
};

// Returns the exit status; facts, when given, is filled in.
int RunCompile(const CompileOptions &o, CompileFacts *facts = nullptr);
// The same with the diagnostics left in report, unprinted.
int CompileAndReport(const CompileOptions &o, Reporter *report, CompileFacts *facts = nullptr);

// Text of a file in CP932 after the input checks; false after adding every
// fault found to report.
bool ToLibraryText(const std::string &file, const std::string &bytes, Encoding requested, std::string *out,
                   Reporter *report);
// The same, taking the bytes over where they need no conversion.
bool ToLibraryText(const std::string &file, std::string &&bytes, Encoding requested, std::string *out,
                   Reporter *report);
// The script's bytes as the library is to read them (o.script, o.encoding):
// *sjis to serve, *plain its unscrambled text. false: reported.
bool ScriptText(const CompileOptions &o, const std::string &raw, std::string *sjis, std::string *plain,
                Reporter *report);

// The .scz form: every byte XOR key, then the two trailer bytes NUL and key.
std::string Scramble(const std::string &plain, unsigned char key);
// Undoes Scramble. A trailer whose first byte is not NUL is kept as text,
// as the library reads it. *clean tells whether the trailer was NUL, key.
std::string Unscramble(const std::string &scrambled, bool *clean);

// The -W options of a command line, taken out of args (CLI11 cannot read
// them); "-Werror" stays, spelled --Werror.
std::vector<std::string> TakeWarningOptions(std::vector<std::string> *args);
void AddDiagnosticOptions(CLI::App *command, DiagnosticOptions *d);
// false after reporting an unknown -W option.
bool ApplyDiagnosticOptions(const DiagnosticOptions &d, const std::vector<std::string> &warnings,
                            model::RuleSettings *rules, Output *out);
std::string VersionText();

// scenac index: a compile that prints its index.
struct IndexCommand {
  CompileOptions options;
  std::string encoding = "auto";
  DiagnosticOptions diagnostics;
};
CLI::App *AddIndexCommand(CLI::App &app, IndexCommand *x, const char *encodingHelp);
int RunIndex(IndexCommand *x, const std::vector<std::string> &warnings);

}  // namespace tool
