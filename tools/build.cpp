#include "build.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tool.h"

namespace tool {
namespace {
const char *const LOCK_NAME = ".scenac.lock";

struct Job {
  std::string relative;  // the script, relative to the build folder
  pid_t pid = -1;
  int err = -1;        // the child's standard error
  std::string output;  // what it printed there
};

bool IsScript(const std::string &name) { return HasExtension(name, ".txt") || HasExtension(name, ".scz"); }

// A walk of the script tree. Folders are identified by device and inode, so
// with links followed no folder is entered twice (a loop or a link to a parent
// ends there) and the output folder is never read as input.
struct Walk {
  std::string root;
  bool follow = false;
  std::set<std::pair<dev_t, ino_t>> seen;
  std::vector<std::string> scripts;  // relative to root
  std::vector<std::string> skippedLinks;
};

void Visit(Walk *w, const std::string &relative) {
  std::string dir = relative.empty() ? w->root : w->root + "/" + relative;
  std::vector<std::string> names;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d))
      if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  for (const std::string &name : names) {
    std::string rel = relative.empty() ? name : relative + "/" + name;
    std::string full = w->root + "/" + rel;
    struct stat st, target;
    if (lstat(full.c_str(), &st) != 0) continue;
    bool link = S_ISLNK(st.st_mode);
    if (link && stat(full.c_str(), &target) != 0) continue;  // a dangling link
    const struct stat &what = link ? target : st;
    if (S_ISDIR(what.st_mode)) {
      if (link && !w->follow) {
        w->skippedLinks.push_back(rel);
        continue;
      }
      if (w->seen.insert({what.st_dev, what.st_ino}).second) Visit(w, rel);
    } else if (S_ISREG(what.st_mode) && IsScript(name)) {
      w->scripts.push_back(rel);
    }
  }
}

bool MakeDirs(const std::string &path) {
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at < path.size() && path[at] != '/') continue;
    std::string part = path.substr(0, at);
    if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  return true;
}

// Holds the output folder's lock for the rest of the process, so two builds
// never write into one folder at once: the second waits for the first.
bool LockOutput(const std::string &outDir) {
  std::string path = outDir + "/" + LOCK_NAME;
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return FileError("cannot make the lock file", path), false;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    char owner[32] = {0};
    ssize_t n = pread(fd, owner, sizeof owner - 1, 0);
    std::string who = n > 0 ? std::string(" (process ") + std::string(owner, static_cast<size_t>(n)) + ")" : "";
    fprintf(stderr, "scenac: note: another build%s is writing to %s; waiting for it to finish\n", who.c_str(),
            outDir.c_str());
    while (flock(fd, LOCK_EX) != 0)
      if (errno != EINTR) return FileError("cannot lock", path), false;
  }
  std::string pid = std::to_string(getpid());
  if (ftruncate(fd, 0) != 0 || pwrite(fd, pid.data(), pid.size(), 0) < 0) {
    // The pid is only for the message of a waiting build.
  }
  return true;  // the descriptor stays open: the lock lasts until the build ends
}

// A temporary file of an atomic write: "." + final name + "." + six
// characters. Under the lock none can belong to a running build, so any
// found is the leftover of a killed one.
bool IsLeftover(const std::string &name) {
  if (name.size() < 9 || name[0] != '.' || name[name.size() - 7] != '.') return false;
  std::string final = name.substr(1, name.size() - 8);
  for (size_t i = name.size() - 6; i < name.size(); ++i)
    if (!isalnum(static_cast<unsigned char>(name[i]))) return false;
  return HasExtension(final, ".bin") && final.size() > 4;
}

