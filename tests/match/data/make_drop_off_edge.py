#!/usr/bin/env python3
"""Writes drop_off_edge.json: an input script that drops the guide's parts off the table, then fills the guide.

The guide's heap is swept with presses on a grid over its strip, as seen by the opening camera at 540 x 960.
Round 1 drags whatever each press catches to the bottom edge of the screen, holds it there until the part
has followed, and lets go, in front of the table, so the parts fall off it into the kill volume. Rounds 2 and 3 drag whatever each press catches to
the guide mould. The grid does not depend on where the parts lie, so the script stays valid when the scatter
or the physics change; it depends on the opening camera and the table layout (tools/gen_scene.py), so rerun
it when those change:  python3 tests/match/data/make_drop_off_edge.py
"""

import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "tools"))
import gen_scene as scene  # noqa: E402

W, H = 540, 960
START = 150          # frames: the heap has slid in (0.5 s + 0.5 s) and settled
DRAG = 3             # frames of moves between the press and the release
HOLD = 20            # frames the pointer rests at the screen's edge before letting go, so the part catches up
PAUSE = 5            # frames after a release
ROUNDS = 3


def screen(p):
    (u, v), depth = scene.START_CAM.project(p)
    return (round(u * W, 1), round(v * H, 1)) if depth > 0 else None


def grid():
    points = []
    for i in range(6):
        dz = -0.3 + 0.12 * i
        for j in range(25):
            x = -1.8 + 0.15 * j
            s = screen(scene.table_point(scene.PLAYER, (x, 0.05, scene.PLAYER_HEAP_Z + dz)))
            if s and 4 <= s[0] <= W - 4 and 4 <= s[1] <= H - 4:
                points.append(s)
    return points


def main():
    mould = screen(scene.table_point(scene.PLAYER, (0, 0.1, scene.PLAYER_GUIDE_Z)))
    events = []
    frame = START
    for r in range(ROUNDS):
        for p in grid():
            to = (p[0], 3.0) if r == 0 else mould
            events.append({"frame": frame, "type": "move", "x": p[0], "y": p[1]})
            events.append({"frame": frame, "type": "down", "button": 0, "x": p[0], "y": p[1]})
            for k in range(1, DRAG + 1):
                t = k / DRAG
                events.append({"frame": frame + k, "type": "move",
                               "x": round(p[0] + (to[0] - p[0]) * t, 1), "y": round(p[1] + (to[1] - p[1]) * t, 1)})
            hold = HOLD if r == 0 else 0
            events.append({"frame": frame + DRAG + 1 + hold, "type": "up", "button": 0, "x": to[0], "y": to[1]})
            frame += DRAG + 1 + hold + PAUSE
    header = {"version": 1, "screen": [W, H], "made_by": "tests/match/data/make_drop_off_edge.py"}
    text = json.dumps(header, separators=(",", ":"))[:-1] + ',"events":[\n'
    text += ",\n".join("  " + json.dumps(e, separators=(",", ":")) for e in events) + "]}\n"
    with open(os.path.join(HERE, "drop_off_edge.json"), "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    print("make_drop_off_edge: %d presses over %d frames" % (len(grid()) * ROUNDS, frame))


if __name__ == "__main__":
    main()
