// The conversions of Converter through the Windows code page functions.
//
// Windows' code page 932 and the iconv CP932 of the POSIX build differ in
// a few characters; the tool must give the same bytes on both, so the
// tables below are made to agree with iconv:
//  - the byte 80 is no character (Windows reads it as U+0080);
//  - U+0080 and U+F8F0-U+F8F3 have no form (Windows writes 80, A0, FD, FE,
//    FF for them);
//  - U+00A2, U+00A3, U+00A5, U+00AC, U+2014, U+2016, U+203E, U+2212 and
//    U+301C, which text from other Japanese encodings carries, are written
//    as 8191, 8192, 5C, 81CA, 815C, 8161, 7E, 817C and 8160 (Windows has no
//    form for them without best-fit guessing, which it is told not to do).
// Everything else comes from MultiByteToWideChar and WideCharToMultiByte
// with MB_ERR_INVALID_CHARS and WC_NO_BEST_FIT_CHARS.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "encoding.h"

namespace tool {
namespace {
const uint16_t NONE = 0xFFFF;  // no character; U+FFFF has no CP932 form either

struct Tables {
  std::vector<uint16_t> decode;  // CP932 code (one byte: 00-FF, two: lead << 8 | trail) -> U+
  std::vector<uint16_t> encode;  // U+ -> CP932 code, NONE without one
  Tables() : decode(0x10000, NONE), encode(0x10000, NONE) {
    char bytes[2];
    wchar_t wide[4];
    for (unsigned code = 0; code < 0x10000; ++code) {
      int n = code < 0x100 ? 1 : 2;
      if (n == 2 && (!IsDBCSLeadByteEx(932, static_cast<BYTE>(code >> 8)) || (code & 0xFF) < 0x40)) continue;
      if (n == 1 && IsDBCSLeadByteEx(932, static_cast<BYTE>(code))) continue;
      bytes[0] = static_cast<char>(n == 1 ? code : code >> 8);
      bytes[1] = static_cast<char>(code);
      if (MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, bytes, n, wide, 4) == 1) decode[code] = wide[0];
    }
    for (unsigned cp = 0; cp < 0x10000; ++cp) {
      if (cp >= 0xD800 && cp <= 0xDFFF) continue;
      wchar_t w = static_cast<wchar_t>(cp);
      BOOL guessed = FALSE;
      int n = WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, &w, 1, bytes, 2, nullptr, &guessed);
      if (guessed || n <= 0) continue;
      encode[cp] = n == 1 ? static_cast<unsigned char>(bytes[0])
                          : static_cast<uint16_t>(static_cast<unsigned char>(bytes[0]) << 8 |
                                                  static_cast<unsigned char>(bytes[1]));
    }
    decode[0x80] = NONE;
    for (uint16_t cp : {0x0080, 0xF8F0, 0xF8F1, 0xF8F2, 0xF8F3}) encode[cp] = NONE;
    static const uint16_t added[][2] = {{0x00A2, 0x8191}, {0x00A3, 0x8192}, {0x00A5, 0x005C},
                                        {0x00AC, 0x81CA}, {0x2014, 0x815C}, {0x2016, 0x8161},
                                        {0x203E, 0x007E}, {0x2212, 0x817C}, {0x301C, 0x8160}};
    for (const auto &a : added) encode[a[0]] = a[1];
  }
};

const Tables &Table() {
  static const Tables tables;
  return tables;
}

enum class Form { CP932, UTF8, UTF16LE, UTF16BE };

bool FormOf(const char *name, Form *out) {
  static const struct {
    const char *name;
    Form form;
  } forms[] = {{"CP932", Form::CP932},      {"UTF-8", Form::UTF8},       {"UTF8", Form::UTF8},
               {"UTF-16LE", Form::UTF16LE}, {"UTF-16BE", Form::UTF16BE}};
  for (const auto &f : forms)
    if (_stricmp(name, f.name) == 0) return *out = f.form, true;
  return false;
}

struct State {
  Form to, from;
};

