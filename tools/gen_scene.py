#!/usr/bin/env python3
"""Writes the match scene, its characters' and hands' animations and the results screen's templates.

Writes under --out (default: the repository's assets folder):

  Scenes/GameScene.json                        the match scene (tables, heaps, moulds, hands, characters,
                                               cameras, light, HUD, results screen, podium)
  Resources/Anim/Characters/*.json             controllers and clips: "Role" (Idle, Right1, Right2, Victory,
                                               Fail) and "Hand" (Idle, Catch)
  Resources/Prefabs/Characters/*.json          podium figures "PodiumFigure<g>" and score rows "RankRow<g>"

Python 3 standard library only, no clock and no randomness: a fresh run reproduces the committed files byte
for byte (a test compares them). Before writing, the layout is checked: every table is seen whole by the
match camera with the player's table in the lower third of the picture reaching its bottom and the
opponents' tables above it, the guide and its heap by the opening camera, and no heap's slide path
crosses another table.

Layout (metres, y up, the cameras look toward +z). The player's table stands in front at the origin on a
terrace, its top at y = 0; the heap lies on its front half along x, the guide mould behind the heap; after
the guide the mould object moves 1.5 m back (+z) and stays there. The match camera frames the heap and the
level mould close (the level kits are drawn 1.65 times their pictures, tools/gen_kits.py), and looks past
them down into the hall below the terrace, where the opponents' tables stand behind, to the left (A) and
right (B), turned a quarter so that they run front to back: their slide paths then run along z, beside the
player's table and under the terrace, and never over another table. Every heap rests on a conveyor strip
as long as the slide path of its pool, since the heap is built 8 m to the side and slides in (the strip
runs from -10.4 to 10.4). The floors have no colliders; a kill volume just under each (terrace and hall), over
its whole extent, takes what falls off a table or is flung off one.
"""

import argparse
import json
import math
import os
import shutil
import sys

from genmath import q_axis, q_euler, q_mul, q_rotate

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)

# ----------------------------------------------------------------------------------------- look

GROUP_COLORS = ["#3A7BFF", "#FF8C1A", "#3CB44B"]   # player blue, opponent A orange, opponent B green
GROUP_DARK = ["#1F4DB8", "#B85A00", "#237A30"]
SKIN = "#F2C9A0"
TABLE_TOP = "#9C6B43"        # wood, darker than the light trays on it
TABLE_LEG = "#6E4A2C"
BELT = "#EFEAE0"             # the heap strips: a light neutral the (darker) parts stand out on
FLOOR = "#9DB08C"
STAGE = "#D9CDB8"
SCREEN = (1080, 1920)       # the UI's reference resolution
PICTURE = (540, 960)        # the window the cameras are checked against (portrait 9:16)

# ----------------------------------------------------------------------------------------- layout

TABLE_W = 4.0               # along the heap (the pool's local x)
PLAYER_W = 3.0              # the player's table is narrower: the match camera frames it close, edge to edge
TABLE_D = 3.0               # across: the heap and the (large) mould side by side
PLAYER_D = 4.0              # the player's table also holds the guide mould in front of the level mould
TABLE_THICK = 0.1
FLOOR_Y = -0.9
OPP_Y = -4.2                # the opponents' table tops, down in the hall below the player's terrace
STAGE_Y = OPP_Y - 0.9       # the hall's floor (their tables and characters stand on it)
HALL_Z = 3.4                # the terrace's edge: the player's floor ends here, the hall begins
TERRACE_HALF = 14.0         # the terrace's half width (beyond it, and in the results picture, the hall floor)
TERRACE_FRONT = -16.0       # the terrace's front edge, behind the cameras
BELT_HALF = 10.4            # conveyor half length along the pool's local x: heaps are built around x = 8 (+-1.5,
                            # parts reach ~0.7 m further) and slide to -8
BELT_D = 3.4                # the heap's parts lie up to ~1.6 m off its line (slot offsets, scatter, size, a roll)
BELT_TOP = 0.004            # the conveyor's surface, just above the table top it runs across
SLAB_DEPTH = 1.0            # depth of the table and conveyor colliders
THIN_BELT = 0.3             # an opponent's conveyor where it passes over the player's
CROSS_MARGIN = 0.45
LANDING = (8 - 2.3, 8 + 2.3)  # pool x where a new heap falls onto its conveyor
GUIDE_SHIFT = 1.5           # the guide mould object moves this far back (+z) when the guide is done

PLAYER = {"pos": (0.0, 0.0, 0.0), "yaw": 0.0}
OPP_A = {"pos": (-2.3, OPP_Y, 10.2), "yaw": 90.0}
OPP_B = {"pos": (2.3, OPP_Y, 10.2), "yaw": -90.0}

PLAYER_HEAP_Z = -0.85       # table-local z of the player's pool
PLAYER_GUIDE_Z = 0.05       # table-local z of the player's mould object (level moulds: + GUIDE_SHIFT)
PLAYER_TABLE_Z = 0.45       # table-local z of the player's table top centre
OPP_HEAP_Z = -1.1
OPP_MOULD_Z = 1.0

DRAG_HEIGHT = 0.8           # held parts float this high over the player's table top
DROP_ZONE = (1.9, 0.6, 1.25)  # the mould object's own drop trigger (the model brings a tray-sized one too)

PODIUM = (30.0, STAGE_Y, 2.0)
GROUND = ((0, -0.006, 60), (400, 0.01, 130))  # the hall's wide floor, relative to the podium: centre, size
# The floors have no colliders (a part off a table drops through); a kill volume lies just under each one
# (terrace and hall), over its whole extent: whatever drops off a table, or is flung off one, is taken within
# KILL_GAP + a little below the floor it passed. The terrace's reaches KILL_REACH past its edges over the hall,
# so a part rolling off the back of the player's table goes there rather than falling into the hall; the
# hall's spans the terrace's footprint too, under which the opponents' strips run.
KILL_GAP = 0.1
KILL_THICK = 1.0
KILL_REACH = 1.5
WIN_PAR_Y = 2.7             # the podium's confetti emitter, above the floor
ART = "GameScene/Art3D"     # scene path of the 3D content
# Fills the "@" labels (text from the string table by the label's name) of its object and the active objects
# below it when it is created: one sits on the canvas, and one on every object that is first shown later.
CAMERA_GROUP = {"type": "CameraGroup"}

# Opponent strength by level (the unbounded level number): early opponents are slow and make mistakes,
# later ones are quick and sure, so a new player wins the first levels and has to hurry later.
# Measured with tools/balance against the casual autoplay profile (a person on a phone): it wins at least
# 80 % of levels 1-3, then less each level down to about half at level 12. The level table starts again at
# its first record at level 13 while the opponents must not get weaker, so each level of the second turn has
# its own step (the easy records get quick, sure opponents), and the third turn on repeats the second.
# Columns: level, then chance of a right part and idle seconds before each move for opponent A, then for B.
TUNING_LEVELS = [
    (1, 0.60, 2.50, 0.55, 2.70), (2, 0.60, 1.02, 0.55, 1.12), (3, 0.65, 0.98, 0.62, 1.08), (4, 0.65, 0.78, 0.62, 0.86),
    (5, 0.70, 0.87, 0.68, 0.93), (6, 0.70, 0.83, 0.68, 0.88), (7, 0.75, 0.96, 0.72, 1.03), (8, 0.75, 0.90, 0.72, 0.95),
    (9, 0.80, 1.16, 0.78, 1.24), (10, 0.80, 0.99, 0.78, 1.07), (11, 0.85, 1.07, 0.83, 1.17), (12, 0.85, 1.05, 0.83, 1.15),
    (13, 0.90, 1.10, 0.88, 1.21), (14, 0.90, 1.08, 0.88, 1.18), (15, 0.90, 1.09, 0.88, 1.20), (16, 0.90, 1.13, 0.88, 1.23),
    (17, 0.90, 1.12, 0.88, 1.22), (18, 0.90, 1.11, 0.88, 1.20), (19, 0.90, 1.15, 0.88, 1.26), (20, 0.90, 1.10, 0.88, 1.21),
    (21, 0.90, 1.27, 0.88, 1.37), (22, 0.90, 1.15, 0.88, 1.27), (23, 0.90, 1.16, 0.88, 1.27), (24, 0.90, 1.15, 0.88, 1.26),
]
TUNING_CYCLE_FROM = 13   # the first level of the level table's second turn
TUNING_CYCLE = 12        # records in the level table (assets/Resources/LevelTemplate.txt)
TUNING = {
    "A": [(lv, pa, ia) for lv, pa, ia, pb, ib in TUNING_LEVELS],
    "B": [(lv, pb, ib) for lv, pa, ia, pb, ib in TUNING_LEVELS],
}

