// scenac extract: what voice producers and translators take from the
// scripts (recording scripts per character, translation tables), derived
// from the compile of each script.
#pragma once
#include <string>
#include <vector>

#include "play.h"

namespace tool {

// scenac extract voice | text.
Subcommand AddExtractCommand(CLI::App &app);

// A sheet name a spreadsheet accepts: at most 31 characters, none of
// []:*?/\, no apostrophe at either end, not empty, and unlike (ignoring
// ASCII case) every name in taken, to which it is added.
std::string SheetName(const std::string &utf8, std::vector<std::string> *taken);

}  // namespace tool
