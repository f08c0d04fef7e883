// Scenario code in words: the listing (text or JSON) and the verifier, both
// driven by the library's opcode table.
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "core/disasm.h"

namespace tool {

// Label names (UTF-8) by code position, for annotating jump targets.
using LabelMap = std::multimap<uint32_t, std::string>;

// Prints code[0..size) one record a line, or as a JSON array. Returns true
// when the code is structurally sound; else prints the fault, naming file.
bool PrintListing(const std::string &file, const uint8_t *code, int32_t size, bool json,
                  const LabelMap *labels);
// Checks the structure; on a fault fills *error and returns false.
bool VerifyCode(const uint8_t *code, int32_t size, std::string *error, int *records);
// A walk's fault in the user's language: "offset N: what is wrong".
std::string FaultText(const DisasmFailure &failure);
// The code positions that jump records (&GOTO, &JUMP, &CJUMP) refer to.
void CollectJumpTargets(const uint8_t *code, int32_t size, std::multimap<uint32_t, int> *targets);

}  // namespace tool