# ----------------------------------------------------------------------------------------- small maths
# Quaternion helpers (engine order) come from genmath.py.

def add(a, b):
    return tuple(a[i] + b[i] for i in range(3))


def sub(a, b):
    return tuple(a[i] - b[i] for i in range(3))


def scale(a, s):
    return tuple(c * s for c in a)


def num(x):
    r = round(x, 4)
    if r == 0:
        return 0
    return int(r) if r == int(r) else r


def vec(v):
    return [num(c) for c in v]


def table_point(table, local):
    """A point given in a table's own frame (x along the heap, z toward its back) in world space."""
    return add(table["pos"], q_rotate(q_euler(0, table["yaw"], 0), local))


# ----------------------------------------------------------------------------------------- cameras

class Cam:
    def __init__(self, name, target, pitch, yaw, distance, fov, tag, active):
        self.name, self.pitch, self.yaw, self.fov, self.tag, self.active = name, pitch, yaw, fov, tag, active
        self.rot = q_euler(pitch, yaw, 0)
        self.forward = q_rotate(self.rot, (0, 0, 1))
        self.pos = sub(target, scale(self.forward, distance))

    def project(self, p):
        """Picture point (0..1 across, 0..1 up) and depth, as the engine's camera computes them."""
        inv = (-self.rot[0], -self.rot[1], -self.rot[2], self.rot[3])
        d = q_rotate(inv, sub(p, self.pos))
        t = math.tan(math.radians(self.fov) * 0.5)
        aspect = PICTURE[0] / PICTURE[1]
        return (0.5 + 0.5 * d[0] / (d[2] * t * aspect), 0.5 + 0.5 * d[1] / (d[2] * t)), d[2]

    def sees(self, p, margin=0.02):
        (u, v), depth = self.project(p)
        return depth > 0.3 and margin <= u <= 1 - margin and margin <= v <= 1 - margin


START_CAM = Cam("StartCamera", target=(0, 0, -0.4), pitch=56, yaw=0, distance=6.2, fov=55,
                tag="MainCamera", active=True)
GAME_CAM = Cam("GameCamera", target=(0, 0, 1.1), pitch=46, yaw=0, distance=5.7, fov=55,
               tag="MainCamera", active=False)
FINISH_CAM = Cam("FinishCamera", target=add(PODIUM, (0, 0.55, 0)), pitch=8, yaw=0, distance=8.5, fov=50,
                 tag="Untagged", active=False)


def terrace_box():
    """The terrace floor's footprint: (x0, x1), (z0, z1)."""
    return (-TERRACE_HALF, TERRACE_HALF), (TERRACE_FRONT, HALL_Z)


def ground_box():
    c = add(PODIUM, GROUND[0])
    return tuple((c[k] - GROUND[1][k] / 2, c[k] + GROUND[1][k] / 2) for k in (0, 2))


def kill_boxes():
    """The kill volumes as (name, floor y, (x0, x1), (z0, z1)); each lies KILL_GAP under its floor."""
    (tx0, tx1), (tz0, tz1) = terrace_box()
    (gx0, gx1), (gz0, gz1) = ground_box()
    r = KILL_REACH
    terrace = ("TerraceDestroyArea", FLOOR_Y, (tx0 - r, tx1 + r), (tz0 - r, tz1 + r))
    hall = ("HallDestroyArea", STAGE_Y, (min(gx0, tx0 - r), max(gx1, tx1 + r)), (min(gz0, tz0 - r), gz1))
    return [terrace, hall]


def kill_object(name, floor_y, xs, zs):
    centre = ((xs[0] + xs[1]) / 2, floor_y - KILL_GAP - KILL_THICK / 2, (zs[0] + zs[1]) / 2)
    size = (xs[1] - xs[0], KILL_THICK, zs[1] - zs[0])
    return obj(name, transform(centre), [box_collider(size, trigger=True), {"type": "DestroyArea"}],
               layer="Ignore Raycast")


def strip_corners(index):
    t = (PLAYER, OPP_A, OPP_B)[index]
    heap_z = PLAYER_HEAP_Z if index == 0 else OPP_HEAP_Z
    return [table_point(t, (sx * BELT_HALF, 0, heap_z + sz * BELT_D / 2)) for sx in (-1, 1) for sz in (-1, 1)]


def table_corners(table, depth, centre_z):
    hw, hd = (PLAYER_W if table is PLAYER else TABLE_W) / 2, depth / 2
    return [table_point(table, (x, 0, centre_z + z)) for x in (-hw, hw) for z in (-hd, hd)]


