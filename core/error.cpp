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

// vsnprintf cuts by bytes; take the cut back to a character boundary.
void FormatCut(char *out, size_t cap, const char *format, va_list args) {
  int n = vsnprintf(out, cap, format, args);
  if (n < 0) {
    out[0] = '\0';
    return;
  }
  size_t len = strlen(out);
  if (static_cast<size_t>(n) >= cap) out[Cp932_TrimPartial(out, len)] = '\0';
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
  char text[PRINT_BUFFER];
  snprintf(message, sizeof message, MSG_LINE_PREFIX, g_line);
  va_list args;
  va_start(args, format);
  FormatCut(text, sizeof text, format, args);
  va_end(args);
  size_t used = strlen(message);
  size_t fit = Cp932_FitLength(text, strlen(text), sizeof message - 1 - used);
  memcpy(message + used, text, fit);
  message[used + fit] = '\0';
  Deliver(message);
  ++g_errors;
}

void Error_Notice(const char *format, ...) {
  char text[NOTICE_BUFFER];
  va_list args;
  va_start(args, format);
  FormatCut(text, sizeof text, format, args);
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
