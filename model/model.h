// One model of a script, made by the compile itself: the library compiles
// with a listener attached, and what it reports (diagnostics as records,
// labels, jumps, macros, flags, text, assets, the code each line wrote)
// becomes plain C++ data. Everything the toolchain shows about a script
// (warnings, hints, indexes, editors, route maps) reads this, never the
// script again.
#pragma once
#include <cstdint>
#include <cstring>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace model {

// A place in a file: zero-based line, byte column and length in the line's
// original CP932 text. column -1: the whole line; line -1: no line (e.g. the
// closing error count, or a fault about the whole file).
struct Pos {
  int line = -1;
  int column = -1;
  int length = 0;
};

enum class FileKind { Script, MacroFile };

struct Related {
  std::string file;
  Pos pos;
  std::string message;  // UTF-8
};

// A fix the tool is sure enough of to offer: the text that would replace a
// span of the diagnostic's file, such as the name a "did you mean" points at.
struct Suggestion {
  Pos pos;  // column -1: the diagnostic's subject, where it stands on that line
  std::string replacement;  // UTF-8
};

struct Diagnostic {
  enum Severity { Error, Warning, Note } severity = Error;
  std::string file;  // the name as the user gave it
  Pos pos;
  std::string rule;                // "" for the library's own, else the tool's -W rule name
  int messageId = -1;              // the library's stable message id; -1 for the tool's own
  std::string message;             // UTF-8
  std::string subject;             // CP932: the name the message is about (a command, macro, flag), or ""
  std::vector<std::string> notes;  // hints, UTF-8
  std::vector<Related> related;
  std::vector<Suggestion> suggestions;  // fixes, the likeliest first
};

// A string an index entry holds: a NUL-terminated string kept in the index's
// own store (ScriptIndex::strings), or a literal. A script reports its names
// by the hundred thousand; as a std::string each they were 32 bytes apiece and
// most of the memory a compile of the tool touched.
class Str {
 public:
  Str() = default;
  // s must live as long as the entry: a literal, or a string of the store.
  explicit Str(const char *s) : p_(s ? s : "") {}
  const char *c_str() const { return p_; }
  size_t size() const { return strlen(p_); }
  bool empty() const { return *p_ == '\0'; }
  char operator[](size_t i) const { return p_[i]; }
  std::string_view view() const { return p_; }
  std::string str() const { return p_; }
  operator std::string() const { return p_; }
  friend bool operator==(Str a, Str b) { return strcmp(a.p_, b.p_) == 0; }
  friend bool operator!=(Str a, Str b) { return !(a == b); }
  friend bool operator==(Str a, std::string_view b) { return a.view() == b; }
  friend bool operator!=(Str a, std::string_view b) { return a.view() != b; }
  friend std::string operator+(const std::string &a, Str b) { return a + b.p_; }
  friend std::string operator+(Str a, const std::string &b) { return a.p_ + b; }

 private:
  const char *p_ = "";
};

// The store the strings of one index live in: blocks that are never moved
// or freed before the index goes, so a Str stays valid however the index's
// lists grow.
class Strings {
 public:
  Str Keep(std::string_view s);

 private:
  std::vector<std::unique_ptr<char[]>> blocks_;
  char *at_ = nullptr;
  size_t left_ = 0;
};

// Names keep their CP932 bytes beside the UTF-8 form: the library compares
// them case-folded in CP932, and a consumer matching them must do the same.
struct Name {
  Str text;  // UTF-8
  Str raw;   // CP932, as written
};

struct LabelDef {
  Name name;
  Pos pos;
  int32_t codeOffset = 0;
  bool used = false;  // some jump of this script names it
};

// One byte: it packs with the flags of a label reference, of which a script
// may have hundreds of thousands.
enum class JumpKind : uint8_t { Goto, IfThen, Jump, CJump };
struct LabelRef {
  Name name;
  Pos pos;                   // the label's name in the line
  int32_t recordOffset = 0;  // the record whose target it is
  Str choiceText;            // UTF-8
  Str condition;             // UTF-8, as written
  JumpKind kind = JumpKind::Goto;
  bool hasChoiceText = false;
  bool hasCondition = false;
  bool resolved = false;  // some line of the script defines the label
};