def check_layout():
    errors = []
    tables = [(PLAYER, PLAYER_D, PLAYER_TABLE_Z), (OPP_A, TABLE_D, 0.0), (OPP_B, TABLE_D, 0.0)]
    # The match camera frames the player's heap and level mould close (the table's corners may lie outside)
    # with the opponents' tables whole above them. The tests measure the real parts through the real camera;
    # this guards the layout's outline.
    for i, (t, d, cz) in enumerate(tables[1:], 1):
        for c in table_corners(t, d, cz):
            if not GAME_CAM.sees(c):
                errors.append("match camera: table %d corner %s is out of the picture" % (i, vec(c)))
    level_mould = [table_point(PLAYER, (x, 0, PLAYER_GUIDE_Z + GUIDE_SHIFT + z)) for x in (-0.7, 0.7)
                   for z in (-0.75, 0.75)]
    heap = [table_point(PLAYER, (x, 0, PLAYER_HEAP_Z)) for x in (-0.6, 0.6)]
    for p in level_mould + heap:
        if not GAME_CAM.sees(p):
            errors.append("match camera: the player's heap or mould point %s is out of the picture" % vec(p))
    (_, v), _ = GAME_CAM.project(table_point(PLAYER, (0, 0, PLAYER_HEAP_Z)))
    if v >= 0.3:
        errors.append("match camera: the player's heap is at %.2f of the height (should be low)" % v)
    top = max(GAME_CAM.project(p)[0][1] for p in level_mould)
    for i, (t, d, cz) in enumerate(tables[1:], 1):
        lowest = min(GAME_CAM.project(c)[0][1] for c in table_corners(t, d, cz))
        if lowest <= top:
            errors.append("match camera: table %d reaches down into the player's mould" % i)
    for x in (-1.6, 1.6):
        for z in (PLAYER_HEAP_Z - 0.45, PLAYER_GUIDE_Z + 0.45):
            p = table_point(PLAYER, (x, 0, z))
            if not START_CAM.sees(p):
                errors.append("opening camera: guide area point %s is out of the picture" % vec(p))
    # The hand-framed opening camera is kept in portrait only while the guide box lies in the HUD's free area.
    x0, y0, x1, y1 = HUD_FREE["portrait"]
    c, size = GUIDE_BOX
    for i in range(8):
        corner = add(c, tuple((0.5 if i >> k & 1 else -0.5) * size[k] for k in range(3)))
        (u, v), _ = START_CAM.project(corner)
        if not (x0 <= u <= x1 and y0 <= v <= y1):
            errors.append("opening camera: guide box corner %s is at (%.2f, %.2f), outside the HUD's free area"
                          % (vec(corner), u, v))
    # Slide paths: a heap's strip (the conveyor) may not pass over another table's top.
    for i, (t, d, cz) in enumerate(tables):
        heap_z = PLAYER_HEAP_Z if i == 0 else OPP_HEAP_Z
        ends = [table_point(t, (sx * BELT_HALF, 0, heap_z + sz * BELT_D / 2)) for sx in (-1, 1) for sz in (-1, 1)]
        bx = (min(p[0] for p in ends), max(p[0] for p in ends))
        bz = (min(p[2] for p in ends), max(p[2] for p in ends))
        for j, (u, du, cu) in enumerate(tables):
            if i == j:
                continue
            cs = table_corners(u, du, cu)
            ux = (min(p[0] for p in cs), max(p[0] for p in cs))
            uz = (min(p[2] for p in cs), max(p[2] for p in cs))
            if bx[0] < ux[1] and ux[0] < bx[1] and bz[0] < uz[1] and uz[0] < bz[1]:
                errors.append("the slide path of table %d crosses table %d" % (i, j))
    # Kill volumes: under every floor, whole, and under every table and strip a part can drop off, just below
    # the floor that table stands on (nothing else may take a part first).
    kills = kill_boxes()

    def killed_under(p, floor_y):
        return any(abs(fy - floor_y) < 1e-6 and xs[0] <= p[0] <= xs[1] and zs[0] <= p[2] <= zs[1]
                   for _, fy, xs, zs in kills)
    floors = [("terrace", FLOOR_Y, terrace_box()), ("hall", STAGE_Y, ground_box())]
    for name, fy, (xs, zs) in floors:
        for p in [(x, fy, z) for x in xs for z in zs]:
            if not killed_under(p, fy):
                errors.append("kill volumes: the %s floor's corner %s has none just below it" % (name, vec(p)))
    for i, (t, d, cz) in enumerate(tables):
        fy = FLOOR_Y if i == 0 else STAGE_Y
        for p in table_corners(t, d, cz) + strip_corners(i):
            if not killed_under(p, fy):
                errors.append("kill volumes: table %d's corner %s has none just below its floor" % (i, vec(p)))
    for i, (t, d, cz) in enumerate(tables[1:], 1):
        top = OPP_Y + BELT_TOP - SLAB_DEPTH  # the underside of its strip's collider
        for name, fy, xs, zs in kills:
            over = any(xs[0] <= p[0] <= xs[1] and zs[0] <= p[2] <= zs[1] for p in strip_corners(i))
            if over and fy - KILL_GAP > top + 1e-6 and fy - KILL_GAP - KILL_THICK < OPP_Y + 1.5:
                errors.append("kill volumes: %s reaches into table %d's heap" % (name, i))
    # A new heap falls onto its conveyor: that stretch must be deep.
    for i in (1, 2):
        for a, b, deep in belt_segments(i):
            if not deep and a < LANDING[1] and LANDING[0] < b:
                errors.append("table %d: the heap lands on the thin stretch of its conveyor" % i)
            if not deep and OPP_Y - THIN_BELT < 0.45:
                errors.append("table %d: too little room under its conveyor for the player's heap" % i)
    # The opponents' steps cover one turn of the level table after the first, and the cycle is the table's.
    with open(os.path.join(REPO, "assets", "Resources", "LevelTemplate.txt"), encoding="utf-8") as f:
        records = len([r for r in f.read().split("%-%") if r.strip()])
    if records != TUNING_CYCLE:
        errors.append("opponent tuning: the level table has %d records, the tuning cycles every %d" %
                      (records, TUNING_CYCLE))
    if [t[0] for t in TUNING_LEVELS] != list(range(1, TUNING_CYCLE_FROM + TUNING_CYCLE)):
        errors.append("opponent tuning: one step per level from 1 to %d" % (TUNING_CYCLE_FROM + TUNING_CYCLE - 1))
    return errors


# ----------------------------------------------------------------------------------------- objects

def transform(position=None, rotation=None, scale_=None, quaternion=None, **extra):
    t = {}
    if position is not None and any(abs(c) > 1e-9 for c in position):
        t["position"] = vec(position)
    if rotation is not None and any(abs(c) > 1e-9 for c in rotation):
        t["rotation"] = vec(rotation)
    if quaternion is not None:
        t["quaternion"] = [num(c) for c in quaternion]
    if scale_ is not None and any(abs(c - 1) > 1e-9 for c in scale_):
        t["scale"] = vec(scale_)
    t.update(extra)
    return t


def obj(name, tf=None, components=None, children=None, **header):
    o = {"name": name}
    for k in ("active", "layer", "tag"):
        if k in header:
            o[k] = header[k]
    if tf:
        o["transform"] = tf
    if components:
        o["components"] = components
    if children:
        o["children"] = children
    return o


def mesh(mesh_name, color, **extra):
    c = {"type": "MeshRenderer", "mesh": mesh_name, "color": color}
    c.update(extra)
    return c


def block(name, position, size, color, mesh_name="box", rotation=None, **header):
    return obj(name, transform(position, rotation, size), [mesh(mesh_name, color)], **header)


def box_collider(size, center=(0, 0, 0), trigger=False):
    c = {"type": "BoxCollider", "size": vec(size)}
    if any(abs(v) > 1e-9 for v in center):
        c["center"] = vec(center)
    if trigger:
        c["isTrigger"] = True
    return c


def ref(path, component=None):
    r = {"ref": path}
    if component:
        r["component"] = component
    return r


# ----------------------------------------------------------------------------------------- figures

def figure(name, group, position=None, yaw=0.0):
    """A simple standing figure (origin at its feet, facing -z) with the "Role" animator on its own object;
    everything else hangs under "Rig", so the clips can move the whole body without moving the object."""
    color, dark = GROUP_COLORS[group], GROUP_DARK[group]

    def arm(side):
        return obj("Arm" + side, transform((0.3 if side == "R" else -0.3, 1.12, 0)),
                   children=[block("Mesh", (0, -0.24, 0), (0.13, 0.5, 0.13), color, "capsule"),
                             block("Hand", (0, -0.52, 0), (0.14, 0.14, 0.14), SKIN, "sphere")])

    def leg(side):
        return block("Leg" + side, (0.12 if side == "R" else -0.12, 0.28, 0), (0.16, 0.56, 0.16), dark, "capsule")

    head = obj("Head", transform((0, 1.42, 0)), children=[
        block("Face", (0, 0, 0), (0.36, 0.36, 0.36), SKIN, "sphere"),
        block("Cap", (0, 0.13, 0.02), (0.38, 0.14, 0.38), color, "sphere"),
        block("Brim", (0, 0.1, -0.15), (0.3, 0.03, 0.16), dark),
        block("EyeL", (-0.07, 0.03, -0.165), (0.05, 0.05, 0.03), "#202020", "sphere"),
        block("EyeR", (0.07, 0.03, -0.165), (0.05, 0.05, 0.03), "#202020", "sphere"),
        block("Mouth", (0, -0.07, -0.17), (0.1, 0.025, 0.02), "#8A3B2E")])
    rig = obj("Rig", None, children=[
        block("Body", (0, 0.86, 0), (0.46, 0.62, 0.32), color, "capsule"),
        block("Belt", (0, 0.62, 0), (0.44, 0.06, 0.3), dark, "cylinder"),
        head, arm("L"), arm("R"), leg("L"), leg("R")])
    return obj(name, transform(position, (0, yaw, 0)) if position else None,
               [{"type": "Animator", "controller": "Anim/Characters/Role"}], [rig], layer="Character")


