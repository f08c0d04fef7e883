// SVG and HTML maps on Windows, where the tool runs Graphviz's dot.exe from
// a folder of PATH. A stand-in dot.exe (support/fake_dot.cpp) takes its
// place: it shows what reached the program and what came back, and writes
// while it reads, as the real one may.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/fixture.h"
#include "support/tool_run.h"

#ifndef SCENAC_FAKE_DOT
#error "SCENAC_FAKE_DOT names the stand-in dot.exe"
#endif

namespace {
namespace fs = std::filesystem;

#define EXPECT_CONTAINS(haystack, needle) EXPECT_NE((haystack).find(needle), std::string::npos) << (haystack)

void Put(const std::string &utf8Path, const std::string &bytes) {
  fs::path p = fs::u8path(utf8Path);
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// The stand-in as dot.exe in folder; the folder's absolute name in UTF-8.
std::string PlaceDot(const std::string &folder) {
  fs::create_directories(fs::u8path(folder));
  fs::copy_file(SCENAC_FAKE_DOT, fs::u8path(folder) / "dot.exe", fs::copy_options::overwrite_existing);
  return fs::absolute(fs::u8path(folder)).u8string();
}

// A game of one script whose map is far larger than a pipe holds.
std::string LongStory(int scenes) {
  std::string s;
  for (int i = 0; i < scenes; ++i) {
    std::string n = std::to_string(i), next = std::to_string(i + 1);
    s += "場面" + n + ":\n「" + n + "つ目の場面の台詞」\n&GOTO 場面" + next + "\n";
  }
  return s + "場面" + std::to_string(scenes) + ":\n「おしまい」\n";
}

// Runs the tool, killing it when it has not ended within a minute: a tool
// that waits on a full pipe fails the test instead of hanging it.
ToolResult RunBounded(const std::vector<std::string> &args, const ToolOptions &o) {
  ToolProcess process = StartTool(args, o);
  if (process == -1) return ToolResult();
  HANDLE h = reinterpret_cast<HANDLE>(process);
  if (WaitForSingleObject(h, 60000) == WAIT_TIMEOUT) {
    TerminateProcess(h, 99);
    ADD_FAILURE() << "the tool hung";
  }
  return FinishTool(process, o.tag);
}

ToolOptions WithPath(const std::string &path, std::vector<std::string> more = {}) {
  ToolOptions o;
  o.env = {"PATH=" + path};
  o.env.insert(o.env.end(), more.begin(), more.end());
  return o;
}

using DotTest = ScenacTest;

// Without dot.exe in an absolute folder of PATH, SVG and HTML are refused
// and nothing is written. A folder named relatively, or the current one,
// is never searched, even when it holds a dot.exe: the tool runs in a
// writer's game folder, which may hold any program.
TEST_F(DotTest, RefusedWithoutDotInASafeFolder) {
  Put("台本.txt", LongStory(2));
  std::string empty = fs::absolute("空").u8string();
  fs::create_directory("空");
  PlaceDot("bin");
  std::string here = PlaceDot(".");
  const char *const message = "SVG and HTML need Graphviz's dot.exe, which no folder of PATH holds";
  const std::string paths[] = {empty, "bin;" + empty, ".;" + empty, ".\\bin", here, "\"" + here + "\"", ""};
  for (const std::string &path : paths) {
    ToolResult svg = RunTool({"graph", "台本.txt", "-o", "地図.svg"}, "", WithPath(path));
    EXPECT_EQ(svg.status, 2) << path;
    EXPECT_CONTAINS(svg.err, message);
    EXPECT_FALSE(fs::exists(fs::u8path("地図.svg"))) << path;
    ToolResult html = RunTool({"graph", "台本.txt", "--format", "html"}, "", WithPath(path));
    EXPECT_EQ(html.status, 2) << path;
    EXPECT_CONTAINS(html.err, message);
    EXPECT_EQ(html.out, "") << path;
  }
}

// With dot.exe in a Japanese-named folder of PATH (quoted or not), the
// whole graph reaches it on its standard input and its standard output is
// the SVG, kept whole in the SVG file and the HTML page, however large.
TEST_F(DotTest, StandInDotDrawsTheMap) {
  Put("台本/長い話.txt", LongStory(3000));
  std::string bin = PlaceDot("ツール/Graphviz 試用/bin");
  ToolResult dot = RunTool({"graph", "台本/長い話.txt", "-q"});
  ASSERT_EQ(dot.status, 0) << dot.err;
  ASSERT_GT(dot.out.size(), 256u * 1024) << "the map must fill the pipes many times";
  const std::string expected = "<svg>\n" + dot.out + "</svg>\n";
  const std::string paths[] = {"bin;" + bin, "\"" + bin + "\";C:\\"};
  for (const std::string &path : paths) {
    ToolResult svg = RunBounded({"graph", "台本/長い話.txt", "-q", "-o", "台本/地図.svg"}, WithPath(path));
    EXPECT_EQ(svg.status, 0) << svg.err;
    std::string written = SlurpFile("台本/地図.svg");
    EXPECT_EQ(written.size(), expected.size()) << path;
    EXPECT_TRUE(written == expected) << path;
  }
  ToolResult html = RunBounded({"graph", "台本/長い話.txt", "-q", "--format", "html"}, WithPath(bin));
  EXPECT_EQ(html.status, 0) << html.err;
  EXPECT_NE(html.out.find(expected), std::string::npos) << "the page lacks the SVG";
  EXPECT_EQ(html.out.compare(0, 15, "<!DOCTYPE html>"), 0) << html.out.substr(0, 100);
}

// dot.exe refusing the graph is an error with its own words, and nothing
// is written.
TEST_F(DotTest, DotsFailureIsReported) {
  Put("台本.txt", LongStory(2));
  std::string bin = PlaceDot("ツール");
  ToolResult r = RunBounded({"graph", "台本.txt", "-o", "地図.svg"}, WithPath(bin, {"FAKE_DOT_FAIL=1"}));
  EXPECT_EQ(r.status, 2);
  EXPECT_CONTAINS(r.err, "scenac: error: Graphviz's dot failed: fake dot: syntax error in line 1\n");
  EXPECT_FALSE(fs::exists(fs::u8path("地図.svg")));
}
}  // namespace
