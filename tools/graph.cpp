// The route map of a game from its compile model: scenes are labels (and
// each script's beginning), ways between them are the jumps, guarded jumps
// and choices the compile reported, plus the fall from a scene into the next
// when nothing jumps away. The analysis walks that graph.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <functional>
#include <map>
#include <set>

#include "build_checks.h"
#include "encoding.h"
#include "graph.h"

namespace tool {
namespace {
// Command names as the command table spells them, compared without case.
bool Is(const std::string &name, std::initializer_list<const char *> any) {
  // The names in the list must be upper case, as only the other side is raised. The empty name
  // that stands for text matches none of them.
  for (const char *a : any) {
    std::string upper = name;
    for (char &c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    if (upper == a) return true;
  }
  return false;
}

std::string LabelKey(const std::string &utf8) {
  std::string sjis = ToCp932(utf8);
  // A name without a CP932 form is folded as it is, so it can still be looked up and reported as
  // missing.
  return model::FoldName(sjis.empty() ? utf8 : sjis);
}

// What the statement of each line is: the command (or text) standing first.
std::map<int, std::pair<int, std::string>> Statements(const model::ScriptIndex &x) {
  std::map<int, std::pair<int, std::string>> at;
  auto put = [&](int line, int column, const std::string &what) {
    auto it = at.find(line);
    // The smallest column wins. On a tie the first one put stays, and commands are put before
    // texts.
    if (it == at.end() || column < it->second.first) at[line] = {column, what};
  };
  for (const model::Command &c : x.commands) put(c.pos.line, c.pos.column, c.name());
  for (const model::TextLine &t : x.texts) put(t.pos.line, std::max(t.pos.column, 0), "");
  return at;
}

// Holds the map while it grows. AddScenes must run for the scripts in order, so that the scenes of
// each lie together from firstScene on; AddEdges follows once all scenes exist, since a jump may
// lead to a later script. Out, Reach, Cycles and Routes then work on the finished edges.
struct Builder {
  const Game &game;
  RouteMap map;
  std::vector<size_t> firstScene;                 // by script: its beginning
  std::vector<std::map<std::string, size_t>> byLabel;  // by script: scenes by folded label
  std::map<std::string, size_t> byKey;            // scripts by ScenarioKey

  explicit Builder(const Game &g) : game(g) { map.game = &g; }

  // The scene a line is in: the last label at or before it (labels come in
  // line order), else the script's beginning.
  size_t SceneOf(size_t script, int line) const {
    size_t begin = firstScene[script] + 1;
    size_t end = script + 1 < firstScene.size() ? firstScene[script + 1] : map.scenes.size();
    auto after = std::upper_bound(map.scenes.begin() + static_cast<long>(begin), map.scenes.begin() + static_cast<long>(end),
                                  line, [](int l, const Scene &s) { return l < s.line; });
    return static_cast<size_t>(after - map.scenes.begin()) - 1;
  }

  void AddScenes(size_t si) {
    const GameScript &s = game.scripts[si];
    firstScene.push_back(map.scenes.size());
    byLabel.emplace_back();
    Scene begin;
    begin.id = s.name;
    begin.script = si;
    map.scenes.push_back(begin);
    for (const model::LabelDef &l : s.index.labels) {
      // A label defined twice keeps its first place, as jumps find it.
      if (!byLabel[si].emplace(model::FoldName(l.name.raw), map.scenes.size()).second) continue;
      // A scene ends just before the line of the next label that is kept.
      map.scenes.back().endLine = l.pos.line;
      Scene sc;
      sc.id = s.name + "#" + l.name.text;
      sc.script = si;
      sc.label = l.name.text;
      sc.line = l.pos.line;
      map.scenes.push_back(sc);
    }
    map.scenes.back().endLine = INT_MAX;
    // The scenes point into the game's own text lines, so the Game must outlive the map and its
    // texts must not move.
    for (const model::TextLine &t : s.index.texts) map.scenes[SceneOf(si, t.pos.line)].texts.push_back(&t);
    Ends(si);
  }

  void Ends(size_t si) {
    auto statements = Statements(game.scripts[si].index);
    for (size_t i = firstScene[si]; i < map.scenes.size(); ++i) {
      Scene &sc = map.scenes[i];
      auto last = statements.lower_bound(sc.endLine);
      bool has = last != statements.begin() && (--last)->first > sc.line;
      // Scenes of later scripts are not added yet, so a next scene is always one of the same
      // script. Calling Ends after all scripts are in would let a script's last scene fall into
      // another script.
      bool next = i + 1 < map.scenes.size();
      if (!has) {
        sc.end = next ? Scene::FallsInto : Scene::RunsOff;
        continue;
      }
      sc.endAt = last->first;
      const std::string &what = last->second.second;
      // Only these commands stop the fall into the next scene; any other last statement, text
      // included, lets the scene run on.
      if (Is(what, {"&GOTO", "&GOTOTEXT", "&JUMP", "&JUMPTEXT", "&CJUMP", "&CJUMPTEXT"}))
        sc.end = Scene::Jumps;
      else if (Is(what, {"&END", "&ENDING"}))
        sc.end = Scene::Ends;
      else
        sc.end = next ? Scene::FallsInto : Scene::RunsOff;
    }
  }

  // An edge with the source position it is sorted by, which for a fall is not the edge's own line.
  struct Placed {
    int line, column;
    Edge edge;
  };

  void AddEdges(size_t si, std::vector<Placed> *out) {
    const GameScript &s = game.scripts[si];
    for (const model::LabelRef &r : s.index.labelRefs) {
      Edge e;
      e.from = SceneOf(si, r.pos.line);
      // A target that is not found goes into e.missing and e.to is not set; the edge stays in the
      // map to be reported.
      auto it = byLabel[si].find(model::FoldName(r.name.raw));
      if (it != byLabel[si].end())
        e.to = static_cast<long>(it->second);
      else
        e.missing = s.name + "#" + r.name.text;
      e.kind = model::ToString(r.kind);
      e.hasText = r.hasChoiceText, e.text = r.choiceText;
      e.hasCondition = r.hasCondition, e.condition = r.condition;
      e.line = r.pos.line;
      out->push_back({r.pos.line, r.pos.column, e});
    }
    for (const model::ScriptRef &r : s.index.scriptRefs) {
      Edge e;
      e.from = SceneOf(si, r.pos.line);
      auto target = byKey.find(ScenarioKey(r.script));
      if (target == byKey.end()) {
        e.missing = r.script + (r.hasLabel ? "#" + r.label : "");
      } else if (!r.hasLabel) {
        // Without a label the way leads to the script's beginning.
        e.to = static_cast<long>(firstScene[target->second]);
      } else {
        auto it = byLabel[target->second].find(LabelKey(r.label));
        if (it != byLabel[target->second].end())
          e.to = static_cast<long>(it->second);
        else
          e.missing = game.scripts[target->second].name + "#" + r.label;
      }
      e.kind = model::ToString(r.kind);
      e.hasText = r.hasChoiceText, e.text = r.choiceText;
      e.hasCondition = r.hasCondition, e.condition = r.condition;
      e.line = r.pos.line;
      out->push_back({r.pos.line, r.pos.column, e});
    }
    for (size_t i = firstScene[si]; i < map.scenes.size() && map.scenes[i].script == si; ++i) {
      // FallsInto is set only where a next scene of the same script exists, so i + 1 is valid.
      if (map.scenes[i].end != Scene::FallsInto) continue;
      Edge e;
      e.from = i;
      e.to = static_cast<long>(i + 1);
      e.kind = "next";
      e.line = map.scenes[i].endAt;
      // Placed at the next label's line, behind everything on it, the fall sorts after the ways
      // written inside the scene.
      out->push_back({map.scenes[i + 1].line, INT_MAX, e});
    }
  }

  void Reach(const std::vector<std::vector<size_t>> &out) {
    std::vector<size_t> todo;
    for (size_t e : game.entries) todo.push_back(firstScene[e]);
    while (!todo.empty()) {
      size_t n = todo.back();
      todo.pop_back();
      // A scene can be waiting more than once, so it is checked when taken out; this also ends
      // loops.
      if (map.scenes[n].reached) continue;
      map.scenes[n].reached = true;
      todo.insert(todo.end(), out[n].begin(), out[n].end());
    }
  }

  std::vector<std::vector<size_t>> Out() const {
    std::vector<std::vector<size_t>> out(map.scenes.size());
    for (const Edge &e : map.edges)
      if (e.to >= 0) out[e.from].push_back(static_cast<size_t>(e.to));
    for (auto &o : out) {
      // Two choices leading to the same scene become one way here, so Routes does not count the
      // same path twice.
      std::sort(o.begin(), o.end());
      o.erase(std::unique(o.begin(), o.end()), o.end());
    }
    return out;
  }

  // Groups of scenes that can reach one another (strongly connected), by
  // Tarjan's walk, written without recursion so long chains cannot exhaust
  // the stack.
  void Cycles(const std::vector<std::vector<size_t>> &out) {
    size_t n = map.scenes.size(), counter = 0;
    // SIZE_MAX marks a scene not visited yet. low is the smallest index known to be reachable
    // among scenes still on the stack.
    std::vector<size_t> index(n, SIZE_MAX), low(n, 0), stack;
    std::vector<bool> on(n, false);
    for (size_t root = 0; root < n; ++root) {
      if (index[root] != SIZE_MAX) continue;
      // Each entry is a scene and the position of its next successor to try, which is what a
      // recursive call would keep.
      std::vector<std::pair<size_t, size_t>> walk{{root, 0}};
      index[root] = low[root] = counter++;
      stack.push_back(root);
      on[root] = true;
      while (!walk.empty()) {
        // next refers into walk, so it must not be used after the push_back below, which may move
        // the entries.
        size_t v = walk.back().first, &next = walk.back().second;
        if (next < out[v].size()) {
          size_t w = out[v][next++];
          if (index[w] == SIZE_MAX) {
            index[w] = low[w] = counter++;
            stack.push_back(w);
            on[w] = true;
            walk.push_back({w, 0});
          } else if (on[w]) {
            // A scene off the stack belongs to a finished group and must not lower this one.
            low[v] = std::min(low[v], index[w]);
          }
          continue;
        }
        walk.pop_back();
        // Hands the result to the scene that led here, as a return from recursion would.
        if (!walk.empty()) low[walk.back().first] = std::min(low[walk.back().first], low[v]);
        // Only the first scene visited of a group keeps low equal to index, and the group is then
        // everything above it on the stack. For 0 to 1, 1 to 2 and 2 to 1, scene 2 gets low 1, so
        // scene 1 closes the group {1, 2} and 0 is left alone.
        if (low[v] != index[v]) continue;
        std::vector<size_t> group;
        size_t w;
        do {
          w = stack.back();
          stack.pop_back();
          on[w] = false;
          group.push_back(w);
        } while (w != v);
        // A scene alone is a cycle only if it leads to itself.
        bool self = std::count(out[v].begin(), out[v].end(), v) > 0;
        if (group.size() > 1 || self) {
          std::sort(group.begin(), group.end());
          map.cycles.push_back(group);
        }
      }
    }
    std::sort(map.cycles.begin(), map.cycles.end());
  }

  // Ways from an entry to an ending without a scene twice, counted up to
  // kMaxRoutes; the walk itself is bounded too, since a game full of loops
  // has far more partial ways than routes.
  void Routes(const std::vector<std::vector<size_t>> &out) {
    std::vector<bool> onPath(map.scenes.size(), false);
    std::vector<size_t> path;
    size_t steps = 0;
    const size_t kMaxSteps = 2000000;
    std::function<void(size_t)> walk = [&](size_t n) {
      // Once capped, every pending call returns at once. Both early returns come before the push,
      // so path and onPath stay balanced.
      if (map.routesCapped) return;
      if (++steps > kMaxSteps) {
        map.routesCapped = true;
        return;
      }
      path.push_back(n);
      onPath[n] = true;
      const Scene &sc = map.scenes[n];
      if (sc.end == Scene::Ends || sc.end == Scene::RunsOff) {
        // The cap is set by the first route too many, so a game with exactly kMaxRoutes routes is
        // not marked by this test.
        if (map.routes == kMaxRoutes) {
          map.routesCapped = true;
        } else {
          ++map.routes;
          if (map.someRoutes.size() < kListedRoutes) map.someRoutes.push_back(path);
        }
      }
      // An ending scene is followed as well, since a choice or guarded jump inside it may lead
      // elsewhere.
      for (size_t w : out[n])
        if (!onPath[w]) walk(w);
      // Unmarked again so that other routes may pass through this scene.
      onPath[n] = false;
      path.pop_back();
    };
    for (size_t e : game.entries) walk(firstScene[e]);
  }
};
}  // namespace

const char *ToString(Scene::End end) {
  switch (end) {
    case Scene::Jumps: return "jump";
    case Scene::Ends: return "end";
    case Scene::FallsInto: return "falls-into";
    case Scene::RunsOff: return "runs-off";
  }
  return "";
}

std::string ShownText(const model::TextLine &t) {
  std::string s;
  for (const std::string &p : t.pieces) s += p;
  // Line breaks become spaces so the text shows on one line.
  std::replace(s.begin(), s.end(), '\n', ' ');
  return s;
}

size_t CountCharacters(const std::string &utf8) {
  // Bytes of the form 10xxxxxx continue a UTF-8 character and are skipped: a three-byte kana
  // followed by a line break counts as 1.
  size_t n = 0;
  for (unsigned char c : utf8)
    if ((c & 0xC0) != 0x80 && c != '\n') ++n;
  return n;
}

RouteMap BuildRouteMap(const Game &game) {
  Builder b(game);
  // If two script names give the same key, emplace keeps the first.
  for (size_t i = 0; i < game.scripts.size(); ++i) b.byKey.emplace(ScenarioKey(game.scripts[i].name), i);
  for (size_t i = 0; i < game.scripts.size(); ++i) b.AddScenes(i);
  for (size_t i = 0; i < game.scripts.size(); ++i) {
    std::vector<Builder::Placed> placed;
    b.AddEdges(i, &placed);
    // AddEdges pushes by kind of way; sorting restores the order of the source, and stability
    // keeps ties in the order pushed.
    std::stable_sort(placed.begin(), placed.end(), [](const Builder::Placed &x, const Builder::Placed &y) {
      return x.line != y.line ? x.line < y.line : x.column < y.column;
    });
    for (Builder::Placed &p : placed) b.map.edges.push_back(std::move(p.edge));
  }
  auto out = b.Out();
  b.Reach(out);
  b.Cycles(out);
  b.Routes(out);
  // A member is not moved by a plain return, so without std::move the whole map would be copied.
  return std::move(b.map);
}

}  // namespace tool
