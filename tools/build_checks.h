// The checks of a build that need every script at once: which labels other
// scripts jump to, and where a flag no script registers is read. They work
// on what each script's compile model reported, never on script text.
#pragma once
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "build_reply.h"
#include "model/model.h"

namespace tool {

// The folded CP932 form under which the engine finds a scenario: "\" and
// "/" both separate folders, a leading "./" means nothing, case is ignored.
std::string ScenarioKey(const std::string &utf8);
// The folded CP932 form of a label named in UTF-8.
std::string LabelKey(const std::string &utf8);

// What the checks need of one script of the build.
struct ScriptFacts {
  std::string relative;  // its name in the build
  // The script and label as &GOTOTEXT names them (UTF-8; label "" for
  // none), with where each stands. The same types as a compile's reply, so
  // that a build lends its replies' lists to the checks instead of copying
  // hundreds of thousands of strings.
  using LabelLink = LinkRef;
  std::vector<LabelLink> labelLinks;
  std::vector<std::string> labels;  // its labels in LabelKey form, sorted (for BrokenLinks)
  std::vector<std::string> registers;  // CP932 flags it registers
  // An error's place among the script's diagnostics, and a flag (CP932)
  // read on the error's line.
  using UnregisteredRead = UnregisteredUse;
  std::vector<UnregisteredRead> unregistered;
};

// The scripts of a build by the ScenarioKey that links find them under.
std::map<std::string, size_t> ScriptsByKey(const std::vector<ScriptFacts> &scripts);
std::map<std::string, size_t> ScriptsByKey(const std::vector<std::string> &relatives);
// The script a link names, as the engine finds it from the game's root:
// its place in what byKey was made of, or -1 when the build has none.
long FindScript(const std::map<std::string, size_t> &byKey, const std::string &named);

// FindScript for the many links of a build, most naming one of a few
// scripts: each name as written is resolved once, and each label's
// LabelKey made once.
class ScriptFinder {
 public:
  explicit ScriptFinder(const std::map<std::string, size_t> &byKey) : byKey_(byKey) {}
  long Find(const std::string &named);
  // LabelKey(label); the string stays where it is while the finder lives.
  const std::string &Label(const std::string &label);

 private:
  const std::map<std::string, size_t> &byKey_;
  std::unordered_map<std::string, long> found_;
  std::unordered_map<std::string, std::string> labels_;
};

// Errors at the links of one script (file: its name in the diagnostics) that
// name no script of the build, or a label the script named does not define.
std::vector<model::Diagnostic> BrokenLinks(const std::string &file, const ScriptFacts &script,
                                           const std::vector<ScriptFacts> &scripts,
                                           const std::map<std::string, size_t> &byKey);
std::vector<model::Diagnostic> BrokenLinks(const std::string &file, const ScriptFacts &script,
                                           const std::vector<ScriptFacts> &scripts, ScriptFinder *finder);

// Per script, its labels (LabelKey form, in order) that some &GOTOTEXT of
// the build names: used, though no line of the script itself jumps to them.
std::vector<std::vector<std::string>> LabelsUsedElsewhere(const std::vector<ScriptFacts> &scripts);
// The same, with the links' names found by a finder over scripts.
std::vector<std::vector<std::string>> LabelsUsedElsewhere(const std::vector<ScriptFacts> &scripts,
                                                          ScriptFinder *finder);

// Per script, the notes to add to its errors about flags no script of the
// build registers: which scripts read the flag, and the registered flag it
// may have been meant for with the scripts that register it.
std::vector<std::map<size_t, std::vector<std::string>>> UnregisteredFlagNotes(
    const std::vector<ScriptFacts> &scripts);

}  // namespace tool
