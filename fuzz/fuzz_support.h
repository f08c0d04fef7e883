// What every fuzz target shares: a private working folder, quiet debug and
// log output, message counting, the engine's shutdown sequence, and the
// live-flag oracle the verifier asks about flag addresses.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/opcodes.h"
#include "scenac.h"

// Makes a fresh temporary folder the current directory (once per process)
// and silences debug and log output. Call from LLVMFuzzerInitialize.
void Fuzz_Setup();

// Messages of the last run: all of them, and how many were counted errors
// (a decimal line number followed by a full-width space).
struct Fuzz_Messages {
  int total = 0;
  int counted = 0;
  size_t longest = 0;
};
// Installs the message callback collecting into messages; then, for each
// message, calls also(user) when given.
void Fuzz_CollectMessages(Fuzz_Messages *messages, void (*also)(void *) = nullptr, void *user = nullptr);

// Writes bytes to a file of the working folder; aborts when it cannot.
void Fuzz_WriteFile(const char *name, const uint8_t *data, size_t size);
// An operating-system handle reading exactly bytes (a memory file).
ScenacHandle Fuzz_ReadHandle(const uint8_t *data, size_t size);
// A memory file open for writing, and what was written to it (closes it).
ScenacHandle Fuzz_WriteHandle();
std::string Fuzz_TakeWritten(ScenacHandle handle);

// The engine's shutdown: read marks, flags, labels, names.
void Fuzz_Shutdown();

// The addresses of every live flag's value cell and name copy, for the
// verifier's flag check (pass the set as user value).
struct Fuzz_LiveFlags {
  std::vector<uintptr_t> cells;
  std::vector<uintptr_t> names;
  void Collect();  // from the open flag table
};
bool Fuzz_IsLiveFlag(void *user, uint32_t address, FieldType type);

// Splits data at NUL bytes into at most max pieces (the last takes the rest).
std::vector<std::string> Fuzz_Split(const uint8_t *data, size_t size, size_t max);

// Stops the process with a message: the fuzzer records it as a crash.
[[noreturn]] void Fuzz_Fail(const char *what, const std::string &detail = "");
