// scenac_compile_file: the library's own compile of a script on disk, the
// best wall time of several runs, for comparison with the tool's compile of
// the same script (bench/tool_bench.sh).
//   scenac_compile_file SCRIPT [MACROFILE] [RUNS]
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "harness.h"
#include "scenac.h"

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: scenac_compile_file SCRIPT [MACROFILE] [RUNS]\n");
    return 2;
  }
  const char *macro = argc > 2 && *argv[2] ? argv[2] : nullptr;
  int runs = argc > 3 ? atoi(argv[3]) : 5;
  double best = 1e30;
  bool ok = true;
  for (int i = 0; i < runs; ++i) {
    Bench_StartEngine();
    auto start = std::chrono::steady_clock::now();
    ok = Compile_Create(argv[1], macro, 1) != nullptr;
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Bench_StopEngine();
    if (s < best) best = s;
  }
  printf("%.6f %s\n", best, ok ? "compiled" : "errors");
  return 0;
}
