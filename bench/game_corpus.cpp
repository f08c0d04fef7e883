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

namespace {
std::string ScriptName(long i) {
  char name[32];
  snprintf(name, sizeof name, "ch%03ld/s%05ld.txt", i / 100, i);
  return name;
}

// The mixed corpus links to scenarios "chapter0" to "chapter8"; in a game
// they are scripts of the game, here the next nine after this one.
std::string LinkWithinGame(std::string script, long i, long n) {
  const std::string from = ",chapter";
  for (size_t at = script.find(from); at != std::string::npos; at = script.find(from, at + 1)) {
    long step = script[at + from.size()] - '0' + 1;
    script.replace(at + 1, from.size(), ScriptName((i + step) % n));
  }
  return script;
}
}  // namespace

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
    Bench_WriteFile(dir + folder + name, LinkWithinGame(c.script, i, n));
    if (i == 0) Bench_WriteFile(dir + "/game.mac", c.macros);
    total += c.script.size();
  }
  printf("%s: %ld scripts, %zu bytes\n", dir.c_str(), n, total);
  return 0;
}
