// The command reference: every command of the script language with its
// parameters, their kinds, keyword values and defaults, the records it
// writes and what it is for. One table serves the tool's hints, "did you
// mean", editors' hovers and docs/commands.md.
#pragma once
#include <string>
#include <vector>

namespace model {

// A text in the languages the toolchain speaks; ja may be null while no
// translation is written.
struct Text {
  const char *en;
  const char *ja;
};

enum class ArgKind {
  Number,      // a decimal number, read as atoi reads it
  Keyword,     // one of the parameter's keywords, without regard to case
  Name,        // a picture, sound or window name
  Label,       // a label of the same script
  Script,      // another scenario file
  Text,        // text shown to the player
  Flag,        // a flag name
  Expression,  // tokens separated by spaces (&IF, &PARAMETER)
  Condition,   // written without spaces, inside a jump list
  Colour,      // a colour in hexadecimal
  Choices,     // a parenthesised jump list
};

struct Keyword {
  const char *word;
  int value;  // the value the record holds
};

struct ParamInfo {
  const char *name;
  ArgKind kind;
  std::vector<Keyword> keywords;
  const char *defaultValue;  // null: the parameter must be given; words in it are in the catalog
  Text about;
};

struct CommandInfo {
  int index;           // row in the library's command table
  const char *name;    // "&FI"
  const char *syntax;  // "&FI [duration]"
  std::vector<ParamInfo> params;
  std::vector<int> records;  // opcodes of the records it writes
  Text summary;
};

// The text in the language the tool speaks (English while no Japanese is
// written).
const char *InLanguage(const Text &t);

const std::vector<CommandInfo> &Commands();
// How many arguments a command takes: those without a default, and all
// (-1: any number, as for a statement or text after the command).
int RequiredArguments(const CommandInfo &c);
int MostArguments(const CommandInfo &c);
// By the library's row, or by name without regard to case; null when none.
const CommandInfo *FindCommand(int index);
const CommandInfo *FindCommand(const std::string &name);
const char *ToString(ArgKind kind);

}  // namespace model
