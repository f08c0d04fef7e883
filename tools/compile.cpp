#include "compile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <vector>

#include "core/message_ids.h"
#include "diagnostics.h"
#include "i18n.h"
#include "input.h"
#include "listing.h"
#include "model/checks.h"
#include "model/hints.h"
#include "model/model.h"
#include "platform/cp932.h"
#include "platform/lowmem.h"
#include "savedata.h"
#include "scenac.h"
#include "tool.h"
#include "translation.h"

namespace tool {
namespace {
bool Checked(const std::string &file, InputText in, std::string *out, Reporter *report) {
  for (const InputFault &f : in.faults) {
    model::Diagnostic d;
    d.file = file;
    d.pos = {f.line - 1, f.column - 1, 0};  // a column in characters already: no text is given for it
    d.message = f.message;
    report->Add(d);
  }
  if (in.moreFaults) {
    model::Diagnostic d;
    d.severity = model::Diagnostic::Note;
    d.file = file;
    d.message = tr("{1} more faults not shown", in.moreFaults);
    report->Add(d);
  }
  if (!in.ok()) return false;
  *out = std::move(in.text);
  return true;
}
}  // namespace

// Text of a file in CP932 after the checks of CheckInput; false after
// reporting every fault found.
bool ToLibraryText(const std::string &file, const std::string &bytes, Encoding requested, std::string *out,
                   Reporter *report) {
  return Checked(file, CheckInput(bytes, requested), out, report);
}

bool ToLibraryText(const std::string &file, std::string &&bytes, Encoding requested, std::string *out,
                   Reporter *report) {
  return Checked(file, CheckInput(std::move(bytes), requested), out, report);
}

// The script's text; a .scz script is unscrambled for the conversion and
// scrambled again with its own key, so the library sees the form it expects.
bool ScriptText(const CompileOptions &o, const std::string &raw, std::string *sjis, std::string *plain,
                Reporter *report) {
  if (!HasExtension(o.script, ".scz") || raw.size() < 3) {
    // Too short to be scrambled, the library reads a short .scz as it is.
    if (!ToLibraryText(o.script, raw, o.encoding, sjis, report)) return false;
    *plain = *sjis;
    return true;
  }
  bool clean = false;
  std::string text = Unscramble(raw, &clean);
  if (!ToLibraryText(o.script, text, o.encoding, plain, report)) return false;
  if (clean) {
    *sjis = Scramble(*plain, static_cast<unsigned char>(raw.back()));
    return true;
  }
  // Not the tool's trailer form: its last two bytes are text, so only a
  // file the library can take as it is can be handed over.
  if (*plain != text) {
    model::Diagnostic d;
    d.file = o.script;
    d.message =
        tr("a scrambled script whose trailer is not NUL and its key must be Shift_JIS; "
           "unscramble it, or scramble it again with scenac scramble");
    report->Add(d);
    return false;
  }
  *sjis = raw;
  return true;
}

namespace {

// A damaged save file is refused before the library reads it.
bool SoundFlagFile(const std::string &file) {
  std::string bytes, why;
  if (!ReadFile(file, &bytes)) return FileError("cannot read flag file", file), false;
  if (CheckFlagFile(bytes, &why)) return true;
  fprintf(stderr, "%s\n", tr("{1}: error: damaged save file: {2}", file, why).c_str());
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
      fprintf(stderr, "%s\n",
              tr("scenac: error: the player name \"{1}\" has no Shift_JIS (CP932) form", name).c_str());
      return false;
    }
    (which ? in->name1 : in->name2) = sjis;
  }
  return true;
}

// The macro file as the library is to read it, in CP932. false: reported
// (*read tells whether the file could be read at all), give up.
bool PrepareMacro(const CompileOptions &o, model::CompileInput *in, bool *read, Reporter *report) {
  in->macroFile = o.macro;
  MacroCache *cache = o.macroCache;
  if (!cache) {
    std::string bytes;
    *read = ReadFile(o.macro, &bytes);
    if (!*read) {
      // A mistyped name would leave every macro reference as text.
      FileError("cannot read macro file", o.macro);
      return false;
    }
    if (!ToLibraryText(o.macro, std::move(bytes), o.encoding, &in->macroText, report)) return false;
    in->hasMacroText = true;
    return true;
  }
  if (!cache->filled) {
    std::string bytes;
    cache->filled = true;
    cache->read = ReadFile(o.macro, &bytes);
    cache->error = errno;
    Reporter checks(o.out);
    if (cache->read) cache->sound = ToLibraryText(o.macro, std::move(bytes), o.encoding, &cache->text, &checks);
    cache->faults = checks.TakeAll();
  }
  *read = cache->read;
  if (!cache->read) {
    errno = cache->error;
    FileError("cannot read macro file", o.macro);
    return false;
  }
  for (const model::Diagnostic &d : cache->faults) report->Add(d);
  if (!cache->sound) return false;
  in->macroText = cache->text;
  in->hasMacroText = true;
  return true;
}

