// End-to-end tests of `scenac build`: a game folder built by the tool binary,
// its outputs compared with what the library compiles in this process.
#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "support/fixture.h"
#include "support/tool_run.h"

namespace {
namespace fs = std::filesystem;

#define EXPECT_CONTAINS(haystack, needle) EXPECT_NE((haystack).find(needle), std::string::npos) << (haystack)
#define EXPECT_LACKS(haystack, needle) EXPECT_EQ((haystack).find(needle), std::string::npos) << (haystack)

// How a build names a worker that abort() ended: by its signal on POSIX,
// by the exit status the Windows runtime gives abort().
#ifdef _WIN32
const char ABORTED[] = "exit status 3";
#else
const char ABORTED[] = "Aborted";
#endif

// The lock a build takes on its output folder, held by the test as
// another build would hold it.
class HeldLock {
 public:
  explicit HeldLock(const std::string &path) {
#ifdef _WIN32
    file_ = CreateFileW(ToolWide(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    OVERLAPPED at = {};
    held_ = file_ != INVALID_HANDLE_VALUE && LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at);
#else
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    held_ = fd_ >= 0 && flock(fd_, LOCK_EX) == 0;
#endif
  }
  ~HeldLock() { Release(); }
  bool held() const { return held_; }
  void Release() {
#ifdef _WIN32
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
#else
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
#endif
    held_ = false;
  }

 private:
#ifdef _WIN32
  HANDLE file_ = INVALID_HANDLE_VALUE;
#else
  int fd_ = -1;
#endif
  bool held_ = false;
};

class BuildTest : public ScenacTest {
 protected:
  // Starts the tool with args, its output in files named after tag.
  ToolProcess Start(const std::vector<std::string> &args, const std::string &tag, const char *env = nullptr,
                    const std::string &cwd = "") {
    ToolOptions o;
    o.tag = tag;
    o.cwd = cwd;
    if (env) o.env.push_back(env);
    return StartTool(args, o);
  }
  ToolResult Tool(const std::vector<std::string> &args, const char *env = nullptr) {
    return FinishTool(Start(args, ".tool", env), ".tool");
  }
  ToolResult ToolIn(const std::string &cwd, const std::vector<std::string> &args) {
    return FinishTool(Start(args, ".tool", nullptr, cwd), ".tool");
  }
  std::string LibraryCode(const std::string &script) {
    Label_Init();
    Compiled c = CompileFile(script);
    EXPECT_NE(c.result, nullptr) << c.listing;
    return std::string(c.code.begin(), c.code.end());
  }
  // Two builds of one game that must agree: the same status, the same text
  // but for the time, and the same code in every file, byte for byte where
  // the flag table had its fixed place (its addresses then hold from
  // process to process).
  void ExpectSameBuild(const ToolResult &a, const std::string &outA, const ToolResult &b, const std::string &outB) {
    EXPECT_EQ(a.status, b.status);
    auto strip = [](std::string err) { return err.substr(0, err.rfind(", ")); };
    EXPECT_EQ(strip(a.err), strip(b.err));
    std::vector<std::string> files = Tree(outA);
    EXPECT_EQ(files, Tree(outB));
    EXPECT_FALSE(files.empty());
    bool placed = a.err.find("could not be placed") == std::string::npos;
    for (const std::string &f : files) {
      if (placed)
        EXPECT_EQ(SlurpFile(outA + "/" + f), SlurpFile(outB + "/" + f)) << f;
      else
        EXPECT_EQ(ListingOf(outA + "/" + f), ListingOf(outB + "/" + f)) << f;
    }
  }
  // A listing with the flag cells' addresses numbered by first appearance:
  // they are addresses of the process that compiled the code.
  std::string ListingOf(const std::string &code) {
    ToolResult r = Tool({"dump", code});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string out;
    std::map<std::string, int> seen;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
      for (const char *field : {"cell=0x", "name=0x"}) {
        size_t at = line.find(field);
        if (at == std::string::npos || line.compare(at + 7, 8, "00000000") == 0) continue;
        std::string address = line.substr(at + 7, 8);
        auto known = seen.emplace(address, static_cast<int>(seen.size())).first;
        line.replace(at + 7, 8, "#" + std::to_string(known->second));
      }
      out += line + "\n";
    }
    return out;
  }
  // Every file under dir but the build's own (its lock and manifest),
  // relative to it with "/" between folders, sorted.
  static std::vector<std::string> Tree(const std::string &dir) {
    std::vector<std::string> files;
    for (const auto &e : fs::recursive_directory_iterator(dir))
      if (e.is_regular_file() && e.path().filename().string().rfind(".scenac", 0) != 0)
        files.push_back(fs::relative(e.path(), dir).generic_string());
    std::sort(files.begin(), files.end());
    return files;
  }
};

TEST_F(BuildTest, LinkedFoldersAreEnteredOnlyWhenAskedAndThenOnce) {
#ifdef _WIN32
  GTEST_SKIP() << "the Windows build sees no links: it walks what the system's folder listing shows";
#endif
  fs::create_directories("game/ch1");
  fs::create_directories("outside");
  WriteFile("game/a.txt", "一\n\n");
  WriteFile("game/ch1/b.txt", "二\n\n");
  WriteFile("outside/c.txt", "三\n\n");
  fs::create_directory_symlink(".", "game/loop");       // a loop to itself
  fs::create_directory_symlink("..", "game/ch1/up");    // a link to its parent
  fs::create_directory_symlink("../../outside", "game/ch1/more");
  fs::create_symlink("../outside/c.txt", "game/linked.txt");  // a linked file is a script

  ToolResult r = Tool({"build", "game", "-o", "out", "-j", "2"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_CONTAINS(r.err, "game/loop: note: a link to a folder, not followed");
  EXPECT_CONTAINS(r.err, "game/ch1/up: note: a link to a folder, not followed");
  EXPECT_EQ(Tree("out"), (std::vector<std::string>{"a.bin", "ch1/b.bin", "linked.bin"}));

  fs::remove_all("out");
  r = Tool({"build", "game", "-o", "out", "-j", "2", "--follow-symlinks"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_LACKS(r.err, "not followed");
  // The loop and the parent link lead to folders already entered; the other
  // link adds its folder once.
  EXPECT_EQ(Tree("out"), (std::vector<std::string>{"a.bin", "ch1/b.bin", "ch1/more/c.bin",
                                                   "linked.bin"}));
  EXPECT_EQ(SlurpFile("out/ch1/more/c.bin"), LibraryCode("outside/c.txt"));
}

TEST_F(BuildTest, TwoBuildsIntoOneFolderDoNotMix) {
  fs::create_directories("game");
  for (int i = 0; i < 20; ++i) WriteFile("game/s" + std::to_string(i) + ".txt", "本文" + std::to_string(i) + "\n\n");
  fs::create_directories("out");
  // A build that holds the lock makes the next one wait for it.
  HeldLock held("out/.scenac.lock");
  ASSERT_TRUE(held.held());
  ToolProcess waiting = Start({"build", "game", "-o", "out", "-j", "2"}, ".waiting");
  std::string err;
  for (int i = 0; i < 1000 && err.find("waiting for it") == std::string::npos; ++i) {
    SleepMs(10);
    err = SlurpFile(".waiting.stderr");
  }
  EXPECT_CONTAINS(err, "scenac: note: another build");
  EXPECT_FALSE(fs::exists("out/s0.bin")) << "wrote while another build held the folder";
  held.Release();
  EXPECT_EQ(FinishTool(waiting, ".waiting").status, 0);

  // Two real builds at once both finish with every output whole.
  fs::remove_all("out");
  ToolProcess one = Start({"build", "game", "-o", "out", "-j", "2"}, ".one");
  ToolProcess two = Start({"build", "game", "-o", "out", "-j", "2"}, ".two");
  EXPECT_EQ(FinishTool(one, ".one").status, 0);
  EXPECT_EQ(FinishTool(two, ".two").status, 0);
  for (int i = 0; i < 20; ++i) {
    std::string name = "s" + std::to_string(i);
    EXPECT_EQ(SlurpFile("out/" + name + ".bin"), LibraryCode("game/" + name + ".txt")) << name;
  }
}

TEST_F(BuildTest, LeftoversOfAKilledBuildAreRemoved) {
  fs::create_directories("game/sub");
  fs::create_directories("out/sub");
  WriteFile("game/a.txt", "一\n\n");
  for (const char *name : {"out/.a.bin.Ab12Cd", "out/sub/.gone.bin.XyZ123", "out/.notes.txt.ABCDEF",
                           "out/.a.bin.short", "out/keep.bin"})
    WriteBytes(name, "x");
  ToolResult r = Tool({"build", "game", "-o", "out"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(fs::exists("out/.a.bin.Ab12Cd"));
  EXPECT_FALSE(fs::exists("out/sub/.gone.bin.XyZ123"));
  // Files that are not the build's temporaries stay.
  for (const char *name : {"out/.notes.txt.ABCDEF", "out/.a.bin.short", "out/keep.bin"})
    EXPECT_TRUE(fs::exists(name)) << name;
}

// A small game: flags registered in one script and read in others, a flag
// only a save file holds, player names and a macro file.
class GameTest : public BuildTest {
 protected:
  void SetUp() override {
    BuildTest::SetUp();
    fs::create_directories("game/setup");
    fs::create_directories("game/day");
    WriteFile("game/game.mac", "MACRO 挨拶 = こんにちは、$1さん。\n");
    WriteFile("game/setup/name_entry.txt", "&PARAMETER 好感度 = 0\n&PARAMETER 勇気 = 1\n\n");
    WriteFile("game/day/day2.txt", "&IF 好感度 >= 10 THEN &WAIT 1\n@挨拶\n\n");
    WriteFile("game/day/day3.txt", "&IF 勇気 == 1 THEN &WAIT 2\n&IF 謎 == 1 THEN &WAIT 3\n\n");
    WriteFile("game/day/saved.txt", "&PARAMETER 勇気 = 旗 + 1\n\n");
    WriteFile("game/names.txt", "$1と$2。\n@挨拶\n\n");
    WriteUtf8("flags.json", "{\"旗\": 3}");
    ASSERT_EQ(Tool({"flags", "write", "saved.flg", "--from", "flags.json"}).status, 0);
  }
  void WriteUtf8(const std::string &name, const std::string &text) { WriteBytes(name, text); }
  std::vector<std::string> Args(const std::string &out, const std::string &jobs) {
    return {"build", "game", "-o", out, "-m", "game/game.mac", "--name1", "花子", "--name2", "太郎",
            "--flags", "saved.flg", "-j", jobs, "--report", out + ".json"};
  }
  std::string Listing(const std::string &code) { return ListingOf(code); }
};

TEST_F(GameTest, FlagsNamesAndSaveFilesReachEveryScript) {
  ToolResult r = Tool(Args("out", "4"));
  EXPECT_EQ(r.status, 1) << r.err;
  // Registered in setup/, read in day/: known there. Registered nowhere: an error.
  EXPECT_CONTAINS(r.err, "game/day/day3.txt:2:5: error: 謎フラグが登録されていません");
  EXPECT_CONTAINS(r.err, "FAILED day/day3.txt (script errors)");
  EXPECT_LACKS(r.err, "day2.txt");
  EXPECT_LACKS(r.err, "saved.txt");
  EXPECT_CONTAINS(r.err, "5 files, 1 failed, 1 error, 0 warnings");
  EXPECT_FALSE(fs::exists("out/day/day3.bin"));
  std::string names = SlurpFile("out/names.bin");
  for (const char *name : {"花子", "太郎"}) {
    std::string sjis = SlurpFile(WriteFile(".name", name));
    EXPECT_NE(names.find(sjis), std::string::npos) << name;
  }
  EXPECT_NE(SlurpFile("out/day/day2.bin").find(SlurpFile(WriteFile(".greeting", "こんにちは、花子さん。"))),
            std::string::npos);

  // The report has every script in name order with its outcome.
  auto report = nlohmann::json::parse(SlurpFile("out.json"));
  std::vector<std::string> order;
  for (const auto &s : report["scripts"]) order.push_back(s["script"]);
  EXPECT_EQ(order, (std::vector<std::string>{"day/day2.txt", "day/day3.txt", "day/saved.txt", "names.txt",
                                             "setup/name_entry.txt"}));
  EXPECT_EQ(report["scripts"][1]["status"], "failed");
  EXPECT_EQ(report["scripts"][1]["errors"], 1);
  EXPECT_EQ(report["scripts"][3]["status"], "compiled");
  EXPECT_EQ(report["scripts"][3]["codeSize"], names.size());
  EXPECT_GT(report["scripts"][3]["records"], 0);
}

// A flag file every compile reads is checked once for the build: a missing
// or damaged one is one error, and nothing is compiled.
TEST_F(GameTest, ABadFlagFileIsReportedOnceForTheBuild) {
  WriteBytes("damaged.flg", "garbage\n");
  const struct {
    const char *file, *message;
  } cases[] = {{"damaged.flg", "damaged.flg: error: damaged save file"},
               {"missing.flg", "cannot read flag file missing.flg"}};
  for (const auto &c : cases) {
    std::vector<std::string> args = Args("out", "2");
    *std::find(args.begin(), args.end(), "saved.flg") = c.file;
    ToolResult r = Tool(args);
    EXPECT_EQ(r.status, 2) << c.file;
    size_t first = r.err.find(c.message);
    EXPECT_NE(first, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(c.message, first + 1), std::string::npos) << r.err;
    EXPECT_LACKS(r.err, "FAILED");
    EXPECT_FALSE(fs::exists("out/names.bin"));
  }
}

TEST_F(GameTest, OutputsAndReportsDoNotDependOnTheNumberOfJobs) {
  ToolResult one = Tool(Args("out1", "1"));
  ToolResult eight = Tool(Args("out8", "8"));
  EXPECT_EQ(one.status, eight.status);
  auto strip = [](std::string err) { return err.substr(0, err.rfind(", ")); };  // the time differs
  EXPECT_EQ(strip(one.err), strip(eight.err));
  EXPECT_EQ(SlurpFile("out1.json"), SlurpFile("out8.json"));
  std::vector<std::string> files = Tree("out1");
  EXPECT_EQ(files, Tree("out8"));
  for (const std::string &f : files) {
    EXPECT_EQ(Listing("out1/" + f), Listing("out8/" + f)) << f;
  }
}

// A script is compiled once, before the game's flags are known, and its
// code's flag addresses moved once they are (here saved.txt's 勇気, which a
// flag file's flag comes before): the code and every report are those of
// a compile with the game's flags.
TEST_F(GameTest, CodeWithMovedFlagAddressesIsThatOfACompileWithTheGamesFlags) {
  ToolResult moved = Tool(Args("out1", "2"));
  ToolResult twice = Tool(Args("out2", "2"), "SCENAC_TEST_COMPILE_TWICE=1");
  ExpectSameBuild(moved, "out1", twice, "out2");
  EXPECT_EQ(SlurpFile("out1.json"), SlurpFile("out2.json"));
}

TEST_F(GameTest, AReportCountsTheRecordsOfScriptsKeptFromABuildWithoutOne) {
  std::vector<std::string> quiet = Args("out", "2");
  quiet.resize(quiet.size() - 2);  // no --report
  ASSERT_EQ(Tool(quiet).status, 1);
  Tool(Args("out", "2"));  // every script kept
  auto kept = nlohmann::json::parse(SlurpFile("out.json"));
  std::vector<std::string> args = Args("out", "2");
  args.push_back("--force");
  Tool(args);
  auto compiled = nlohmann::json::parse(SlurpFile("out.json"));
  ASSERT_EQ(kept["scripts"].size(), compiled["scripts"].size());
  for (size_t i = 0; i < kept["scripts"].size(); ++i) {
    const auto &k = kept["scripts"][i], &c = compiled["scripts"][i];
    EXPECT_EQ(k["status"], c["status"] == "compiled" ? "up to date" : c["status"]) << c["script"];
    EXPECT_EQ(k["records"], c["records"]) << c["script"];
  }
  EXPECT_GT(kept["scripts"][3]["records"], 0);
}

TEST_F(GameTest, AWorkerThatDiesFailsItsFileAndIsReplaced) {
  ToolResult r = Tool(Args("out", "2"), "SCENAC_TEST_WORKER_ABORT=day2.txt");
  EXPECT_EQ(r.status, 1);
  EXPECT_CONTAINS(r.err, std::string("FAILED day/day2.txt (the compiler crashed (") + ABORTED + "))");
  EXPECT_FALSE(fs::exists("out/day/day2.bin"));
  // Every other script was compiled, by the worker that took its place.
  for (const char *name : {"out/day/saved.bin", "out/names.bin", "out/setup/name_entry.bin"})
    EXPECT_TRUE(fs::exists(name)) << name;
  EXPECT_CONTAINS(r.err, "5 files, 2 failed");
}

TEST_F(GameTest, TheProjectFileBuildsTheGameFromAnyFolderOfIt) {
  fs::create_directories("game/out_of_tree");
  WriteFile("game/out_of_tree/ignored.txt", "&NOPE\n");
  // Written in the writer's language, comments and all, and read back.
  ToolResult r = ToolIn("game/day", {"--lang", "ja", "init"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string written = SlurpFile("game/day/scenac.json");
  EXPECT_CONTAINS(written, "\"scripts\": [\".\"]");
  EXPECT_CONTAINS(written, "\"macro\": \"\"");  // none in that folder
  EXPECT_CONTAINS(written, "\n  // どのスクリプトのコンパイルにも使うマクロファイルです。\n  \"macro\"");
  EXPECT_LACKS(written, "The macro file");
  EXPECT_NE(ToolIn("game/day", {"build", "-o", "../../ja_out"}).status, 2);
  fs::remove("game/day/scenac.json");
  r = ToolIn("game", {"init"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string project = SlurpFile("game/scenac.json");
  EXPECT_CONTAINS(project, "\n  // The macro file every script is compiled with.\n  \"macro\"");
  // Found in the folder: scripts at the root make the root the script folder.
  EXPECT_CONTAINS(project, "\"scripts\": [\".\"]");
  EXPECT_CONTAINS(project, "\"macro\": \"game.mac\"");
  EXPECT_EQ(ToolIn("game", {"init"}).status, 2) << "replaced an existing project file";

  // A project as a writer makes it: comments, a script folder left out,
  // names and a flag file for test builds.
  WriteBytes("game/scenac.json",
             "// test build\n{\n  \"scripts\": [\"day\", \"setup\", \"names.txt\"],  /* not out_of_tree */\n"
             "  \"macro\": \"game.mac\", \"name1\": \"花子\", \"name2\": \"太郎\",\n"
             "  \"flags\": \"../saved.flg\", \"output\": \"build/code\", \"entries\": [\"SETUP\\\\name_entry.txt\"]\n}\n");
  r = ToolIn("game/day", {"build"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_CONTAINS(r.err, "../day/day3.txt:2:5: error: 謎フラグが登録されていません");
  EXPECT_LACKS(r.err, "ignored.txt");
  EXPECT_CONTAINS(r.err, "5 files, 1 failed");
  EXPECT_EQ(Tree("game/build/code"), (std::vector<std::string>{"day/day2.bin", "day/saved.bin",
                                                               "names.bin", "setup/name_entry.bin"}));
  std::string sjis = SlurpFile(WriteFile(".name", "花子"));
  EXPECT_NE(SlurpFile("game/build/code/names.bin").find(sjis), std::string::npos);

  // The command line wins over the file.
  r = ToolIn("game", {"build", "--name1", "次郎", "-o", "other"});
  EXPECT_NE(SlurpFile("game/other/names.bin").find(SlurpFile(WriteFile(".name", "次郎"))), std::string::npos);
  // A single compile reads the same project: names and the macro file.
  r = Tool({"compile", "game/names.txt", "-o", "names.bin"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(SlurpFile("names.bin"), SlurpFile("game/build/code/names.bin"));
  EXPECT_NE(SlurpFile("names.bin").find(SlurpFile(WriteFile(".greeting", "こんにちは、花子さん。"))), std::string::npos);
  // ... and the flags the last build found the game's scripts register.
  r = Tool({"compile", "game/day/day2.txt", "-o", "day2.bin"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Listing("day2.bin"), Listing("game/build/code/day/day2.bin"));
}

TEST_F(GameTest, OnlyWhatChangedIsCompiledAgain) {
  auto stamp = [](const std::string &file) {
    std::error_code ec;
    return fs::last_write_time(file, ec);
  };
  ToolResult first = Tool(Args("out", "3"));
  EXPECT_EQ(first.status, 1);
  auto names = stamp("out/names.bin");
  std::string code = SlurpFile("out/names.bin"), report = SlurpFile("out.json");

  // Nothing changed: nothing compiled, the diagnostics replayed.
  ToolResult r = Tool(Args("out", "3"));
  EXPECT_EQ(r.status, 1);
  EXPECT_CONTAINS(r.err, "5 files (5 up to date), 1 failed, 1 error");
  EXPECT_CONTAINS(r.err, "game/day/day3.txt:2:5: error: 謎フラグが登録されていません");
  EXPECT_EQ(stamp("out/names.bin"), names);
  // The report is the same but for the status of what was kept.
  auto before = nlohmann::json::parse(report), after = nlohmann::json::parse(SlurpFile("out.json"));
  for (auto &s : after["scripts"]) {
    EXPECT_EQ(s["status"], s["script"] == "day/day3.txt" ? "failed" : "up to date") << s["script"];
    s["status"] = s["script"] == "day/day3.txt" ? "failed" : "compiled";
  }
  EXPECT_EQ(after, before);

  // A script whose code was removed is compiled again.
  fs::remove("out/names.bin");
  r = Tool(Args("out", "3"));
  EXPECT_CONTAINS(r.err, "5 files (4 up to date), 1 failed");
  EXPECT_EQ(SlurpFile("out/names.bin"), code);
  names = stamp("out/names.bin");

  // One script changed (a touch alone is no change).
  fs::last_write_time("game/names.txt", fs::file_time_type::clock::now());
  WriteFile("game/day/day2.txt", "&IF 好感度 >= 20 THEN &WAIT 1\n@挨拶\n\n");
  r = Tool(Args("out", "3"));
  EXPECT_CONTAINS(r.err, "5 files (4 up to date), 1 failed");
  EXPECT_EQ(stamp("out/names.bin"), names);

  // The macro file is a dependency of every script.
  WriteFile("game/game.mac", "MACRO 挨拶 = やあ、$1さん。\n");
  r = Tool(Args("out", "3"));
  EXPECT_CONTAINS(r.err, "5 files, 1 failed");
  EXPECT_NE(SlurpFile("out/names.bin"), code);

  // A flag another script still registers: the set is the same, nothing else is compiled.
  WriteFile("game/setup/name_entry.txt", "&PARAMETER 好感度 = 0\n\n");
  r = Tool(Args("out", "3"));
  EXPECT_CONTAINS(r.err, "5 files (4 up to date), 1 failed, 1 error");
  // Deleted, that script takes its code along, and its flag: the unchanged
  // script that reads it fails now.
  ASSERT_TRUE(fs::exists("out/day/saved.bin"));
  fs::remove("game/day/saved.txt");
  r = Tool(Args("out", "3"));
  EXPECT_CONTAINS(r.err, "game/day/day3.txt:1:5: error: 勇気フラグが登録されていません");
  EXPECT_CONTAINS(r.err, "4 files, 1 failed, 2 errors");
  EXPECT_FALSE(fs::exists("out/day/saved.bin"));
  // --force compiles everything.
  r = Tool(Args("out", "3"));
  EXPECT_CONTAINS(r.err, "4 files (4 up to date), 1 failed");
  std::vector<std::string> args = Args("out", "3");
  args.push_back("--force");
  r = Tool(args);
  EXPECT_CONTAINS(r.err, "4 files, 1 failed");
}

// A script rewritten with its size kept and its time stamp put back, as a
// second change within one tick of the clock leaves it, is compiled again:
// a file stamped from the start of the build that saw it on is read
// whatever its stat says, and on POSIX the change time the system keeps
// tells the rest.
TEST_F(GameTest, AChangeTheTimeStampCannotTellIsCompiledAgain) {
  struct Case {
    const char *what;
    std::chrono::hours shift;  // of the file's time stamp from now, before the first build
  };
  std::vector<Case> cases = {{"stamped during the build", std::chrono::hours(1)}};
#ifndef _WIN32
  cases.push_back({"an hour old", std::chrono::hours(-1)});
#endif
  for (const Case &c : cases) {
    const std::string out = std::string("out-") + (c.shift.count() > 0 ? "new" : "old");
    WriteFile("game/names.txt", "$1と$2。\n@挨拶\n\n");
    const auto stamp = fs::file_time_type::clock::now() + c.shift;
    fs::last_write_time("game/names.txt", stamp);
    ASSERT_EQ(Tool(Args(out, "2")).status, 1);
    const std::string code = SlurpFile(out + "/names.bin");
    WriteFile("game/names.txt", "$2と$1。\n@挨拶\n\n");
    fs::last_write_time("game/names.txt", stamp);
    ToolResult r = Tool(Args(out, "2"));
    EXPECT_CONTAINS(r.err, "5 files (4 up to date)") << c.what;
    EXPECT_NE(SlurpFile(out + "/names.bin"), code) << c.what;
  }
}

TEST_F(GameTest, ADamagedManifestIsAFreshBuildAndAnUnchangedOneIsNotWritten) {
  auto strip = [](std::string err) { return err.substr(0, err.rfind(", ")); };  // the time differs
  ToolResult fresh = Tool(Args("out", "2"));
  ASSERT_EQ(fresh.status, 1);
  const std::string manifest = "out/.scenac-manifest", whole = SlurpFile(manifest);
  ASSERT_GT(whole.size(), 200u);
  // The same file, not written again (a file's number is POSIX's alone).
#ifndef _WIN32
  struct stat before, after;
  ASSERT_EQ(stat(manifest.c_str(), &before), 0);
#endif
  const auto written = fs::last_write_time(manifest);
  ToolResult kept = Tool(Args("out", "2"));
  EXPECT_CONTAINS(kept.err, "5 files (5 up to date)");
  EXPECT_EQ(fs::last_write_time(manifest), written);
#ifndef _WIN32
  ASSERT_EQ(stat(manifest.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
#endif
  EXPECT_EQ(SlurpFile(manifest), whole);

  // Cut anywhere, or a byte changed anywhere: never read past its end,
  // never replayed in part.
  std::vector<std::string> damaged;
  for (size_t cut : {size_t{0}, size_t{5}, size_t{19}, size_t{40}, whole.size() / 3, whole.size() / 2,
                     whole.size() - 1})
    damaged.push_back(whole.substr(0, cut));
  for (size_t at : {size_t{19}, size_t{20}, size_t{60}, whole.size() / 2, whole.size() - 1}) {
    std::string bad = whole;
    bad[at] = static_cast<char>(0xFF);
    damaged.push_back(bad);
  }
  for (const std::string &bytes : damaged) {
    WriteBytes(manifest, bytes);
    ToolResult r = Tool(Args("out", "2"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(strip(r.err), strip(fresh.err)) << bytes.size();
  }
  // Every build left a whole manifest behind.
  EXPECT_CONTAINS(Tool(Args("out", "2")).err, "5 files (5 up to date)");
}

TEST_F(GameTest, TheWholeBuildIsOneSarifLog) {
  WriteFile("game/broken.txt", "&NOPE\n");
  std::vector<std::string> args = Args("out", "4");
  args.push_back("--diagnostics-format=sarif");
  ToolResult r = Tool(args);
  EXPECT_EQ(r.status, 1);
  nlohmann::json log = nlohmann::json::parse(r.err);  // nothing else on the stream
  ASSERT_EQ(log["runs"].size(), 1u);
  std::vector<std::string> where;
  for (const auto &result : log["runs"][0]["results"])
    where.push_back(result["locations"][0]["physicalLocation"]["artifactLocation"]["uri"].get<std::string>() +
                    ":" + result["level"].get<std::string>());
  EXPECT_EQ(where, (std::vector<std::string>{"game/broken.txt:error", "game/day/day3.txt:error"}));
}

TEST_F(BuildTest, LinksToOtherScriptsMustNameAScriptAndItsLabel) {
  fs::create_directories("game/ch");
  WriteFile("game/ch/b.txt", "中盤:\n本文\n\n");
  // Scenario names are found from the root, case ignored, "\\" a separator.
  WriteFile("game/a.txt",
            "&GOTOTEXT CH\\B.TXT 中盤\n&GOTOTEXT nope.txt\n&JUMPTEXT (行く,ch/b.txt)\n&GOTOTEXT ch/b.txt 無い\n\n");
  ToolResult r = Tool({"build", "game", "-o", "out"});
  EXPECT_EQ(r.status, 1);
  EXPECT_CONTAINS(r.err, "game/a.txt:2:11: error: no script \"nope.txt\" in the build");
  // A missing label is the label's fault: the error stands at it.
  EXPECT_CONTAINS(r.err, "game/a.txt:4:20: error: script \"ch/b.txt\" defines no label \"無い\"");
  EXPECT_LACKS(r.err, "a.txt:1:");
  EXPECT_LACKS(r.err, "a.txt:3:");
  EXPECT_CONTAINS(r.err, "FAILED a.txt (broken links to other scripts)");
  EXPECT_FALSE(fs::exists("out/a.bin"));
  // Each error spans what it is about, so that an editor can underline it.
  ToolResult json = Tool({"build", "game", "-o", "out", "--diagnostics-format=json"});
  std::vector<std::string> spans;
  // Errors only: a 32-bit worker under Wine may add a note on where its flag table went.
  for (const auto &d : nlohmann::json::parse(json.err))
    if (d["severity"] == "error")
      spans.push_back(d["location"]["line"].dump() + ":" + d["location"]["byteColumn"].dump() + "+" +
                      d["location"]["byteLength"].dump());
  EXPECT_EQ(spans, (std::vector<std::string>{"2:10+8", "4:19+4"})) << json.err;
}

TEST_F(BuildTest, ProjectFileMistakesAreNamedWithTheirPlace) {
  fs::create_directories("game");
  WriteFile("game/a.txt", "一\n\n");
  struct Case {
    const char *file;
    const char *message;
  } cases[] = {
      {"{\"scripts\": [\".\"],\n \"macros\": \"a.mac\"}", "scenac.json: error: unknown setting \"macros\""},
      {"{\"macro\": 3}", "scenac.json: error: \"macro\" must be a string"},
      {"{\"scripts\": \".\"}", "scenac.json: error: \"scripts\" must be a list of strings"},
      {"{\"jobs\": -1}", "scenac.json: error: \"jobs\" must be a whole number"},
      {"{\"encoding\": \"latin1\"}", "scenac.json: error: \"encoding\" must be"},
      {"[1]", "scenac.json: error: the project must be a JSON object"},
      {"{\"scripts\": [\".\"]\n  \"macro\": \"\"}", "scenac.json:2:9: error: not valid JSON: a , or } is missing after a value"},
      {"{\"scripts\": [\".\"] /* open", "scenac.json:1:26: error: not valid JSON: a /* comment has no closing */"},
      {"{\"scripts\": [\"nowhere\"]}", "cannot read script folder nowhere"},
      {"{\"entries\": [\"b.txt\"]}", "the entry script \"b.txt\" is no script of the build"},
  };
  for (const Case &c : cases) {
    WriteBytes("game/scenac.json", c.file);
    ToolResult r = ToolIn("game", {"build"});
    EXPECT_EQ(r.status, 2) << c.file;
    EXPECT_CONTAINS(r.err, c.message);
  }
  // The parser's reason is the writer's language too, at the same place.
  WriteBytes("game/scenac.json", "{\"scripts\": [\".\"]\n  \"macro\": \"\"}");
  EXPECT_CONTAINS(ToolIn("game", {"--lang", "ja", "build"}).err,
                  "scenac.json:2:9: エラー: JSON として正しくありません: 値の後ろに「,」か「}」がありません");
  fs::remove("game/scenac.json");
  ToolResult r = ToolIn("game", {"build"});
  EXPECT_EQ(r.status, 2);
  EXPECT_CONTAINS(r.err, "no scenac.json in this folder or any folder above it");
}

}  // namespace

namespace {
// The fixture game of tests/build_game, copied into the test folder, and
// what its scripts say the build reports: ";^ error: TEXT", ";^ warning:
// TEXT" for the line above, ";^ note: TEXT" for the diagnostic before it.
class CrossScriptTest : public BuildTest {
 protected:
  struct Expected {
    std::string where;  // "file:line severity"
    std::string message;
    std::vector<std::string> notes;
  };

  void SetUp() override {
    BuildTest::SetUp();
    fs::copy(std::string(SCENAC_SOURCE_DIR) + "/tests/build_game", "game", fs::copy_options::recursive);
  }

  static std::vector<Expected> ExpectedOf(const std::string &root) {
    std::vector<Expected> all;
    std::vector<std::string> files;
    for (const auto &e : fs::recursive_directory_iterator(root))
      if (e.path().extension() == ".txt") files.push_back(fs::relative(e.path(), root).generic_string());
    std::sort(files.begin(), files.end());
    for (const std::string &file : files) {
      std::istringstream lines(SlurpFile(root + "/" + file));
      int number = 0, target = 0;
      for (std::string line; std::getline(lines, line);) {
        ++number;
        if (line.rfind(";^ ", 0) != 0) {
          target = number;
          continue;
        }
        std::string body = line.substr(3);
        size_t colon = body.find(": ");
        std::string kind = body.substr(0, colon), text = body.substr(colon + 2);
        if (kind == "note")
          all.back().notes.push_back(text);
        else
          all.push_back({file + ":" + std::to_string(target) + " " + kind, text, {}});
      }
    }
    return all;
  }

  // Every error and warning of a JSON log is one expected, and has its notes.
  static void Compare(const std::vector<Expected> &expected, const nlohmann::json &log) {
    std::vector<bool> met(expected.size());
    for (const auto &d : log) {
      if (d["severity"] == "note") continue;
      std::string where = d["location"]["file"].get<std::string>() + ":" +
                          std::to_string(d["location"]["line"].get<int>()) + " " + d["severity"].get<std::string>();
      std::string message = d["message"];
      size_t k = 0;
      while (k < expected.size() && (met[k] || expected[k].where != where ||
                                     message.find(expected[k].message) == std::string::npos))
        ++k;
      if (k == expected.size()) {
        ADD_FAILURE() << "not expected: " << where << ": " << message;
        continue;
      }
      met[k] = true;
      for (const std::string &note : expected[k].notes) {
        bool found = false;
        for (const auto &n : d["notes"]) found = found || n.get<std::string>() == note;
        EXPECT_TRUE(found) << where << ": no note \"" << note << "\" in " << d["notes"].dump();
      }
    }
    for (size_t k = 0; k < expected.size(); ++k)
      EXPECT_TRUE(met[k]) << "not reported: " << expected[k].where << ": " << expected[k].message;
  }
};

TEST_F(CrossScriptTest, TheGameReportsWhatItsScriptsSayAndNothingElse) {
  std::vector<Expected> expected = ExpectedOf("game");
  ASSERT_GE(expected.size(), 6u);
  ToolResult one = ToolIn("game", {"build", "--diagnostics-format=json", "-j", "1", "--force"});
  ToolResult eight = ToolIn("game", {"build", "--diagnostics-format=json", "-j", "8", "--force"});
  EXPECT_EQ(one.status, 1) << one.err;
  EXPECT_EQ(one.err, eight.err);  // the scripts named in the notes too
  Compare(expected, nlohmann::json::parse(one.err));
  EXPECT_TRUE(fs::exists("game/out/scenario/prologue.bin"));
  EXPECT_FALSE(fs::exists("game/out/scenario/broken_link.bin"));
}

TEST_F(CrossScriptTest, ALabelOtherScriptsJumpToIsUsedAlsoUnderWerror) {
  ToolResult r = ToolIn("game", {"build", "-Werror=unused-label", "--report", "../report.json"});
  EXPECT_EQ(r.status, 1) << r.err;
  std::map<std::string, std::string> status;
  nlohmann::json report = nlohmann::json::parse(SlurpFile("report.json"));
  for (const auto &s : report["scripts"])
    status[s["script"].get<std::string>()] = s["status"].get<std::string>();
  // Their labels are reached only by &GOTOTEXT, from other scripts or their own.
  for (const char *used : {"scenario/prologue.txt", "scenario/setup/name_entry.txt", "scenario/again.txt"})
    EXPECT_EQ(status[used], "compiled") << used << "\n" << r.err;
  EXPECT_EQ(status["scenario/ending.txt"], "failed");  // 未使用 is used by none
}

// A first compile warns of every label no line of its own script jumps to;
// those other scripts jump to are dropped, but where -Werror made them
// errors and the compile failed.
TEST_F(CrossScriptTest, ACompileBeforeLabelUsesWereKnownReportsAsOneAfter) {
  for (const char *werror : {"-Wunused-label", "-Werror=unused-label"}) {
    auto build = [&](const std::string &out, const char *env) {
      return FinishTool(Start({"build", werror, "-o", out, "--report", "../" + out + ".json"}, ".tool", env, "game"),
                        ".tool");
    };
    ToolResult once = build("once", nullptr);
    ToolResult twice = build("twice", "SCENAC_TEST_COMPILE_TWICE=1");
    ExpectSameBuild(once, "game/once", twice, "game/twice");
    EXPECT_EQ(SlurpFile("once.json"), SlurpFile("twice.json")) << werror;
    fs::remove_all("game/once");
    fs::remove_all("game/twice");
  }
}

// The manifest keeps of a script's text only the lines its replayed
// diagnostics need for their columns (in characters, not bytes); a kept
// script whose link breaks later has its column counted as by a fresh build.
TEST_F(CrossScriptTest, AKeptScriptsLinkBrokenLaterIsShownAsByAFreshBuild) {
  ASSERT_EQ(ToolIn("game", {"build"}).status, 1);
  fs::remove("game/scenario/day2/right.txt");
  ToolResult kept = ToolIn("game", {"build"});
  ToolResult fresh = ToolIn("game", {"build", "--force"});
  ToolResult replayed = ToolIn("game", {"build"});
  // After "&JUMPTEXT (右へ,": 16 bytes, 14 characters.
  EXPECT_CONTAINS(kept.err, "scenario/day1/night.txt:10:15: error: no script \"scenario/day2/right.txt\"");
  auto body = [](const std::string &err) { return err.substr(0, err.rfind('\n', err.size() - 2)); };
  EXPECT_EQ(body(kept.err), body(fresh.err));
  EXPECT_EQ(body(replayed.err), body(fresh.err));
  EXPECT_CONTAINS(replayed.err, "up to date");
}

// A build with nothing to compile prints what a fresh build printed, in
// every form: the macro file's warning (which every script's compile
// reports) once, in its place among the files, and the scripts' own
// diagnostics with their notes and columns.
TEST_F(CrossScriptTest, ABuildWithNothingToCompilePrintsWhatAFreshBuildPrinted) {
  WriteFile("game/game.mac", "MACRO 挨拶 = こんにちは、$1さん。\nMACRO 挨拶 = また\n");
  // An error after Japanese text: its column is counted in characters.
  WriteFile("game/scenario/columns.txt", "&IF 好感度 == 1 THEN &GOTO 行き先\n&END\n");
  // Enough scripts that a replay makes its lines in several runs at once,
  // with files it cannot print from their stored fields (a broken link)
  // among them.
  fs::create_directories("game/scenario/many");
  for (int i = 0; i < 150; ++i)
    WriteFile("game/scenario/many/m" + std::to_string(1000 + i) + ".txt",
              "脇道" + std::to_string(i) + ":\n本文\n" + (i % 23 == 7 ? "&GOTOTEXT nope.txt\n" : "") + "\n");
  // The log without the lines that say how each file came to be: those of
  // -v and the summary (the last line).
  auto log = [](const std::string &err) {
    std::istringstream lines(err);
    std::string out;
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("ok ", 0) != 0 && line.rfind("up to date ", 0) != 0) out += line + "\n";
    return out.substr(0, out.rfind('\n', out.size() - 2));
  };
  // The text lines of a JSON log, as the text form writes them.
  auto lines = [](const std::string &json) {
    auto where = [](const nlohmann::json &at) {
      std::string w = at["file"];
      if (!at["line"].is_null()) w += ":" + std::to_string(at["line"].get<int>());
      if (!at["column"].is_null()) w += ":" + std::to_string(at["column"].get<int>());
      return w;
    };
    std::string out;
    for (const auto &d : nlohmann::json::parse(json)) {
      std::string at = where(d["location"]);
      out += at + ": " + d["severity"].get<std::string>() + ": " + d["message"].get<std::string>();
      out += d["rule"].is_null() ? "\n" : " [-W" + d["rule"].get<std::string>() + "]\n";
      for (const auto &n : d["notes"]) out += at + ": note: " + n.get<std::string>() + "\n";
      for (const auto &r : d["related"]) out += where(r["location"]) + ": note: " + r["message"].get<std::string>() + "\n";
    }
    return out;
  };
  ToolResult json = ToolIn("game", {"build", "--diagnostics-format=json"});
  ToolResult text = ToolIn("game", {"build"});
  EXPECT_EQ(text.err.substr(0, text.err.find("FAILED")), lines(json.err));
  const std::vector<std::vector<std::string>> options = {
      {}, {"-v"}, {"-q", "--color=always"}, {"--diagnostics-format=json"}, {"--diagnostics-format=sarif"}};
  for (const std::vector<std::string> &given : options) {
    std::vector<std::string> args = {"build", "--report", "../report.json"};
    args.insert(args.end(), given.begin(), given.end());
    ToolResult kept = ToolIn("game", args);
    args.push_back("--force");
    ToolResult fresh = ToolIn("game", args);
    args.pop_back();
    ToolResult replayed = ToolIn("game", args);
    const std::string what = given.empty() ? "text" : given.back();
    EXPECT_EQ(fresh.status, 1) << what;
    EXPECT_EQ(replayed.status, 1) << what;
    EXPECT_EQ(log(replayed.err), log(fresh.err)) << what;
    EXPECT_EQ(log(kept.err), log(fresh.err)) << what;
    EXPECT_CONTAINS(SlurpFile("report.json"), "\"up to date\"");
    if (given.empty()) {
      EXPECT_CONTAINS(replayed.err, "scenario/columns.txt:1:25: error: jump to label");
    }
    const std::string redefined = "is defined again";
    size_t first = replayed.err.find(redefined);
    EXPECT_NE(first, std::string::npos) << what;
    EXPECT_EQ(replayed.err.find(redefined, first + 1), std::string::npos) << what;
  }
}

TEST_F(CrossScriptTest, AKeptScriptLearnsThatOthersStoppedUsingItsLabel) {
  ASSERT_EQ(ToolIn("game", {"build"}).status, 1);
  const std::string start = SlurpFile("game/scenario/start.txt");
  WriteBytes("game/scenario/start.txt", "一行\n");
  ToolResult r = ToolIn("game", {"build"});
  EXPECT_CONTAINS(r.err, "scenario/prologue.txt:1:1: warning: label \"開幕\" is defined but nothing jumps to it");
  WriteBytes("game/scenario/start.txt", start);
  r = ToolIn("game", {"build"});
  EXPECT_LACKS(r.err, "開幕");
  EXPECT_CONTAINS(r.err, "up to date");
}
}  // namespace
