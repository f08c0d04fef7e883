#include "compile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "diagnostics.h"
#include "listing.h"
#include "platform/cp932.h"
#include "savedata.h"
#include "scenac.h"
#include "tool.h"
#include "warnings.h"

namespace tool {
namespace {
// The script as the library is to read it, served through the archive hook.
struct Served {
  std::string name;
  std::vector<char> bytes;  // the text and one NUL past its length
  size_t length = 0;
} g_served;

FILE *ServeOpen(const char *name, void *info) {
  if (!name || g_served.name != name) return nullptr;
  // fmemopen wants at least one byte, hence the NUL past the length.
  FILE *f = fmemopen(g_served.bytes.data(), g_served.bytes.size(), "rb");
  if (!f) return nullptr;
  unsigned char *block = static_cast<unsigned char *>(info);
  memset(block, 0, 48);
  uint32_t n = static_cast<uint32_t>(g_served.length);
  for (int i = 0; i < 4; ++i) block[36 + i] = static_cast<unsigned char>(n >> (8 * i));
  return f;
}

int ServeClose(FILE *stream) { return fclose(stream); }

void Serve(const std::string &name, const std::string &bytes) {
  g_served.name = name;
  g_served.bytes.assign(bytes.begin(), bytes.end());
  g_served.bytes.push_back('\0');
  g_served.length = bytes.size();
  Scenac_SetArchive(ServeOpen, ServeClose);
}

// Text of a file in CP932 after the encoding rule; false after reporting
// an unconvertible character. *was tells which encoding was taken.
bool ToLibraryText(const std::string &file, const std::string &bytes, Encoding requested, std::string *out) {
  if (Resolve(requested, bytes) == Encoding::SJIS) {
    *out = bytes;
    return true;
  }
  ConvertFault fault;
  if (Utf8ToCp932(bytes, out, &fault)) return true;
  Diag_Error(file, fault.line, fault.column, "character \"" + fault.character + "\" " + fault.reason);
  return false;
}

// The script's text; a .scz script is unscrambled for the conversion and
// scrambled again with its own key, so the library sees the form it expects.
bool ScriptText(const CompileOptions &o, const std::string &raw, std::string *sjis, std::string *plain) {
  if (HasExtension(o.script, ".scz") && raw.size() < 3) {
    *sjis = *plain = raw;  // too short to be scrambled: the library reads it as it is
    return true;
  }
  if (!HasExtension(o.script, ".scz")) {
    if (!ToLibraryText(o.script, raw, o.encoding, sjis)) return false;
    *plain = *sjis;
    return true;
  }
  bool clean = false;
  std::string text = Unscramble(raw, &clean);
  if (!clean) {
    *sjis = raw;  // not the tool's trailer form: hand it over as it is
    *plain = text;
    return true;
  }
  if (!ToLibraryText(o.script, text, o.encoding, plain)) return false;
  *sjis = Scramble(*plain, static_cast<unsigned char>(raw.back()));
  return true;
}

std::vector<LabelEntry> *g_labels;
int LabelCollector(const char *name, int32_t address) {
  g_labels->push_back({name ? name : "", address});
  return 1;
}

// A damaged save file is refused before the library reads it.
bool SoundFlagFile(const std::string &file) {
  std::string bytes, why;
  if (!ReadFile(file, &bytes)) return FileError("cannot read flag file", file), false;
  if (CheckFlagFile(bytes, &why)) return true;
  fprintf(stderr, "%s: error: damaged save file: %s\n", file.c_str(), why.c_str());
  return false;
}

bool Preload(const CompileOptions &o) {
  Flag_Init();
  for (const std::string *file : {&o.flags, &o.globalFlags})
    if (!file->empty() && !SoundFlagFile(*file)) return false;
  if (!o.flags.empty()) {
    FILE *f = fopen(o.flags.c_str(), "rb");
    if (!f) return FileError("cannot read flag file", o.flags), false;
    Flag_Load(f);
    fclose(f);
  }
  if (!o.globalFlags.empty()) {
    int fd = open(o.globalFlags.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return FileError("cannot read global flag file", o.globalFlags), false;
    Flag_GlobalLoad(fd);
    close(fd);
  }
  for (int which : {1, 0}) {
    const std::string &name = which ? o.name1 : o.name2;
    if (name.empty()) continue;
    std::string sjis = ToCp932(name);
    if (sjis.empty()) {
      fprintf(stderr, "scenac: error: the player name \"%s\" has no Shift_JIS (CP932) form\n", name.c_str());
      return false;
    }
    Name_Set(sjis.c_str(), which);
  }
  return true;
}

// The macro file as the library is to read it: a UTF-8 file is converted to
// a CP932 copy in the private folder. Empty result: reported, give up.
bool PrepareMacro(const CompileOptions &o, const std::string &tempDir, std::string *libraryName,
                  MacroScan *scan, bool *read) {
  *libraryName = o.macro;
  std::string bytes;
  *read = ReadFile(o.macro, &bytes);
  if (!*read) return true;  // the library gives its notice and compiles without macros
  std::string sjis;
  if (!ToLibraryText(o.macro, bytes, o.encoding, &sjis)) return false;
  *scan = ScanMacros(sjis);
  if (sjis == bytes) return true;
  *libraryName = tempDir + "/macro.mac";
  if (!WriteFileAtomic(*libraryName, sjis)) return FileError("cannot write", *libraryName), false;
  return true;
}

// The compile registers its scenario with the read manager, which must be
// open; opened from the empty private folder it does not read a label.dat
// that happens to lie in the current folder.
void OpenEmptyReadMarks(const std::string &emptyDir) {
  int here = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  bool moved = here >= 0 && chdir(emptyDir.c_str()) == 0;
  ReadManager_SystemOpen();
  if (moved && fchdir(here) != 0) perror("scenac: cannot return to the current folder");
  if (here >= 0) close(here);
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
LabelMap LabelNames(const std::vector<LabelEntry> &labels, const ScriptScan &scan) {
  LabelMap map;
  bool pending = false;
  for (const LabelEntry &l : labels) {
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

int RunCompile(const CompileOptions &o) {
  std::string raw;
  if (!ReadFile(o.script, &raw)) return FileError("cannot read", o.script);
  std::string sjis, plain;
  if (!ScriptText(o, raw, &sjis, &plain)) return EXIT_FAULT;

  Diagnostics d;
  d.script = o.script;
  d.macro = o.macro;
  d.raw = o.raw;
  d.werror = o.werror;
  std::string tempDir = MakeTempDir();
  if (tempDir.empty()) return FileError("cannot make a temporary folder in", "$TMPDIR");
  std::string macroName;
  MacroScan macros;
  bool macroRead = false;
  if (!o.macro.empty() && !PrepareMacro(o, tempDir, &macroName, &macros, &macroRead)) {
    RemoveTree(tempDir);
    return EXIT_FAULT;
  }
  d.macroNoEquals = macros.noEquals;
  if (!Preload(o)) {
    RemoveTree(tempDir);
    return EXIT_USAGE;
  }
  Label_Init();
  OpenEmptyReadMarks(tempDir);
  Serve(o.script, sjis);
  Diag_Attach(&d);
  const uint8_t *code =
      Compile_Create(o.script.c_str(), macroName.empty() ? nullptr : macroName.c_str(), o.prologue ? 1 : 0);
  Diag_Attach(nullptr);
  Scenac_SetArchive(nullptr, nullptr);
  RemoveTree(tempDir);

  const uint8_t *memory = ScenarioCode_GetScenarioCodeMemory();
  int32_t size = ScenarioCode_GetSize();
  std::vector<LabelEntry> labels;
  g_labels = &labels;
  Label_Enum(LabelCollector);
  ScriptScan scan = ScanScript(plain);
  if (macroRead) WarnMacros(&d, macros);
  WarnUnexpanded(&d, scan, macroRead ? &macros : nullptr);
  WarnLabels(&d, scan, labels, JumpTargets(memory, size));
  bool failed = !code || (o.werror && d.warnings > 0);
  if (o.werror && d.warnings > 0)
    fprintf(stderr, "%s: note: %d warning%s treated as errors (-Werror)\n", o.script.c_str(), d.warnings,
            d.warnings == 1 ? "" : "s");

  int status = failed ? EXIT_FAULT : EXIT_CLEAN;
  if (!failed && !o.output.empty() &&
      !WriteFileAtomic(o.output,
                       std::string(reinterpret_cast<const char *>(code), static_cast<size_t>(size))))
    status = FileError("cannot write", o.output);
  if (!failed && (o.listing || o.json)) {
    LabelMap names = LabelNames(labels, scan);
    if (!PrintListing(o.script, code, size, o.json, &names)) status = EXIT_FAULT;
  }
  Label_Delete();
  ReadManager_SystemClose();
  Flag_Release();
  Name_Release();
  return status;
}

}  // namespace tool
