#include "compile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "diagnostics.h"
#include "input.h"
#include "listing.h"
#include "model/model.h"
#include "platform/cp932.h"
#include "savedata.h"
#include "scenac.h"
#include "tool.h"
#include "warnings.h"

namespace tool {
namespace {
// Text of a file in CP932 after the checks of CheckInput; false after
// reporting every fault found.
bool ToLibraryText(const std::string &file, const std::string &bytes, Encoding requested, std::string *out) {
  InputText in = CheckInput(bytes, requested);
  for (const InputFault &f : in.faults) Diag_Error(file, f.line, f.column, f.message);
  if (in.moreFaults)
    fprintf(stderr, "%s: note: %zu more faults not shown\n", file.c_str(), in.moreFaults);
  if (!in.ok()) return false;
  *out = in.text;
  return true;
}

// The script's text; a .scz script is unscrambled for the conversion and
// scrambled again with its own key, so the library sees the form it expects.
bool ScriptText(const CompileOptions &o, const std::string &raw, std::string *sjis, std::string *plain) {
  if (!HasExtension(o.script, ".scz") || raw.size() < 3) {
    // Too short to be scrambled, the library reads a short .scz as it is.
    if (!ToLibraryText(o.script, raw, o.encoding, sjis)) return false;
    *plain = *sjis;
    return true;
  }
  bool clean = false;
  std::string text = Unscramble(raw, &clean);
  if (!ToLibraryText(o.script, text, o.encoding, plain)) return false;
  if (clean) {
    *sjis = Scramble(*plain, static_cast<unsigned char>(raw.back()));
    return true;
  }
  // Not the tool's trailer form: its last two bytes are text, so only a
  // file the library can take as it is can be handed over.
  if (*plain != text) {
    Diag_Error(o.script, 0, 0,
               "a scrambled script whose trailer is not NUL and its key must be Shift_JIS; "
               "unscramble it, or scramble it again with scenac scramble");
    return false;
  }
  *sjis = raw;
  return true;
}

// A damaged save file is refused before the library reads it.
bool SoundFlagFile(const std::string &file) {
  std::string bytes, why;
  if (!ReadFile(file, &bytes)) return FileError("cannot read flag file", file), false;
  if (CheckFlagFile(bytes, &why)) return true;
  fprintf(stderr, "%s: error: damaged save file: %s\n", file.c_str(), why.c_str());
  return false;
}

// Flag files are checked here and read by the model; player names go over
// in CP932.
bool PrepareState(const CompileOptions &o, model::CompileInput *in) {
  for (const std::string *file : {&o.flags, &o.globalFlags})
    if (!file->empty() && !SoundFlagFile(*file)) return false;
  in->flagFile = o.flags;
  in->globalFlagFile = o.globalFlags;
  for (int which : {1, 0}) {
    const std::string &name = which ? o.name1 : o.name2;
    if (name.empty()) continue;
    std::string sjis = ToCp932(name);
    if (sjis.empty()) {
      fprintf(stderr, "scenac: error: the player name \"%s\" has no Shift_JIS (CP932) form\n", name.c_str());
      return false;
    }
    (which ? in->name1 : in->name2) = sjis;
  }
  return true;
}

// The macro file as the library is to read it, in CP932. An unreadable
// file is left to the library, which gives its notice and compiles without
// macros. false: reported, give up.
bool PrepareMacro(const CompileOptions &o, model::CompileInput *in, MacroScan *scan, bool *read) {
  in->macroFile = o.macro;
  std::string bytes;
  *read = ReadFile(o.macro, &bytes);
  if (!*read) return true;
  if (!ToLibraryText(o.macro, bytes, o.encoding, &in->macroText)) return false;
  in->hasMacroText = true;
  *scan = ScanMacros(in->macroText);
  return true;
}

std::vector<uint32_t> JumpTargets(const uint8_t *code, int32_t size) {
  std::multimap<uint32_t, int> targets;
  CollectJumpTargets(code, size, &targets);
  std::vector<uint32_t> out;
  for (const auto &t : targets) out.push_back(t.first);
  return out;
}

// Names by address for the listing. A jump whose label never came holds 0,
// so 0 is named only when no label is left pending.
LabelMap LabelNames(const std::vector<model::TableLabel> &table, const ScriptScan &scan) {
  LabelMap map;
  bool pending = false;
  for (const model::TableLabel &t : table) {
    LabelEntry l{t.name.raw, t.address};
    bool defined = l.address != 0;
    for (const ScriptScan::Named &n : scan.labels)
      defined = defined || Cp932_EqualNoCase(n.name.c_str(), l.name.c_str());
    pending = pending || !defined;
    if (defined) map.emplace(static_cast<uint32_t>(l.address), Cp932ToUtf8(l.name));
  }
  if (pending) map.erase(0);
  return map;
}
}  // namespace

std::string Scramble(const std::string &plain, unsigned char key) {
  std::string out = plain;
  for (char &c : out) c = static_cast<char>(static_cast<unsigned char>(c) ^ key);
  out += '\0';
  out += static_cast<char>(key);
  return out;
}

std::string Unscramble(const std::string &scrambled, bool *clean) {
  *clean = false;
  if (scrambled.size() < 2) return scrambled;
  size_t body = scrambled.size() - 2;
  unsigned char key = static_cast<unsigned char>(scrambled.back());
  std::string out = scrambled.substr(0, body);
  if (scrambled.size() >= 3)
    for (char &c : out) c = static_cast<char>(static_cast<unsigned char>(c) ^ key);
  *clean = scrambled[body] == '\0';
  if (!*clean) out += scrambled.substr(body);
  return out;
}

int RunCompile(const CompileOptions &o, CompileFacts *facts) {
  std::string raw;
  if (!ReadFile(o.script, &raw)) return FileError("cannot read", o.script);
  model::CompileInput in;
  in.script = o.script;
  in.hasText = true;
  std::string plain;
  if (!ScriptText(o, raw, &in.text, &plain)) return EXIT_FAULT;
  in.prologue = o.prologue;

  Diagnostics d;
  d.script = o.script;
  d.macro = o.macro;
  d.raw = o.raw;
  d.werror = o.werror;
  d.quiet = o.quiet;
  MacroScan macros;
  bool macroRead = false;
  if (!o.macro.empty() && !PrepareMacro(o, &in, &macros, &macroRead)) return EXIT_FAULT;
  d.macroNoEquals = macros.noEquals;
  if (!PrepareState(o, &in)) return EXIT_USAGE;
  in.registerFlags = o.registerFlags;
  model::CompileResult r = model::Compile(in);
  if (!r.fault.empty()) return fprintf(stderr, "scenac: error: %s\n", r.fault.c_str()), EXIT_USAGE;
  for (const std::string &m : r.messages) Diag_Library(&d, m);

  const uint8_t *code = r.code.data();
  int32_t size = static_cast<int32_t>(r.code.size());
  std::vector<LabelEntry> labels;
  for (const model::TableLabel &t : r.labelTable) labels.push_back({t.name.raw, t.address});
  ScriptScan scan = ScanScript(plain);
  if (macroRead) WarnMacros(&d, macros);
  WarnUnexpanded(&d, scan, macroRead ? &macros : nullptr);
  WarnLabels(&d, scan, labels, JumpTargets(code, size));
  bool failed = !r.ok || (o.werror && d.warnings > 0);
  if (o.werror && d.warnings > 0)
    fprintf(stderr, "%s: note: %d warning%s treated as errors (-Werror)\n", o.script.c_str(), d.warnings,
            d.warnings == 1 ? "" : "s");

  int status = failed ? EXIT_FAULT : EXIT_CLEAN;
  std::string bytes(r.code.begin(), r.code.end());
  if (!failed && !o.output.empty() &&
      !WriteAtomicWith(o.output, [&](int fd) { return WriteAll(fd, bytes); }, o.sync))
    status = FileError("cannot write", o.output);
  if (facts) {
    facts->errors = d.errors;
    facts->warnings = d.warnings;
    facts->codeSize = r.code.size();
    std::string why;
    if (!failed) VerifyCode(code, size, &why, &facts->records);
    facts->written = !failed && !o.output.empty() && status == EXIT_CLEAN;
    facts->addedFlags = std::move(r.addedFlags);
    facts->index = std::move(r.index);
  }
  if (!failed && (o.listing || o.json)) {
    LabelMap names = LabelNames(r.labelTable, scan);
    if (!PrintListing(o.script, code, size, o.json, &names)) status = EXIT_FAULT;
  }
  return status;
}

}  // namespace tool
