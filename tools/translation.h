// Translation of a script's text: the strings a translator gets (every text
// line, speaker name and choice text, each with an id made of the script,
// its scene and its place in the scene), and a compile with the translated
// strings put where the compile found the originals.
#pragma once
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "diagnostics.h"
#include "model/story.h"
#include "po.h"

namespace tool {

struct CompileOptions;

enum class EntryKind { Text, Speaker, Choice };

// One string of a script to translate. Its gettext key is (context, source):
// the speaker is the context of a text line ("" for narration), "speaker
// name" and "choice" that of names and choice texts.
struct TextEntry {
  EntryKind kind = EntryKind::Text;
  bool hasContext = false;
  std::string context;
  std::string source;  // UTF-8, as written in the script ($1, $2, $e kept)
  std::string id;      // "script:scene:N", "…:N:speaker", "…:choiceN"
  int line = 0;        // zero-based
  model::Span span;    // where it stands in the line; not found: it cannot be replaced
};

// The entries of one compiled script (compiled with the story placeholders)
// whose CP932 text is plain.
std::vector<TextEntry> TextEntries(const std::string &script, const std::string &plain, const model::Story &story);

// A catalog read for compiling: translations by key.
struct Catalog {
  std::string file;
  std::vector<PoEntry> entries;
  std::map<std::pair<std::string, std::string>, size_t> byKey;  // (context, msgid) -> entry
  // The translation of an entry, or null (none, empty or fuzzy).
  const PoEntry *Find(const TextEntry &e) const;
};
// false after printing why the file cannot be used.
bool LoadCatalog(const std::string &file, Catalog *out);
std::pair<std::string, std::string> KeyOf(const TextEntry &e);

// For a compile with --translation: turns *plain (CP932) into the
// translated text, and *served into the form the library reads (scrambled
// again for a .scz script). Returns EXIT_CLEAN to go on, else the status.
int ApplyTranslation(const CompileOptions &o, const std::string &raw, const model::CompileInput &in,
                     std::string *served, std::string *plain, Reporter *report);

}  // namespace tool