enum class ScriptRefKind { GotoText, JumpText, CJumpText };
struct ScriptRef {
  std::string script;  // UTF-8
  bool hasLabel = false;
  std::string label;  // UTF-8
  Pos pos;            // the script's name
  Pos labelPos;       // the label's name, when there is one
  ScriptRefKind kind = ScriptRefKind::GotoText;
  bool hasChoiceText = false;
  std::string choiceText;  // UTF-8, a choice of &JUMPTEXT or &CJUMPTEXT
  bool hasCondition = false;
  std::string condition;  // UTF-8, as written: a choice's, or the &IF guarding a &GOTOTEXT
};

struct MacroDef {
  Name name;
  Str body;           // UTF-8
  int macroLine = 0;  // zero-based line of the macro file
  Pos pos;            // the name in that line
};

struct MacroUse {
  Name name;
  Pos pos;               // the "@" reference in the script line
  bool expanded = true;  // false: left in the text, there being no macro list
  Str expansion;         // UTF-8
};

enum class FlagAccess { Registered, Read, Written };
struct FlagUse {
  Name name;
  Pos pos;
  FlagAccess access = FlagAccess::Read;
};

struct TextLine {
  Pos pos;
  // Bytes of the name as the line wrote it: more than speakerRaw's when the
  // word was too long for one token and its rest became text.
  int speakerLength = 0;
  Str speaker;     // UTF-8
  Str speakerRaw;  // CP932
  Str voice;       // UTF-8
  std::vector<std::string> pieces;  // UTF-8, as written into the code
  int page = 0;
  int readMark = 0;
  int32_t codeOffset = 0;
  bool hasSpeaker = false;
  bool hasVoice = false;
};

enum class AssetKind {
  Picture,
  Background,
  Face,
  Sound,
  SoundEffect,
  Voice,
  Music,
  Window,
  Object,
  Table,
  Other
};
struct Asset {
  AssetKind kind = AssetKind::Other;
  std::string name;  // UTF-8
  Pos pos;
};

// A script names commands by the hundred thousand: an entry is what the
// line said, and what the command is comes from the table.
struct Command {
  int command = -1;  // index in the library's command table
  Pos pos;           // the command's name in the line
  // As the table spells it, UTF-8 (the table's own string); "" for a row
  // the table lacks.
  Str name() const;
};

// What an editor colours, as the compile read it.
enum class TokenKind { Speaker, Voice, Break, Colour, Comment };
struct TokenSeen {
  TokenKind kind = TokenKind::Comment;
  Pos pos;
};

struct PageEnd {
  int line = 0;
  int readMark = 0;
};

struct LineCode {
  int line = 0;
  int32_t begin = 0, end = 0;  // [begin, end) in the code
};

struct ScriptIndex {
  std::string script, macroFile;  // names as given
  // Where the entries' strings are kept; copies of an index share it.
  std::shared_ptr<Strings> strings = std::make_shared<Strings>();
  std::vector<LabelDef> labels;
  std::vector<LabelRef> labelRefs;
  std::vector<ScriptRef> scriptRefs;
  std::vector<MacroDef> macros;
  std::vector<MacroUse> macroUses;
  std::vector<FlagUse> flags;
  std::vector<TextLine> texts;
  std::vector<Asset> assets;
  std::vector<Command> commands;
  std::vector<PageEnd> pages;
  std::vector<LineCode> lines;
  std::vector<TokenSeen> tokens;  // in the order the compile read them
};

// Parts of a compile's result that only some readers want; all of them
// unless asked otherwise. A compile that only reports its diagnostics
// leaves them out: they are most of an index's size and of the time the
// listener takes, and no check reads them.
struct Collect {
  // UTF-8 forms: of names (Name::text), text pieces, voices, speakers,
  // conditions, macro bodies and expansions. Name::raw, a text line's
  // speakerRaw and speakerLength, and choice texts are always there.
  bool texts = true;
  bool tokens = true;      // ScriptIndex::tokens
  bool lines = true;       // ScriptIndex::lines and ScriptIndex::pages
  bool assets = true;      // ScriptIndex::assets
  bool labelTable = true;  // CompileResult::labelTable
  // CompileResult::code; without it the code is read where the library
  // left it (ScenarioCode_GetScenarioCodeMemory), until the next compile.
  bool code = true;
  // Text lines without a speaker (ScriptIndex::texts then holds only the
  // speakers' lines): most of a script's lines, and no check reads them.
  bool narration = true;
  // Uses of macros that expanded; false keeps in ScriptIndex::macroUses only
  // the "@" references left in the text, which the checks and hints read.
  bool expandedMacros = true;
  // Where in its line a command's name stands (Command::pos's column and
  // length); false leaves the line alone (column -1), which is all the
  // hints read.
  bool commandPlaces = true;
  // Only what the library's diagnostics, their hints and the checks read.
  static Collect ForChecks() { return {false, false, false, false, false, false, false, false, false}; }
};

