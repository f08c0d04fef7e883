// Text encodings at the tool's edge: script writers edit UTF-8, the library
// reads and writes code page 932 (Shift_JIS as Windows extends it).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace tool {

enum class Encoding { SJIS, UTF8, AUTO };

// "sjis", "utf-8" (or "utf8"), "auto".
bool ParseEncoding(const std::string &name, Encoding *out);

// Length of the UTF-8 sequence starting at s[i], or 0 when it is not valid
// (overlong forms, surrogates and code points past U+10FFFF included).
size_t Utf8SequenceLength(const std::string &s, size_t i);
// Length of the CP932 character starting at s[i] by its byte structure: 2
// for a lead byte with a trail byte after it, else 1.
size_t Cp932CharLength(const std::string &s, size_t i);

// One conversion between "CP932", "UTF-8", "UTF-16LE" and "UTF-16BE" for
// an object's life: iconv on POSIX (encoding_iconv.cpp), the Windows code
// page functions on Windows (encoding_win.cpp), with the same results.
class Converter {
 public:
  Converter(const char *to, const char *from);
  ~Converter();
  Converter(const Converter &) = delete;
  Converter &operator=(const Converter &) = delete;
  bool ok() const { return state_ != nullptr; }
  // Converts in[from, to) as far as it can: up to the first byte sequence
  // that is no character of the source, or a character the target lacks.
  // Returns the input bytes taken.
  size_t Run(const std::string &in, size_t from, size_t to, std::string *out);

 private:
  void *state_;
};

// CP932 -> UTF-8; a byte that is no CP932 character is shown as \xNN.
std::string Cp932ToUtf8(const std::string &sjis);
std::string Cp932ToUtf8(const char *sjis, size_t length);
// Whether lead and trail make a CP932 character.
bool IsCp932Pair(unsigned char lead, unsigned char trail);
// The same for scans over many characters: row[trail] is nonzero where
// lead and trail make a character; null where lead begins none.
const uint32_t *Cp932PairRow(unsigned char lead);
// UTF-8 text the library needs (a name, a literal): CP932, or empty when
// it is not valid UTF-8 or a character has no CP932 form.
std::string ToCp932(const std::string &utf8);
// "\xNN" for one byte.
std::string HexByte(unsigned char c);

}  // namespace tool