// Names by address for the listing.
LabelMap LabelNames(const model::ScriptIndex &index) {
  LabelMap map;
  for (const model::LabelDef &l : index.labels) map.emplace(static_cast<uint32_t>(l.codeOffset), Cp932ToUtf8(l.name.raw));
  return map;
}

// The library's diagnostics with their hints; the notice about a missing
// macro file only when one was asked for.
void LibraryDiagnostics(const CompileOptions &o, model::CompileResult *r, std::vector<model::Diagnostic> *out) {
  model::Hinter hints(*r);
  for (model::Diagnostic &d : r->diagnostics) {
    if (o.macro.empty() && d.messageId == MSG_NO_MACRO_FILE_ID) continue;
    if (d.severity == model::Diagnostic::Error) d.notes = hints.For(d);
    out->push_back(std::move(d));
  }
  r->diagnostics.clear();
}

// The tool's own checks under the -W settings.
void CheckDiagnostics(const CompileOptions &o, const model::CompileInput &in, const model::CompileResult &r,
                      bool macroRead, std::vector<model::Diagnostic> *out) {
  model::CheckInput c{&r, o.script, o.macro, macroRead, in.name1, in.name2, o.labelsUsedElsewhere};
  model::RuleSettings rules = o.rules;
  std::string ignored;
  if (o.werror) rules.Apply("-Werror", &ignored);
  model::Check(c, rules, out);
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
  Output out = o.out;
  out.quiet = out.quiet || o.quiet;
  Reporter report(out);
  int status = CompileAndReport(o, &report, facts);
  if (facts) {
    facts->errors = report.Errors();
    facts->warnings = report.Warnings();
  }
  report.Flush();
  return status;
}