void RemoveLeftovers(const std::string &dir) {
  DIR *d = opendir(dir.c_str());
  if (!d) return;
  std::vector<std::string> folders;
  while (dirent *e = readdir(d)) {
    std::string name = e->d_name, full = dir + "/" + name;
    if (name == "." || name == "..") continue;
    struct stat st;
    if (lstat(full.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) folders.push_back(full);
    else if (S_ISREG(st.st_mode) && IsLeftover(name)) unlink(full.c_str());
  }
  closedir(d);
  for (const std::string &f : folders) RemoveLeftovers(f);
}

std::string CodeName(const std::string &relative) {
  size_t dot = relative.rfind('.');
  return relative.substr(0, dot) + ".bin";
}

std::string SelfPath(const char *fallback) {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return fallback;
  path[n] = '\0';
  return path;
}

bool Start(const BuildOptions &o, const std::string &self, Job *job) {
  std::vector<std::string> args = {self, "compile", o.dir + "/" + job->relative, "--encoding", o.encoding};
  if (!o.macro.empty()) args.insert(args.end(), {"-m", o.macro});
  if (o.prologue) args.push_back("--prologue");
  if (o.werror) args.push_back("--Werror");
  if (!o.outDir.empty()) {
    std::string out = o.outDir + "/" + CodeName(job->relative);
    size_t slash = out.rfind('/');
    if (!MakeDirs(out.substr(0, slash))) return false;
    args.insert(args.end(), {"-o", out});
  }
  int pipefd[2];
  if (pipe2(pipefd, O_CLOEXEC) != 0) return false;
  pid_t pid = fork();
  if (pid < 0) {
    close(pipefd[0]);
    close(pipefd[1]);
    return false;
  }
  if (pid == 0) {
    dup2(pipefd[1], STDERR_FILENO);
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, STDOUT_FILENO);
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    dprintf(STDERR_FILENO, "scenac: error: cannot run %s: %s\n", argv[0], strerror(errno));
    _exit(EXIT_USAGE);
  }
  close(pipefd[1]);
  job->pid = pid;
  job->err = pipefd[0];
  return true;
}

// Reads what is there; false at the end of the child's output.
bool Drain(Job *job) {
  char buffer[4096];
  ssize_t n = read(job->err, buffer, sizeof buffer);
  if (n < 0 && errno == EINTR) return true;
  if (n <= 0) return false;
  job->output.append(buffer, static_cast<size_t>(n));
  return true;
}

// The child's outcome in words; empty when it compiled cleanly.
std::string Outcome(int status) {
  if (WIFEXITED(status)) {
    int code = WEXITSTATUS(status);
    if (code == 0) return "";
    return code == 1 ? "script errors" : "failed (exit status " + std::to_string(code) + ")";
  }
  if (WIFSIGNALED(status)) return std::string("the compiler crashed (") + strsignal(WTERMSIG(status)) + ")";
  return "failed";
}

class Progress {
 public:
  explicit Progress(size_t total) : total_(total), tty_(isatty(STDERR_FILENO)) {}
  // Prints a finished file's diagnostics and its line, then the bar.
  void Done(const Job &job, const std::string &outcome) {
    ++done_;
    errors_ += Count(job.output, ": error: ");
    warnings_ += Count(job.output, ": warning: ");
    Clear();
    fputs(job.output.c_str(), stderr);
    std::string why = outcome.empty() ? "" : " (" + outcome + ")";
    if (tty_ && !outcome.empty()) fprintf(stderr, "FAILED %s%s\n", job.relative.c_str(), why.c_str());
    if (!tty_)
      fprintf(stderr, "[%zu/%zu] %s %s%s\n", done_, total_, outcome.empty() ? "ok" : "FAILED",
              job.relative.c_str(), why.c_str());
    Bar(job.relative);
  }
  size_t errors() const { return errors_; }
  size_t warnings() const { return warnings_; }
  void Clear() {
    if (tty_) fputs("\r\033[K", stderr);
  }

