#include "worker.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>

namespace tool {
namespace {
// Messages travel as CBOR behind a 4-byte little-endian length: compact, and
// byte strings (CP932 names) pass unchanged.
bool ReadExactly(int fd, void *to, size_t n) {
  char *p = static_cast<char *>(to);
  while (n > 0) {
    ssize_t r = read(fd, p, n);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

bool WriteExactly(int fd, const void *from, size_t n) {
  const char *p = static_cast<const char *>(from);
  while (n > 0) {
    ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

bool Send(int fd, const Message &m) {
  std::vector<uint8_t> bytes = Message::to_cbor(m);
  uint8_t head[4];
  for (int i = 0; i < 4; ++i) head[i] = static_cast<uint8_t>(bytes.size() >> (8 * i));
  return WriteExactly(fd, head, 4) && WriteExactly(fd, bytes.data(), bytes.size());
}

bool Receive(int fd, Message *m) {
  uint8_t head[4];
  if (!ReadExactly(fd, head, 4)) return false;
  size_t n = 0;
  for (int i = 0; i < 4; ++i) n |= static_cast<size_t>(head[i]) << (8 * i);
  std::vector<uint8_t> bytes(n);
  if (!ReadExactly(fd, bytes.data(), n)) return false;
  *m = Message::from_cbor(bytes, true, false);
  return !m->is_discarded();
}
}  // namespace

WorkerPool::WorkerPool(size_t count, Work work) : count_(count ? count : 1), work_(std::move(work)) {}

WorkerPool::~WorkerPool() {
  for (Worker &w : workers_)
    if (w.pid > 0) Reap(&w);
}

bool WorkerPool::Spawn(Worker *w) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;
  fflush(nullptr);
  pid_t pid = fork();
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
    Message request;
    while (Receive(pair[1], &request))
      if (!Send(pair[1], work_(request))) break;
    _exit(0);
  }
  close(pair[1]);
  w->pid = pid;
  w->fd = pair[0];
  w->busy = -1;
  return true;
}

std::string WorkerPool::Reap(Worker *w) {
  close(w->fd);
  w->fd = -1;
  int status = 0;
  while (waitpid(w->pid, &status, 0) < 0 && errno == EINTR) {
  }
  w->pid = -1;
  if (WIFSIGNALED(status)) return strsignal(WTERMSIG(status));
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  return "ended";
}

void WorkerPool::Run(const std::vector<Message> &requests,
                     const std::function<void(size_t, const Message &)> &done) {
  std::deque<size_t> queue;
  for (size_t i = 0; i < requests.size(); ++i) queue.push_back(i);
  size_t wanted = std::min(count_, requests.size());
  while (workers_.size() < wanted) {
    Worker w;
    if (!Spawn(&w)) break;
    workers_.push_back(w);
  }
  if (workers_.empty()) {
    for (size_t i : queue) done(i, Message{{"crashed", std::string("cannot start a worker: ") + strerror(errno)}});
    return;
  }
  size_t pending = requests.size();
  while (pending > 0) {
    for (Worker &w : workers_) {
      if (w.busy >= 0 || queue.empty() || w.pid < 0) continue;
      size_t i = queue.front();
      queue.pop_front();
      w.busy = static_cast<long>(i);
      if (!Send(w.fd, requests[i])) {
        // Dead before it could take the request: the reading side reports it.
      }
    }
    std::vector<pollfd> fds;
    std::vector<Worker *> polled;
    for (Worker &w : workers_)
      if (w.busy >= 0) {
        fds.push_back({w.fd, POLLIN, 0});
        polled.push_back(&w);
      }
    if (fds.empty()) break;  // no worker could be started again
    if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) break;
    for (size_t k = 0; k < fds.size(); ++k) {
      if (!(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      Worker *w = polled[k];
      size_t i = static_cast<size_t>(w->busy);
      w->busy = -1;
      Message reply;
      if (!Receive(w->fd, &reply)) {
        reply = Message{{"crashed", Reap(w)}};
        Spawn(w);
      }
      --pending;
      done(i, reply);
    }
  }
  for (size_t i : queue) done(i, Message{{"crashed", "no worker could be started"}});
}

}  // namespace tool
