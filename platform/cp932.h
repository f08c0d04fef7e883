// Character services of code page 932: lead bytes, letters, comparison
// without regard to case, and number reading as the platform runtime does it.
// Every scan over Shift_JIS text uses these, never the C locale functions.
#pragma once
#include <cstddef>
#include <cstdint>

// The byte tests are inline: every scan of every line calls them per byte.
inline bool Cp932_IsLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
inline bool Cp932_IsAsciiAlpha(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// A-Z, a-z, half-width katakana A6-DF
inline bool Cp932_IsAlpha(unsigned char c) { return Cp932_IsAsciiAlpha(c) || (c >= 0xA6 && c <= 0xDF); }
inline bool Cp932_IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
inline bool Cp932_IsHexDigit(unsigned char c) {
  return Cp932_IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
// Bytes of the character at s: 2 for a lead byte with a non-NUL trail, else 1
// (0 at the NUL).
inline size_t Cp932_CharLen(const char *s) {
  unsigned char c = static_cast<unsigned char>(*s);
  if (c == 0) return 0;
  return (Cp932_IsLead(c) && s[1] != '\0') ? 2 : 1;
}
// Length of the longest prefix of s (within its first len bytes) of at most
// max bytes that does not split a two-byte character.
size_t Cp932_FitLength(const char *s, size_t len, size_t max);

// The one cut for names and texts that a message shows: copies text (up to
// its NUL or len bytes) into out, outSize bytes with the NUL, cut where it
// does not fit so that no two-byte character is split. It looks at one byte
// more than fits, to know whether the last lead byte that fits has its
// trail, so callers hand it the whole text, never a piece cut by bytes. out
// may be text itself. Returns the bytes copied.
size_t Cp932_CopyCut(char *out, size_t outSize, const char *text, size_t len = SIZE_MAX);

// Equality without regard to case: characters as units, ASCII and the
// full-width Latin, Greek and Cyrillic case pairs folded, trail bytes never.
bool Cp932_EqualNoCase(const char *a, const char *b);
// The same over the first n bytes of each (a NUL ends a string early).
bool Cp932_EqualNoCaseN(const char *a, const char *b, size_t n);
// The case-folded form of the character code (lead << 8 | trail, or a byte).
unsigned Cp932_FoldChar(unsigned code);
// Appends the case-folded bytes of text to out (at most cap-1 bytes, NUL
// terminated); returns the folded length. Equal folds mean EqualNoCase.
size_t Cp932_Fold(const char *text, char *out, size_t cap);
// FNV-1a over the case-folded bytes of text: names that compare equal
// without regard to case hash alike.
uint32_t Cp932_FoldHash(const char *text);

// atoi: white space, sign, digits; saturates at the 32-bit range.
int32_t Cp932_Atoi(const char *s);
// sscanf "%x": white space, optional 0x, hex digits, low 32 bits kept.
// false when no digit was read.
bool Cp932_ScanHex(const char *s, uint32_t *value);
