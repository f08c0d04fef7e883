#include "core/error.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/messages.h"
#include "core/session.h"
#include "platform/cp932.h"
#include "platform/services.h"
#include "scenac.h"

namespace {
DiagnosticsState &State() { return Session().diagnostics; }

enum { PRINT_BUFFER = 1024, NOTICE_BUFFER = 260 };

// Formats into out (cap + 1 bytes) and keeps at most cap - 1 bytes, cut at a
// character boundary: the byte past the kept ones shows whether a lead byte
// at the end of the cut still has its trail.
void FormatCut(char *out, size_t cap, const char *format, va_list args) {
  if (vsnprintf(out, cap + 1, format, args) < 0) out[0] = '\0';
  Cp932_CopyCut(out, cap, out);
}

// The one sink of every message: the record to the listener, the formatted
// bytes to the callback (or the debug output).
void Deliver(ReportSeverity severity, ReportSpan at, MessageId id, const char *text, const char *message) {
  if (CompileListener *listener = Compile_Listener()) {
    DiagnosticRecord record = {severity, at, id, text, message};
    listener->Diagnostic(record);
  }
  if (State().callback)
    State().callback(message, State().user);
  else
    out_debug("%s\n", message);
}

void Print(ReportSpan at, MessageId id, const char *format, va_list args) {
  char message[PRINT_BUFFER];
  char text[PRINT_BUFFER + 1];
  snprintf(message, sizeof message, MSG_LINE_PREFIX, State().line);
  FormatCut(text, PRINT_BUFFER, format, args);
  size_t used = strlen(message);
  Cp932_CopyCut(message + used, sizeof message - used, text);
  Deliver(REPORT_ERROR, at, id, message + used, message);
  ++State().errors;
}

void Notice(ReportSpan at, MessageId id, const char *format, va_list args) {
  char text[NOTICE_BUFFER + 1];
  FormatCut(text, NOTICE_BUFFER, format, args);
  Deliver(REPORT_NOTICE, at, id, text, text);
}
}  // namespace

extern "C" SCENAC_API void Error_SetCallbackFunc(ScenacMessageCallback callback, void *user) {
  State().callback = callback;
  State().user = user;
}

void Error_PrintId(MessageId id, const char *format, ...) {
  va_list args;
  va_start(args, format);
  Print(Error_LineSpan(), id, format, args);
  va_end(args);
}

void Error_NoticeId(MessageId id, const char *format, ...) {
  va_list args;
  va_start(args, format);
  Notice(Error_LineSpan(), id, format, args);
  va_end(args);
}

void Error_PrintSpan(ReportSpan at, MessageId id, const char *format, ...) {
  va_list args;
  va_start(args, format);
  Print(at, id, format, args);
  va_end(args);
}

void Error_NoticeSpan(ReportSpan at, MessageId id, const char *format, ...) {
  va_list args;
  va_start(args, format);
  Notice(at, id, format, args);
  va_end(args);
}

void Error_PrintMessage(Message message) { Error_PrintId(message.id, "%s", message.text); }

void Error_NoticeMessage(Message message) { Error_NoticeId(message.id, "%s", message.text); }

void Error_Reset() {
  State().line = 0;
  State().errors = 0;
  State().macroLine = -1;
}

void Error_NextLine() { ++State().line; }

int Error_GetCount() { return State().errors; }

int Error_GetLine() { return State().line; }

void Error_SetMacroLine(int line) { State().macroLine = line; }

ReportSpan Error_LineSpan() {
  if (State().macroLine >= 0) return ReportSpan{REPORT_MACRO_FILE, State().macroLine, -1, 0};
  return ReportSpan{REPORT_SCRIPT, State().line, -1, 0};
}
