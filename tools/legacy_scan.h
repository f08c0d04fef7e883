// A scan of the script and macro file standing in for the index entries
// the library does not report yet.
#pragma once
#include <string>
#include <vector>

#include "model/model.h"

namespace tool {

// Fills the labels, label references, macros and unexpanded "@" references
// of r's index (CP932 texts; macro null when no macro file was read).
void FillFromScan(const std::string &script, const std::string *macro, model::CompileResult *r);
// 1-based lines of macro definitions without "=".
std::vector<int> MacroNoEquals(const std::string &macro);

}  // namespace tool
