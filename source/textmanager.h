// The scenario source: the whole script in memory, read line by line.
#pragma once
#include <cstdint>

int TextManager_Load(const char *name);  // 1, or 0 when it cannot be loaded
void TextManager_Release();
const char *TextManager_GetLine();
int TextManager_IsEnd();
int TextManager_IsComment();
void TextManager_NextLine();
// Reads a whole archive entry into a new zero-ended buffer (free with _free2).
char *File_ReadMemory(const char *name, int32_t *outLength);