def hand(name, group, position):
    """The grabbing hand: its origin is the grip point; palm and fingers hang above it."""
    color = GROUP_COLORS[group]
    fingers = []
    for i, x in enumerate((-0.075, -0.025, 0.025, 0.075), 1):
        fingers.append(obj("Finger%d" % i, transform((x, 0.08, -0.07)),
                           children=[block("Mesh", (0, -0.05, 0), (0.04, 0.11, 0.04), SKIN, "capsule")]))
    thumb = obj("Thumb", transform((-0.11, 0.1, 0.0), (0, 0, -30)),
                children=[block("Mesh", (0, -0.045, 0), (0.045, 0.1, 0.045), SKIN, "capsule")])
    palm = obj("Palm", None, children=[block("Mesh", (0, 0.14, 0), (0.22, 0.07, 0.2), SKIN),
                                      block("Cuff", (0, 0.23, 0.04), (0.2, 0.12, 0.2), color, "cylinder")]
               + fingers + [thumb])
    return obj(name, transform(position), [{"type": "Animator", "controller": "Anim/Characters/Hand"}], [palm],
               layer="Hand")


# ----------------------------------------------------------------------------------------- tables

def pool_sign(index):
    """+1 when a table's pool x runs along the table's own x, -1 when against it. Both opponents' heaps are
    built behind their tables (pool x toward world +z) and slide out toward the front, beside the player's
    table: there they only pass over the player's conveyor, never while falling onto their own."""
    if index == 0:
        return 1
    t = (OPP_A, OPP_B)[index - 1]
    along = q_rotate(q_euler(0, t["yaw"], 0), (1, 0, 0))
    return 1 if along[2] > 0 else -1


def belt_segments(index):
    """Collider pieces of a conveyor as (from, to, deep) in pool x. An opponent's conveyor is thin where it
    passes over the player's conveyor, so that the player's heap slides underneath; deep everywhere else."""
    if index == 0 or OPP_Y < -SLAB_DEPTH - 0.5:
        return [(-BELT_HALF, BELT_HALF, True)]  # the opponents' conveyors pass well under the player's
    z0 = table_point(PLAYER, (0, 0, PLAYER_HEAP_Z - BELT_D / 2))[2]
    z1 = table_point(PLAYER, (0, 0, PLAYER_HEAP_Z + BELT_D / 2))[2]
    t = (OPP_A, OPP_B)[index - 1]
    xs = sorted(((z0 - t["pos"][2]), (z1 - t["pos"][2])))
    a, b = xs[0] - CROSS_MARGIN, xs[1] + CROSS_MARGIN
    return [(-BELT_HALF, a, True), (a, b, False), (b, BELT_HALF, True)]


def table_object(index, table, depth, centre_z, heap_z, mould_z, hand_pos, npc=None):
    g = index
    width = PLAYER_W if index == 0 else TABLE_W
    top_c = (0, -TABLE_THICK / 2, centre_z)
    legs_h = table["pos"][1] - FLOOR_Y if index == 0 else table["pos"][1] - STAGE_Y
    leg_y = -TABLE_THICK - (legs_h - TABLE_THICK) / 2
    legs = []
    for i, (sx, sz) in enumerate(((-1, -1), (1, -1), (-1, 1), (1, 1)), 1):
        legs.append(block("Leg%d" % i, (sx * (width / 2 - 0.15), leg_y, centre_z + sz * (depth / 2 - 0.15)),
                          (0.12, legs_h - TABLE_THICK, 0.12), TABLE_LEG, "cylinder"))
    # Colliders are deep, so that a part falling fast is pushed back up and never through a thin slab.
    top = obj("Top", transform(top_c), None,
              [block("Mesh", (0, 0, 0), (width, TABLE_THICK, depth), TABLE_TOP),
               obj("Collider", transform((0, TABLE_THICK / 2 - SLAB_DEPTH / 2, 0)),
                   [box_collider((width, SLAB_DEPTH, depth))], layer="Table")], layer="Table")
    # The heap lies on a conveyor that runs along the table's front over the whole slide path; the pool's
    # local x runs toward s times the table's local x.
    s = pool_sign(index)
    segments = []
    for i, (a, b, deep) in enumerate(belt_segments(index)):
        mid, length = s * (a + b) / 2, b - a
        thick = SLAB_DEPTH if deep else THIN_BELT
        segments.append(obj("Collider%d" % (i + 1), transform((mid, -thick / 2, 0)),
                            [box_collider((length, thick, BELT_D))], layer="Table"))
    belt = obj("Belt", transform((0, BELT_TOP, heap_z)), None,
               [block("Mesh", (0, -0.05, 0), (2 * BELT_HALF, 0.1, BELT_D), BELT)] + segments, layer="Table")
    pool = obj("Pool", transform((0, BELT_TOP, heap_z), (-90, 0 if s > 0 else 180, 0)),
               [{"type": "PartPoolController", "groupId": g}])
    mould = obj("Mould", transform((0, 0, mould_z)),
                [{"type": "MouldController", "groupId": g}, {"type": "CheckArea"},
                 box_collider(DROP_ZONE, (0, DROP_ZONE[1] / 2, 0), trigger=True)], layer="CheckArea")
    comps = [{"type": "TableController", "groupId": g,
              "mouldController": ref("./Mould", "MouldController"),
              "poolController": ref("./Pool", "PartPoolController"),
              "handTrans": ref("./Hand%d" % g), "_CheckArea": ref("./Mould", "CheckArea")}]
    if npc:
        prob, interval = npc["tuning"][0][1], npc["tuning"][0][2]
        comps.append({"type": "NpcAI", "chooseRightProb": prob, "chooseInterval": interval, "enableAI": False})
        comps.append({"type": "NpcAILevelTuning", "cycleFrom": TUNING_CYCLE_FROM, "cycleLength": TUNING_CYCLE,
                      "steps": [{"fromLevel": lv, "chooseRightProb": p, "chooseInterval": s}
                                for lv, p, s in npc["tuning"]]})
    return obj("Table%d" % g, transform(table["pos"], (0, table["yaw"], 0)), comps,
               [top] + legs + [belt, pool, mould, hand("Hand%d" % g, g, hand_pos)])


# ----------------------------------------------------------------------------------------- UI

def rect(anchor_min=(0.5, 0.5), anchor_max=None, pivot=(0.5, 0.5), pos=(0, 0), size=(100, 100)):
    anchor_max = anchor_max or anchor_min
    return {"type": "RectTransform", "anchorMin": vec(anchor_min), "anchorMax": vec(anchor_max),
            "pivot": vec(pivot), "anchoredPosition": vec(pos), "sizeDelta": vec(size)}


FILL = dict(anchor_min=(0, 0), anchor_max=(1, 1), size=(0, 0))


def ui(name, rt, components=None, children=None, shapes=None, **header):
    """A UI object; `shapes` gives its rectangle (and font size) per screen shape: {"square": {...},
    "landscape": {...}} with rect() style keys; the object's own rect is the portrait layout."""
    components = list(components or [])
    if shapes:
        sr = {"type": "ShapeRect"}
        for shape in ("square", "landscape"):
            if shape in shapes:
                sr[shape] = shape_variant(**shapes[shape])
        components.append(sr)
    return obj(name, rt, components or None, children, layer="UI", **header)


def shape_variant(anchor_min=None, anchor_max=None, pivot=None, pos=None, size=None, font=None):
    v = {}
    if anchor_min is not None:
        v["anchorMin"] = vec(anchor_min)
        v["anchorMax"] = vec(anchor_max or anchor_min)
    if pivot is not None:
        v["pivot"] = vec(pivot)
    if pos is not None:
        v["anchoredPosition"] = vec(pos)
    if size is not None:
        v["sizeDelta"] = vec(size)
    if font is not None:
        v["fontSize"] = font
    return v


def image(color, raycast=False):
    return {"type": "Image", "color": color, "raycastTarget": raycast}


def text(content, size, color="#FFFFFF", align="MiddleCenter", bold=False, raycast=False):
    t = {"type": "Text", "text": content, "fontSize": size, "color": color, "alignment": align,
         "raycastTarget": raycast}
    if bold:
        t["fontStyle"] = "Bold"
    return t


