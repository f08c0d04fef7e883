// scenac_corpus: writes one benchmark corpus as a script and a macro file.
//   scenac_corpus [mixed BYTES | labels N | macros N | flags N | lines N] [SEED] [OUTPUT_STEM]
// gives OUTPUT_STEM.txt and, when the corpus has macros, OUTPUT_STEM.mac.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "corpus.h"

namespace {
bool WriteAll(const std::string &path, const std::string &bytes) {
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}

int Usage() {
  fprintf(stderr, "usage: scenac_corpus [mixed BYTES | labels N | macros N | flags N | lines N] [SEED] [STEM]\n");
  return 2;
}
}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) return Usage();
  const char *kind = argv[1];
  long n = strtol(argv[2], nullptr, 10);
  uint32_t seed = argc > 3 ? static_cast<uint32_t>(strtoul(argv[3], nullptr, 10)) : 1;
  std::string stem = argc > 4 ? argv[4] : "corpus";
  if (n <= 0) return Usage();
  Corpus c;
  if (!strcmp(kind, "mixed"))
    c = Corpus_Mixed(static_cast<size_t>(n), seed);
  else if (!strcmp(kind, "labels"))
    c = Corpus_Labels(static_cast<int>(n), seed);
  else if (!strcmp(kind, "macros"))
    c = Corpus_Macros(static_cast<int>(n), seed);
  else if (!strcmp(kind, "flags"))
    c = Corpus_Flags(static_cast<int>(n), seed);
  else if (!strcmp(kind, "lines"))
    c = Corpus_PlainLines(static_cast<int>(n), seed);
  else
    return Usage();
  if (!WriteAll(stem + ".txt", c.script) || (!c.macros.empty() && !WriteAll(stem + ".mac", c.macros))) {
    perror(stem.c_str());
    return 1;
  }
  printf("%s.txt: %zu bytes%s\n", stem.c_str(), c.script.size(), c.macros.empty() ? "" : ", with macros");
  return 0;
}
