#include "i18n.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#if defined(__GLIBC__)
#include <clocale>
#include <libintl.h>
#include <unistd.h>
#elif defined(_WIN32)
#include <windows.h>
#endif

namespace i18n {
namespace {
const char DOMAIN[] = "scenac";

struct State {
  Language language = Language::English;
  std::string folder;
  bool folderChosen = false;
  bool useLibc = false;  // glibc reads the catalog; else our own copy does
  // Kept once loaded: texts handed out stay valid when the language changes.
  Catalog own[2];
  bool loaded[2] = {false, false};
};
State &Current() {
  static State state;
  return state;
}

const char *Code(Language l) { return l == Language::Japanese ? "ja" : "en"; }

bool StartsWithJa(const char *value) {
  return value[0] == 'j' && value[1] == 'a' && (value[2] == '\0' || value[2] == '_' || value[2] == '.' ||
                                               value[2] == '-' || value[2] == '@');
}

std::string ProgramFolder() {
#if defined(_WIN32)
  // Wide, so that a folder named outside the ANSI code page is found too.
  wchar_t path[MAX_PATH * 2];
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH * 2);
  if (n == 0 || n >= MAX_PATH * 2) return "";
  std::string p = winposix::Narrow(std::wstring(path, n));
  size_t cut = p.find_last_of("\\/");
  return cut == std::string::npos ? "" : p.substr(0, cut);
#elif defined(__linux__)
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof path) return "";
  std::string p(path, static_cast<size_t>(n));
  size_t cut = p.rfind('/');
  return cut == std::string::npos ? "" : p.substr(0, cut);
#else
  return "";
#endif
}

// Paths are UTF-8; u8path makes them the system's form.
bool IsFile(const std::string &path) { return std::ifstream(std::filesystem::u8path(path), std::ios::binary).good(); }

// Beside the program in the build tree, then the installed place relative
// to the program (so a moved or DESTDIR install still finds it), then the
// place the build was configured to install to.
std::string FindFolder() {
  std::string program = ProgramFolder();
  std::vector<std::string> candidates;
  if (!program.empty()) {
    candidates.push_back(program + "/locale");
    candidates.push_back(program + "/../share/locale");
  }
#ifdef SCENAC_LOCALEDIR
  candidates.push_back(SCENAC_LOCALEDIR);
#endif
  for (const std::string &c : candidates)
    if (IsFile(c + "/ja/LC_MESSAGES/scenac.mo")) return c;
  return candidates.empty() ? "" : candidates.front();
}

std::string MoPath(const std::string &folder, Language l) {
  return folder + "/" + Code(l) + "/LC_MESSAGES/" + DOMAIN + ".mo";
}

void Activate() {
  State &s = Current();
  if (!s.folderChosen) {
    s.folder = FindFolder();
    s.folderChosen = true;
  }
  s.useLibc = false;
#if defined(__GLIBC__)
  // glibc reads a catalog only when LC_MESSAGES is not the plain C locale,
  // and a machine may lack the user's locale (ja_JP is often not
  // generated). C.UTF-8 is built into glibc, and under it the catalog is
  // the one LANGUAGE names: the language we chose, whatever is installed.
  static bool localeSet = setlocale(LC_MESSAGES, "C.UTF-8") != nullptr;
  if (localeSet) {
    setenv("LANGUAGE", Code(s.language), 1);
    bindtextdomain(DOMAIN, s.folder.c_str());
    bind_textdomain_codeset(DOMAIN, "UTF-8");
    // The system's own reasons (strerror) come from its catalog too, and
    // under C.UTF-8 for messages only they would be cut to "?" in the
    // plain C character set.
    bind_textdomain_codeset("libc", "UTF-8");
    // Setting the domain again drops glibc's cache of earlier lookups, so a
    // change of language (the language server's) takes effect.
    textdomain(textdomain(nullptr));
    s.useLibc = true;
    return;
  }
#endif
  int i = static_cast<int>(s.language);
  if (!s.loaded[i]) s.loaded[i] = s.own[i].Load(MoPath(s.folder, s.language));
}

