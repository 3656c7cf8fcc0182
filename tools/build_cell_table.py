#!/usr/bin/env python3
"""Builds data/cell_table.dat, the marching-cubes case table, from the cube's corner
and edge numbering alone.

Corners 1..8 of the cube on node (i, j, k): 1 (0,0,0), 2 (1,0,0), 3 (1,1,0), 4 (0,1,0),
5 (0,0,1), 6 (1,0,1), 7 (1,1,1), 8 (0,1,1). Case bit n-1 is set when corner n lies above
the iso value. Edges 1..12 join corners (1,2) (2,3) (4,3) (1,4) (5,6) (6,7) (8,7) (5,8)
(1,5) (2,6) (4,8) (3,7).

For each case:
- the cut edges are the edges whose two corners differ;
- on each face the above corners form the region to be bounded; a face whose above
  corners are diagonal (two above, two not, alternating) keeps its above corners apart.
  The rule reads that face's corners only, so the two cubes that share a face agree;
- the region's boundary on the cube's surface, walked with the region on the left as
  seen from outside, gives closed loops through the cut edges; each loop, started at
  its lowest edge number, is split into triangles that keep its order, so that they
  face the above side;
- no side of a triangle other than a loop's own segments joins two edges of one face:
  such a side (or a whole triangle) would lie in the face, and the cube across it could
  lay the same one there, giving doubled triangles and edges of four triangles. The
  split is the fan from the loop's first edge where that holds, else the first split
  that keeps it, searched from the first edge on. Then every piece of surface on a face
  is a loop segment, which the face's corners alone decide.

A record: the case number and the 8 corner flags; the cut-edge count and the cut edges
(12 slots); the triangle count and three edges a triangle (30 slots); -99. Unused
slots are 0. One record a line, numbers separated by ", ".

Usage: build_cell_table.py [output]   (default: data/cell_table.dat beside tools/)
"""

import math
import os
import sys

CORNERS = [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0), (0, 0, 1), (1, 0, 1), (1, 1, 1), (0, 1, 1)]
EDGES = [(1, 2), (2, 3), (4, 3), (1, 4), (5, 6), (6, 7), (8, 7), (5, 8), (1, 5), (2, 6), (4, 8), (3, 7)]


def turns_outward(corners):
    """True when the corners turn counter-clockwise about the face's outward normal."""
    p = [CORNERS[n - 1] for n in corners]
    d1 = [p[1][a] - p[0][a] for a in range(3)]
    d2 = [p[2][a] - p[1][a] for a in range(3)]
    cross = [d1[1] * d2[2] - d1[2] * d2[1], d1[2] * d2[0] - d1[0] * d2[2], d1[0] * d2[1] - d1[1] * d2[0]]
    outward = [sum(q[a] for q in p) / 4 - 0.5 for a in range(3)]
    return sum(cross[a] * outward[a] for a in range(3)) > 0


def faces():
    """The six faces, each its four corners counter-clockwise seen from outside."""
    out = []
    for axis in range(3):
        for side in (0, 1):
            u, v = [a for a in range(3) if a != axis]
            corners = [n for n in range(1, 9) if CORNERS[n - 1][axis] == side]
            # Around the face's centre, then turned to face outward.
            corners.sort(key=lambda n: math.atan2(CORNERS[n - 1][v] - 0.5, CORNERS[n - 1][u] - 0.5))
            if not turns_outward(corners):
                corners.reverse()
            assert turns_outward(corners)
            out.append(corners)
    return out


def edge_of(a, b):
    for e, (p, q) in enumerate(EDGES, start=1):
        if {p, q} == {a, b}:
            return e
    raise ValueError((a, b))


def faces_of_edges(fs):
    """The faces (indices into fs) each edge lies on."""
    out = {}
    for i, f in enumerate(fs):
        for k in range(4):
            out.setdefault(edge_of(f[k], f[(k + 1) % 4]), set()).add(i)
    return out


def split_loop(loop, on_faces):
    """Triangles of the loop, in its order, none with a side across one face."""
    def crosses_face(a, b):
        return bool(on_faces[loop[a]] & on_faces[loop[b]])

    n = len(loop)
    fan = [(0, m, m + 1) for m in range(1, n - 1)]
    if not any(crosses_face(0, m) for m in range(2, n - 1)):
        return [(loop[a], loop[b], loop[c]) for a, b, c in fan]

    def split(i, j):
        # The polygon loop[i..j], its side (i, j) given.
        if j - i < 2:
            return []
        for m in range(i + 1, j):
            if (m - i > 1 and crosses_face(i, m)) or (j - m > 1 and crosses_face(m, j)):
                continue
            left, right = split(i, m), split(m, j)
            if left is None or right is None:
                continue
            return left + [(loop[i], loop[m], loop[j])] + right
        return None

    triangles = split(0, n - 1)
    assert triangles is not None, loop
    return triangles


def record(case, fs):
    above = [(case >> (n - 1)) & 1 for n in range(1, 9)]
    cut = [e for e, (p, q) in enumerate(EDGES, start=1) if above[p - 1] != above[q - 1]]
    # Directed segments: from the edge leaving a run of above corners (walking the face
    # counter-clockwise) to the edge entering it.
    following = {}
    for f in fs:
        flags = [above[n - 1] for n in f]
        if sum(flags) in (0, 4):
            continue
        diagonal = flags in ([1, 0, 1, 0], [0, 1, 0, 1])
        for s in range(4):
            if not flags[s] or (flags[s - 1] and not diagonal):
                continue
            # s starts a run of above corners; find its end.
            t = s
            while not diagonal and flags[(t + 1) % 4]:
                t = (t + 1) % 4
            leaving = edge_of(f[t], f[(t + 1) % 4])
            entering = edge_of(f[s - 1], f[s])
            assert leaving not in following
            following[leaving] = entering
    assert sorted(following) == cut and sorted(following.values()) == cut
    triangles = []
    seen = set()
    for start in cut:
        if start in seen:
            continue
        loop = [start]
        seen.add(start)
        e = following[start]
        while e != start:
            loop.append(e)
            seen.add(e)
            e = following[e]
        triangles += split_loop(loop, faces_of_edges(fs))
    assert len(triangles) <= 10
    numbers = [case] + above
    numbers += [len(cut)] + cut + [0] * (12 - len(cut))
    numbers += [len(triangles)] + [e for t in triangles for e in t] + [0] * (30 - 3 * len(triangles))
    numbers += [-99]
    assert len(numbers) == 54
    return numbers


def build():
    fs = faces()
    return "".join(", ".join(str(n) for n in record(case, fs)) + "\n" for case in range(256))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "data", "cell_table.dat")
    with open(target, "w", newline="\n") as f:
        f.write(build())


if __name__ == "__main__":
    main()
