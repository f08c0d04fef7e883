#include "input.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "i18n.h"
#include "platform/cp932.h"

namespace tool {
namespace {
// A fault before it is placed: its byte offset in the checked text.
struct Found {
  size_t at;
  std::string message;
};

// The first kMaxInputFaults faults of one scan, and how many there were.
struct Faults {
  std::vector<Found> list;
  size_t total = 0;
  void Add(size_t at, std::string message) {
    if (list.size() < kMaxInputFaults) list.push_back({at, std::move(message)});
    ++total;
  }
  size_t First() const { return list.empty() ? SIZE_MAX : list.front().at; }
  // Past the listed ones a fault is only counted, so its message is not
  // built: a Shift_JIS file read as UTF-8 has a fault at every other byte.
  bool Full() const { return list.size() >= kMaxInputFaults; }
};

bool IsLineEnd(const std::string &s, size_t i) { return i >= s.size() || s[i] == '\n' || s[i] == '\r'; }

// Bytes that are no CP932 character; the text is then exactly what the library reads.
Faults Cp932Faults(const std::string &s) {
  Faults f;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    if (Cp932_IsLead(c)) {
      if (Cp932CharLength(s, i) == 2) {
        unsigned char t = static_cast<unsigned char>(s[i + 1]);
        if (!IsCp932Pair(c, t)) f.Add(i, tr("\"{1}\" is not a Shift_JIS (CP932) character", HexByte(c) + HexByte(t)));
        i += 2;
        continue;
      }
      f.Add(i, IsLineEnd(s, i + 1) ? tr("Shift_JIS lead byte {1} has no second byte before the line end", HexByte(c))
                                   : tr("Shift_JIS lead byte {1} is followed by a byte that cannot be its second",
                                        HexByte(c)));
    } else if (c == 0x80 || c == 0xA0 || c >= 0xFD) {
      f.Add(i, tr("byte {1} is not a Shift_JIS (CP932) character", HexByte(c)));
    }
    ++i;
  }
  return f;
}

// Whether eight bytes are all printable ASCII, tabs and line ends (a
// carriage return with its line feed among the eight), as commands, names
// and numbers are. With no byte of 0x80 or more, adding to every byte at
// once carries into no other, so each test is exact.
bool PlainWord(const unsigned char *p) {
  const uint64_t ones = 0x0101010101010101ull, highs = ones * 0x80;
  uint64_t w;
  memcpy(&w, p, 8);
  if (w & highs) return false;
  auto zero = [&](uint64_t x) { return ~(x + ones * 0x7F) & highs; };  // the bytes of x that are 0
  uint64_t printable = (w + ones * 0x60) & highs;                       // 0x20 and up
  uint64_t lineFeed = zero(w ^ (ones * '\n')), tab = zero(w ^ (ones * '\t')), cr = zero(w ^ (ones * '\r'));
  // Byte k + 1 follows byte k: a line feed's mark shifted down one byte
  // stands under the carriage return before it.
  return (printable | lineFeed | tab | cr) == highs && zero(w ^ (ones * 0x7F)) == 0 && (cr & ~(lineFeed >> 8)) == 0;
}

// The end of the run of plain bytes (printable ASCII, tabs, line ends)
// from p: sixteen bytes at a time where the machine has the instructions
// for it, eight at a time otherwise. A script of commands and names is
// such runs from end to end.
const unsigned char *PlainRun(const unsigned char *p, const unsigned char *end) {
#ifdef __SSE2__
  const __m128i control = _mm_set1_epi8(0x1F), del = _mm_set1_epi8(0x7F);
  const __m128i tab = _mm_set1_epi8('\t'), lineFeed = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
  while (end - p >= 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    // Compared as signed bytes, 0x80 and up are below 0x1F as well.
    __m128i printable = _mm_andnot_si128(_mm_cmpeq_epi8(v, del), _mm_cmpgt_epi8(v, control));
    __m128i lineFeeds = _mm_cmpeq_epi8(v, lineFeed);
    // A carriage return with its line feed among the sixteen: the feeds'
    // marks moved down a byte stand under the returns before them.
    __m128i lineEnds = _mm_or_si128(lineFeeds, _mm_and_si128(_mm_cmpeq_epi8(v, cr), _mm_srli_si128(lineFeeds, 1)));
    __m128i plain = _mm_or_si128(printable, _mm_or_si128(_mm_cmpeq_epi8(v, tab), lineEnds));
    unsigned other = ~static_cast<unsigned>(_mm_movemask_epi8(plain)) & 0xFFFFu;
    if (other) return p + __builtin_ctz(other);
    p += 16;
  }
#endif
  while (end - p >= 8 && PlainWord(p)) p += 8;
  return p;
}

// valid[lead | trail << 8]: whether the two bytes make a character, so that
// a run of two-byte characters costs one lookup each. A byte that begins
// none has no row, and a lead byte's row is filled at its first use: a file
// of Japanese text uses few of them.
struct PairTable {
  uint8_t valid[0x10000];
  bool filled[256];
};

void Fill(PairTable *t, unsigned char lead) {
  const uint32_t *row = Cp932PairRow(lead);
  for (unsigned trail = 0; trail < 256; ++trail) t->valid[lead | trail << 8] = row && row[trail] != 0;
  t->filled[lead] = true;
}

// Whether s is CP932 text with no fault of any kind: every byte a character,
// no control byte, every carriage return before a line feed. Most files
// are, and one pass over them then does all the checking. *high: some byte
// is 0x80 or more.
bool CleanCp932(const std::string &s, bool *high) {
  enum : unsigned char { PLAIN, KANA, CR, LEAD, FAULT };
  static const auto classes = [] {
    std::array<unsigned char, 256> t{};
    for (unsigned c = 0; c < 256; ++c) {
      if (c == '\r')
        t[c] = CR;
      else if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F || c == 0x80 || c == 0xA0 || c >= 0xFD)
        t[c] = FAULT;
      else if (Cp932_IsLead(static_cast<unsigned char>(c)))
        t[c] = LEAD;
      else
        t[c] = c < 0x80 ? PLAIN : KANA;
    }
    return t;
  }();
  // Kept for the thread: a language server or a build checks file after file.
  thread_local PairTable pairs{};
  const uint8_t *valid = pairs.valid;
  const unsigned char *p = reinterpret_cast<const unsigned char *>(s.data()), *end = p + s.size();
  bool seen = false;
  while (p < end) {
    switch (classes[*p]) {
      case PLAIN:
        // Most runs between Japanese text are a byte or two (a line feed,
        // a break mark): many at a time only where the next one is plain.
        ++p;
        if (classes[*p] == PLAIN) p = PlainRun(p, end);
        break;
      case KANA:
        seen = true;
        ++p;
        break;
      case CR:
        if (p + 1 == end || p[1] != '\n') return false;
        p += 2;
        break;
      case LEAD:
        // Japanese text is a run of two-byte characters. A lead byte at the
        // end meets the string's closing NUL, which is no trail byte.
        seen = true;
        while (p < end && valid[p[0] | p[1] << 8]) p += 2;
        if (p == end || classes[*p] != LEAD) break;
        if (pairs.filled[*p]) return false;
        Fill(&pairs, *p);
        break;
      default:
        return false;
    }
  }
  *high = seen;
  return true;
}

