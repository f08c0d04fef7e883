// The scripts the story tools (voice scripts, translation tables, the asset
// check) read: named on the command line as scripts or folders, or those of
// the project found from the current folder. Each is compiled once through
// the model, with player names as placeholders.
#pragma once
#include <string>
#include <vector>

#include "diagnostics.h"
#include "model/model.h"
#include "project.h"

namespace CLI {
class App;
}

namespace tool {

struct StoryInput {
  std::vector<std::string> inputs;  // scripts and folders; none: the project's scripts
  std::string macro;
  std::string encoding = "auto";
  bool prologue = false;
  Project project;  // the project used, when one was found (root "" otherwise)
  // Filled by LoadStory: the macro file's CP932 text.
  bool hasMacroText = false;
  std::string macroText;
};

struct StoryScript {
  std::string path;   // as named, or relative to the current folder
  std::string plain;  // the CP932 text the library read (unscrambled)
  model::CompileResult result;
};

// Adds the positional inputs and -m, --encoding to a command.
void AddStoryInputOptions(CLI::App *command, StoryInput *in);
// Compiles every input. Diagnostics go to report; false when a file could
// not be read or a script has errors (all of them are still compiled, so
// every fault is shown). *usage tells a usage or file error from script
// errors.
bool LoadStory(StoryInput *in, std::vector<StoryScript> *out, Reporter *report, bool *usage);
// LoadStory for a command that stops when any script fails: EXIT_CLEAN, or
// the exit status with the diagnostics printed.
int LoadStoryOrStop(StoryInput *in, std::vector<StoryScript> *out, Reporter *report);
// The input of a story compile: the text served as given (CP932, in the
// form the library reads under that name), player names as placeholders.
model::CompileInput StoryCompileInput(const std::string &path, const std::string &served, const std::string &macro,
                                      const std::string *macroText, bool prologue);

}  // namespace tool
