#!/usr/bin/env python3
"""Writes the command icons of the ribbon that have no drawing yet into data/icons.

One line style for the whole set: a 32 x 32 view box, dark blue-grey strokes 2 units
wide with round ends and joins, light blue fills, a green accent for survey lines, red
only for removing. Shapes stay large and few, so that each icon still reads at 16
pixels, where one unit is half a pixel.

Usage: tools/draw_command_icons.py [icons folder]   (default: data/icons)
An existing file is left alone unless --force is given.
"""

import os
import sys

INK = "#2a4d69"
FILL = "#dbe8f4"
GREEN = "#3a8c3f"
RED = "#c0392b"
BLUE = "#4a7fb0"
SAND = "#e8c48a"

STROKE = f"stroke='{INK}' stroke-width='2' stroke-linejoin='round' stroke-linecap='round'"


def line(d, color=INK, width=2, extra=""):
    return (f"<path d='{d}' fill='none' stroke='{color}' stroke-width='{width}' "
            f"stroke-linejoin='round' stroke-linecap='round'{extra}/>")


def shape(d, fill=FILL, color=INK):
    return (f"<path d='{d}' fill='{fill}' stroke='{color}' stroke-width='2' "
            f"stroke-linejoin='round' stroke-linecap='round'/>")


def dot(x, y, r=2, color=INK):
    return f"<circle cx='{x}' cy='{y}' r='{r}' fill='{color}'/>"


def ring(x, y, r, fill=FILL, color=INK, width=2):
    return f"<circle cx='{x}' cy='{y}' r='{r}' fill='{fill}' stroke='{color}' stroke-width='{width}'/>"


def dashed(d, color=INK):
    return line(d, color, 1.5, " stroke-dasharray='3 2'")


def cross_out(x=22, y=22, s=6):
    """A red X in the lower right: the command removes something."""
    return line(f"M{x - s} {y - s}l{2 * s} {2 * s}M{x + s} {y - s}l{-2 * s} {2 * s}", RED, 3)


def minus(x=23, y=24):
    return line(f"M{x - 6} {y}h12", RED, 3)


def list_lines(x=17, y=17):
    """A short property list (bullets and rows), for the property pages."""
    return (shape(f"M{x} {y}h12v12h-12z", "#ffffff")
            + line(f"M{x + 3} {y + 4}h6M{x + 3} {y + 8}h6"))


def cube(x=6, y=8, s=12, fill=FILL):
    """An isometric box with its front corner at the bottom."""
    h = s // 2
    return (shape(f"M{x} {y + h}l{s} {-h}l{s} {h}v{s}l{-s} {h}l{-s} {-h}z", fill)
            + line(f"M{x} {y + h}l{s} {h}l{s} {-h}M{x + s} {y + s}v{s}"))


def circular_arrow(cx=16, cy=16, r=10):
    """Three quarters of a circle ending in an arrow head: refresh, reset, spin."""
    return (line(f"M{cx + r} {cy}A{r} {r} 0 1 1 {cx} {cy - r}")
            + line(f"M{cx - 4} {cy - r - 4}l4 4-4 4"))


def padlock(x=18, y=16, fill=SAND):
    return (line(f"M{x + 2} {y + 5}v-3a4 4 0 0 1 8 0v3")
            + shape(f"M{x} {y + 5}h12v10h-12z", fill) + dot(x + 6, y + 10, 1.5))


def terrain(y=20):
    """A profile of ground over a base line: the section drawings."""
    return shape(f"M3 28V{y}l6-6 5 3 6-8 9 7v12z")


def letter_a(x, y, h):
    w = h * 0.7
    return line(f"M{x} {y}l{w / 2:.1f} {-h}l{w / 2:.1f} {h}M{x + w * 0.2:.1f} {y - h * 0.35:.1f}h{w * 0.6:.1f}")


