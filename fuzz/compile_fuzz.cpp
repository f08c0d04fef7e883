// Compiles arbitrary scripts with arbitrary macro files and player names,
// with and without the prologue, and checks what the engine relies on:
// the code walks record by record with the table's sizes, its strings end
// at their lengths, jump targets are 0 or record starts, flag addresses
// belong to live flags, it fits the 2 MiB buffer, and the result is null
// exactly when an error was counted.
//
// With a listener attached (bit 2) every place it is given must lie inside
// its line of the script, as an editor takes it.
//
// Input: one options byte (bit 0: a ".scz" name, bit 1: a macro file,
// bit 2: a listener),
// then script NUL macro file NUL first name NUL second name.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/code.h"
#include "core/disasm.h"
#include "core/report.h"
#include "fuzz_support.h"

namespace {
const std::string *g_script;

FILE *OpenScript(const char *, void *info) {
  uint32_t length = static_cast<uint32_t>(g_script->size());
  memcpy(static_cast<char *>(info) + 36, &length, 4);
  // fmemopen refuses an empty buffer: hand out one NUL and a length of 0.
  static char empty[1];
  return length ? fmemopen(const_cast<char *>(g_script->data()), length, "rb") : fmemopen(empty, 1, "rb");
}

// The length of each line as the reader splits the text: at a line feed
// that does not follow a lead byte, up to the first NUL.
std::vector<size_t> LineLengths(const std::string &text) {
  std::vector<size_t> out;
  size_t start = 0, i = 0;
  for (; i < text.size() && text[i]; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) && i + 1 < text.size() && text[i + 1]) {
      ++i;
    } else if (c == '\n') {
      out.push_back(i - start);
      start = i + 1;
    }
  }
  out.push_back(i - start);
  return out;
}

struct SpanCheck : CompileListener {
  std::vector<size_t> lengths;
  void At(ReportSpan s) {
    if (s.file != REPORT_SCRIPT || s.line < 0 || s.column < 0) return;
    if (static_cast<size_t>(s.line) >= lengths.size() || s.length < 0 ||
        static_cast<size_t>(s.column) + static_cast<size_t>(s.length) > lengths[static_cast<size_t>(s.line)])
      Fuzz_Fail("span outside its line", std::to_string(s.line) + ":" + std::to_string(s.column) + "+" +
                                             std::to_string(s.length));
  }
  void Diagnostic(const DiagnosticRecord &d) override { At(d.span); }
  void LabelDefined(const char *, ReportSpan at, int32_t) override { At(at); }
  void LabelReferenced(const LabelRefReport &r) override { At(r.at); }
  void ScriptReferenced(const ScriptRefReport &r) override {
    At(r.at);
    At(r.labelAt);
  }
  void MacroUsed(const char *, ReportSpan at, const char *) override { At(at); }
  void FlagUsed(const char *, ReportSpan at, FlagAccess) override { At(at); }
  void TextLine(const TextReport &r) override { At(r.at); }
  void AssetNamed(AssetKind, const char *, ReportSpan at) override { At(at); }
  void CommandSeen(int32_t, ReportSpan at) override { At(at); }
  void TokenSeen(SeenKind, ReportSpan at) override { At(at); }
};

void Check(const uint8_t *result, const Fuzz_Messages &messages) {
  if ((result == nullptr) != (messages.counted > 0))
    Fuzz_Fail("result and counted errors disagree", std::to_string(messages.counted));
  if (result && result != ScenarioCode_GetScenarioCodeMemory()) Fuzz_Fail("result is not the code buffer");
  if (messages.longest > 1023) Fuzz_Fail("message longer than its buffer");
  int32_t size = ScenarioCode_GetSize();
  if (size < 0 || size > CODE_BUFFER_SIZE) Fuzz_Fail("code size out of range", std::to_string(size));
  Fuzz_LiveFlags live;
  live.Collect();
  char error[256] = "";
  if (!Disasm_Walk(ScenarioCode_GetScenarioCodeMemory(), size, nullptr, nullptr, error, sizeof error,
                   Fuzz_IsLiveFlag, &live))
    Fuzz_Fail("code does not verify:", error);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  Fuzz_Setup();
  Scenac_SetArchive(OpenScript, [](FILE *f) { return fclose(f); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  uint8_t options = data[0];
  std::vector<std::string> parts = Fuzz_Split(data + 1, size - 1, 4);
  parts.resize(4);
  g_script = &parts[0];
  const char *scenario = options & 1 ? "fuzz.scz" : "fuzz.txt";
  const char *macroName = "missing.mac";
  if (options & 2) {
    Fuzz_WriteFile("fuzz.mac", reinterpret_cast<const uint8_t *>(parts[1].data()), parts[1].size());
    macroName = "fuzz.mac";
  }

  Flag_Init();
  for (const char *name : {"a", "b", "flag", "g_a"}) Flag_Add(name);
  ReadManager_SystemOpen();
  Name_Set(parts[2].c_str(), 1);
  Name_Set(parts[3].c_str(), 0);
  // A scrambled script's places are in its unscrambled text: not checked.
  SpanCheck spans;
  bool listen = (options & 4) && !(options & 1);
  if (listen) spans.lengths = LineLengths(parts[0]);
  Compile_SetListener(listen ? &spans : nullptr);
  Fuzz_Messages messages;
  for (int prologue = 0; prologue < 2; ++prologue) {
    Label_Init();
    messages = Fuzz_Messages();
    Fuzz_CollectMessages(&messages);
    Check(Compile_Create(scenario, macroName, prologue), messages);
  }
  Compile_SetListener(nullptr);
  Error_SetCallbackFunc(nullptr, nullptr);
  Fuzz_Shutdown();
  return 0;
}
