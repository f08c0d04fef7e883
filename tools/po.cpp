/*
 * Parses catalog text line by line into PoEntry records, and writes records back out as an
 * untranslated template. ReadPo collects keywords, continuation strings and comment lines in one
 * working entry; a blank line, a comment or new msgid after a msgstr, or the end of the text
 * closes it. Unquote decodes each quoted string and PoQuote encodes with the same five escapes, so
 * the two have to change together. When ReadPo returns false, *out may already hold entries read
 * before the failure.
 */
#include "po.h"

#include <cctype>
#include <cstring>

#include "i18n.h"

namespace tool {
namespace {

// The text of a quoted string at the start of s (after spaces); false when
// s holds no well-formed one.
bool Unquote(const std::string &s, std::string *out) {
  size_t i = s.find_first_not_of(" \t");
  if (i == std::string::npos || s[i] != '"') return false;
  for (++i; i < s.size(); ++i) {
    char c = s[i];
    // Only blanks may follow the closing quote: "a" with trailing spaces passes, "a" b does not.
    if (c == '"') return s.find_first_not_of(" \t\r", i + 1) == std::string::npos;
    if (c != '\\') {
      *out += c;
      continue;
    }
    if (++i >= s.size()) return false;
    switch (s[i]) {
      case 'n': *out += '\n'; break;
      case 't': *out += '\t'; break;
      case 'r': *out += '\r'; break;
      case '"': *out += '"'; break;
      case '\\': *out += '\\'; break;
      // Other escapes are refused, not copied through, so a string is never taken in with a
      // changed meaning.
      default: return false;
    }
  }
  return false;
}

bool StartsWith(const std::string &s, const char *head) { return s.compare(0, strlen(head), head) == 0; }
}  // namespace

std::string PoQuote(const std::string &utf8) {
  std::string out = "\"";
  for (char c : utf8) {
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default: out += c;
    }
  }
  return out + "\"";
}

bool ReadPo(const std::string &text, std::vector<PoEntry> *out, std::string *error) {
  PoEntry entry;
  std::string *field = nullptr;  // where continuation strings go
  bool started = false, haveStr = false, foreign = false;
  // Closes the working entry. With nothing started it only clears what was collected, so comments
  // followed by a blank line do not attach to the next entry.
  auto finish = [&]() {
    if (started && entry.id.empty() && !entry.hasContext) {
      // The header: catalogs in other encodings would need converting first.
      std::string lower;
      for (char c : entry.str) lower += static_cast<char>(tolower(static_cast<unsigned char>(c)));
      size_t at = lower.find("charset=");
      // 8 is the length of "charset=". A header that names no charset is accepted, and foreign
      // stays set once a wrong one was seen.
      foreign = foreign || (at != std::string::npos && lower.compare(at + 8, 5, "utf-8") != 0);
    } else if (started) {
      out->push_back(entry);
    }
    entry = PoEntry();
    field = nullptr;
    started = haveStr = false;
  };
  int lineNo = 0;
  size_t at = 0;
  while (at < text.size()) {
    size_t nl = text.find('\n', at);
    std::string line = text.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
    at = nl == std::string::npos ? text.size() : nl + 1;
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (lineNo == 1 && StartsWith(line, "\xEF\xBB\xBF")) line.erase(0, 3);
    size_t first = line.find_first_not_of(" \t");
    std::string value;
    if (first == std::string::npos) {
      finish();
    } else if (StartsWith(line, "#~")) {
      continue;  // an entry gettext has already made obsolete
    } else if (line[0] == '#') {
      // Comments precede their entry, so one that comes after a msgstr belongs to the next entry
      // even without a blank line between.
      if (haveStr) finish();
      if (StartsWith(line, "#,") && line.find("fuzzy") != std::string::npos) entry.fuzzy = true;
      if (StartsWith(line, "#.")) entry.comments.push_back(line.substr(line.size() > 2 && line[2] == ' ' ? 3 : 2));
      if (StartsWith(line, "#:")) {
        // Splits at spaces: "#: a.c:3 b.c:7" gives "a.c:3" and "b.c:7". After the last item p is
        // npos, which ends the loop.
        for (size_t p = 2; (p = line.find_first_not_of(' ', p)) != std::string::npos;) {
          size_t e = line.find(' ', p);
          entry.references.push_back(line.substr(p, e == std::string::npos ? std::string::npos : e - p));
          p = e;
        }
      }
    } else if (line[first] == '"') {
      if (!field || !Unquote(line, &value)) {
        *error = tr("{1}: a string outside an entry, or a malformed one", lineNo);
        return false;
      }
      *field += value;
    } else {
      size_t space = line.find(' ');
      std::string keyword = line.substr(0, space);
      if (!Unquote(space == std::string::npos ? "" : line.substr(space), &value)) {
        *error = tr("{1}: a malformed string after {2}", lineNo, keyword);
        return false;
      }
      // Entries may follow each other without a blank line. A msgid after its own msgctxt does not
      // split the entry, as no msgstr has been seen yet.
      if ((keyword == "msgctxt" || keyword == "msgid") && haveStr) finish();
      started = true;
      field = nullptr;
      if (keyword == "msgctxt") {
        entry.hasContext = true;
        field = &entry.context;
      } else if (keyword == "msgid") {
        entry.line = lineNo;
        field = &entry.id;
      } else if (keyword == "msgstr" || keyword == "msgstr[0]") {
        field = &entry.str;
        haveStr = true;
      } else if (StartsWith(keyword, "msgstr[")) {
        // Later plural forms are checked for quoting and their value is dropped, because field
        // stays null.
        haveStr = true;
      } else if (keyword != "msgid_plural") {
        *error = tr("{1}: unknown keyword {2}", lineNo, keyword);
        return false;
      }
      if (field) *field = value;
    }
  }
  // The last entry may have no blank line after it.
  finish();
  if (foreign) *error = tr("1: the catalog is not UTF-8 (its header names another charset)");
  return !foreign;
}

std::string WritePot(const std::vector<PoEntry> &entries) {
  std::string out =
      "msgid \"\"\n"
      "msgstr \"\"\n"
      "\"Project-Id-Version: PACKAGE VERSION\\n\"\n"
      "\"PO-Revision-Date: YEAR-MO-DA HO:MI+ZONE\\n\"\n"
      "\"Last-Translator: FULL NAME <EMAIL@ADDRESS>\\n\"\n"
      "\"Language-Team: LANGUAGE <LL@li.org>\\n\"\n"
      "\"Language: \\n\"\n"
      "\"MIME-Version: 1.0\\n\"\n"
      "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
      "\"Content-Transfer-Encoding: 8bit\\n\"\n";
  for (const PoEntry &e : entries) {
    // The blank line is what separates entries when the template is read again.
    out += "\n";
    for (const std::string &c : e.comments) out += "#. " + c + "\n";
    if (!e.references.empty()) {
      out += "#:";
      for (const std::string &r : e.references) out += " " + r;
      out += "\n";
    }
    if (e.hasContext) out += "msgctxt " + PoQuote(e.context) + "\n";
    out += "msgid " + PoQuote(e.id) + "\nmsgstr \"\"\n";
  }
  return out;
}

}  // namespace tool
