// The route map drawn: SVG from Graphviz's dot program (run directly, with
// an argument vector and the graph on its standard input, so no shell ever
// reads a name from a script), and one self-contained HTML page around it.
#include <cerrno>
#include <cstring>
#include <string>

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
// POSIX leaves it to the program to declare environ. ToSvg hands it to posix_spawnp so that dot
// inherits the tool's environment.
extern char **environ;
#endif

#include "graph.h"
#include "i18n.h"

namespace tool {

#ifndef _WIN32
namespace {
// Feeds input to the child's standard input while reading its standard
// output and error, so neither side waits on a full pipe.
bool Exchange(int in, int out, int err, const std::string &input, std::string *output, std::string *errors) {
  size_t sent = 0;
  // With nothing to write, closing the pipe at once gives the child its end of file. Here and
  // below, -1 marks a descriptor as closed.
  if (input.empty()) close(in), in = -1;
  fcntl(out, F_SETFL, O_NONBLOCK);
  fcntl(err, F_SETFL, O_NONBLOCK);
  // poll only promises room for some bytes. A blocking write of a large graph would wait until all
  // of it is taken, while the child may itself be waiting for its output to be read.
  if (in >= 0) fcntl(in, F_SETFL, O_NONBLOCK);
  char buffer[65536];
  // The loop ends when both outputs have reached their end, not when the input is sent, since the
  // child goes on writing after it has read everything.
  while (out >= 0 || err >= 0) {
    pollfd fds[3];
    int n = 0;
    // Only open descriptors are polled, so the array is rebuilt each round and n varies from one
    // to three.
    if (in >= 0) fds[n++] = {in, POLLOUT, 0};
    if (out >= 0) fds[n++] = {out, POLLIN, 0};
    if (err >= 0) fds[n++] = {err, POLLIN, 0};
    if (poll(fds, static_cast<nfds_t>(n), -1) < 0) {
      // A signal that interrupts the wait is no failure; the round simply starts again.
      if (errno == EINTR) continue;
      return false;
    }
    for (int i = 0; i < n; ++i) {
      // Hang-ups and errors show up in revents too, without being asked for. The write or read
      // below then meets them as an error or an end of file.
      if (!fds[i].revents) continue;
      int fd = fds[i].fd;
      if (fd == in) {
        // write may take only part of the rest; sent remembers how far it got, and the next round
        // goes on from there.
        ssize_t w = write(in, input.data() + sent, input.size() - sent);
        if (w > 0) sent += static_cast<size_t>(w);
        // A child that has stopped reading gives an error such as EPIPE. Treating the input as
        // fully sent closes the pipe, and the loop still collects what the child said on its
        // standard error.
        if (w < 0 && errno != EAGAIN && errno != EINTR) sent = input.size();
        // Closing the pipe is what tells dot that the graph is complete; without it dot would wait
        // for more input forever.
        if (sent == input.size()) close(in), in = -1;
        continue;
      }
      ssize_t r = read(fd, buffer, sizeof buffer);
      if (r > 0) {
        (fd == out ? output : errors)->append(buffer, static_cast<size_t>(r));
      } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
        // An end of file or a real read error closes this output. EAGAIN and EINTR leave it open
        // for another round.
        close(fd);
        (fd == out ? out : err) = -1;
      }
    }
  }
  // Still open only when the child closed both outputs before it had taken all of its input.
  if (in >= 0) close(in);
  return true;
}
}  // namespace

