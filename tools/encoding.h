// Text encodings at the tool's edge: script writers edit UTF-8, the library
// reads and writes code page 932 (Shift_JIS as Windows extends it).
#pragma once
#include <string>

namespace tool {

enum class Encoding { SJIS, UTF8, AUTO };

// "sjis", "utf-8" (or "utf8"), "auto".
bool ParseEncoding(const std::string &name, Encoding *out);
bool IsValidUtf8(const std::string &text);
// AUTO resolves to UTF8 when the text is valid UTF-8 and has a byte of 0x80
// or above; otherwise to SJIS.
Encoding Resolve(Encoding requested, const std::string &text);

// Where a conversion stopped: 1-based line and column (in characters).
struct ConvertFault {
  int line = 0;
  int column = 0;
  std::string character;  // the offending character as UTF-8 (or "\xNN")
  std::string reason;
};
// UTF-8 -> CP932; false with the fault when a character is not valid UTF-8
// or has no CP932 form.
bool Utf8ToCp932(const std::string &utf8, std::string *out, ConvertFault *fault);
// CP932 -> UTF-8; a byte that is no CP932 character is shown as \xNN.
std::string Cp932ToUtf8(const std::string &sjis);
// UTF-8 text the library needs (a name, a literal): CP932, or empty on failure.
std::string ToCp932(const std::string &utf8);

}  // namespace tool
