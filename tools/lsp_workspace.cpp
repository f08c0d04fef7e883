#include "lsp_workspace.h"

#include <sys/stat.h>

#include <algorithm>
#include <tuple>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <system_error>
#include <thread>

#include "build_checks.h"
#include "compile.h"
#include "diagnostics.h"
#include "input.h"
#include "model/checks.h"
#include "model/hints.h"
#include "tool.h"

namespace lsp {
namespace fs = std::filesystem;

namespace {
long long Stamp(const std::string &path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return -1;
  return static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

// A file's text in both forms, after the tool's encoding rule.
Text FileText(const std::string &bytes) {
  tool::InputText in = tool::CheckInput(bytes, tool::Encoding::AUTO);
  if (in.encoding == tool::Encoding::UTF8)
    return Text::FromEditor(bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? bytes.substr(3) : bytes);
  return Text::FromLibrary(in.encoding == tool::Encoding::SJIS ? bytes : in.text);
}

// Where a link into another script names its label, when the index places
// the label itself; else false, and only the link as a whole has a place.
bool LabelSpan(const model::ScriptRef &r, model::Pos *at) {
  if (!r.hasLabel || r.labelPos.line < 0 || r.labelPos.column < 0 || r.labelPos.length <= 0) return false;
  *at = r.labelPos;
  return true;
}

std::string FoldedUtf8(const std::string &utf8) { return model::FoldName(EncodeCp932(utf8, nullptr)); }

// Work done on a thread beside the caller's, waited for when this goes out
// of scope; without a thread to be had, it is done at once.
class Beside {
 public:
  explicit Beside(const std::function<void()> &work) {
    try {
      thread_ = std::thread(work);
    } catch (const std::system_error &) {
      work();
    }
  }
  Beside(const Beside &) = delete;
  Beside &operator=(const Beside &) = delete;
  ~Beside() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
};
}  // namespace

model::Pos MacroName(const model::Pos &use) {
  if (use.column < 0 || use.length < 2) return use;
  return {use.line, use.column + 1, use.length - 1};
}

bool Covers(const model::Pos &p, int line, int byteColumn) {
  if (p.line != line) return false;
  if (p.column < 0) return true;
  return byteColumn >= p.column && byteColumn <= p.column + p.length;
}

void Workspace::SetOpen(const std::string &path, const std::string *utf8) {
  if (!utf8 || !open_.count(path)) scriptsAt_ = -1;  // the scripts open elsewhere are listed too
  if (utf8) {
    Open &o = open_[path];
    o.faults.clear();
    o.text = Text::FromEditor(*utf8, &o.faults);
  } else {
    open_.erase(path);
  }
  if (!macroFile.empty() && path == macroFile)
    Forget();
  else
    Replaced(path);
}

bool Workspace::Edit(const std::string &path, size_t from, size_t to, const std::string &insert) {
  auto o = open_.find(path);
  if (o == open_.end()) return false;
  o->second.text.Replace(from, to, insert, &o->second.faults);
  if (!macroFile.empty() && path == macroFile)
    Forget();
  else
    Replaced(path);
  return true;
}

const Text *Workspace::OpenText(const std::string &path) const {
  auto o = open_.find(path);
  return o == open_.end() ? nullptr : &o->second.text;
}

void Workspace::Replaced(const std::string &path) {
  auto c = cache_.find(path);
  if (c == cache_.end()) return;
  replaced_.push_back(std::move(c->second));
  cache_.erase(c);
}

void Workspace::Forget() {
  for (auto &c : cache_) replaced_.push_back(std::move(c.second));
  cache_.clear();
  stamps_.clear();
  macro_.reset();
}

const Text *Workspace::MacroText() {
  if (macroFile.empty()) return nullptr;
  if (!macro_) {
    auto open = open_.find(macroFile);
    std::string bytes;
    if (open != open_.end())
      macro_ = std::make_unique<Text>(open->second.text);
    else if (tool::ReadFile(macroFile, &bytes))
      macro_ = std::make_unique<Text>(FileText(bytes));
    else
      return nullptr;
  }
  return macro_.get();
}

std::string Workspace::MacroUtf8Line(int line) {
  const Text *t = MacroText();
  return t ? std::string(t->Utf8Line(line)) : std::string();
}

std::shared_ptr<const Analysis> Workspace::Compile(const std::string &path, const Open *open,
                                                   const std::string &bytes) {
  bool fromEditor = open != nullptr;
  auto a = std::make_shared<Analysis>();
  a->path = path;
  model::CompileInput in;
  in.script = path;
  std::optional<Beside> copying;
  if (fromEditor) {
    in.hasText = true;
    in.text = open->text.Cp932();
    // The compile reads only that form; the analysis's own copy of the whole
    // text, which the requests after it read, is made meanwhile: megabytes
    // for a large script, and nothing changes the text until we are done.
    copying.emplace([a, open] {
      a->text = open->text;
      a->faults = open->faults;
    });
  } else if (tool::HasExtension(path, ".scz")) {
    bool clean = false;
    a->text = FileText(tool::Unscramble(bytes, &clean));  // the library reads the file itself
  } else {
    a->text = FileText(bytes);
    in.hasText = true;
    in.text = a->text.Cp932();
  }
  if (const Text *macro = MacroText()) {
    in.macroFile = macroFile;
    in.hasMacroText = true;
    in.macroText = macro->Cp932();
  } else if (!macroFile.empty()) {
    in.macroFile = macroFile;  // unreadable: the library gives its notice
  }
  in.prologue = prologue;
  in.textPieces = false;  // no request shows a line's text as the code holds it
  in.collect.labelTable = false;  // the index says where labels are; the engine's table is not shown
  in.name1 = name1;
  in.name2 = name2;
  in.flagFile = flagFile;
  in.globalFlagFile = globalFlagFile;
  // An open script is checked as the build checks it, with the flags the
  // rest of the game registers; the others are read for their index alone.
  Analyses others;
  if (fromEditor) {
    others = Others(path);
    in.registerFlags = GameOf(path, others).flags;
  }
  a->result = model::Compile(in);
  if (fromEditor) {
    Judge(in, others, a.get());
    return a;
  }
  // A script that is not open is asked only where its names are (references,
  // renames, completion, the flags it registers): what a game of thousands of
  // scripts would otherwise keep of each, its code, text lines and colouring,
  // is let go, and its diagnostics are never shown.
  model::CompileResult &r = a->result;
  std::vector<uint8_t>().swap(r.code);
  std::vector<std::string>().swap(r.messages);
  std::vector<model::TextLine>().swap(r.index.texts);
  std::vector<model::LineCode>().swap(r.index.lines);
  std::vector<model::Command>().swap(r.index.commands);
  std::vector<model::TokenSeen>().swap(r.index.tokens);
  std::vector<model::Diagnostic>().swap(r.diagnostics);
  return a;
}

namespace {
// What the build's checks across scripts read of one script: its links;
// its labels are added where a link needs them.
tool::ScriptFacts Facts(const std::string &relative, const Analysis &a) {
  tool::ScriptFacts f;
  f.relative = relative;
  for (const model::ScriptRef &r : a.result.index.scriptRefs)
    f.labelLinks.push_back({r.script, r.hasLabel ? r.label : "", r.pos, r.hasLabel ? r.labelPos : model::Pos{}});
  return f;
}

void AddLabels(const Analysis &a, tool::ScriptFacts *f) {
  if (!f->labels.empty()) return;
  for (const model::LabelDef &d : a.result.index.labels) f->labels.push_back(model::FoldName(d.name.raw));
  std::sort(f->labels.begin(), f->labels.end());
}
}  // namespace

std::string Workspace::Relative(const std::string &path) const {
  bool inRoot = !root.empty() && path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                path[root.size()] == '/';
  return inRoot ? path.substr(root.size() + 1) : path;
}

void Workspace::Judge(const model::CompileInput &in, const Analyses &others, Analysis *a) {
  // The library's own come first; nothing reads them from the result again.
  a->diagnostics = std::move(a->result.diagnostics);
  const model::CompileResult &r = a->result;
  model::Hinter hints(r);
  for (model::Diagnostic &d : a->diagnostics)
    if (d.severity == model::Diagnostic::Error) d.notes = hints.For(d, &d.suggestions);
  model::RuleSettings rules;
  std::string ignored;
  if (werror) rules.Apply("-Werror", &ignored);
  model::CheckInput c{&r, a->path, macroFile, in.hasMacroText, name1, name2, {}};
  // The game's other scripts decide which labels are used and where links
  // lead, as in a build; a single file has no game to ask.
  std::vector<model::Diagnostic> broken;
  if (!root.empty()) {
    Game &g = game_;
    GameOf(a->path, others);
    g.facts[0] = Facts(Relative(a->path), *a);
    // Its own links to itself count as the others' do.
    std::vector<tool::ScriptFacts> self{g.facts[0]};
    std::vector<std::string> used = tool::LabelsUsedElsewhere(self)[0];
    used.insert(used.end(), g.used.begin(), g.used.end());
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    c.usedElsewhere = std::move(used);
    // Only this script's links are checked: only the scripts they name with
    // a label need their labels, not the thousands of a large game.
    for (const tool::ScriptFacts::LabelLink &link : g.facts[0].labelLinks) {
      long target = link.label.empty() ? -1 : tool::FindScript(g.byKey, link.script);
      if (target >= 0)
        AddLabels(target == 0 ? *a : *others[static_cast<size_t>(target) - 1], &g.facts[static_cast<size_t>(target)]);
    }
    broken = tool::BrokenLinks(a->path, g.facts[0], g.facts, g.byKey);
  }
  for (model::Diagnostic &d : model::Check(c, rules)) a->diagnostics.push_back(std::move(d));
  for (model::Diagnostic &d : broken) a->diagnostics.push_back(std::move(d));
}

std::shared_ptr<const Analysis> Workspace::Get(const std::string &path) {
  auto cached = cache_.find(path);
  auto open = open_.find(path);
  if (cached != cache_.end() && (open != open_.end() || stamps_[path] == Stamp(path))) return cached->second;
  std::shared_ptr<const Analysis> a;
  if (open != open_.end()) {
    a = Compile(path, &open->second, "");
  } else {
    std::string bytes;
    if (!tool::ReadFile(path, &bytes)) return nullptr;
    stamps_[path] = Stamp(path);
    a = Compile(path, nullptr, bytes);
  }
  Replaced(path);
  cache_[path] = a;
  return a;
}

std::vector<std::string> Workspace::Registered(const Analysis &a) {
  std::vector<std::string> out = a.result.addedFlags;
  for (const model::FlagUse &f : a.result.index.flags)
    if (f.access == model::FlagAccess::Registered) out.push_back(f.name.raw);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

Workspace::Analyses Workspace::Others(const std::string &except) {
  Analyses out;
  for (const std::string &p : Scripts()) {
    if (p == except) continue;
    if (!open_.count(p)) {
      if (auto a = Get(p)) out.push_back(std::move(a));
      continue;
    }
    auto c = cache_.find(p);
    if (c != cache_.end()) out.push_back(c->second);
  }
  return out;
}

std::vector<std::string> Workspace::Shared(const Analysis &a) {
  std::vector<std::string> out = Registered(a);
  out.push_back("\n");  // the flags end: label names never hold a line feed
  for (const model::LabelDef &d : a.result.index.labels) out.push_back(model::FoldName(d.name.raw));
  out.push_back("\n");
  for (const model::ScriptRef &r : a.result.index.scriptRefs) out.push_back(r.script + "\t" + r.label);
  return out;
}

const Workspace::Game &Workspace::GameOf(const std::string &except, const Analyses &others) {
  Game &g = game_;
  bool same = g.except == except && g.from.size() == others.size() &&
              std::equal(others.begin(), others.end(), g.from.begin(),
                         [](const auto &a, const auto &b) { return a.get() == b.get(); });
  if (same) return g;
  g = Game();
  g.except = except;
  g.from = others;
  for (const auto &a : others)
    for (const std::string &f : Registered(*a)) g.flags.push_back(f);
  std::sort(g.flags.begin(), g.flags.end());
  g.flags.erase(std::unique(g.flags.begin(), g.flags.end()), g.flags.end());
  if (root.empty()) return g;  // a single file has no game to link into
  g.facts.push_back(tool::ScriptFacts());
  g.facts[0].relative = Relative(except);
  for (const auto &o : others) g.facts.push_back(Facts(Relative(o->path), *o));
  g.byKey = tool::ScriptsByKey(g.facts);
  g.used = tool::LabelsUsedElsewhere(g.facts)[0];
  return g;
}

std::vector<std::string> Workspace::AssetNames() {
  std::vector<std::string> out;
  for (const std::string &folder : assetFolders) {
    std::error_code ec;
    fs::recursive_directory_iterator it(fs::u8path(folder), fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end && out.size() < 20000; it.increment(ec))
      if (it->is_regular_file(ec)) out.push_back(it->path().stem().u8string());
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::vector<std::string> Workspace::Scripts() {
  long long now = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count();
  if (scriptsAt_ >= 0 && now - scriptsAt_ < 1000) return scripts_;
  scriptsAt_ = now;
  std::vector<std::string> &out = scripts_;
  out.clear();
  std::vector<std::string> folders = scriptFolders;
  if (folders.empty() && !root.empty()) folders.push_back(root);
  for (const std::string &folder : folders) {
    std::error_code ec;
    fs::recursive_directory_iterator it(fs::u8path(folder), fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end && out.size() < 50000; it.increment(ec)) {
      std::string name = it->path().filename().u8string();
      if (it->is_directory(ec)) {
        if (name.empty() || name[0] == '.' || name == "node_modules" || name.compare(0, 5, "build") == 0)
          it.disable_recursion_pending();
        continue;
      }
      // UTF-8 with "/" on every system, as the tool names files.
      std::string p = it->path().generic_u8string();
      if (p == macroFile) continue;
      if (tool::HasExtension(p, ".txt") || tool::HasExtension(p, ".scz")) out.push_back(p);
    }
  }
  for (const auto &o : open_)
    if (o.first != macroFile) out.push_back(o.first);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  std::vector<std::string> relatives;
  for (const std::string &p : out) relatives.push_back(Relative(p));
  byKey_ = tool::ScriptsByKey(relatives);
  return out;
}

std::string Workspace::Resolve(const std::string &from, const std::string &name) {
  Scripts();
  if (!root.empty()) {
    long found = tool::FindScript(byKey_, name);
    return found < 0 ? "" : scripts_[static_cast<size_t>(found)];
  }
  // A single file is a game of the scripts beside it.
  std::string folder = from.substr(0, from.rfind('/') + 1);
  std::vector<std::string> beside, paths;
  for (const std::string &p : scripts_)
    if (p.size() > folder.size() && p.compare(0, folder.size(), folder) == 0) {
      beside.push_back(p.substr(folder.size()));
      paths.push_back(p);
    }
  long found = tool::FindScript(tool::ScriptsByKey(beside), name);
  return found < 0 ? "" : paths[static_cast<size_t>(found)];
}

Symbol Workspace::At(const Analysis &a, int line, int byteColumn) {
  const model::ScriptIndex &x = a.result.index;
  Symbol s;
  auto label = [&](const model::Name &name, const model::Pos &pos) {
    s = MakeSymbol(Symbol::LABEL, model::FoldName(name.raw), name.text, pos);
    s.script = a.path;
    return s;
  };
  // The macro file is not a script: only its definitions have names.
  if (!macroFile.empty() && a.path == macroFile) {
    for (const model::MacroDef &d : x.macros)
      if (d.pos.column >= 0 && Covers(d.pos, line, byteColumn)) {
        s = MakeSymbol(Symbol::MACRO, model::FoldName(d.name.raw), d.name.text, d.pos);
        s.defined = true;
        return s;
      }
    return s;
  }
  for (const model::MacroUse &m : x.macroUses)
    if (Covers(m.pos, line, byteColumn))
      return MakeSymbol(Symbol::MACRO, model::FoldName(m.name.raw), m.name.text, m.pos);
  for (const model::FlagUse &f : x.flags)
    if (Covers(f.pos, line, byteColumn)) return MakeSymbol(Symbol::FLAG, f.name.raw, f.name.text, f.pos);
  for (const model::LabelRef &r : x.labelRefs)
    if (Covers(r.pos, line, byteColumn)) return label(r.name, r.pos);
  for (const model::LabelDef &d : x.labels)
    if (Covers(d.pos, line, byteColumn)) return label(d.name, d.pos);
  for (const model::ScriptRef &r : x.scriptRefs) {
    model::Pos at;
    // The label of a link to a script the workspace lacks belongs to no
    // script here: the link stands for it.
    bool onLabel = r.hasLabel && LabelSpan(r, &at) && Covers(at, line, byteColumn);
    if (onLabel && !Resolve(a.path, r.script).empty()) {
      s = MakeSymbol(Symbol::LABEL, FoldedUtf8(r.label), r.label, at);
      s.script = Resolve(a.path, r.script);
      return s;
    }
    if (onLabel || Covers(r.pos, line, byteColumn)) {
      s = MakeSymbol(Symbol::SCRIPT, r.script, r.script, r.pos);
      s.script = Resolve(a.path, r.script);
      if (r.hasLabel) s.label = r.label;
      return s;
    }
  }
  for (const model::Command &c : x.commands)
    if (Covers(c.pos, line, byteColumn)) {
      s = MakeSymbol(Symbol::COMMAND, c.name(), c.name(), c.pos);
      s.command = c.command;
      return s;
    }
  return s;
}

std::vector<Place> Workspace::Places(const std::string &path, const Symbol &s) {
  std::vector<Place> out = Gather(path, s);
  // A flag registered and written by one assignment stands there twice; a
  // rename must edit it once.
  auto key = [](const Place &p) { return std::tie(p.path, p.pos.line, p.pos.column, p.pos.length); };
  std::stable_sort(out.begin(), out.end(), [&](const Place &a, const Place &b) { return key(a) < key(b); });
  std::vector<Place> unique;
  for (Place &p : out)
    if (!unique.empty() && key(unique.back()) == key(p))
      unique.back().definition = unique.back().definition || p.definition;
    else
      unique.push_back(std::move(p));
  return unique;
}

std::vector<Place> Workspace::Gather(const std::string &path, const Symbol &s) {
  std::vector<Place> out;
  if (s.kind == Symbol::LABEL) {
    // A label belongs to its script; other scripts reach it only through
    // links that name both the script and the label.
    const std::string home = s.script.empty() ? path : s.script;
    if (auto a = Get(home)) {
      for (const model::LabelDef &d : a->result.index.labels)
        if (model::FoldName(d.name.raw) == s.key) out.push_back({home, d.pos, true});
      for (const model::LabelRef &r : a->result.index.labelRefs)
        if (model::FoldName(r.name.raw) == s.key) out.push_back({home, r.pos, false});
    }
    for (const std::string &p : Scripts())
      if (auto a = Get(p))
        for (const model::ScriptRef &r : a->result.index.scriptRefs) {
          if (!r.hasLabel || FoldedUtf8(r.label) != s.key || Resolve(p, r.script) != home) continue;
          model::Pos at;
          bool exact = LabelSpan(r, &at);
          out.push_back({p, exact ? at : r.pos, false, exact});
        }
    return out;
  }
  auto inScript = [&](const std::string &p, const Analysis &a) {
    const model::ScriptIndex &x = a.result.index;
    if (s.kind == Symbol::MACRO)
      for (const model::MacroUse &m : x.macroUses)
        if (model::FoldName(m.name.raw) == s.key) out.push_back({p, MacroName(m.pos), false});
    if (s.kind == Symbol::FLAG)
      for (const model::FlagUse &f : x.flags)
        if (f.name.raw == s.key) out.push_back({p, f.pos, f.access == model::FlagAccess::Registered});
  };
  for (const std::string &p : Scripts())
    if (auto a = Get(p)) inScript(p, *a);
  if (s.kind == Symbol::MACRO) {
    // The first definition is the one used; a later one of the same name
    // is renamed with it, so that the first still wins.
    bool first = true;
    if (auto a = Get(path))
      for (const model::MacroDef &d : a->result.index.macros)
        if (model::FoldName(d.name.raw) == s.key) {
          out.push_back({macroFile, d.pos.column >= 0 ? d.pos : model::Pos{d.macroLine, -1, 0}, first,
                         d.pos.column >= 0});
          first = false;
        }
  }
  return out;
}

}  // namespace lsp
