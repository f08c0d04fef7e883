/*
 * Handles Shift_JIS text a character at a time, pairing a lead byte with its trail so that a trail
 * byte equal to an ASCII letter is not folded as one. ReadChar supplies the codes and
 * Cp932_FoldChar maps them to lower case; comparison, folded copy and hash rest on that one
 * mapping, so they agree on which names are the same. The number readers at the end work on plain
 * ASCII bytes. Nothing here keeps state between calls.
 */
#include "platform/cp932.h"

#include <climits>
#include <cstring>

size_t Cp932_FitLength(const char *s, size_t len, size_t max) {
  size_t at = 0;
  while (at < len) {
    // A lead byte that is the last within len, or stands before a NUL, counts as one byte.
    size_t n = (Cp932_IsLead(static_cast<unsigned char>(s[at])) && at + 1 < len && s[at + 1]) ? 2 : 1;
    if (at + n > max) break;
    at += n;
  }
  return at;
}

size_t Cp932_CopyCut(char *out, size_t outSize, const char *text, size_t len) {
  if (outSize == 0) return 0;
  // Measures one byte more than fits. With outSize 4 and "ab" plus a two-byte character, n is 4
  // and the fit is 2; measuring only 3 bytes would make the lead byte look single and copy it
  // without its trail.
  size_t n = strnlen(text, len < outSize ? len : outSize);
  size_t fit = Cp932_FitLength(text, n, outSize - 1);
  memmove(out, text, fit);
  out[fit] = '\0';
  return fit;
}

namespace {
// The fold of a single-byte character: only A-Z have a lower case.
unsigned FoldAscii(unsigned c) { return c - 'A' < 26u ? c + 0x20 : c; }
}  // namespace

unsigned Cp932_FoldChar(unsigned code) {
  if (code < 0x80) return FoldAscii(code);
  if (code >= 0x8260 && code <= 0x8279) return code + 0x21;  // full-width Latin
  if (code >= 0x839F && code <= 0x83B6) return code + 0x20;  // Greek
  if (code >= 0x8440 && code <= 0x8460) {                    // Cyrillic, 847F is a gap
    unsigned i = code - 0x8440;
    // 844E (i = 14) becomes 847E, while 844F (i = 15) steps over the gap to 8480.
    return i <= 14 ? 0x8470 + i : 0x8471 + i;
  }
  return code;
}

namespace {
// Reads one character of at most `left` bytes; returns its byte count.
size_t ReadChar(const unsigned char *s, size_t left, unsigned *code) {
  if (left >= 2 && Cp932_IsLead(s[0]) && s[1] != 0) {
    *code = (unsigned(s[0]) << 8) | s[1];
    return 2;
  }
  *code = s[0];
  return 1;
}

bool EqualNoCase(const char *a, const char *b, size_t n) {
  const unsigned char *x = reinterpret_cast<const unsigned char *>(a);
  const unsigned char *y = reinterpret_cast<const unsigned char *>(b);
  size_t i = 0, j = 0;
  while (i < n && j < n) {
    // Two single-byte characters at the same place, the common case: only
    // A-Z fold, and a NUL equals only a NUL.
    if (i == j && x[i] < 0x80 && y[i] < 0x80) {
      unsigned a = x[i], b = y[i];
      if (a != b && FoldAscii(a) != FoldAscii(b)) return false;
      if (a == 0) return true;
      ++i;
      ++j;
      continue;
    }
    if (x[i] == 0 || y[j] == 0) return x[i] == y[j];
    unsigned ca, cb;
    i += ReadChar(x + i, n - i, &ca);
    j += ReadChar(y + j, n - j, &cb);
    // A one-byte code never folds to a two-byte one, so characters of different width end the
    // comparison here and i and j stay in step.
    if (ca != cb && Cp932_FoldChar(ca) != Cp932_FoldChar(cb)) return false;
  }
  // Both ran out of the compared length together, or one ended early.
  if (i >= n && j >= n) return true;
  return false;
}
}  // namespace

bool Cp932_EqualNoCase(const char *a, const char *b) { return EqualNoCase(a, b, SIZE_MAX); }

bool Cp932_EqualNoCaseN(const char *a, const char *b, size_t n) { return EqualNoCase(a, b, n); }

size_t Cp932_Fold(const char *text, char *out, size_t cap) {
  const unsigned char *s = reinterpret_cast<const unsigned char *>(text);
  size_t o = 0;
  while (*s) {
    unsigned code;
    size_t n = ReadChar(s, 2, &code);
    unsigned f = Cp932_FoldChar(code);
    // Keeps room for the NUL and writes no half character: a single two-byte character needs a cap
    // of 3.
    if (o + n >= cap) break;
    if (n == 2) out[o++] = static_cast<char>(f >> 8);
    out[o++] = static_cast<char>(f & 0xFF);
    s += n;
  }
  if (cap) out[o] = '\0';
  return o;
}

uint32_t Cp932_FoldHash(const char *text) {
  const unsigned char *s = reinterpret_cast<const unsigned char *>(text);
  uint32_t h = 2166136261u;
  while (*s) {
    // Gives the same hash as the general path below, without the call.
    if (*s < 0x80) {  // ASCII, most names: only A-Z fold
      unsigned c = *s++;
      h = (h ^ FoldAscii(c)) * 16777619u;
      continue;
    }
    unsigned code;
    size_t n = ReadChar(s, 2, &code);
    unsigned f = Cp932_FoldChar(code);
    if (n == 2) h = (h ^ (f >> 8)) * 16777619u;
    h = (h ^ (f & 0xFF)) * 16777619u;
    s += n;
  }
  return h;
}

namespace {
bool IsSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
}  // namespace

int32_t Cp932_Atoi(const char *s) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(s);
  while (IsSpace(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  long long v = 0;
  for (; Cp932_IsDigit(*p); ++p) {
    v = v * 10 + (*p - '0');
    // Holding v at 2147483648 keeps long digit strings from overflowing, yet leaves it above
    // INT_MAX for the range tests below.
    if (v > static_cast<long long>(INT_MAX) + 1) v = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) return v > INT_MAX ? INT_MIN : static_cast<int32_t>(-v);
  return v > INT_MAX ? INT_MAX : static_cast<int32_t>(v);
}

bool Cp932_ScanHex(const char *s, uint32_t *value) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(s);
  while (IsSpace(*p)) ++p;
  // The prefix is skipped only before a hex digit, so "0x" alone reads as the number 0 and
  // succeeds.
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && Cp932_IsHexDigit(p[2])) p += 2;
  if (!Cp932_IsHexDigit(*p)) return false;
  uint32_t v = 0;
  for (; Cp932_IsHexDigit(*p); ++p) {
    unsigned d = Cp932_IsDigit(*p) ? *p - '0' : (*p | 0x20) - 'a' + 10;
    v = (v << 4) | d;
  }
  *value = v;
  return true;
}