// One character of s at i: its code point and byte length, 0 when the bytes
// there are no (whole) character.
size_t Decode(Form form, const std::string &s, size_t i, size_t end, uint32_t *cp) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  switch (form) {
    case Form::CP932: {
      unsigned c = byte(i);
      size_t n = IsDBCSLeadByteEx(932, static_cast<BYTE>(c)) ? 2 : 1;
      if (i + n > end) return 0;
      unsigned code = n == 1 ? c : c << 8 | byte(i + 1);
      uint16_t u = Table().decode[code];
      if (u == NONE) return 0;
      *cp = u;
      return n;
    }
    case Form::UTF8: {
      size_t n = Utf8SequenceLength(s, i);
      if (!n || i + n > end) return 0;
      static const unsigned char lead[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
      uint32_t v = byte(i) & lead[n];
      for (size_t k = 1; k < n; ++k) v = v << 6 | (byte(i + k) & 0x3F);
      *cp = v;
      return n;
    }
    case Form::UTF16LE:
    case Form::UTF16BE: {
      bool le = form == Form::UTF16LE;
      auto unit = [&](size_t k) -> uint32_t {
        return le ? byte(k) | byte(k + 1) << 8 : byte(k) << 8 | byte(k + 1);
      };
      if (i + 2 > end) return 0;
      uint32_t u = unit(i);
      if (u >= 0xDC00 && u <= 0xDFFF) return 0;
      if (u < 0xD800 || u > 0xDBFF) return *cp = u, 2;
      if (i + 4 > end) return 0;
      uint32_t low = unit(i + 2);
      if (low < 0xDC00 || low > 0xDFFF) return 0;
      *cp = 0x10000 + ((u - 0xD800) << 10 | (low - 0xDC00));
      return 4;
    }
  }
  return 0;
}

// Appends cp in form; false when the form has no such character.
bool Encode(Form form, uint32_t cp, std::string *out) {
  switch (form) {
    case Form::CP932: {
      uint16_t code = cp < 0x10000 ? Table().encode[cp] : NONE;
      if (code == NONE) return false;
      if (code > 0xFF) out->push_back(static_cast<char>(code >> 8));
      out->push_back(static_cast<char>(code));
      return true;
    }
    case Form::UTF8:
      if (cp < 0x80) {
        out->push_back(static_cast<char>(cp));
      } else if (cp < 0x800) {
        out->push_back(static_cast<char>(0xC0 | cp >> 6));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
      } else if (cp < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | cp >> 12));
        out->push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
      } else {
        out->push_back(static_cast<char>(0xF0 | cp >> 18));
        out->push_back(static_cast<char>(0x80 | (cp >> 12 & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
      }
      return true;
    case Form::UTF16LE:
    case Form::UTF16BE: {
      auto put = [&](uint32_t u) {
        char a = static_cast<char>(u & 0xFF), b = static_cast<char>(u >> 8);
        out->push_back(form == Form::UTF16LE ? a : b);
        out->push_back(form == Form::UTF16LE ? b : a);
      };
      if (cp < 0x10000) {
        put(cp);
      } else {
        put(0xD800 + ((cp - 0x10000) >> 10));
        put(0xDC00 + ((cp - 0x10000) & 0x3FF));
      }
      return true;
    }
  }
  return false;
}
}  // namespace

Converter::Converter(const char *to, const char *from) : state_(nullptr) {
  Form t, f;
  if (FormOf(to, &t) && FormOf(from, &f)) state_ = new State{t, f};
}

Converter::~Converter() { delete static_cast<State *>(state_); }

size_t Converter::Run(const std::string &in, size_t from, size_t to, std::string *out) {
  const State &st = *static_cast<State *>(state_);
  size_t at = from;
  while (at < to) {
    uint32_t cp;
    size_t n = Decode(st.from, in, at, to, &cp);
    if (!n || !Encode(st.to, cp, out)) break;
    at += n;
  }
  return at - from;
}

}  // namespace tool
