// The scenario source: the whole script in memory, read line by line.
#pragma once
#include <cstddef>
#include <cstdint>

// The loaded script and where the reader is in it, while a compile runs
// (the compile's session holds it).
struct TextManager;

int TextManager_Load(const char *name);  // 1, or 0 when it cannot be loaded
void TextManager_Release();
const char *TextManager_GetLine();
// How many bytes may be read from the current line: up to and including the
// NUL that ends the text (0 without a text).
size_t TextManager_GetLineRoom();
int TextManager_IsEnd();
int TextManager_IsComment();
void TextManager_NextLine();
// Tells the reader where the current line ends (its length up to the line
// feed or NUL), found by whoever scanned it, so the step need not scan again.
void TextManager_SetLineLength(size_t length);
// Reads a whole archive entry into a new zero-ended buffer (free with _free2).
char *File_ReadMemory(const char *name, int32_t *outLength);
