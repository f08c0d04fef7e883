#include "core/error.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/messages.h"
#include "platform/cp932.h"
#include "platform/services.h"
#include "scenac.h"

namespace {
ScenacMessageCallback g_callback;
void *g_user;
int g_line;
int g_errors;

enum { PRINT_BUFFER = 1024, NOTICE_BUFFER = 260 };

// Formats into out (cap + 1 bytes) and keeps at most cap - 1 bytes, cut at a
// character boundary: the byte past the kept ones shows whether a lead byte
// at the end of the cut still has its trail.
void FormatCut(char *out, size_t cap, const char *format, va_list args) {
  if (vsnprintf(out, cap + 1, format, args) < 0) out[0] = '\0';
  Cp932_CopyCut(out, cap, out);
}

void Deliver(const char *message) {
  if (g_callback)
    g_callback(message, g_user);
  else
    out_debug("%s\n", message);
}
}  // namespace

extern "C" SCENAC_API void Error_SetCallbackFunc(ScenacMessageCallback callback, void *user) {
  g_callback = callback;
  g_user = user;
}

void Error_Print(const char *format, ...) {
  char message[PRINT_BUFFER];
  char text[PRINT_BUFFER + 1];
  snprintf(message, sizeof message, MSG_LINE_PREFIX, g_line);
  va_list args;
  va_start(args, format);
  FormatCut(text, PRINT_BUFFER, format, args);
  va_end(args);
  size_t used = strlen(message);
  Cp932_CopyCut(message + used, sizeof message - used, text);
  Deliver(message);
  ++g_errors;
}

void Error_Notice(const char *format, ...) {
  char text[NOTICE_BUFFER + 1];
  va_list args;
  va_start(args, format);
  FormatCut(text, NOTICE_BUFFER, format, args);
  va_end(args);
  Deliver(text);
}

void Error_Reset() {
  g_line = 0;
  g_errors = 0;
}

void Error_NextLine() { ++g_line; }

int Error_GetCount() { return g_errors; }

int Error_GetLine() { return g_line; }
