#include "encoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>

namespace tool {
namespace {
// One iconv descriptor for the call's duration.
class Converter {
 public:
  Converter(const char *to, const char *from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  Converter(const Converter &) = delete;
  Converter &operator=(const Converter &) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  // Converts as far as possible; returns the number of input bytes taken.
  size_t Run(const std::string &in, size_t from, std::string *out) {
    char *src = const_cast<char *>(in.data()) + from;
    size_t left = in.size() - from;
    char buffer[4096];
    while (left > 0) {
      char *dst = buffer;
      size_t room = sizeof buffer;
      size_t r = iconv(cd_, &src, &left, &dst, &room);
      out->append(buffer, static_cast<size_t>(dst - buffer));
      if (r == static_cast<size_t>(-1) && errno != E2BIG) break;
    }
    return in.size() - from - left;
  }

 private:
  iconv_t cd_;
};

// Length of the UTF-8 sequence starting at s[i], or 0 when it is not valid.
size_t Utf8SequenceLength(const std::string &s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  size_t n;
  uint32_t cp;
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF)
    n = 2, cp = c & 0x1F;
  else if (c >= 0xE0 && c <= 0xEF)
    n = 3, cp = c & 0x0F;
  else if (c >= 0xF0 && c <= 0xF4)
    n = 4, cp = c & 0x07;
  else
    return 0;
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    unsigned char t = static_cast<unsigned char>(s[i + k]);
    if ((t & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (t & 0x3F);
  }
  bool overlong = (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000);
  bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
  if (overlong || surrogate || cp > 0x10FFFF) return 0;
  return n;
}

// Line and column (1-based, in characters) of byte offset `at` in UTF-8 text.
void Locate(const std::string &text, size_t at, ConvertFault *fault) {
  int line = 1, column = 1;
  for (size_t i = 0; i < at;) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
      ++i;
      continue;
    }
    size_t n = Utf8SequenceLength(text, i);
    i += n ? n : 1;
    ++column;
  }
  fault->line = line;
  fault->column = column;
}

std::string HexByte(unsigned char c) {
  char hex[8];
  snprintf(hex, sizeof hex, "\\x%02X", c);
  return hex;
}
}  // namespace

bool ParseEncoding(const std::string &name, Encoding *out) {
  if (name == "sjis")
    *out = Encoding::SJIS;
  else if (name == "utf-8" || name == "utf8")
    *out = Encoding::UTF8;
  else if (name == "auto")
    *out = Encoding::AUTO;
  else
    return false;
  return true;
}

bool IsValidUtf8(const std::string &text) {
  for (size_t i = 0; i < text.size();) {
    size_t n = Utf8SequenceLength(text, i);
    if (!n) return false;
    i += n;
  }
  return true;
}

Encoding Resolve(Encoding requested, const std::string &text) {
  if (requested != Encoding::AUTO) return requested;
  bool high = false;
  for (unsigned char c : text) high = high || c >= 0x80;
  return high && IsValidUtf8(text) ? Encoding::UTF8 : Encoding::SJIS;
}

bool Utf8ToCp932(const std::string &utf8, std::string *out, ConvertFault *fault) {
  out->clear();
  for (size_t i = 0; i < utf8.size();) {
    size_t n = Utf8SequenceLength(utf8, i);
    if (!n) {
      Locate(utf8, i, fault);
      fault->character = HexByte(static_cast<unsigned char>(utf8[i]));
      fault->reason = "is not valid UTF-8";
      return false;
    }
    i += n;
  }
  Converter c("CP932", "UTF-8");
  if (!c.ok()) {
    fault->reason = "this system's iconv has no CP932 converter";
    return false;
  }
  size_t taken = c.Run(utf8, 0, out);
  if (taken == utf8.size()) return true;
  Locate(utf8, taken, fault);
  fault->character = utf8.substr(taken, Utf8SequenceLength(utf8, taken));
  fault->reason = "has no Shift_JIS (CP932) form";
  return false;
}

std::string Cp932ToUtf8(const std::string &sjis) {
  std::string out;
  Converter c("UTF-8", "CP932");
  if (!c.ok()) return sjis;
  size_t at = 0;
  while (at < sjis.size()) {
    at += c.Run(sjis, at, &out);
    if (at >= sjis.size()) break;
    out += HexByte(static_cast<unsigned char>(sjis[at]));
    ++at;
  }
  return out;
}

std::string ToCp932(const std::string &utf8) {
  std::string out;
  ConvertFault fault;
  return Utf8ToCp932(utf8, &out, &fault) ? out : std::string();
}

}  // namespace tool
