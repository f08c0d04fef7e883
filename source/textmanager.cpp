#include "source/textmanager.h"

#include <cstring>

#include "platform/cp932.h"
#include "platform/memory.h"
#include "platform/services.h"
#include "source/messages.h"

namespace {
struct TextManager {
  char *buffer;
  char *line;
  int32_t position;
  int32_t length;
  int32_t knownEnd;  // the current line's end when known, else -1
  int32_t textEnd;   // the text's first NUL
};

TextManager *g_text;

TextManager *TextManager_Create() {
  TextManager *t = static_cast<TextManager *>(_alloc2(sizeof(TextManager)));
  if (!t) Log_Write(2, MSG_LOG_TEXTMANAGER_CREATE);
  return t;
}

int TextManager_Init() {
  if (!g_text) g_text = TextManager_Create();
  if (!g_text) {
    out_debug(MSG_TEXTMANAGER_INIT);
    return 0;
  }
  return 1;
}

void TextManager_Descramble() {
  int32_t length = g_text->length;
  if (length < 3) return;
  unsigned char *bytes = reinterpret_cast<unsigned char *>(g_text->buffer);
  unsigned char key = bytes[length - 1];
  for (int32_t i = 0; i <= length - 3; ++i) bytes[i] ^= key;
}

bool IsScrambledName(const char *name) {
  const char *dot = strrchr(name, '.');
  return dot && Cp932_EqualNoCase(dot, ".scz");
}
}  // namespace

char *File_ReadMemory(const char *name, int32_t *outLength) {
  unsigned char info[ARCHIVE_INFO_SIZE] = {0};
  FILE *stream = Library_Open2(name, info);
  if (!stream) {
    out_debug(MSG_READ_NOT_FOUND, name ? name : "");
    return nullptr;
  }
  const unsigned char *l = info + ARCHIVE_INFO_LENGTH;
  uint32_t n = uint32_t(l[0]) | (uint32_t(l[1]) << 8) | (uint32_t(l[2]) << 16) | (uint32_t(l[3]) << 24);
  // The text's length is a signed 32-bit count; a larger entry cannot be held.
  // Only what the read leaves unwritten needs clearing.
  char *buffer = n < 0x7FFFFFFF ? static_cast<char *>(Alloc_Raw(size_t(n) + 1)) : nullptr;
  if (!buffer) {
    out_debug(MSG_READ_NO_MEMORY);
    Library_Close(stream);
    return nullptr;
  }
  size_t got = fread(buffer, 1, n, stream);
  memset(buffer + got, 0, size_t(n) + 1 - got);
  if (outLength) *outLength = static_cast<int32_t>(got);
  Library_Close(stream);
  return buffer;
}

int TextManager_Load(const char *name) {
  TextManager_Release();
  if (!TextManager_Init()) return 0;
  int32_t length = 0;
  char *buffer = File_ReadMemory(name, &length);
  if (!buffer) {
    TextManager_Release();
    return 0;
  }
  g_text->buffer = buffer;
  g_text->length = length;
  if (IsScrambledName(name)) TextManager_Descramble();
  g_text->textEnd = static_cast<int32_t>(strnlen(buffer, static_cast<size_t>(length)));
  g_text->line = buffer;
  g_text->position = 0;
  g_text->knownEnd = -1;
  return 1;
}

void TextManager_Release() {
  if (!g_text) return;
  _free2(g_text->buffer);
  _free2(g_text);
  g_text = nullptr;
}

const char *TextManager_GetLine() { return g_text ? g_text->line : ""; }

size_t TextManager_GetLineRoom() {
  if (!g_text || g_text->position > g_text->textEnd) return 0;
  return static_cast<size_t>(g_text->textEnd - g_text->position) + 1;
}

int TextManager_IsEnd() { return !g_text || g_text->buffer[g_text->position] == '\0'; }

int TextManager_IsComment() { return g_text && g_text->line[0] == ';'; }

namespace {
// What the line walk does with a byte: most bytes are only stepped over.
enum : uint8_t { STEP_PLAIN, STEP_LEAD, STEP_NUL, STEP_LINE_FEED };
struct StepTable {
  uint8_t of[256];
  constexpr StepTable() : of() {
    for (int c = 0x81; c <= 0xFC; ++c) of[c] = (c <= 0x9F || c >= 0xE0) ? STEP_LEAD : STEP_PLAIN;
    of[0x00] = STEP_NUL;
    of[0x0A] = STEP_LINE_FEED;
  }
};
constexpr StepTable kSteps;
}  // namespace

void TextManager_SetLineLength(size_t length) {
  if (g_text && length <= static_cast<size_t>(g_text->length - g_text->position))
    g_text->knownEnd = g_text->position + static_cast<int32_t>(length);
}

void TextManager_NextLine() {
  if (!g_text) return;
  const unsigned char *b = reinterpret_cast<const unsigned char *>(g_text->buffer);
  int32_t p = g_text->position;
  if (g_text->knownEnd >= p) {
    p = g_text->knownEnd + (b[g_text->knownEnd] == '\n' ? 1 : 0);
    g_text->knownEnd = -1;
    g_text->position = p;
    g_text->line = g_text->buffer + p;
    return;
  }
  for (;;) {
    uint8_t step = kSteps.of[b[p]];
    if (step == STEP_PLAIN) {
      ++p;
    } else if (step == STEP_LEAD) {
      p += b[p + 1] == 0 ? 1 : 2;
    } else {
      if (step == STEP_LINE_FEED) ++p;
      break;
    }
  }
  g_text->position = p;
  g_text->line = g_text->buffer + p;
}
