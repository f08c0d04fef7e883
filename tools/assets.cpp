/*
 * Indexes asset folders by folded relative path, then looks up the file assets that compiled
 * scripts name. Add fills one map per folder, Check searches the maps in the order added and
 * records each hit in used_, and Unused lists the indexed files without a hit. Folders must
 * therefore be added before the first Check, and Unused is complete only after the last one.
 * RunLint keeps that order and turns the outcome into an exit status.
 */
#include "assets.h"

#include <dirent.h>
#include <sys/stat.h>

#include <CLI/CLI.hpp>
#include <cstring>

#include "i18n.h"
#include "model/assets.h"
#include "story_input.h"
#include "tool.h"

namespace tool {
namespace {

// Files below dir by their path relative to it; links to folders are not
// entered, so the walk stays inside and ends.
void Walk(const std::string &dir, const std::string &relative, std::map<std::string, std::string> *out) {
  std::string here = relative.empty() ? dir : dir + "/" + relative;
  for (const std::string &name : FolderNames(here)) {
    std::string rel = relative.empty() ? name : relative + "/" + name;
    std::string full = dir + "/" + rel;
    struct stat st, target;
    if (lstat(full.c_str(), &st) != 0) continue;
    // lstat describes the link itself, so a linked folder fails this test, and the next one too
    // because its target is no regular file. A link to a regular file is indexed.
    if (S_ISDIR(st.st_mode))
      Walk(dir, rel, out);
    else if (S_ISREG(st.st_mode) || (S_ISLNK(st.st_mode) && stat(full.c_str(), &target) == 0 && S_ISREG(target.st_mode)))
      out->emplace(model::FoldAssetName(rel), full);
  }
}

std::string List(const std::vector<std::string> &items) {
  std::string out;
  for (const std::string &i : items) out += (out.empty() ? "" : ", ") + i;
  return out;
}

model::Diagnostic Error(const std::string &script, const model::Asset &a, const std::string &message) {
  model::Diagnostic d;
  d.file = script;
  d.pos = a.pos;
  d.message = message;
  return d;
}
}  // namespace

bool AssetFolders::Add(const std::string &dir) {
  struct stat st;
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  dirs_.push_back(dir);
  // Grows in step with dirs_, and only after dir passed the test, so a refused folder leaves
  // neither list changed.
  files_.emplace_back();
  Walk(dir, "", &files_.back());
  return true;
}

std::vector<std::string> AssetFolders::Extensions(model::AssetKind kind) const {
  // A project's entry replaces the defaults for its kind rather than adding to them; an empty list
  // means only the bare name is tried.
  auto it = extensions_.find(model::ToString(kind));
  return it != extensions_.end() ? it->second : model::DefaultExtensions(kind);
}

void AssetFolders::Check(const std::string &script, const model::ScriptIndex &index, Reporter *report) {
  for (const model::Asset &a : index.assets) {
    if (!model::IsFileAsset(a.kind)) continue;
    const char *kind = model::ToString(a.kind);
    std::vector<std::string> parts;
    // Names come from the script: one that climbs out of the asset folders
    // is refused rather than looked for elsewhere.
    if (!model::AssetParts(a.name, &parts)) {
      report->Add(Error(script, a, tr("{1} \"{2}\" names a place outside the asset folders; names are relative to them", kind, a.name)));
      continue;
    }
    std::string path;
    for (const std::string &p : parts) path += (path.empty() ? "" : "/") + p;
    // The name as written comes first: parts "bg" and "room" with extension ".png" give "bg/room",
    // then "bg/room.png".
    std::vector<std::string> tries = {path};
    for (const std::string &e : Extensions(a.kind)) tries.push_back(path + e);
    bool found = false;
    // Folder order outranks extension order: "bg/room.png" in the first folder wins over "bg/room"
    // in the second. Only the winner is marked used, so the second folder's file can still be
    // listed as unused.
    for (size_t d = 0; d < files_.size() && !found; ++d)
      for (const std::string &t : tries) {
        auto it = files_[d].find(model::FoldAssetName(t));
        if (it == files_[d].end()) continue;
        used_.insert(it->second);
        found = true;
        break;
      }
    if (found) continue;
    model::Diagnostic d = Error(script, a, tr("{1} \"{2}\" is in none of the asset folders ({3})", kind, a.name, List(dirs_)));
    d.notes.push_back(tr("looked for in any case, also with {1} added", List(Extensions(a.kind))));
    report->Add(d);
  }
}

std::vector<std::string> AssetFolders::Unused() const {
  // The set puts the paths of all folders into one name order and drops a path indexed twice, as
  // when a folder is given twice.
  std::set<std::string> out;
  for (const auto &folder : files_)
    for (const auto &f : folder)
      if (!used_.count(f.second)) out.insert(f.second);
  return std::vector<std::string>(out.begin(), out.end());
}

namespace {
struct LintOptions {
  StoryInput input;
  bool assets = false;
  std::vector<std::string> assetDirs;
  bool unused = false;
};

int RunLint(LintOptions &o) {
  if (!o.assets) {
    fprintf(stderr, "%s\n", tr("scenac: error: name the check to run: --assets"));
    return EXIT_USAGE;
  }
  Reporter report(Output{});
  std::vector<StoryScript> scripts;
  bool usage = false;
  // A failed compile does not stop the check; its result is held until the exit status, which is
  // clean only if the asset check found no errors either.
  bool compiled = LoadStory(&o.input, &scripts, &report, &usage);
  if (usage) return report.Flush(), EXIT_USAGE;
  AssetFolders folders(o.input.project.assetExtensions);
  // Folders from the command line replace the project's list; the two are not merged.
  std::vector<std::string> dirs = o.assetDirs;
  if (dirs.empty())
    for (const std::string &a : o.input.project.assets) dirs.push_back(InProject(o.input.project, a));
  if (dirs.empty()) {
    report.Flush();
    fprintf(stderr, "%s\n",
            tr("scenac: error: no asset folders: give --asset-dir DIR, or name them in the project file (\"assets\")"));
    return EXIT_USAGE;
  }
  for (const std::string &d : dirs)
    if (!folders.Add(d)) return report.Flush(), FileError("cannot read asset folder", d);
  for (const StoryScript &s : scripts) folders.Check(s.path, s.result.index, &report);
  report.Flush();
  if (o.unused)
    for (const std::string &f : folders.Unused()) printf("%s\n", f.c_str());
  return compiled && report.Errors() == 0 ? EXIT_CLEAN : EXIT_FAULT;
}
}  // namespace

Subcommand AddLintCommand(CLI::App &app) {
  // Static because the parser fills these fields and the returned callback reads them after this
  // function has returned.
  static LintOptions options;
  LintOptions *o = &options;
  CLI::App *lint = app.add_subcommand("lint", tr("Check a game beyond what the compile checks"));
  AddStoryInputOptions(lint, &o->input);
  lint->add_flag(
      "--assets", o->assets,
      tr("Every picture, background, face, sound effect, voice, window and object file a script names "
         "is in the asset folders (any case, \\ or / between folders, default extensions tried)"));
  lint->add_option("--asset-dir", o->assetDirs,
                   tr("An asset folder (repeatable; default: the project's \"assets\")"));
  lint->add_flag("--unused", o->unused,
                 tr("With --assets: list the asset folders' files that no script names"));
  return {lint, [o] { return RunLint(*o); }};
}

}  // namespace tool
