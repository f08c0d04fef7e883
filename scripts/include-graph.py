#!/usr/bin/env python3
"""The library's modules and who includes whom, and the check that keeps the
layers: the compiler core (core/) must not depend on the statement compilers
(commands/, text/, flow/) and be depended on by them at once. The command
table is the one file allowed to know every handler, so it is left out of
the graph. A module is a header with the source file of the same name; a
file that includes a module's header may call into it.

  include-graph.py [ROOT]          check; prints each loop found, exit 1
  include-graph.py --dot [ROOT]    print the module graph for Graphviz
"""
import os
import re
import sys

LIBRARY = ["core", "source", "text", "flow", "commands", "state", "platform"]
STATEMENTS = {"commands", "text", "flow"}
HUB = "core/command_table"
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def modules(root):
    """Module name (folder/stem) -> the modules it includes."""
    edges = {}
    for folder in LIBRARY:
        path = os.path.join(root, folder)
        if not os.path.isdir(path):
            continue
        for name in sorted(os.listdir(path)):
            stem, ext = os.path.splitext(name)
            if ext not in (".h", ".cpp"):
                continue
            # messages.utf8.h is the source of the generated messages.h
            stem = stem.replace(".utf8", "")
            module = folder + "/" + stem
            with open(os.path.join(path, name), encoding="utf-8", errors="replace") as f:
                text = f.read()
            targets = edges.setdefault(module, set())
            for included in INCLUDE.findall(text):
                target = os.path.splitext(included)[0]
                if target.split("/")[0] in LIBRARY and target != module:
                    targets.add(target)
    return edges


def reachable(edges, start):
    seen, stack, parent = {start}, [start], {start: None}
    while stack:
        node = stack.pop()
        for nxt in sorted(edges.get(node, ())):
            if nxt not in seen:
                seen.add(nxt)
                parent[nxt] = node
                stack.append(nxt)
    return parent


def path(parent, end):
    out = []
    while end is not None:
        out.append(end)
        end = parent[end]
    return out[::-1]


def loops(edges):
    """Each core module that reaches a statement compiler which reaches it back."""
    graph = {m: {t for t in ts if t != HUB} for m, ts in edges.items() if m != HUB}
    found = []
    for module in sorted(graph):
        if not module.startswith("core/"):
            continue
        down = reachable(graph, module)
        for target in sorted(down):
            if target.split("/")[0] not in STATEMENTS:
                continue
            up = reachable(graph, target)
            if module in up:
                found.append(path(down, target) + path(up, module)[1:])
                break
    return found


def main(argv):
    dot = "--dot" in argv
    args = [a for a in argv if a != "--dot"]
    root = args[0] if args else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    edges = modules(root)
    if not edges.get("core/dispatch"):
        print("include-graph: no library sources under " + root, file=sys.stderr)
        return 2
    if dot:
        print("digraph includes {")
        for module in sorted(edges):
            for target in sorted(edges[module]):
                print('  "%s" -> "%s";' % (module, target))
        print("}")
        return 0
    found = loops(edges)
    for loop in found:
        print("loop between core and the statement compilers: " + " -> ".join(loop))
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
