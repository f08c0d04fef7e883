// The scripts of the editor's workspace as the compile sees them: each
// open script compiled from its unsaved text, every other one from its file,
// each result kept until its text or the macro file changes.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "build_checks.h"
#include "lsp_text.h"
#include "model/model.h"

namespace lsp {

// One compile of one script with the text it was given.
struct Analysis {
  std::string path;
  Text text;
  std::vector<Unconvertible> faults;  // characters of the editor's text without a CP932 form
  // What the build says about it: the library's diagnostics with their
  // hints, then the tool's checks under their rule names.
  std::vector<model::Diagnostic> diagnostics;
  model::CompileResult result;
};

// What stands at a place of a script, found in the compile's index.
struct Symbol {
  enum Kind { NONE, LABEL, SCRIPT, MACRO, FLAG, COMMAND } kind = NONE;
  std::string key;   // label and macro names case-folded, flags as written (CP932)
  std::string name;  // UTF-8, as written here
  model::Pos pos;
  int command = -1;  // COMMAND: the library's row
  // SCRIPT: the path it names, when found; LABEL: the script the label
  // belongs to (empty: the one it stands in).
  std::string script;
  std::string label;  // SCRIPT: the label it names in that script, UTF-8
  // MACRO: pos is the name where the macro file defines it, not an "@" use.
  bool defined = false;
};

inline Symbol MakeSymbol(Symbol::Kind kind, std::string key, std::string name, const model::Pos &pos) {
  Symbol s;
  s.kind = kind;
  s.key = std::move(key);
  s.name = std::move(name);
  s.pos = pos;
  return s;
}

// Every place a symbol stands in one script.
struct Place {
  std::string path;
  model::Pos pos;
  bool definition = false;
  // pos is the name itself: false where the index places only the
  // reference around it (a link into another script without its label's span).
  bool exact = true;
};

class Workspace {
 public:
  std::string root;       // folder of the workspace; empty: single files
  std::string macroFile;  // path of the macro file; empty: none
  bool prologue = false;
  std::string name1, name2;  // player names, CP932
  std::string flagFile, globalFlagFile;
  bool werror = false;
  std::vector<std::string> scriptFolders;  // where scripts are; empty: the whole root
  std::vector<std::string> assetFolders;

  // Names of the files in the asset folders, without their extension.
  std::vector<std::string> AssetNames();
  // The flags the other scripts of the game register (CP932), which a script
  // may use as a build compiles it.
  std::vector<std::string> GameFlags(const std::string &except) { return GameOf(except, Others(except)).flags; }
  // Flags a script registers itself.
  static std::vector<std::string> Registered(const Analysis &a);
  // What other scripts' checks read of a script: the flags it registers,
  // its labels and its links. When it changes, they are checked again.
  static std::vector<std::string> Shared(const Analysis &a);

  // Sets the unsaved text of an open script (UTF-8) or drops it (closed).
  void SetOpen(const std::string &path, const std::string *utf8);
  // Changes the unsaved text of an open script: UTF-8 bytes [from, to)
  // become insert. false when the script is not open.
  bool Edit(const std::string &path, size_t from, size_t to, const std::string &insert);
  // The unsaved text of an open script, or null.
  const Text *OpenText(const std::string &path) const;
  // The compiles replaced since the last call, for the caller to let go of.
  // A replaced compile of a large script takes milliseconds to free: the
  // server does it away from its answers.
  std::vector<std::shared_ptr<const Analysis>> TakeReplaced() { return std::move(replaced_); }
  // The compile of a script: of its unsaved text when open, else of its file.
  std::shared_ptr<const Analysis> Get(const std::string &path);
  // Forgets every compile (the macro file changed), or one.
  void Forget();
  void Forget(const std::string &path) { Replaced(path); }
  // Every script under the root (.txt, .scz), and those open elsewhere. The
  // folders are walked again after a second, or when a script opens or closes.
  std::vector<std::string> Scripts();
  // The macro file's text in both forms (its unsaved text when open).
  const Text *MacroText();
  std::string MacroUtf8Line(int line);

  // The script a reference names, found as the build finds it: from the
  // game's root (a single file's folder when there is no game), "\\" or "/"
  // between folders, without regard to case, the name as written (no
  // extension added). Empty when the build would call the link broken.
  std::string Resolve(const std::string &from, const std::string &name);
  Symbol At(const Analysis &a, int line, int byteColumn);
  // Every place of the symbol: in that script, or across the workspace.
  std::vector<Place> Places(const std::string &path, const Symbol &s);

 private:
  // An open script's text, kept in both forms as the editor changes it.
  struct Open {
    Text text;
    std::vector<Unconvertible> faults;
  };
  std::shared_ptr<const Analysis> Compile(const std::string &path, const Open *open, const std::string &bytes);
  using Analyses = std::vector<std::shared_ptr<const Analysis>>;
  // The last compile of every script but one: of its file when closed, of
  // its text when open and compiled already (an open script never waits
  // for another's compile in the middle of its own).
  Analyses Others(const std::string &except);
  // What one script's checks read of all the others, kept while none of
  // them changes: a game has thousands, and a keystroke changes only one.
  struct Game {
    std::string except;
    Analyses from;  // the others it was made of (held, so none is mistaken for a new one)
    std::vector<std::string> flags;        // the flags they register (CP932), sorted
    std::vector<tool::ScriptFacts> facts;  // [0]: the script itself, then the others, their labels added on demand
    std::map<std::string, size_t> byKey;   // facts by the name links find them under
    std::vector<std::string> used;         // labels of the script that the others' links name (LabelKey)
  };
  const Game &GameOf(const std::string &except, const Analyses &others);
  void Judge(const model::CompileInput &in, const Analyses &others, Analysis *a);
  // A script's name as the build knows it: from the root, "/" between folders.
  std::string Relative(const std::string &path) const;
  std::vector<Place> Gather(const std::string &path, const Symbol &s);
  void Replaced(const std::string &path);
  std::map<std::string, Open> open_;
  std::vector<std::string> scripts_;
  std::map<std::string, size_t> byKey_;  // scripts_ by the name links find them under
  long long scriptsAt_ = -1;                   // when scripts_ was listed, in ms; -1: never
  std::vector<std::shared_ptr<const Analysis>> replaced_;
  std::map<std::string, std::shared_ptr<const Analysis>> cache_;
  std::map<std::string, long long> stamps_;  // file modification times of cached closed files
  std::unique_ptr<Text> macro_;
  Game game_;
};

bool Covers(const model::Pos &p, int line, int byteColumn);
// The name of a macro reference, without its "@".
model::Pos MacroName(const model::Pos &use);

}  // namespace lsp
