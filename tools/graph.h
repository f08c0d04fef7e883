// The route map and statistics of a game: every script compiled once through
// the library, and what the compile model says about it (labels, jumps,
// choices, text) turned into scenes and the ways between them. Nothing here
// reads a script's text: what is shown is what the compile saw.
#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "play.h"
#include "model/model.h"

namespace tool {

// A script of the game, as the engine names it (relative to the game's
// root, "/" between folders), with its compile's index.
struct GameScript {
  std::string name;  // UTF-8
  std::string path;  // as opened
  model::ScriptIndex index;
  int errors = 0;
};

struct Game {
  std::vector<GameScript> scripts;
  std::vector<size_t> entries;  // scripts the game starts with
};

// Where the game comes from: a project (its folder or its scenac.json), the
// project of the current folder when nothing is given, or script files.
struct GameOptions {
  std::vector<std::string> inputs;
  std::vector<std::string> entries;  // overrides the project's; default for scripts: the first given
  std::string macro;
  std::string encoding = "auto";
};
void AddGameOptions(CLI::App *cmd, GameOptions *o);
// Compiles every script of the game; script errors are printed on standard
// error and counted in each GameScript. Returns EXIT_CLEAN, or the status of
// a usage or file error (printed).
int LoadGame(const GameOptions &o, Game *game);
// What a text line shows, its pieces joined (line breaks as spaces).
std::string ShownText(const model::TextLine &t);
// Characters as the player counts them: every character one, full-width or not.
size_t CountCharacters(const std::string &utf8);

// A scene: the lines from a label to the next one, or a script's lines
// before its first label (its beginning, label empty).
struct Scene {
  std::string id;  // "script" for a beginning, "script#label" for a label
  size_t script = 0;
  std::string label;     // UTF-8; "" for the beginning
  int line = -1;         // zero-based line of the label; -1 for the beginning
  int endLine = 0;       // one past the scene's last line
  enum End { Jumps, Ends, FallsInto, RunsOff } end = RunsOff;
  int endAt = -1;                              // the line of its last statement
  std::vector<const model::TextLine *> texts;  // in line order
  bool reached = false;
};

struct Edge {
  size_t from = 0;
  long to = -1;         // scene index; -1: the target is in no script of the game
  std::string missing;  // the target named, when to is -1
  std::string kind;     // goto, if, jump, cjump, gototext, jumptext, cjumptext, next
  bool hasText = false, hasCondition = false;
  std::string text, condition;  // a choice's text; the condition as written
  int line = -1;                // zero-based line of the jump in the from scene's script
  bool choice() const { return hasText; }
};

struct RouteMap {
  const Game *game = nullptr;
  std::vector<Scene> scenes;
  std::vector<Edge> edges;
  std::vector<std::vector<size_t>> cycles;  // scenes that reach one another, each group in scene order
  size_t routes = 0;                        // ways from an entry to an ending, no scene twice
  bool routesCapped = false;                // there are more than kMaxRoutes
  std::vector<std::vector<size_t>> someRoutes;
};
const size_t kMaxRoutes = 10000;
const size_t kListedRoutes = 50;

RouteMap BuildRouteMap(const Game &game);
const char *ToString(Scene::End end);
// The route map as data: scripts, nodes with their lines, edges, analysis.
nlohmann::ordered_json RouteMapJson(const RouteMap &map);
// The analysis a writer reads: what nothing reaches, scenes without a jump
// or an end, choices, endings, routes, loops.
std::string AnalysisText(const RouteMap &map);

std::string ToDot(const RouteMap &map);
std::string ToMermaid(const RouteMap &map);
// SVG drawn by Graphviz's dot program; false with *error when it cannot run.
bool ToSvg(const std::string &dot, std::string *svg, std::string *error);
// One self-contained page: the SVG, pan and zoom, search, each scene's
// lines, and the statistics as bar charts.
std::string ToHtml(const RouteMap &map, const std::string &svg, const nlohmann::ordered_json &stats);

// Statistics per script, per scene and per speaker.
struct StatsOptions {
  int rate = 500;  // characters read a minute
};
nlohmann::ordered_json StatsJson(const RouteMap &map, const StatsOptions &o);
std::string StatsTable(const nlohmann::ordered_json &stats);

Subcommand AddGraphSubcommand(CLI::App &app);
Subcommand AddStatsSubcommand(CLI::App &app);

}  // namespace tool
