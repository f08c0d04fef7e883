// The warnings the library cannot give, found by reading the script and the
// macro file the way the preprocessor and lexer do. They never change the
// code or the library's messages.
#pragma once
#include <string>
#include <vector>

#include "diagnostics.h"

namespace tool {

struct MacroScan {
  int definitions = 0;        // definitions the library will add
  std::vector<int> noEquals;  // lines of definitions without "="
  struct Twice {
    std::string name;  // UTF-8
    int line, firstLine;
  };
  std::vector<Twice> twice;  // names defined again (the first wins)
};
// text: the macro file in CP932.
MacroScan ScanMacros(const std::string &text);

struct ScriptScan {
  struct Named {
    std::string name;  // CP932, as written
    int line;
  };
  std::vector<Named> labels;  // label lines
  std::vector<Named> jumps;   // names on lines that hold a jump command
  std::vector<Named> ats;     // "@" references (the name after "@")
};
// text: the script in CP932.
ScriptScan ScanScript(const std::string &text);

// A label as the library's table holds it after the compile.
struct LabelEntry {
  std::string name;  // CP932
  int32_t address;
};

// Reports macro names defined twice in the macro file.
void WarnMacros(Diagnostics *d, const MacroScan &m);
// Reports "@" references the preprocessor leaves in the text, which happens
// when there is no macro list (no readable macro file or no definition).
void WarnUnexpanded(Diagnostics *d, const ScriptScan &s, const MacroScan *macros);
// Reports jumps to labels that no line defines, and labels nothing jumps to.
// targets: the code positions the jump records of the code hold.
void WarnLabels(Diagnostics *d, const ScriptScan &s, const std::vector<LabelEntry> &labels,
                const std::vector<uint32_t> &targets);

}  // namespace tool
