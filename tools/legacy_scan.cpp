// Until the library reports labels, jumps and macros to its listener, the
// index is filled from a scan of the script and the macro file here. This
// file goes as soon as the compile fills the index itself.
#include "legacy_scan.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "encoding.h"
#include "platform/cp932.h"

namespace tool {
namespace {
// Fills a compile result's index by reading the CP932 text of the script and macro file line by
// line. FillFromScan collects macros, labels, macro uses and the words on jump lines, then matches
// those words and labels against the label table already in the result, so that table must be
// filled before the call. MacroNoEquals is a separate pass over macro text. Both split with Lines
// and compare keywords through the CP932 helpers.
enum { MACRO_TEXT_MAX = 259 };

// Splits text into lines (without their line feed and carriage returns),
// stepping over two-byte characters whole as the line reader does.
std::vector<std::string> Lines(const std::string &text) {
  // Starting with one line means empty text gives one empty line, and text ending in a line feed
  // gives an empty last one.
  std::vector<std::string> lines(1);
  size_t end = text.find('\0');
  if (end == std::string::npos) end = text.size();
  for (size_t i = 0; i < end;) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // The second byte is taken unchecked, so a line feed right after a lead byte does not end the
    // line. A lead byte that is the last byte falls through and is kept alone.
    if (Cp932_IsLead(c) && i + 1 < end) {
      lines.back().append(text, i, 2);
      i += 2;
      continue;
    }
    ++i;
    if (c == '\n')
      lines.emplace_back();
    else if (c != '\r')
      lines.back() += static_cast<char>(c);
  }
  return lines;
}

// The line up to its first ";" (at a character boundary).
std::string CutComment(const std::string &line) {
  for (size_t i = 0; i < line.size(); ++i) {
    if (Cp932_IsLead(static_cast<unsigned char>(line[i])))
      ++i;
    else if (line[i] == ';')
      return line.substr(0, i);
  }
  return line;
}

// Words separated by any of the ASCII bytes in stops.
std::vector<std::string> Words(const std::string &line, const char *stops) {
  std::vector<std::string> words(1);
  for (size_t i = 0; i < line.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    if (Cp932_IsLead(c) && i + 1 < line.size()) {
      words.back().append(line, i++, 2);
    } else if (strchr(stops, c)) {
      // A new word starts only after a non-empty one, so runs of stops give no empty words:
      // "&JUMP(a, b)" split at " ,()\"" gives &JUMP, a, b.
      if (!words.back().empty()) words.emplace_back();
    } else {
      words.back() += static_cast<char>(c);
    }
  }
  if (words.back().empty()) words.pop_back();
  return words;
}

bool Same(const std::string &a, const std::string &b) { return Cp932_EqualNoCase(a.c_str(), b.c_str()); }

bool IsJumpCommand(const std::string &w) { return Same(w, "&GOTO") || Same(w, "&JUMP") || Same(w, "&CJUMP"); }

model::Name NameOf(const std::string &raw) { return {Cp932ToUtf8(raw), raw}; }
}  // namespace

// Returns the 1-based numbers of MACRO lines whose name is not followed by "=". In "MACRO foo bar"
// the name ends at offset 9 and the next non-space is "b", so the line is listed; a line ending
// after the name is listed too.
std::vector<int> MacroNoEquals(const std::string &text) {
  std::vector<int> out;
  std::vector<std::string> lines = Lines(text);
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string &l = lines[i];
    size_t p = l.find_first_not_of(' ');
    if (p == std::string::npos || !Cp932_EqualNoCaseN(l.c_str() + p, "MACRO", 5)) continue;
    p = l.find_first_not_of(' ', p + 5);
    if (p == std::string::npos) p = l.size();
    // A byte search is enough here: space and "=" lie below 0x40, where no CP932 second byte
    // falls.
    size_t end = l.find_first_of(" =", p);
    if (end == std::string::npos) end = l.size();
    size_t eq = l.find_first_not_of(' ', end);
    if (eq == std::string::npos || l[eq] != '=') out.push_back(static_cast<int>(i) + 1);
  }
  return out;
}

