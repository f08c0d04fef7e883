/*
 * Finds, checks and applies a game's JSON settings, and writes a first settings file from what a
 * folder holds. FindProject walks upwards to the folder with the file, LoadProject turns the file
 * into a Project or one message, and the ApplyProject overloads copy it into a command's options.
 * Settings with a single value yield to the same option on the command line. ApplyProjectOfScript
 * runs that whole chain for a single script and takes a missing project as success, but a faulty
 * one as failure. RunInit stands apart, yet what it writes leans on the reader's rules that
 * comments are allowed and "" means unset.
 */
#include "project.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "build.h"
#include "build_manifest.h"
#include "compile.h"
#include "encoding.h"
#include "i18n.h"
#include "json_reason.h"
#include "model/assets.h"
#include "tool.h"

namespace tool {
namespace {
using nlohmann::json;

// stat follows links, so a link to a regular file counts, while a folder of that name or a path
// that cannot be examined does not.
bool IsFile(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Drops a "." or empty dir so that paths stay as short as the user would write them: "." and
// "a.txt" give "a.txt", "game" and "a.txt" give "game/a.txt". An absolute name is not recognised
// here; InProject tests for that before it calls this.
std::string Join(const std::string &dir, const std::string &name) {
  if (dir.empty() || dir == ".") return name;
  return dir + "/" + name;
}

// Line and column (from 1) of a byte offset in text.
std::string Where(const std::string &text, size_t offset) {
  // Bytes of the form 10xxxxxx continue a UTF-8 character and do not advance the column, so
  // columns count characters. In a text of "{", a newline and "é" in quotes, the closing quote is
  // at byte offset 5 and comes out as 2:3, though it is the fourth byte of its line.
  int line = 1, column = 1;
  for (size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      ++column;
    }
  }
  return std::to_string(line) + ":" + std::to_string(column);
}

// One setting of the file: its type is checked, "" and null leave it unset.
class Reader {
 public:
  // Keeps a reference to doc and the pointer error, so both must outlive the reader. *error has to
  // be empty at the start, because ok() takes any text in it as a fault. The methods may still be
  // called after a fault, which lets the caller read every setting in a row and test ok() once.
  Reader(const json &doc, std::string *error) : doc_(doc), error_(error) {}
  bool ok() const { return error_->empty(); }
  void Text(const char *key, std::optional<std::string> *out) {
    const json *v = Get(key);
    if (!v) return;
    if (!v->is_string()) return Fail(key, N_("\"{1}\" must be a string"));
    if (!v->get<std::string>().empty()) *out = v->get<std::string>();
  }
  // Items before a faulty one have already been appended when this fails, so *out is usable only
  // while ok() holds.
  void Texts(const char *key, std::vector<std::string> *out) {
    const json *v = Get(key);
    if (!v) return;
    if (!v->is_array()) return Fail(key, N_("\"{1}\" must be a list of strings"));
    for (const json &item : *v) {
      if (!item.is_string() || item.get<std::string>().empty()) return Fail(key, N_("\"{1}\" must be a list of non-empty strings"));
      out->push_back(item);
    }
  }
  // An object of asset kinds, each with a list of extensions (".png").
  void Extensions(const char *key, std::map<std::string, std::vector<std::string>> *out) {
    // The map gets a key only when an extension is pushed, so a kind with an empty list leaves no
    // entry and looks the same as a kind left out.
    const json *v = Get(key);
    if (!v) return;
    if (!v->is_object()) return Fail(key, N_("\"{1}\" must be an object of asset kinds with lists of extensions"));
    for (auto it = v->begin(); it != v->end(); ++it) {
      if (!model::IsFileAssetKind(it.key())) return Fail(key, N_("\"{1}\" must be an object whose keys are asset kinds that name files"));
      if (!it->is_array()) return Fail(key, N_("\"{1}\" must be an object of lists of extensions"));
      for (const json &e : *it) {
        // The size test comes first, so an empty string never reaches [0]. It also refuses a lone
        // ".", making ".p" the shortest extension accepted.
        if (!e.is_string() || e.get<std::string>().size() < 2 || e.get<std::string>()[0] != '.')
          return Fail(key, N_("\"{1}\" must be an object of lists of extensions beginning with \".\""));
        (*out)[it.key()].push_back(e);
      }
    }
  }
  void Flag(const char *key, std::optional<bool> *out) {
    const json *v = Get(key);
    if (!v) return;
    if (!v->is_boolean()) return Fail(key, N_("\"{1}\" must be true or false"));
    *out = v->get<bool>();
  }
  void Number(const char *key, std::optional<int> *out) {
    const json *v = Get(key);
    if (!v) return;
    // The integer test must precede get, which would otherwise convert a fraction: 4.0 is stored
    // as a float and refused. The range keeps the later conversion to int from losing anything.
    if (!v->is_number_integer() || v->get<long long>() < 0 || v->get<long long>() > 1024)
      return Fail(key, N_("\"{1}\" must be a whole number from 0 to 1024"));
    *out = v->get<int>();
  }

