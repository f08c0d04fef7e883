// Diagnostics in the form editors and CI read: the library's messages and
// the tool's own warnings become FILE:LINE: error|warning: TEXT and
// FILE: note: TEXT lines, in UTF-8, on standard error.
#pragma once
#include <string>
#include <vector>

namespace tool {

struct Diagnostics {
  std::string script;  // the script's name as the user gave it
  std::string macro;   // the macro file's name as the user gave it
  bool raw = false;    // print the library's messages unchanged
  bool werror = false;
  bool quiet = false;  // leave out the routine notices (success, the closing error count)
  int errors = 0;    // counted errors the library reported
  int warnings = 0;  // the tool's own warnings
  // Lines (1-based) of macro definitions that lack "=", in file order: the
  // library reports those with line 0, so they are placed here.
  std::vector<int> macroNoEquals;
  size_t macroNoEqualsSeen = 0;
};

// Shows one of the library's messages (the callback's exact bytes).
void Diag_Library(Diagnostics *d, const std::string &message);
// A warning of the tool's own; line 0 leaves the line out. With werror it
// is printed as an error.
void Diag_Warning(Diagnostics *d, const std::string &file, int line, const std::string &text);
// An error of the tool's own about a position in an input file.
void Diag_Error(const std::string &file, int line, int column, const std::string &text);

}  // namespace tool