void FillFromScan(const std::string &script, const std::string *macro, model::CompileResult *r) {
  model::ScriptIndex &x = r->index;
  int definitions = 0;
  if (macro) {
    std::vector<std::string> lines = Lines(*macro);
    for (size_t i = 0; i < lines.size(); ++i) {
      const std::string &l = lines[i];
      size_t p = l.find_first_not_of(' ');
      if (p == std::string::npos || !Cp932_EqualNoCaseN(l.c_str() + p, "MACRO", 5)) continue;
      p = l.find_first_not_of(' ', p + 5);
      if (p == std::string::npos) p = l.size();
      size_t end = l.find_first_of(" =", p);
      if (end == std::string::npos) end = l.size();
      std::string name = l.substr(p, end - p);
      size_t eq = l.find_first_not_of(' ', end);
      // Steps over "=" only if it is there; otherwise the body starts at the next word. For "MACRO
      // foo = bar ;c", eq is 10 and bodyAt 12, giving the body "bar " with its trailing space.
      size_t bodyAt = eq == std::string::npos ? l.size() : l.find_first_not_of(' ', eq + (l[eq] == '='));
      std::string body = bodyAt == std::string::npos ? "" : CutComment(l.substr(bodyAt));
      // Lengths are in CP932 bytes. A definition over the limit is left out and not counted, which
      // matters for the macro uses below.
      if (name.size() > MACRO_TEXT_MAX || body.size() > MACRO_TEXT_MAX) continue;
      ++definitions;
      // The line stored is 0-based, unlike the numbers MacroNoEquals returns.
      x.macros.push_back({NameOf(name), Cp932ToUtf8(body), static_cast<int>(i)});
    }
  }
  std::vector<std::string> lines = Lines(script);
  std::vector<model::LabelRef> words;
  for (size_t i = 0; i < lines.size(); ++i) {
    int line = static_cast<int>(i);
    if (!lines[i].empty() && lines[i][0] == ';') continue;
    std::string code = CutComment(lines[i]);
    std::vector<std::string> tokens = Words(code, " ");
    // A label is the only word on its line: "start: ;x" defines start, while "a b:" defines
    // nothing. Its address stays 0 until the last loop.
    if (tokens.size() == 1 && tokens[0].size() > 1 && tokens[0].back() == ':' && tokens[0][0] != '&')
      x.labels.push_back({NameOf(tokens[0].substr(0, tokens[0].size() - 1)), {line, -1, 0}, 0});
    std::vector<std::string> ws = Words(code, " ,()\"");
    // Every other word on a jump line is kept as a candidate, arguments included; only those
    // matching a label table entry become references.
    if (std::any_of(ws.begin(), ws.end(), IsJumpCommand))
      for (const std::string &w : ws)
        if (!IsJumpCommand(w)) {
          model::LabelRef ref;
          ref.name.raw = w;  // its UTF-8 form comes from the label table's entry
          ref.pos = {line, -1, 0};
          words.push_back(ref);
        }
    // Uses are collected only when no macro definition was accepted. Lead bytes must be skipped
    // with their second byte, because "@" is 0x40 and can be one.
    for (size_t k = 0; definitions == 0 && k < code.size(); ++k) {
      if (Cp932_IsLead(static_cast<unsigned char>(code[k]))) {
        ++k;
        continue;
      }
      if (code[k] != '@') continue;
      size_t end = code.find(' ', k + 1);
      std::string name = code.substr(k + 1, end == std::string::npos ? std::string::npos : end - k - 1);
      x.macroUses.push_back({NameOf(name), {line, static_cast<int>(k), 0}, false, ""});
    }
  }
  // The label table names every label a jump named; the words on jump lines
  // place them.
  std::unordered_set<std::string> defined;
  for (const model::LabelDef &l : x.labels) defined.insert(model::FoldName(l.name.raw));
  // Points into words, which must not grow from here on. emplace keeps the first word for a key,
  // so a reference gets its earliest place.
  std::unordered_map<std::string, const model::LabelRef *> firstWord;
  for (const model::LabelRef &w : words) firstWord.emplace(model::FoldName(w.name.raw), &w);
  std::unordered_map<std::string, int32_t> address;
  for (const model::TableLabel &t : r->labelTable) {
    std::string key = model::FoldName(t.name.raw);
    // Recorded before the skip below, so a defined label that no jump names still gets its
    // address.
    address.emplace(key, t.address);
    bool isDefined = defined.count(key) > 0;
    auto at = firstWord.find(key);
    if (at == firstWord.end() && isDefined) continue;
    // A table label neither defined nor found on a jump line is still listed, with the default
    // position.
    model::LabelRef ref = at != firstWord.end() ? *at->second : model::LabelRef();
    ref.name = t.name;
    ref.resolved = isDefined || t.address != 0;
    x.labelRefs.push_back(ref);
  }
  for (model::LabelDef &l : x.labels) {
    auto a = address.find(model::FoldName(l.name.raw));
    if (a != address.end()) l.codeOffset = a->second;
  }
}

}  // namespace tool