struct CompileInput {
  std::string script;  // the path as given; the name the library compiles
  bool hasText = false;
  std::string text;       // CP932 bytes served under that name (converted UTF-8, an editor's unsaved text)
  std::string macroFile;  // the macro file's name as given; empty: none
  bool hasMacroText = false;
  std::string macroText;  // CP932 bytes the library reads instead of the file
  bool prologue = false;
  std::string name1, name2;              // CP932 player names; empty: not set
  std::string flagFile, globalFlagFile;  // flag files to preload; empty: none
  // CP932 names registered after the flag files, in this order, as flags
  // that other scripts of a game register would be by the time this one runs.
  std::vector<std::string> registerFlags;
  // The caller has opened the flag table, read manager and names and keeps
  // them across compiles (a player whose flags live on from one script to
  // the next); only the label table is opened afresh. The flag files and
  // names above are then not used.
  bool keepStores = false;
  // Release the stores opened for the compile once it is done. A process
  // that ends right after its one compile leaves them to its exit: freeing
  // a label table of 10^5 labels costs more instructions than some whole
  // compiles, for nothing. They stay reachable, so leak checks are quiet.
  bool releaseStores = true;
  // The index's text lines keep the text they write (TextLine::pieces);
  // false leaves the pieces out, for a reader that asks only where text
  // lines and their speakers are and would otherwise pay for converting
  // every line of text to UTF-8.
  bool textPieces = true;
  Collect collect;
};

// The library's label table after the compile, as an engine would see it
// through Label_Enum: a jump whose label never came holds address 0.
struct TableLabel {
  // Its own strings: a player keeps the table after the compile's index is gone.
  struct {
    std::string text;  // UTF-8
    std::string raw;   // CP932
  } name;
  int32_t address = 0;
};

struct CompileResult {
  bool ok = false;                      // the library returned its code
  std::vector<uint8_t> code;            // the code buffer after the compile (also after a failed one)
  std::vector<Diagnostic> diagnostics;  // the library's own, in the order given
  std::vector<std::string> messages;    // the exact bytes the message callback received
  std::vector<TableLabel> labelTable;
  // CP932 names the compile itself added to the flag table (registered by its
  // lines), in the table's enumeration order.
  std::vector<std::string> addedFlags;
  std::string heldName1, heldName2;  // the player names as the library kept them (CP932)
  ScriptIndex index;
  std::string fault;      // set when the compile could not be run at all (a flag file, a private folder)
};

// One compile through the library with the listener attached. The library's
// state stores (flags, labels, names, read marks) are opened for it and
// released after it, so compiles do not leak into one another.
// Loads the flag files into the open flag table, as a compile does before
// it starts (either path may be ""). Returns the path that could not be
// opened, or null when both are loaded.
const std::string *LoadFlagFiles(const std::string &flags, const std::string &globalFlags);

CompileResult Compile(const CompileInput &input);
// Closes the stores a compile with releaseStores false left open, for a
// caller that read them (the flag table its code was made with) and goes
// on to compile more in the same process.
void ReleaseStores();

// The documented, versioned JSON form of an index (docs/index-schema.json).
extern const int INDEX_SCHEMA_VERSION;
nlohmann::ordered_json ToJson(const ScriptIndex &index);

// The case-folded CP932 bytes of a name: names the library takes for the
// same (labels, macros, commands, scenario names) fold alike.
std::string FoldName(const std::string &raw);

const char *ToString(JumpKind kind);
const char *ToString(ScriptRefKind kind);
const char *ToString(FlagAccess access);
const char *ToString(AssetKind kind);
const char *ToString(TokenKind kind);

}  // namespace model
