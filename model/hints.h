// What to do next, added to a diagnostic as notes: the valid values of an
// option, how many arguments a command takes, how conditions are written,
// and "did you mean" for a name that is not known.
#pragma once
#include <string>
#include <vector>

#include "model.h"

namespace model {

// "Did you mean": the known name nearest to a name, by edit distance over
// case-folded characters. The work is bounded: after a fixed number of
// questions it stops answering, so a script with very many unknown names
// costs linear time.
class NameSuggester {
 public:
  // Words typed on a command line are short and few, so a looser match
  // still points at the one meant: two edits, up to half the word.
  enum Closeness { SCRIPT_NAMES, COMMAND_WORDS };
  explicit NameSuggester(Closeness closeness = SCRIPT_NAMES) : closeness_(closeness) {}
  void Add(const Name &name);
  void Add(const std::string &raw);  // CP932
  // The nearest known name in UTF-8, or "" when none is near enough.
  std::string Suggest(const std::string &raw);

 private:
  struct Known {
    std::vector<unsigned> folded;
    std::string raw;
  };
  std::vector<Known> known_;
  int questions_ = 0;
  Closeness closeness_;
};

// Notes for the library's errors of one compile: the usage and keyword
// values of the command on the error's line, how conditions are written,
// "did you mean" for an unknown command, macro or flag. The known names are
// gathered once, at the first error that needs them, and the questions of
// the whole compile share one bound.
class Hinter {
 public:
  explicit Hinter(const CompileResult &result);
  // Empty when there is nothing to add. A "did you mean" is also given as a
  // fix in *fixes, when asked for.
  std::vector<std::string> For(const Diagnostic &error, std::vector<Suggestion> *fixes = nullptr);

 private:
  NameSuggester &Commands();
  NameSuggester &Macros();
  NameSuggester &Flags();
  const CompileResult &r_;
  NameSuggester commands_, macros_, flags_;
  bool commandsKnown_ = false, macrosKnown_ = false, flagsKnown_ = false;
};

}  // namespace model
