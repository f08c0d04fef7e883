// The build subcommand: every script of a game compiled in a few long-lived
// worker processes (the library keeps one set of state per process), with
// the flags every script registers known to each, and the links between
// scripts checked.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "compile.h"
#include "diagnostics.h"

namespace tool {

// What CompileInWorker reads of these travels to the workers in
// WorkerSetup (build.cpp).
struct BuildOptions {
  std::string dir;  // the game's root: scripts are named from here
  std::vector<std::string> scriptDirs;  // folders of the root with scripts; empty: the whole root
  std::vector<std::string> entries;     // scripts the game starts with: must be scripts of the build
  std::string outDir;
  std::string macro;
  std::string encoding = "auto";
  std::string name1, name2;         // player names (UTF-8)
  std::string flags, globalFlags;   // flag files preloaded for every compile
  std::string translation;          // a .po catalog every script is compiled with
  std::string report;               // JSON report file
  int jobs = 0;  // 0: one per processor
  bool prologue = false;
  bool werror = false;
  bool followSymlinks = false;  // enter linked folders (each folder once)
  // Asset folders whose files the scripts' asset names are checked against
  // (a missing file is a warning), and extensions by asset kind.
  std::vector<std::string> assetDirs;
  std::map<std::string, std::vector<std::string>> assetExtensions;
  model::RuleSettings rules;                 // -W options
  std::vector<std::string> warningOptions;   // as given, for the manifest's key
  Output out;                                // how diagnostics are shown
  bool force = false;           // compile every script, whatever the manifest says
  bool verbose = false;         // name every file, not only failed ones
};

int RunBuild(const BuildOptions &o);
// The build command: the project file found from DIR (default: the current
// folder) upwards gives the settings the command line leaves out; without
// one, DIR is the root. given tells which options the command line had.
int RunBuildCommand(BuildOptions o, bool dirGiven, const std::function<bool(const char *)> &given);

}  // namespace tool