// firstOnly: stop at the first fault (whether the text is UTF-8 at all).
Faults Utf8Faults(const std::string &s, bool firstOnly = false) {
  Faults f;
  for (size_t i = 0; i < s.size() && !(firstOnly && f.total);) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    size_t n = Utf8SequenceLength(s, i);
    if (n) {
      i += n;
      continue;
    }
    if (f.Full())
      ++f.total;
    else
      f.Add(i, tr("character \"{1}\" is not valid UTF-8", HexByte(static_cast<unsigned char>(s[i]))));
    ++i;
  }
  return f;
}

// UTF-8 -> CP932, every character without a CP932 form a fault. Invalid
// sequences are skipped here; Utf8Faults names them.
Faults ConvertUtf8(const std::string &s, std::string *out) {
  Faults f;
  Converter c("CP932", "UTF-8");
  if (!c.ok()) {
    f.Add(0, tr("this system's iconv has no CP932 converter"));
    return f;
  }
  for (size_t at = 0; at < s.size();) {
    at += c.Run(s, at, s.size(), out);
    if (at >= s.size()) break;
    size_t n = Utf8SequenceLength(s, at);
    if (n) f.Add(at, tr("character \"{1}\" has no Shift_JIS (CP932) form", s.substr(at, n)));
    at += n ? n : 1;
  }
  return f;
}