bool activated = false;
void EnsureActive() {
  if (!activated) {
    activated = true;
    Activate();
  }
}

uint32_t Word(const std::string &data, size_t at, bool swap) {
  if (at > data.size() || data.size() - at < 4) return 0;
  const unsigned char *p = reinterpret_cast<const unsigned char *>(data.data()) + at;
  return swap ? (uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3])
              : (uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
}
}  // namespace

Language FromEnvironment() {
  for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char *value = getenv(name);
    if (value && *value) return StartsWithJa(value) ? Language::Japanese : Language::English;
  }
#ifdef _WIN32
  // Windows sets none of them: the language Windows is shown in decides.
  if (PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_JAPANESE) return Language::Japanese;
#endif
  return Language::English;
}

Language FromTag(const std::string &tag) {
  return StartsWithJa(tag.c_str()) ? Language::Japanese : Language::English;
}

bool Parse(const std::string &name, Language *out) {
  if (name == "ja") *out = Language::Japanese;
  else if (name == "en") *out = Language::English;
  else return false;
  return true;
}

std::string LangOption(int argc, char **argv) {
  std::string found;
  for (int i = 1; i < argc && argv[i][0] == '-'; ++i) {
    if (strcmp(argv[i], "--") == 0) break;
    if (strcmp(argv[i], "--lang") == 0 && i + 1 < argc)
      found = argv[++i];
    else if (strncmp(argv[i], "--lang=", 7) == 0)
      found = argv[i] + 7;
  }
  return found;
}

void SetLanguage(Language language) {
  Current().language = language;
  activated = true;
  Activate();
}

Language CurrentLanguage() { return Current().language; }

void SetCatalogFolder(const std::string &folder) {
  State &s = Current();
  s.folder = folder;
  s.folderChosen = true;
  s.loaded[0] = s.loaded[1] = false;
  activated = true;
  Activate();
}

std::string CatalogFolder() {
  EnsureActive();
  return Current().folder;
}

const char *tr(const char *msgid) {
  if (!msgid || !*msgid) return msgid;
  EnsureActive();
  State &s = Current();
#if defined(__GLIBC__)
  if (s.useLibc) return dgettext(DOMAIN, msgid);
#endif
  const char *found = s.own[static_cast<int>(s.language)].Find(msgid);
  return found ? found : msgid;
}

std::string SystemError(int error) {
  struct Known {
    int error;
    const char *text;
  };
  static const Known known[] = {
      {ENOENT, N_("No such file or directory")},
      {EACCES, N_("Permission denied")},
      {EPERM, N_("Operation not permitted")},
      {EISDIR, N_("Is a directory")},
      {ENOTDIR, N_("Not a directory")},
      {EEXIST, N_("File exists")},
      {ENOSPC, N_("No space left on device")},
      {EROFS, N_("Read-only file system")},
      {ENAMETOOLONG, N_("File name too long")},
      {EMFILE, N_("Too many open files")},
      {ENOMEM, N_("Cannot allocate memory")},
      {EIO, N_("Input/output error")},
      {EBUSY, N_("Device or resource busy")},
      {EINVAL, N_("Invalid argument")},
      {ENOTEMPTY, N_("Directory not empty")},
#ifdef ELOOP
      {ELOOP, N_("Too many levels of symbolic links")},
#endif
  };
  for (const Known &k : known)
    if (k.error == error) return tr(k.text);
  return strerror(error);
}

namespace {
bool Wide(uint32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF && c != 0x303F) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
         (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
         (c >= 0x20000 && c <= 0x3FFFD);
}
}  // namespace

size_t DisplayWidth(const std::string &utf8) {
  size_t width = 0;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char b = static_cast<unsigned char>(utf8[i]);
    size_t length = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    uint32_t c = length == 1 ? b : b & (0x3F >> (length - 1));
    size_t k = 1;
    for (; k < length && i + k < utf8.size() && (static_cast<unsigned char>(utf8[i + k]) & 0xC0) == 0x80; ++k)
      c = c << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    // A broken sequence counts a column for each byte taken.
    width += k < length ? k : Wide(c) ? 2 : 1;
    i += k;
  }
  return width;
}

