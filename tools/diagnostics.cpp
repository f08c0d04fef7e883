#include "diagnostics.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/messages.h"
#include "encoding.h"
#include "scenac.h"
#include "source/messages.h"

namespace tool {
namespace {
const char FULL_WIDTH_SPACE[] = "\x81\x40";

// The literal part of a message format before its first conversion.
std::string FormatHead(const char *format) {
  const char *pct = strchr(format, '%');
  return pct ? std::string(format, pct) : std::string(format);
}

bool StartsWith(const std::string &s, const std::string &head) {
  return s.compare(0, head.size(), head) == 0;
}

// Splits "N　text" (the counted-error form) into N and text.
bool SplitCounted(const std::string &m, int *line, std::string *text) {
  size_t i = 0;
  while (i < m.size() && m[i] >= '0' && m[i] <= '9') ++i;
  if (i == 0 || m.compare(i, 2, FULL_WIDTH_SPACE) != 0) return false;
  *line = atoi(m.substr(0, i).c_str());
  *text = m.substr(i + 2);
  return true;
}

void Print(const std::string &file, int line, const char *kind, const std::string &text) {
  if (line > 0)
    fprintf(stderr, "%s:%d: %s: %s\n", file.c_str(), line, kind, text.c_str());
  else
    fprintf(stderr, "%s: %s: %s\n", file.c_str(), kind, text.c_str());
}

// Counted errors the macro parser reports before any script line is read.
bool IsMacroFileError(const std::string &text) {
  return StartsWith(text, MSG_MACRO_NO_EQUALS) || StartsWith(text, FormatHead(MSG_MACRO_NAME_TOO_LONG)) ||
         StartsWith(text, FormatHead(MSG_MACRO_BODY_TOO_LONG));
}

// The notices every compile gives that tell nothing about the script: its
// success, and that there is no macro file when none was asked for.
bool IsRoutineNotice(const Diagnostics &d, const std::string &message) {
  if (message == MSG_COMPILE_OK) return true;
  std::string tail = std::string(MSG_NO_MACRO_FILE).substr(2);  // after the "%s" of the name
  return d.macro.empty() && message.size() >= tail.size() &&
         message.compare(message.size() - tail.size(), tail.size(), tail) == 0;
}
}  // namespace

void Diag_Library(Diagnostics *d, const std::string &message) {
  if (d->raw) fprintf(stderr, "%s\n", message.c_str());
  int line = 0;
  std::string text;
  bool counted = SplitCounted(message, &line, &text);
  if (d->raw) {
    if (counted && !StartsWith(text, FormatHead(MSG_ERROR_COUNT))) ++d->errors;
    return;
  }
  if (!counted) {
    if (d->quiet && IsRoutineNotice(*d, message)) return;
    Print(d->script, 0, "note", Cp932ToUtf8(message));
    return;
  }
  // The closing count is a summary of the errors above, not one of its own;
  // its line is one past the end of the file.
  if (StartsWith(text, FormatHead(MSG_ERROR_COUNT))) {
    if (d->quiet) return;
    Print(d->script, 0, "note", Cp932ToUtf8(text));
    return;
  }
  ++d->errors;
  if (!d->macro.empty() && IsMacroFileError(text)) {
    int at = 0;
    if (StartsWith(text, MSG_MACRO_NO_EQUALS) && d->macroNoEqualsSeen < d->macroNoEquals.size())
      at = d->macroNoEquals[d->macroNoEqualsSeen++];
    Print(d->macro, at, "error", Cp932ToUtf8(text));
    return;
  }
  Print(d->script, line + 1, "error", Cp932ToUtf8(text));
}

void Diag_Warning(Diagnostics *d, const std::string &file, int line, const std::string &text) {
  ++d->warnings;
  Print(file, line, d->werror ? "error" : "warning", d->werror ? text + " [-Werror]" : text);
}

void Diag_Error(const std::string &file, int line, int column, const std::string &text) {
  if (column > 0)
    fprintf(stderr, "%s:%d:%d: error: %s\n", file.c_str(), line, column, text.c_str());
  else
    Print(file, line, "error", text);
}

}  // namespace tool
