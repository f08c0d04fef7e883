// Diagnostics: counted errors carry the zero-based line number of the line
// being compiled; notices are not counted.
#pragma once

void Error_Print(const char *format, ...) __attribute__((format(printf, 1, 2)));
void Error_Notice(const char *format, ...) __attribute__((format(printf, 1, 2)));
void Error_Reset();
void Error_NextLine();
int Error_GetCount();
int Error_GetLine();
