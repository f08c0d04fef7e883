// A reference player of compiled code: it runs what the library wrote for
// a script record by record, as an engine would, so that a writer can read
// a scene with its choices, a CI job can walk routes through it, and both
// see what the code (not the game engine) does. The play subcommand, story
// tests and route exploration share it.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/disasm.h"
#include "encoding.h"
#include "model/model.h"

namespace CLI {
class App;
}

namespace tool {

// What the player starts from: the script, the macro file every script is
// compiled with, the player names (UTF-8) and the flag files to load.
struct PlaySetup {
  std::string script;
  std::string macro;
  std::string name1, name2;
  std::string flags, globalFlags;
  Encoding encoding = Encoding::AUTO;
  long maxSteps = 1000000;  // records run before the play is taken for an endless loop
};

// One text line as the code shows it (UTF-8).
struct PlayText {
  bool hasSpeaker = false;
  std::string speaker, voice, text;
  int32_t offset = 0;  // the line's first record
};

// One choice on offer: a label of this script, or another script.
struct PlayChoice {
  std::string text;  // UTF-8
  bool toScript = false;
  int32_t target = 0;  // code offset, for a label
  std::string script;  // CP932, for another script
  int32_t offset = 0;  // the choice's record
};

// Receives what the play shows, in order.
class PlaySink {
 public:
  virtual void Text(const PlayText &) {}
  virtual void Presentation(const std::string &line) {}  // "[背景 school.bmp kind=5]"
  virtual void PageEnd() {}
  virtual void ScriptEntered(const std::string &script, const std::string &label) {}  // UTF-8

 protected:
  ~PlaySink() = default;
};

// Text: a text line was shown and the player pauses after each (PauseAtText).
enum class PlayStop { Choice, End, Error, Text };

// One compiled script: its code, read through the opcode table, and what
// the compile reported about it.
struct PlayScript {
  std::string name;  // the path it was compiled from
  std::vector<uint8_t> code;
  std::vector<DisasmRecord> records;
  std::map<int32_t, size_t> at;  // record index by offset
  std::vector<model::TableLabel> labels;
  std::vector<model::LineCode> lines;  // the line-to-code map; empty when the compile gave none
};

// What a script entered during a play offers to be reached.
struct PlayScriptSummary {
  std::vector<model::TableLabel> labels;
  std::vector<model::LineCode> lines;
  std::vector<std::pair<std::string, int32_t>> namedScripts;  // path (UTF-8) and the naming record
};

class Player {
 public:
  Player();
  ~Player();
  Player(const Player &) = delete;
  Player &operator=(const Player &) = delete;

  // Opens the library's stores, loads flags and names, compiles the first
  // script and stands at its start. false: *error says why (compile
  // diagnostics are printed on standard error first).
  bool Start(const PlaySetup &setup, std::string *error);
  // Moves to the code of a source line (1-based) of the current script:
  // the first line from there on that wrote code.
  bool Warp(int line, std::string *error);
  // Runs until a choice is on offer, an end record, or a runtime error.
  PlayStop Run(PlaySink *sink);
  // Makes Run return after every text line too.
  void PauseAtText(bool pause) { pauseAtText_ = pause; }
  const std::vector<PlayChoice> &Choices() const { return choices_; }
  // Takes choice index (0-based) of Choices(); false: *error says why.
  bool Choose(size_t index, PlaySink *sink, std::string *error);

  // Flags by name (CP932) with their values, now and at the start.
  std::map<std::string, int32_t> Flags() const;
  const std::map<std::string, int32_t> &StartFlags() const { return startFlags_; }
  bool SetFlag(const std::string &name, int32_t value);

  const PlayScript &Script() const { return script_; }
  // Where the play stands: the next record, or the end record it stopped at.
  int32_t Offset() const { return pc_; }
  // Locate for the current script.
  std::string Where(int32_t offset) const;
  const std::string &Error() const { return error_; }
  int32_t ErrorOffset() const { return errorOffset_; }
  // Read marks set, by script (UTF-8), with each script's mark count.
  const std::map<std::string, std::pair<std::set<int>, int>> &Marks() const { return marks_; }
  // Code offsets that ran, by script path.
  const std::map<std::string, std::set<int32_t>> &Visited() const { return visited_; }
  // Every script entered, by path, with its labels and the scripts its
  // code names.
  const std::map<std::string, PlayScriptSummary> &Entered() const { return entered_; }

 private:
  bool Load(const std::string &name, std::string *error);
  std::string PathOf(const std::string &named) const;
  bool EnterScript(const std::string &name, const std::string &label, PlaySink *sink, std::string *error);
  PlayStop Fail(int32_t offset, const std::string &message);
  const DisasmRecord *RecordAt(int32_t offset) const;
  bool Evaluate(int32_t first, int32_t *value, bool *empty, int32_t *after);
  bool FlagOfCell(uint32_t cell, std::string *name) const;
  bool FlagOfName(uint32_t address, std::string *name) const;
  void MapFlags();
  PlayStop OfferChoices(size_t begin, PlaySink *sink);

  PlaySetup setup_;
  std::string folder_;  // the first script's folder, where named scripts are looked for
  PlayScript script_;
  std::map<std::string, PlayScriptSummary> entered_;
  int32_t pc_ = 0;
  long steps_ = 0;
  std::vector<PlayChoice> choices_;
  std::map<uint32_t, std::string> cells_, names_;
  std::map<std::string, int32_t> startFlags_;
  std::string error_;
  int32_t errorOffset_ = 0;
  std::map<std::string, std::pair<std::set<int>, int>> marks_;
  std::map<std::string, std::set<int32_t>> visited_;
  PlayText text_;
  bool inText_ = false;
  bool pauseAtText_ = false;
};

// A subcommand's parsed options and what runs it.
struct Subcommand {
  CLI::App *app;
  std::function<int()> run;
};
// The options every play shares: macro file, names, flag files, encoding.
void AddSetupOptions(CLI::App *cmd, PlaySetup *setup, std::string *encoding);
// scenac play (with --routes) and scenac test.
Subcommand AddPlaySubcommand(CLI::App &app);
Subcommand AddTestSubcommand(CLI::App &app);

// "day1.txt:12" for a code offset through a line map; "day1.txt (code
// offset 0x1A4)" when the map has no line for it.
std::string Locate(const std::string &path, const std::vector<model::LineCode> &lines, int32_t offset);
// The play's presentation line for a record, or "" for one that shows nothing.
std::string PresentationLine(const DisasmRecord &r);
// Explores every choice path from the setup's script to depth maxChoices;
// prints the report, returns the exit status.
int RunRoutes(const PlaySetup &setup, int maxChoices);
// Runs story-test plans; returns the exit status.
int RunStoryTests(const std::vector<std::string> &plans, const PlaySetup &defaults);

}  // namespace tool
