// gettext catalogs: reading translated .po files and writing .pot
// templates. Only UTF-8 catalogs are read; plural forms are not used by the
// scripts' text and are read as their first form.
#pragma once
#include <string>
#include <vector>

namespace tool {

struct PoEntry {
  bool hasContext = false;
  std::string context, id, str;  // UTF-8, unescaped
  bool fuzzy = false;
  int line = 0;                       // 1-based line of its msgid
  std::vector<std::string> comments;  // "#." lines, without the mark
  std::vector<std::string> references;  // "#:" items ("file:line")
};

// Reads a catalog; the header entry (msgid "") is checked and left out.
// false with "LINE: reason" in *error.
bool ReadPo(const std::string &text, std::vector<PoEntry> *out, std::string *error);
// A template: the header, then every entry with its comments, references,
// context and msgid, msgstr empty.
std::string WritePot(const std::vector<PoEntry> &entries);
// A string in the catalog's quoted form.
std::string PoQuote(const std::string &utf8);

}  // namespace tool
