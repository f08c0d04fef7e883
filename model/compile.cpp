// model::Compile: one library compile with a listener attached, the script
// served from memory, and the library's state stores opened around it.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

#include "core/report.h"
#include "model.h"
#include "model/private.h"
#include "scenac.h"
#include "source/preprocess.h"
#include "state/readmanager.h"
#include "tools/i18n.h"

namespace model {
namespace {

// The script as the library is to read it, served through the archive hook
// from the caller's text itself: a copy of a large script costs more than
// the library's compile of it.
struct Served {
  std::string name;
  const std::string *text = nullptr;
} g_served;

FILE *ServeOpen(const char *name, void *info) {
  if (!name || !g_served.text || g_served.name != name) return nullptr;
  // fmemopen wants at least one byte: the string's own NUL past its length
  // is taken too, and never read as text, the block giving the length.
  const std::string &text = *g_served.text;
  FILE *f = fmemopen(const_cast<char *>(text.c_str()), text.size() + 1, "rb");
  if (!f) return nullptr;
  unsigned char *block = static_cast<unsigned char *>(info);
  memset(block, 0, 48);
  uint32_t n = static_cast<uint32_t>(text.size());
  for (int i = 0; i < 4; ++i) block[36 + i] = static_cast<unsigned char>(n >> (8 * i));
  return f;
}

int ServeClose(FILE *stream) { return fclose(stream); }

void Serve(const std::string &name, const std::string &text) {
  g_served.name = name;
  g_served.text = &text;
  Scenac_SetArchive(ServeOpen, ServeClose);
}

void StopServing() {
  Scenac_SetArchive(nullptr, nullptr);
  g_served = Served();
}

void CollectMessage(const char *message, void *user) {
  static_cast<CompileResult *>(user)->messages.emplace_back(message ? message : "");
}

std::vector<std::string> *g_flags;
int CollectFlag(const char *name, int32_t) {
  g_flags->emplace_back(name ? name : "");
  return 1;
}

std::vector<std::string> FlagNames() {
  std::vector<std::string> names;
  g_flags = &names;
  Flag_Enum(CollectFlag);
  g_flags = nullptr;
  return names;
}

CompileResult *g_table;
int CollectLabel(const char *name, int32_t address) {
  g_table->labelTable.push_back({{Utf8(name), name ? name : ""}, address});
  return 1;
}

bool Preload(const CompileInput &in, std::string *fault) {
  Flag_Init();
  if (const std::string *bad = LoadFlagFiles(in.flagFile, in.globalFlagFile))
    return *fault = bad == &in.flagFile ? tr("cannot read flag file: {1}", *bad)
                                        : tr("cannot read global flag file: {1}", *bad),
           false;
  for (const std::string &name : in.registerFlags) Flag_Add(name.c_str());
  if (!in.name1.empty()) Name_Set(in.name1.c_str(), 1);
  if (!in.name2.empty()) Name_Set(in.name2.c_str(), 0);
  return true;
}

// Line feeds in text, eight bytes at a time: a count a byte at a time cost
// a tenth of what the compile of a script of short lines costs.
size_t LineFeeds(const std::string &text) {
  const uint64_t ones = 0x0101010101010101ull, low = ones * 0x7F;
  const char *p = text.data();
  size_t n = 0, i = 0, size = text.size();
  for (; i + 8 <= size; i += 8) {
    uint64_t w;
    memcpy(&w, p + i, 8);
    uint64_t x = w ^ (ones * '\n');
    // The top bit of each byte of x that is 0, and of no other: adding 0x7F
    // to the low seven bits carries into the top bit unless they are all 0.
    uint64_t zero = ~(((x & low) + low) | x | low);
    n += static_cast<size_t>(((zero >> 7) * ones) >> 56);
  }
  for (; i < size; ++i) n += p[i] == '\n';
  return n;
}

// Room for an entry of each kind a line: most lines give at most one, and
// room never used costs nothing, where growing a vector of many entries
// copies them and touches fresh memory at every doubling.
void ReserveIndex(const CompileInput &in, ScriptIndex *x) {
  if (in.hasMacroText) x->macros.reserve(LineFeeds(in.macroText) + 1);
  if (!in.hasText) return;
  size_t lines = LineFeeds(in.text) + 1;
  x->labels.reserve(lines / 2);
  x->labelRefs.reserve(lines);
  x->macroUses.reserve(lines);
  x->texts.reserve(lines);
  x->flags.reserve(lines / 4);
  x->commands.reserve(lines);
  if (!in.collect.lines) return;
  x->pages.reserve(lines / 2);
  x->lines.reserve(lines);
}
}  // namespace

void ReleaseStores() {
  Label_Delete();
  ReadManager_SystemClose();
  Flag_Release();
  Name_Release();
}

const std::string *LoadFlagFiles(const std::string &flags, const std::string &globalFlags) {
  if (!flags.empty()) {
    FILE *f = fopen(flags.c_str(), "rb");
    if (!f) return &flags;
    Flag_Load(f);
    fclose(f);
  }
  if (!globalFlags.empty()) {
    int fd = open(globalFlags.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return &globalFlags;
    Flag_GlobalLoad(fd);
    close(fd);
  }
  return nullptr;
}

CompileResult Compile(const CompileInput &in) {
  CompileResult r;
  r.index.script = in.script;
  r.index.macroFile = in.macroFile;
  // The macro file's text, when the caller holds it, is parsed where it
  // lies: a copy through a file would cost its pages twice.
  std::string macroName = in.macroFile;
  if (in.hasMacroText) {
    if (macroName.empty()) macroName = "macro";
    Macro_Serve(macroName.c_str(), in.macroText.c_str(), in.macroText.size());
  }
  if (!in.keepStores && !Preload(in, &r.fault)) {
    Macro_Serve(nullptr, nullptr, 0);
    ReleaseStores();
    return r;
  }
  std::vector<std::string> before = FlagNames();
  Label_Init();
  // The compile registers its scenario with the read manager, which must
  // be open; a label.dat in the current folder is none of its business.
  if (!in.keepStores) ReadManager_OpenEmpty();
  if (in.hasText) Serve(in.script, in.text);

  ReserveIndex(in, &r.index);
  Listener listener(in, &r);
  Compile_SetListener(&listener);
  Error_SetCallbackFunc(CollectMessage, &r);
  const uint8_t *code =
      Compile_Create(in.script.c_str(), macroName.empty() ? nullptr : macroName.c_str(), in.prologue ? 1 : 0);
  Error_SetCallbackFunc(nullptr, nullptr);
  Compile_SetListener(nullptr);
  Macro_Serve(nullptr, nullptr, 0);
  StopServing();

  r.ok = code != nullptr;
  if (in.collect.code) {
    const uint8_t *memory = ScenarioCode_GetScenarioCodeMemory();
    r.code.assign(memory, memory + ScenarioCode_GetSize());
  }
  if (in.collect.labelTable) {
    g_table = &r;
    r.labelTable.reserve(r.index.labels.size() + r.index.labelRefs.size());
    Label_Enum(CollectLabel);
    g_table = nullptr;
  }
  std::set<std::string> had(before.begin(), before.end());
  for (std::string &name : FlagNames())
    if (!had.count(name)) r.addedFlags.push_back(std::move(name));
  char first[32], second[32];
  Name_Get(first, second);
  r.heldName1 = first;
  r.heldName2 = second;
  listener.Finish();
  if (!in.keepStores && in.releaseStores) ReleaseStores();
  return r;
}

}  // namespace model
