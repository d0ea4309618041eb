#!/usr/bin/env python3
"""Fails (exit 1) when a source includes a module above or beside its own layer, when files
include each other in a cycle, or when a module does not link a module it includes.

The layers come from docs/layers.md (the fenced block: one layer a line, lowest first).
Usage: check_layers.py [ROOT]  (default: this repository)."""
import os
import re
import sys

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def read_layers():
    text = open(os.path.join(TOP, "docs", "layers.md"), encoding="utf-8").read()
    block = re.search(r"^```\n(.*?)^```", text, re.S | re.M)
    if not block:
        sys.exit("docs/layers.md: no fenced block of layers")
    layer = {}
    for n, line in enumerate(block.group(1).splitlines()):
        for module in line.split():
            layer[module] = n
    return layer


def module_of(path, layer):
    """The module a repository path belongs to: its longest listed folder prefix."""
    parts = path.split("/")
    for k in range(len(parts) - 1, 0, -1):
        if "/".join(parts[:k]) in layer:
            return "/".join(parts[:k])
    return None


def sources(layer):
    for module in layer:
        root = os.path.join(TOP, module)
        for folder, _, files in os.walk(root):
            for f in files:
                if f.endswith((".h", ".cpp")):
                    yield os.path.relpath(os.path.join(folder, f), TOP)


def resolve(src, inc):
    """A quoted include as a repository path: beside the file first, then from the top."""
    beside = os.path.normpath(os.path.join(os.path.dirname(src), inc))
    if os.path.isfile(os.path.join(TOP, beside)):
        return beside
    if os.path.isfile(os.path.join(TOP, inc)):
        return inc
    return None


def library(module):
    kind, _, name = module.partition("/")
    prefix = {"engine": "eng_", "game": "game_"}.get(kind)
    return prefix + name if prefix and name else None


def linked(module):
    """The libraries a module's CMakeLists.txt links to its own library."""
    path = os.path.join(TOP, module, "CMakeLists.txt")
    if library(module) is None or not os.path.isfile(path):
        return None
    text = open(path, encoding="utf-8").read()
    found = set()
    for args in re.findall(r"target_link_libraries\s*\(\s*" + library(module) + r"\b(.*?)\)", text, re.S):
        found.update(args.split())
    return found


def main():
    global TOP
    if len(sys.argv) > 1:
        TOP = os.path.abspath(sys.argv[1])
    layer = read_layers()
    problems = []
    graph = {}
    uses = {}
    for src in sorted(sources(layer)):
        mine = module_of(src, layer)
        text = open(os.path.join(TOP, src), encoding="utf-8", errors="replace").read()
        graph[src] = []
        for inc in INCLUDE.findall(text):
            target = resolve(src, inc)
            if target is None:
                continue  # a system or third-party header
            graph[src].append(target)
            theirs = module_of(target, layer)
            if theirs is None or theirs == mine:
                continue
            uses.setdefault(mine, set()).add(theirs)
            if layer[theirs] >= layer[mine]:
                how = "beside" if layer[theirs] == layer[mine] else "above"
                problems.append(f"{src}: includes {inc}, and {theirs} is {how} {mine} in docs/layers.md")

    # Include cycles between files: depth-first search, reporting each cycle once.
    state = {}
    stack = []

    def visit(node):
        state[node] = 1
        stack.append(node)
        for nxt in graph.get(node, []):
            if state.get(nxt) == 1:
                cycle = stack[stack.index(nxt):] + [nxt]
                problems.append("include cycle: " + " -> ".join(cycle))
            elif nxt in graph and not state.get(nxt):
                visit(nxt)
        stack.pop()
        state[node] = 2

    for node in sorted(graph):
        if not state.get(node):
            visit(node)

    for module, used in sorted(uses.items()):
        libs = linked(module)
        if libs is None:
            continue  # app/ links parking_modules
        for other in sorted(used):
            if library(other) not in libs:
                problems.append(f"{module}/CMakeLists.txt: includes {other} but does not link {library(other)}")

    # A module nobody listed would go unchecked.
    for kind in ("engine", "game"):
        root = os.path.join(TOP, kind)
        for name in sorted(os.listdir(root)) if os.path.isdir(root) else []:
            module = kind + "/" + name
            if os.path.isfile(os.path.join(root, name, "CMakeLists.txt")) and module not in layer:
                problems.append(f"{module}: a module missing from docs/layers.md")

    for p in problems:
        print("layers:", p, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
