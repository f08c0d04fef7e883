// Diagnostics: counted errors carry the zero-based line number of the line
// being compiled; notices are not counted. Every message is first a record
// (severity, where it points, its stable number): the listener of the
// compile receives the record, and the exported callback its formatted
// bytes.
#pragma once
#include "core/message_ids.h"
#include "core/report.h"

// Error_Print(MSG_X, args...) reports MSG_X with its number MSG_X_ID, at the
// current line; Error_PrintAt(span, MSG_X, args...) at a span of it.
#define Error_Print(message, ...) Error_PrintId(message##_ID, message, ##__VA_ARGS__)
#define Error_Notice(message, ...) Error_NoticeId(message##_ID, message, ##__VA_ARGS__)
#define Error_PrintAt(span, message, ...) Error_PrintSpan(span, message##_ID, message, ##__VA_ARGS__)
#define Error_NoticeAt(span, message, ...) Error_NoticeSpan(span, message##_ID, message, ##__VA_ARGS__)
// A message about one token of the line: it points at the token (through an
// expansion, at the reference) and names the token's text as its subject. A
// missing token (null or the end sentinel) points at the statement's word.
#define Error_PrintOn(token, message, ...) Error_PrintToken(token, message##_ID, message, ##__VA_ARGS__)
#define Error_NoticeOn(token, message, ...) Error_NoticeToken(token, message##_ID, message, ##__VA_ARGS__)
// A message about a name that is not a whole token (a flag inside a
// condition, a macro reference): its span and the name itself.
#define Error_PrintAbout(span, subject, message, ...) \
  Error_PrintNamed(span, subject, message##_ID, message, ##__VA_ARGS__)

void Error_PrintId(MessageId id, const char *format, ...) __attribute__((format(printf, 2, 3)));
void Error_NoticeId(MessageId id, const char *format, ...) __attribute__((format(printf, 2, 3)));
void Error_PrintSpan(ReportSpan at, MessageId id, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
void Error_NoticeSpan(ReportSpan at, MessageId id, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
void Error_PrintToken(const Token *token, MessageId id, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
void Error_NoticeToken(const Token *token, MessageId id, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
void Error_PrintNamed(ReportSpan at, const char *subject, MessageId id, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
// A message chosen from a table, reported as its text alone (about token,
// when one is given).
void Error_PrintMessage(Message message, const Token *token = nullptr);
void Error_NoticeMessage(Message message, const Token *token = nullptr);

void Error_Reset();
void Error_NextLine();
int Error_GetCount();
int Error_GetLine();

// While the macro file is parsed its messages point at its line (the
// callback's prefix stays the script's line number); -1: the script again.
void Error_SetMacroLine(int line);
// The whole current line (of the macro file while it is parsed).
ReportSpan Error_LineSpan();
// A message about a whole file, not one of its lines.
inline ReportSpan Report_WholeFile(ReportFile file) { return ReportSpan{file, -1, -1, 0}; }
