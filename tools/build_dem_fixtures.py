#!/usr/bin/env python3
"""Writes the DEM reader's fixtures into terrain/tests/data/dem/. Needs gdal-bin (its
gdal_translate writes and reads the USGS DEM format); the fixtures are committed, so
only rebuilding them needs it.

- utm_voids.dem: 5 profiles of 147 elevations (a continuation record each) on a 30 m
  UTM grid, with voids, a sea-level 0 and an elevation below sea level;
  utm_voids.asc is GDAL's reading of it, the oracle of our elevations.
- state_plane.dem, feet.dem, radians.dem: the same file with the planimetric system
  code (columns 157-162) set to state plane, or the unit code (529-534) to feet or
  radians.
"""

import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "terrain", "tests", "data", "dem")

COLS, ROWS = 5, 147
VOIDS = {(3, 1), (100, 4), (146, 0)}  # (row from the north, column)


def elevation(r, c):
    if (r, c) in VOIDS:
        return -32767
    if (r, c) == (5, 2):
        return 0
    if (r, c) == (6, 2):
        return -12
    return 100 + r + 10 * c


def patch(data, first, text):
    b = bytearray(data)
    b[first - 1:first - 1 + len(text)] = text.encode("ascii")
    return bytes(b)


def main():
    os.makedirs(OUT, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        asc = os.path.join(tmp, "in.asc")
        with open(asc, "w") as f:
            f.write(f"ncols {COLS}\nnrows {ROWS}\nxllcorner 500000\nyllcorner 5000000\n")
            f.write("cellsize 30\nNODATA_value -32767\n")
            for r in range(ROWS):
                f.write(" ".join(str(elevation(r, c)) for c in range(COLS)) + "\n")
        dem = os.path.join(OUT, "utm_voids.dem")
        subprocess.run(["gdal_translate", "-q", "-of", "USGSDEM", "-a_srs", "EPSG:32633", "-ot", "Int16",
                        asc, dem], check=True)
        back = os.path.join(tmp, "back.asc")
        subprocess.run(["gdal_translate", "-q", "-of", "AAIGrid", dem, back], check=True)
        with open(back) as f, open(os.path.join(OUT, "utm_voids.asc"), "w") as g:
            g.write(f.read())
    for name in os.listdir(OUT):
        if name.endswith(".aux.xml") or name.endswith(".prj"):
            os.remove(os.path.join(OUT, name))
    with open(os.path.join(OUT, "utm_voids.dem"), "rb") as f:
        data = f.read()
    for name, first, text in [("state_plane.dem", 157, "     2"), ("feet.dem", 529, "     1"),
                              ("radians.dem", 529, "     0")]:
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(patch(data, first, text))


if __name__ == "__main__":
    sys.exit(main())
