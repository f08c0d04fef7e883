/*
 * Splits CP932 text into lines, collects names with their line numbers, and turns the collected
 * lists into warnings on a Diagnostics. Scanning and reporting are separate: the Scan functions
 * return plain results and report nothing, and the Warn functions work from those results, so a
 * scan has to run first. Names are matched without regard to case. Line numbers are list positions
 * plus one, so they hold only while Lines breaks the text where the line reader does.
 */
#include "warnings.h"

#include <algorithm>
#include <cstring>

#include "encoding.h"
#include "platform/cp932.h"

namespace tool {
namespace {
enum { MACRO_TEXT_MAX = 259 };

// Splits text into lines (without their line feed and carriage returns),
// stepping over two-byte characters whole as the line reader does.
std::vector<std::string> Lines(const std::string &text) {
  // Starting with one empty line means a text ending in a line feed yields a last empty entry, and
  // an empty text yields one line rather than none.
  std::vector<std::string> lines(1);
  size_t end = text.find('\0');
  if (end == std::string::npos) end = text.size();
  for (size_t i = 0; i < end;) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // A lead byte takes whatever byte follows it, even a line feed, which then ends no line. A
    // lead byte that is the last one before the end is kept alone.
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
    // The last entry is the word being built, so a run of stops adds no empty word. Lines has
    // already cut the text at its first zero byte, which strchr would otherwise match as a stop.
    if (Cp932_IsLead(c) && i + 1 < line.size()) {
      words.back().append(line, i++, 2);
    } else if (strchr(stops, c)) {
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

// Gives the earliest entry when a name occurs more than once. The pointer is into the list and
// lasts only until the list changes.
const ScriptScan::Named *FindNamed(const std::vector<ScriptScan::Named> &list, const std::string &name) {
  for (const ScriptScan::Named &n : list)
    if (Same(n.name, name)) return &n;
  return nullptr;
}

std::string Shown(const std::string &cp932) { return "\"" + Cp932ToUtf8(cp932) + "\""; }
}  // namespace

MacroScan ScanMacros(const std::string &text) {
  MacroScan m;
  std::vector<ScriptScan::Named> seen;
  std::vector<std::string> lines = Lines(text);
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string &l = lines[i];
    size_t p = l.find_first_not_of(' ');
    // Nothing need separate the keyword from the name. For "MACRO FOO = 1 ; x" the name is "FOO"
    // and the body "1 ", its trailing space counting towards the length.
    if (p == std::string::npos || !Cp932_EqualNoCaseN(l.c_str() + p, "MACRO", 5)) continue;
    p = l.find_first_not_of(' ', p + 5);
    if (p == std::string::npos) p = l.size();
    size_t end = l.find_first_of(" =", p);
    if (end == std::string::npos) end = l.size();
    std::string name = l.substr(p, end - p);
    int line = static_cast<int>(i) + 1;
    size_t eq = l.find_first_not_of(' ', end);
    if (eq == std::string::npos || l[eq] != '=') m.noEquals.push_back(line);
    // The library skips a definition whose name or body is too long.
    size_t bodyAt = eq == std::string::npos ? l.size() : l.find_first_not_of(' ', eq + (l[eq] == '='));
    std::string body = bodyAt == std::string::npos ? "" : CutComment(l.substr(bodyAt));
    // Lengths are in bytes, and 259 still passes. Skipping before the count keeps an overlong
    // definition from being taken as the first of its name.
    if (name.size() > MACRO_TEXT_MAX || body.size() > MACRO_TEXT_MAX) continue;
    ++m.definitions;
    // A repeat is not added to seen, so a third definition also points back to the first.
    if (const ScriptScan::Named *first = FindNamed(seen, name))
      m.twice.push_back({Cp932ToUtf8(name), line, first->line});
    else
      seen.push_back({name, line});
  }
  return m;
}

ScriptScan ScanScript(const std::string &text) {
  ScriptScan s;
  std::vector<std::string> lines = Lines(text);
  for (size_t i = 0; i < lines.size(); ++i) {
    int line = static_cast<int>(i) + 1;
    if (!lines[i].empty() && lines[i][0] == ';') continue;
    std::string code = CutComment(lines[i]);
    std::vector<std::string> tokens = Words(code, " ");
    if (tokens.size() == 1 && tokens[0].size() > 1 && tokens[0].back() == ':' && tokens[0][0] != '&')
      s.labels.push_back({tokens[0].substr(0, tokens[0].size() - 1), line});
    // Every other word on a jump line is kept, arguments included, so a label merely mentioned
    // there counts as jumped to.
    std::vector<std::string> words = Words(code, " ,()\"");
    if (std::any_of(words.begin(), words.end(), IsJumpCommand))
      for (const std::string &w : words)
        if (!IsJumpCommand(w)) s.jumps.push_back({w, line});
    // The second byte of a two-byte character can be 0x40, the same as "@", so pairs are skipped
    // whole.
    for (size_t k = 0; k < code.size(); ++k) {
      if (Cp932_IsLead(static_cast<unsigned char>(code[k]))) {
        ++k;
        continue;
      }
      if (code[k] != '@') continue;
      // The name runs to the next space only: "@A@B" records "A@B" and then "B".
      size_t end = code.find(' ', k + 1);
      s.ats.push_back({code.substr(k + 1, end == std::string::npos ? std::string::npos : end - k - 1), line});
    }
  }
  return s;
}

void WarnMacros(Diagnostics *d, const MacroScan &m) {
  for (const MacroScan::Twice &t : m.twice)
    Diag_Warning(d, d->macro, t.line,
                 "macro \"" + t.name + "\" is defined again; the definition on line " +
                     std::to_string(t.firstLine) + " is the one used");
}

void WarnUnexpanded(Diagnostics *d, const ScriptScan &s, const MacroScan *macros) {
  if (macros && macros->definitions > 0) return;  // the library reports unknown names itself
  const char *why = macros ? "the macro file defines no macro" : "no macro file was read";
  for (const ScriptScan::Named &a : s.ats)
    Diag_Warning(d, d->script, a.line, "\"@" + Cp932ToUtf8(a.name) + "\" is left unexpanded: " + why);
}

void WarnLabels(Diagnostics *d, const ScriptScan &s, const std::vector<LabelEntry> &labels,
                const std::vector<uint32_t> &targets) {
  for (const LabelEntry &l : labels) {
    const ScriptScan::Named *defined = FindNamed(s.labels, l.name);
    const ScriptScan::Named *jump = FindNamed(s.jumps, l.name);
    // Address 0 alone does not show that a label is undefined, since one may stand at position 0;
    // the script must lack its line too.
    if (l.address == 0 && !defined) {
      Diag_Warning(d, d->script, jump ? jump->line : 0,
                   "jump to label " + Shown(l.name) + ", which no line of the script defines");
      continue;
    }
    // Address 0 is not looked up among the targets, so a label there counts as reached only by
    // name.
    bool reached = jump || (l.address != 0 && std::find(targets.begin(), targets.end(),
                                                        static_cast<uint32_t>(l.address)) != targets.end());
    if (!reached)
      Diag_Warning(d, d->script, defined ? defined->line : 0,
                   "label " + Shown(l.name) + " is defined but nothing jumps to it");
  }
}

}  // namespace tool
