#include "build.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tool.h"

namespace tool {
namespace {
struct Job {
  std::string relative;  // the script, relative to the build folder
  pid_t pid = -1;
  int err = -1;        // the child's standard error
  std::string output;  // what it printed there
};

bool IsScript(const std::string &name) { return HasExtension(name, ".txt") || HasExtension(name, ".scz"); }

// Scripts under dir, depth first, as paths relative to it, sorted.
void FindScripts(const std::string &root, const std::string &relative, const std::string &skip,
                 std::vector<std::string> *out) {
  std::string dir = relative.empty() ? root : root + "/" + relative;
  DIR *d = opendir(dir.c_str());
  if (!d) return;
  while (dirent *e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string rel = relative.empty() ? name : relative + "/" + name;
    std::string full = root + "/" + rel;
    struct stat st;
    if (stat(full.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      // Never descend into the output folder when it lies inside the tree.
      char *real = skip.empty() ? nullptr : realpath(full.c_str(), nullptr);
      bool same = real && skip == real;
      free(real);
      if (same) continue;
      FindScripts(root, rel, skip, out);
    } else if (S_ISREG(st.st_mode) && IsScript(name)) {
      out->push_back(rel);
    }
  }
  closedir(d);
  std::sort(out->begin(), out->end());
}

bool MakeDirs(const std::string &path) {
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at < path.size() && path[at] != '/') continue;
    std::string part = path.substr(0, at);
    if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  return true;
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
  std::string skip;
  if (!o.outDir.empty()) {
    char *real = realpath(o.outDir.c_str(), nullptr);
    if (real) skip = real;
    free(real);
  }
  std::vector<std::string> scripts;
  FindScripts(o.dir, "", skip, &scripts);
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
