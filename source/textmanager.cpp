/*
 * Keeps one script in memory and hands it out line by line. A load drops the previous text, reads
 * the whole archive entry, undoes the scrambling that its name calls for and then finds the first
 * NUL, which limits how much a line may read. Stepping moves the position and the line pointer
 * together, either by a line length reported beforehand or by scanning the bytes.
 */
#include "source/textmanager.h"

#include <cstring>

#include "core/session.h"
#include "platform/cp932.h"
#include "platform/memory.h"
#include "platform/services.h"
#include "source/messages.h"

struct TextManager {
  char *buffer;
  char *line;
  int32_t position;
  int32_t length;
  int32_t knownEnd;  // the current line's end when known, else -1
  int32_t textEnd;   // the text's first NUL
};

namespace {
TextManager *&Text() { return Session().source; }

TextManager *TextManager_Create() {
  TextManager *t = static_cast<TextManager *>(_alloc2(sizeof(TextManager)));
  if (!t) Log_Write(2, MSG_LOG_TEXTMANAGER_CREATE);
  return t;
}

int TextManager_Init() {
  if (!Text()) Text() = TextManager_Create();
  if (!Text()) {
    out_debug(MSG_TEXTMANAGER_INIT);
    return 0;
  }
  return 1;
}

// The last byte is the key, and the last two bytes stay as they are: with length 5, byte 4 is
// XORed into bytes 0 to 2.
void TextManager_Descramble() {
  const TextManager *t = Text();
  int32_t length = t->length;
  if (length < 3) return;
  unsigned char *bytes = reinterpret_cast<unsigned char *>(t->buffer);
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
  // Clears through index n, so the text ends in a NUL even after a short read: n = 10 and got = 7
  // clears bytes 7 to 10.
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
  TextManager *t = Text();
  t->buffer = buffer;
  t->length = length;
  if (IsScrambledName(name)) TextManager_Descramble();
  // Must follow the descrambling, which changes where NUL bytes lie.
  t->textEnd = static_cast<int32_t>(strnlen(buffer, static_cast<size_t>(length)));
  t->line = buffer;
  t->position = 0;
  t->knownEnd = -1;
  return 1;
}

void TextManager_Release() {
  // A reference to the session's own pointer, so nulling it below makes later calls see no text.
  TextManager *&t = Text();
  if (!t) return;
  _free2(t->buffer);
  _free2(t);
  t = nullptr;
}

const char *TextManager_GetLine() {
  const TextManager *t = Text();
  return t ? t->line : "";
}

size_t TextManager_GetLineRoom() {
  const TextManager *t = Text();
  if (!t || t->position > t->textEnd) return 0;
  return static_cast<size_t>(t->textEnd - t->position) + 1;
}

int TextManager_IsEnd() {
  const TextManager *t = Text();
  return !t || t->buffer[t->position] == '\0';
}

int TextManager_IsComment() {
  const TextManager *t = Text();
  return t && t->line[0] == ';';
}

namespace {
// What the line walk does with a byte: most bytes are only stepped over.
enum : uint8_t { STEP_PLAIN, STEP_LEAD, STEP_NUL, STEP_LINE_FEED };
// Lead bytes are 0x81-0x9F and 0xE0-0xFC; entries not set here stay zero, which is STEP_PLAIN.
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
  TextManager *t = Text();
  if (t && length <= static_cast<size_t>(t->length - t->position))
    t->knownEnd = t->position + static_cast<int32_t>(length);
}

void TextManager_NextLine() {
  TextManager *t = Text();
  if (!t) return;
  const unsigned char *b = reinterpret_cast<const unsigned char *>(t->buffer);
  int32_t p = t->position;
  // Position 10 with a reported length of 5 gives 15, then 16 past a line feed; at a NUL it stays
  // at 15. An empty line has knownEnd equal to p, and -1 always falls through to the scan.
  if (t->knownEnd >= p) {
    p = t->knownEnd + (b[t->knownEnd] == '\n' ? 1 : 0);
    t->knownEnd = -1;
    t->position = p;
    t->line = t->buffer + p;
    return;
  }
  for (;;) {
    uint8_t step = kSteps.of[b[p]];
    if (step == STEP_PLAIN) {
      ++p;
    } else if (step == STEP_LEAD) {
      // The second byte is skipped unexamined, but a NUL there is not, or the walk would run past
      // the terminator.
      p += b[p + 1] == 0 ? 1 : 2;
    } else {
      if (step == STEP_LINE_FEED) ++p;
      break;
    }
  }
  t->position = p;
  t->line = t->buffer + p;
}
