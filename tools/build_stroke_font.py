#!/usr/bin/env python3
"""Builds a stroke-font resource (the canvas's "FONTS" format) from its readable source.

    build_stroke_font.py SOURCE.txt OUTPUT.fnt

Source: "grid <xmax> <ymax>" once, then per glyph "glyph <code> <label>" followed by
one polyline per line ("x,y x,y ..."; each segment becomes a stroke) and optionally
"draws 0" (strokes stored, none drawn). '#' starts a comment. Codes run 0..256.

Output: 257 records, codes 0..256, little-endian, back to back:
int16 dims; if dims = 1: int32 count, int32 lower bound 0, count x (int16 x, int16 y)
with point 0 = (0, 0); then int16 n, the points drawn after point 0.
"""

import struct
import sys

GLYPHS = 257


class SourceError(Exception):
    pass


def parse(text):
    grid = None
    glyphs = {}
    current = None
    for number, raw in enumerate(text.splitlines(), 1):
        line = raw.split("#", 1)[0].strip()
        if not line:
            continue

        def fail(message):
            raise SourceError(f"line {number}: {message}: {raw.strip()}")

        words = line.split()
        if words[0] == "grid":
            if len(words) != 3 or grid is not None:
                fail("expected one 'grid <xmax> <ymax>'")
            grid = (int(words[1]), int(words[2]))
        elif words[0] == "glyph":
            if len(words) < 2 or not words[1].isdigit():
                fail("expected 'glyph <code> <label>'")
            code = int(words[1])
            if code >= GLYPHS or code in glyphs:
                fail("code out of range or repeated")
            current = {"points": [], "draws": None}
            glyphs[code] = current
        elif current is None:
            fail("outside a glyph")
        elif words[0] == "draws":
            if len(words) != 2 or words[1] != "0":
                fail("only 'draws 0' is known")
            current["draws"] = 0
        else:
            try:
                poly = [tuple(int(v) for v in w.split(",")) for w in words]
            except ValueError:
                fail("expected points 'x,y'")
            if len(poly) < 2 or any(len(p) != 2 for p in poly):
                fail("a polyline needs two or more points 'x,y'")
            if grid is None:
                fail("'grid' must come first")
            for x, y in poly:
                if not (0 <= x <= grid[0] and 0 <= y <= grid[1]):
                    fail(f"point ({x},{y}) outside the grid")
            for a, b in zip(poly, poly[1:]):
                current["points"] += [a, b]
    for code, glyph in glyphs.items():
        if not glyph["points"]:
            raise SourceError(f"glyph {code} has no strokes")
    return glyphs


def build(glyphs):
    out = bytearray()
    for code in range(GLYPHS):
        glyph = glyphs.get(code)
        if glyph is None:
            out += struct.pack("<hh", 0, 0)
            continue
        points = [(0, 0)] + glyph["points"]
        n = len(points) - 1 if glyph["draws"] is None else glyph["draws"]
        out += struct.pack("<hii", 1, len(points), 0)
        for x, y in points:
            out += struct.pack("<hh", x, y)
        out += struct.pack("<h", n)
    return bytes(out)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    try:
        with open(argv[1], encoding="utf-8") as f:
            glyphs = parse(f.read())
    except (OSError, SourceError) as e:
        sys.stderr.write(f"{argv[1]}: {e}\n")
        return 1
    data = build(glyphs)
    with open(argv[2], "wb") as f:
        f.write(data)
    drawn = sum(1 for g in glyphs.values())
    print(f"{argv[2]}: {len(data)} bytes, {drawn} glyphs with strokes")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
