/*
 * Collects findings, puts them in report order and writes them to standard error as text, JSON or
 * SARIF. Reporter counts findings as they are added; Flush has Sorted build pointers into the
 * stored list, hands them to one of the three printers and only then empties the list. The
 * printers share DisplayColumn, which turns a byte column into a character column using the CP932
 * source given for the file, with line starts found on demand by LineStarts. TextLines holds the
 * ready-made pieces of the text form and works without a Reporter.
 */
#include "diagnostics.h"

#include "i18n.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>

#include "core/message_ids.h"
#include "encoding.h"
#include "i18n.h"
#include "model/checks.h"
#include "platform/cp932.h"
#include "scenac.h"

namespace tool {

// ---- output settings

bool ParseFormat(const std::string &name, Format *out) {
  // The comma operator stores the format and then yields true; an unknown name leaves *out
  // untouched.
  if (name == "text") return *out = Format::Text, true;
  if (name == "json") return *out = Format::Json, true;
  if (name == "sarif") return *out = Format::Sarif, true;
  return false;
}

bool ColourWanted(const std::string &when) {
  if (when == "always") return true;
  if (when == "never") return false;
  // Anything but "always" and "never" is treated as auto. An empty NO_COLOR counts as unset, and
  // the terminal test is on standard error because that is where the reports go.
  const char *no = getenv("NO_COLOR");
  if (no && *no) return false;
  const char *term = getenv("TERM");
  if (term && strcmp(term, "dumb") == 0) return false;
  return isatty(STDERR_FILENO) == 1;
}

// ---- gathering and order

void Reporter::Add(model::Diagnostic d) {
  if (d.severity == model::Diagnostic::Error) ++errors_;
  if (d.severity == model::Diagnostic::Warning) ++warnings_;
  all_.push_back(std::move(d));
}

void Reporter::Add(std::vector<model::Diagnostic> all) {
  if (all_.empty()) {
    // Taken whole: a script's thousands of findings are not moved one by one.
    for (const model::Diagnostic &d : all) {
      // Added to the counts rather than assigned: they outlive Flush and TakeAll, so an empty list
      // does not mean that they are zero.
      errors_ += d.severity == model::Diagnostic::Error;
      warnings_ += d.severity == model::Diagnostic::Warning;
    }
    all_ = std::move(all);
    return;
  }
  size_t need = all_.size() + all.size();
  // Reserving just what is needed would reallocate on nearly every small batch. Doubling keeps
  // growth cheap: with 100 stored in a capacity of 100, a batch of 10 reserves 200, not 110.
  if (need > all_.capacity()) all_.reserve(std::max(need, 2 * all_.capacity()));
  for (model::Diagnostic &d : all) Add(std::move(d));
}

// Files in the order they first had something to say; within a file, by
// line, then what concerns no line, then the library's summary.
std::vector<const model::Diagnostic *> Reporter::Sorted() const {
  // Keys are found once each: telling the summary apart reads its text.
  struct Keyed {
    // The file's rank first, then the line within that file.
    std::pair<size_t, long> key;
    const model::Diagnostic *d;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(all_.size());
  std::map<std::string, size_t> fileOrder;
  const std::string *file = nullptr;  // a file's diagnostics mostly come together
  size_t order = 0;
  for (const model::Diagnostic &d : all_) {
    // The map is searched only when the file name changes. The pointer stays good because all_ is
    // not modified during the loop.
    if (!file || d.file != *file) {
      auto found = fileOrder.find(d.file);
      if (found == fileOrder.end()) found = fileOrder.emplace(d.file, fileOrder.size()).first;
      file = &d.file;
      order = found->second;
    }
    // Findings without a line get the two largest keys, the summary the very last, so both follow
    // any real line of the same file.
    long line = d.pos.line >= 0 ? d.pos.line : IsSummary(d) ? 0x7FFFFFFF : 0x7FFFFFFE;
    keyed.push_back({{order, line}, &d});
  }
  auto before = [](const Keyed &a, const Keyed &b) { return a.key < b.key; };
  // The library's diagnostics come in line order, and the checks' after
  // them: two runs in order are merged, anything else sorted.
  auto second = std::is_sorted_until(keyed.begin(), keyed.end(), before);
  if (std::is_sorted(second, keyed.end(), before))
    std::inplace_merge(keyed.begin(), second, keyed.end(), before);
  else
    std::stable_sort(keyed.begin(), keyed.end(), before);
  std::vector<const model::Diagnostic *> out;
  out.reserve(keyed.size());
  for (const Keyed &k : keyed) out.push_back(k.d);
  return out;
}

bool LineStarts::Find(std::string_view text, size_t line, size_t *at) {
  if (starts.empty()) starts.push_back(0);
  while (starts.size() <= line && !all) {
    size_t end = text.find('\n', starts.back());
    if (end == std::string_view::npos)
      all = true;
    else
      starts.push_back(end + 1);
  }
  if (line >= starts.size()) return false;
  *at = starts[line];
  return true;
}

// Steps over whole characters until the byte column is reached. After two double-byte characters,
// byte column 4 gives column 3; so does byte column 3, inside the second one. The min keeps a
// column beyond the text from starting a read past its end.
int CharacterColumn(const char *line, size_t size, int byteColumn) {
  int column = 1;
  size_t at = 0, end = std::min(size, static_cast<size_t>(byteColumn));
  while (at < end) {
    at += Cp932_CharLen(line + at) == 2 ? 2 : 1;
    ++column;
  }
  return column;
}

int DisplayColumn(const std::string *text, LineStarts *lines, const model::Pos &pos) {
  if (pos.line < 0 || pos.column < 0) return 0;
  // The first column needs no look at the text (a label's findings are all there).
  if (pos.column == 0) return 1;
  size_t at = 0;
  // A null text is tested before lines is used, so both may be null together. With no text, or a
  // line beyond its end, the result is the byte column made 1-based.
  if (!text || !lines->Find(*text, static_cast<size_t>(pos.line), &at)) return pos.column + 1;
  return CharacterColumn(text->c_str() + at, text->size() - at, pos.column);
}

// 0 when the diagnostic has no column.
int Reporter::DisplayColumn(const std::string &file, const model::Pos &pos) const {
  auto found = sources_.find(file);
  if (found == sources_.end()) return tool::DisplayColumn(nullptr, nullptr, pos);
  return tool::DisplayColumn(&found->second.cp932, &found->second.lines, pos);
}

// ---- text

namespace {
// English whatever the catalog's language, because programs read these names in the JSON output.
const char *SeverityName(model::Diagnostic::Severity s) {
  return s == model::Diagnostic::Error ? "error" : s == model::Diagnostic::Warning ? "warning" : "note";
}

// Appends text to out, in a colour when on.
struct Paint {
  bool on;
  std::string *out;
  void Open(const char *code) const {
    if (on) out->append("\033[").append(code).append("m");
  }
  void Close() const {
    if (on) out->append("\033[m");
  }
  void operator()(const char *code, const std::string &text) const {
    Open(code);
    out->append(text);
    Close();
  }
};

const char *SeverityColour(model::Diagnostic::Severity s) {
  return s == model::Diagnostic::Error ? "01;31" : s == model::Diagnostic::Warning ? "01;35" : "01;36";
}

// FILE, FILE:LINE or FILE:LINE:COLUMN, appended to out.
void AppendWhere(std::string *out, std::string_view file, const model::Pos &pos, int column) {
  out->append(file);
  if (pos.line < 0) return;
  // ":" and at most 11 characters an int, twice.
  char digits[24];
  digits[0] = ':';
  char *end = std::to_chars(digits + 1, digits + 12, pos.line + 1).ptr;
  if (column > 0) {
    *end = ':';
    end = std::to_chars(end + 1, end + 12, column).ptr;
  }
  out->append(digits, static_cast<size_t>(end - digits));
}

// [-Wrule], or [-Werror=rule] for a warning made an error.
std::string RuleTag(const std::string &name, model::Diagnostic::Severity severity) {
  const model::Rule *rule = model::FindRule(name);
  // Only a rule that is a warning by default counts as promoted; one that is an error by itself
  // keeps the plain -W tag.
  bool promoted = rule && !rule->error && severity == model::Diagnostic::Error;
  return (promoted ? "-Werror=" : "-W") + name;
}

bool Shown(const model::Diagnostic &d, bool quiet) { return !quiet || d.severity != model::Diagnostic::Note; }
}  // namespace

TextLines::TextLines(const Output &out) : colour_(out.colour), quiet_(out.quiet) {
  // What stands between a line's place and its message, for each severity:
  // the words a line shows (JSON and SARIF keep the English names) looked
  // up in the catalog, and the colours, once for the whole report.
  std::string scratch;
  Paint paint{colour_, &scratch};
  // Opened here and closed only after the colon in the loop below, so the place, which Start puts
  // in between, is printed bold.
  paint.Open("01");
  placeStart_.swap(scratch);
  const model::Diagnostic::Severity severities[] = {model::Diagnostic::Error, model::Diagnostic::Warning,
                                                    model::Diagnostic::Note};
  const char *words[] = {tr("error"), tr("warning"), tr("note")};
  for (model::Diagnostic::Severity s : severities) {
    scratch = ':';
    paint.Close();
    scratch += ' ';
    // Severity values index both words and afterPlace_, so the enumerators must stay 0, 1 and 2 in
    // the order of this list. Without colour the error piece is ": error: ".
    paint(SeverityColour(s), words[s]);
    scratch += ": ";
    afterPlace_[s].swap(scratch);
  }
}

// Leaves the line without a newline, for the caller to add a tag or end it.
void TextLines::Start(const std::string &where, model::Diagnostic::Severity severity, std::string_view message) {
  text += placeStart_;
  text += where;
  text += afterPlace_[severity];
  text += message;
}

void TextLines::Diagnostic(std::string_view file, const model::Pos &pos, int column,
                           model::Diagnostic::Severity severity, std::string_view message, std::string_view rule) {
  // where_ is a member because Note repeats the place of the last diagnostic; Note therefore
  // relies on a Diagnostic call before it.
  where_.clear();
  AppendWhere(&where_, file, pos, column);
  Start(where_, severity, message);
  if (rule.empty()) {
    text += '\n';
    return;
  }
  // A rule's findings come together: its tag is made once for each run of them.
  if (rule != tagRule_ || severity != tagSeverity_) {
    std::string scratch = " [";
    Paint paint{colour_, &scratch};
    tagRule_ = rule;
    paint(SeverityColour(severity), RuleTag(tagRule_, severity));
    scratch += "]\n";
    tag_.swap(scratch);
    tagSeverity_ = severity;
  }
  text += tag_;
}

void TextLines::Note(std::string_view message) {
  Start(where_, model::Diagnostic::Note, message);
  text += '\n';
}

void TextLines::NoteAt(std::string_view file, const model::Pos &pos, int column, std::string_view message) {
  std::string at;
  AppendWhere(&at, file, pos, column);
  Start(at, model::Diagnostic::Note, message);
  text += '\n';
}

void Reporter::PrintText(const std::vector<const model::Diagnostic *> &all) const {
  // One write for the whole report, made in one buffer: a line at a time
  // costs a system call each, and a string for each piece of each line
  // costs more than the line, which a script with thousands of findings feels.
  TextLines lines(out_);
  size_t size = 0;
  // Only an estimate, with 64 bytes a line for the position, words and tag; the string still grows
  // if notes need more.
  for (const model::Diagnostic *d : all) size += d->file.size() + d->message.size() + 64;
  lines.text.reserve(size);
  for (const model::Diagnostic *p : all) {
    const model::Diagnostic &d = *p;
    // Skipping a finding also drops its notes and related places, while notes attached to an error
    // or warning are printed even when quiet.
    if (!lines.Shows(d.severity)) continue;
    lines.Diagnostic(d.file, d.pos, DisplayColumn(d.file, d.pos), d.severity, d.message, d.rule);
    for (const std::string &n : d.notes) lines.Note(n);
    for (const model::Related &r : d.related) lines.NoteAt(r.file, r.pos, DisplayColumn(r.file, r.pos), r.message);
  }
  fwrite(lines.text.data(), 1, lines.text.size(), stderr);
}

// ---- JSON

namespace {
using nlohmann::ordered_json;

ordered_json Location(const std::string &file, const model::Pos &pos, int column) {
  ordered_json j{{"file", file}};
  j["line"] = pos.line >= 0 ? ordered_json(pos.line + 1) : ordered_json(nullptr);
  j["column"] = column > 0 ? ordered_json(column) : ordered_json(nullptr);
  j["byteColumn"] = pos.line >= 0 && pos.column >= 0 ? ordered_json(pos.column) : ordered_json(nullptr);
  j["byteLength"] = pos.length;
  return j;
}

std::string LibraryRuleId(int id) { return "scenac-" + std::to_string(id); }
}  // namespace

void Reporter::PrintJson(const std::vector<const model::Diagnostic *> &all) const {
  // Starts as an array so that a run with nothing to show still prints [].
  ordered_json out = ordered_json::array();
  for (const model::Diagnostic *p : all) {
    const model::Diagnostic &d = *p;
    if (!Shown(d, out_.quiet)) continue;
    ordered_json j{{"severity", SeverityName(d.severity)}};
    j["location"] = Location(d.file, d.pos, DisplayColumn(d.file, d.pos));
    j["rule"] = d.rule.empty() ? ordered_json(nullptr) : ordered_json(d.rule);
    j["messageId"] = d.messageId >= 0 ? ordered_json(d.messageId) : ordered_json(nullptr);
    j["message"] = d.message;
    j["notes"] = d.notes;
    ordered_json related = ordered_json::array();
    for (const model::Related &r : d.related)
      related.push_back({{"location", Location(r.file, r.pos, DisplayColumn(r.file, r.pos))}, {"message", r.message}});
    j["related"] = related;
    out.push_back(j);
  }
  fprintf(stderr, "%s\n", out.dump(2).c_str());
}

// ---- SARIF 2.1.0

void Reporter::PrintSarif(const std::vector<const model::Diagnostic *> &all) const {
  ordered_json rules = ordered_json::array();
  std::map<std::string, size_t> ruleIndex;
  for (const model::Rule &r : model::Rules()) {
    // The size before the push is the position the rule is about to take, which results refer to
    // as ruleIndex.
    ruleIndex[r.name] = rules.size();
    rules.push_back({{"id", r.name},
                     {"shortDescription", {{"text", tr(r.about)}}},
                     {"defaultConfiguration", {{"level", r.error ? "error" : "warning"}}}});
  }
  auto physical = [&](const std::string &file, const model::Pos &pos, int column) {
    ordered_json loc{{"artifactLocation", {{"uri", file}}}};
    // A region needs a start line, so a finding about a whole file carries just its uri.
    if (pos.line >= 0) {
      ordered_json region{{"startLine", pos.line + 1}};
      if (column > 0) region["startColumn"] = column;
      loc["region"] = region;
    }
    return ordered_json{{"physicalLocation", loc}};
  };
  ordered_json results = ordered_json::array();
  for (const model::Diagnostic *p : all) {
    const model::Diagnostic &d = *p;
    if (!Shown(d, out_.quiet)) continue;
    model::Pos end = d.pos;
    // The end lies one past the last character: byte column 0 with length 4, over two double-byte
    // characters, gives startColumn 1 and endColumn 3.
    end.column = d.pos.column + d.pos.length;
    int column = DisplayColumn(d.file, d.pos);
    ordered_json loc = physical(d.file, d.pos, column);
    if (d.pos.length > 0 && column > 0) loc["physicalLocation"]["region"]["endColumn"] = DisplayColumn(d.file, end);
    std::string text = d.message;
    // Notes have no place of their own, so they join the message text; related findings have one
    // and go to relatedLocations.
    for (const std::string &n : d.notes) text += "\n" + n;
    ordered_json result{{"ruleId", d.rule.empty() ? LibraryRuleId(d.messageId) : d.rule},
                        {"level", d.severity == model::Diagnostic::Error     ? "error"
                                  : d.severity == model::Diagnostic::Warning ? "warning"
                                                                             : "note"},
                        {"message", {{"text", text}}},
                        {"locations", ordered_json::array({loc})}};
    // Library messages get an id made from their number and are not in the rules table, so they
    // carry no index. Any other rule name must be in model::Rules(), or at() throws.
    if (!d.rule.empty()) result["ruleIndex"] = ruleIndex.at(d.rule);
    if (!d.related.empty()) {
      ordered_json related = ordered_json::array();
      for (const model::Related &r : d.related) {
        ordered_json one = physical(r.file, r.pos, DisplayColumn(r.file, r.pos));
        one["message"] = {{"text", r.message}};
        related.push_back(one);
      }
      result["relatedLocations"] = related;
    }
    results.push_back(result);
  }
  ordered_json driver{{"name", "scenac"}, {"version", SCENAC_TOOL_VERSION}, {"rules", rules}};
  ordered_json log{
      {"$schema", "https://json.schemastore.org/sarif-2.1.0.json"},
      {"version", "2.1.0"},
      {"runs",
       ordered_json::array(
           {{{"tool", {{"driver", driver}}}, {"columnKind", "unicodeCodePoints"}, {"results", results}}})}};
  fprintf(stderr, "%s\n", log.dump(2).c_str());
}

void Reporter::Flush() {
  // These pointers refer to elements of all_, so it may be cleared only after printing. The error
  // and warning counts are kept.
  std::vector<const model::Diagnostic *> all = Sorted();
  if (out_.format == Format::Json)
    PrintJson(all);
  else if (out_.format == Format::Sarif)
    PrintSarif(all);
  else
    PrintText(all);
  all_.clear();
}

bool IsSummary(const model::Diagnostic &d) { return IsSummary(d.pos, d.messageId); }

bool IsSummary(const model::Pos &pos, int messageId) {
  // The id alone is not enough: a message tied to a line is sorted by that line, whatever its id.
  return pos.line < 0 && (messageId == MSG_ERROR_COUNT_ID || messageId == MSG_COMPILE_OK_ID);
}

}  // namespace tool
