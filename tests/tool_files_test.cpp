// The tool's files: outputs that never destroy an input, never replace a
// device and never pass for fresh; temporary files gone after a signal.
#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <set>

#include "support/fixture.h"
#include "support/tool_run.h"

namespace {
namespace fs = std::filesystem;

#define EXPECT_CONTAINS(haystack, needle) EXPECT_NE((haystack).find(needle), std::string::npos) << (haystack)

std::set<std::string> Listing(const std::string &dir) {
  std::set<std::string> names;
  for (const auto &e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// A second name for a file (a hard link), as both systems make them.
bool HardLink(const std::string &existing, const std::string &name) {
#ifdef _WIN32
  return CreateHardLinkW(ToolWide(name).c_str(), ToolWide(existing).c_str(), nullptr) != 0;
#else
  return link(existing.c_str(), name.c_str()) == 0;
#endif
}

class ToolFilesTest : public ScenacTest {
 protected:
  void SetUp() override {
    ScenacTest::SetUp();
    WriteFile("s.txt", "一行\n\n&GOTO 終\n終:\n");
    WriteFile("m.mac", "MACRO a = x\r\n");
    WriteBytes("f.json", R"({"route": 1})");
  }
};

// Symbolic links are POSIX's alone here: the Windows tool does not follow
// them (making one there takes a privilege besides).
TEST_F(ToolFilesTest, AnOutputThatIsAnInputIsRefused) {
  ASSERT_TRUE(HardLink("s.txt", "hard.txt"));
#ifndef _WIN32
  ASSERT_EQ(symlink("s.txt", "soft.txt"), 0);
#endif
  const std::string script = SlurpFile("s.txt"), macro = SlurpFile("m.mac");
  struct Case {
    std::vector<std::string> args;
    const char *message;
  };
  std::vector<Case> cases = {
      {{"compile", "s.txt", "-o", "s.txt"}, "the output s.txt is the script itself"},
      {{"compile", "s.txt", "-o", "hard.txt"}, "the output hard.txt is the script itself"},
      {{"compile", "s.txt", "-m", "m.mac", "-o", "./m.mac"}, "is the macro file itself"},
      {{"unscramble", "hard.txt", "s.txt"}, "is the scrambled script itself"},
      {{"flags", "write", "f.json", "--from", "f.json"}, "is the JSON input itself"},
  };
#ifndef _WIN32
  cases.push_back({{"compile", "soft.txt", "-o", "hard.txt"}, "is the script itself"});
  cases.push_back({{"scramble", "s.txt", "soft.txt"}, "is the script itself"});
#endif
  for (const Case &c : cases) {
    ToolResult r = RunTool(c.args);
    EXPECT_EQ(r.status, 2) << c.args[0] << " " << c.args.back() << "\n" << r.err;
    EXPECT_CONTAINS(r.err, c.message);
  }
  EXPECT_EQ(SlurpFile("s.txt"), script);
  EXPECT_EQ(SlurpFile("m.mac"), macro);
  EXPECT_EQ(SlurpFile("f.json"), R"({"route": 1})");
#ifndef _WIN32
  EXPECT_TRUE(fs::is_symlink("soft.txt"));
#endif
}

// Written through a link, the link stays and the file it names gets the code;
// "-" is standard output.
TEST_F(ToolFilesTest, LinksAndStandardOutput) {
  ASSERT_EQ(RunTool({"compile", "s.txt", "-o", "plain.bin"}).status, 0);
  const std::string code = SlurpFile("plain.bin");
  std::set<std::string> files = {"f.json", "m.mac", "plain.bin", "s.txt", "tool.stderr", "tool.stdin", "tool.stdout"};
  ToolResult r;
#ifndef _WIN32
  WriteBytes("target.bin", "old");
  ASSERT_EQ(symlink("target.bin", "link.bin"), 0);
  r = RunTool({"compile", "s.txt", "-o", "link.bin"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink("link.bin"));
  EXPECT_EQ(SlurpFile("target.bin"), code);
  files.insert({"link.bin", "target.bin"});
#endif
  r = RunTool({"compile", "s.txt", "-o", "-"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, code);
  r = RunTool({"compile", "s.txt", "-o", "-", "--listing"});
  EXPECT_EQ(r.status, 2);
  EXPECT_CONTAINS(r.err, "standard output");
  EXPECT_EQ(Listing("."), files);
}

// A character device stays a device whatever command writes to it, also
// when the command fails. On Windows the device is NUL, which a command
// that replaced it would leave behind as a file of that name (where the
// system lets one be made at all).
TEST_F(ToolFilesTest, ADeviceIsWrittenInPlaceByEveryCommand) {
#ifdef _WIN32
  const std::string device = "NUL";
#else
  const std::string device = "null";
  if (mknod("null", S_IFCHR | 0666, makedev(1, 3)) != 0)
    GTEST_SKIP() << "mknod is not permitted here (" << strerror(errno) << "); run as root to test devices";
#endif
  WriteFile("bad.txt", "&NOPE\n");
  ASSERT_EQ(RunTool({"scramble", "s.txt", "s.scz"}).status, 0);
  const std::set<std::string> before = Listing(".");
  const std::vector<std::vector<std::string>> commands = {
      {"compile", "s.txt", "-o", device},       {"compile", "bad.txt", "-o", device},
      {"flags", "write", device, "--from", "f.json"}, {"scramble", "s.txt", device},
      {"unscramble", "s.scz", device},
  };
  for (const auto &args : commands) {
    ToolResult r = RunTool(args);
    EXPECT_NE(r.status, 2) << args[1] << "\n" << r.err;
#ifdef _WIN32
    EXPECT_EQ(Listing("."), before) << args[0] << " " << args[1] << " replaced the device";
#else
    struct stat st;
    ASSERT_EQ(stat("null", &st), 0) << args[1];
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << args[0] << " " << args[1] << " replaced the device";
    EXPECT_EQ(st.st_rdev, makedev(1, 3));
#endif
  }
}

TEST_F(ToolFilesTest, AFailedCompileRemovesItsStaleOutput) {
  WriteFile("bad.txt", "&NOPE\n");
  WriteBytes("bad.bin", "old code");
  ToolResult r = RunTool({"compile", "bad.txt", "-o", "bad.bin"});
  EXPECT_EQ(r.status, 1);
  EXPECT_CONTAINS(r.err, "bad.txt: note: removed bad.bin, the code of an earlier compile");
  EXPECT_FALSE(fs::exists("bad.bin"));
  // Refused input is a failed compile too; a missing macro file is a usage error.
  WriteBytes("bad.bin", "old code");
  WriteBytes("zero.txt", std::string("a\0b\n", 4));  // "nul.txt" is a device on Windows
  EXPECT_EQ(RunTool({"compile", "zero.txt", "-o", "bad.bin"}).status, 1);
  EXPECT_FALSE(fs::exists("bad.bin"));
  r = RunTool({"compile", "s.txt", "-m", "nope.mac", "-o", "s.bin"});
  EXPECT_EQ(r.status, 2);
  EXPECT_CONTAINS(r.err, "scenac: error: cannot read macro file nope.mac: No such file or directory");
  EXPECT_FALSE(fs::exists("s.bin"));
}

// No temporary folder is needed: a macro file, converted or not, is handed
// to the library in memory, so a missing TMPDIR does not matter, and on
// Windows nothing is written to the temporary folder.
TEST_F(ToolFilesTest, NoTemporaryFolderIsNeeded) {
  WriteBytes("u.mac", "MACRO 挨拶 = こんにちは\r\n");
  WriteBytes("u.txt", "@挨拶\n");
  ToolOptions o;
#ifdef _WIN32
  const std::string temp = "temp";
  fs::create_directory(temp);
#else
  const std::string temp = "missing";
#endif
  o.env = {"TMPDIR=" + dir_ + "/" + temp, "TEMP=" + dir_ + "/" + temp, "TMP=" + dir_ + "/" + temp};
  ToolResult utf8 = RunTool({"compile", "u.txt", "-m", "u.mac", "-o", "u.bin"}, "", o);
  ToolResult sjis = RunTool({"compile", "s.txt", "-m", "m.mac", "-o", "s.bin"}, "", o);
#ifdef _WIN32
  EXPECT_TRUE(fs::is_empty(temp));
#endif
  EXPECT_EQ(utf8.status, 0) << utf8.err;
  EXPECT_EQ(sjis.status, 0) << sjis.err;
  EXPECT_FALSE(fs::exists("missing"));
  WriteFile("sj.mac", "MACRO 挨拶 = こんにちは\r\n");
  WriteFile("sj.txt", "@挨拶\n");
  ASSERT_EQ(RunTool({"compile", "sj.txt", "-m", "sj.mac", "-o", "sj.bin"}).status, 0);
  EXPECT_EQ(SlurpFile("u.bin"), SlurpFile("sj.bin"));
}

#ifdef _WIN32
// A compile waiting for its script (a named pipe nobody writes) has its
// output's temporary file open; Ctrl+C in its console ends it and leaves
// the folder as it was. (Ctrl+Break, handled the same, cannot be sent to a
// console under Wine.)
TEST_F(ToolFilesTest, AConsoleEventLeavesNoTemporaryFile) {
  const std::string pipe = "\\\\.\\pipe\\scenac-test-" + std::to_string(GetCurrentProcessId());
  fs::create_directory("out");
  WriteBytes("out/keep.bin", "earlier");
  // Only this end: the tool's open succeeds, its read waits.
  HANDLE server = CreateNamedPipeW(ToolWide(pipe).c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE, 1, 4096, 4096, 0,
                                   nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE) << GetLastError();
  ToolOptions o;
  o.tag = "killed";
  o.ownGroup = true;
  ToolProcess tool = StartTool({"compile", pipe, "-o", "out/x.bin"}, o);
  bool waiting = false;
  for (int i = 0; i < 2000 && !waiting; ++i) {
    waiting = Listing("out").size() > 1;
    if (!waiting) SleepMs(5);
  }
  EXPECT_TRUE(waiting) << "the compile made no temporary output file";
  EXPECT_TRUE(InterruptTool(tool)) << SlurpFile("killed.stderr");
  // Ended here if the event did not end it, so that the test goes on.
  if (WaitForSingleObject(reinterpret_cast<HANDLE>(tool), 10000) != WAIT_OBJECT_0)
    TerminateProcess(reinterpret_cast<HANDLE>(tool), 9);
  ToolResult r = FinishTool(tool, "killed");
  CloseHandle(server);
  EXPECT_EQ(r.status, static_cast<int>(0xC000013A)) << r.err;
  EXPECT_EQ(Listing("out"), (std::set<std::string>{"keep.bin"}));
}
#else
// A compile waiting for its script (a FIFO nobody writes) has its output's
// temporary file open; SIGTERM or SIGINT ends it and leaves the folder as
// it was.
TEST_F(ToolFilesTest, ASignalLeavesNoTemporaryFile) {
  ASSERT_EQ(mkfifo("wait.txt", 0644), 0);
  fs::create_directory("out");
  WriteBytes("out/keep.bin", "earlier");
  for (int sig : {SIGTERM, SIGINT}) {
    pid_t pid = StartTool({"compile", "wait.txt", "-o", "out/x.bin"}, "killed");
    bool waiting = false;
    for (int i = 0; i < 2000 && !waiting; ++i) {
      waiting = Listing("out").size() > 1;
      if (!waiting) usleep(5000);
    }
    ASSERT_TRUE(waiting) << "the compile made no temporary output file";
    kill(pid, sig);
    ToolResult r = FinishTool(pid, "killed");
    EXPECT_EQ(r.status, 128 + sig) << r.err;
    EXPECT_EQ(Listing("out"), (std::set<std::string>{"keep.bin"})) << strsignal(sig);
  }
}
#endif

// Code files hold the addresses of flag cells; the tool places the flag
// table at one address, so two runs give the same bytes.
TEST_F(ToolFilesTest, CodeWithFlagsIsTheSameInEveryRun) {
  WriteFile("flags.txt", "&IF route >= 3 THEN &GOTO 終\n&IF 好感度 == 1 THEN &GOTO 終\n終:\n");
  ASSERT_EQ(RunTool({"flags", "write", "f.dat", "--from", "-"}, R"({"route": 3, "好感度": 1})").status, 0);
  for (const char *out : {"one.bin", "two.bin"}) {
    ToolResult r = RunTool({"compile", "flags.txt", "--flags", "f.dat", "-o", out});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("could not be placed"), std::string::npos) << r.err;
  }
  const std::string code = SlurpFile("one.bin");
  EXPECT_EQ(SlurpFile("two.bin"), code);
  // The code does hold cell addresses, inside the table's place.
  int cells = 0;
  for (size_t i = 0; i + 4 <= code.size(); ++i) {
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v |= uint32_t(static_cast<uint8_t>(code[i + k])) << (8 * k);
    cells += v >= 0x30000000u && v < 0x31000000u;
  }
  EXPECT_GE(cells, 2);
}

}  // namespace
