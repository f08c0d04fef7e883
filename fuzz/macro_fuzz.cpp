// Parses arbitrary macro files and preprocesses arbitrary lines against
// them with arbitrary player names: no read or write outside the source
// line and the 2048-byte line buffer, a result that is the line's length,
// and messages that fit their buffers. The line is rewritten once without
// a listener and once with one, alike; with one, every rewritten byte and
// every place reported comes from inside the source line.
//
// Input: macro file NUL first name NUL second name NUL lines (split at
// line feeds, each handed over with its line feed as the reader does).
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/error.h"
#include "core/report.h"
#include "fuzz_support.h"
#include "source/preprocess.h"

namespace {
// Whether [column, column + length) lies inside the source line (a column
// of -1 is the whole line).
void Inside(int32_t column, int32_t length, const char *what) {
  if (column < 0) return;
  if (length < 0 || static_cast<size_t>(column) + static_cast<size_t>(length) > Line_SourceLength())
    Fuzz_Fail(what, std::to_string(column) + "+" + std::to_string(length) + " of " +
                        std::to_string(Line_SourceLength()));
}

struct Places : CompileListener {
  void MacroUsed(const char *, ReportSpan at, const char *) override { Inside(at.column, at.length, "a macro use"); }
  void TokenSeen(SeenKind, ReportSpan at) override { Inside(at.column, at.length, "a comment"); }
  void Diagnostic(const DiagnosticRecord &d) override { Inside(d.span.column, d.span.length, "a diagnostic"); }
};

// Every byte of the rewritten line maps to bytes of the source line.
void CheckMap(int length) {
  for (int i = 0; i < length; ++i) {
    int32_t column, n;
    if (!Line_SourceSpan(static_cast<size_t>(i), 1, &column, &n)) Fuzz_Fail("a rewritten byte has no place");
    Inside(column, n, "a rewritten byte's place");
  }
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  Fuzz_Setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<std::string> parts = Fuzz_Split(data, size, 4);
  parts.resize(4);
  Fuzz_Messages messages;
  Fuzz_CollectMessages(&messages);
  Error_Reset();
  Fuzz_WriteFile("fuzz.mac", reinterpret_cast<const uint8_t *>(parts[0].data()), parts[0].size());
  if (Macro_Load("fuzz.mac")) Macro_Parse();
  Name_Set(parts[1].c_str(), 1);
  Name_Set(parts[2].c_str(), 0);

  // Both the line and the buffer are heap blocks of their exact size, so
  // the sanitizer sees a single byte read or written past either.
  char *buffer = static_cast<char *>(malloc(LINE_BUFFER_SIZE));
  char *bytewise = static_cast<char *>(malloc(LINE_BUFFER_SIZE));
  const std::string &lines = parts[3];
  for (size_t at = 0; at <= lines.size();) {
    size_t end = lines.find('\n', at);
    end = end == std::string::npos ? lines.size() : end + 1;
    size_t n = end - at;
    char *line = static_cast<char *>(malloc(n + 1));
    memcpy(line, lines.data() + at, n);
    line[n] = '\0';
    // Room 0 scans byte by byte, the whole block's room sixteen bytes at a
    // time where it can: both must give the same line.
    int slow = Line_Preprocess(line, 0, bytewise);
    size_t slowSource = Line_SourceLength();
    Places places;
    Compile_SetListener(&places);
    int length = Line_Preprocess(line, n + 1, buffer);
    if (length >= 0 && length < LINE_BUFFER_SIZE) CheckMap(length);
    Compile_SetListener(nullptr);
    if (length < 0 || length >= LINE_BUFFER_SIZE || static_cast<size_t>(length) != strlen(buffer))
      Fuzz_Fail("the result is not the line's length", std::to_string(length));
    if (slow != length || strcmp(bytewise, buffer) != 0 || slowSource != Line_SourceLength())
      Fuzz_Fail("the wide and the bytewise line scans differ", std::string(line, n));
    free(line);
    if (end == lines.size()) break;
    at = end;
  }
  free(buffer);
  free(bytewise);
  if (messages.longest > 1023) Fuzz_Fail("message longer than its buffer");
  Macro_Release();
  Name_Release();
  Error_SetCallbackFunc(nullptr, nullptr);
  return 0;
}
