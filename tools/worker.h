// Long-lived worker processes. The library keeps one set of state per
// process, so compiles run side by side in processes of their own; each
// worker answers many requests, one at a time, so a build pays for a process
// per worker rather than per file.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace tool {

using Message = nlohmann::json;

// Workers are forked from the calling process and inherit its memory, so
// what every request shares needs no message. A worker that dies while it
// works answers {"crashed": "<how it died>"} for that request, and a fresh
// one takes its place for the rest.
class WorkerPool {
 public:
  using Work = std::function<Message(const Message &request)>;
  WorkerPool(size_t count, Work work);
  ~WorkerPool();
  WorkerPool(const WorkerPool &) = delete;
  WorkerPool &operator=(const WorkerPool &) = delete;

  // Runs every request; done(index, reply) is called in this process as the
  // replies come, in no particular order.
  void Run(const std::vector<Message> &requests, const std::function<void(size_t, const Message &)> &done);

 private:
  struct Worker {
    pid_t pid = -1;
    int fd = -1;
    long busy = -1;  // the request it works on
  };
  bool Spawn(Worker *w);
  std::string Reap(Worker *w);  // how it ended, in words

  size_t count_;
  Work work_;
  std::vector<Worker> workers_;
};

}  // namespace tool
