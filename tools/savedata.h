// Save data in words or JSON: flag files, global flag files, read marks.
#pragma once
#include <string>

namespace tool {

int RunFlagsShow(const std::string &file, bool global, bool json);
// from: a JSON object of flag names and 32-bit values ("-" reads standard input).
int RunFlagsWrite(const std::string &file, const std::string &from, bool global);
int RunMarksShow(const std::string &file, bool json);
// Whether bytes have the structure of a flag file (both kinds share it);
// else the first fault, with its offset, in *error.
bool CheckFlagFile(const std::string &bytes, std::string *error);

}  // namespace tool
