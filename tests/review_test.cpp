// Cross-module checks of the statement compilers: commands behind &IF, where
// the token count covers the whole line, and a few exact payloads.
#include <cstring>
#include <string>
#include <vector>

#include "flow_helpers.h"
#include "support/command_names.h"
#include "support/fixture.h"

namespace {
using flowtest::Errors;

class ReviewTest : public ScenacTest {};


// Behind "&IF ... THEN" a command's count check sees the whole line and
// passes without arguments; the handler then reads the end of the list,
// whose text is empty.
TEST_F(ReviewTest, EveryCommandBehindIfWithoutArgumentsCompiles) {
  for (const char *command : kCommandNames) {
    if (strcmp(command, "&IF") == 0) continue;  // nested &IF has tests of its own
    SCOPED_TRACE(command);
    Compiled c = Compile(std::string("&IF 1 2 3 4 THEN ") + command + "\n");
    ASSERT_FALSE(c.records.empty());
    EXPECT_EQ(c.records[0].op, OP_IF);
  }
}

TEST_F(ReviewTest, MissingArgumentsBehindIfReadAsEmptyText) {
  struct Case {
    const char *command;
    std::vector<int> ops;  // after record 13 and the condition's two items
    std::vector<std::string> errors;
  } cases[] = {
      {"&CG", {64, 5, 2, 39, 60}, {}},
      {"&CG_BG", {64, 5, 3, 39, 60}, {}},
      {"&CG_H", {64, 5, 2, 44}, {"存在しないオプションです"}},
      {"&CHAR", {64, 4}, {}},
      // Its parameter check counts the statement's own parameters.
      {"&SHAK", {64}, {"&Shak : パラメータが少なすぎます"}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.command);
    Compiled c = Compile(std::string("&IF 1 THEN ") + k.command + "\n");
    std::vector<int> expected = {13, 38, 38};
    expected.insert(expected.end(), k.ops.begin(), k.ops.end());
    expected.insert(expected.end(), {5, 37});
    EXPECT_TRUE(OpsAre(c, expected));
    EXPECT_EQ(Errors(c), k.errors);
    for (const Rec &r : c.records) {
      if (r.op == OP_CG || r.op == OP_CG_BG) {
        EXPECT_EQ(r.stringLengths, std::vector<int>({1}));
      }
      if (r.op == OP_CHAR) {
        EXPECT_EQ(r.stringLengths, std::vector<int>({1, 1, 0}));
        EXPECT_EQ(r.F("position"), 6);
      }
    }
  }
}
}  // namespace
