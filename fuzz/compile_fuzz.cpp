// Compiles arbitrary scripts with arbitrary macro files and player names,
// with and without the prologue, and checks what the engine relies on:
// the code walks record by record with the table's sizes, its strings end
// at their lengths, jump targets are 0 or record starts, flag addresses
// belong to live flags, it fits the 2 MiB buffer, and the result is null
// exactly when an error was counted.
//
// With a listener attached (bit 2) every place it is given must lie inside
// its line of the script or the macro file, as an editor takes it; it is
// told only what it asked for; and the code is the same as a compile
// without a listener writes.
//
// Input: one options byte (bit 0: a ".scz" name, bit 1: a macro file,
// bit 2: a listener, bit 3: a byte of ReportWants follows, else it wants
// everything, bit 4: the listener lets go of itself at its first diagnostic,
// bit 5: it is set only from the message callback, at the compile's first
// message),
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

// The macro file's lines: split at every line feed, up to the first NUL.
std::vector<size_t> MacroLineLengths(const std::string &text) {
  std::vector<size_t> out;
  size_t start = 0, i = 0;
  for (; i < text.size() && text[i]; ++i)
    if (text[i] == '\n') {
      out.push_back(i - start);
      start = i + 1;
    }
  out.push_back(i - start);
  return out;
}

struct SpanCheck : CompileListener {
  std::vector<size_t> lengths, macroLengths;
  uint32_t wants = REPORT_WANTS_ALL;
  bool letGo = false;  // lets go of itself at its first diagnostic
  bool gone = false;   // it did, in this compile: a host may have freed it
  bool late = false;   // set at the compile's first message
  bool set = false;    // it was, in this compile
  size_t pieceBytes = 0;
  uint32_t Wants() const override { return wants; }
  void Live(const char *hook) {
    if (gone) Fuzz_Fail("a listener that let go was told:", hook);
  }
  void Asked(uint32_t kind, const char *hook) {
    if (!(wants & kind)) Fuzz_Fail("a report that was not asked for:", hook);
  }
  void At(ReportSpan s) {
    if (s.line < 0 || s.column < 0) return;
    const std::vector<size_t> &lines = s.file == REPORT_SCRIPT ? lengths : macroLengths;
    if (static_cast<size_t>(s.line) >= lines.size() || s.length < 0 ||
        static_cast<size_t>(s.column) + static_cast<size_t>(s.length) > lines[static_cast<size_t>(s.line)])
      Fuzz_Fail("span outside its line", std::to_string(s.line) + ":" + std::to_string(s.column) + "+" +
                                             std::to_string(s.length));
  }
  void Diagnostic(const DiagnosticRecord &d) override {
    Live("Diagnostic");
    At(d.span);
    if (!letGo) return;
    gone = true;
    Compile_SetListener(nullptr);
  }
  void LabelDefined(const char *, ReportSpan at, int32_t) override {
    Live("LabelDefined");
    At(at);
  }
  void LabelReferenced(const LabelRefReport &r) override {
    Live("LabelReferenced");
    At(r.at);
  }
  void ScriptReferenced(const ScriptRefReport &r) override {
    Live("ScriptReferenced");
    At(r.at);
    At(r.labelAt);
  }
  void MacroDefined(const char *, const char *, ReportSpan nameAt) override {
    Live("MacroDefined");
    At(nameAt);
  }
  void MacroUsed(const char *, ReportSpan at, const char *expansion) override {
    Live("MacroUsed");
    if (expansion) Asked(REPORT_WANTS_EXPANDED_MACROS, "MacroUsed");
    At(at);
  }
  void FlagUsed(const char *, ReportSpan at, FlagAccess) override {
    Live("FlagUsed");
    At(at);
  }
  void TextLine(const TextReport &r) override {
    Live("TextLine");
    if (!r.speaker) Asked(REPORT_WANTS_NARRATION, "TextLine");
    if (r.pieceCount) Asked(REPORT_WANTS_TEXT_PIECES, "TextReport::pieces");
    // Each piece must end inside the code: reading it through shows one that does not.
    for (int32_t i = 0; i < r.pieceCount; ++i) pieceBytes += strlen(r.pieces[i]);
    At(r.at);
  }
  void AssetNamed(AssetKind, const char *, ReportSpan at) override {
    Live("AssetNamed");
    Asked(REPORT_WANTS_ASSETS, "AssetNamed");
    At(at);
  }
  void PageEnded(int32_t, int32_t) override {
    Live("PageEnded");
    Asked(REPORT_WANTS_LINES, "PageEnded");
  }
  void CommandSeen(int32_t, ReportSpan at) override {
    Live("CommandSeen");
    if (at.column >= 0) Asked(REPORT_WANTS_COMMAND_PLACES, "CommandSeen's place");
    At(at);
  }
  void LineCode(int32_t, int32_t begin, int32_t end) override {
    Live("LineCode");
    Asked(REPORT_WANTS_LINES, "LineCode");
    if (begin < 0 || begin > end || end > ScenarioCode_GetSize())
      Fuzz_Fail("line code outside the code", std::to_string(begin) + ".." + std::to_string(end));
  }
  void TokenSeen(SeenKind, ReportSpan at) override {
    Live("TokenSeen");
    Asked(REPORT_WANTS_TOKENS, "TokenSeen");
    At(at);
  }
};

