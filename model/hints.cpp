#include "hints.h"

#include <algorithm>

#include "platform/cp932.h"
#include "tools/encoding.h"

namespace model {
namespace {
enum { MAX_QUESTIONS = 64 };

// Case-folded character codes of a CP932 name.
std::vector<unsigned> Characters(const std::string &raw) {
  std::vector<unsigned> out;
  for (size_t i = 0; i < raw.size();) {
    size_t n = Cp932_CharLen(raw.c_str() + i);
    if (n == 0) break;
    unsigned code = n == 2
                        ? (static_cast<unsigned char>(raw[i]) << 8 | static_cast<unsigned char>(raw[i + 1]))
                        : static_cast<unsigned char>(raw[i]);
    out.push_back(Cp932_FoldChar(code));
    i += n;
  }
  return out;
}

// Levenshtein distance, giving up (returning limit + 1) once it exceeds limit.
size_t Distance(const std::vector<unsigned> &a, const std::vector<unsigned> &b, size_t limit) {
  size_t la = a.size(), lb = b.size();
  if ((la > lb ? la - lb : lb - la) > limit) return limit + 1;
  std::vector<size_t> row(lb + 1);
  for (size_t j = 0; j <= lb; ++j) row[j] = j;
  for (size_t i = 1; i <= la; ++i) {
    size_t diagonal = row[0], best = row[0] = i;
    for (size_t j = 1; j <= lb; ++j) {
      size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = up;
      best = std::min(best, row[j]);
    }
    if (best > limit) return limit + 1;
  }
  return row[lb];
}
}  // namespace

void NameSuggester::Add(const Name &name) { Add(name.raw); }

void NameSuggester::Add(const std::string &raw) { known_.push_back({Characters(raw), raw}); }

std::string NameSuggester::Suggest(const std::string &raw) {
  if (++questions_ > MAX_QUESTIONS) return "";
  std::vector<unsigned> name = Characters(raw);
  // Near enough: at most one edit in three characters, and at least one.
  size_t limit = std::max<size_t>(1, name.size() / 3);
  const Known *best = nullptr;
  size_t bestDistance = limit + 1;
  for (const Known &k : known_) {
    size_t d = Distance(name, k.folded, std::min(limit, bestDistance));
    if (d == 0 || d >= bestDistance || 3 * d > std::max(name.size(), k.folded.size())) continue;
    best = &k;
    bestDistance = d;
  }
  return best ? tool::Cp932ToUtf8(best->raw) : "";
}

std::vector<std::string> HintsFor(const Diagnostic &, const CompileResult &) { return {}; }

}  // namespace model
