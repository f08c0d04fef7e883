// The route map written out: as JSON data, as the analysis a writer reads,
// as Graphviz DOT and as a Mermaid flowchart.
#include <algorithm>
#include <cctype>
#include <cstdio>

#include "graph.h"
#include "i18n.h"

namespace tool {
namespace {
// A jump's kind as the script writes the command ("&GOTO"): the same in
// every language, where the fixed lower-case kind is for machines.
std::string CommandName(const std::string &kind) {
  std::string out = "&";
  // toupper is undefined for negative values, which a plain char can have, hence the detour
  // through unsigned char.
  for (char c : kind) out += static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return out;
}

using nlohmann::ordered_json;

const GameScript &ScriptOf(const RouteMap &m, const Scene &s) { return m.game->scripts[s.script]; }

// Gives "speaker: text", or the text alone for a line without a speaker. A scene without text
// lines gives an empty string, which NodeLabel and RouteMapJson treat as no text.
std::string FirstText(const Scene &s) {
  if (s.texts.empty()) return "";
  const model::TextLine &t = *s.texts.front();
  return (t.hasSpeaker ? t.speaker + ": " : "") + ShownText(t);
}

// At most max characters, with an ellipsis when cut.
std::string Cut(const std::string &utf8, size_t max) {
  size_t n = 0;
  for (size_t i = 0; i < utf8.size(); ++i) {
    // Continuation bytes of UTF-8 have the form 10xxxxxx and are not counted, so i is at the start
    // of a character whenever a cut is made and none is split.
    if ((static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) continue;
    // The cut happens on meeting character max + 1: with max 24, a text of 24 characters comes
    // back whole, and one of 25 becomes 24 and the ellipsis.
    if (n++ == max) return utf8.substr(0, i) + "…";
  }
  return utf8;
}

std::string Where(const RouteMap &m, const Edge &e) {
  return m.game->scripts[m.scenes[e.from].script].path + ":" + std::to_string(e.line + 1);
}

// Decides what the analysis counts and lists. The JSON nodes and the drawings hold every scene, so
// they can show more nodes than the analysis has scenes.
bool Listed(const Scene &s) {
  // A beginning with nothing in it (a script that starts at its first
  // label) is only the script's entry point, not a scene of its own.
  return !s.label.empty() || s.endAt >= 0 || !s.texts.empty();
}

std::vector<std::string> Ids(const RouteMap &m, const std::vector<size_t> &scenes) {
  std::vector<std::string> ids;
  for (size_t s : scenes) ids.push_back(m.scenes[s].id);
  return ids;
}

// The vectors hold indexes into the map's scenes, and unreachedScripts into the game's scripts. A
// scene that runs off its script's end is in both open and endings.
struct Facts {
  std::vector<size_t> unreachedScenes, open, endings;
  std::vector<size_t> unreachedScripts;
  size_t choices = 0, choicePoints = 0;
};

// Shared by RouteMapJson and AnalysisText, so both report the same findings.
Facts Analyse(const RouteMap &m) {
  Facts f;
  std::vector<bool> scriptReached(m.game->scripts.size(), false);
  // One reached scene makes its script reached. Empty beginnings count here although they are not
  // listed below, since a script may be entered through one.
  for (const Scene &s : m.scenes) scriptReached[s.script] = scriptReached[s.script] || s.reached;
  for (size_t i = 0; i < m.game->scripts.size(); ++i)
    if (!scriptReached[i]) f.unreachedScripts.push_back(i);
  for (size_t i = 0; i < m.scenes.size(); ++i) {
    const Scene &s = m.scenes[i];
    if (!Listed(s)) continue;
    // Scenes of a script that is wholly unreached are left out: the script itself is reported
    // instead of each of its scenes.
    if (!s.reached && scriptReached[s.script]) f.unreachedScenes.push_back(i);
    if (s.end == Scene::FallsInto || s.end == Scene::RunsOff) f.open.push_back(i);
    if (s.end == Scene::Ends || s.end == Scene::RunsOff) f.endings.push_back(i);
  }
  std::set<std::pair<size_t, int>> points;  // a jump list is one line of one scene
  for (const Edge &e : m.edges)
    if (e.choice()) {
      ++f.choices;
      // A jump list with three choices adds three to choices but only one point, because its edges
      // share scene and line.
      points.insert({e.from, e.line});
    }
  f.choicePoints = points.size();
  return f;
}

// A quoted attribute value: Graphviz reads \\ as one backslash and \n as a
// line break there.
std::string Quote(const std::string &s) {
  std::string out = "\"";
  for (char c : s) {
    // A backslash typed in a script is doubled and so shows as itself, while a real line break
    // becomes \n below and breaks the label.
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  return out + "\"";
}

// A choice "Go" under the condition "f=1" gives "Go [f=1]", a condition alone "[f=1]". With
// neither the result is empty, and callers leave the label out. The choice's text is not
// shortened, as the HTML page checks that it finds the whole text on the arrow.
std::string EdgeLabel(const Edge &e) {
  std::string label = e.hasText ? e.text : "";
  if (e.hasCondition) label += (label.empty() ? "" : " ") + std::string("[") + e.condition + "]";
  return label;
}

// A beginning has no label, so the script's name heads its box. The 24 characters of the second
// line include the speaker's name.
std::string NodeLabel(const Scene &s, const GameScript &g) {
  std::string head = s.label.empty() ? g.name : s.label;
  std::string text = Cut(FirstText(s), 24);
  return text.empty() ? head : head + "\n" + text;
}
}  // namespace

// Replaces the map's indexes by names and ids and its zero-based lines by one-based ones; whatever
// is absent becomes null. kScript reads nodes and edges by these keys, so renaming one means
// changing the page as well.
ordered_json RouteMapJson(const RouteMap &m) {
  ordered_json scripts = ordered_json::array(), nodes = ordered_json::array(), edges = ordered_json::array();
  Facts f = Analyse(m);
  for (size_t i = 0; i < m.game->scripts.size(); ++i) {
    const GameScript &g = m.game->scripts[i];
    // Counting, rather than expecting a single match, also copes with an entry that was named
    // twice.
    bool entry = std::count(m.game->entries.begin(), m.game->entries.end(), i) > 0;
    bool reached = !std::count(f.unreachedScripts.begin(), f.unreachedScripts.end(), i);
    scripts.push_back({{"name", g.name}, {"path", g.path}, {"entry", entry}, {"reached", reached}, {"errors", g.errors}});
  }
  for (const Scene &s : m.scenes) {
    const GameScript &g = ScriptOf(m, s);
    ordered_json lines = ordered_json::array();
    for (const model::TextLine *t : s.texts)
      lines.push_back({{"file", g.path},
                       {"line", t->pos.line + 1},
                       {"speaker", t->hasSpeaker ? ordered_json(t->speaker) : ordered_json(nullptr)},
                       {"voice", t->hasVoice ? ordered_json(t->voice) : ordered_json(nullptr)},
                       {"text", ShownText(*t)}});
    std::string first = FirstText(s);
    nodes.push_back({{"id", s.id},
                     {"script", g.name},
                     {"label", s.label.empty() ? ordered_json(nullptr) : ordered_json(s.label)},
                     {"line", s.line < 0 ? ordered_json(nullptr) : ordered_json(s.line + 1)},
                     {"firstText", first.empty() ? ordered_json(nullptr) : ordered_json(first)},
                     {"end", ToString(s.end)},
                     {"reached", s.reached},
                     {"lines", lines}});
  }
  for (const Edge &e : m.edges)
    edges.push_back({{"from", m.scenes[e.from].id},
                     {"to", e.to >= 0 ? ordered_json(m.scenes[static_cast<size_t>(e.to)].id) : ordered_json(nullptr)},
                     {"missing", e.to >= 0 ? ordered_json(nullptr) : ordered_json(e.missing)},
                     {"kind", e.kind},
                     {"text", e.hasText ? ordered_json(e.text) : ordered_json(nullptr)},
                     {"condition", e.hasCondition ? ordered_json(e.condition) : ordered_json(nullptr)},
                     {"file", ScriptOf(m, m.scenes[e.from]).path},
                     {"line", e.line >= 0 ? ordered_json(e.line + 1) : ordered_json(nullptr)}});
  ordered_json open = ordered_json::array(), missing = ordered_json::array();
  for (size_t i : f.open) open.push_back({{"id", m.scenes[i].id}, {"end", ToString(m.scenes[i].end)}});
  // There is one record for each jump, so a target named by two jumps appears twice, where the
  // drawings show a single node.
  for (const Edge &e : m.edges)
    if (e.to < 0) missing.push_back({{"from", m.scenes[e.from].id}, {"target", e.missing}});
  ordered_json unreachedScripts = ordered_json::array(), routes = ordered_json::array();
  for (size_t i : f.unreachedScripts) unreachedScripts.push_back(m.game->scripts[i].name);
  for (const auto &r : m.someRoutes) routes.push_back(Ids(m, r));
  ordered_json cycles = ordered_json::array();
  for (const auto &c : m.cycles) cycles.push_back(Ids(m, c));
  // When capped is true, count is only where the counting stopped, not the number of routes.
  ordered_json analysis = {{"unreachableScripts", unreachedScripts},
                           {"unreachableScenes", Ids(m, f.unreachedScenes)},
                           {"withoutJumpOrEnd", open},
                           {"missingTargets", missing},
                           {"choices", f.choices},
                           {"choicePoints", f.choicePoints},
                           {"endings", Ids(m, f.endings)},
                           {"routes", {{"count", m.routes}, {"capped", m.routesCapped}, {"listed", routes}}},
                           {"cycles", cycles}};
  return {{"version", 1}, {"scripts", scripts}, {"nodes", nodes}, {"edges", edges}, {"analysis", analysis}};
}

// Turns the findings of Analyse into lines in the tool's language. RunGraph prints the result and
// ToHtml shows it in the page's side panel.
std::string AnalysisText(const RouteMap &m) {
  Facts f = Analyse(m);
  std::string out;
  auto line = [&](const std::string &s) { out += s + "\n"; };
  // A beginning has no label line to point to, so its place is the script's path alone.
  auto place = [&](const Scene &s) {
    const GameScript &g = ScriptOf(m, s);
    return s.line < 0 ? g.path : g.path + ":" + std::to_string(s.line + 1);
  };
  size_t scenes = 0;
  // Listed gives true or false, which adds 1 or 0.
  for (const Scene &s : m.scenes) scenes += Listed(s);
  line(tr("{1} scripts, {2} scenes, {3} choices at {4} choice points, {5} endings", m.game->scripts.size(), scenes,
          f.choices, f.choicePoints, f.endings.size()));
  // The titles arrive untranslated, marked with N_ so that they are collected for translation, and
  // tr translates the one that is chosen. Each "none" variant is a full text of its own, not one
  // pieced together.
  auto heading = [&](const char *title, const char *none, bool empty) { line(empty ? tr(none) : tr(title)); };
  heading(N_("unreachable scripts:"), N_("unreachable scripts: none"), f.unreachedScripts.empty());
  for (size_t i : f.unreachedScripts) line("  " + m.game->scripts[i].path);
  heading(N_("unreachable scenes:"), N_("unreachable scenes: none"), f.unreachedScenes.empty());
  for (size_t i : f.unreachedScenes) line("  " + m.scenes[i].id + " (" + place(m.scenes[i]) + ")");
  heading(N_("scenes that end without a jump or an end:"), N_("scenes that end without a jump or an end: none"),
          f.open.empty());
  for (size_t i : f.open) {
    const Scene &s = m.scenes[i];
    // Relies on the scenes of a script standing next to each other in line order: the scene fallen
    // into is the one at i + 1, so a scene with FallsInto must never be the last in the vector.
    std::string how =
        s.end == Scene::FallsInto ? tr("falls into {1}", m.scenes[i + 1].id) : tr("runs off the end of the script");
    line("  " + s.id + " (" + place(s) + "): " + how);
  }
  // This heading waits for the first jump without a target. Unlike the other sections, this one
  // prints nothing when there is none.
  bool anyMissing = false;
  for (const Edge &e : m.edges)
    if (e.to < 0) {
      if (!anyMissing) line(tr("jumps to nothing:"));
      anyMissing = true;
      line(tr("  {1}: {2} to {3}", Where(m, e), CommandName(e.kind), e.missing));
    }
  heading(N_("endings:"), N_("endings: none"), f.endings.empty());
  for (size_t i : f.endings)
    line(m.scenes[i].reached ? tr("  {1} ({2})", m.scenes[i].id, place(m.scenes[i]))
                             : tr("  {1} ({2}), never reached", m.scenes[i].id, place(m.scenes[i])));
  line(m.routesCapped ? tr("routes from the entry scripts to an ending: {1} (counting stopped; there are more)", m.routes)
                      : tr("routes from the entry scripts to an ending: {1}", m.routes));
  heading(N_("loops:"), N_("loops: none"), m.cycles.empty());
  for (const auto &c : m.cycles) {
    std::string s;
    for (const std::string &id : Ids(m, c)) s += (s.empty() ? "" : ", ") + id;
    line("  " + s);
  }
  return out;
}

// Graphviz keeps node names byte for byte, so a name ending in a backslash
// could not be written at all: nodes are named by number, and the scene's
// id and label go into attributes, which Graphviz unescapes.
std::string ToDot(const RouteMap &m) {
  // The graph is written in three steps: a cluster of scenes for each script, a node for each
  // missing target, then the edges, which use the names given in the first two.
  std::string out =
      "digraph routes {\n"
      "  graph [rankdir=TB, fontname=\"Noto Sans CJK JP\", compound=true];\n"
      "  node [shape=box, style=\"rounded,filled\", fillcolor=white, fontname=\"Noto Sans CJK JP\", fontsize=11];\n"
      "  edge [fontname=\"Noto Sans CJK JP\", fontsize=10];\n";
  for (size_t si = 0; si < m.game->scripts.size(); ++si) {
    const GameScript &g = m.game->scripts[si];
    // Graphviz draws a frame around a subgraph only when its name begins with "cluster", so the
    // prefix has to stay.
    out += "  subgraph cluster_" + std::to_string(si) + " {\n    label=" + Quote(g.name) + ";\n";
    for (size_t i = 0; i < m.scenes.size(); ++i) {
      const Scene &s = m.scenes[i];
      if (s.script != si) continue;
      // Graphviz copies the id into the SVG element, which is how the HTML page finds a scene's
      // drawing.
      std::string attrs = "id=" + Quote(s.id) + ", label=" + Quote(NodeLabel(s, g));
      if (s.label.empty()) attrs += ", shape=folder";
      if (!s.reached) attrs += ", fillcolor=\"#eeeeee\"";
      // A scene that ends the game gets a double border.
      if (s.end == Scene::Ends) attrs += ", peripheries=2";
      // Red: the scene stops at the script's end without saying so.
      attrs += s.end == Scene::RunsOff ? ", color=red" : !s.reached ? ", color=gray" : "";
      // The number is the scene's index in the whole map, not within its script, so the edges can
      // name it from their from and to.
      out += "    n" + std::to_string(i) + " [" + attrs + "];\n";
    }
    out += "  }\n";
  }
  // Each missing target gets one node, however many jumps name it: three jumps to the same label
  // give one red box with three arrows.
  std::map<std::string, std::string> missing;
  for (const Edge &e : m.edges)
    if (e.to < 0 && !missing.count(e.missing)) {
      // The size is read before the entry is added, so the names run m0, m1 and so on.
      std::string name = "m" + std::to_string(missing.size());
      missing[e.missing] = name;
      out += "  " + name + " [id=" + Quote(e.missing) + ", label=" + Quote(e.missing + "\n(missing)") +
             ", color=red, style=dashed];\n";
    }
  for (size_t i = 0; i < m.edges.size(); ++i) {
    const Edge &e = m.edges[i];
    std::string attrs = "id=\"edge" + std::to_string(i) + "\"";
    std::string label = EdgeLabel(e);
    if (!label.empty()) attrs += ", label=" + Quote(label);
    // Dotted means that the scene simply runs on into the next; dashed marks the jumps that depend
    // on a condition.
    if (e.kind == "next") attrs += ", style=dotted";
    if (e.kind == "if" || e.kind == "cjump" || e.kind == "cjumptext") attrs += ", style=dashed";
    // The loop above has entered every missing target, so this lookup always finds a name. An edge
    // without one would get an empty name and break the graph.
    std::string to = e.to >= 0 ? "n" + std::to_string(e.to) : missing[e.missing];
    out += "  n" + std::to_string(e.from) + " -> " + to + " [" + attrs + "];\n";
  }
  return out + "}\n";
}

std::string ToMermaid(const RouteMap &m) {
  // Mermaid ids are plain words; labels carry the names.
  auto id = [](size_t n) { return "n" + std::to_string(n); };
  // Labels are markup to Mermaid: characters it would read as syntax, an
  // entity or a tag go as its entity codes, so the text shows as written.
  auto text = [](std::string s) {
    std::string out;
    for (char c : s) {
      switch (c) {
        case '"': out += "#quot;"; break;
        case '#': out += "#35;"; break;
        case '&': out += "#amp;"; break;
        case '<': out += "#lt;"; break;
        case '>': out += "#gt;"; break;
        case '\n': out += "<br/>"; break;
        default: out += c;
      }
    }
    // The quotes around the label let it hold brackets and other signs that would otherwise end
    // the node's shape. A quote inside has already become an entity code above.
    return "\"" + out + "\"";
  };
  std::string out = "flowchart TD\n";
  for (size_t si = 0; si < m.game->scripts.size(); ++si) {
    const GameScript &g = m.game->scripts[si];
    out += "  subgraph s" + std::to_string(si) + " [" + text(g.name) + "]\n";
    // All scenes are gone through for each script, and each is written in the subgraph of its own
    // script under its index in the whole map.
    for (size_t i = 0; i < m.scenes.size(); ++i)
      if (m.scenes[i].script == si) out += "    " + id(i) + "[" + text(NodeLabel(m.scenes[i], g)) + "]\n";
    out += "  end\n";
  }
  std::map<std::string, std::string> missing;
  for (const Edge &e : m.edges)
    if (e.to < 0 && !missing.count(e.missing)) {
      std::string mid = "m" + std::to_string(missing.size());
      missing[e.missing] = mid;
      out += "  " + mid + "[" + text(e.missing + "\n(missing)") + "]\n";
    }
  for (const Edge &e : m.edges) {
    std::string label = EdgeLabel(e);
    std::string arrow = e.kind == "next" ? " -.-> " : " --> ";
    // An arrow's label stands between bars right after the arrow. An empty one is left out
    // together with its bars.
    if (!label.empty()) arrow = e.kind == "next" ? " -.->|" + text(label) + "| " : " -->|" + text(label) + "| ";
    out += "  " + id(e.from) + arrow + (e.to >= 0 ? id(static_cast<size_t>(e.to)) : missing[e.missing]) + "\n";
  }
  return out;
}

}  // namespace tool
