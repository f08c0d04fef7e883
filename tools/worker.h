// Long-lived worker processes. The library keeps one set of state per
// process, so compiles run side by side in processes of their own; each
// worker answers many requests, one at a time, so a build pays for a process
// per worker rather than per file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace tool {

using Message = nlohmann::json;

// A request and its reply are bytes that the kind of work reads and writes
// in its own form: a build of thousands of files decodes every reply, and a
// general-purpose encoding costs more there than the compile.
using Work = std::function<std::string(const std::string &request)>;
// Makes a pool's work from the setup message that every request shares.
using WorkMaker = Work (*)(const Message &setup);
// A kind of work, registered by a static object under a name, so that a
// worker process started afresh finds it.
struct WorkerKind {
  WorkerKind(const char *name, WorkMaker make);
};
WorkMaker FindWorkerKind(const std::string &name);

// On POSIX the workers are forked from the calling process with the work
// made there; on Windows each is the tool started again as a worker
// (worker_win.cpp), which is sent the setup and makes the same work. A
// worker that dies while it works answers {"crashed": "<how it died>"} for
// that request, and a fresh one takes its place for the rest.
class WorkerPool {
 public:
  WorkerPool(size_t count, const char *kind, Message setup);
  ~WorkerPool();
  WorkerPool(const WorkerPool &) = delete;
  WorkerPool &operator=(const WorkerPool &) = delete;

  // Runs every request; done(index, reply, crash) is called in this process
  // as the replies come, in no particular order: crash is empty when the
  // worker answered, else it says how the worker ended (reply then empty).
  // done may take the reply's bytes (swap them out): a build keeps them.
  using Done = std::function<void(size_t, std::string &reply, const std::string &crash)>;
  void Run(const std::vector<std::string> &requests, const Done &done);

 private:
  struct Worker {
    intptr_t process = -1;  // a pid or a process handle
    int fd = -1;            // both ways: requests out, replies in
    int replies = -1;       // where replies come from when that is another descriptor
    std::deque<size_t> given;  // requests sent and not yet answered, oldest first
    int in() const { return replies >= 0 ? replies : fd; }
  };
  // The system's part (worker_posix.cpp, worker_win.cpp).
  bool Spawn(Worker *w);
  std::string Reap(Worker *w);  // how it ended, in words

  size_t count_;
  std::string kind_;
  Message setup_;
  Work work_;  // made here where workers are forked
  std::vector<Worker> workers_;
};

// The framing of requests and replies on a descriptor: bytes behind their
// length; a Message (a worker's setup) as CBOR in one frame.
bool SendFrame(int fd, const std::string &bytes);
bool ReceiveFrame(int fd, std::string *bytes);
bool SendMessage(int fd, const Message &m);
bool ReceiveMessage(int fd, Message *m);

// The body of a worker process on systems without fork: serves requests
// on the given channel until it closes. Returns the exit status.
int RunWorkerProcess(const std::string &kind);

}  // namespace tool
