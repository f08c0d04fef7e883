// The compile subcommand: one script through the library, with encodings,
// editor-friendly diagnostics, the tool's warnings and the listing.
#pragma once
#include <string>

#include "encoding.h"

namespace tool {

struct CompileOptions {
  std::string script;
  std::string macro;
  std::string output;
  std::string name1, name2;
  std::string flags, globalFlags;
  Encoding encoding = Encoding::AUTO;
  bool prologue = false;
  bool listing = false;
  bool json = false;
  bool raw = false;
  bool werror = false;
};

// Returns the exit status.
int RunCompile(const CompileOptions &o);

// The .scz form: every byte XOR key, then the two trailer bytes NUL and key.
std::string Scramble(const std::string &plain, unsigned char key);
// Undoes Scramble. A trailer whose first byte is not NUL is kept as text,
// as the library reads it. *clean tells whether the trailer was NUL, key.
std::string Unscramble(const std::string &scrambled, bool *clean);

}  // namespace tool
