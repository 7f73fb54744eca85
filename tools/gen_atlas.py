#!/usr/bin/env python3
"""Draws the game's small icon atlas and writes its description.

    python3 tools/gen_atlas.py          # writes assets/Resources/Atlas/Game.png and assets/Resources/UI/Game.atlas.json
    python3 tools/gen_atlas.py --check  # exits 1 when either file differs from what this script makes

The atlas is loaded by the resource path "UI/Game"; its picture lives under "Atlas/". Icons are drawn
from simple shapes with 4 x 4 supersampling, one 32 x 32 cell each, in a single row.
"""

import argparse
import json
import math
import os
import sys

from genfiles import png_bytes, write_files

CELL = 32
SS = 4  # samples per pixel side


def in_polygon(x, y, pts):
    inside = False
    j = len(pts) - 1
    for i in range(len(pts)):
        xi, yi = pts[i]
        xj, yj = pts[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return inside


def star_points(cx, cy, r_out, r_in, n=5):
    pts = []
    for k in range(2 * n):
        r = r_out if k % 2 == 0 else r_in
        a = math.pi / 2 + k * math.pi / n
        pts.append((cx + r * math.cos(a), cy - r * math.sin(a)))
    return pts


# Each icon: a function of (x, y) in cell pixels (origin top-left) giving an RGBA tuple or None.
def coin(x, y):
    d = math.hypot(x - 16, y - 16)
    if d <= 11:
        return (250, 204, 60, 255) if d <= 8.5 else (214, 150, 30, 255)
    return None


STAR = star_points(16, 17, 14, 6)


def star(x, y):
    return (255, 214, 64, 255) if in_polygon(x, y, STAR) else None


def clock(x, y):
    d = math.hypot(x - 16, y - 16)
    if d > 13:
        return None
    if d > 11:
        return (60, 72, 96, 255)
    # Hands: to twelve and to three.
    if abs(x - 16) <= 1.2 and 7 <= y <= 16.5:
        return (40, 48, 64, 255)
    if abs(y - 16) <= 1.2 and 15.5 <= x <= 23:
        return (40, 48, 64, 255)
    return (245, 247, 250, 255)


def heart(x, y):
    # Two circles and a triangle below them.
    if math.hypot(x - 11, y - 12) <= 6 or math.hypot(x - 21, y - 12) <= 6:
        return (232, 64, 80, 255)
    if in_polygon(x, y, [(5.2, 14), (26.8, 14), (16, 27)]):
        return (232, 64, 80, 255)
    return None


ICONS = [("coin", coin), ("star", star), ("clock", clock), ("heart", heart)]


def render():
    w, h = CELL * len(ICONS), CELL
    rows = []
    for py in range(h):
        row = bytearray()
        for px in range(w):
            fn = ICONS[px // CELL][1]
            cx = px % CELL
            acc = [0, 0, 0, 0]
            for sy in range(SS):
                for sx in range(SS):
                    c = fn(cx + (sx + 0.5) / SS, py + (sy + 0.5) / SS)
                    if c:
                        a = c[3]
                        acc[0] += c[0] * a
                        acc[1] += c[1] * a
                        acc[2] += c[2] * a
                        acc[3] += a
            n = SS * SS
            alpha = acc[3] / n
            if acc[3]:
                row += bytes((round(acc[0] / acc[3]), round(acc[1] / acc[3]), round(acc[2] / acc[3]), round(alpha)))
            else:
                row += bytes((0, 0, 0, 0))
        rows.append(bytes(row))
    return w, h, rows


def atlas_json():
    sprites = {}
    for i, (name, _) in enumerate(ICONS):
        sprites[name] = {"rect": [i * CELL, 0, CELL, CELL], "pivot": [0.5, 0.5]}
    return json.dumps({"texture": "Atlas/Game", "sprites": sprites}, indent=2) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true")
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    args = parser.parse_args()
    res = os.path.join(args.root, "assets", "Resources")
    w, h, rows = render()
    files = {
        os.path.join(res, "Atlas", "Game.png"): png_bytes(w, h, rows),
        os.path.join(res, "UI", "Game.atlas.json"): atlas_json().encode("utf-8"),
    }
    stale = write_files(files, args.check, args.root)
    for p in stale:
        print("out of date:", os.path.normpath(p), "(run python3 tools/gen_atlas.py)", file=sys.stderr)
    return 1 if stale else 0


if __name__ == "__main__":
    sys.exit(main())