def label(name, content, size, rt=None, shapes=None, active=True, **kw):
    header = {} if active else {"active": False}
    return ui(name, rt or rect(**FILL), [text(content, size, **kw)], shapes=shapes, **header)


# Where the HUD leaves the picture free, per screen shape (viewport fractions x0, y0, x1, y1): the guide's
# camera keeps the guide area inside it. Portrait and square carry the HUD across the top and the guide tip
# along the bottom; landscape stacks the HUD in a column on the left.
HUD_FREE = {"portrait": [0.0, 0.12, 1.0, 0.77], "square": [0.03, 0.16, 0.97, 0.69],
            "landscape": [0.23, 0.14, 0.98, 0.97]}
# Where the results screen leaves room for the podium and its figures, per shape.
PODIUM_FREE = {"portrait": [0.06, 0.43, 0.94, 0.79], "square": [0.1, 0.445, 0.9, 0.795],
               "landscape": [0.04, 0.05, 0.47, 0.72]}
# The left column of the landscape HUD: top-left anchored (x, y from the top) and sizes.
COLUMN = dict(anchor_min=(0, 1), pivot=(0, 1))


def score_badge(g, pos, size, font, column):
    return ui("Score%d" % g, rect((0.5, 1), pivot=(0.5, 1), pos=pos, size=size), [image(GROUP_COLORS[g])], [
        label("@name_%d" % g, ["You", "Rusty", "Maple"][g], int(font * 0.42),
              rect((0, 1), (1, 1), (0.5, 1), (0, -6), (0, size[1] * 0.36))),
        label("Value", "0", font, rect((0, 0), (1, 0), (0.5, 0), (0, 6), (0, size[1] * 0.64)), bold=True)],
        shapes={"landscape": dict(COLUMN, pos=column[0], size=column[1])})


def hud():
    def shown(path, *keys):
        return {"path": path, "property": "active", "keys": [{"t": t, "v": v} for t, v in keys]}

    def pop(path, at):
        return {"path": path, "property": "localScale", "keys": [
            {"t": at, "v": [1.5, 1.5, 1]}, {"t": at + 0.15, "v": [0.95, 0.95, 1]}, {"t": at + 0.25, "v": [1, 1, 1]}]}
    # "Get ready!" with 3, 2, 1 over the match flow's 3 s wait, then "Go!" as the countdown starts.
    start_clip = {"name": "GameUI@StartGame", "length": 3.5, "wrapMode": "once", "tracks": [
        shown("GuideTip", (0, False)),
        shown("StartBanner", (0, True), (3.45, False)),
        shown("StartBanner/@ready", (0, True), (3.0, False)),
        shown("StartBanner/Count3", (0, True), (1.0, False)),
        shown("StartBanner/Count2", (0, False), (1.0, True), (2.0, False)),
        shown("StartBanner/Count1", (0, False), (2.0, True), (3.0, False)),
        shown("StartBanner/@start_go", (0, False), (3.0, True)),
        pop("StartBanner/Count2", 1.0), pop("StartBanner/Count1", 2.0),
        {"path": "StartBanner", "property": "localScale", "keys": [
            {"t": 0, "v": [0.3, 0.3, 1]}, {"t": 0.25, "v": [1.15, 1.15, 1]}, {"t": 0.4, "v": [1, 1, 1]},
            {"t": 3.0, "v": [1, 1, 1]}, {"t": 3.1, "v": [1.3, 1.3, 1]}, {"t": 3.25, "v": [1, 1, 1]},
            {"t": 3.35, "v": [1, 1, 1]}, {"t": 3.45, "v": [0.2, 0.2, 1]}]}]}
    controller = {"name": "GameUI", "defaultState": "Idle",
                  "states": [{"name": "Idle"}, {"name": "GameUI@StartGame", "clip": start_clip}],
                  "exits": [{"from": "GameUI@StartGame", "to": "Idle"}]}
    counts = [label("Count%d" % n, str(n), 150, rect((0, 0), (1, 0), (0.5, 0), (0, 8), (0, 170)),
                    color="#FF7A1A", bold=True, active=False) for n in (3, 2, 1)]
    return ui("InGameUI", rect(**FILL), [
        {"type": "InGameUI", "timeText": ref("./TimeBadge/TimeText", "Text"),
         "scoreTextList": [ref("./Score%d/Value" % g, "Text") for g in range(3)],
         "levelText": ref("./LevelBadge/LevelText", "Text"), "levelKey": "hud_level_n",
         "warnSeconds": 5, "warnColor": "#FF3B30", "tickSoundKey": "CountdownTick"},
        {"type": "Animator", "controller": controller}], [
        ui("LevelBadge", rect((0, 1), pivot=(0, 1), pos=(30, -50), size=(300, 80)), [image("#1E2A3AB0")], [
            label("LevelText", "Level 1", 46, bold=True)],
           shapes={"landscape": dict(COLUMN, pos=(40, -30), size=(340, 70))}),
        ui("TimeBadge", rect((0.5, 1), pivot=(0.5, 1), pos=(0, -50), size=(320, 170)), [image("#000000A0")], [
            label("@hud_time", "Time", 34, rect((0, 1), (1, 1), (0.5, 1), (0, -8), (0, 44))),
            label("TimeText", "--", 104, rect((0, 0), (1, 0), (0.5, 0), (0, 4), (0, 124)), bold=True)],
           shapes={"landscape": dict(COLUMN, pos=(40, -110), size=(340, 170))}),
        score_badge(0, (-180, -232), (300, 140), 76, ((40, -300), (340, 170))),
        score_badge(1, (110, -236), (240, 120), 60, ((40, -490), (340, 130))),
        score_badge(2, (370, -236), (240, 120), 60, ((40, -640), (340, 130))),
        ui("GuideTip", rect((0.5, 0), pivot=(0.5, 0), pos=(0, 120), size=(1000, 90)), None, [
            label("@guide_tip", "Drag each part into its slot!", 52, color="#1E2A3A", bold=True)],
           shapes={"landscape": dict(pos=(190, 40))}),
        ui("StartBanner", rect(size=(900, 300)), [image("#FFFFFFD0"), CAMERA_GROUP], [
            label("@ready", "Get ready!", 96, rect((0, 1), (1, 1), (0.5, 1), (0, -6), (0, 120)),
                  color="#1E2A3A", bold=True)] + counts + [
            label("@start_go", "Go!", 150, color="#1E8A3A", bold=True)], active=False),
        gear_button()])


