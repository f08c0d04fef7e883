// End-to-end tests of `scenac build`: a game folder built by the tool binary,
// its outputs compared with what the library compiles in this process.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/fixture.h"

#ifndef SCENAC_TOOL_PATH
#error "SCENAC_TOOL_PATH names the tool binary under test"
#endif

namespace {
namespace fs = std::filesystem;

struct Result {
  int status = -1;  // exit status, or 128 + signal
  std::string out, err;
};

std::string Slurp(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

#define EXPECT_CONTAINS(haystack, needle) EXPECT_NE((haystack).find(needle), std::string::npos) << (haystack)
#define EXPECT_LACKS(haystack, needle) EXPECT_EQ((haystack).find(needle), std::string::npos) << (haystack)

class BuildTest : public ScenacTest {
 protected:
  // Starts the tool with args in the test folder, its output in files named
  // after tag; returns the child's pid.
  pid_t Start(std::vector<std::string> args, const std::string &tag, const char *env = nullptr) {
    args.insert(args.begin(), SCENAC_TOOL_PATH);
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
      int out = open((tag + ".stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644),
          err = open((tag + ".stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(out, 1);
      dup2(err, 2);
      if (env) putenv(const_cast<char *>(env));
      std::vector<char *> argv;
      for (std::string &a : args) argv.push_back(&a[0]);
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    return pid;
  }
  Result Wait(pid_t pid, const std::string &tag) {
    int status = 0;
    waitpid(pid, &status, 0);
    Result r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = Slurp(tag + ".stdout");
    r.err = Slurp(tag + ".stderr");
    return r;
  }
  Result Tool(const std::vector<std::string> &args, const char *env = nullptr) {
    return Wait(Start(args, ".tool", env), ".tool");
  }
  std::string LibraryCode(const std::string &script) {
    Label_Init();
    Compiled c = CompileFile(script);
    EXPECT_NE(c.result, nullptr) << c.listing;
    return std::string(c.code.begin(), c.code.end());
  }
  // Every file under dir, relative to it, sorted.
  static std::vector<std::string> Tree(const std::string &dir) {
    std::vector<std::string> files;
    for (const auto &e : fs::recursive_directory_iterator(dir))
      if (e.is_regular_file()) files.push_back(fs::relative(e.path(), dir).string());
    std::sort(files.begin(), files.end());
    return files;
  }
};

TEST_F(BuildTest, LinkedFoldersAreEnteredOnlyWhenAskedAndThenOnce) {
  fs::create_directories("game/ch1");
  fs::create_directories("outside");
  WriteFile("game/a.txt", "一\n\n");
  WriteFile("game/ch1/b.txt", "二\n\n");
  WriteFile("outside/c.txt", "三\n\n");
  fs::create_directory_symlink(".", "game/loop");       // a loop to itself
  fs::create_directory_symlink("..", "game/ch1/up");    // a link to its parent
  fs::create_directory_symlink("../../outside", "game/ch1/more");
  fs::create_symlink("../outside/c.txt", "game/linked.txt");  // a linked file is a script

  Result r = Tool({"build", "game", "-o", "out", "-j", "2"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_CONTAINS(r.err, "game/loop: note: a link to a folder, not followed");
  EXPECT_CONTAINS(r.err, "game/ch1/up: note: a link to a folder, not followed");
  EXPECT_EQ(Tree("out"), (std::vector<std::string>{".scenac.lock", "a.bin", "ch1/b.bin", "linked.bin"}));

  fs::remove_all("out");
  r = Tool({"build", "game", "-o", "out", "-j", "2", "--follow-symlinks"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_LACKS(r.err, "not followed");
  // The loop and the parent link lead to folders already entered; the other
  // link adds its folder once.
  EXPECT_EQ(Tree("out"), (std::vector<std::string>{".scenac.lock", "a.bin", "ch1/b.bin", "ch1/more/c.bin",
                                                   "linked.bin"}));
  EXPECT_EQ(Slurp("out/ch1/more/c.bin"), LibraryCode("outside/c.txt"));
}

TEST_F(BuildTest, TwoBuildsIntoOneFolderDoNotMix) {
  fs::create_directories("game");
  for (int i = 0; i < 20; ++i) WriteFile("game/s" + std::to_string(i) + ".txt", "本文" + std::to_string(i) + "\n\n");
  fs::create_directories("out");
  // A build that holds the lock makes the next one wait for it.
  int held = open("out/.scenac.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  pid_t waiting = Start({"build", "game", "-o", "out", "-j", "2"}, ".waiting");
  std::string err;
  for (int i = 0; i < 1000 && err.find("waiting for it") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    err = Slurp(".waiting.stderr");
  }
  EXPECT_CONTAINS(err, "scenac: note: another build");
  EXPECT_FALSE(fs::exists("out/s0.bin")) << "wrote while another build held the folder";
  close(held);
  EXPECT_EQ(Wait(waiting, ".waiting").status, 0);

  // Two real builds at once both finish with every output whole.
  fs::remove_all("out");
  pid_t one = Start({"build", "game", "-o", "out", "-j", "2"}, ".one");
  pid_t two = Start({"build", "game", "-o", "out", "-j", "2"}, ".two");
  EXPECT_EQ(Wait(one, ".one").status, 0);
  EXPECT_EQ(Wait(two, ".two").status, 0);
  for (int i = 0; i < 20; ++i) {
    std::string name = "s" + std::to_string(i);
    EXPECT_EQ(Slurp("out/" + name + ".bin"), LibraryCode("game/" + name + ".txt")) << name;
  }
}

TEST_F(BuildTest, LeftoversOfAKilledBuildAreRemoved) {
  fs::create_directories("game/sub");
  fs::create_directories("out/sub");
  WriteFile("game/a.txt", "一\n\n");
  for (const char *name : {"out/.a.bin.Ab12Cd", "out/sub/.gone.bin.XyZ123", "out/.notes.txt.ABCDEF",
                           "out/.a.bin.short", "out/keep.bin"})
    WriteBytes(name, "x");
  Result r = Tool({"build", "game", "-o", "out"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(fs::exists("out/.a.bin.Ab12Cd"));
  EXPECT_FALSE(fs::exists("out/sub/.gone.bin.XyZ123"));
  // Files that are not the build's temporaries stay.
  for (const char *name : {"out/.notes.txt.ABCDEF", "out/.a.bin.short", "out/keep.bin"})
    EXPECT_TRUE(fs::exists(name)) << name;
}

}  // namespace
