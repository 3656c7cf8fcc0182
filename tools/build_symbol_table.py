#!/usr/bin/env python3
"""Builds the symbol table resource (data/symbols/2dsymbols.bin) from the drawings in
tools/symbol_drawings.py.

    build_symbol_table.py OUTPUT.bin [--stats]

Layout (little-endian): int32 N; N + 1 records (record 0 empty); three zero bytes.
Record: text Italian name, text English name, text category (u16 length + Windows-1252
bytes); 6 doubles box (xmin, ymin, zmin, xmax, ymax, zmax); int16 0; entity array
(u16 dims = 1, int32 count + 1, int32 lower bound 0, element 0 all zero, then the
entities); int32 entity count.
Entity: 6 doubles (x1, y1, z1, x2, y2, z2); int16 type; int16 0; double arc end;
vertex array (u16 0 when absent, else as above with 3 doubles a vertex); int32 vertex
count.
"""

import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import symbol_drawings  # noqa: E402

# What the table must hold: the readers and the program rely on these figures.
EXPECTED = {
    "symbols": 89,
    "lines": 13727,
    "arcs": 461,
    "arcs through 0": 88,
    "circles": 18,
    "points": 1,
    "closed polylines": 4,
    "open polylines": 45,
    "vertices": 227,
    "bytes": 962208,
}


def text(s):
    b = s.encode("cp1252")
    return struct.pack("<H", len(b)) + b


def entity_bytes(e):
    out = struct.pack("<6dhhd", e.x1, e.y1, 0.0, e.x2, e.y2, 0.0, e.type, 0, e.arc_end)
    if e.vertices:
        out += struct.pack("<Hii", 1, len(e.vertices) + 1, 0)
        out += struct.pack("<3d", 0.0, 0.0, 0.0)
        for x, y in e.vertices:
            out += struct.pack("<3d", x, y, 0.0)
    else:
        out += struct.pack("<H", 0)
    return out + struct.pack("<i", len(e.vertices))


EMPTY_ENTITY = struct.pack("<6dhhdHi", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)


def record_bytes(s):
    out = text(s.name) + text(s.english) + text(s.category)
    xmin, ymin, xmax, ymax = s.stored_box()
    out += struct.pack("<6dh", xmin, ymin, 0.0, xmax, ymax, 0.0, 0)
    out += struct.pack("<Hii", 1, len(s.entities) + 1, 0) + EMPTY_ENTITY
    for e in s.entities:
        out += entity_bytes(e)
    return out + struct.pack("<i", len(s.entities))


def build(symbols):
    out = bytearray(struct.pack("<i", len(symbols)))
    out += text("") * 3 + struct.pack("<6dhHi", 0, 0, 0, 0, 0, 0, 0, 0, 0)
    for s in symbols:
        out += record_bytes(s)
    return bytes(out + b"\0\0\0")


def stats(symbols, data):
    ents = [e for s in symbols for e in s.entities]
    return {
        "symbols": len(symbols),
        "lines": sum(e.type == 1 for e in ents),
        "arcs": sum(e.type == 4 for e in ents),
        "arcs through 0": sum(e.type == 4 and e.arc_end < e.y2 for e in ents),
        "circles": sum(e.type == 3 for e in ents),
        "points": sum(e.type == 5 for e in ents),
        "closed polylines": sum(e.type == 7 for e in ents),
        "open polylines": sum(e.type == 8 for e in ents),
        "vertices": sum(len(e.vertices) for e in ents),
        "bytes": len(data),
    }


def main(argv):
    if len(argv) < 2:
        sys.stderr.write(__doc__)
        return 2
    symbols = symbol_drawings.all_symbols()
    data = build(symbols)
    found = stats(symbols, data)
    wrong = {k: (v, EXPECTED[k]) for k, v in found.items() if v != EXPECTED[k]}
    if "--stats" in argv:
        for s in symbols:
            print(f"{s.number:3} {s.name!r:40} {len(s.entities):5} {s.stored_box()}")
        print(found)
    if wrong:
        sys.stderr.write(f"table figures differ (found, wanted): {wrong}\n")
        return 1
    with open(argv[1], "wb") as f:
        f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