def finish_screen():
    titles = []
    for rank, key, word in ((1, "@rank_1st", "1st"), (2, "@rank_2nd", "2nd"), (3, "@rank_3rd", "3rd")):
        # Gold on a dark banner: the sky behind the podium is too pale for light text on its own.
        titles.append(ui(str(rank), rect(**FILL), [image("#1E2A3AD8"), CAMERA_GROUP],
                         [label(key, word, 150, color="#FFD23F", bold=True,
                                shapes={"square": dict(font=120), "landscape": dict(font=120)})], active=False))
    # Score-row places by rank: portrait and square under the podium, landscape in the right half.
    places = []
    for rank in (1, 2, 3):
        i = rank - 1
        places.append(ui(str(rank), rect((0.5, 0), pivot=(0.5, 0.5), pos=(0, 720 - 150 * i), size=(840, 130)),
                         shapes={"square": dict(pos=(0, 560 - 130 * i), size=(760, 110)),
                                 "landscape": dict(anchor_min=(0.75, 0), pos=(0, 700 - 140 * i), size=(760, 120))}))
    rows = ["Prefabs/Characters/RankRow%d" % g for g in range(3)]
    figures = ["Prefabs/Characters/PodiumFigure%d" % g for g in range(3)]
    next_shapes = {"square": dict(pos=(0, 130), size=(480, 140)),
                   "landscape": dict(anchor_min=(0.75, 0), pos=(0, 180), size=(520, 150))}
    return ui("FinishUI", rect(**FILL), [
        {"type": "FinishUI", "rankTitleTrans": ref("./RankTitle"), "stairRootTrans": ref(ART + "/Podium/Stair"),
         "rankLayerTrans": ref("./RankLayer"), "rankStandPrefabList": figures, "rankInfoPrefabList": rows,
         "nextBtnGo": ref("./NextBtn"), "winParGo": ref(ART + "/Podium/WinPar"),
         "roleAnimatorList": [ref(ART + "/Roles/Role%d" % g, "Animator") for g in range(3)]},
        {"type": "AudioSource", "clip": "Sounds/ResultFanfare", "playOnAwake": True, "volume": 1.0}, CAMERA_GROUP], [
        label("@results_title", "Results", 72, rect((0.5, 1), pivot=(0.5, 1), pos=(0, -70), size=(700, 100)),
              color="#1E2A3A", bold=True,
              shapes={"square": dict(pos=(0, -30), size=(900, 90), font=64),
                      "landscape": dict(pos=(0, -24), size=(900, 90), font=64)}),
        ui("RankTitle", rect((0.5, 1), pivot=(0.5, 1), pos=(0, -190), size=(900, 190)), None, titles,
           shapes={"square": dict(pos=(0, -130), size=(700, 150)),
                   "landscape": dict(anchor_min=(0.25, 1), pos=(0, -130), size=(700, 160))}),
        ui("RankLayer", rect(**FILL), None, places),
        pulse((0, 200), (560, 170), next_shapes),
        ui("NextBtn", rect((0.5, 0), pivot=(0.5, 0.5), pos=(0, 200), size=(560, 170)), [image("#1E8A3A", True)], [
            label("@btn_next", "Next Level", 70, bold=True)], shapes=next_shapes),
        gear_button()], active=False)


def pulse(pos, size, shapes):
    """A halo that breathes behind the next button (a sibling drawn first; the button's press scale stays free)."""
    breathe = {"name": "Pulse", "length": 1.2, "wrapMode": "loop", "tracks": [
        track("", "localScale", [(0, [1, 1, 1]), (0.6, [1.12, 1.25, 1]), (1.2, [1, 1, 1])])]}
    controller = {"name": "NextPulse", "states": [{"name": "Pulse", "clip": breathe}]}
    return ui("NextGlow", rect((0.5, 0), pivot=(0.5, 0.5), pos=pos, size=size),
              [image("#7CFF9A70"), {"type": "Animator", "controller": controller}], shapes=shapes)


def rank_row(g):
    # Fills its place, so that each shape's place decides the row's size.
    return ui("RankRow%d" % g, rect(**FILL), [image(GROUP_COLORS[g]), CAMERA_GROUP], [
        label("@name_%d" % g, ["You", "Rusty", "Maple"][g], 60,
              rect((0, 0), (0.6, 1), (0, 0.5), (40, 0), (-40, 0)), align="MiddleLeft", bold=True),
        label("Score", "0", 80, rect((0.6, 0), (1, 1), (1, 0.5), (-40, 0), (-40, 0)), align="MiddleRight", bold=True)])


# ----------------------------------------------------------------------------------------- settings panel

def gear_button(pos=(-30, -40), size=(130, 130)):
    """The button that opens the settings panel (SettingsButton makes it a CustomButton): three bars on a
    dark badge, in the top right corner, clear of the badges."""
    bars = [ui("Bar%d" % i, rect((0.5, 0.5), pivot=(0.5, 0.5), pos=(0, y), size=(size[0] * 0.56, 12)),
               [image("#FFFFFF")]) for i, y in enumerate((26, 0, -26), 1)]
    return ui("SettingsBtn", rect((1, 1), pivot=(1, 1), pos=pos, size=size),
              [image("#1E2A3AC8", True), {"type": "SettingsButton"}], bars)


def settings_panel():
    """The template of the settings panel ("Prefabs/Panels/SettingsPanel"), made under the canvas when a gear
    is pressed. A dim cover that takes every press, and a card with the switches and two buttons."""
    # Landscape: the card is wide and low (the 1080-unit screen height would cut the tall one), the switches
    # in a column on the left and the two buttons on the right.
    def row(name, key, word, y):
        landscape = {"landscape": dict(pos=(-330, 30 + y))}
        return ui(name + "Row", rect((0.5, 1), pivot=(0.5, 1), pos=(0, y), size=(760, 130)), None, shapes=landscape,
                  children=[
            label(key, word, 54, rect((0, 0), (0.6, 1), (0, 0.5), (20, 0), (-20, 0)), color="#1E2A3A",
                  align="MiddleLeft", bold=True),
            ui(name, rect((1, 0.5), pivot=(1, 0.5), pos=(-10, 0), size=(260, 110)), [image("#3A7BFF", True)], [
                label("State", "On", 50, bold=True)])])

    def button(name, key, word, y, color):
        return ui(name, rect((0.5, 0), pivot=(0.5, 0), pos=(0, y), size=(620, 130)), [image(color, True)],
                  shapes={"landscape": dict(pos=(380, y + 40))}, children=[
            label(key, word, 56, bold=True)])
    card = ui("Card", rect(size=(860, 1180)), [image("#F7F4EE", True)], shapes={"landscape": dict(size=(1440, 900))},
              children=[
        label("@settings_title", "Settings", 76, rect((0.5, 1), pivot=(0.5, 1), pos=(0, -40), size=(760, 110)),
              color="#1E2A3A", bold=True),
        row("MusicBtn", "@settings_music", "Music", -180),
        row("SoundBtn", "@settings_sound", "Sound effects", -330),
        row("VibrationBtn", "@settings_vibration", "Vibration", -480),
        row("LanguageBtn", "@settings_language", "Language", -630),
        button("RestartBtn", "@settings_restart", "Restart level", 200, "#FF8C1A"),
        button("CloseBtn", "@settings_close", "Close", 40, "#1E8A3A")])
    return ui("SettingsPanel", rect(**FILL), [image("#000000A0", True), {"type": "CanvasGroup"},
                                               {"type": "SettingsPanel"}, CAMERA_GROUP], [card])


def cut_screen():
    """The blank cover the panel effects fade over a change; it lies outside every panel and starts hidden."""
    return ui("CutScreen", rect(**FILL), [image("#FFFFFF"), {"type": "CanvasGroup", "alpha": 0}], active=False)


# ----------------------------------------------------------------------------------------- podium

def podium():
    steps = []
    for rank, x, h in ((1, 0.0, 0.9), (2, -1.3, 0.6), (3, 1.3, 0.35)):
        steps.append(obj(str(rank), transform((x, h, 0)), None,
                         [block("Block", (0, -h / 2, 0), (1.2, h, 1.2), ["#FFD23F", "#C0C7D0", "#D08A4A"][rank - 1])]))
    confetti = {"type": "ParticleSystem", "duration": 2.0, "looping": True, "playOnAwake": True,
                "startLifetime": [1.6, 2.4], "startSpeed": [0.4, 1.0], "startSize": [0.06, 0.11],
                "startColor": {"min": "#FF4D6D", "max": "#FFD23F"}, "gravityModifier": 0.25,
                "simulationSpace": "World", "maxParticles": 300,
                "emission": {"enabled": True, "rateOverTime": 70},
                "shape": {"enabled": True, "type": "Box", "box": [4.0, 0.2, 1.5]},
                "colorOverLifetime": [{"t": 0, "color": "#FFFFFF"}, {"t": 0.8, "color": "#FFFFFF"},
                                      {"t": 1, "color": [1, 1, 1, 0]}]}
    # The floor of the match area ends beside the podium; a wide ground of the same colour, a hair below it,
    # takes every edge out of the results picture, so only the level far edge meets the sky.
    return obj("Podium", transform(PODIUM), None, [
        block("Ground", GROUND[0], GROUND[1], FLOOR),
        block("Base", (0, 0.01, 0), (5.0, 0.02, 3.0), "#F4EFE6"),
        obj("Stair", None, None, steps),
        # Inside the fitted podium box (its top is 3.1 m up; the confetti rises 0.2 m at most): it never
        # starts behind the rank banner, whose dark tint would show it as smudges.
        obj("WinPar", transform((0, WIN_PAR_Y, 0)), [confetti], active=False, layer="Effect")], layer="Podium")


