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

void Error_PrintId(MessageId id, const char *format, ...) __attribute__((format(printf, 2, 3)));
void Error_NoticeId(MessageId id, const char *format, ...) __attribute__((format(printf, 2, 3)));
void Error_PrintSpan(ReportSpan at, MessageId id, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
void Error_NoticeSpan(ReportSpan at, MessageId id, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
// A message chosen from a table, reported as its text alone.
void Error_PrintMessage(Message message);
void Error_NoticeMessage(Message message);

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
