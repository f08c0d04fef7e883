// The checks the library does not make, read from the model of the script
// the compile built, each with a rule name that -W options switch. They
// never change the code or the library's messages.
#pragma once
#include <string>
#include <vector>

#include "model.h"

namespace model {

#define RULE_UNDEFINED_LABEL "undefined-label"
#define RULE_UNUSED_LABEL "unused-label"
#define RULE_MACRO_REDEFINED "macro-redefined"
#define RULE_UNEXPANDED_MACRO "unexpanded-macro"
#define RULE_CHOICE_WITHOUT_LABEL "choice-without-label"
#define RULE_CHOICE_TEXT_CUT "choice-text-cut"
#define RULE_SPEAKER_TOO_LONG "speaker-too-long"
#define RULE_PLAYER_NAME_CUT "player-name-cut"

// One check.
struct Rule {
  const char *name;   // shown as [-Wname]
  bool error;         // an error by default (-Wno-name still turns it off)
  bool enabled;       // on without -W options
  const char *about;  // one line for --help and SARIF
};
const std::vector<Rule> &Rules();
const Rule *FindRule(const std::string &name);
std::string RuleNames();  // "a, b, c"

// What -W options asked for, in the order given (later ones win, as in gcc).
class RuleSettings {
 public:
  // Takes one option: -Wall, -Werror, -Wno-error, -WNAME, -Wno-NAME,
  // -Werror=NAME, -Wno-error=NAME. false with *why for an unknown one.
  bool Apply(const std::string &option, std::string *why);
  bool Enabled(const Rule &rule) const;
  // Error or warning, for a diagnostic of an enabled rule.
  bool IsError(const Rule &rule) const;
  // The options taken, in order: the same settings again when applied to
  // a fresh object (a worker process rebuilds them so).
  const std::vector<std::string> &Applied() const { return applied_; }

 private:
  struct State {
    int enabled = -1;  // -1: the rule's default
    int error = -1;
  };
  bool Take(const std::string &option, std::string *why);
  State &Of(const std::string &name);
  const State *Find(const std::string &name) const;
  std::vector<std::pair<std::string, State>> states_;
  bool all_ = false, werror_ = false;
  std::vector<std::string> applied_;
};

// What the checks need beyond the compile's result.
struct CheckInput {
  const CompileResult *result;
  std::string script, macro;  // names as given
  bool macroRead = false;     // the macro file could be read
  std::string name1, name2;   // the player names asked for, CP932
  // Labels of this script that other scripts of the game jump to
  // (&GOTOTEXT script label), as FoldName gives them: used, though no line
  // of this script jumps to them.
  std::vector<std::string> usedElsewhere;
};

// Every finding of every rule, as warnings with their rule name. Each check
// is one pass over the index.
std::vector<Diagnostic> Check(const CheckInput &in);
// The same under settings: rules switched off are left out, rules made
// errors are errors.
std::vector<Diagnostic> Check(const CheckInput &in, const RuleSettings &settings);
// The same, appended to out (beside the library's own, say, so that one
// list goes to the report whole).
void Check(const CheckInput &in, const RuleSettings &settings, std::vector<Diagnostic> *out);

}  // namespace model
