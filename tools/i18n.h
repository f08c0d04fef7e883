// The tool's own words in the user's language. Every message the tool
// writes goes through tr(): the English text is the key, looked up in the
// catalog of the chosen language (po/<language>.po, built to .mo).
//
// Placeholders are {1}, {2}, ... so that a translation can put the
// arguments in its own order; without arguments the text is left as it is.
#pragma once
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// Marks a text for the catalog where it is translated later, at its use.
#define N_(text) text

namespace i18n {

enum class Language { English, Japanese };

// LC_ALL, then LC_MESSAGES, then LANG, the first one set: ja_* (or ja) is
// Japanese, anything else English. With none set, on Windows the user's
// display language (Japanese or else English), elsewhere English.
Language FromEnvironment();
// A language tag as an editor gives it ("ja", "ja-JP", "en_US"); an empty
// or unknown tag is English.
Language FromTag(const std::string &tag);
// "ja" or "en" exactly; false for anything else.
bool Parse(const std::string &name, Language *out);
// The value of a leading --lang option (--lang X or --lang=X) among the
// global options before the subcommand; "" when there is none.
std::string LangOption(int argc, char **argv);

// Chooses the catalog every later tr() reads.
void SetLanguage(Language language);
Language CurrentLanguage();
// The folder holding <language>/LC_MESSAGES/scenac.mo; found beside the
// program by default (the build tree, or the installed share/locale).
void SetCatalogFolder(const std::string &folder);
std::string CatalogFolder();

// The text in the chosen language; the text itself when the catalog lacks it.
const char *tr(const char *msgid);

// The reason for a failed system call in the chosen language: the common
// ones from the catalog (in English as glibc words them, on every system),
// others as the C library words them.
std::string SystemError(int error);

// The columns a UTF-8 text takes on a terminal: two for each wide or
// full-width character (kanji, kana, full-width forms), one for others.
size_t DisplayWidth(const std::string &utf8);

std::string Substitute(const std::string &pattern, const std::vector<std::string> &arguments);

// A pattern split at its placeholders once, for a message filled in many
// times (one for each label of a large script): it gives what Substitute
// gives, without a vector of arguments or a search of the pattern a message.
class Pattern {
 public:
  explicit Pattern(std::string pattern);
  void AppendTo(std::string *out, std::initializer_list<std::string_view> arguments) const;
  std::string Fill(std::initializer_list<std::string_view> arguments) const;

 private:
  // pattern_[from, from + length): text, or the placeholder of argument
  // (1-based), which stays as it is when fewer arguments are given.
  struct Piece {
    size_t from, length, argument;
  };
  std::string pattern_;
  std::vector<Piece> pieces_;
};

inline std::string Text(const std::string &s) { return s; }
inline std::string Text(const char *s) { return s ? s : ""; }
inline std::string Text(char c) { return std::string(1, c); }
template <typename T, typename = typename std::enable_if<std::is_arithmetic<T>::value>::type>
std::string Text(T n) {
  return std::to_string(n);
}
template <typename T, typename std::enable_if<std::is_enum<T>::value, int>::type = 0>
std::string Text(T n) {
  return std::to_string(static_cast<long long>(n));
}

template <typename A, typename... Rest>
std::string tr(const char *msgid, const A &first, const Rest &...rest) {
  return Substitute(tr(msgid), {Text(first), Text(rest)...});
}

// A catalog read from a .mo file, for platforms without a C library that
// reads them (and to check one against the other).
class Catalog {
 public:
  // false when the file is missing or not a catalog.
  bool Load(const std::string &path);
  // nullptr when the catalog lacks msgid.
  const char *Find(const char *msgid) const;
  // Every msgid (the header's empty one left out), in the file's order.
  std::vector<std::string> Keys() const;

 private:
  std::vector<std::pair<std::string, std::string>> entries_;  // sorted by msgid, as the file is
};

}  // namespace i18n

using i18n::tr;
