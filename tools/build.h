// The build subcommand: every script of a folder tree, compiled N at a time
// in separate processes, since the library keeps one set of state per process.
#pragma once
#include <string>

#include "compile.h"

namespace tool {

struct BuildOptions {
  std::string dir;
  std::string outDir;
  std::string macro;
  std::string encoding = "auto";
  std::string compiler;  // the scenac binary run per file; default: this one
  int jobs = 0;          // 0: one per processor
  bool prologue = false;
  bool werror = false;
  bool followSymlinks = false;  // enter linked folders (each folder once)
};

int RunBuild(const BuildOptions &o);

}  // namespace tool