// Starts dot with three pipes as its standard streams, lets Exchange move the data, then collects
// the exit status. Output is appended to *svg, so the caller passes an empty string, and after a
// failure it may hold part of a drawing.
bool ToSvg(const std::string &dot, std::string *svg, std::string *error) {
  int in[2], out[2], err[2];
  if (pipe(in) || pipe(out) || pipe(err)) return *error = i18n::SystemError(errno), false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  // Once duplicated, the original descriptors are closed in the child. If it kept in[1], the write
  // end of its own input, it would never see the end of the graph.
  for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) posix_spawn_file_actions_addclose(&actions, fd);
  // The argument vector takes pointers to non-const char, hence arrays rather than string
  // literals.
  char prog[] = "dot", format[] = "-Tsvg";
  char *argv[] = {prog, format, nullptr};
  pid_t pid;
  // posix_spawnp returns the error number instead of setting errno, which is why the message below
  // is made from spawned.
  int spawned = posix_spawnp(&pid, "dot", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent gives up the child's ends. Holding out[1] or err[1] open would keep Exchange from
  // ever seeing the end of the output.
  close(in[0]), close(out[1]), close(err[1]);
  if (spawned != 0) {
    close(in[1]), close(out[0]), close(err[0]);
    *error = tr("cannot run Graphviz's dot (install the graphviz package): {1}", i18n::SystemError(spawned));
    return false;
  }
  // A dot that dies early must not end the tool through a broken pipe.
  void (*old)(int) = signal(SIGPIPE, SIG_IGN);
  std::string errors;
  bool ok = Exchange(in[1], out[0], err[0], dot, svg, &errors);
  signal(SIGPIPE, old);
  int status = 0;
  // Waiting collects the child even when Exchange failed, so no zombie process stays behind. A
  // signal only restarts the wait.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // WEXITSTATUS means something only after a normal exit, so a dot killed by a signal is caught by
  // WIFEXITED first.
  if (!ok || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    *error = errors.empty() ? std::string(tr("Graphviz's dot failed")) : tr("Graphviz's dot failed: {1}", errors);
    return false;
  }
  return true;
}
#endif  // Windows: graph_svg_win.cpp

