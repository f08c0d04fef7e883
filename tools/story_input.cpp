/*
 * Turns the scripts a user names, or those of a project, into compiled results. LoadStory leads:
 * it settles the script list and the project's settings, reads the macro file those settings may
 * name, then compiles each script once while gathering the flags it registers. Scripts that failed
 * are compiled again with all those flags, and only after that are their errors passed to the
 * report. The StoryInput is filled in along the way, so its steps must keep their order.
 * Throughout, a separate usage flag tells file and command-line faults from faults in the scripts.
 */
#include "story_input.h"

#include <dirent.h>
#include <sys/stat.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstring>
#include <set>

#include "compile.h"
#include "i18n.h"
#include "model/story.h"
#include "tool.h"

namespace tool {
namespace {

// Applied only to files met while walking a folder; a file named directly is taken whatever its
// extension.
bool IsScriptName(const std::string &name) { return HasExtension(name, ".txt") || HasExtension(name, ".scz"); }

// Follows links, so a link to a folder counts as a folder when named as an input, though Walk does
// not enter one it meets.
bool IsDir(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Scripts below a folder in name order; links to folders are not entered,
// so a loop cannot make the walk endless.
void Walk(const std::string &dir, std::vector<std::string> *out) {
  for (const std::string &name : FolderNames(dir)) {
    // Leaves out "./", so that a script found through "." has the same path as when named
    // directly, and FindInputs sees the two as one.
    std::string full = dir == "." ? name : dir + "/" + name;
    struct stat st;
    if (lstat(full.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode))
      Walk(full, out);
    else if ((S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) && IsScriptName(name))
      out->push_back(full);
  }
}

// The project of the current folder when no input is named, or of a named
// folder that holds a project file.
bool FindInputs(StoryInput *in, std::vector<std::string> *scripts) {
  // A copy, because a project's own list may replace it below while in->inputs keeps what the user
  // gave.
  std::vector<std::string> inputs = in->inputs;
  std::string root;
  if (inputs.empty()) {
    root = FindProject(".");
    if (root.empty()) {
      fprintf(stderr, "%s\n",
              tr("scenac: error: name scripts or folders, or run in a game with a project file ({1})", PROJECT_FILE)
                  .c_str());
      return false;
    }
  } else if (inputs.size() == 1 && IsDir(inputs[0]) && FindProject(inputs[0]) == inputs[0]) {
    // Only when FindProject gives back the very path named is the folder the project itself. Any
    // other folder is walked as it is and merely borrows settings.
    root = inputs[0];
  }
  // Scripts named one by one take the settings of the project they are in.
  bool settingsOnly = root.empty();
  if (settingsOnly) {
    // The first input alone decides whose settings apply. The search starts in its folder:
    // "a/b.txt" starts from "a", "b.txt" from the current folder.
    size_t slash = inputs[0].find_last_of('/');
    std::string dir = IsDir(inputs[0]) ? inputs[0] : slash == std::string::npos ? "." : inputs[0].substr(0, slash);
    root = FindProject(dir);
  }
  if (!root.empty()) {
    std::string error;
    if (!LoadProject(root, &in->project, &error)) return fprintf(stderr, "%s\n", error.c_str()), false;
  }
  if (!root.empty() && !settingsOnly) {
    inputs.clear();
    for (const std::string &s : in->project.scripts) inputs.push_back(InProject(in->project, s));
    // A project that lists no scripts means every script below its root.
    if (inputs.empty()) inputs.push_back(root);
  }
  if (!root.empty()) {
    // Values from the command line win. For the encoding, "auto" counts as not set, so the
    // project's encoding replaces it even when the user typed it.
    if (in->macro.empty() && in->project.macro) in->macro = InProject(in->project, *in->project.macro);
    if (in->encoding == "auto" && in->project.encoding) in->encoding = *in->project.encoding;
  }
  // Drops repeats by the spelling of the path and keeps the order of first mention.
  std::set<std::string> seen;
  for (const std::string &i : inputs) {
    std::vector<std::string> found;
    if (IsDir(i))
      Walk(i, &found);
    else
      found.push_back(i);
    for (const std::string &f : found)
      if (seen.insert(f).second) scripts->push_back(f);
  }
  return true;
}

// Having no macro file is a success with hasMacroText left false. An unreadable file sets *usage,
// while text that cannot be converted does not and so ends as a script fault.
bool ReadMacro(StoryInput *in, Encoding encoding, Reporter *report, bool *usage) {
  if (in->macro.empty()) return true;
  std::string bytes;
  if (!ReadFile(in->macro, &bytes)) return *usage = true, FileError("cannot read macro file", in->macro), false;
  if (!ToLibraryText(in->macro, bytes, encoding, &in->macroText, report)) return false;
  in->hasMacroText = true;
  return true;
}
}  // namespace

// The parser writes into *in later, so it must outlive the parsing.
void AddStoryInputOptions(CLI::App *command, StoryInput *in) {
  command->add_option(
      "inputs", in->inputs,
      tr("Scripts, folders of scripts, or the game's folder (default: the project of the current folder)"));
  command->add_option("-m,--macro", in->macro, tr("Macro file (default: the project's)"));
  command
      ->add_option("--encoding", in->encoding, tr("Encoding of scripts and macro file: sjis, utf-8 or auto"))
      ->check(CLI::IsMember({"sjis", "utf-8", "auto"}));
  command->add_flag("--prologue", in->prologue, tr("Compile with the default-settings records first"));
}

model::CompileInput StoryCompileInput(const std::string &path, const std::string &served, const std::string &macro,
                                      const std::string *macroText, bool prologue) {
  model::CompileInput c;
  c.script = path;
  c.hasText = true;
  c.text = served;
  c.macroFile = macro;
  // A null pointer means no macro text, which is not the same as a macro text that is empty.
  if (macroText) {
    c.hasMacroText = true;
    c.macroText = *macroText;
  }
  c.prologue = prologue;
  c.name1 = model::STORY_NAME1;
  c.name2 = model::STORY_NAME2;
  return c;
}

namespace {
// Compiles one script; false after printing a fault that stops everything.
bool CompileOne(const StoryInput &in, const std::string &served, const std::vector<std::string> &flags,
                StoryScript *s) {
  model::CompileInput c =
      StoryCompileInput(s->path, served, in.macro, in.hasMacroText ? &in.macroText : nullptr, in.prologue);
  c.registerFlags = flags;
  // Replaces the whole result, so a second compile also discards the diagnostics of the first.
  s->result = model::Compile(c);
  // Script errors are not a fault here: they return true and show in result.ok.
  if (s->result.fault.empty()) return true;
  fprintf(stderr, "%s\n", tr("scenac: error: {1}", s->result.fault).c_str());
  return false;
}
}  // namespace

int LoadStoryOrStop(StoryInput *in, std::vector<StoryScript> *out, Reporter *report) {
  bool usage = false;
  if (LoadStory(in, out, report, &usage)) return EXIT_CLEAN;
  report->Flush();
  return usage ? EXIT_USAGE : EXIT_FAULT;
}

bool LoadStory(StoryInput *in, std::vector<StoryScript> *out, Reporter *report, bool *usage) {
  *usage = false;
  std::vector<std::string> scripts;
  if (!FindInputs(in, &scripts)) return *usage = true, false;
  Encoding encoding = Encoding::AUTO;
  ParseEncoding(in->encoding, &encoding);
  if (!ReadMacro(in, encoding, report, usage)) return false;
  if (in->hasMacroText) report->SetSource(in->macro, in->macroText);
  bool ok = true;
  std::vector<std::string> served;
  std::set<std::string> registered;
  for (const std::string &path : scripts) {
    std::string raw;
    if (!ReadFile(path, &raw)) {
      FileError("cannot read", path);
      *usage = true;
      // The loop goes on so that later scripts are still checked. As *usage stays set, the exit
      // status is EXIT_USAGE even if others have script errors.
      ok = false;
      continue;
    }
    CompileOptions o;
    o.script = path;
    o.encoding = encoding;
    StoryScript s;
    s.path = path;
    std::string text;
    if (!ScriptText(o, raw, &text, &s.plain, report)) {
      ok = false;
      continue;
    }
    report->SetSource(path, s.plain);
    // Errors are not reported yet, since the second pass may clear them.
    if (!CompileOne(*in, text, {}, &s)) return *usage = true, false;
    registered.insert(s.result.addedFlags.begin(), s.result.addedFlags.end());
    // Pushed together with the script, so served[i] is the text of (*out)[i]. This needs *out to
    // be empty on entry, and scripts skipped above to enter neither list.
    served.push_back(text);
    out->push_back(std::move(s));
  }
  // The engine keeps its flags from script to script: a script reading a
  // flag that another registers compiles as in a build, with all of them.
  std::vector<std::string> flags(registered.begin(), registered.end());
  for (size_t i = 0; i < out->size(); ++i) {
    StoryScript &s = (*out)[i];
    // Suppose one script reads a flag that a later one registers: it fails at first and is
    // compiled again here with that flag known. Scripts that passed are left alone, and with no
    // flags gathered a second try would change nothing.
    if (!s.result.ok && !flags.empty() && !CompileOne(*in, served[i], flags, &s)) return *usage = true, false;
    // Errors alone are passed on; other diagnostics stay in the result.
    for (const model::Diagnostic &d : s.result.diagnostics)
      if (d.severity == model::Diagnostic::Error) report->Add(d);
    if (!s.result.ok) ok = false;
  }
  if (scripts.empty()) fprintf(stderr, "%s\n", tr("scenac: error: no scripts found")), *usage = true, ok = false;
  return ok;
}

}  // namespace tool
