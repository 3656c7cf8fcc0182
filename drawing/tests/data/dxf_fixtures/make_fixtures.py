#!/usr/bin/env python3
"""Writes the DXF fixtures of the pooled loader's tests with another program's DXF
writer (python3-ezdxf), so that the tests read files this project did not write.

Run by hand when the fixtures must change (CI never runs it):
    python3 make_fixtures.py [output folder]
The files are committed beside this script; the tests pin what they hold.
"""
import sys
from pathlib import Path

import ezdxf
from ezdxf.enums import TextEntityAlignment

out = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).parent)


def fill(doc, utf8_names=False):
    # The writer takes the header's extents from the model space layout.
    doc.modelspace().dxf.extmin = (-10, -5, 0)
    doc.modelspace().dxf.extmax = (110, 75, 0)
    doc.layers.add("Walls", color=1)          # red
    doc.layers.add("Text", color=5)           # blue
    doc.layers.add("Nocolour")
    if utf8_names:
        doc.layers.add("Straße Ω", color=3)  # green
    msp = doc.modelspace()
    msp.add_line((0, 0, 1), (100, 50, 2), dxfattribs={"layer": "Walls"})
    msp.add_line((10, 10), (20, 20), dxfattribs={"layer": "Walls", "color": 3})
    msp.add_line((5, 5), (6, 6), dxfattribs={"layer": "Walls", "color": 256})
    msp.add_circle((50, 25), 7.5, dxfattribs={"layer": "Walls"})
    msp.add_arc((60, 30), 4, 10, 80, dxfattribs={"layer": "Walls"})
    msp.add_point((1, 2, 3), dxfattribs={"layer": "Walls"})
    msp.add_text("45%%d30", dxfattribs={"layer": "Text", "height": 2.5,
                                        "rotation": 30, "insert": (3, 4)})
    text = "Straße Ω" if utf8_names else "plain"
    msp.add_text(text, dxfattribs={"layer": "Straße Ω" if utf8_names else "Text",
                                   "height": 1, "insert": (7, 8)})
    msp.add_polyline2d([(0, 0), (10, 0), (10, 10)], close=True,
                       dxfattribs={"layer": "Nocolour"})
    blk = doc.blocks.new("MARK")
    blk.add_line((0, 0), (1, 1))
    blk.add_circle((0, 0), 1)
    blk.add_attdef("TAG", (0, 0), dxfattribs={"height": 1})
    ref = msp.add_blockref("MARK", (30, 40), dxfattribs={"xscale": 2, "yscale": 3,
                                                         "rotation": 15})
    ref.add_auto_attribs({"TAG": "value"})
    psp = doc.layout("Layout1")
    psp.add_line((1, 1), (2, 2), dxfattribs={"layer": "Walls"})


def r12():
    doc = ezdxf.new("R12")
    fill(doc)
    doc.saveas(out / "ezdxf_r12.dxf")


def r2000():
    doc = ezdxf.new("R2000")
    fill(doc)
    msp = doc.modelspace()
    # LWPOLYLINE flags: 128 line-type generation, 129 also closed.
    msp.add_lwpolyline([(0, 0), (4, 0), (4, 3)], dxfattribs={"layer": "Walls", "flags": 128})
    msp.add_lwpolyline([(0, 0), (4, 0), (4, 3)], close=True,
                       dxfattribs={"layer": "Walls", "flags": 128})
    msp.add_mtext("multi\\Pline", dxfattribs={"layer": "Text", "char_height": 2,
                                              "insert": (9, 9)})
    doc.saveas(out / "ezdxf_r2000.dxf")


def r2018():
    doc = ezdxf.new("R2018")
    fill(doc, utf8_names=True)
    doc.saveas(out / "ezdxf_r2018.dxf")


r12()
r2000()
r2018()
