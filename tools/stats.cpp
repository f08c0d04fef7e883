// scenac stats: how long a game is, per script, per scene and per speaker:
// text lines, characters (each character one, full-width or not, as the
// player sees it; line breaks not counted), choices, voiced lines, and the
// reading time at a stated rate.
#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdio>
#include <map>

#include "graph.h"
#include "i18n.h"
#include "tool.h"

namespace tool {
namespace {
using nlohmann::ordered_json;

// Counts for one script, scene, speaker or the whole game. Add sees text lines alone, so choices
// stays 0 until StatsJson raises it from the route map's edges.
struct Tally {
  size_t lines = 0, characters = 0, choices = 0, voiced = 0;
  void Add(const model::TextLine &t) {
    ++lines;
    for (const std::string &p : t.pieces) characters += CountCharacters(p);
    voiced += t.hasVoice;
  }
};

// Scales by ten before rounding, which leaves one decimal: 1234 characters at 500 a minute give
// 24.68, rounded to 25, so 2.5. Very short texts come out as 0: 20 characters give 0.4, rounded to
// 0. The rate must not be zero.
double Minutes(size_t characters, int rate) { return std::round(characters * 10.0 / rate) / 10; }

// Keys keep the order they are added in, and Table takes its column order from it. Speaker rows
// pass choices as false, because a choice is credited to a scene and not to anyone speaking.
ordered_json Row(const char *key, const std::string &name, const Tally &t, int rate, bool choices = true) {
  ordered_json r = {{key, name}, {"lines", t.lines}, {"characters", t.characters}};
  if (choices) r["choices"] = t.choices;
  r["voiced"] = t.voiced;
  r["minutes"] = Minutes(t.characters, rate);
  return r;
}

size_t Width(const std::string &s) { return i18n::DisplayWidth(s); }

// Text already wider than the column is returned whole. The comparison comes first because the
// subtraction is unsigned and would wrap to a huge fill.
std::string Pad(const std::string &s, size_t width, bool right) {
  std::string fill(width > Width(s) ? width - Width(s) : 0, ' ');
  return right ? fill + s : s + fill;
}

// Floats get exactly one decimal, so 2.0 minutes prints as 2.0; whole counts print as JSON writes
// them.
std::string Number(const ordered_json &v) {
  if (v.is_number_float()) {
    char b[32];
    snprintf(b, sizeof b, "%.1f", v.get<double>());
    return b;
  }
  return v.dump();
}

// A column's heading in the user's language; the JSON keeps its keys.
std::string Heading(const std::string &key) {
  // The map holds untranslated words and tr runs at each lookup, so building it once does not fix
  // the language. An unknown key is shown as it stands.
  static const std::map<std::string, const char *> headings = {
      {"script", N_("script")}, {"scene", N_("scene")},       {"speaker", N_("speaker")},
      {"lines", N_("lines")},   {"characters", N_("characters")}, {"choices", N_("choices")},
      {"voiced", N_("voiced")}, {"minutes", N_("minutes")}};
  auto it = headings.find(key);
  return it == headings.end() ? key : tr(it->second);
}

// A row's name as the table shows it: the narrator's in the user's
// language (the JSON keeps one fixed name, marked "narration").
std::string RowName(const ordered_json &row, const char *key) {
  if (row.contains("narration")) return tr("(narration)");
  return row[key].get<std::string>();
}

// The first row decides the columns for all rows, so every row of one table must carry the same
// number fields. Flags such as "reached" are booleans and so get no column.
std::string Table(const char *title, const ordered_json &rows, const char *key) {
  // Needed before rows[0] is read; a kind with no rows also prints no heading.
  if (rows.empty()) return "";
  std::vector<std::string> columns;
  for (auto it = rows[0].begin(); it != rows[0].end(); ++it)
    if (it.key() != key && it.value().is_number()) columns.push_back(it.key());
  std::string heading = Heading(title);
  // The first column is as wide as its widest entry, heading included.
  size_t first = Width(heading);
  for (const auto &r : rows) first = std::max(first, Width(RowName(r, key)));
  std::string out = Pad(heading, first, false);
  for (const std::string &c : columns) out += "  " + Heading(c);
  out += "\n";
  for (const auto &r : rows) {
    out += Pad(RowName(r, key), first, false);
    // Numbers are set right under their heading: below "lines", five columns wide, 42 gets three
    // spaces of fill.
    for (const std::string &c : columns) out += "  " + Pad(Number(r[c]), Width(Heading(c)), true);
    out += "\n";
  }
  return out + "\n";
}

// Filled by the command-line parser through AddStatsSubcommand and read by RunStats, so they hold
// the user's values only after parsing.
int g_rate = 500;
bool g_json = false;
std::string g_output;
GameOptions g_game;

int RunStats() {
  Game game;
  if (int status = LoadGame(g_game, &game)) return status;
  RouteMap map = BuildRouteMap(game);
  ordered_json stats = StatsJson(map, {g_rate});
  std::string text = g_json ? stats.dump(2) + "\n" : StatsTable(stats);
  if (!WriteOutput(g_output.empty() ? "-" : g_output, text)) return FileError("cannot write", g_output);
  // Checked after writing: the figures are still printed for a game with script errors, and only
  // the exit status tells of them.
  for (const GameScript &s : game.scripts)
    if (s.errors) return EXIT_FAULT;
  return EXIT_CLEAN;
}
}  // namespace

// Fills all tallies first, text lines and then choices, and only then builds rows. The map's game
// pointer must be valid, since script names are read through it.
ordered_json StatsJson(const RouteMap &map, const StatsOptions &o) {
  std::vector<Tally> scripts(map.game->scripts.size()), scenes(map.scenes.size());
  std::map<std::string, Tally> speakers;
  Tally narration, total;
  for (size_t i = 0; i < map.scenes.size(); ++i)
    for (const model::TextLine *t : map.scenes[i].texts) {
      // Each line goes into four tallies: its scene, its script, its speaker or the narration, and
      // the total. The speaker rows with the narration therefore add up to the total's lines.
      scenes[i].Add(*t);
      scripts[map.scenes[i].script].Add(*t);
      (t->hasSpeaker ? speakers[t->speaker] : narration).Add(*t);
      total.Add(*t);
    }
  // Each choice edge counts as one, credited to the scene it leaves.
  for (const Edge &e : map.edges)
    if (e.choice()) {
      ++scenes[e.from].choices;
      ++scripts[map.scenes[e.from].script].choices;
      ++total.choices;
    }
  ordered_json s = ordered_json::array(), c = ordered_json::array(), p = ordered_json::array();
  for (size_t i = 0; i < scripts.size(); ++i) s.push_back(Row("script", map.game->scripts[i].name, scripts[i], o.rate));
  for (size_t i = 0; i < map.scenes.size(); ++i) {
    const Scene &sc = map.scenes[i];
    // A beginning with no text and no choice is only where the script starts.
    if (sc.label.empty() && !scenes[i].lines && !scenes[i].choices) continue;
    ordered_json r = Row("scene", sc.id, scenes[i], o.rate);
    r["reached"] = sc.reached;
    c.push_back(r);
  }
  // The map yields speakers in the byte order of their names; narration follows last, and only if
  // there is some.
  for (const auto &sp : speakers) p.push_back(Row("speaker", sp.first, sp.second, o.rate, false));
  if (narration.lines) {
    ordered_json r = Row("speaker", "(narration)", narration, o.rate, false);
    // Marks the row so that RowName can translate its name, and tells it from a speaker who
    // happens to have the same name.
    r["narration"] = true;
    p.push_back(r);
  }
  // Built by Row to share its fields; the empty name it needs there is then dropped.
  ordered_json all = Row("game", "", total, o.rate);
  all.erase("game");
  return {{"version", 1}, {"charactersPerMinute", o.rate}, {"total", all}, {"scripts", s}, {"scenes", c},
          {"speakers", p}};
}

// Works from the finished JSON and not from the tallies, so both outputs show the same figures.
std::string StatsTable(const ordered_json &stats) {
  std::string out = Table("script", stats["scripts"], "script") + Table("scene", stats["scenes"], "scene") +
                    Table("speaker", stats["speakers"], "speaker");
  const ordered_json &t = stats["total"];
  return out +
         tr("total: {1} lines, {2} characters, {3} choices, {4} voiced lines, {5} minutes at {6} characters a minute",
            t["lines"].get<size_t>(), t["characters"].get<size_t>(), t["choices"].get<size_t>(),
            t["voiced"].get<size_t>(), Number(t["minutes"]), stats["charactersPerMinute"].get<int>()) +
         "\n";
}

// Options are bound to the globals above. The positive-number check keeps zero from reaching the
// division in Minutes.
Subcommand AddStatsSubcommand(CLI::App &app) {
  CLI::App *cmd = app.add_subcommand(
      "stats",
      tr("How long a game is: text lines, characters, choices, voiced lines and reading time per script, scene and speaker"));
  AddGameOptions(cmd, &g_game);
  cmd->add_option("--rate", g_rate, tr("Characters read a minute, for the reading time"))
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  cmd->add_flag("--json", g_json, tr("Print JSON instead of tables"));
  cmd->add_option("-o,--output", g_output, tr("Write to this file instead of standard output"));
  return {cmd, RunStats};
}

}  // namespace tool
