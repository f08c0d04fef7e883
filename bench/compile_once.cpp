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
#include "scenac.h"

namespace {
void Quiet(const char *, void *) {}
void QuietDebug(const char *) {}
void QuietLog(int, const char *) {}

void WriteFile(const char *path, const std::string &bytes) {
  FILE *f = fopen(path, "wb");
  if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || fclose(f) != 0) {
    perror(path);
    exit(1);
  }
}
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
  char dir[] = "/tmp/scenac-once-XXXXXX";
  if (!mkdtemp(dir) || chdir(dir) != 0) return 1;
  WriteFile("s.txt", c.script);
  WriteFile("s.mac", c.macros);
  WriteFile("one.txt", "&WAIT 1\r\n");
  Error_SetCallbackFunc(Quiet, nullptr);
  Scenac_SetDebugWriter(QuietDebug);
  Scenac_SetLogWriter(QuietLog);
  Flag_Init();
  Label_Init();
  ReadManager_SystemOpen();
  const uint8_t *code = Compile_Create("s.txt", "s.mac", 1);
  printf("%zu source bytes, %d code bytes, %s\n", c.script.size(), ScenarioCode_GetSize(), code ? "compiled" : "errors");
  if (oneLine) {
    Label_Init();
    Compile_Create("one.txt", nullptr, 0);
  }
  ReadManager_SystemClose();
  Label_Delete();
  Flag_Release();
  unlink("s.txt");
  unlink("s.mac");
  unlink("one.txt");
  rmdir(dir);
  return 0;
}
