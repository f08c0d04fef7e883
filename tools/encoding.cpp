#include "encoding.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "platform/cp932.h"

namespace tool {

Converter::Converter(const char *to, const char *from) : cd_(iconv_open(to, from)) {}

Converter::~Converter() {
  if (ok()) iconv_close(cd_);
}

size_t Converter::Run(const std::string &in, size_t from, size_t to, std::string *out) {
  char *src = const_cast<char *>(in.data()) + from;
  size_t left = to - from;
  char buffer[4096];
  iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // a fresh shift state
  while (left > 0) {
    char *dst = buffer;
    size_t room = sizeof buffer;
    size_t r = iconv(cd_, &src, &left, &dst, &room);
    out->append(buffer, static_cast<size_t>(dst - buffer));
    if (r == static_cast<size_t>(-1) && errno != E2BIG) break;
  }
  return to - from - left;
}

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

size_t Cp932CharLength(const std::string &s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (!Cp932_IsLead(c) || i + 1 >= s.size()) return 1;
  unsigned char t = static_cast<unsigned char>(s[i + 1]);
  return (t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFC) ? 2 : 1;
}

std::string HexByte(unsigned char c) {
  char hex[8];
  snprintf(hex, sizeof hex, "\\x%02X", c);
  return hex;
}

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

std::string Cp932ToUtf8(const std::string &sjis) {
  std::string out;
  Converter c("UTF-8", "CP932");
  if (!c.ok()) return sjis;
  size_t at = 0;
  while (at < sjis.size()) {
    at += c.Run(sjis, at, sjis.size(), &out);
    if (at >= sjis.size()) break;
    out += HexByte(static_cast<unsigned char>(sjis[at]));
    ++at;
  }
  return out;
}

std::string ToCp932(const std::string &utf8) {
  for (size_t i = 0; i < utf8.size();) {
    size_t n = Utf8SequenceLength(utf8, i);
    if (!n) return std::string();
    i += n;
  }
  std::string out;
  Converter c("CP932", "UTF-8");
  if (!c.ok() || c.Run(utf8, 0, utf8.size(), &out) != utf8.size()) return std::string();
  return out;
}

}  // namespace tool
