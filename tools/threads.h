// Work the build's own process splits over a few threads of its own.
#pragma once

#include <algorithm>
#include <cstddef>
#include <thread>
#include <vector>

namespace tool {

// At most limit threads, and no more than the processors there are; one at
// least.
inline size_t ThreadsFor(size_t limit) {
  size_t processors = std::max(1u, std::thread::hardware_concurrency());
  return std::max<size_t>(1, std::min(limit, processors));
}

// Runs part(p) for every p below parts: part 0 on the calling thread, the
// others each on a thread of its own, or on the calling thread when no
// thread can be had. Returns when every part has run.
template <typename Part>
void RunParts(size_t parts, const Part &part) {
  std::vector<std::thread> helpers;
  for (size_t p = 1; p < parts; ++p) {
    try {
      helpers.emplace_back([&part, p] { part(p); });
    } catch (...) {
      part(p);
    }
  }
  if (parts > 0) part(0);
  for (std::thread &h : helpers) h.join();
}

}  // namespace tool
