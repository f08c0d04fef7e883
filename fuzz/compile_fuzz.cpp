// Compiles arbitrary scripts with arbitrary macro files and player names,
// with and without the prologue, and checks what the engine relies on:
// the code walks record by record with the table's sizes, its strings end
// at their lengths, jump targets are 0 or record starts, flag addresses
// belong to live flags, it fits the 2 MiB buffer, and the result is null
// exactly when an error was counted.
//
// Input: one options byte (bit 0: a ".scz" name, bit 1: a macro file),
// then script NUL macro file NUL first name NUL second name.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/code.h"
#include "core/disasm.h"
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
  Fuzz_Messages messages;
  for (int prologue = 0; prologue < 2; ++prologue) {
    Label_Init();
    messages = Fuzz_Messages();
    Fuzz_CollectMessages(&messages);
    Check(Compile_Create(scenario, macroName, prologue), messages);
  }
  Error_SetCallbackFunc(nullptr, nullptr);
  Fuzz_Shutdown();
  return 0;
}