namespace {
// For element text and for attributes in double quotes; a single quote passes unchanged, so the
// result does not belong in a single-quoted attribute. The bytes of a multibyte UTF-8 character
// never equal one of these four, so working byte by byte is enough.
std::string Escape(const std::string &s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// JSON inside a <script> element: "<" never appears raw, so no text of a
// script can close the element.
std::string ScriptJson(const nlohmann::ordered_json &j) {
  // The replace handler puts U+FFFD in place of invalid UTF-8, where the default handler would
  // throw and no page would be written.
  std::string dumped = j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace), out;
  for (char c : dumped) out += c == '<' ? std::string("\\u003c") : std::string(1, c);
  return out;
}

// The SVG element alone, without the XML prologue and document type.
std::string InlineSvg(const std::string &svg) {
  size_t at = svg.find("<svg");
  return at == std::string::npos ? svg : svg.substr(at);
}

// Each row must hold a number under value and, unless it has a "narration" key, a string under
// name. Bars are scaled to the largest value: with values 30 and 120 the widths are 25% and 100%.
std::string Bars(const char *title, const nlohmann::ordered_json &rows, const char *name, const char *value) {
  double max = 0;
  for (const auto &r : rows) max = std::max(max, r[value].get<double>());
  std::string out = "<h3>" + Escape(title) + "</h3>\n<table class=\"bars\">\n";
  for (const auto &r : rows) {
    double v = r[value].get<double>();
    // When every value is zero, or there are no rows, max stays 0 and the division is avoided.
    // Adding 0.5 rounds to the nearest percent.
    int width = max > 0 ? static_cast<int>(v * 100 / max + 0.5) : 0;
    // The mere presence of the key marks the narration row, whatever its value; its title comes
    // from the tool's language.
    std::string shown = r.contains("narration") ? tr("(narration)") : r[name].get<std::string>();
    out += "<tr><th>" + Escape(shown) + "</th><td><div class=\"bar\" style=\"width:" +
           std::to_string(width) + "%\"></div></td><td class=\"n\">" + std::to_string(static_cast<long>(v)) +
           "</td></tr>\n";
  }
  return out + "</table>\n";
}

// The ids belong to the elements ToHtml writes, and the classes match and selected are set by
// kScript. Graphviz draws plain shapes as polygon and rounded ones as path, so both are styled.
// The selfcheck element is hidden, but its text remains in the page.
const char *const kStyle = R"(
body { margin: 0; font-family: "Noto Sans CJK JP", sans-serif; display: grid; grid-template-columns: 1fr 22em;
  grid-template-rows: auto 1fr auto; height: 100vh; }
header { grid-column: 1 / 3; padding: .4em .8em; background: #334; color: white; display: flex; gap: .6em; align-items: center; }
header input { flex: 0 1 20em; }
#map { overflow: hidden; cursor: grab; background: #fafafa; position: relative; }
#map svg { width: 100%; height: 100%; }
#details { overflow: auto; padding: .6em; border-left: 1px solid #ccc; font-size: 90%; }
#details .line { margin: .3em 0; }
#details pre { white-space: pre-wrap; }
#details .where { color: #667; font-family: monospace; }
#stats { grid-column: 1 / 3; max-height: 30vh; overflow: auto; padding: 0 .8em; border-top: 1px solid #ccc; columns: 3 20em; }
#stats h3 { margin: .5em 0 .2em; font-size: 100%; }
table.bars { border-collapse: collapse; width: 100%; break-inside: avoid; }
table.bars th { text-align: left; font-weight: normal; white-space: nowrap; padding-right: .4em; }
table.bars td { width: 100%; }
table.bars td.n { width: auto; text-align: right; padding-left: .4em; }
.bar { background: #68a; height: .8em; }
g.node.match polygon, g.node.match path { stroke: #e60; stroke-width: 3; }
g.node.selected polygon, g.node.selected path { fill: #ffe9b0; }
g.node { cursor: pointer; }
#selfcheck { display: none; }
)";

const char *const kScript = R"(
(function () {
  var data = JSON.parse(document.getElementById('routes').textContent);
  var words = JSON.parse(document.getElementById('words').textContent);
  var map = document.getElementById('map'), svg = map.querySelector('svg');
  var byId = {};
  data.nodes.forEach(function (n) { byId[n.id] = n; });

  // Pan and zoom through the viewBox.
  var box = svg.viewBox.baseVal, start = null;
  function zoom(f, cx, cy) {
    var w = box.width * f, h = box.height * f;
    box.x = cx - (cx - box.x) * f; box.y = cy - (cy - box.y) * f; box.width = w; box.height = h;
  }
  function point(ev) {
    var r = svg.getBoundingClientRect();
    return { x: box.x + (ev.clientX - r.left) / r.width * box.width, y: box.y + (ev.clientY - r.top) / r.height * box.height };
  }
  map.addEventListener('wheel', function (ev) {
    ev.preventDefault();
    var p = point(ev);
    zoom(ev.deltaY > 0 ? 1.15 : 1 / 1.15, p.x, p.y);
  }, { passive: false });
  map.addEventListener('mousedown', function (ev) { start = { x: ev.clientX, y: ev.clientY, bx: box.x, by: box.y }; });
  window.addEventListener('mouseup', function () { start = null; });
  window.addEventListener('mousemove', function (ev) {
    if (!start) return;
    var r = svg.getBoundingClientRect();
    box.x = start.bx - (ev.clientX - start.x) / r.width * box.width;
    box.y = start.by - (ev.clientY - start.y) / r.height * box.height;
  });
  document.getElementById('zoomin').onclick = function () { zoom(1 / 1.3, box.x + box.width / 2, box.y + box.height / 2); };
  document.getElementById('zoomout').onclick = function () { zoom(1.3, box.x + box.width / 2, box.y + box.height / 2); };
  var home = { x: box.x, y: box.y, width: box.width, height: box.height };
  document.getElementById('reset').onclick = function () {
    box.x = home.x; box.y = home.y; box.width = home.width; box.height = home.height;
  };

  function element(id) { return document.getElementById(id); }
  function text(tag, cls, content) {
    var e = document.createElement(tag);
    if (cls) e.className = cls;
    e.textContent = content;
    return e;
  }
  function show(id) {
    var n = byId[id], panel = document.getElementById('details');
    if (!n) return;
    svg.querySelectorAll('g.node.selected').forEach(function (g) { g.classList.remove('selected'); });
    if (element(id)) element(id).classList.add('selected');
    panel.textContent = '';
    panel.appendChild(text('h2', '', n.label || n.script));
    panel.appendChild(text('div', 'where', n.script + (n.line ? ':' + n.line : '')));
    if (!n.reached) panel.appendChild(text('p', '', words.notReached));
    n.lines.forEach(function (l) {
      var d = document.createElement('div');
      d.className = 'line';
      d.appendChild(text('div', 'where', l.file + ':' + l.line + (l.voice ? '  ' + words.voice.replace('{1}', l.voice) : '')));
      d.appendChild(text('div', '', (l.speaker ? l.speaker + ' ' : '') + l.text));
      panel.appendChild(d);
    });
    if (!n.lines.length) panel.appendChild(text('p', '', words.noLines));
  }
  svg.addEventListener('click', function (ev) {
    var g = ev.target.closest('g.node');
    if (g) show(g.id);
  });

  document.getElementById('search').addEventListener('input', function (ev) {
    var q = ev.target.value.trim().toLowerCase(), found = [];
    data.nodes.forEach(function (n) {
      var hay = [n.id, n.firstText || ''].concat(n.lines.map(function (l) { return (l.speaker || '') + ' ' + l.text; }))
        .join('\n').toLowerCase();
      var hit = q !== '' && hay.indexOf(q) >= 0, e = element(n.id);
      if (e) e.classList.toggle('match', hit);
      if (hit) found.push(n.id);
    });
    document.getElementById('found').textContent = q === '' ? '' : words.found.replace('{1}', found.length);
    if (found.length === 1) show(found[0]);
  });

  // The page checks itself: every scene is drawn, every choice's arrow
  // carries its text. The result is written into the page for tests.
  var faults = [];
  data.nodes.forEach(function (n) { if (!element(n.id)) faults.push('no node ' + n.id); });
  var choices = 0;
  data.edges.forEach(function (e, i) {
    if (e.text === null) return;
    ++choices;
    var g = element('edge' + i);
    if (!g || g.textContent.indexOf(e.text) < 0) faults.push('edge ' + i + ' lacks ' + e.text);
  });
  document.getElementById('selfcheck').textContent =
    faults.length ? 'FAIL ' + faults.join('; ') : 'ok ' + data.nodes.length + ' nodes ' + choices + ' choices';
})();
)";
}  // namespace

// Puts the page together from a drawing made by ToSvg and statistics in the shape of StatsJson.
// The arrays "scripts", "speakers" and "scenes" must exist in stats, because operator[] on a const
// JSON object has no defined result for a missing key.
std::string ToHtml(const RouteMap &map, const std::string &svg, const nlohmann::ordered_json &stats) {
  // The page is named after the first entry script, or the first script when there are no entries.
  std::string title = map.game->scripts.empty() ? tr("route map")
                                                 : map.game->scripts[map.game->entries.empty() ? 0 : map.game->entries[0]].name;
  std::string page = "<!DOCTYPE html>\n<html lang=\"ja\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
                     Escape(tr("Route map: {1}", title)) + "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n";
  page += "<header><strong>" + Escape(tr("Route map")) + "</strong><input id=\"search\" type=\"search\" placeholder=\"" +
          Escape(tr("Search scenes and lines")) +
          "\"><span id=\"found\"></span><button id=\"zoomin\">+</button><button id=\"zoomout\">−</button><button "
          "id=\"reset\">" +
          Escape(tr("fit")) + "</button></header>\n";
  // The drawing goes in as markup, not escaped, so that the browser renders it and the script can
  // find its elements by id.
  page += "<div id=\"map\">" + InlineSvg(svg) + "</div>\n";
  // The analysis fills the panel until a scene is clicked; show() in kScript then empties the
  // panel.
  page += "<aside id=\"details\"><p>" + Escape(tr("Click a scene to see its lines.")) + "</p><pre>" +
          Escape(AnalysisText(map)) + "</pre></aside>\n";
  page += "<section id=\"stats\">\n";
  page += Bars(tr("Characters per script"), stats["scripts"], "script", "characters");
  page += Bars(tr("Lines per speaker"), stats["speakers"], "speaker", "lines");
  page += Bars(tr("Characters per speaker"), stats["speakers"], "speaker", "characters");
  page += Bars(tr("Characters per scene"), stats["scenes"], "scene", "characters");
  page += "</section>\n<pre id=\"selfcheck\"></pre>\n";
  page += "<script type=\"application/json\" id=\"routes\">" + ScriptJson(RouteMapJson(map)) + "</script>\n";
  // The page's own words, in the language of the tool that wrote it.
  nlohmann::ordered_json words = {{"notReached", tr("not reached from the entry scripts")},
                                  {"voice", tr("voice {1}")},
                                  {"noLines", tr("no text lines")},
                                  {"found", tr("{1} found")}};
  // These texts keep their {1}, which kScript replaces in the browser with the voice or the number
  // of matches.
  page += "<script type=\"application/json\" id=\"words\">" + ScriptJson(words) + "</script>\n";
  // The script runs as soon as it is parsed and looks up the map, the buttons and both JSON
  // elements, so it has to come after them.
  page += "<script>" + std::string(kScript) + "</script>\n</body>\n</html>\n";
  return page;
}

}  // namespace tool
