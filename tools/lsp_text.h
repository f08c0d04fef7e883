// The one place where editor positions meet the library's: the editor counts
// columns in UTF-8 or UTF-16 units of its Unicode text, the library in bytes
// of the code page 932 line. A text is kept in both forms, character for
// character, so a column converts by walking the two forms of one line side
// by side.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lsp {

enum class Units { UTF8, UTF16 };

// A character of the editor's text that has no code page 932 form.
struct Unconvertible {
  size_t offset;          // byte offset in the UTF-8 text
  std::string character;  // the character as UTF-8
};

// The byte that stands for a character without a code page 932 form, so that
// the rest of the text keeps its columns: the geta mark 〓.
constexpr const char *SUBSTITUTE = "\x81\xAC";

// UTF-8 -> code page 932, one character for one; every character without a
// form there becomes SUBSTITUTE and is listed (faults may be null).
std::string EncodeCp932(const std::string &utf8, std::vector<Unconvertible> *faults);
// Code page 932 -> UTF-8, one character for one; a byte that is no
// character becomes U+FFFD.
std::string DecodeCp932(const std::string &cp932);

// Both forms of a whole text, with the start of every line in each.
class Text {
 public:
  static Text FromEditor(std::string utf8, std::vector<Unconvertible> *faults = nullptr);
  static Text FromLibrary(std::string cp932);

  const std::string &Utf8() const { return utf8_; }
  const std::string &Cp932() const { return cp932_; }
  int LineCount() const { return static_cast<int>(starts8_.size()); }
  std::string_view Utf8Line(int line) const;
  std::string_view Cp932Line(int line) const;

  // Editor column of a byte column of the code page 932 line (a column inside
  // a two-byte character counts as its start; past the end: the line's end).
  int EditorColumn(int line, int byteColumn, Units units) const;
  // Byte column of an editor column; a column inside a character (half a
  // surrogate pair) counts as the character's start.
  int ByteColumn(int line, int editorColumn, Units units) const;
  // Line and editor column of a byte offset into the UTF-8 text.
  void Utf8Position(size_t offset, Units units, int *line, int *column) const;
  // Byte offset in the UTF-8 text of an editor position, clamped to the text.
  size_t Utf8Offset(int line, int editorColumn, Units units) const;

  // An editor's change: the UTF-8 bytes [from, to) become insert. Only the
  // lines it touches are converted again, so a keystroke in a large script
  // costs a line, not the script. faults (of the whole text, in order) is
  // kept in step.
  void Replace(size_t from, size_t to, const std::string &insert, std::vector<Unconvertible> *faults);

 private:
  void Index();
  std::string utf8_, cp932_;
  std::vector<size_t> starts8_, starts932_;
};

// Byte offset of an editor position in UTF-8 text that has no index yet
// (while edits are applied), clamped to the line and the text.
size_t Utf8OffsetIn(const std::string &utf8, int line, int editorColumn, Units units);

// Units of one UTF-8 character starting with byte c, in the given counting.
int UnitsOf(unsigned char lead, Units units);
// Editor columns of a UTF-8 string.
int EditorLength(std::string_view utf8, Units units);

}  // namespace lsp
