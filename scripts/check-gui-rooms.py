#!/usr/bin/env python3
"""Checks that the editor's rooms use each other one way.

gui/ holds three libraries, from the ground up: toolkit, browser, panes. A library's rooms are its
subfolders (tests/, fuzz/ and gen/ are not rooms); a library without subfolders is one room. FLOORS
stacks each library's rooms from the ground up. The product files (tests left out) may include files of
their own room, of rooms on their floor or below and of lower libraries, but:
  - a lower library never includes a higher one (the toolkit knows no pane and no browser, the browser
    knows no pane);
  - a room never includes a room on a higher floor, save the includes listed in RUNS_BACK_UP, which stand
    from before the rooms (a source calling up into its owner); a listed include that is gone must leave
    the list, so that it only shrinks;
  - the other includes between rooms form no circle;
  - every room stands on a floor.

Usage: check-gui-rooms.py [REPO_ROOT]   (default: the repository this script stands in)
Exits 1 and names the includes at fault.
"""

import os
import re
import sys

LIBRARIES = ["gui/toolkit", "gui/browser", "gui/panes"]
NOT_ROOMS = {"tests", "fuzz", "gen", "data"}
# Each library's rooms by floor, the ground first; rooms on one floor may use each other (without a circle).
FLOORS = {
    "gui/toolkit": [["core"], ["text"], ["images"], ["frame"], ["menus"], ["controls"], ["params"], ["panes"],
                    ["skin"]],
    "gui/panes": [["common"], ["layer"], ["effects", "arp"], ["custom"], ["stack"], ["live"], ["share", "import"],
                  ["part"], ["master"]],
}
# Includes that run up a floor (includer, included); none stand now, and a new one is a fault to mend instead
# (move a leaf down, or declare an interface in the lower room that the higher one implements).
RUNS_BACK_UP = set()
INCLUDE = re.compile(r'^\s*#\s*include\s+"(gui/[^"]+)"', re.MULTILINE)


def room_of(path):
    """The room of a repository-relative path under gui/, or None for a file outside the libraries."""
    for lib in LIBRARIES:
        if path.startswith(lib + "/"):
            parts = path[len(lib) + 1:].split("/")
            if parts[0] in NOT_ROOMS:
                return None
            return lib if len(parts) == 1 else "%s/%s" % (lib, parts[0])
    return None


def product_files(root):
    for lib in LIBRARIES:
        base = os.path.join(root, lib)
        for dirpath, dirnames, filenames in os.walk(base):
            dirnames[:] = sorted(d for d in dirnames if d not in NOT_ROOMS)
            for name in sorted(filenames):
                if name.endswith((".h", ".cpp")):
                    yield os.path.relpath(os.path.join(dirpath, name), root).replace(os.sep, "/")


def floor_of(room):
    """(library, floor number) of a room, or None when its library stacks no floors or the room is on none."""
    lib, _, name = room.partition("/")[2].partition("/")
    lib = "gui/" + lib
    if lib not in FLOORS or not name:
        return None
    for number, rooms in enumerate(FLOORS[lib]):
        if name in rooms:
            return number
    return -1


def find_circle(edges):
    """One circle of rooms as a list [a, b, ..., a], or None."""
    state = {}
    stack = []

    def visit(node):
        state[node] = 1
        stack.append(node)
        for nxt in sorted(edges.get(node, ())):
            if state.get(nxt) == 1:
                return stack[stack.index(nxt):] + [nxt]
            if nxt not in state:
                found = visit(nxt)
                if found:
                    return found
        stack.pop()
        state[node] = 2
        return None

    for node in sorted(edges):
        if node not in state:
            found = visit(node)
            if found:
                return found
    return None


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    edges = {}
    why = {}
    faults = []
    seen_back = set()
    files = 0
    for path in product_files(root):
        files += 1
        here = room_of(path)
        if floor_of(here) == -1:
            faults.append("%s: room %s stands on no floor (add it to FLOORS)" % (path, here))
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            text = f.read()
        for target in INCLUDE.findall(text):
            there = room_of(target)
            if there is None or there == here:
                continue
            lib_here = LIBRARIES.index(next(l for l in LIBRARIES if here.startswith(l)))
            lib_there = LIBRARIES.index(next(l for l in LIBRARIES if there.startswith(l)))
            if lib_there > lib_here:
                faults.append("%s includes %s: %s lies below %s" % (path, target, LIBRARIES[lib_here],
                                                                    LIBRARIES[lib_there]))
            floor_here, floor_there = floor_of(here), floor_of(there)
            if lib_here == lib_there and floor_here is not None and floor_there is not None and floor_there > floor_here:
                if (path, target) in RUNS_BACK_UP:
                    seen_back.add((path, target))
                    continue
                faults.append("%s includes %s: %s stands on a higher floor than %s" % (path, target, there, here))
            edges.setdefault(here, set()).add(there)
            why.setdefault((here, there), "%s -> %s" % (path, target))
    for gone in sorted(RUNS_BACK_UP - seen_back):
        faults.append("%s no longer includes %s: take it off RUNS_BACK_UP" % gone)
    circle = find_circle(edges)
    if circle:
        faults.append("the rooms include each other in a circle: " + " -> ".join(circle))
        for a, b in zip(circle, circle[1:]):
            faults.append("    " + why[(a, b)])
    if not files:
        faults.append("no editor source found under %s" % root)
    for fault in faults:
        print("check-gui-rooms: " + fault)
    if faults:
        return 1
    rooms = sorted({room_of(p) for p in product_files(root)})
    print("check-gui-rooms: %d files in %d rooms, includes one way" % (files, len(rooms)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