namespace {
// Once a process: the flag table could not have its fixed place.
void NotePlacement(const std::string &script, Reporter *report) {
  static bool noted = false;
  if (noted || LowRegion_PlacedAtBase()) return;
  noted = true;
  model::Diagnostic d;
  d.severity = model::Diagnostic::Note;
  d.file = script;
  char base[32];
  snprintf(base, sizeof base, "0x%08lX", static_cast<unsigned long>(FLAG_TABLE_BASE));
  d.message =
      tr("the flag table could not be placed at {1} (taken in this process), so the flag addresses in "
         "this code differ from run to run",
         base);
  report->Add(d);
}

// The compile proper; the code goes to file when it succeeds.
int CompileInto(const CompileOptions &o, Reporter *report, CompileFacts *facts, OutputFile *file) {
  std::string read;
  if (!o.bytes && !ReadFile(o.script, &read)) return FileError("cannot read", o.script);
  const std::string &raw = o.bytes ? *o.bytes : read;
  model::CompileInput in;
  in.script = o.script;
  in.hasText = true;
  // A script read as it is needs no second copy for the report: its text
  // goes there once the compile is done with it.
  bool scrambled = HasExtension(o.script, ".scz") && raw.size() >= 3;
  std::string plain;
  // Bytes this compile read itself are read again only by a translation:
  // otherwise they are handed over.
  bool keepRaw = o.bytes || !o.translation.empty();
  if (scrambled ? !ScriptText(o, raw, &in.text, &plain, report)
      : keepRaw ? !ToLibraryText(o.script, raw, o.encoding, &in.text, report)
                : !ToLibraryText(o.script, std::move(read), o.encoding, &in.text, report))
    return EXIT_FAULT;
  if (facts) facts->read = true;
  bool ownPlain = scrambled || !o.translation.empty();
  if (!scrambled && ownPlain) plain = in.text;
  in.prologue = o.prologue;
  bool macroRead = false;
  if (!o.macro.empty() && !PrepareMacro(o, &in, &macroRead, report)) return macroRead ? EXIT_FAULT : EXIT_USAGE;
  if (!PrepareState(o, &in)) return EXIT_USAGE;
  in.registerFlags = o.registerFlags;
  if (!o.translation.empty()) {
    int status = ApplyTranslation(o, raw, in, &in.text, &plain, report);
    if (status != EXIT_CLEAN) return status;
  }

  // A compile whose index nobody is given keeps only what its diagnostics
  // and checks read, and writes its code from the library's buffer.
  if (!facts && !o.printIndex) in.collect = model::Collect::ForChecks();
  if (o.collect) in.collect = *o.collect;
  in.textPieces = o.textPieces;
  in.releaseStores = !o.processEnds && !o.leaveStores;
  model::CompileResult r = model::Compile(in);
  report->SetSource(o.script, ownPlain ? std::move(plain) : std::move(in.text));
  if (in.hasMacroText) report->SetSource(o.macro, std::move(in.macroText));
  if (!r.fault.empty()) return fprintf(stderr, "%s\n", tr("scenac: error: {1}", r.fault).c_str()), EXIT_USAGE;
  NotePlacement(o.script, report);
  // The library's diagnostics and the checks' go to the report as one list.
  std::vector<model::Diagnostic> found;
  if (o.raw) {
    for (const std::string &m : r.messages) fprintf(stderr, "%s\n", m.c_str());
  } else {
    LibraryDiagnostics(o, &r, &found);
  }
  CheckDiagnostics(o, in, r, macroRead, &found);
  report->Add(std::move(found));
  if (o.printIndex) printf("%s\n", model::ToJson(r.index).dump(2).c_str());
  bool failed = !r.ok || report->Errors() > 0;

  const uint8_t *code = in.collect.code ? r.code.data() : ScenarioCode_GetScenarioCodeMemory();
  int32_t codeSize = in.collect.code ? static_cast<int32_t>(r.code.size()) : ScenarioCode_GetSize();
  int status = failed ? EXIT_FAULT : EXIT_CLEAN;
  if (!failed && !o.output.empty() &&
      !(WriteAll(file->fd(), code, static_cast<size_t>(codeSize)) && file->Commit(o.sync)))
    status = FileError("cannot write", o.output);
  if (!failed && (o.listing || o.json)) {
    LabelMap names = LabelNames(r.index);
    if (!PrintListing(o.script, code, codeSize, o.json, &names)) status = EXIT_FAULT;
  }
  if (facts) {
    facts->codeSize = static_cast<size_t>(codeSize);
    std::string why;
    if (!failed && o.countRecords) VerifyCode(code, codeSize, &why, &facts->records);
    facts->written = !failed && !o.output.empty() && status == EXIT_CLEAN;
    facts->addedFlags = std::move(r.addedFlags);
    facts->index = std::move(r.index);
  }
  return status;
}

}  // namespace

int CompileAndReport(const CompileOptions &o, Reporter *report, CompileFacts *facts) {
  if (o.output == "-" && (o.listing || o.json)) {
    fprintf(stderr, "%s\n",
            tr("scenac: error: -o - writes the code to standard output, where --listing and --json go too"));
    return EXIT_USAGE;
  }
  // An output that is not there yet is none of the inputs.
  struct stat there;
  if (!o.output.empty() && o.output != "-" && stat(o.output.c_str(), &there) == 0) {
    const std::pair<const std::string *, const char *> inputs[] = {{&o.script, N_("script")},
                                                                   {&o.macro, N_("macro file")},
                                                                   {&o.flags, N_("flag file")},
                                                                   {&o.globalFlags, N_("global flag file")}};
    for (const auto &input : inputs)
      if (!input.first->empty() && SameFile(o.output, *input.first))
        return RefuseSameFile(o.output, *input.first, input.second);
  }
  // Opened first, so a place that cannot be written is known before the
  // compile, and a signal meanwhile finds the temporary file to remove.
  OutputFile file;
  if (!o.output.empty() && !file.Open(o.output)) return FileError("cannot write", o.output);
  int status = CompileInto(o, report, facts, &file);
  if (status != EXIT_CLEAN && !o.output.empty()) {
    file.Abandon();
    if (file.RemoveStale()) {
      model::Diagnostic d;
      d.severity = model::Diagnostic::Note;
      d.file = o.script;
      d.message =
          tr("removed {1}, the code of an earlier compile, so that it cannot pass for this one's", o.output);
      report->Add(d);
    }
  }
  return status;
}

}  // namespace tool
