/*
 * Turns compile messages into a record for the listener and bytes for the callback, both through
 * one sink. The public variadic functions differ only in where a message points and whether it
 * counts as an error; they pack that into an About and hand their arguments to Print or Notice.
 * Line number, error count, macro line and callback live in the session's diagnostics state, which
 * Error_Reset prepares and Error_NextLine advances.
 */
#include "core/error.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/messages.h"
#include "core/session.h"
#include "platform/cp932.h"
#include "platform/services.h"
#include "scenac.h"
#include "source/token.h"

namespace {
DiagnosticsState &State() { return Session().diagnostics; }

enum { PRINT_BUFFER = 1024, NOTICE_BUFFER = 260 };

// Formats into out (cap + 1 bytes) and keeps at most cap - 1 bytes, cut at a
// character boundary: the byte past the kept ones shows whether a lead byte
// at the end of the cut still has its trail.
void FormatCut(char *out, size_t cap, const char *format, va_list args) {
  // With cap 260 this writes up to 260 characters and a NUL, hence the 261-byte buffers; the cut
  // below then keeps at most 259. A failed format becomes an empty message.
  if (vsnprintf(out, cap + 1, format, args) < 0) out[0] = '\0';
  Cp932_CopyCut(out, cap, out);
}

// The one sink of every message: the record to the listener, the formatted
// bytes to the callback (or the debug output).
struct About {
  ReportSpan at;
  const char *subject;
};

void Deliver(ReportSeverity severity, About about, MessageId id, const char *text, const char *message) {
  if (CompileListener *listener = Compile_Listener()) {
    // The record points into the caller's stack buffers, so its text and message last only for
    // this call.
    DiagnosticRecord record = {severity, about.at, id, text, message, about.subject};
    listener->Diagnostic(record);
  }
  if (State().callback)
    State().callback(message, State().user);
  else
    out_debug("%s\n", message);
}

void Print(About at, MessageId id, const char *format, va_list args) {
  char message[PRINT_BUFFER];
  char text[PRINT_BUFFER + 1];
  snprintf(message, sizeof message, MSG_LINE_PREFIX, State().line);
  FormatCut(text, PRINT_BUFFER, format, args);
  size_t used = strlen(message);
  Cp932_CopyCut(message + used, sizeof message - used, text);
  Deliver(REPORT_ERROR, at, id, message + used, message);
  // Counted after delivery, so a listener or callback that reads the count does not yet see this
  // error.
  ++State().errors;
}

void Notice(About at, MessageId id, const char *format, va_list args) {
  char text[NOTICE_BUFFER + 1];
  FormatCut(text, NOTICE_BUFFER, format, args);
  Deliver(REPORT_NOTICE, at, id, text, text);
}
// A token's place and text; a missing one stands for the statement's word.
About AboutToken(const Token *token) {
  if (!token || Token_IsEnd(token)) token = Token_GetTop();
  // On an empty line even the top token is the end sentinel, so there is no word to name.
  if (Token_IsEnd(token)) return {Error_LineSpan(), nullptr};
  // Only a listener is given the token's place.
  if (!Compile_Listener()) return {Error_LineSpan(), token->text};
  return {Report_Token(token), token->text};
}

About AboutLine() { return {Error_LineSpan(), nullptr}; }
}  // namespace

extern "C" SCENAC_API void Error_SetCallbackFunc(ScenacMessageCallback callback, void *user) {
  State().callback = callback;
  State().user = user;
}

void Error_PrintId(MessageId id, const char *format, ...) {
  va_list args;
  va_start(args, format);
  Print(AboutLine(), id, format, args);
  va_end(args);
}

void Error_NoticeId(MessageId id, const char *format, ...) {
  va_list args;
  va_start(args, format);
  Notice(AboutLine(), id, format, args);
  va_end(args);
}

void Error_PrintSpan(ReportSpan at, MessageId id, const char *format, ...) {
  va_list args;
  va_start(args, format);
  Print({at, nullptr}, id, format, args);
  va_end(args);
}

void Error_NoticeSpan(ReportSpan at, MessageId id, const char *format, ...) {
  va_list args;
  va_start(args, format);
  Notice({at, nullptr}, id, format, args);
  va_end(args);
}

void Error_PrintToken(const Token *token, MessageId id, const char *format, ...) {
  va_list args;
  va_start(args, format);
  Print(AboutToken(token), id, format, args);
  va_end(args);
}

void Error_NoticeToken(const Token *token, MessageId id, const char *format, ...) {
  va_list args;
  va_start(args, format);
  Notice(AboutToken(token), id, format, args);
  va_end(args);
}

void Error_PrintNamed(ReportSpan at, const char *subject, MessageId id, const char *format, ...) {
  va_list args;
  va_start(args, format);
  Print({at, subject}, id, format, args);
  va_end(args);
}

void Error_PrintMessage(Message message, const Token *token) {
  // The table text goes through "%s", so a percent sign in it is never taken as a conversion.
  if (token)
    Error_PrintToken(token, message.id, "%s", message.text);
  else
    Error_PrintId(message.id, "%s", message.text);
}

void Error_NoticeMessage(Message message, const Token *token) {
  if (token)
    Error_NoticeToken(token, message.id, "%s", message.text);
  else
    Error_NoticeId(message.id, "%s", message.text);
}

// The callback and its user pointer are kept across a reset.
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