std::string Substitute(const std::string &pattern, const std::vector<std::string> &arguments) {
  // The text between placeholders goes over in runs: a report can fill in
  // thousands of messages.
  std::string out;
  out.reserve(pattern.size() + 32);
  size_t from = 0;
  for (size_t i = pattern.find('{'); i != std::string::npos; i = pattern.find('{', i + 1)) {
    size_t n = 0, j = i + 1;
    while (j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9' && j - i < 4)
      n = n * 10 + static_cast<size_t>(pattern[j++] - '0');
    if (j > i + 1 && j < pattern.size() && pattern[j] == '}' && n >= 1 && n <= arguments.size()) {
      out.append(pattern, from, i - from);
      out += arguments[n - 1];
      from = j + 1;
      i = j;
    }
  }
  out.append(pattern, from, std::string::npos);
  return out;
}

Pattern::Pattern(std::string pattern) : pattern_(std::move(pattern)) {
  size_t from = 0;
  for (size_t i = pattern_.find('{'); i != std::string::npos; i = pattern_.find('{', i + 1)) {
    size_t n = 0, j = i + 1;
    while (j < pattern_.size() && pattern_[j] >= '0' && pattern_[j] <= '9' && j - i < 4)
      n = n * 10 + static_cast<size_t>(pattern_[j++] - '0');
    if (j > i + 1 && j < pattern_.size() && pattern_[j] == '}' && n >= 1) {
      if (i > from) pieces_.push_back({from, i - from, 0});
      pieces_.push_back({i, j + 1 - i, n});
      from = j + 1;
      i = j;
    }
  }
  if (from < pattern_.size()) pieces_.push_back({from, pattern_.size() - from, 0});
}

void Pattern::AppendTo(std::string *out, std::initializer_list<std::string_view> arguments) const {
  for (const Piece &p : pieces_) {
    if (p.argument && p.argument <= arguments.size())
      out->append(arguments.begin()[p.argument - 1]);
    else
      out->append(pattern_, p.from, p.length);
  }
}

std::string Pattern::Fill(std::initializer_list<std::string_view> arguments) const {
  size_t size = pattern_.size();
  for (std::string_view a : arguments) size += a.size();
  std::string out;
  out.reserve(size);
  AppendTo(&out, arguments);
  return out;
}

bool Catalog::Load(const std::string &path) {
  entries_.clear();
  std::ifstream f(std::filesystem::u8path(path), std::ios::binary);
  if (!f) return false;
  std::stringstream buffer;
  buffer << f.rdbuf();
  std::string data = buffer.str();
  bool swap;
  if (Word(data, 0, false) == 0x950412deu)
    swap = false;
  else if (Word(data, 0, true) == 0x950412deu)
    swap = true;
  else
    return false;
  uint32_t count = Word(data, 8, swap), originals = Word(data, 12, swap), translations = Word(data, 16, swap);
  if (count > data.size() / 16) return false;
  auto at = [&](uint32_t table, uint32_t i, std::string *out) {
    uint32_t length = Word(data, table + 8u * i, swap), offset = Word(data, table + 8u * i + 4, swap);
    if (offset > data.size() || length >= data.size() - offset) return false;
    *out = data.substr(offset, length);
    return true;
  };
  for (uint32_t i = 0; i < count; ++i) {
    std::string id, text;
    if (!at(originals, i, &id) || !at(translations, i, &text)) {
      entries_.clear();
      return false;
    }
    entries_.emplace_back(std::move(id), std::move(text));
  }
  std::sort(entries_.begin(), entries_.end());
  return true;
}

const char *Catalog::Find(const char *msgid) const {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), msgid,
                             [](const std::pair<std::string, std::string> &e, const char *id) { return e.first < id; });
  if (it == entries_.end() || it->first != msgid || it->second.empty()) return nullptr;
  return it->second.c_str();
}

std::vector<std::string> Catalog::Keys() const {
  std::vector<std::string> keys;
  for (const auto &e : entries_)
    if (!e.first.empty()) keys.push_back(e.first);
  return keys;
}

}  // namespace i18n