 private:
  void Bar(const std::string &last) {
    if (!tty_) return;
    const int width = 30;
    int filled = total_ ? static_cast<int>(done_ * width / total_) : width;
    fprintf(stderr, "[%.*s%*s] %zu/%zu %s", filled, "##############################", width - filled, "",
            done_, total_, last.c_str());
    fflush(stderr);
  }
  static size_t Count(const std::string &text, const char *what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
  size_t total_;
  size_t done_ = 0, errors_ = 0, warnings_ = 0;
  bool tty_;
};
}  // namespace

int RunBuild(const BuildOptions &given) {
  BuildOptions o = given;
  while (o.dir.size() > 1 && o.dir.back() == '/') o.dir.pop_back();
  struct stat st;
  if (stat(o.dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return FileError("cannot read folder", o.dir);
  if (!o.outDir.empty() && !MakeDirs(o.outDir)) return FileError("cannot make folder", o.outDir);
  if (!o.outDir.empty() && !LockOutput(o.outDir)) return EXIT_USAGE;
  if (!o.outDir.empty()) RemoveLeftovers(o.outDir);
  Walk walk;
  walk.root = o.dir;
  walk.follow = o.followSymlinks;
  struct stat out;
  for (const struct stat *s : {&st, !o.outDir.empty() && stat(o.outDir.c_str(), &out) == 0 ? &out : nullptr})
    if (s) walk.seen.insert({s->st_dev, s->st_ino});
  Visit(&walk, "");
  std::sort(walk.scripts.begin(), walk.scripts.end());
  for (const std::string &link : walk.skippedLinks)
    fprintf(stderr, "%s/%s: note: a link to a folder, not followed (--follow-symlinks follows links)\n",
            o.dir.c_str(), link.c_str());
  std::vector<std::string> &scripts = walk.scripts;
  std::string self = o.compiler.empty() ? SelfPath("scenac") : o.compiler;
  long cpus = sysconf(_SC_NPROCESSORS_ONLN);
  size_t jobs = static_cast<size_t>(o.jobs > 0 ? o.jobs : (cpus > 0 ? cpus : 1));

  auto started = std::chrono::steady_clock::now();
  Progress progress(scripts.size());
  std::vector<Job> running;
  size_t next = 0, failed = 0;
  while (next < scripts.size() || !running.empty()) {
    while (running.size() < jobs && next < scripts.size()) {
      Job job;
      job.relative = scripts[next++];
      auto clash = std::find_if(scripts.begin(), scripts.end(), [&](const std::string &other) {
        return other < job.relative && CodeName(other) == CodeName(job.relative);
      });
      if (!o.outDir.empty() && clash != scripts.end()) {
        job.output = job.relative + ": error: its code would overwrite that of " + *clash + "\n";
        progress.Done(job, "not compiled");
        ++failed;
        continue;
      }
      if (!Start(o, self, &job)) {
        job.output = "scenac: error: cannot start a compile: " + std::string(strerror(errno)) + "\n";
        progress.Done(job, "failed");
        ++failed;
        continue;
      }
      running.push_back(job);
    }
    if (running.empty()) continue;
    std::vector<pollfd> fds;
    for (const Job &j : running) fds.push_back({j.err, POLLIN, 0});
    if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) break;
    for (size_t i = running.size(); i-- > 0;) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      if (Drain(&running[i])) continue;
      // The output has ended: the child is done (or about to be).
      int status = 0;
      while (waitpid(running[i].pid, &status, 0) < 0 && errno == EINTR) {
      }
      close(running[i].err);
      std::string outcome = Outcome(status);
      if (!outcome.empty()) ++failed;
      progress.Done(running[i], outcome);
      running.erase(running.begin() + static_cast<long>(i));
    }
  }
  progress.Clear();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  auto count = [](size_t n, const char *what) {
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
  };
  fprintf(stderr, "%s, %zu failed, %s, %s, %.2f s\n", count(scripts.size(), "file").c_str(), failed,
          count(progress.errors(), "error").c_str(), count(progress.warnings(), "warning").c_str(), seconds);
  return failed ? EXIT_FAULT : EXIT_CLEAN;
}

}  // namespace tool