// Faults of either encoding: control bytes and line ends the library would
// misread. Bytes below 0x20 are never part of a two-byte character.
Faults LayoutFaults(const std::string &s) {
  Faults f;
  size_t firstCr = s.find('\r');
  if (firstCr != std::string::npos && s.find('\n') == std::string::npos) {
    f.Add(firstCr, tr("the lines end in a carriage return alone, which the compiler does not take as a line end; "
                      "save the file with LF or CR LF line ends"));
    firstCr = std::string::npos;  // one report for the whole file
  }
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '\r' && firstCr != std::string::npos && (i + 1 >= s.size() || s[i + 1] != '\n'))
      f.Add(i, tr("carriage return without a line feed: lines end in LF or CR LF"));
    else if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
      f.Add(i, tr("control character {1} in the text", HexByte(c)));
    else if (c == 0x7F)
      f.Add(i, tr("control character {1} in the text", "\\x7F"));
  }
  return f;
}

// Line and column of each fault's offset, in one walk over the text.
void Place(const std::string &s, Encoding encoding, std::vector<Found> found, InputText *in) {
  std::stable_sort(found.begin(), found.end(), [](const Found &a, const Found &b) { return a.at < b.at; });
  int line = 1, column = 1;
  size_t i = 0;
  for (const Found &f : found) {
    if (in->faults.size() == kMaxInputFaults) {
      ++in->moreFaults;
      continue;
    }
    while (i < f.at && i < s.size()) {
      size_t n = encoding == Encoding::UTF8 ? Utf8SequenceLength(s, i) : Cp932CharLength(s, i);
      if (s[i] == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
      i += n ? n : 1;
    }
    in->faults.push_back({line, column, f.message});
  }
}

void Merge(const Faults &from, std::vector<Found> *all, size_t *total) {
  all->insert(all->end(), from.list.begin(), from.list.end());
  *total += from.total;
}

void Finish(const std::string &s, Encoding encoding, std::initializer_list<const Faults *> scans, InputText *in) {
  std::vector<Found> all;
  size_t total = 0;
  for (const Faults *f : scans) Merge(*f, &all, &total);
  Place(s, encoding, all, in);
  in->moreFaults += total - std::min(total, all.size());
}

void FileFault(InputText *in, const std::string &message) { in->faults.push_back({1, 1, message}); }

// "UTF-16LE" or "UTF-16BE" when the bytes are UTF-16: marked, or holding
// line feeds as UTF-16 and most NUL bytes on the high side of their pair
// (a character such as U+4E00 puts one on the other side).
const char *Utf16Form(const std::string &b, bool *marked) {
  *marked = b.size() >= 2 && ((b[0] == '\xFF' && b[1] == '\xFE') || (b[0] == '\xFE' && b[1] == '\xFF'));
  if (*marked) return b[0] == '\xFF' ? "UTF-16LE" : "UTF-16BE";
  if (b.size() < 2 || b.size() % 2) return nullptr;
  size_t nulEven = 0, nulOdd = 0;
  bool lfLe = false, lfBe = false;
  for (size_t i = 0; i + 1 < b.size(); i += 2) {
    nulEven += b[i] == '\0';
    nulOdd += b[i + 1] == '\0';
    lfLe = lfLe || (b[i] == '\n' && b[i + 1] == '\0');
    lfBe = lfBe || (b[i] == '\0' && b[i + 1] == '\n');
  }
  if (lfLe && nulOdd > nulEven) return "UTF-16LE";
  if (lfBe && nulEven > nulOdd) return "UTF-16BE";
  return nullptr;
}

bool HasHighByte(const std::string &s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

const char *Name(Encoding e) { return e == Encoding::UTF8 ? "UTF-8" : "Shift_JIS (CP932)"; }

// The text read as one encoding: its faults, and the CP932 text. sjis: the
// faults of s as Shift_JIS when they are known already.
void ReadAs(const std::string &s, Encoding encoding, InputText *in, const Faults *sjis = nullptr) {
  in->encoding = encoding;
  Faults layout = LayoutFaults(s);
  if (encoding == Encoding::SJIS) {
    in->text = s;
    Faults characters = sjis ? *sjis : Cp932Faults(s);
    Finish(s, encoding, {&characters, &layout}, in);
    return;
  }
  Faults structure = Utf8Faults(s);
  Faults conversion = ConvertUtf8(s, &in->text);
  Finish(s, encoding, {&structure, &conversion, &layout}, in);
}

// Under AUTO a file valid in neither encoding is read as the one it fits
// further, every fault of that reading listed, after a first fault that
// names both encodings.
void Neither(const std::string &s, const Faults &utf8, const Faults &sjis, InputText *in) {
  Encoding further = utf8.First() > sjis.First() ? Encoding::UTF8 : Encoding::SJIS;
  Encoding other = further == Encoding::UTF8 ? Encoding::SJIS : Encoding::UTF8;
  InputText o;
  Place(s, other, {(other == Encoding::UTF8 ? utf8 : sjis).list.front()}, &o);
  const InputFault &first = o.faults.front();
  ReadAs(s, further, in);
  std::string message = tr("the file is neither valid UTF-8 nor valid Shift_JIS (CP932): as {1} it fails at {2}:{3} "
                           "({4}); read as {5}, its faults follow (--encoding names the encoding)",
                           Name(other), first.line, first.column, first.message, Name(further));
  const InputFault &at = in->faults.front();
  in->faults.insert(in->faults.begin(), {at.line, at.column, message});
  if (in->faults.size() > kMaxInputFaults) {
    in->faults.pop_back();
    ++in->moreFaults;
  }
}
}  // namespace

namespace {
// Clean Shift_JIS (ASCII included) is taken as it is, unless auto finds it
// valid UTF-8 too; every other file gets the full reading.
bool AsItIs(const std::string &raw, Encoding requested) {
  bool high = false;
  return requested != Encoding::UTF8 && raw.compare(0, 3, "\xEF\xBB\xBF") != 0 && CleanCp932(raw, &high) &&
         (requested == Encoding::SJIS || !high || Utf8Faults(raw, true).total > 0);
}
}  // namespace

InputText CheckInput(std::string &&raw, Encoding requested) {
  if (!AsItIs(raw, requested)) return CheckInput(static_cast<const std::string &>(raw), requested);
  InputText in;
  in.text = std::move(raw);
  return in;
}

InputText CheckInput(const std::string &raw, Encoding requested) {
  InputText in;
  if (AsItIs(raw, requested)) {
    in.text = raw;
    return in;
  }
  std::string bytes = raw;
  bool marked = false;
  if (const char *form = Utf16Form(bytes, &marked)) {
    in.form = form;
    if (requested != Encoding::AUTO) {
      FileFault(&in, tr("the file is {1} text, not {2}; save it as UTF-8 or Shift_JIS, or read it with --encoding auto",
                        form, Name(requested)));
      return in;
    }
    std::string utf8;
    Converter c("UTF-8", form);
    size_t start = marked ? 2 : 0;
    if (!c.ok() || c.Run(bytes, start, bytes.size(), &utf8) != bytes.size() - start) {
      FileFault(&in, tr("the file looks like {1} text but is not valid {1}", form));
      return in;
    }
    bytes = utf8;
    requested = Encoding::UTF8;
  } else if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    if (requested == Encoding::SJIS) {
      FileFault(&in, tr("the file begins with a UTF-8 byte-order mark, but --encoding sjis was given"));
      return in;
    }
    bytes.erase(0, 3);
    requested = Encoding::UTF8;
  }
  size_t nul = bytes.find('\0');
  if (nul != std::string::npos) {
    Faults f;
    f.Add(nul, tr("this is a binary file, not a script: it holds a NUL byte"));
    Finish(bytes, requested == Encoding::UTF8 ? Encoding::UTF8 : Encoding::SJIS, {&f}, &in);
    return in;
  }
  if (requested != Encoding::AUTO) {
    ReadAs(bytes, requested, &in);
    return in;
  }
  // Which encoding it is needs only whether each reading has a fault, and where
  // the first is.
  Faults utf8 = Utf8Faults(bytes, true);
  if (HasHighByte(bytes) && utf8.total == 0) {
    ReadAs(bytes, Encoding::UTF8, &in);
    return in;
  }
  Faults sjis = Cp932Faults(bytes);
  if (sjis.total == 0 || utf8.total == 0) {
    ReadAs(bytes, Encoding::SJIS, &in, &sjis);
    return in;
  }
  Neither(bytes, utf8, sjis, &in);
  return in;
}

}  // namespace tool
