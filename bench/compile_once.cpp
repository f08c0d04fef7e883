// scenac_compile_once: compiles one generated corpus once, for profilers.
//   scenac_compile_once [mixed BYTES | labels N | macros N | flags N | lines N] [SEED] [then-one-line]
// Under callgrind, --toggle-collect=Compile_Create counts the compiles only;
// the line printed gives the instructions' divisor, the script's bytes.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "corpus.h"
#include "harness.h"
#include "scenac.h"

namespace {
}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: scenac_compile_once [mixed BYTES | labels N | macros N | flags N | lines N] [SEED] [then-one-line]\n");
    return 2;
  }
  long n = strtol(argv[2], nullptr, 10);
  uint32_t seed = argc > 3 ? static_cast<uint32_t>(strtoul(argv[3], nullptr, 10)) : 20240601;
  bool oneLine = argc > 4 && !strcmp(argv[4], "then-one-line");
  Corpus c;
  if (!strcmp(argv[1], "mixed"))
    c = Corpus_Mixed(static_cast<size_t>(n), seed);
  else if (!strcmp(argv[1], "labels"))
    c = Corpus_Labels(static_cast<int>(n), seed);
  else if (!strcmp(argv[1], "macros"))
    c = Corpus_Macros(static_cast<int>(n), seed);
  else if (!strcmp(argv[1], "flags"))
    c = Corpus_Flags(static_cast<int>(n), seed);
  else
    c = Corpus_PlainLines(static_cast<int>(n), seed);
  std::string dir = Bench_EnterTemporaryDirectory("scenac-once");
  Bench_WriteFile("s.txt", c.script);
  Bench_WriteFile("s.mac", c.macros);
  Bench_WriteFile("one.txt", "&WAIT 1\r\n");
  Bench_StartEngine();
  const uint8_t *code = Compile_Create("s.txt", "s.mac", 1);
  printf("%zu source bytes, %d code bytes, %s\n", c.script.size(), ScenarioCode_GetSize(), code ? "compiled" : "errors");
  if (oneLine) {
    Label_Init();
    Compile_Create("one.txt", nullptr, 0);
  }
  Bench_StopEngine();
  unlink("s.txt");
  unlink("s.mac");
  unlink("one.txt");
  rmdir(dir.c_str());
  return 0;
}