ICONS = {
    # Edit
    2050: (ring(9, 24, 4) + ring(23, 24, 4) + line("M11.5 21L22 4M20.5 21L10 4")),
    2080: (shape("M7 4h18v24H7z", "#ffffff") + dot(11, 10, 1.5) + dot(11, 16, 1.5) + dot(11, 22, 1.5)
           + line("M14 10h7M14 16h7M14 22h7")),
    # Points
    4350: (ring(9, 10, 5) + ring(14, 13, 5) + ring(22, 21, 5, "#ffffff") + line("M26 25l4 4", INK, 3)),
    4360: (dot(4, 6) + dot(9, 6) + dot(4, 11) + dot(9, 11) + dot(4, 16) + dot(9, 16)
           + line("M13 11h6M17 8l3 3-3 3") + dot(24, 6) + dot(28, 16) + dot(24, 26) + dot(6, 26)),
    4370: (ring(16, 16, 9, "none") + line("M16 3v7M16 22v7M3 16h7M22 16h7") + dot(16, 16, 2.5, GREEN)),
    5400: (dot(6, 7) + dot(26, 9) + dot(8, 26) + dot(25, 24) + dashed("M6 7L16 16M26 9L16 16M8 26L16 16M25 24L16 16")
           + ring(16, 16, 4, GREEN)),
    5410: (shape("M11 11h10v10H11z") + line("M25 16a9 9 0 1 1-3-6.7") + line("M18 6l4 3.3-4.3 2.5")),
    5420: (line("M5 11h20M21 7l4 4-4 4") + line("M27 21H7M11 17l-4 4 4 4")),
    5430: (line("M3 24l7-6 6 3 6-7 7 4", GREEN, 2.5) + line("M16 3v11M12 7l4-4 4 4") + line("M16 29v-4")),
    5440: (shape("M3 22l8-10h18l-8 10z") + dot(9, 8) + dot(22, 26) + dot(16, 6) + dot(12, 27)
           + line("M9 8v7M16 6v6M22 26v-4M12 27v-5", INK, 1.5)),
    5450: (shape("M3 20l12-12 6 6-12 12z") + line("M7 16l2 2M10 13l2 2M13 10l2 2")
           + line("M18 23l4 4 8-9", GREEN, 3)),
    5510: (shape("M5 20L9 6l14-2 6 12-8 12-11-2z") + dot(12, 14) + dot(19, 11) + dot(16, 21) + dot(22, 18)),
    5520: (shape("M5 22L8 5l8 8 10-8 2 16-9 6-5-8z") + dot(11, 14) + dot(20, 17) + dot(13, 21) + dot(24, 12)),
    5530: (line("M5 24L11 9l8 12 8-14", GREEN, 2.5) + dot(5, 24, 2.5) + dot(11, 9, 2.5) + dot(19, 21, 2.5)
           + dot(27, 7, 2.5)),
    5570: (shape("M3 29V20c6-4 10 2 14-2s8-4 12-3v14z", "#a8c97f")
           + shape("M3 20c6-4 10 2 14-2s8-4 12-3V9c-5 0-8 4-13 3S7 9 3 12z", "#f0d27a")
           + shape("M3 12c4-3 8 0 13 0s8-3 13-3V3H3z", "#e59a6b")),
    5580: (line("M4 26l7-7M9 19h2v2") + line("M14 20l8-8M19 12h3v3") + line("M6 12l6-6M9 6h3v3")
           + line("M18 29l10-10M25 19h3v3")),
    5590: (line("M4 16l8-8M9 8h3v3") + line("M6 26l8-8M11 18h3v3") + cross_out(23, 21, 6)),
    5602: (line("M3 12l9-2 5-7M12 10l3 10-12 4M15 20l9-3 5-12M24 17l5 9M15 20l2 9")
           + dot(8, 5) + dot(21, 9) + dot(8, 17) + dot(22, 24) + dot(26, 12)),
    5604: (line("M3 26h26M3 26V4", INK, 1.5) + line("M4 22c5-14 9-14 12-6s7 6 12-10", BLUE, 2.5)
           + dot(8, 13) + dot(14, 11) + dot(20, 19) + dot(26, 8)),
    5606: (line("M5 25L27 7", GREEN, 2.5) + dot(5, 25, 3) + dot(27, 7, 3) + ring(16, 16, 3, "#ffffff")),
    5608: (line("M4 24C8 4 14 4 16 16s8 12 12-8", GREEN, 2.5) + dot(4, 24, 2.5) + dot(16, 16, 2.5)
           + dot(28, 8, 2.5) + dot(10, 9, 2.5)),
    5610: (shape("M3 6h26v20H3z", "#ffffff") + shape("M5 24l7-10 5 6 4-4 6 8z", "#a8c97f") + ring(22, 11, 3, "#f0d27a")),
    5615: (shape("M3 28V14l6-7 6 9 5-4 9 5v11z", FILL) + line("M3 17h26", RED, 2, " stroke-dasharray='3 2'")
           + line("M16 9v5M13 11l3 3 3-3", INK, 1.5)),
    5620: cube(4, 6, 12),
    5630: (shape("M3 13h26v8H3z") + ring(16, 17, 2.5, "#a8c97f", INK, 1.5) + line("M12 13v8M20 13v8", INK, 1.5)
           + line("M3 26h26", GREEN, 2.5)),
    5640: (line("M3 11h26", GREEN, 2.5) + shape("M7 11l4 14h10l4-14z", SAND) + line("M16 3v5M13 6l3 3 3-3")),
    5652: (shape("M3 26V14l7-6 6 6 6-4 7 5v11z") + line("M3 18h26", RED, 2) + line("M9 29v-3M23 29v-3M6 2l3 3 3-3", INK, 1.5)),
    5656: (shape("M3 5h10v10H3z") + shape("M19 5h10v10H19z") + line("M8 15v3l8 4 8-4v-3") + line("M16 22v7M12 25l4 4 4-4")),
    5660: (terrain(18) + line("M3 28h26")),
    5670: (shape("M3 6h26v20H3z", "#ffffff") + line("M9 3v26M16 3v26M23 3v26", RED, 2)),
    5680: (shape("M3 24l8-6h18l-8 6z") + shape("M11 18V8l4-3 5 4 5-2 4 3v8z", "#a8c97f")),
    # Points, interpolation
    6530: (line("M4 28V4M4 28h25", INK, 1.5) + line("M5 26C9 14 14 9 20 8h9", BLUE, 2.5) + dot(8, 20) + dot(12, 13)
           + dot(17, 10) + dot(23, 8) + dot(27, 9)),
    # Tools
    6540: (shape("M3 22l8-10h18l-8 10z") + line("M8 27h18", INK, 1.5)),
    6550: (line("M4 22L12 8l8 8 8-8", GREEN, 2.5) + line("M4 28l8-14 8 8 8-8", INK, 2, " stroke-dasharray='3 2'")),
    6560: (shape("M5 22l8-5 14 3-8 6z", "#ffffff") + shape("M5 13l8-5 14 3-8 6z")
           + line("M5 13v9M19 17v9M27 11v9M13 8v3") + line("M22 7V2M19 5l3-3 3 3")),
    6570: (line("M8 16h16", GREEN, 2.5) + dot(8, 16, 2.5) + dot(24, 16, 2.5) + line("M5 12l-3 4 3 4M27 12l3 4-3 4")),
    6580: (shape("M4 20V8l9-4 8 6-3 10z") + line("M18 20l10 8M28 22v6h-6")),
    6590: (shape("M4 10l6-6h18v14H10z", "#ffffff") + dot(9, 9, 2) + line("M14 9h10M14 13h8") + line("M10 18l-4 10", INK, 1.5)),
    6600: (line("M4 24c6-8 10 2 16-4s6-12 8-14", GREEN, 2.5) + line("M4 14c4-6 8 0 12-4", GREEN, 2.5)
           + shape("M18 22h6v6h-6z", "#ffffff") + shape("M25 11h5v5h-5z", "#ffffff")),
    6610: (shape("M6 26L13 8l10 10z") + line("M13 8l-7 18M13 8L4 6l2 20", INK, 1.5) + cross_out(22, 10, 5)),
    6620: (dashed("M5 7h22v18H5z") + line("M3 10V5h5M29 10V5h-5M3 22v5h5M29 22v5h-5")),
    6630: (dot(10, 10, 3) + dot(20, 8, 3) + dot(9, 20, 3) + ring(22, 22, 5, "#ffffff") + minus(22, 22)),
    6640: (dashed("M3 4h18v14H3z") + padlock(14, 12)),
    # Options
    6800: (line("M4 8h24M4 16h24M4 24h24", INK, 1.5) + ring(11, 8, 3) + ring(21, 16, 3) + ring(9, 24, 3)),
    6810: circular_arrow(16, 16, 10),
    6820: cube(8, 10, 8) + line("M27 8a12 12 0 0 0-22 2", BLUE, 2) + line("M27 3v5h-5", BLUE, 2),
    6840: (shape("M3 5h26v22H3z", "#ffffff") + shape("M19 5h10v22H19z") + line("M21 10h6M21 14h6M21 18h6", INK, 1.5)),
    6850: (ring(16, 16, 6) + line("M16 3v5M16 24v5M3 16h5M24 16h5M7 7l3.5 3.5M21.5 21.5L25 25M7 25l3.5-3.5M21.5 10.5L25 7", INK, 3)
           + ring(16, 16, 2.5, "#ffffff")),
    6860: dot(8, 8, 4, GREEN) + list_lines(),
    6870: line("M3 14L14 3", GREEN, 3) + list_lines(),
    6880: shape("M3 13l5-10 9 3-2 9z", "#a8c97f") + list_lines(),
    6890: letter_a(3, 15, 12) + list_lines(),
    # Help
    7032: (ring(16, 16, 12, "#ffffff") + line("M16 8v13M10 16l6 6 6-6")),
    7034: (ring(16, 16, 12, "#ffffff") + line("M4 16h24M16 4c-6 7-6 17 0 24M16 4c6 7 6 17 0 24", INK, 1.5)),
    7790: (ring(16, 16, 12, "#ffffff") + ring(16, 16, 5, "#ffffff")
           + line("M8 8l4.5 4.5M24 8l-4.5 4.5M8 24l4.5-4.5M24 24l-4.5-4.5", RED, 3)),
    # 3D
    7830: (f"<defs><radialGradient id='s' cx='0.35' cy='0.35' r='0.7'><stop offset='0' stop-color='#ffffff'/>"
           f"<stop offset='1' stop-color='{BLUE}'/></radialGradient></defs>"
           f"<circle cx='16' cy='16' r='12' fill='url(#s)' stroke='{INK}' stroke-width='2'/>"),
    7840: cube(8, 10, 8) + line("M27 8a12 12 0 0 0-22 2", BLUE, 2) + line("M27 3v5h-5", BLUE, 2),
    7850: (line("M16 3v26", INK, 1.5, " stroke-dasharray='3 2'") + line("M27 16c0 4-5 7-11 7S5 20 5 16s5-7 11-7c3 0 6 1 8 2")
           + line("M21 7l4 4-5 2")),
    7860: (line("M22 6a11 11 0 1 0 5 12") + line("M18 3l4 3-3 4") + padlock(14, 12)),
    7870: (cube(4, 5, 12) + line("M4 11l12 6 12-6M16 17v12", INK, 2)),
    # Model
    8130: (shape("M11 4h17v10H11z", "#ffffff") + line("M14 9h11") + line("M11 14L4 26", INK, 1.5) + dot(4, 26, 2.5, GREEN)
           + line("M18 24l5-5M20 19h3v3")),
    8135: (line("M4 25L27 8", GREEN, 2.5) + dot(4, 25, 3) + dot(27, 8, 3) + line("M4 25h16", INK, 1.5)
           + line("M13 25a9 9 0 0 0-1.6-5.2", RED, 2)),
    10463: (letter_a(3, 26, 8) + letter_a(13, 27, 22)),
    10859: (shape("M3 6l6 14h14l6-14", "none") + shape("M16 4c3 5 5 8 5 11a5 5 0 0 1-10 0c0-3 2-6 5-11z", "#9cc4e8")
            + line("M8 26h16", BLUE, 2.5)),
    10862: (shape("M4 6h12v10H4z") + ring(20, 12, 6) + shape("M6 20l6-4 6 8H6z", "#a8c97f") + cross_out(23, 23, 5)),
    10867: (terrain(18) + line("M3 28h26") + minus(22, 8)),
    10870: (shape("M3 12V8l5-4 5 3 4-2v7z") + shape("M3 22v-5l5-4 5 3 4-2v8z") + shape("M3 30v-4l5-4 5 3 4-2v7z")
            + cross_out(24, 16, 5)),
    10967: (dashed("M3 12h18v16H3z") + dot(8, 20) + dot(15, 23) + dot(12, 16)
            + line("M26 4v12M22 8l4-4 4 4M22 12l4 4 4-4", INK, 2)),
}


def svg(body):
    return ("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 32 32' width='32' height='32'>"
            + body + "</svg>\n")


def main(argv):
    force = "--force" in argv
    args = [a for a in argv[1:] if a != "--force"]
    here = os.path.dirname(os.path.abspath(__file__))
    folder = args[0] if args else os.path.join(here, "..", "data", "icons")
    written = 0
    for number, body in sorted(ICONS.items()):
        path = os.path.join(folder, f"{number}.svg")
        if os.path.exists(path) and not force:
            continue
        with open(path + ".tmp", "w", encoding="ascii") as f:
            f.write(svg(body))
        os.replace(path + ".tmp", path)
        written += 1
    print(f"{written} icons written to {os.path.normpath(folder)}")


if __name__ == "__main__":
    main(sys.argv)
