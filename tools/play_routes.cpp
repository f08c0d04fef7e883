// scenac play --routes: every choice path from the first script, breadth
// first, each path played afresh from the start with its choices. A choice
// point reached again in the same script, place and flag values is not
// explored twice; reached again along its own path, it is a loop.
#include <cstdio>
#include <deque>

#include "i18n.h"
#include "play.h"
#include "tool.h"

namespace tool {
namespace {
using Path = std::vector<int>;

std::string Show(const Path &p) {
  if (p.empty()) return tr("(no choice)");
  std::string s;
  for (int n : p) s += (s.empty() ? "" : ",") + std::to_string(n);
  return s;
}

bool StartsWith(const Path &p, const Path &prefix) {
  return prefix.size() < p.size() && std::equal(prefix.begin(), prefix.end(), p.begin());
}

std::string StateKey(const Player &p) {
  std::string key = p.Script().name + "\n" + std::to_string(p.Offset());
  for (const auto &f : p.Flags()) key += "\n" + f.first + "=" + std::to_string(f.second);
  return key;
}

// Every path is explored up to this many plays, whatever the depth bound.
const size_t kMaxPlays = 10000;

struct Report {
  std::map<std::string, Path> endings, errors;
  std::vector<std::pair<Path, Path>> loops;  // the path, and the one that first reached its choice
  std::map<std::string, PlayScriptSummary> scripts;
  std::map<std::string, std::set<int32_t>> visited;
  size_t plays = 0, cut = 0;
  bool capped = false;
};

void Merge(const Player &p, Report *r) {
  for (const auto &s : p.Entered()) r->scripts[s.first] = s.second;
  for (const auto &v : p.Visited()) r->visited[v.first].insert(v.second.begin(), v.second.end());
}

void Print(const PlaySetup &setup, const Report &r, int maxChoices) {
  auto line = [](const std::string &text) { printf("%s\n", text.c_str()); };
  line(tr("routes from {1}: {2} paths played", setup.script, r.plays));
  line(r.endings.empty() ? tr("endings: none") : tr("endings:"));
  for (const auto &e : r.endings) line(tr("  {1}  by {2}", e.first, Show(e.second)));
  if (!r.errors.empty()) line(tr("runtime errors:"));
  for (const auto &e : r.errors) line(tr("  {1}  by {2}", e.first, Show(e.second)));
  if (!r.loops.empty()) line(tr("loops:"));
  for (const auto &l : r.loops) line(tr("  by {1}  back to the choice reached by {2}", Show(l.first), Show(l.second)));
  std::vector<std::string> never;
  for (const auto &s : r.scripts) {
    const std::set<int32_t> &ran = r.visited.count(s.first) ? r.visited.at(s.first) : std::set<int32_t>();
    // Address 0 is also what a label only jumped to shows; the start of an
    // entered script is reached anyway.
    for (const model::TableLabel &l : s.second.labels)
      if (l.address != 0 && !ran.count(l.address))
        never.push_back(tr("label {1} ({2})", l.name.text, Locate(s.first, s.second.lines, l.address)));
    for (const auto &named : s.second.namedScripts)
      if (!r.scripts.count(named.first))
        never.push_back(tr("script {1} (named at {2})", named.first, Locate(s.first, s.second.lines, named.second)));
  }
  line(never.empty() ? tr("never reached: nothing") : tr("never reached:"));
  for (const std::string &n : never) line("  " + n);
  if (r.cut) line(tr("{1} paths were cut at {2} choices", r.cut, maxChoices));
  if (r.capped) line(tr("stopped after {1} plays; paths were left unexplored", r.plays));
}
}  // namespace

int RunRoutes(const PlaySetup &setup, int maxChoices) {
  Report r;
  std::map<std::string, Path> firstAt;  // choice points by state, with the path that first reached each
  std::deque<Path> queue{Path()};
  while (!queue.empty()) {
    if (r.plays == kMaxPlays) {
      r.capped = true;
      break;
    }
    Path path = queue.front();
    queue.pop_front();
    ++r.plays;
    Player p;
    std::string error;
    if (!p.Start(setup, &error)) {
      fprintf(stderr, "%s\n", tr("{1}: error: {2}", setup.script, error).c_str());
      return EXIT_FAULT;
    }
    PlayStop stop = PlayStop::Error;
    bool refused = false;  // a jump to another script failed
    for (size_t k = 0;; ++k) {
      stop = p.Run(nullptr);
      if (stop != PlayStop::Choice || k == path.size()) break;
      if (!p.Choose(static_cast<size_t>(path[k] - 1), nullptr, &error)) {
        r.errors.emplace(p.Where(p.Offset()) + ": " + error, path);
        refused = true;
        break;
      }
    }
    Merge(p, &r);
    if (refused) continue;
    if (stop == PlayStop::End) {
      r.endings.emplace(p.Where(p.Offset()), path);
    } else if (stop == PlayStop::Error) {
      r.errors.emplace(p.Where(p.ErrorOffset()) + ": " + p.Error(), path);
    } else {
      std::string key = StateKey(p);
      auto seen = firstAt.find(key);
      if (seen != firstAt.end()) {
        if (StartsWith(path, seen->second)) r.loops.emplace_back(path, seen->second);
        continue;
      }
      firstAt.emplace(key, path);
      if (path.size() >= static_cast<size_t>(maxChoices)) {
        ++r.cut;
        continue;
      }
      for (size_t i = 1; i <= p.Choices().size(); ++i) {
        Path longer = path;
        longer.push_back(static_cast<int>(i));
        queue.push_back(longer);
      }
    }
  }
  Print(setup, r, maxChoices);
  return r.errors.empty() ? EXIT_CLEAN : EXIT_FAULT;
}

}  // namespace tool
