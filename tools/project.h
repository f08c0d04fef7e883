// The project file scenac.json at a game's root: where the scripts are and
// how every script of the game is compiled, so that a build, a single
// compile and an editor all compile a script the same way. Comments (// and
// /* */) are allowed in it.
#pragma once
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tool {

const char *const PROJECT_FILE = "scenac.json";

// Every setting is optional; one left out keeps the command's default.
// Paths are as written in the file; Resolve makes them relative to the
// current folder.
struct Project {
  std::string root;  // the folder holding the project file ("" when none was found)
  std::vector<std::string> scripts;  // folders with scripts ("." : the whole root)
  std::optional<std::string> macro, encoding, name1, name2, flags, globalFlags, output;
  std::optional<std::string> translation;  // a .po catalog the game is compiled with
  std::vector<std::string> entries;  // the scripts a game starts with
  std::vector<std::string> assets;   // asset folders
  // Extensions tried for an asset named without one, by asset kind
  // ("picture": [".bmp", ".png"]); a kind left out keeps the defaults.
  std::map<std::string, std::vector<std::string>> assetExtensions;
  std::optional<bool> prologue, werror, followSymlinks;
  std::optional<int> jobs;
};

// The nearest folder from start upwards holding a project file, or "".
std::string FindProject(const std::string &start);
// Reads root/scenac.json; false with a message (file, line, column) in *error.
bool LoadProject(const std::string &root, Project *out, std::string *error);
// A path of the file, relative to the project's root, as seen from the
// current folder.
std::string InProject(const Project &p, const std::string &path);

struct CompileOptions;
struct BuildOptions;
// Whether an option was given on the command line, by its long name ("--macro").
using Given = std::function<bool(const char *option)>;
// The project's settings for every option the command line did not give.
void ApplyProject(const Project &p, const Given &given, CompileOptions *c);
void ApplyProject(const Project &p, const Given &given, BuildOptions *b);

// `scenac init [DIR]`: writes a commented project file filled in from what
// the folder holds. Returns the exit status.
int RunInit(const std::string &dir, bool force);
// For `scenac compile`: the project found from the script's folder upwards
// applied to c; false after printing why the project file cannot be used.
bool ApplyProjectOfScript(const Given &given, CompileOptions *c);

}  // namespace tool