// A host may set its listener from the message callback, in the middle of a line.
void SetLate(void *user) {
  SpanCheck *spans = static_cast<SpanCheck *>(user);
  if (spans->set) return;
  spans->set = true;
  Compile_SetListener(spans);
}

int g_flagCount;
int FlagCount() {
  g_flagCount = 0;
  Flag_Enum([](const char *, int32_t) {
    ++g_flagCount;
    return 1;
  });
  return g_flagCount;
}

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
  size_t head = 1;
  SpanCheck spans;
  if (options & 8) {
    if (size < 2) return 0;
    spans.wants = data[head++];
  }
  spans.letGo = options & 16;
  spans.late = options & 32;
  std::vector<std::string> parts = Fuzz_Split(data + head, size - head, 4);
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
  bool listen = (options & 4) && !(options & 1);
  if (listen) {
    spans.lengths = LineLengths(parts[0]);
    spans.macroLengths = MacroLineLengths(parts[1]);
  }
  Fuzz_Messages messages;
  int flagsBefore = 0;
  for (int prologue = 0; prologue < 2; ++prologue) {
    flagsBefore = FlagCount();
    // Set for each compile: one that let go of itself is gone.
    Compile_SetListener(listen && !spans.late ? &spans : nullptr);
    spans.gone = spans.set = false;
    Label_Init();
    messages = Fuzz_Messages();
    Fuzz_CollectMessages(&messages, listen && spans.late ? SetLate : nullptr, &spans);
    Check(Compile_Create(scenario, macroName, prologue), messages);
  }
  Compile_SetListener(nullptr);
  // What a listener is told must not change the code. The flags the last
  // compile registered are there for the next: compared only when it
  // registered none.
  if (listen && flagsBefore == FlagCount()) {
    std::string listened(reinterpret_cast<const char *>(ScenarioCode_GetScenarioCodeMemory()),
                         static_cast<size_t>(ScenarioCode_GetSize()));
    int counted = messages.counted;
    Label_Init();
    messages = Fuzz_Messages();
    Fuzz_CollectMessages(&messages);
    Check(Compile_Create(scenario, macroName, 1), messages);
    std::string plain(reinterpret_cast<const char *>(ScenarioCode_GetScenarioCodeMemory()),
                      static_cast<size_t>(ScenarioCode_GetSize()));
    if (plain != listened || messages.counted != counted)
      Fuzz_Fail("a listener changed the code", std::to_string(listened.size()) + " against " +
                                                    std::to_string(plain.size()) + " bytes");
  }
  Error_SetCallbackFunc(nullptr, nullptr);
  Fuzz_Shutdown();
  return 0;
}
