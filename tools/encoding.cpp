#include "encoding.h"

#include <cstdint>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

#include "platform/cp932.h"

namespace tool {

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

namespace {
// The UTF-8 form of every CP932 character, asked of iconv once a process:
// scripts and indexes convert many short strings, and a table lookup a
// character costs far less than an iconv call a string. The two-byte rows
// are asked for when a lead byte first needs one: a script uses a third of
// them or fewer, and making all of them costs more than checking a whole
// megabyte of text. Threads may share the table, so a row is made under a
// lock and published whole.
class Cp932Table {
 public:
  // An entry: up to three UTF-8 bytes, their count in the top byte. NONE:
  // no character; MANY: a longer form, kept aside.
  enum : uint32_t { NONE = 0, MANY = 0xFFFFFFFF };

  Cp932Table() : pairs_(ROWS * 256, NONE), converter_("UTF-8", "CP932") {
    std::fill(std::begin(single_), std::end(single_), NONE);
    for (auto &row : rows_) row.store(nullptr, std::memory_order_relaxed);
    if (!converter_.ok()) return;
    std::vector<unsigned> singles;
    for (unsigned b = 0; b < 0x100; ++b)
      if (!Cp932_IsLead(static_cast<unsigned char>(b))) singles.push_back(b);
    Decode(singles, 1, single_);
  }
  uint32_t Single(unsigned char c) const { return single_[c]; }
  uint32_t Pair(unsigned char lead, unsigned char trail) const {
    const uint32_t *row = Row(lead);
    return row ? row[trail] : NONE;
  }
  const uint32_t *Row(unsigned char lead) const {
    if (!Cp932_IsLead(lead)) return nullptr;
    const uint32_t *row = rows_[lead].load(std::memory_order_acquire);
    return row ? row : Make(lead);
  }
  const std::string &Many(const std::string &character) const {
    std::lock_guard<std::mutex> hold(lock_);
    return many_.at(character);
  }

 private:
  enum { ROWS = 60 };  // the lead bytes 81-9F and E0-FC

  const uint32_t *Make(unsigned char lead) const {
    std::lock_guard<std::mutex> hold(lock_);
    if (const uint32_t *made = rows_[lead].load(std::memory_order_relaxed)) return made;
    uint32_t *row = pairs_.data() + 256 * (lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + 0x1F);
    if (converter_.ok()) {
      std::vector<unsigned> codes;
      for (unsigned trail = 0x40; trail <= 0xFC; ++trail) codes.push_back(static_cast<unsigned>(lead) << 8 | trail);
      Decode(codes, 2, row);
    }
    rows_[lead].store(row, std::memory_order_release);
    return row;
  }
  // Converts the characters of codes (width bytes each) in as few iconv
  // calls as their faults allow: each call runs until a byte sequence that
  // is no character, which stays NONE. out is indexed by the code's low byte.
  void Decode(const std::vector<unsigned> &codes, size_t width, uint32_t *out) const {
    std::string in, utf8;
    for (unsigned code : codes) {
      if (width == 2) in += static_cast<char>(code >> 8);
      in += static_cast<char>(code & 0xFF);
    }
    for (size_t at = 0; at < in.size();) {
      utf8.clear();
      size_t count = converter_.Run(in, at, in.size(), &utf8) / width;
      auto put = [&](size_t k, const char *form, size_t n) {
        out[codes[at / width + k] & 0xFF] = Entry(in.data() + at + k * width, width, form, n);
      };
      // Each character is mostly one code point, read off in turn.
      size_t from = 0, k = 0;
      for (; k < count && from < utf8.size(); ++k) {
        size_t n = std::max<size_t>(1, Utf8SequenceLength(utf8, from));
        put(k, utf8.data() + from, n);
        from += n;
      }
      // Where one is not, each character is asked for alone.
      if (k != count || from != utf8.size()) {
        for (k = 0; k < count; ++k) {
          std::string form;
          converter_.Run(in.substr(at + k * width, width), 0, width, &form);
          put(k, form.data(), form.size());
        }
      }
      at += (count + 1) * width;  // past the sequence that failed
    }
  }
  uint32_t Entry(const char *character, size_t width, const char *utf8, size_t n) const {
    if (n == 0 || n > 3) return many_[std::string(character, width)] = std::string(utf8, n), MANY;
    uint32_t e = static_cast<uint32_t>(n) << 24;
    for (size_t k = 0; k < n; ++k) e |= static_cast<uint32_t>(static_cast<unsigned char>(utf8[k])) << (8 * k);
    return e;
  }

  uint32_t single_[256];
  mutable std::vector<uint32_t> pairs_;  // 256 entries a lead byte
  mutable std::atomic<const uint32_t *> rows_[256];
  mutable std::map<std::string, std::string> many_;
  mutable Converter converter_;  // used under lock_ once the table is made
  mutable std::mutex lock_;
};

const Cp932Table &Table() {
  static const Cp932Table table;
  return table;
}
}  // namespace

bool IsCp932Pair(unsigned char lead, unsigned char trail) { return Table().Pair(lead, trail) != 0; }

const uint32_t *Cp932PairRow(unsigned char lead) { return Table().Row(lead); }

std::string Cp932ToUtf8(const std::string &sjis) { return Cp932ToUtf8(sjis.data(), sjis.size()); }

std::string Cp932ToUtf8(const char *sjis, size_t n) {
  size_t ascii = 0;
  while (ascii < n && static_cast<unsigned char>(sjis[ascii]) < 0x80) ++ascii;
  if (ascii == n) return std::string(sjis, n);
  const Cp932Table &table = Table();
  std::string out;
  out.reserve(n + n / 2);
  out.append(sjis, ascii);
  // Characters go through a small buffer: appending them one at a time
  // costs more than converting them.
  char buffer[512];
  char *put = buffer;
  for (size_t i = ascii; i < n;) {
    if (put > buffer + sizeof buffer - 8) out.append(buffer, static_cast<size_t>(put - buffer)), put = buffer;
    unsigned char c = static_cast<unsigned char>(sjis[i]);
    if (c < 0x80) {
      *put++ = static_cast<char>(c);
      ++i;
      continue;
    }
    size_t width = Cp932_IsLead(c) && i + 1 < n ? 2 : 1;
    uint32_t e = width == 2 ? table.Pair(c, static_cast<unsigned char>(sjis[i + 1])) : table.Single(c);
    if (e == Cp932Table::MANY) {
      out.append(buffer, static_cast<size_t>(put - buffer)), put = buffer;
      out += table.Many(std::string(sjis + i, width));
    } else if (e != Cp932Table::NONE) {
      put[0] = static_cast<char>(e);
      put[1] = static_cast<char>(e >> 8);
      put[2] = static_cast<char>(e >> 16);
      put += e >> 24;
    } else {
      // A lead byte whose pair is no character: the next byte is read anew.
      std::string hex = HexByte(c);
      put = std::copy(hex.begin(), hex.end(), put);
      width = 1;
    }
    i += width;
  }
  out.append(buffer, static_cast<size_t>(put - buffer));
  return out;
}

std::string ToCp932(const std::string &utf8) {
  for (size_t i = 0; i < utf8.size();) {
    size_t n = Utf8SequenceLength(utf8, i);
    if (!n) return std::string();
    i += n;
  }
  std::string out;
  // One descriptor a thread: opening one costs more than most conversions.
  thread_local Converter c("CP932", "UTF-8");
  if (!c.ok() || c.Run(utf8, 0, utf8.size(), &out) != utf8.size()) return std::string();
  return out;
}

}  // namespace tool
