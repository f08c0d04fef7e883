// Usage errors through the built tool: each names what is wrong, a typo is
// answered with the nearest known word, and several faults come in the
// order they were typed.
#include <filesystem>

#include "support/fixture.h"
#include "support/tool_run.h"

namespace {

class ToolUsageTest : public ScenacTest {
 protected:
  void SetUp() override {
    ScenacTest::SetUp();
    WriteFile("s.txt", "一行\n");
    std::filesystem::create_directory("g");
    WriteFile("g/a.txt", "一行\n");
    WriteFile("afile", "not a folder\n");
  }
};

// The texts expected in the error output, each after the one before it.
::testing::AssertionResult InOrder(const std::string &err, const std::vector<std::string> &texts) {
  size_t at = 0;
  for (const std::string &t : texts) {
    size_t found = err.find(t, at);
    if (found == std::string::npos) return ::testing::AssertionFailure() << "\"" << t << "\" missing or out of order in:\n" << err;
    at = found + t.size();
  }
  return ::testing::AssertionSuccess();
}

TEST_F(ToolUsageTest, UsageErrorsNameTheCause) {
  const std::string longName(300, 'x');
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> errors;  // in this order
    const char *absent;               // text that must not appear, or nullptr
  } cases[] = {
      {{"compil", "s.txt"}, {"unknown subcommand \"compil\"; did you mean \"compile\"?"}, nullptr},
      {{"Build", "g"}, {"unknown subcommand \"Build\"; did you mean \"build\"?"}, nullptr},
      {{"frobnicate"}, {"unknown subcommand \"frobnicate\""}, "did you mean"},
      {{"flags", "shw", "f.dat"}, {"unknown subcommand \"shw\" of scenac flags; did you mean \"show\"?"}, nullptr},
      {{}, {"scenac needs a subcommand: compile, "}, nullptr},
      {{"marks"}, {"scenac marks needs a subcommand: show"}, nullptr},
      {{"compile", "s.txt", "--outpt", "x.bin"}, {"unknown option --outpt; did you mean \"--output\"?"}, nullptr},
      {{"compile", "s.txt", "-m"}, {"-m needs a value"}, nullptr},
      // Several faults, in the order typed, whatever the order of the options' definitions.
      {{"compile", "s.txt", "--nope", "--encoding", "latin1", "extra"},
       {"unknown option --nope", "--encoding latin1:", "unexpected argument \"extra\""},
       nullptr},
      {{"build", "g", "-j", "0", "--bogus"}, {"-j 0: a build needs at least one job", "unknown option --bogus"}, nullptr},
      {{"build", "g", "--bogus", "-j", "0"}, {"unknown option --bogus", "-j 0: a build needs at least one job"}, nullptr},
      {{"--nope", "compile", "s.txt"}, {"unknown option --nope"}, "is required"},
      // -j takes a count of 1 or more; alone it means one job per processor.
      {{"build", "g", "--jobs=abc"}, {"--jobs abc: not a number of jobs"}, nullptr},
      {{"build", "g", "-j", "-2"}, {"-j -2: not a number of jobs"}, nullptr},
      {{"build", "g", "-j2.5"}, {"-j 2.5: not a number of jobs"}, nullptr},
      {{"build", "g", "-j", "99999999999"}, {"-j 99999999999: more jobs than the tool runs at once"}, nullptr},
      {{"play", "s.txt", "--max-steps", "0"}, {"--max-steps 0: not a whole number of 1 or more"}, "179769"},
      // Folders: the one that could not be made, and why.
      {{"build", "g", "-o", "afile"}, {"afile is a file, not a folder"}, nullptr},
      {{"build", "g", "-o", "afile/out"}, {"cannot make folder afile/out: afile is a file, not a folder"}, nullptr},
      {{"build", "g", "-o", longName + "/out"}, {"cannot make folder " + longName + ": "}, nullptr},
  };
  for (const Case &c : cases) {
    ToolResult r = RunTool(c.args);
    std::string shown;
    for (const std::string &a : c.args) shown += " " + a;
    EXPECT_EQ(r.status, 2) << shown << "\n" << r.err;
    EXPECT_TRUE(InOrder(r.err, c.errors)) << shown;
    if (c.absent) {
      EXPECT_EQ(r.err.find(c.absent), std::string::npos) << shown << "\n" << r.err;
    }
  }
}

TEST_F(ToolUsageTest, JobsAloneAndOptionsAfterTheSubcommandAreAccepted) {
  for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{
           {"build", "g", "-j"}, {"build", "-j", "g"}, {"build", "g", "-j3"}, {"build", "g", "--jobs", "2"}}) {
    ToolResult r = RunTool(args);
    EXPECT_EQ(r.status, 0) << args[1] << " " << args[2] << "\n" << r.err;
    EXPECT_NE(r.err.find("1 file, 0 failed"), std::string::npos) << r.err;
  }
  // --version answers alone, as --help does, with the library's version too.
  for (const std::vector<std::string> &args :
       std::vector<std::vector<std::string>>{{"--version"}, {"--lang=ja", "--version"}, {"--version", "compile"}}) {
    ToolResult r = RunTool(args);
    EXPECT_EQ(r.status, 0) << args[0] << "\n" << r.err;
    EXPECT_EQ(r.out.rfind("scenac ", 0), 0u) << r.out;
    EXPECT_NE(r.out.find(" (library "), std::string::npos) << r.out;
  }
  // The tool's own options, after the subcommand, do what they do before it.
  for (const char *option : {"-v", "--lang=ja"}) {
    ToolResult before = RunTool({option, "compile", "s.txt"}), after = RunTool({"compile", "s.txt", option});
    EXPECT_EQ(after.status, 0) << option << "\n" << after.err;
    EXPECT_EQ(after.err, before.err) << option;
    EXPECT_EQ(after.out, before.out) << option;
  }
}

}  // namespace
