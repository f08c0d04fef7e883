#include "build_checks.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

#include "encoding.h"
#include "i18n.h"
#include "model/hints.h"
#include "model/model.h"

namespace tool {
namespace {
const size_t NAMED_SCRIPTS = 5;

// "a.txt, b.txt" for a few scripts, "a.txt, ... e.txt and 3 more" for many.
std::string ScriptList(const std::set<std::string> &names) {
  std::string list;
  size_t shown = 0;
  for (const std::string &n : names) {
    if (shown++ == NAMED_SCRIPTS) break;
    list += (list.empty() ? "" : ", ") + n;
  }
  if (names.size() <= NAMED_SCRIPTS) return list;
  return tr("{1} and {2} more", list, names.size() - NAMED_SCRIPTS);
}

std::string Cp932Of(const std::string &utf8) {
  // ASCII is the same in both, and most script names are ASCII: a build
  // looks up every name of every link.
  if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return utf8;
  std::string sjis = ToCp932(utf8);
  return sjis.empty() ? utf8 : sjis;
}
}  // namespace

std::string ScenarioKey(const std::string &utf8) {
  std::string sjis = Cp932Of(utf8);
  std::string out;
  for (size_t i = 0; i < sjis.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(sjis[i]);
    bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    if (lead && i + 1 < sjis.size()) {
      out += sjis.substr(i++, 2);
      continue;
    }
    out += c == '\\' ? '/' : static_cast<char>(c);
  }
  while (out.compare(0, 2, "./") == 0) out.erase(0, 2);
  return model::FoldName(out);
}

std::string LabelKey(const std::string &utf8) { return model::FoldName(Cp932Of(utf8)); }

std::map<std::string, size_t> ScriptsByKey(const std::vector<ScriptFacts> &scripts) {
  std::map<std::string, size_t> byKey;
  for (size_t i = 0; i < scripts.size(); ++i) byKey.emplace(ScenarioKey(scripts[i].relative), i);
  return byKey;
}

std::map<std::string, size_t> ScriptsByKey(const std::vector<std::string> &relatives) {
  std::map<std::string, size_t> byKey;
  for (size_t i = 0; i < relatives.size(); ++i) byKey.emplace(ScenarioKey(relatives[i]), i);
  return byKey;
}

long FindScript(const std::map<std::string, size_t> &byKey, const std::string &named) {
  auto found = byKey.find(ScenarioKey(named));
  return found == byKey.end() ? -1 : static_cast<long>(found->second);
}

long ScriptFinder::Find(const std::string &named) {
  auto known = found_.find(named);
  if (known != found_.end()) return known->second;
  long found = FindScript(byKey_, named);
  found_.emplace(named, found);
  return found;
}

const std::string &ScriptFinder::Label(const std::string &label) {
  auto known = labels_.find(label);
  if (known == labels_.end()) known = labels_.emplace(label, LabelKey(label)).first;
  return known->second;
}

std::vector<model::Diagnostic> BrokenLinks(const std::string &file, const ScriptFacts &script,
                                           const std::vector<ScriptFacts> &scripts,
                                           const std::map<std::string, size_t> &byKey) {
  ScriptFinder finder(byKey);
  return BrokenLinks(file, script, scripts, &finder);
}

std::vector<model::Diagnostic> BrokenLinks(const std::string &file, const ScriptFacts &script,
                                           const std::vector<ScriptFacts> &scripts, ScriptFinder *finder) {
  std::vector<model::Diagnostic> out;
  auto error = [&](const model::Pos &pos, const std::string &message) {
    model::Diagnostic d;
    d.file = file;
    d.pos = pos;
    d.message = message;
    out.push_back(std::move(d));
  };
  for (const ScriptFacts::LabelLink &link : script.labelLinks) {
    long found = finder->Find(link.script);
    if (found < 0) {
      error(link.pos, tr("no script \"{1}\" in the build", link.script));
      continue;
    }
    if (link.label.empty()) continue;
    const std::vector<std::string> &labels = scripts[static_cast<size_t>(found)].labels;
    // The label is what is wrong: the editor underlines it, where its place is known.
    bool placed = link.labelPos.line >= 0 && link.labelPos.column >= 0 && link.labelPos.length > 0;
    if (!std::binary_search(labels.begin(), labels.end(), finder->Label(link.label)))
      error(placed ? link.labelPos : link.pos, tr("script \"{1}\" defines no label \"{2}\"", link.script, link.label));
  }
  return out;
}

std::vector<std::vector<std::string>> LabelsUsedElsewhere(const std::vector<ScriptFacts> &scripts) {
  std::map<std::string, size_t> byName = ScriptsByKey(scripts);
  ScriptFinder finder(byName);
  return LabelsUsedElsewhere(scripts, &finder);
}

std::vector<std::vector<std::string>> LabelsUsedElsewhere(const std::vector<ScriptFacts> &scripts,
                                                          ScriptFinder *finder) {
  // The finder's own keys, gathered by script: a game has a few names of
  // labels and tens of thousands of links to them.
  std::vector<std::vector<const std::string *>> named(scripts.size());
  for (const ScriptFacts &s : scripts)
    for (const ScriptFacts::LabelLink &link : s.labelLinks) {
      if (link.label.empty()) continue;
      long target = finder->Find(link.script);
      if (target >= 0) named[static_cast<size_t>(target)].push_back(&finder->Label(link.label));
    }
  auto before = [](const std::string *a, const std::string *b) { return *a < *b; };
  auto same = [](const std::string *a, const std::string *b) { return *a == *b; };
  std::vector<std::vector<std::string>> used(scripts.size());
  for (size_t i = 0; i < scripts.size(); ++i) {
    std::vector<const std::string *> &n = named[i];
    std::sort(n.begin(), n.end(), before);
    n.erase(std::unique(n.begin(), n.end(), same), n.end());
    used[i].reserve(n.size());
    for (const std::string *label : n) used[i].push_back(*label);
  }
  return used;
}

std::vector<std::map<size_t, std::vector<std::string>>> UnregisteredFlagNotes(
    const std::vector<ScriptFacts> &scripts) {
  std::vector<std::map<size_t, std::vector<std::string>>> notes(scripts.size());
  // Most builds read no flag unregistered: they need no table of who registers what.
  if (std::all_of(scripts.begin(), scripts.end(), [](const ScriptFacts &s) { return s.unregistered.empty(); }))
    return notes;
  // Flag names compare exactly, case included.
  std::map<std::string, std::set<std::string>> registeredBy, readBy;  // CP932 flag -> scripts
  std::map<std::string, std::string> byFolded;                          // folded -> a registered flag
  for (const ScriptFacts &s : scripts)
    for (const std::string &f : s.registers) {
      registeredBy[f].insert(s.relative);
      byFolded.emplace(model::FoldName(f), f);
    }
  for (const ScriptFacts &s : scripts)
    for (const ScriptFacts::UnregisteredRead &r : s.unregistered)
      if (!registeredBy.count(r.flag)) readBy[r.flag].insert(s.relative);

  // The registered flag a name was meant for: one that differs only in
  // case, else the nearest. The names to suggest from are gathered only
  // for a build that has such a read.
  model::NameSuggester suggester;
  bool gathered = false;
  auto meantFor = [&](const std::string &flag) {
    auto same = byFolded.find(model::FoldName(flag));
    if (same != byFolded.end()) return same->second;
    if (!gathered)
      for (const auto &f : registeredBy) suggester.Add(f.first);
    gathered = true;
    std::string near = suggester.Suggest(flag);
    return near.empty() ? near : Cp932Of(near);
  };
  std::map<std::string, std::string> meant;  // unregistered flag -> the note, "" for none
  for (size_t i = 0; i < scripts.size(); ++i)
    for (const ScriptFacts::UnregisteredRead &r : scripts[i].unregistered) {
      if (registeredBy.count(r.flag)) continue;  // registered: another flag of the line is the one meant
      std::vector<std::string> &n = notes[i][r.diagnostic];
      n.push_back(tr("no script of the build registers \"{1}\"; it is read in {2}", Cp932ToUtf8(r.flag), ScriptList(readBy[r.flag])));
      if (!meant.count(r.flag)) {
        std::string near = meantFor(r.flag);
        meant[r.flag] = near.empty() ? "" : tr("did you mean \"{1}\", registered in {2}?", Cp932ToUtf8(near), ScriptList(registeredBy[near]));
      }
      if (!meant[r.flag].empty()) n.push_back(meant[r.flag]);
    }
  return notes;
}

}  // namespace tool