 private:
  // An absent key and an explicit null both give nullptr, so the methods above return before their
  // type checks and leave *out as it was.
  const json *Get(const char *key) {
    auto it = doc_.find(key);
    return it == doc_.end() || it->is_null() ? nullptr : &*it;
  }
  // The first fault is kept; message names the key as {1}.
  void Fail(const char *key, const char *message) {
    if (error_->empty()) *error_ = tr(message, key);
  }
  const json &doc_;
  std::string *error_;
};

// Every key LoadProject reads must be listed here too. Names outside this list are refused before
// any setting is read, so a new setting added only to the Reader calls would be reported as
// unknown.
const char *const KEYS[] = {"scripts", "macro", "encoding", "name1",  "name2",    "flags",  "globalFlags",
                            "entries", "assets", "assetExtensions", "translation", "output",  "prologue", "werror", "followSymlinks", "jobs"};
}  // namespace

// Returns "" when start cannot be resolved as well as when no project is found. Two paths climb
// together: dir is the one returned, at is its absolute form and serves only to tell when the top
// is reached, since ".." at the root stays at the root. From "." with the file two levels up, dir
// goes ".", "..", "../..".
std::string FindProject(const std::string &start) {
  std::string dir = start.empty() ? "." : start;
  char *top = realpath(dir.c_str(), nullptr);
  if (!top) return "";
  std::string at = top;
  free(top);
  // Upwards by "..", so the root found keeps the form the user gave.
  for (int depth = 0; depth < 256; ++depth) {
    if (IsFile(Join(dir, PROJECT_FILE))) return dir;
    if (at == "/") return "";
    dir = dir == "." ? ".." : Join(dir, "..");
    // Cutting "/home" at its last slash would leave an empty string, so at least one character is
    // kept and the walk ends on "/". That folder is still searched, because the file test comes
    // before the test for the top.
    at = at.substr(0, std::max<size_t>(1, at.rfind('/')));
  }
  return "";
}

// *out is assigned only after the last check, so a failed load leaves the caller's Project
// untouched.
bool LoadProject(const std::string &root, Project *out, std::string *error) {
  std::string path = Join(root, PROJECT_FILE), text;
  // Needed before the Reader is made, since it would take an old message for a fault of this file.
  error->clear();
  if (!ReadFile(path, &text)) return *error = tr("{1}: cannot be read", path), false;
  json doc;
  try {
    // The arguments after text are no callback, exceptions on and comments ignored. The
    // exception's byte position counts from 1, while Where wants an offset from 0, hence the
    // subtraction below, with 0 kept as it is.
    doc = json::parse(text, nullptr, true, true);  // comments allowed
  } catch (const json::parse_error &e) {
    *error = tr("{1}:{2}: error: not valid JSON: {3}", path, Where(text, e.byte > 0 ? e.byte - 1 : 0),
                JsonParseReason(e));
    return false;
  }
  if (!doc.is_object()) return *error = tr("{1}: error: the project must be a JSON object {...}", path), false;
  for (auto it = doc.begin(); it != doc.end(); ++it)
    if (std::find(std::begin(KEYS), std::end(KEYS), it.key()) == std::end(KEYS))
      return *error = tr("{1}: error: unknown setting \"{2}\"", path, it.key()), false;
  Project p;
  p.root = root;
  Reader r(doc, error);
  r.Texts("scripts", &p.scripts);
  r.Text("macro", &p.macro);
  r.Text("encoding", &p.encoding);
  r.Text("name1", &p.name1);
  r.Text("name2", &p.name2);
  r.Text("flags", &p.flags);
  r.Text("globalFlags", &p.globalFlags);
  r.Texts("entries", &p.entries);
  r.Texts("assets", &p.assets);
  r.Extensions("assetExtensions", &p.assetExtensions);
  r.Text("output", &p.output);
  r.Text("translation", &p.translation);
  r.Flag("prologue", &p.prologue);
  r.Flag("werror", &p.werror);
  r.Flag("followSymlinks", &p.followSymlinks);
  r.Number("jobs", &p.jobs);
  if (!r.ok()) return *error = tr("{1}: error: {2}", path, *error), false;
  // ApplyProject hands this text to ParseEncoding without looking at the outcome, so a wrong name
  // has to be stopped here.
  if (p.encoding && *p.encoding != "auto" && *p.encoding != "sjis" && *p.encoding != "utf-8")
    return *error = tr("{1}: error: \"encoding\" must be \"auto\", \"sjis\" or \"utf-8\"", path), false;
  *out = p;
  return true;
}

// Absolute paths pass unchanged. With the root "../game", "out" becomes "../game/out".
std::string InProject(const Project &p, const std::string &path) {
  if (!path.empty() && path[0] == '/') return path;
  return Join(p.root, path);
}

namespace {
template <class T>
void Take(const Given &given, const char *option, const std::optional<T> &from, T *to) {
  if (from && !given(option)) *to = *from;
}
// As Take, but the value is a path written relative to the project's folder and has to be joined
// to the root. A value from the command line is left alone, relative to the current folder.
void TakePath(const Project &p, const Given &given, const char *option, const std::optional<std::string> &from,
              std::string *to) {
  if (from && !given(option)) *to = InProject(p, *from);
}
}  // namespace

void ApplyProject(const Project &p, const Given &given, CompileOptions *c) {
  TakePath(p, given, "--macro", p.macro, &c->macro);
  TakePath(p, given, "--flags", p.flags, &c->flags);
  TakePath(p, given, "--global-flags", p.globalFlags, &c->globalFlags);
  TakePath(p, given, "--translation", p.translation, &c->translation);
  Take(given, "--name1", p.name1, &c->name1);
  Take(given, "--name2", p.name2, &c->name2);
  if (p.encoding && !given("--encoding")) ParseEncoding(*p.encoding, &c->encoding);
  Take(given, "--prologue", p.prologue, &c->prologue);
  Take(given, "--Werror", p.werror, &c->werror);
}

// Not everything here yields to the command line. The root, script folders and asset extensions
// replace what b holds, while entries and asset folders are added behind those already in it.
// Script folders and entries are passed as written in the file, without the root, which travels
// separately in dir.
void ApplyProject(const Project &p, const Given &given, BuildOptions *b) {
  b->dir = p.root;
  b->scriptDirs = p.scripts;
  for (const std::string &e : p.entries) b->entries.push_back(e);
  TakePath(p, given, "--output", p.output, &b->outDir);
  TakePath(p, given, "--macro", p.macro, &b->macro);
  TakePath(p, given, "--flags", p.flags, &b->flags);
  TakePath(p, given, "--global-flags", p.globalFlags, &b->globalFlags);
  TakePath(p, given, "--translation", p.translation, &b->translation);
  Take(given, "--name1", p.name1, &b->name1);
  Take(given, "--name2", p.name2, &b->name2);
  Take(given, "--encoding", p.encoding, &b->encoding);
  Take(given, "--prologue", p.prologue, &b->prologue);
  Take(given, "--Werror", p.werror, &b->werror);
  Take(given, "--follow-symlinks", p.followSymlinks, &b->followSymlinks);
  Take(given, "--jobs", p.jobs, &b->jobs);
  for (const std::string &a : p.assets) b->assetDirs.push_back(InProject(p, a));
  b->assetExtensions = p.assetExtensions;
}

bool ApplyProjectOfScript(const Given &given, CompileOptions *c) {
  size_t slash = c->script.rfind('/');
  // The slash is kept in the folder so that a script at the top, "/a.txt", gives "/" and not an
  // empty string, which FindProject would read as the current folder. "s/a.txt" gives "s/".
  std::string root = FindProject(slash == std::string::npos ? "." : c->script.substr(0, slash + 1));
  if (root.empty()) return true;
  Project p;
  std::string error;
  if (!LoadProject(root, &p, &error)) return fprintf(stderr, "%s\n", error.c_str()), false;
  ApplyProject(p, given, c);
  // The flags the game's scripts register, as the last build found them.
  Manifest m;
  // Flags already in c are kept. Without an output setting, or when no manifest loads from that
  // folder, the list simply stays empty and the compile goes on.
  if (p.output && c->registerFlags.empty() && LoadManifest(InProject(p, *p.output), &m)) c->registerFlags = m.flags;
  return true;
}

namespace {
bool IsScriptName(const std::string &name) { return HasExtension(name, ".txt") || HasExtension(name, ".scz"); }

// What a folder holds, without following links: whether it has scripts
// anywhere below, and the macro files in it and below.
struct Found {
  bool scripts = false;
  std::vector<std::string> macros;
};

// Adds to *f across the whole recursion, with macro paths relative to root. A folder that cannot
// be opened is passed over. On POSIX lstat reports a link as a link, neither folder nor regular
// file, so a loop of links cannot keep the recursion going.
void Look(const std::string &root, const std::string &relative, Found *f) {
  DIR *d = opendir(Join(root, relative).c_str());
  if (!d) return;
  std::vector<std::string> names;
  // Skipping names with a leading dot leaves out hidden entries and also "." and "..", which would
  // recurse without end.
  while (dirent *e = readdir(d))
    if (e->d_name[0] != '.') names.push_back(e->d_name);
  // All names are read and the folder closed before going deeper, so only one folder is open at a
  // time however deep the tree is. Sorting then makes the order of the macro files independent of
  // the file system.
  closedir(d);
  std::sort(names.begin(), names.end());
  for (const std::string &name : names) {
    std::string rel = Join(relative, name);
    struct stat st;
    if (lstat(Join(root, rel).c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) Look(root, rel, f);
    else if (S_ISREG(st.st_mode) && IsScriptName(name)) f->scripts = true;
    else if (S_ISREG(st.st_mode) && HasExtension(name, ".mac")) f->macros.push_back(rel);
  }
}

// Lets the JSON library do the escaping, so a quote or backslash in a folder name cannot end the
// string early in the written file.
std::string Quoted(const std::string &s) { return json(s).dump(); }

std::string List(const std::vector<std::string> &items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + Quoted(items[i]);
  return out + "]";
}

// Each line of text as a // comment, indented; the text comes in the
// writer's language, so the file a project starts from reads in it too.
std::string Comment(const std::string &indent, const std::string &text) {
  std::string out;
  size_t start = 0;
  // The bound is <= so that empty text still gives one comment line, and text ending in a newline
  // gives a last empty one. A translation may therefore have any number of lines: "a", newline,
  // "b" gives "// a" and "// b".
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    out += indent + "// " + text.substr(start, end - start) + "\n";
    start = end + 1;
  }
  return out;
}
}  // namespace

int RunInit(const std::string &dirGiven, bool force) {
  std::string dir = dirGiven.empty() ? "." : dirGiven;
  std::string path = Join(dir, PROJECT_FILE);
  if (IsFile(path) && !force) {
    fprintf(stderr, "%s\n", tr("scenac: error: {1} exists already (--force replaces it)", path).c_str());
    return EXIT_USAGE;
  }
  // Script folders: the top-level folders with scripts below them, or the
  // whole root when scripts lie in it directly.
  std::vector<std::string> folders, macros;
  bool rootHasScripts = false;
  DIR *d = opendir(dir.c_str());
  if (!d) return FileError("cannot read folder", dir);
  std::vector<std::string> names;
  while (dirent *e = readdir(d))
    if (e->d_name[0] != '.') names.push_back(e->d_name);
  closedir(d);
  std::sort(names.begin(), names.end());
  for (const std::string &name : names) {
    struct stat st;
    if (lstat(Join(dir, name).c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      // A fresh Found for each top-level folder, so that scripts in one do not mark the next.
      // Macro files are collected even from folders that hold no scripts.
      Found f;
      Look(dir, name, &f);
      if (f.scripts) folders.push_back(name);
      macros.insert(macros.end(), f.macros.begin(), f.macros.end());
    } else if (S_ISREG(st.st_mode) && IsScriptName(name)) {
      rootHasScripts = true;
    } else if (S_ISREG(st.st_mode) && HasExtension(name, ".mac")) {
      macros.insert(macros.begin(), name);  // one at the root is the likeliest
    }
  }
  // "." covers the whole tree, so folders found below are dropped in its favour. It also stands in
  // when no scripts exist yet, which keeps the list from being empty.
  if (rootHasScripts || folders.empty()) folders = {"."};
  // With no macro file this writes "macro": "", which LoadProject reads as unset.
  std::string macro = macros.empty() ? "" : macros.front();
  std::string text = Comment("", tr("The scenac project: `scenac build` in this folder or any folder below\n"
                                    "builds the game, and `scenac compile` compiles a script of it the same\n"
                                    "way. Paths are relative to this file's folder; \"\" leaves a setting out.\n"
                                    "Every setting can also be given on the command line, which wins.")) +
                     "{\n" +
                     Comment("  ", tr("Folders with scripts (.txt, .scz). Scenario names in &GOTOTEXT,\n"
                                      "&JUMPTEXT and &CJUMPTEXT are resolved from this file's folder.")) +
                     "  \"scripts\": " + List(folders) + ",\n" +
                     Comment("  ", tr("The macro file every script is compiled with.")) +
                     "  \"macro\": " + Quoted(macro) + ",\n" +
                     Comment("  ", tr("Encoding of the scripts and the macro file: \"auto\", \"sjis\" or \"utf-8\".")) +
                     "  \"encoding\": \"auto\",\n" +
                     Comment("  ", tr("Player names for test builds, inserted for $1 and $2.")) +
                     "  \"name1\": \"\",\n"
                     "  \"name2\": \"\",\n" +
                     Comment("  ", tr("A flag file and a global flag file preloaded for every compile.")) +
                     "  \"flags\": \"\",\n"
                     "  \"globalFlags\": \"\",\n" +
                     Comment("  ", tr("The scripts the game starts with; each must be a script of the build.")) +
                     "  \"entries\": [],\n" +
                     Comment("  ", tr("Folders with the game's pictures and sounds.")) +
                     "  \"assets\": [],\n" +
                     Comment("  ", tr("Where the code goes: OUTPUT/<script path>.bin")) +
                     "  \"output\": \"out\"\n"
                     "}\n";
  if (!WriteFileAtomic(path, text)) return FileError("cannot write", path);
  std::string note = macro.empty() ? tr("{1}: note: written; scripts in {2}, no macro file found", path, List(folders))
                                   : tr("{1}: note: written; scripts in {2}, macro file {3}", path, List(folders),
                                        Quoted(macro));
  fprintf(stderr, "%s\n", note.c_str());
  return EXIT_CLEAN;
}

}  // namespace tool
