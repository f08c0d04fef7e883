// Stands in for Graphviz's dot.exe in the tests, where Graphviz is not
// installed: asked for SVG, it answers with an "SVG" that holds the graph
// it was given, so that a test sees what reached the program and what came
// back. It echoes each piece as it reads it, on standard output and on
// standard error both, as a program that writes while it reads does: a
// caller that fed the whole graph before reading, or left standard error
// unread, would wait forever once a pipe is full. With FAKE_DOT_FAIL set
// it refuses the graph, as dot refuses a faulty one: a message on standard
// error, status 1.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv) {
  _setmode(0, _O_BINARY);
  _setmode(1, _O_BINARY);
  _setmode(2, _O_BINARY);
  if (argc != 2 || strcmp(argv[1], "-Tsvg") != 0) {
    fprintf(stderr, "fake dot: expected the one argument -Tsvg\n");
    return 2;
  }
  bool fail = getenv("FAKE_DOT_FAIL") != nullptr;
  static char chunk[65536];
  if (!fail) fputs("<svg>\n", stdout);
  for (size_t n; (n = fread(chunk, 1, sizeof chunk, stdin)) > 0;) {
    if (fail) continue;
    fwrite(chunk, 1, n, stdout);
    fwrite(chunk, 1, n, stderr);
  }
  if (fail) {
    fprintf(stderr, "fake dot: syntax error in line 1\n");
    return 1;
  }
  fputs("</svg>\n", stdout);
  return 0;
}
