#!/usr/bin/python3
"""scenac graph and scenac stats on the fixture game (tests/story_game): the
route map's JSON checked as data, its DOT read back by Graphviz, the SVG's
font found, the HTML page loaded in headless Chromium, and the statistics
against figures counted by hand.

Usage: graph_test.py SCENAC SOURCE_DIR"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

tool, source = sys.argv[1:3]
game = os.path.join(source, "tests", "story_game")
failures = []


def check(what, ok):
    if not ok:
        failures.append(what)


def run(*args, cwd=game, env=None):
    return subprocess.run([tool, *args], cwd=cwd, capture_output=True, env=env)


def write(folder, name, text):
    with open(os.path.join(folder, name), "w", encoding="utf-8") as f:
        f.write(text)


# --- the route map as data ---------------------------------------------------
r = run("graph", "--format", "json")
check("graph --format json exits 0: %r" % r.stderr, r.returncode == 0)
routes = json.loads(r.stdout)
nodes = {n["id"]: n for n in routes["nodes"]}
check("every scene and script is a node: %s" % sorted(nodes), set(nodes) == {
    "start.txt", "start.txt#会話", "start.txt#告白", "start.txt#返事", "start.txt#帰り道", "start.txt#迷子",
    "route_a.txt", "route_a.txt#始まり", "ending.txt", "ending.txt#終幕", "extra.txt", "extra.txt#おまけ"})
check("a scene shows its first line", nodes["start.txt#会話"]["firstText"] == "春香: 「一緒に帰ろう？」")
check("a scene lists its lines with file and line",
      nodes["start.txt"]["lines"] == [
          {"file": "start.txt", "line": 3, "speaker": "春香", "voice": "v001", "text": "「おはよう。」"},
          {"file": "start.txt", "line": 4, "speaker": None, "voice": None, "text": "朝の教室は静かだった。"}])
edges = {(e["from"], e["to"], e["kind"], e["text"], e["condition"], e["line"]) for e in routes["edges"]}
for edge in [
        ("start.txt", "start.txt#会話", "jump", "話しかける", None, 7),
        ("start.txt", "start.txt#帰り道", "jump", "帰る", None, 7),
        ("start.txt#会話", "start.txt#告白", "if", None, "love >= 10", 11),
        ("start.txt#会話", "start.txt#帰り道", "goto", None, None, 12),
        ("start.txt#告白", "start.txt#返事", "cjump", "答える", "love>=10", 15),
        ("start.txt#告白", "start.txt#会話", "cjump", "もう一度", "love<5", 15),
        ("start.txt#返事", "route_a.txt#始まり", "gototext", None, None, 17),
        ("route_a.txt#始まり", "ending.txt", "cjumptext", "特別な結末", "love>=20", 5),
        ("route_a.txt#始まり", "ending.txt", "jumptext", "続ける", None, 6),
        ("route_a.txt#始まり", "start.txt", "jumptext", "戻る", None, 6),
        ("ending.txt", "ending.txt#終幕", "next", None, None, None)]:
    check("edge %r" % (edge,), edge in edges)
check("only the jumps written, and the falls into a label: %d edges" % len(edges), len(edges) == 13)
a = routes["analysis"]
check("unreachable script: %r" % a["unreachableScripts"], a["unreachableScripts"] == ["extra.txt"])
check("unreachable scene: %r" % a["unreachableScenes"], a["unreachableScenes"] == ["start.txt#迷子"])
check("scenes without a jump or an end: %r" % a["withoutJumpOrEnd"], a["withoutJumpOrEnd"] == [
    {"id": "extra.txt#おまけ", "end": "runs-off"}, {"id": "start.txt#迷子", "end": "runs-off"}])
check("choices: %r" % [a["choices"], a["choicePoints"]], (a["choices"], a["choicePoints"]) == (7, 4))
check("endings: %r" % a["endings"],
      a["endings"] == ["ending.txt#終幕", "extra.txt#おまけ", "start.txt#帰り道", "start.txt#迷子"])
check("routes: %r" % a["routes"], a["routes"]["count"] == 3 and not a["routes"]["capped"] and
      ["start.txt", "start.txt#会話", "start.txt#告白", "start.txt#返事", "route_a.txt#始まり", "ending.txt",
       "ending.txt#終幕"] in a["routes"]["listed"])
check("the loop through both scripts: %r" % a["cycles"], a["cycles"] == [
    ["route_a.txt#始まり", "start.txt", "start.txt#会話", "start.txt#告白", "start.txt#返事"]])
text = run("graph", "-q", "-o", os.devnull).stdout.decode() + run("graph", "-o", os.devnull).stdout.decode()
check("the analysis is printed when the map goes to a file: %r" % text,
      "unreachable scenes:\n  start.txt#迷子 (start.txt:22)" in text and "runs off the end" in text)

# A game with names DOT and HTML must quote, a jump to nothing and a script
# error: the map is still drawn, the exit status says the game is faulty.
odd = tempfile.mkdtemp()
write(odd, "a.txt", '&JUMP ("x\\y",引用\\,"ok",終)\n引用\\:\n太字</script><b>\n&IF 1 THEN &GOTO 引"用\n'
      '&GOTO 無い\n引"用:\n終:\n&END\n')
r = run("graph", "--format", "json", "a.txt", cwd=odd)
check("a script error gives status 1: %r" % r.stderr, r.returncode == 1 and b"error" in r.stderr)
odd_routes = json.loads(r.stdout)
check("a jump to nothing is listed: %r" % odd_routes["analysis"]["missingTargets"],
      odd_routes["analysis"]["missingTargets"] == [{"from": "a.txt#引用\\", "target": "a.txt#無い"}])

# A script that cannot be read is missing from the map altogether, so no map
# is written that would pass for the whole game.
broken = tempfile.mkdtemp()
with open(os.path.join(broken, "bad.txt"), "wb") as f:
    f.write(b"*a\n\xff text\n&END\n")
r = run("graph", "--encoding", "utf-8", "bad.txt", "-o", "map.json", cwd=broken)
check("an unreadable script gives status 1 and no map: %r" % r.stderr,
      r.returncode == 1 and b"not valid UTF-8" in r.stderr and not os.path.exists(os.path.join(broken, "map.json")))

# --- DOT read back by Graphviz -----------------------------------------------
cases = [("fixture", game, [], routes), ("odd names", odd, ["a.txt"], odd_routes)]
for name, folder, inputs, data in cases:
    dot = run("graph", "--format", "dot", "-q", *inputs, cwd=folder).stdout
    back = subprocess.run(["dot", "-Tjson"], input=dot, capture_output=True)
    check("%s: Graphviz reads the DOT: %r" % (name, back.stderr), back.returncode == 0)
    if back.returncode != 0:
        continue
    g = json.loads(back.stdout)
    # Graphviz gives attributes as written: \\ and \" stand for one character.
    unescape = lambda v: re.sub(r'\\(.)', lambda m: "\n" if m.group(1) == "n" else m.group(1), v)
    drawn = {unescape(o["id"]) for o in g.get("objects", []) if "nodes" not in o}
    want = {n["id"] for n in data["nodes"]} | {e["missing"] for e in data["edges"] if e["missing"]}
    check("%s: Graphviz has every node: %s" % (name, sorted(want ^ drawn)), want == drawn)
    labels = {unescape(e["id"]): unescape(e.get("label", "")) for e in g.get("edges", [])}
    written = {"edge%d" % i: " ".join(x for x in [e["text"], e["condition"] and "[%s]" % e["condition"]] if x)
               for i, e in enumerate(data["edges"])}
    check("%s: edge labels survive: %r vs %r" % (name, labels, written), labels == written)

# --- Mermaid read back ---------------------------------------------------------
# Read with Mermaid's rules for what we write: quoted labels, its entity codes,
# <br/> for a new line. Anything else that looks like markup is a fault.
CODES = {"#quot;": '"', "#35;": "#", "#amp;": "&", "#lt;": "<", "#gt;": ">", "<br/>": "\n"}


def mermaid_text(v):
    plain = re.sub("|".join(map(re.escape, CODES)), "", v)
    if re.search(r'["<>&]|#\w+;', plain):
        return None
    return re.sub("|".join(map(re.escape, CODES)), lambda m: CODES[m.group(0)], v)


for name, folder, inputs, data in cases:
    chart = run("graph", "--format", "mermaid", "-q", *inputs, cwd=folder).stdout.decode().splitlines()
    check("%s: a Mermaid flowchart" % name, chart[:1] == ["flowchart TD"])
    first, edges, bad = {}, [], []
    for line in chart[1:]:
        node = re.fullmatch(r'\s*(?:subgraph )?(\w+) ?\["(.*)"\]', line)
        edge = re.fullmatch(r'\s*(\w+) (-->|-\.->)(?:\|"(.*)"\|)? (\w+)', line)
        if node:
            text = mermaid_text(node.group(2))
            if text is None:
                bad.append(line)
            elif not line.lstrip().startswith("subgraph"):
                first[node.group(1)] = text.split("\n")[0]
        elif edge:
            label = mermaid_text(edge.group(3) or "")
            bad += [line] if label is None else []
            edges.append((edge.group(1), edge.group(4), label or ""))
        elif line.strip() != "end":
            bad.append(line)
    check("%s: every Mermaid line reads back: %r" % (name, bad), not bad)
    shown = sorted((first.get(a, "?"), first.get(b, "?"), label) for a, b, label in edges)
    head = {n["id"]: n["label"] or n["script"] for n in data["nodes"]}
    want = sorted((head[e["from"]], head.get(e["to"], e["missing"]),
                   " ".join(x for x in [e["text"], e["condition"] and "[%s]" % e["condition"]] if x))
                  for e in data["edges"])
    check("%s: Mermaid has the map's edges: %r vs %r" % (name, shown, want), shown == want)

# The font the map names exists, so Japanese labels are drawn, not boxes.
font = subprocess.run(["fc-match", "-f", "%{family}", "Noto Sans CJK JP"], capture_output=True, text=True)
check("the map's font is installed (fonts-noto-cjk): %r" % font.stdout, "Noto Sans CJK JP" in font.stdout)
svg = run("graph", "--format", "svg", "-q").stdout.decode()
check("the SVG has the Japanese labels", svg.startswith("<?xml") and "春香: 「一緒に帰ろう？」" in svg)
r = run("graph", "--format", "svg", env={"PATH": "/nonexistent"})
check("without dot, SVG is refused with the reason: %r" % r.stderr,
      r.returncode == 2 and b"cannot run Graphviz's dot" in r.stderr)

# --- the HTML page in headless Chromium --------------------------------------
def chromium(page):
    profile = tempfile.mkdtemp()
    args = ["chromium", "--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
            "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile,
            "--enable-logging=stderr", "--v=0", "--dump-dom", "file://" + page]
    if os.geteuid() == 0:
        args.insert(1, "--no-sandbox")
    try:
        return subprocess.run(args, capture_output=True, text=True, timeout=60)
    finally:
        shutil.rmtree(profile, ignore_errors=True)


for name, folder, inputs, data in cases:
    page = os.path.join(odd, "map-%d.html" % len(data["nodes"]))
    r = run("graph", "-q", "-o", page, *inputs, cwd=folder)
    check("%s: graph -o page.html writes the page: %r" % (name, r.stderr), os.path.exists(page))
    shown = chromium(page)
    dom = shown.stdout
    console = [l for l in shown.stderr.splitlines() if "CONSOLE" in l]
    check("%s: the page logs no console errors: %r" % (name, console), not console)
    selfcheck = re.search(r'<pre id="selfcheck">([^<]*)</pre>', dom)
    choices = sum(1 for e in data["edges"] if e["text"] is not None)
    check("%s: the page's own check passes: %r" % (name, selfcheck and selfcheck.group(1)),
          selfcheck and selfcheck.group(1) == "ok %d nodes %d choices" % (len(data["nodes"]), choices))
    for n in data["nodes"]:
        escaped = n["id"].replace("&", "&amp;").replace('"', "&quot;").replace("<", "&lt;").replace(">", "&gt;")
        check("%s: node %s is in the page" % (name, n["id"]), 'id="%s"' % escaped in dom)
    if name == "fixture":
        index = [i for i, e in enumerate(data["edges"]) if e["text"] == "話しかける"][0]
        block = re.search(r'<g id="edge%d" class="edge">(.*?)</g>' % index, dom, re.S)
        check("a choice's arrow carries its text", block and "話しかける" in block.group(1))
        check("the statistics are drawn as bars",
              "Characters per script" in dom and re.search(r"<th>start\.txt</th>.*?<td class=\"n\">57</td>", dom))
shutil.rmtree(odd, ignore_errors=True)

# --- statistics against figures counted by hand ------------------------------
# start.txt: 「おはよう。」 7 (voiced), 朝の教室は静かだった。 11, 「一緒に帰ろう？」 9 (voiced),
# 「ずっと言いたかったの。」 13 (voiced), 「一人で帰るね。」 9, 誰も来ない場所。 8;
# route_a.txt: 「二人の帰り道。」 9, 「待ってよ！」 7 (both voiced); ending.txt: 幸せな結末。 6;
# extra.txt: ここは誰も知らない。 10. At 100 characters a minute.
r = run("stats", "--json", "--rate", "100")
check("stats exits 0: %r" % r.stderr, r.returncode == 0)
stats = json.loads(r.stdout)
rows = lambda key, what: {x[key]: {k: v for k, v in x.items() if k not in (key, "reached", "narration")}
                          for x in stats[what]}
check("per script: %r" % stats["scripts"], rows("script", "scripts") == {
    "ending.txt": {"lines": 1, "characters": 6, "choices": 0, "voiced": 0, "minutes": 0.1},
    "extra.txt": {"lines": 1, "characters": 10, "choices": 0, "voiced": 0, "minutes": 0.1},
    "route_a.txt": {"lines": 2, "characters": 16, "choices": 3, "voiced": 2, "minutes": 0.2},
    "start.txt": {"lines": 6, "characters": 57, "choices": 4, "voiced": 3, "minutes": 0.6}})
scenes = rows("scene", "scenes")
check("per scene: %r" % scenes, [scenes.get(s) for s in ("start.txt", "start.txt#告白", "start.txt#返事")] == [
    {"lines": 2, "characters": 18, "choices": 2, "voiced": 1, "minutes": 0.2},
    {"lines": 1, "characters": 13, "choices": 2, "voiced": 1, "minutes": 0.1},
    {"lines": 0, "characters": 0, "choices": 0, "voiced": 0, "minutes": 0.0}] and "ending.txt" not in scenes)
check("per speaker: %r" % stats["speakers"], rows("speaker", "speakers") == {
    "健太": {"lines": 1, "characters": 7, "voiced": 1, "minutes": 0.1},
    "春香": {"lines": 5, "characters": 47, "voiced": 4, "minutes": 0.5},
    "(narration)": {"lines": 4, "characters": 35, "voiced": 0, "minutes": 0.4}})
check("total: %r" % stats["total"],
      stats["total"] == {"lines": 10, "characters": 89, "choices": 7, "voiced": 5, "minutes": 0.9})
table = run("stats").stdout.decode()
check("the table: %r" % table, re.search(r"^start\.txt +6 +57 +4 +3 +0\.1$", table, re.M) and
      "at 500 characters a minute" in table)

if failures:
    print("\n".join(failures))
    sys.exit(1)
