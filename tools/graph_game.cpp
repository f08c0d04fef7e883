// A whole game compiled for the route map and statistics: the scripts of a
// project (or those named), each through the compile model, with the flags
// that any script registers known to all, as the engine's flag table keeps
// them from one script to the next.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>

#include "compile.h"
#include "build_checks.h"
#include "encoding.h"
#include "graph.h"
#include "i18n.h"
#include "project.h"
#include "tool.h"

namespace fs = std::filesystem;

namespace tool {
namespace {
// Names are UTF-8 strings; a narrow path would read them in the system's
// code page on Windows and lose every character outside it.
fs::path U8(const std::string &utf8) { return fs::u8path(utf8); }

bool IsScript(const fs::path &p) {
  std::string name = p.filename().u8string();
  return HasExtension(name, ".txt") || HasExtension(name, ".scz");
}

// Scripts under root/dir, as names relative to root, sorted.
void FindScripts(const fs::path &root, const std::string &dir, std::vector<std::string> *out) {
  // With the error_code overloads a folder that is missing or cannot be read ends the walk instead
  // of throwing, and the names found up to then stand.
  std::error_code ec;
  // Joining "." to the root would leave it in every path found, and the relative names would come
  // out as "./a.txt" instead of "a.txt".
  fs::path start = dir == "." ? root : root / U8(dir);
  for (fs::recursive_directory_iterator it(start, ec), end; !ec && it != end; it.increment(ec)) {
    // Names that begin with a dot are skipped. For a folder the recursion must be cancelled as
    // well, or the iterator would still step into it.
    if (it->path().filename().u8string()[0] == '.') {
      if (it->is_directory(ec)) it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file(ec) && IsScript(it->path()))
      out->push_back(it->path().lexically_relative(root).generic_u8string());
  }
}

// Filled by FindSources. The root is empty when the first script was given without a folder, and
// hasProject stays false when a named folder has no project file, so project then holds only its
// defaults.
struct Source {
  Project project;
  bool hasProject = false;
  fs::path root;
  std::vector<std::string> names;  // relative to root
};

// Decides between project and script files by the first input alone, then fills root and names.
// Errors are printed here, so a caller only passes the status on.
int FindSources(const GameOptions &o, Source *s) {
  std::string start = ".";
  bool scripts = false;
  if (!o.inputs.empty()) {
    std::error_code ec;
    const std::string &first = o.inputs.front();
    if (fs::is_directory(U8(first), ec))
      start = first;
    else if (U8(first).filename() == PROJECT_FILE)
      start = U8(first).parent_path().empty() ? "." : U8(first).parent_path().u8string();
    else
      scripts = true;
    if (!scripts && o.inputs.size() > 1) {
      fprintf(stderr, "%s\n", tr("scenac: error: name one project, or script files"));
      return EXIT_USAGE;
    }
  }
  if (scripts) {
    // The first script's folder serves as the root: "game/a.txt" and "game/sub/b.txt" become the
    // names "a.txt" and "sub/b.txt".
    s->root = U8(o.inputs.front()).parent_path();
    for (const std::string &in : o.inputs) {
      std::error_code ec;
      if (!fs::is_regular_file(U8(in), ec)) return FileError("cannot read", in);
      fs::path relative = U8(in).lexically_relative(s->root);
      bool inside = !relative.empty() && relative.begin()->u8string() != "..";
      s->names.push_back(inside ? relative.generic_u8string() : in);
    }
    return EXIT_CLEAN;
  }
  std::string root = FindProject(start);
  // Without a project file, a folder that was named is still searched for scripts. Only the
  // default, the current folder, insists on a project.
  if (root.empty()) {
    if (o.inputs.empty()) {
      fprintf(stderr, "%s\n",
              tr("scenac: error: no {1} in this folder or any folder above it; name the game's folder or its scripts",
                 PROJECT_FILE)
                  .c_str());
      return EXIT_USAGE;
    }
    root = start;
  } else {
    std::string error;
    if (!LoadProject(root, &s->project, &error)) return fprintf(stderr, "%s\n", error.c_str()), EXIT_USAGE;
    s->hasProject = true;
  }
  s->root = U8(root);
  std::vector<std::string> dirs = s->project.scripts;
  // A project that lists no script folders has its whole root searched.
  if (dirs.empty()) dirs.push_back(".");
  for (const std::string &d : dirs) FindScripts(s->root, d, &s->names);
  // Overlapping folders, such as "." and "scripts", find the same file twice. std::unique removes
  // only neighbours, so the sort has to come first; it also fixes which script is the default
  // entry.
  std::sort(s->names.begin(), s->names.end());
  s->names.erase(std::unique(s->names.begin(), s->names.end()), s->names.end());
  if (s->names.empty()) {
    fprintf(stderr, "%s\n", tr("scenac: error: no scripts (.txt, .scz) in {1}", root).c_str());
    return EXIT_USAGE;
  }
  return EXIT_CLEAN;
}

// Turns a name back into a path that can be opened: root "game" and name "sub/b.txt" give
// "game/sub/b.txt". An absolute name is already a path, and a root of "." is left off.
std::string PathOf(const Source &s, const std::string &name) {
  if (U8(name).is_absolute() || s.root.empty() || s.root == ".") return name;
  return (s.root / U8(name)).u8string();
}
}  // namespace

// CLI11 keeps references to the fields of o and fills them while it parses, so o has to outlive
// the parse.
void AddGameOptions(CLI::App *cmd, GameOptions *o) {
  cmd->add_option("game", o->inputs,
                  tr("The game's folder or its scenac.json (default: the project of the current folder), or script files"));
  cmd->add_option("--entry", o->entries,
                  tr("A script the game starts with (repeatable; default: the project's entries, else the first script)"));
  cmd->add_option("-m,--macro", o->macro, tr("Macro file for every script (default: the project's)"));
  cmd->add_option("--encoding", o->encoding, tr("Encoding of the scripts: sjis, utf-8 or auto"))
      ->check(CLI::IsMember({"sjis", "utf-8", "auto"}));
}

// Compiles the game once to learn which flags its scripts register and, if there are some, a
// second time with all of them known. The results of the last pass fill game; then the entry names
// are resolved to script indexes.
int LoadGame(const GameOptions &o, Game *game) {
  Source s;
  if (int status = FindSources(o, &s)) return status;
  CompileOptions base;
  if (s.hasProject) {
    // Tells ApplyProject which settings came from the command line. "auto" is the default of
    // --encoding, so it counts as not given.
    auto given = [&](const char *option) {
      return (std::string(option) == "--macro" && !o.macro.empty()) ||
             (std::string(option) == "--encoding" && o.encoding != "auto");
    };
    ApplyProject(s.project, given, &base);
  }
  if (!o.macro.empty()) base.macro = o.macro;
  // With a project and "auto", the encoding stays as ApplyProject left it.
  if (!s.hasProject || o.encoding != "auto") ParseEncoding(o.encoding, &base.encoding);
  base.quiet = true;
  base.sync = false;

  Output quiet;
  auto compileAll = [&](const std::vector<std::string> &flags, std::vector<CompileFacts> *facts,
                        std::vector<Reporter> *reports) {
    // Both vectors start afresh in each pass. Otherwise the second pass would add its diagnostics
    // to those of the first, and errors would be counted twice.
    facts->assign(s.names.size(), CompileFacts());
    reports->assign(s.names.size(), Reporter(quiet));
    for (size_t i = 0; i < s.names.size(); ++i) {
      CompileOptions c = base;
      c.script = PathOf(s, s.names[i]);
      c.registerFlags = flags;
      int status = CompileAndReport(c, &(*reports)[i], &(*facts)[i]);
      // Only a usage error stops the pass. A script with any other status keeps its report, and
      // the remaining scripts are still compiled.
      if (status == EXIT_USAGE) return status;
    }
    return int(EXIT_CLEAN);
  };
  std::vector<CompileFacts> facts;
  std::vector<Reporter> reports;
  if (int status = compileAll({}, &facts, &reports)) return status;
  std::set<std::string> registered;
  // The set merges the flags of all scripts and drops duplicates, so a flag registered in the last
  // script is known to the first one in the second pass.
  for (const CompileFacts &f : facts) registered.insert(f.addedFlags.begin(), f.addedFlags.end());
  if (!registered.empty() && compileAll({registered.begin(), registered.end()}, &facts, &reports))
    return EXIT_USAGE;

  // Warnings are the compile's business; only errors, which leave the map
  // incomplete, are shown.
  Output shown;
  shown.colour = ColourWanted("auto");
  Reporter errors(shown);
  for (size_t i = 0; i < s.names.size(); ++i) {
    GameScript g;
    g.name = s.names[i];
    g.path = PathOf(s, s.names[i]);
    // Only the index is moved out; the read member of the same facts is still needed below.
    g.index = std::move(facts[i].index);
    for (const model::Diagnostic &d : reports[i].All())
      if (d.severity == model::Diagnostic::Error) {
        ++g.errors;
        errors.Add(d);
      }
    game->scripts.push_back(std::move(g));
  }
  errors.Flush();
  // A script whose text never reached the compile is missing from the map
  // altogether, and a map without it would pass for the whole game.
  for (const CompileFacts &f : facts)
    if (!f.read) return EXIT_FAULT;

  // The command line's entries replace the project's rather than adding to them. Without either,
  // the first name is taken: the first file given, or the first in sorted order for a folder.
  std::vector<std::string> entries = o.entries;
  if (entries.empty() && s.hasProject) entries = s.project.entries;
  if (entries.empty()) entries.push_back(s.names.front());
  for (const std::string &e : entries) {
    // Either the name or the path may match, so both "start.txt" and "game/start.txt" find the
    // script in the folder "game".
    auto known = std::find_if(game->scripts.begin(), game->scripts.end(),
                              [&](const GameScript &g) { return ScenarioKey(g.name) == ScenarioKey(e) || ScenarioKey(g.path) == ScenarioKey(e); });
    if (known == game->scripts.end()) {
      fprintf(stderr, "%s\n", tr("scenac: error: the entry script \"{1}\" is no script of the game", e).c_str());
      return EXIT_USAGE;
    }
    game->entries.push_back(static_cast<size_t>(known - game->scripts.begin()));
  }
  return EXIT_CLEAN;
}

}  // namespace tool
