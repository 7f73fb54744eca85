#!/usr/bin/env python3
"""Draws the application icon: a scalable SVG and PNGs at the desktop's theme sizes.

    python3 tools/gen_icons.py              # writes assets/Icons/mouldrush.svg and mouldrush-<size>.png
    python3 tools/gen_icons.py --check      # exits 1 when a file differs from what this script makes
    python3 tools/gen_icons.py --out DIR    # writes into DIR instead (tests compare with the committed files)

The icon is a mould with four slots on a rounded tile: two slots filled (an orange disc, a blue block), two
still empty. Every shape is a rounded rectangle or a circle, drawn with the same geometry in the SVG and in
the PNGs, whose edges are anti-aliased from the exact distance to each shape.
"""

import argparse
import math
import os
import sys

from genfiles import png_bytes, write_files

SIZES = (48, 64, 128, 256, 512)
VIEW = 128.0  # the drawing's own units; the SVG's viewBox

# Painter's order: (kind, geometry, colour). Rounded rectangle: (x, y, w, h, r); circle: (cx, cy, r).
SHAPES = [
    ("rect", (8, 8, 112, 112, 24), (31, 111, 139)),     # tile
    ("rect", (22, 26, 84, 82, 14), (20, 72, 92)),       # mould's shadow
    ("rect", (22, 22, 84, 82, 14), (243, 230, 200)),    # mould
    ("circle", (45, 45, 13), (182, 160, 118)),          # slot, empty
    ("rect", (70, 32, 26, 26, 5), (182, 160, 118)),     # slot, empty
    ("circle", (45, 80, 13), (182, 160, 118)),          # slot cavity under the orange disc
    ("circle", (45, 79, 11), (240, 138, 36)),           # orange disc in its slot
    ("rect", (70, 67, 26, 26, 5), (182, 160, 118)),     # slot cavity under the blue block
    ("rect", (72, 68, 22, 22, 4), (66, 133, 214)),      # blue block in its slot
]


def hexcolour(c):
    return "#%02x%02x%02x" % c


def svg_text():
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             '<svg xmlns="http://www.w3.org/2000/svg" width="128" height="128" viewBox="0 0 128 128">']
    for kind, g, c in SHAPES:
        if kind == "rect":
            x, y, w, h, r = g
            lines.append('  <rect x="%g" y="%g" width="%g" height="%g" rx="%g" fill="%s"/>' % (x, y, w, h, r, hexcolour(c)))
        else:
            cx, cy, r = g
            lines.append('  <circle cx="%g" cy="%g" r="%g" fill="%s"/>' % (cx, cy, r, hexcolour(c)))
    lines.append("</svg>")
    return "\n".join(lines) + "\n"


def distance(kind, g, x, y):
    """Signed distance in drawing units from (x, y) to the shape's edge (negative inside)."""
    if kind == "circle":
        cx, cy, r = g
        return math.hypot(x - cx, y - cy) - r
    rx, ry, w, h, r = g
    qx = abs(x - (rx + w / 2)) - (w / 2 - r)
    qy = abs(y - (ry + h / 2)) - (h / 2 - r)
    return math.hypot(max(qx, 0.0), max(qy, 0.0)) + min(max(qx, qy), 0.0) - r


def render(size):
    scale = VIEW / size  # drawing units per pixel
    rows = []
    for py in range(size):
        row = bytearray()
        y = (py + 0.5) * scale
        for px in range(size):
            x = (px + 0.5) * scale
            r = g = b = a = 0.0
            for kind, geo, c in SHAPES:
                cover = min(max(0.5 - distance(kind, geo, x, y) / scale, 0.0), 1.0)
                if cover <= 0.0:
                    continue
                # "over" with premultiplied colour
                r = c[0] * cover + r * (1 - cover)
                g = c[1] * cover + g * (1 - cover)
                b = c[2] * cover + b * (1 - cover)
                a = cover + a * (1 - cover)
            if a > 0:
                row += bytes((round(r / a), round(g / a), round(b / a), round(a * 255)))
            else:
                row += b"\x00\x00\x00\x00"
        rows.append(bytes(row))
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true")
    parser.add_argument("--out", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets", "Icons"))
    args = parser.parse_args()
    files = {os.path.join(args.out, "mouldrush.svg"): svg_text().encode("utf-8")}
    for s in SIZES:
        files[os.path.join(args.out, "mouldrush-%d.png" % s)] = png_bytes(s, s, render(s))
    stale = write_files(files, args.check)
    if stale:
        print("out of date (run tools/gen_icons.py):", " ".join(os.path.relpath(p) for p in stale), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
