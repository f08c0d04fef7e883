// The asset check: every file a script names (pictures, backgrounds,
// character faces, sound effects, voices, windows, objects) is found in the
// asset folders as the engine would find it, and the folders' files that
// no script names can be listed.
#pragma once
#include <map>
#include <set>
#include <string>
#include <vector>

#include "diagnostics.h"
#include "model/model.h"
#include "play.h"

namespace tool {

class AssetFolders {
 public:
  // Extensions by kind name (the project's assetExtensions); kinds left out
  // keep the defaults.
  explicit AssetFolders(std::map<std::string, std::vector<std::string>> extensions = {})
      : extensions_(std::move(extensions)) {}
  // Every file below dir; false when dir is no readable folder.
  bool Add(const std::string &dir);
  // Checks the assets of one compiled script; missing ones and names that
  // leave the folders are errors in report.
  void Check(const std::string &script, const model::ScriptIndex &index, Reporter *report);
  // Files no checked script named, as "folder/path", in name order.
  std::vector<std::string> Unused() const;
  const std::vector<std::string> &Dirs() const { return dirs_; }

 private:
  std::vector<std::string> Extensions(model::AssetKind kind) const;
  std::map<std::string, std::vector<std::string>> extensions_;
  std::vector<std::string> dirs_;
  // Per folder, in the order given: folded relative path -> "folder/path" as on disk.
  std::vector<std::map<std::string, std::string>> files_;
  std::set<std::string> used_;
};

// scenac lint.
Subcommand AddLintCommand(CLI::App &app);

}  // namespace tool
