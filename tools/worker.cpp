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

// A frame is its bytes behind a 4-byte little-endian length, written in one
// call.
bool SendFrame(int fd, const std::string &bytes) {
  std::string framed(4, '\0');
  for (int i = 0; i < 4; ++i) framed[i] = static_cast<char>(bytes.size() >> (8 * i));
  framed += bytes;
  const char *p = framed.data();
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

bool ReceiveFrame(int fd, std::string *bytes) {
  uint8_t head[4];
  if (!ReadExactly(fd, head, 4)) return false;
  size_t n = 0;
  for (int i = 0; i < 4; ++i) n |= static_cast<size_t>(head[i]) << (8 * i);
  bytes->resize(n);
  return ReadExactly(fd, &(*bytes)[0], n);
}

// Messages travel as CBOR: compact, and byte strings (CP932 names) pass
// unchanged.
bool SendMessage(int fd, const Message &m) {
  std::vector<uint8_t> cbor = Message::to_cbor(m);
  return SendFrame(fd, std::string(cbor.begin(), cbor.end()));
}

bool ReceiveMessage(int fd, Message *m) {
  std::string bytes;
  if (!ReceiveFrame(fd, &bytes)) return false;
  *m = Message::from_cbor(bytes, true, false);
  return !m->is_discarded();
}

WorkerPool::WorkerPool(size_t count, const char *kind, Message setup)
    : count_(count ? count : 1), kind_(kind), setup_(std::move(setup)) {}

WorkerPool::~WorkerPool() {
  // Every worker is told to end (its requests' channel closed) before any
  // is waited for, so that their exits, each the freeing of a process's
  // memory, overlap instead of following one another.
  for (Worker &w : workers_)
    if (w.process != -1 && w.fd >= 0) close(w.fd), w.fd = -1;
  for (Worker &w : workers_)
    if (w.process != -1) Reap(&w);
}

void WorkerPool::Run(const std::vector<std::string> &requests, const Done &done) {
  std::deque<size_t> queue;
  for (size_t i = 0; i < requests.size(); ++i) queue.push_back(i);
  size_t wanted = std::min(count_, requests.size());
  while (workers_.size() < wanted) {
    Worker w;
    if (!Spawn(&w)) break;
    workers_.push_back(w);
  }
  if (workers_.empty()) {
    std::string none;
    for (size_t i : queue) done(i, none, tr("cannot start a worker: {1}", i18n::SystemError(errno)));
    return;
  }
  // Two requests a worker: the second waits in its channel while the
  // caller takes in the answer to the first.
  const size_t depth = 2;
  size_t pending = requests.size();
  while (pending > 0) {
    for (Worker &w : workers_) {
      while (w.process != -1 && w.given.size() < depth && !queue.empty()) {
        size_t i = queue.front();
        queue.pop_front();
        w.given.push_back(i);
        // A worker dead before it could take the request: the reading side
        // finds that out.
        if (!SendFrame(w.fd, requests[i])) break;
      }
    }
    std::vector<pollfd> fds;
    std::vector<Worker *> polled;
    for (Worker &w : workers_)
      if (!w.given.empty()) {
        fds.push_back({w.in(), POLLIN, 0});
        polled.push_back(&w);
      }
    if (fds.empty()) break;  // no worker could be started again
    if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) break;
    for (size_t k = 0; k < fds.size(); ++k) {
      if (!(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      Worker *w = polled[k];
      size_t i = w->given.front();
      w->given.pop_front();
      std::string reply, none;
      --pending;
      if (ReceiveFrame(w->in(), &reply)) {
        done(i, reply, "");
        continue;
      }
      // It died on its oldest request; the ones behind it were never begun
      // and go to the front of the queue again.
      for (auto later = w->given.rbegin(); later != w->given.rend(); ++later) queue.push_front(*later);
      w->given.clear();
      std::string how = Reap(w);
      Spawn(w);
      done(i, none, how);
    }
  }
  std::string none;
  for (size_t i : queue) done(i, none, tr("no worker could be started"));
}

}  // namespace tool
