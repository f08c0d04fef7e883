// scenac_compile_many: compiles every script named on standard input (one
// path a line) in this one process, with the macro file given, the engine's
// way: the label table reset before each compile; prints the time taken.
// The floor the build benchmark compares its worker processes against.
//   find DIR -name '*.txt' | sort | scenac_compile_many MACROFILE
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "harness.h"
#include "scenac.h"

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: scenac_compile_many MACROFILE < list of scripts\n");
    return 2;
  }
  std::vector<std::string> files;
  for (std::string line; std::getline(std::cin, line);)
    if (!line.empty()) files.push_back(line);
  Bench_StartEngine();
  Name_Set("name1", 1);
  Name_Set("name2", 0);
  int failed = 0;
  auto start = std::chrono::steady_clock::now();
  for (const std::string &f : files) {
    Label_Init();
    if (!Compile_Create(f.c_str(), argv[1], 0)) ++failed;
  }
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  Bench_StopEngine();
  printf("%zu scripts in one process: %.3f s (%.1f us a script), %d failed\n", files.size(), s,
         files.empty() ? 0.0 : s * 1e6 / static_cast<double>(files.size()), failed);
  return failed ? 1 : 0;
}
