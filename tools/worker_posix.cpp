// Workers as forked processes, each on one end of a socket pair.
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "i18n.h"
#include "worker.h"

namespace tool {

namespace {
// The live workers, in fixed storage the signal handler can read: a build
// ended by a signal waits for them, so that when it has gone none is still
// writing or removing its files.
enum { kWorkerSlots = 1024 };
volatile sig_atomic_t g_workers[kWorkerSlots];

void NoteWorker(pid_t pid) {
  for (volatile sig_atomic_t &slot : g_workers)
    if (slot == 0) {
      slot = pid;
      return;
    }
}

void ForgetWorker(pid_t pid) {
  for (volatile sig_atomic_t &slot : g_workers)
    if (slot == pid) slot = 0;
}

void ForgetAllWorkers() {
  for (volatile sig_atomic_t &slot : g_workers) slot = 0;
}

sigset_t EndingSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, sig);
  return set;
}
}  // namespace

void Workers_EndOnSignal() {
  for (volatile sig_atomic_t &slot : g_workers)
    if (slot > 0) kill(slot, SIGTERM);
  for (volatile sig_atomic_t &slot : g_workers)
    if (slot > 0) {
      while (waitpid(slot, nullptr, 0) < 0 && errno == EINTR) {
      }
      slot = 0;
    }
}

ssize_t WireWrite(int fd, const void *from, size_t n) { return send(fd, from, n, MSG_NOSIGNAL); }

bool WorkerPool::Spawn(Worker *w) {
  if (!work_) {
    WorkMaker make = FindWorkerKind(kind_);
    if (!make) return errno = EINVAL, false;
    work_ = make(setup_);
  }
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;
  fflush(nullptr);
  // No signal between the fork and noting the worker for the handler.
  sigset_t ending = EndingSignals(), old;
  sigprocmask(SIG_BLOCK, &ending, &old);
  pid_t pid = fork();
  if (pid > 0) NoteWorker(pid);
  if (pid == 0) ForgetAllWorkers();  // the siblings are not this worker's to end
  sigprocmask(SIG_SETMASK, &old, nullptr);
  if (pid < 0) {
    close(pair[0]);
    close(pair[1]);
    return false;
  }
  if (pid == 0) {
    // The other workers' ends must close here too, or they would not see
    // the end of their requests when this process outlives the build.
    for (Worker &other : workers_)
      if (other.fd >= 0) close(other.fd);
    close(pair[0]);
    std::string request;
    while (ReceiveFrame(pair[1], &request))
      if (!SendFrame(pair[1], work_(request))) break;
    _exit(0);
  }
  close(pair[1]);
  w->process = pid;
  w->fd = pair[0];
  w->given.clear();
  return true;
}

std::string WorkerPool::Reap(Worker *w) {
  if (w->fd >= 0) close(w->fd);
  w->fd = -1;
  int status = 0;
  while (waitpid(static_cast<pid_t>(w->process), &status, 0) < 0 && errno == EINTR) {
  }
  ForgetWorker(static_cast<pid_t>(w->process));
  w->process = -1;
  if (WIFSIGNALED(status)) return strsignal(WTERMSIG(status));
  if (WIFEXITED(status)) return tr("exit status {1}", WEXITSTATUS(status));
  return tr("ended");
}

int RunWorkerProcess(const std::string &) { return 2; }  // workers are forked here

}  // namespace tool