# ----------------------------------------------------------------------------------------- animations

def clip(name, length, wrap, tracks):
    return {"name": name, "length": length, "wrapMode": wrap, "tracks": tracks}


def track(path, prop, keys):
    return {"path": path, "property": prop, "keys": [{"t": t, "v": v} for t, v in keys]}


def role_animations():
    rest_l, rest_r = [0, 0, -8], [0, 0, 8]
    idle = clip("Idle", 2.0, "loop", [
        track("Rig", "localPosition", [(0, [0, 0, 0]), (1.0, [0, 0.02, 0]), (2.0, [0, 0, 0])]),
        track("Rig/ArmL", "localRotation", [(0, rest_l), (1.0, [0, 0, -12]), (2.0, rest_l)]),
        track("Rig/ArmR", "localRotation", [(0, rest_r), (1.0, [0, 0, 12]), (2.0, rest_r)]),
        track("Rig/Head", "localRotation", [(0, [0, 0, 0]), (2.0, [0, 0, 0])])])
    # Right1: both arms thrown up, a small hop.
    right1 = clip("Right1", 0.9, "once", [
        track("Rig", "localPosition", [(0, [0, 0, 0]), (0.2, [0, 0.25, 0]), (0.4, [0, 0, 0]), (0.9, [0, 0, 0])]),
        track("Rig/ArmL", "localRotation", [(0, rest_l), (0.15, [0, 0, -160]), (0.7, [0, 0, -160]), (0.9, rest_l)]),
        track("Rig/ArmR", "localRotation", [(0, rest_r), (0.15, [0, 0, 160]), (0.7, [0, 0, 160]), (0.9, rest_r)])])
    # Right2: a fist pump with a spin.
    right2 = clip("Right2", 1.0, "once", [
        track("Rig", "localRotation", [(0, [0, 0, 0]), (0.5, [0, 180, 0]), (1.0, [0, 360, 0])]),
        track("Rig", "localPosition", [(0, [0, 0, 0]), (0.25, [0, 0.3, 0]), (0.5, [0, 0, 0]), (1.0, [0, 0, 0])]),
        track("Rig/ArmR", "localRotation", [(0, rest_r), (0.2, [0, 0, 150]), (0.4, [0, 0, 110]), (0.6, [0, 0, 150]),
                                            (1.0, rest_r)])])
    victory = clip("Victory", 0.8, "loop", [
        track("Rig", "localPosition", [(0, [0, 0, 0]), (0.2, [0, 0.35, 0]), (0.4, [0, 0, 0]), (0.8, [0, 0, 0])]),
        track("Rig/ArmL", "localRotation", [(0, [0, 0, -150]), (0.2, [0, 0, -170]), (0.4, [0, 0, -150]),
                                            (0.8, [0, 0, -150])]),
        track("Rig/ArmR", "localRotation", [(0, [0, 0, 150]), (0.2, [0, 0, 170]), (0.4, [0, 0, 150]),
                                            (0.8, [0, 0, 150])])])
    fail = clip("Fail", 0.6, "once", [
        track("Rig", "localPosition", [(0, [0, 0, 0]), (0.6, [0, -0.05, 0])]),
        track("Rig/Head", "localRotation", [(0, [0, 0, 0]), (0.6, [28, 0, 0])]),
        track("Rig/ArmL", "localRotation", [(0, rest_l), (0.6, [0, 0, -2])]),
        track("Rig/ArmR", "localRotation", [(0, rest_r), (0.6, [0, 0, 2])])])
    controller = {"name": "Role", "defaultState": "Idle",
                  "states": [{"name": s, "clip": "Anim/Characters/Role/" + s}
                             for s in ("Idle", "Right1", "Right2", "Victory", "Fail")],
                  "exits": [{"from": "Right1", "to": "Idle"}, {"from": "Right2", "to": "Idle"}]}
    return {"Role": controller, "Role/Idle": idle, "Role/Right1": right1, "Role/Right2": right2,
            "Role/Victory": victory, "Role/Fail": fail}


def hand_animations():
    idle = clip("Idle", 0.15, "once", [
        track("Palm/Finger%d" % i, "localRotation.x", [(0, 60), (0.15, 0)]) for i in range(1, 5)] +
        [track("Palm/Thumb", "localRotation.z", [(0, 10), (0.15, -30)])])
    catch = clip("Catch", 0.12, "once", [
        track("Palm/Finger%d" % i, "localRotation.x", [(0, 0), (0.12, 60)]) for i in range(1, 5)] +
        [track("Palm/Thumb", "localRotation.z", [(0, -30), (0.12, 10)])])
    controller = {"name": "Hand", "defaultState": "Idle",
                  "states": [{"name": "Idle", "clip": "Anim/Characters/Hand/Idle"},
                             {"name": "Catch", "clip": "Anim/Characters/Hand/Catch"}]}
    return {"Hand": controller, "Hand/Idle": idle, "Hand/Catch": catch}


# ----------------------------------------------------------------------------------------- scene

# What the fitted cameras keep in view (centre, size): the podium's steps with the figures on them (the
# winner jumps with raised arms), and the guide area of the player's table (heap, guide mould, the hand).
PODIUM_BOX = (add(PODIUM, (0, 1.55, 0)), (4.0, 3.1, 1.4))
# The match camera is framed by hand for phone-shaped pictures (close on the player's side) and kept for wide
# ones (the same height, fit by the shorter side, with more width on both sides); square pictures, whose HUD
# covers more of the top, fit these points below the HUD.
def _match_points():
    pts = [c for t, d, cz in ((OPP_A, TABLE_D, 0.0), (OPP_B, TABLE_D, 0.0)) for c in table_corners(t, d, cz)]
    pts += [(x, STAGE_Y + 1.7, OPP_A["pos"][2]) for x in (-1.2, 1.2)]  # the opponents' heads
    # The player's heap and level mould (its table may reach past the picture's edges, as on a phone).
    pts += [table_point(PLAYER, (x, 0, PLAYER_HEAP_Z + z)) for x in (-1.7, 1.7) for z in (-1.0, 0.8)]
    pts += [table_point(PLAYER, (x, 0.3, PLAYER_GUIDE_Z + GUIDE_SHIFT + z)) for x in (-0.8, 0.8)
            for z in (-0.8, 0.8)]
    return pts


MATCH_POINTS = _match_points()
MATCH_FREE = {"portrait": [-10, -10, 10, 10], "square": [0.02, 0.02, 0.98, 0.68],
              "landscape": [-10, -10, 10, 10]}
GUIDE_BOX = (table_point(PLAYER, (0, 0.175, (PLAYER_HEAP_Z - 0.45 + PLAYER_GUIDE_Z + 0.45) / 2)),
             (3.1, 0.35, PLAYER_GUIDE_Z - PLAYER_HEAP_Z + 0.9))


def camera_fit(box, regions, keep=(), points=None):
    fit = {"type": "ShapeCameraFit", "center": vec(box[0]), "size": vec(box[1])}
    if points:
        fit["points"] = [vec(p) for p in points]
    fit.update({"portrait": regions["portrait"], "square": regions["square"], "landscape": regions["landscape"]})
    if keep:
        fit["keep"] = list(keep)
    return fit


