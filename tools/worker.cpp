// The worker pool's part common to every system: kinds of work, the
// framing of messages, and the scheduling of requests.
#include "i18n.h"
#include "worker.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <map>

namespace tool {
namespace {
std::map<std::string, WorkMaker> &Kinds() {
  static std::map<std::string, WorkMaker> kinds;
  return kinds;
}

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
}  // namespace

// Per system: a write that fails, rather than ends the process, when the
// other side has gone.
ssize_t WireWrite(int fd, const void *from, size_t n);

WorkerKind::WorkerKind(const char *name, WorkMaker make) { Kinds()[name] = make; }

WorkMaker FindWorkerKind(const std::string &name) {
  auto it = Kinds().find(name);
  return it == Kinds().end() ? nullptr : it->second;
}

// Messages travel as CBOR behind a 4-byte little-endian length: compact, and
// byte strings (CP932 names) pass unchanged.
bool SendMessage(int fd, const Message &m) {
  std::vector<uint8_t> bytes = Message::to_cbor(m);
  std::vector<uint8_t> framed(4);
  for (int i = 0; i < 4; ++i) framed[i] = static_cast<uint8_t>(bytes.size() >> (8 * i));
  framed.insert(framed.end(), bytes.begin(), bytes.end());
  const uint8_t *p = framed.data();
  size_t n = framed.size();
  while (n > 0) {
    ssize_t w = WireWrite(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

bool ReceiveMessage(int fd, Message *m) {
  uint8_t head[4];
  if (!ReadExactly(fd, head, 4)) return false;
  size_t n = 0;
  for (int i = 0; i < 4; ++i) n |= static_cast<size_t>(head[i]) << (8 * i);
  std::vector<uint8_t> bytes(n);
  if (!ReadExactly(fd, bytes.data(), n)) return false;
  *m = Message::from_cbor(bytes, true, false);
  return !m->is_discarded();
}

WorkerPool::WorkerPool(size_t count, const char *kind, Message setup)
    : count_(count ? count : 1), kind_(kind), setup_(std::move(setup)) {}

WorkerPool::~WorkerPool() {
  for (Worker &w : workers_)
    if (w.process != -1) Reap(&w);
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
    for (size_t i : queue) done(i, Message{{"crashed", tr("cannot start a worker: {1}", i18n::SystemError(errno))}});
    return;
  }
  size_t pending = requests.size();
  while (pending > 0) {
    for (Worker &w : workers_) {
      if (w.busy >= 0 || queue.empty() || w.process == -1) continue;
      size_t i = queue.front();
      queue.pop_front();
      w.busy = static_cast<long>(i);
      if (!SendMessage(w.fd, requests[i])) {
        // Dead before it could take the request: the reading side reports it.
      }
    }
    std::vector<pollfd> fds;
    std::vector<Worker *> polled;
    for (Worker &w : workers_)
      if (w.busy >= 0) {
        fds.push_back({w.in(), POLLIN, 0});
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
      if (!ReceiveMessage(w->in(), &reply)) {
        reply = Message{{"crashed", Reap(w)}};
        Spawn(w);
      }
      --pending;
      done(i, reply);
    }
  }
  for (size_t i : queue) done(i, Message{{"crashed", tr("no worker could be started")}});
}

}  // namespace tool
