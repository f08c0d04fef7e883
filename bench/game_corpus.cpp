// scenac_game_corpus: writes a generated game of N scripts for the build
// benchmarks.
//   scenac_game_corpus N DIR [SEED]
// Scripts of 5 to 25 KB from the mixed corpus, 100 to a folder
// (DIR/chNNN/sNNNNN.txt), and the macro file they share (DIR/game.mac).
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "corpus.h"
#include "harness.h"

int main(int argc, char **argv) {
  if (argc < 3 || atol(argv[1]) <= 0) {
    fprintf(stderr, "usage: scenac_game_corpus N DIR [SEED]\n");
    return 2;
  }
  long n = atol(argv[1]);
  std::string dir = argv[2];
  uint32_t seed = argc > 3 ? static_cast<uint32_t>(strtoul(argv[3], nullptr, 10)) : 1;
  mkdir(dir.c_str(), 0777);
  size_t total = 0;
  for (long i = 0; i < n; ++i) {
    char folder[32], name[48];
    snprintf(folder, sizeof folder, "/ch%03ld", i / 100);
    snprintf(name, sizeof name, "/s%05ld.txt", i);
    mkdir((dir + folder).c_str(), 0777);
    size_t bytes = 5000 + (static_cast<size_t>(i) * 7919 + seed) % 20001;
    Corpus c = Corpus_Mixed(bytes, seed + static_cast<uint32_t>(i));
    Bench_WriteFile(dir + folder + name, c.script);
    if (i == 0) Bench_WriteFile(dir + "/game.mac", c.macros);
    total += c.script.size();
  }
  printf("%s: %ld scripts, %zu bytes\n", dir.c_str(), n, total);
  return 0;
}
