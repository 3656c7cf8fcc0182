#!/usr/bin/env python3
"""Draws the program's house from its includes and checks that it stands.

The folders of program/ are layers. A file may include its own folder and any folder
of a lower layer; an include that points up, or sideways to another folder of its own
layer, is an error. A folder's tests/ belong to the folder. Prints the layers top
down with how many includes each folder makes of each folder below; exits 1 (listing
the offending lines) when an include goes against the order or a folder is in no
layer.

    tools/include_layers.py [repository root]
"""

import os
import re
import sys

# Bottom first. Folders in one layer may not include each other.
LAYERS = [
    ["services"],        # string tables, number text, progress, layers, Graf and Frame
    ["workspace"],       # the drawing window's document
    ["drawing_window"],  # redraw, navigation, the command table
    ["commands"],        # the terrain commands and their dialogs' models
    ["ui"],              # the Qt views of the program's forms
    ["app", "demo", "gallery"],  # the composition root and the other programs
    ["tests"],           # the tests of services and app
]

INCLUDE = re.compile(r'^\s*#\s*include\s*"program/([^/"]+)/')
SOURCES = (".h", ".hpp", ".cpp", ".cc")


def scan(program_dir):
    """Every `#include "program/<folder>/..."` as (from folder, to folder, file, line)."""
    found = []
    for top in sorted(os.listdir(program_dir)):
        folder = os.path.join(program_dir, top)
        if not os.path.isdir(folder):
            continue
        for root, dirs, files in os.walk(folder):
            dirs.sort()
            for name in sorted(files):
                if not name.endswith(SOURCES):
                    continue
                path = os.path.join(root, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, text in enumerate(f, 1):
                        m = INCLUDE.match(text)
                        if m:
                            found.append((top, m.group(1), path, number))
    return found


def main():
    repo = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    program_dir = os.path.join(repo, "program")
    level = {folder: i for i, layer in enumerate(LAYERS) for folder in layer}
    folders = sorted(d for d in os.listdir(program_dir)
                     if os.path.isdir(os.path.join(program_dir, d)))

    errors = [f"program/{d}/ is in no layer" for d in folders if d not in level]
    counts = {}
    for source, target, path, number in scan(program_dir):
        rel = os.path.relpath(path, repo)
        if source not in level:
            continue
        if target not in level:
            errors.append(f"{rel}:{number}: includes program/{target}/, which is in no layer")
        elif source != target and level[target] >= level[source]:
            way = "up" if level[target] > level[source] else "sideways"
            errors.append(f"{rel}:{number}: includes program/{target}/ ({way})")
        counts.setdefault(source, {}).setdefault(target, 0)
        counts[source][target] += 1

    print("program/ layers, top down (each folder includes only itself and folders below):")
    for i in reversed(range(len(LAYERS))):
        for folder in LAYERS[i]:
            if folder not in folders:
                continue
            made = counts.get(folder, {})
            own = made.get(folder, 0)
            below = ", ".join(f"{t} {n}" for t, n in
                              sorted(made.items(), key=lambda kv: -level.get(kv[0], -1))
                              if t != folder)
            print(f"  {i + 1} {folder:15} own {own:4}  below: {below or '-'}")
    total = sum(n for made in counts.values() for n in made.values())
    print(f"{total} includes of program/, {len(errors)} against the order")
    for e in errors:
        print("error: " + e)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
