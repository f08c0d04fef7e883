/*
 * Converts a text between UTF-8 and code page 932 and translates positions in one into positions
 * in the other. Encoding looks characters up in a table filled once from the converter; decoding
 * runs the converter and steps over what it rejects. Text builds the second form from the first,
 * then indexes the line starts of both. Column conversions walk the two forms of a line in step,
 * so they rely on equal character counts and on line n being the same line in both. Replace
 * re-encodes the touched lines, splices them into both strings and indexes again.
 */
#include "lsp_text.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "encoding.h"
#include "platform/cp932.h"

namespace lsp {
namespace {
const char REPLACEMENT[] = "\xEF\xBF\xBD";  // U+FFFD

// A converter that runs to the end of its input or the first character it
// cannot take, and says where it stopped.
class Iconv {
 public:
  Iconv(const char *to, const char *from) : c_(to, from) {}
  bool ok() const { return c_.ok(); }
  // The converter reports how many bytes it took; adding from makes that an index into the whole
  // input, where DecodeCp932 can resume.
  size_t Run(const std::string &in, size_t from, std::string *out) { return from + c_.Run(in, from, in.size(), out); }

 private:
  tool::Converter c_;
};

size_t Utf8Length(const std::string &s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  // A character cut off by the end of s yields just the bytes left, so the caller does not read
  // past it.
  return i + n <= s.size() ? n : s.size() - i;
}

// Bytes of the code page 932 character at line[i]: a lead byte takes the byte
// after it, unless the line ends there.
size_t Cp932Length(std::string_view line, size_t i) {
  // A lead byte directly before a line feed counts as one byte (81 0A gives 1), or decoding would
  // swallow the line end and the two forms would differ in line count.
  return Cp932_IsLead(static_cast<unsigned char>(line[i])) && i + 1 < line.size() && line[i + 1] != '\n' ? 2
                                                                                                         : 1;
}

// There is at least one line, even in an empty text, and a final line feed opens an empty last
// one: "a\n" gives 0 and 2. Searching bytes works in code page 932 too, as its trail bytes start
// at 0x40.
void LineStarts(const std::string &text, std::vector<size_t> *starts) {
  starts->assign(1, 0);
  for (const char *p = text.data(), *end = p + text.size();
       (p = static_cast<const char *>(memchr(p, '\n', end - p)));)
    starts->push_back(static_cast<size_t>(++p - text.data()));
}

// The view excludes the line end and points into text, so it is stale once text changes.
std::string_view LineOf(const std::string &text, const std::vector<size_t> &starts, int line) {
  if (line < 0 || line >= static_cast<int>(starts.size())) return {};
  size_t b = starts[line];
  size_t e = line + 1 < static_cast<int>(starts.size()) ? starts[line + 1] - 1 : text.size();
  std::string_view v(text.data() + b, e - b);
  if (!v.empty() && v.back() == '\r') v.remove_suffix(1);
  return v;
}
}  // namespace

int UnitsOf(unsigned char lead, Units units) {
  // Leads from 0xF0 begin characters beyond U+FFFF, which take a surrogate pair in UTF-16.
  if (units == Units::UTF16) return lead >= 0xF0 ? 2 : 1;
  return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// Offset of an editor column in text[b..e), e being the line feed or the
// end; a carriage return before the line feed is part of the line end.
static size_t ColumnOffset(const std::string &text, size_t b, size_t e, int editorColumn, Units units) {
  if (e > b && text[e - 1] == '\r') --e;
  int column = 0;
  size_t i = b;
  while (i < e) {
    unsigned char lead = static_cast<unsigned char>(text[i]);
    // Stopping before a character that would overshoot rounds down to its start: UTF-16 column 1
    // on a surrogate pair gives 0 + 2 > 1, so i stays put.
    if (column + UnitsOf(lead, units) > editorColumn) break;
    column += UnitsOf(lead, units);
    i += UnitsOf(lead, Units::UTF8);
  }
  // A character cut short at the line's end can carry i beyond e.
  return i < e ? i : e;
}

int EditorLength(std::string_view utf8, Units units) {
  if (units == Units::UTF8) return static_cast<int>(utf8.size());
  int n = 0;
  // Continuation bytes (10xxxxxx) add nothing; the lead byte accounts for its whole character.
  for (unsigned char c : utf8)
    if ((c & 0xC0) != 0x80) n += UnitsOf(c, units);
  return n;
}

namespace {
// The code page 932 form of every character of the Basic Multilingual Plane
// (0: none), asked of the converter once, so that a whole editor text converts by
// lookup: a megabyte at every keystroke is too slow through the converter itself.
const std::vector<uint16_t> &EncodeTable() {
  // Built on the first call; C++ runs a local static's initialiser once even if several threads
  // arrive together.
  static const std::vector<uint16_t> table = [] {
    std::vector<uint16_t> t(0x10000, 0);
    tool::Converter c("CP932", "UTF-16LE");
    if (!c.ok()) return t;
    for (uint32_t cp = 1; cp < 0x10000; ++cp) {
      if (cp >= 0xD800 && cp <= 0xDFFF) continue;
      std::string in = {static_cast<char>(cp & 0xFF), static_cast<char>(cp >> 8)}, out;
      // Taking fewer than both bytes means the character has no form, so its entry stays 0.
      if (c.Run(in, 0, 2, &out) != 2) continue;
      size_t n = out.size();
      if (n == 1) t[cp] = static_cast<unsigned char>(out[0]);
      // Two bytes are packed lead first: U+3042 encodes as 82 A0 and is stored as 0x82A0, which
      // EncodeCp932 tells from a one-byte form by being above 0xFF.
      if (n == 2)
        t[cp] = static_cast<uint16_t>(static_cast<unsigned char>(out[0]) << 8 |
                                      static_cast<unsigned char>(out[1]));
    }
    return t;
  }();
  return table;
}
}  // namespace

std::string EncodeCp932(const std::string &utf8, std::vector<Unconvertible> *faults) {
  const std::vector<uint16_t> &table = EncodeTable();
  std::string out;
  out.reserve(utf8.size());
  for (size_t at = 0; at < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[at]);
    if (c < 0x80) {  // runs of ASCII are most of a script's commands
      size_t end = at + 1;
      while (end < utf8.size() && static_cast<unsigned char>(utf8[end]) < 0x80) ++end;
      out.append(utf8, at, end - at);
      at = end;
      continue;
    }
    size_t n = Utf8Length(utf8, at);
    // The lead's payload bits come first and each further byte adds six: E3 81 82 goes 0x3, 0xC1,
    // 0x3042.
    uint32_t cp = n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
    bool valid = c >= 0xC2 && n >= 2;
    for (size_t k = 1; k < n; ++k) {
      unsigned char t = static_cast<unsigned char>(utf8[at + k]);
      valid = valid && (t & 0xC0) == 0x80;
      cp = cp << 6 | (t & 0x3F);
    }
    if (!valid) n = 1;  // not UTF-8: one byte at a time, each without a form
    uint16_t code = valid && cp < 0x10000 ? table[cp] : 0;
    if (code > 0xFF) {
      out += static_cast<char>(code >> 8);
      out += static_cast<char>(code & 0xFF);
    } else if (code) {
      out += static_cast<char>(code);
    } else {
      if (faults) faults->push_back({at, utf8.substr(at, n)});
      out += SUBSTITUTE;
    }
    at += n;
  }
  return out;
}

std::string DecodeCp932(const std::string &cp932) {
  std::string out;
  out.reserve(cp932.size() * 3 / 2);
  Iconv c("UTF-8", "CP932");
  if (!c.ok()) return out;
  for (size_t at = 0; at < cp932.size();) {
    at = c.Run(cp932, at, &out);
    if (at >= cp932.size()) break;
    out += REPLACEMENT;
    // A rejected lead byte goes together with its trail byte, so the pair becomes a single U+FFFD,
    // matching how the column walks count it.
    at += Cp932Length(cp932, at);
  }
  return out;
}

Text Text::FromEditor(std::string utf8, std::vector<Unconvertible> *faults) {
  Text t;
  // Encoding has to come before the move, which gives the string away.
  t.cp932_ = EncodeCp932(utf8, faults);
  t.utf8_ = std::move(utf8);
  t.Index();
  return t;
}

Text Text::FromLibrary(std::string cp932) {
  Text t;
  t.utf8_ = DecodeCp932(cp932);
  t.cp932_ = std::move(cp932);
  t.Index();
  return t;
}

// Must follow any change to either string, since line lookups trust these offsets without checking
// them.
void Text::Index() {
  LineStarts(utf8_, &starts8_);
  LineStarts(cp932_, &starts932_);
}

std::string_view Text::Utf8Line(int line) const { return LineOf(utf8_, starts8_, line); }
std::string_view Text::Cp932Line(int line) const { return LineOf(cp932_, starts932_, line); }

int Text::EditorColumn(int line, int byteColumn, Units units) const {
  std::string_view u = Utf8Line(line), s = Cp932Line(line);
  size_t i = 0, j = 0;
  int column = 0;
  while (i < u.size() && j < s.size()) {
    size_t next = j + Cp932Length(s, j);
    // Tested before counting, so a column inside a character yields its start. For a two-byte
    // character followed by "b", byte column 1 gives 0 and byte column 2 gives 1 in UTF-16 units.
    if (static_cast<int>(next) > byteColumn) break;
    unsigned char lead = static_cast<unsigned char>(u[i]);
    column += UnitsOf(lead, units);
    i += UnitsOf(lead, Units::UTF8);
    j = next;
  }
  return column;
}

int Text::ByteColumn(int line, int editorColumn, Units units) const {
  std::string_view u = Utf8Line(line), s = Cp932Line(line);
  size_t i = 0, j = 0;
  int column = 0;
  while (i < u.size() && j < s.size()) {
    unsigned char lead = static_cast<unsigned char>(u[i]);
    if (column + UnitsOf(lead, units) > editorColumn) break;
    column += UnitsOf(lead, units);
    i += UnitsOf(lead, Units::UTF8);
    j += Cp932Length(s, j);
  }
  // An editor column past the end gives the line's byte length, without its carriage return.
  return static_cast<int>(j);
}

void Text::Utf8Position(size_t offset, Units units, int *line, int *column) const {
  if (offset > utf8_.size()) offset = utf8_.size();
  size_t l = 0, r = starts8_.size();
  // Line l starts at or before offset, and line r, if there is one, starts after it; the first
  // start is 0, so l is valid from the outset.
  while (r - l > 1) {
    size_t m = (l + r) / 2;
    (starts8_[m] <= offset ? l : r) = m;
  }
  *line = static_cast<int>(l);
  *column = EditorLength(std::string_view(utf8_).substr(starts8_[l], offset - starts8_[l]), units);
}

size_t Text::Utf8Offset(int line, int editorColumn, Units units) const {
  if (line < 0) return 0;
  if (line >= LineCount()) return utf8_.size();
  size_t e = line + 1 < LineCount() ? starts8_[line + 1] - 1 : utf8_.size();
  return ColumnOffset(utf8_, starts8_[line], e, editorColumn, units);
}

void Text::Replace(size_t from, size_t to, const std::string &insert, std::vector<Unconvertible> *faults) {
  // Clamping to first and then from against it leaves from <= to <= size, whatever was passed.
  to = std::min(to, utf8_.size());
  from = std::min(from, to);
  // The whole lines around the change, in both forms.
  auto lineOf = [&](size_t offset) {
    return static_cast<size_t>(std::upper_bound(starts8_.begin(), starts8_.end(), offset) - starts8_.begin() - 1);
  };
  size_t first = lineOf(from), last = lineOf(to);
  size_t begin8 = starts8_[first], begin932 = starts932_[first];
  bool lastLine = last + 1 >= starts8_.size();
  // The line feed closing the last touched line stays outside the block, so it survives in both
  // forms.
  size_t end8 = lastLine ? utf8_.size() : starts8_[last + 1] - 1;
  size_t end932 = lastLine ? cp932_.size() : starts932_[last + 1] - 1;
  std::string block = utf8_.substr(begin8, from - begin8) + insert + utf8_.substr(to, end8 - to);
  std::vector<Unconvertible> found;
  std::string encoded = EncodeCp932(block, &found);
  utf8_.replace(begin8, end8 - begin8, block);
  cp932_.replace(begin932, end932 - begin932, encoded);
  // The insert may add or remove line feeds, so the old starts are no use from here on.
  Index();
  if (!faults) return;
  // Faults before the lines stay, those after them move with the text.
  long shift = static_cast<long>(block.size()) - static_cast<long>(end8 - begin8);
  std::vector<Unconvertible> out;
  for (const Unconvertible &u : *faults)
    if (u.offset < begin8) out.push_back(u);
  for (Unconvertible &u : found) {
    // EncodeCp932 counted from the start of the block; the list counts from the start of the text.
    u.offset += begin8;
    out.push_back(std::move(u));
  }
  for (const Unconvertible &u : *faults)
    if (u.offset >= end8) out.push_back({static_cast<size_t>(static_cast<long>(u.offset) + shift), u.character});
  *faults = std::move(out);
}

size_t Utf8OffsetIn(const std::string &utf8, int line, int editorColumn, Units units) {
  if (line < 0) return 0;
  size_t b = 0;
  for (int l = 0; l < line; ++l) {
    const void *nl = memchr(utf8.data() + b, '\n', utf8.size() - b);
    // With fewer line feeds than line asks for, the position is the end of the text, as in
    // Text::Utf8Offset.
    if (!nl) return utf8.size();
    b = static_cast<size_t>(static_cast<const char *>(nl) - utf8.data()) + 1;
  }
  const void *nl = memchr(utf8.data() + b, '\n', utf8.size() - b);
  size_t e = nl ? static_cast<size_t>(static_cast<const char *>(nl) - utf8.data()) : utf8.size();
  return ColumnOffset(utf8, b, e, editorColumn, units);
}

}  // namespace lsp
