// The language server's message reader on arbitrary byte streams fed in
// arbitrary pieces: it never reads outside what it was given, every message
// it hands out survives a write and read back unchanged, and it never holds
// more than it was fed. The same bytes, when they are UTF-8, also go through
// the column mapping: every editor position maps to a byte column and back
// to a position no later than itself, exactly at character boundaries.
//
// Input: one byte for the piece size, then the stream.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tools/lsp_text.h"
#include "tools/lsp_transport.h"

namespace {
void Check(bool ok, const char *what) {
  if (!ok) {
    fprintf(stderr, "fuzz oracle: %s\n", what);
    abort();
  }
}

// What an editor can send: well-formed UTF-8 without surrogates.
bool ValidUtf8(const std::string &s) {
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80                 ? 1
               : c >= 0xC2 && c <= 0xDF ? 2
               : c >= 0xE0 && c <= 0xEF ? 3
               : c >= 0xF0 && c <= 0xF4 ? 4
                                        : 0;
    if (!n || i + n > s.size()) return false;
    uint32_t cp = n == 1 ? c : c & (0x3F >> (n - 1));
    for (size_t k = 1; k < n; ++k) {
      unsigned char t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      cp = cp << 6 | (t & 0x3F);
    }
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += n;
  }
  return true;
}

void Reader(const std::string &stream, size_t piece) {
  lsp::MessageReader r;
  size_t fed = 0;
  for (size_t at = 0; at < stream.size(); at += piece) {
    size_t n = std::min(piece, stream.size() - at);
    r.Feed(stream.data() + at, n);
    fed += n;
    for (;;) {
      lsp::Json m;
      std::string why;
      lsp::MessageReader::Status s = r.Next(&m, &why);
      Check(r.Buffered() <= fed, "holds more than it was fed");
      if (s == lsp::MessageReader::FATAL) return;
      if (s == lsp::MessageReader::NEED_MORE) break;
      if (s != lsp::MessageReader::MESSAGE) continue;
      lsp::Json back = lsp::Json::parse(lsp::Dump(m), nullptr, false);
      Check(back == m, "a message does not survive a write and read back");
    }
  }
}

void Columns(const std::string &utf8) {
  lsp::Text t = lsp::Text::FromEditor(utf8);
  Check(lsp::Text::FromLibrary(t.Cp932()).LineCount() == t.LineCount(),
        "line counts differ between the forms");
  for (int line = 0; line < t.LineCount() && line < 16; ++line)
    for (lsp::Units u : {lsp::Units::UTF8, lsp::Units::UTF16}) {
      int length = lsp::EditorLength(t.Utf8Line(line), u);
      for (int c = 0; c <= length + 1 && c < 80; ++c) {
        int byte = t.ByteColumn(line, c, u);
        Check(byte >= 0 && byte <= static_cast<int>(t.Cp932Line(line).size()),
              "byte column outside the line");
        int back = t.EditorColumn(line, byte, u);
        Check(back <= c, "a column maps back past itself");
        Check(t.ByteColumn(line, back, u) == byte, "a character start does not map back to itself");
        int l2, c2;
        t.Utf8Position(t.Utf8Offset(line, c, u), u, &l2, &c2);
        Check(l2 == line && c2 == std::min(back, length), "an offset does not map back to its position");
      }
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  size_t piece = data[0] % 64 + 1;
  std::string stream(reinterpret_cast<const char *>(data) + 1, size - 1);
  Reader(stream, piece);
  if (ValidUtf8(stream)) Columns(stream);
  return 0;
}
