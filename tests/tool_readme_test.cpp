// Every example in README.md is run and its shown output compared, so the
// README cannot drift from the tool. An example is an indented block whose
// first line begins with "$ "; the lines after a command are its output
// (standard output and error together), "..." stands for any lines, and a
// time such as "0.03 s" matches any time. The examples run in order in one
// fresh folder holding examples/ and the files of docs/readme-examples/.
#include <cstdio>
#include <filesystem>
#include <regex>

#include "support/fixture.h"
#include "support/tool_run.h"

namespace {
namespace fs = std::filesystem;

struct Example {
  int line;  // of the command in README.md
  std::string command;
  std::vector<std::string> output;
};

std::vector<Example> Examples(const std::string &readme) {
  std::vector<Example> all;
  std::istringstream in(readme);
  std::string text;
  bool inBlock = false;
  for (int n = 1; std::getline(in, text); ++n) {
    bool indented = text.compare(0, 4, "    ") == 0;
    if (!indented) {
      inBlock = false;
      continue;
    }
    std::string body = text.substr(4);
    bool command = body.compare(0, 2, "$ ") == 0;
    if (!inBlock && !command) continue;  // a block that is no example
    if (command) {
      inBlock = true;
      all.push_back({n, body.substr(2), {}});
    } else {
      all.back().output.push_back(body);
    }
  }
  return all;
}

std::string Normalised(const std::string &line) {
  static const std::regex time("[0-9]+\\.[0-9]+ s$");
  return std::regex_replace(line, time, "N s");
}

// Whether got matches want, where a "..." line of want matches any lines.
bool Matches(const std::vector<std::string> &want, size_t w, const std::vector<std::string> &got, size_t g) {
  if (w == want.size()) return g == got.size();
  if (want[w] == "...") {
    for (size_t skip = g; skip <= got.size(); ++skip)
      if (Matches(want, w + 1, got, skip)) return true;
    return false;
  }
  return g < got.size() && Normalised(want[w]) == Normalised(got[g]) && Matches(want, w + 1, got, g + 1);
}

std::vector<std::string> RunShell(const std::string &command) {
  FILE *p = popen(("exec 2>&1; " + command).c_str(), "r");
  std::string out;
  char chunk[4096];
  size_t n;
  while (p && (n = fread(chunk, 1, sizeof chunk, p)) > 0) out.append(chunk, n);
  if (p) pclose(p);
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Joined(const std::vector<std::string> &lines) {
  std::string s;
  for (const std::string &l : lines) s += "    " + l + "\n";
  return s;
}

class ToolReadmeTest : public ScenacTest {};

TEST_F(ToolReadmeTest, EveryExampleGivesTheOutputShown) {
  const std::string source = SCENAC_SOURCE_DIR;
  fs::copy(source + "/examples", "examples", fs::copy_options::recursive);
  fs::copy(source + "/docs/readme-examples", ".", fs::copy_options::recursive);
  std::string tools = fs::path(SCENAC_TOOL_PATH).parent_path().string();
  setenv("PATH", (tools + ":" + getenv("PATH")).c_str(), 1);
  // The examples are shown as an English-speaking user's shell runs them,
  // where one that sets LANG itself takes effect.
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  setenv("LANG", "C.UTF-8", 1);
  std::vector<Example> examples = Examples(SlurpFile(source + "/README.md"));
  for (const Example &e : examples) {
    std::vector<std::string> got = RunShell(e.command);
    EXPECT_TRUE(Matches(e.output, 0, got, 0)) << "README.md:" << e.line << ": $ " << e.command << "\nshown:\n"
                                              << Joined(e.output) << "given:\n" << Joined(got);
  }
  EXPECT_GE(examples.size(), 10u) << "the README's examples were not found";
}

}  // namespace
