// Diagnostics in the forms editors and CI read: gcc-style text lines
// (FILE:LINE:COL: error: TEXT [-Wrule]), a JSON array, or a SARIF 2.1.0
// log; the tool's own checks switched and promoted by -W options.
#pragma once
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/checks.h"
#include "model/model.h"

namespace tool {

enum class Format { Text, Json, Sarif };
bool ParseFormat(const std::string &name, Format *out);
// auto: colour on a terminal unless NO_COLOR is set (and not empty).
bool ColourWanted(const std::string &when);

struct Output {
  Format format = Format::Text;
  bool colour = false;
  bool quiet = false;  // errors and warnings only, no notes of their own
};

// Where a text's lines start, found as far as the diagnostics asked: they
// come in line order, so the text is read once however many there are.
struct LineStarts {
  std::vector<size_t> starts;
  bool all = false;
  bool Find(std::string_view text, size_t line, size_t *at);
};

// The 1-based column in characters of pos's byte column in text (its file's
// CP932 text; null when unknown, the byte column is then shown); 0 when pos
// has no column.
int DisplayColumn(const std::string *text, LineStarts *lines, const model::Pos &pos);

// Gathers one run's diagnostics and prints them at the end, each file's in
// line order. Files, as CP932 text, let columns be shown as characters.
class Reporter {
 public:
  explicit Reporter(Output out) : out_(out) {}
  // The first text given for a file is the one used.
  void SetSource(const std::string &file, std::string cp932) { sources_.emplace(file, Text{std::move(cp932), {}}); }
  void Add(model::Diagnostic d);
  void Add(std::vector<model::Diagnostic> all);
  int Errors() const { return errors_; }
  const std::vector<model::Diagnostic> &All() const { return all_; }
  // Hands the diagnostics over (the counts stay), for a caller that sends
  // them on rather than printing them.
  std::vector<model::Diagnostic> TakeAll() { return std::move(all_); }
  // The CP932 text given for file, or null.
  const std::string *Source(const std::string &file) const {
    auto found = sources_.find(file);
    return found == sources_.end() ? nullptr : &found->second.cp932;
  }
  int Warnings() const { return warnings_; }
  // Prints everything gathered, to standard error.
  void Flush();

 private:
  std::vector<const model::Diagnostic *> Sorted() const;
  int DisplayColumn(const std::string &file, const model::Pos &pos) const;
  void PrintText(const std::vector<const model::Diagnostic *> &all) const;
  void PrintJson(const std::vector<const model::Diagnostic *> &all) const;
  void PrintSarif(const std::vector<const model::Diagnostic *> &all) const;

  Output out_;
  struct Text {
    std::string cp932;
    mutable LineStarts lines;
  };
  // By name: a build's log has the diagnostics of thousands of files.
  std::unordered_map<std::string, Text> sources_;
  std::vector<model::Diagnostic> all_;
  int errors_ = 0, warnings_ = 0;
};

// The library's closing message (the error count, or success).
bool IsSummary(const model::Diagnostic &d);
bool IsSummary(const model::Pos &pos, int messageId);

// The 1-based column in characters of the byte column of a CP932 line
// (size bytes of it may be read).
int CharacterColumn(const char *line, size_t size, int byteColumn);

// The text form's lines, appended to text: the pieces every line shares
// (the severities' words and colours) made once, a rule's tag once for each
// run of its findings. Reporter prints through it, and so does a build that
// replays kept diagnostics from their stored fields.
class TextLines {
 public:
  explicit TextLines(const Output &out);
  // Whether the lines show a diagnostic of this severity at all.
  bool Shows(model::Diagnostic::Severity s) const { return !quiet_ || s != model::Diagnostic::Note; }
  // FILE:LINE:COLUMN: SEVERITY: MESSAGE [-Wrule]; column 0: none.
  void Diagnostic(std::string_view file, const model::Pos &pos, int column, model::Diagnostic::Severity severity,
                  std::string_view message, std::string_view rule);
  // A note at the place of the last diagnostic.
  void Note(std::string_view message);
  // A note at a place of its own.
  void NoteAt(std::string_view file, const model::Pos &pos, int column, std::string_view message);
  std::string text;

 private:
  void Start(const std::string &where, model::Diagnostic::Severity severity, std::string_view message);
  bool colour_, quiet_;
  std::string placeStart_, afterPlace_[3];
  std::string where_, tag_, tagRule_;
  model::Diagnostic::Severity tagSeverity_ = model::Diagnostic::Note;
};

}  // namespace tool