def camera_object(cam, fit=None):
    c = {"type": "Camera", "fieldOfView": cam.fov, "nearClipPlane": 0.3, "farClipPlane": 200,
         "clearFlags": "SolidColor", "backgroundColor": "#BFE3F5"}
    comps = [c] + ([fit] if fit else [])
    return obj(cam.name, transform(cam.pos, (cam.pitch, cam.yaw, 0)), comps, active=cam.active, tag=cam.tag)


def scene():
    heap_hand = (1.7, 0.55, PLAYER_HEAP_Z - 0.4)
    tables = obj("Tables", None, None, [
        table_object(0, PLAYER, PLAYER_D, PLAYER_TABLE_Z, PLAYER_HEAP_Z, PLAYER_GUIDE_Z, heap_hand),
        table_object(1, OPP_A, TABLE_D, 0.0, OPP_HEAP_Z, OPP_MOULD_Z, (0.0, 0.9, -1.1),
                     {"tuning": TUNING["A"]}),
        table_object(2, OPP_B, TABLE_D, 0.0, OPP_HEAP_Z, OPP_MOULD_Z, (0.0, 0.9, -1.1),
                     {"tuning": TUNING["B"]})])
    side = TABLE_D / 2 + 0.35
    # The player's figure stands beside its table, toward the back, low enough in the opening camera's picture
    # that the level badge above it and the score row (which starts right of it) leave it whole.
    roles = obj("Roles", None, None, [figure("Role0", 0, (-(PLAYER_W / 2 + 0.45), FLOOR_Y, PLAYER_TABLE_Z + PLAYER_D / 2 - 0.8)),
                                      figure("Role1", 1, add(OPP_A["pos"], (side, STAGE_Y - OPP_Y, 0)), -90),
                                      figure("Role2", 2, add(OPP_B["pos"], (-side, STAGE_Y - OPP_Y, 0)), 90)])
    canvas = ui("Canvas", {"type": "RectTransform"}, [
        {"type": "Canvas", "renderMode": "ScreenSpaceOverlay", "sortingOrder": 10},
        # The design area follows the screen's shape (1080 x 1920, 1440 x 1440 or 1920 x 1080), always whole.
        {"type": "CanvasScaler", "uiScaleMode": "ScaleWithScreenSize", "referenceResolution": list(SCREEN),
         "screenMatchMode": "Expand"},
        {"type": "ShapeCanvasScaler"},
        {"type": "GraphicRaycaster"}, CAMERA_GROUP], [hud(), finish_screen(), cut_screen()])
    world = obj("World", None, None, [
        # The player's terrace and its edge over the hall, where the opponents play; the hall's floor is the
        # podium's wide ground (the podium stands in the hall, off to the side).
        block("Floor", (0, FLOOR_Y - 0.05, (HALL_Z + TERRACE_FRONT) / 2), (2 * TERRACE_HALF, 0.1, HALL_Z - TERRACE_FRONT),
              FLOOR),
        block("Edge", (0, (FLOOR_Y + STAGE_Y) / 2, HALL_Z), (2 * TERRACE_HALF, FLOOR_Y - STAGE_Y, 0.1), STAGE)]
        + [kill_object(*k) for k in kill_boxes()])
    game_scene = {"type": "GameScene",
                  "inGameUI": ref("./Canvas/InGameUI", "InGameUI"), "finishUI": ref("./Canvas/FinishUI", "FinishUI"),
                  "startCameraGo": ref("./Cameras/StartCamera"), "gameCameraGo": ref("./Cameras/GameCamera"),
                  "finishCameraGo": ref("./Cameras/FinishCamera"),
                  "playerTableController": ref("./Art3D/Tables/Table0", "TableController"),
                  "npcATableController": ref("./Art3D/Tables/Table1", "TableController"),
                  "npcBTableController": ref("./Art3D/Tables/Table2", "TableController"),
                  "roleAnimatorList": [ref("./Art3D/Roles/Role%d" % g, "Animator") for g in range(3)]}
    drag = table_point(PLAYER, (0, DRAG_HEIGHT, (PLAYER_HEAP_Z + PLAYER_GUIDE_Z + GUIDE_SHIFT) / 2))
    art = obj("Art3D", None, None, [
        world, tables, roles,
        obj("InputController", transform(drag),
            [{"type": "InputController", "controllGroupId": 0, "handTrans": ref("../Tables/Table0/Hand0"),
              "_fDistance": 1000}]),
        podium()])
    # The controller's own object holds the whole scene, so its cached look-ups by name find the named
    # objects ("Art3D", "Canvas", "EventSystem") among its descendants.
    root = obj("GameScene", None, [game_scene, {"type": "MatchPause"}], [
        # No listener here: the application object's one hears from whichever camera draws.
        obj("Cameras", None, None,
            [camera_object(START_CAM, camera_fit(GUIDE_BOX, HUD_FREE, keep=["portrait"])), camera_object(GAME_CAM, camera_fit(((0, 0, 0), (1, 1, 1)), MATCH_FREE, keep=["portrait", "landscape"],
                                               points=MATCH_POINTS)),
             camera_object(FINISH_CAM, camera_fit(PODIUM_BOX, PODIUM_FREE))]),
        obj("Directional Light", transform(rotation=(52, -28, 0)),
            [{"type": "Light", "color": "#FFF6E8", "intensity": 1.05},
             {"type": "RenderSettings", "ambient": [0.5, 0.52, 0.58, 1]}]),
        art,
        canvas,
        obj("EventSystem", None, [{"type": "EventSystem", "pixelDragThreshold": 10},
                                  {"type": "StandaloneInputModule"}])])
    return {"name": "GameScene", "objects": [root]}


def templates():
    out = {}
    for g in range(3):
        out["PodiumFigure%d" % g] = figure("PodiumFigure%d" % g, g)
        out["RankRow%d" % g] = rank_row(g)
    return out


# ----------------------------------------------------------------------------------------- output

def to_text(o, depth=0):
    """JSON with two-space indents; lists of plain values stay on one line (vectors, colours, keys)."""
    pad, inner = "  " * depth, "  " * (depth + 1)
    if isinstance(o, dict):
        if not o:
            return "{}"
        items = ["%s%s: %s" % (inner, json.dumps(k, ensure_ascii=False), to_text(v, depth + 1)) for k, v in o.items()]
        return "{\n" + ",\n".join(items) + "\n" + pad + "}"
    if isinstance(o, list):
        if all(not isinstance(v, (dict, list)) for v in o):
            return "[" + ", ".join(json.dumps(v, ensure_ascii=False) for v in o) + "]"
        return "[\n" + ",\n".join(inner + to_text(v, depth + 1) for v in o) + "\n" + pad + "]"
    return json.dumps(o, ensure_ascii=False)


def dump(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(to_text(data))
        f.write("\n")


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", default=os.path.join(REPO, "assets"),
                    help="assets folder to write into (default: the repository's assets)")
    args = ap.parse_args(argv)

    errors = check_layout()
    if errors:
        for e in errors:
            print("gen_scene: " + e, file=sys.stderr)
        return 1

    res = os.path.join(args.out, "Resources")
    # These folders hold generated files only: clear them so a removed file leaves nothing behind.
    for sub in (("Anim", "Characters"), ("Prefabs", "Characters"), ("Prefabs", "Panels")):
        shutil.rmtree(os.path.join(res, *sub), ignore_errors=True)
    dump(os.path.join(args.out, "Scenes", "GameScene.json"), scene())
    anims = dict(role_animations())
    anims.update(hand_animations())
    for name, data in anims.items():
        dump(os.path.join(res, "Anim", "Characters", name + ".json"), data)
    for name, data in templates().items():
        dump(os.path.join(res, "Prefabs", "Characters", name + ".json"), data)
    dump(os.path.join(res, "Prefabs", "Panels", "SettingsPanel.json"), settings_panel())
    print("gen_scene: scene, %d animation files and %d templates written to %s" %
          (len(anims), len(templates()), args.out))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
