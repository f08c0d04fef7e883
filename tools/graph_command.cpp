// scenac graph: the route map of a script or a whole game, with its analysis.
#include <CLI/CLI.hpp>
#include <cstdio>

#include "graph.h"
#include "i18n.h"
#include "tool.h"

namespace tool {
namespace {
// CLI11 writes the parsed options into this one static object, and RunGraph, which takes no
// arguments, reads them back from it.
struct GraphOptions {
  GameOptions game;
  std::string format, output;
  bool quiet = false;
} g_graph;

// Only these five extensions choose a format: "map.htm" gives html, while "map.gv", "-" and an
// empty name all give dot.
std::string FormatOf(const std::string &output) {
  const std::pair<const char *, const char *> byExtension[] = {
      {".svg", "svg"}, {".html", "html"}, {".htm", "html"}, {".json", "json"}, {".mmd", "mermaid"}};
  for (const auto &e : byExtension)
    if (HasExtension(output, e.first)) return e.second;
  return "dot";
}

int RunGraph() {
  GraphOptions &o = g_graph;
  Game game;
  if (int status = LoadGame(o.game, &game)) return status;
  // This check comes before the map is built or anything is written, because writing the map over
  // a script would destroy the source it came from.
  for (const GameScript &s : game.scripts)
    if (!o.output.empty() && o.output != "-" && SameFile(o.output, s.path)) return RefuseSameFile(o.output, s.path, "script");
  // The map refers to game by pointer, so game has to stay alive and unchanged for as long as map
  // is used.
  RouteMap map = BuildRouteMap(game);
  std::string format = o.format.empty() ? FormatOf(o.output) : o.format, text;
  if (format == "json") {
    text = RouteMapJson(map).dump(2) + "\n";
  } else if (format == "mermaid") {
    text = ToMermaid(map);
  } else if (format == "dot") {
    text = ToDot(map);
  } else {
    // Both svg and html need Graphviz's dot. When it fails, the run stops here and no output is
    // written.
    std::string svg, error;
    if (!ToSvg(ToDot(map), &svg, &error)) return fprintf(stderr, "%s\n", tr("scenac: error: {1}", error).c_str()), EXIT_USAGE;
    text = format == "svg" ? svg : ToHtml(map, svg, StatsJson(map, StatsOptions()));
  }
  std::string output = o.output.empty() ? "-" : o.output;
  if (!WriteOutput(output, text)) return FileError("cannot write", output);
  // With the map on standard output the analysis moves to standard error, so a pipe receives only
  // the map.
  if (!o.quiet) fputs(AnalysisText(map).c_str(), output == "-" ? stderr : stdout);
  // A script with errors still gets its map and analysis written first; only the exit status tells
  // that the map may be incomplete.
  for (const GameScript &s : game.scripts)
    if (s.errors) return EXIT_FAULT;
  return EXIT_CLEAN;
}
}  // namespace

Subcommand AddGraphSubcommand(CLI::App &app) {
  CLI::App *cmd = app.add_subcommand(
      "graph",
      tr("The route map of a game or of scripts: scenes, jumps and choices, as DOT, SVG, HTML, JSON or Mermaid, with what nothing reaches, scenes without a jump or an end, endings, routes and loops"));
  AddGameOptions(cmd, &g_graph.game);
  cmd->add_option("--format", g_graph.format, tr("dot, svg, html, json or mermaid (default: from -o's extension, else dot)"))
      ->check(CLI::IsMember({"dot", "svg", "html", "json", "mermaid"}));
  cmd->add_option("-o,--output", g_graph.output,
                  tr("Write the map to this file (the analysis then goes to standard output, else to standard error)"));
  cmd->add_flag("-q,--quiet", g_graph.quiet, tr("Leave out the analysis"));
  return {cmd, RunGraph};
}

}  // namespace tool
