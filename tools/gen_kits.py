#!/usr/bin/env python3
"""Writes the mould kits' object templates, the completion bursts and the mould animations.

Reads tools/kits.json (kit names, part counts, palettes), tools/kit_shapes.json (the shapes of every part)
and assets/Resources/PartTemplate.txt (the part counts the game looks up), checks that they agree, and
writes under --out (default assets/Resources):

  Entities/Prefabs/<kit>.json      the mould model: tray, hint ghosts "HintLayer/1..N", "Root", animator
  Entities/Prefabs/<kit>/<n>.json  the parts: MouldPart, dynamic Rigidbody, colliders, "handPoint", "Outline"
  Effect/Prefabs/baozha_0{1,2}.json  confetti bursts with their chime
  Anim/Mould/*.json                the mould's controller ("Idle", "BlockSuccess", "BlockWrong") and clips

Python 3 standard library only; the output depends on the inputs alone (no clock, no randomness), so the
committed files can be compared with a fresh run byte for byte.

Frames. A mould model is y-up like the world. Its children "Tray", "HintLayer" and "Root" share one tilt
(BOARD_ROTATION) that makes their local z point up and their local y point to the back of the table, the
same z-up frame the part pool uses, so a part lies flat both in the heap and in its slot. A picture point
(u, v, w) of kit_shapes.json is the point (-u, v, w) of that frame, which shows u to the right and v toward
the back when seen from the front of the table. A part template's origin is the mould's "Root" origin: at
local position and rotation zero the part sits in its slot.

Primitive meshes are the renderer's (platform/render/Mesh.h), centred on their origin: box 1 x 1 x 1,
sphere of diameter 1, cylinder of diameter 1 and height 2 along its own y, cone with a base of diameter 1
at y = -0.5 and its tip at y = +0.5. Colliders are built to match (boxes, spheres and round cylinders
where they can, convex hulls of the same outline elsewhere: cones, ellipsoids, turned boxes).
"""

import argparse
import json
import math
import os
import shutil
import sys

from gen_scene import BELT, TABLE_TOP
from genmath import contrast, hex_of, luminance, q_axis, q_euler, q_mul, q_rotate, rgb_of, with_contrast

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)

TRAY_THICKNESS = 0.04     # tray plates, from the table top up
HOLLOW_THICKNESS = 0.006  # darker insets on the tray, one per part
SURFACE = TRAY_THICKNESS + HOLLOW_THICKNESS  # where "Root" and "HintLayer" sit
TRAY_MARGIN = 0.05        # the tray's plates reach this far beyond each part
HOLLOW_MARGIN = 0.012
GHOST_SHRINK = 0.97       # hint ghosts sit just inside the placed part, so the two never share a face
GHOST_DARK = [0.1, 0.12, 0.2, 0.6]   # hint ghosts, see-through: dark on a light tray,
GHOST_LIGHT = [1.0, 1.0, 1.0, 0.45]  # light on a dark one
# Every part reads against the heap strip it lies on and every tray against the surface it stands on (the
# guide's on the strip, the others on the table top): at least 3:1 in luminance contrast, the usual rule for
# interface elements. genmath.with_contrast gives the nearest colour of the same hue that does.
CONTRAST = 3.0
OUTLINE_COLOR = "#FFF34D"
OUTLINE_INFLATE = 0.02
HAND_LIFT = 0.02          # "handPoint" above the part's top
DENSITY = 60.0            # kg per cubic metre: light toy parts
MIN_MASS, MAX_MASS = 0.35, 0.7  # a narrow range: heavy parts leaning on light ones make a heap creep
LINEAR_DRAG = 1.0         # knocked parts skid to rest before they reach the table's edge
ANGULAR_DRAG = 2.0
MAX_SLOT_RADIUS = 0.42    # a part's centre may lie this far from the mould centre (heap spread), at scale 1
MAX_TRAY = (1.6, 1.0)     # tray extent along u and v, at scale 1
# The level kits are drawn larger than their pictures in kit_shapes.json (the guide keeps its own size, which
# its close opening camera frames): the match camera then shows every part large enough for a finger while
# all three tables stay in view. Limits above scale with them.
KIT_SCALE = 1.65
# No part is smaller than this along its longer picture side (at scale 1): a smaller one is drawn larger about
# its own centre, so the smallest part in a heap is still a finger's width on the screen.
MIN_PART = 0.2
SEGMENTS = 8              # outline points of round colliders: facets keep round parts from rolling away

# Euler (-90, 180, 0): local z up, local y toward the back (world +z), local x toward world -x.
BOARD_EULER = (-90.0, 180.0, 0.0)


# ----------------------------------------------------------------------------------------- small maths
# Quaternion helpers (engine order) come from genmath.py.

IDENTITY = (0.0, 0.0, 0.0, 1.0)
BOARD_ROTATION = q_euler(*BOARD_EULER)

# Turns a mesh's own y axis (the axis of cylinders and cones) into the picture direction named.
AXIS_ROTATION = {
    "v": IDENTITY,
    "-v": q_axis(180, (0, 0, 1)),
    "u": q_axis(90, (0, 0, 1)),   # mesh y -> local -x, which is picture +u
    "-u": q_axis(-90, (0, 0, 1)),
    "w": q_axis(90, (1, 0, 0)),   # mesh y -> local z: lying flat
}


def num(x):
    """Rounded for the files; -0.0 becomes 0.0 so the output is stable."""
    r = round(x, 5)
    return 0.0 if r == 0 else r


def vec(v):
    return [num(c) for c in v]


def quat(q):
    return [num(c) for c in q]


# ----------------------------------------------------------------------------------------- shapes

# Extent of each generated primitive along its own axes (platform/render/Mesh.h): the cylinder is 2 tall.
MESH_EXTENT = {"box": (1, 1, 1), "sphere": (1, 1, 1), "cylinder": (1, 2, 1), "cone": (1, 1, 1)}


def render_scale(mesh, own):
    """The transform scale that draws `mesh` with the sizes `own` along its own axes."""
    return tuple(o / e for o, e in zip(own, MESH_EXTENT[mesh]))


def mesh_scale(base, sizes):
    """The mesh's own scale that gives picture sizes (u, v, w) once the mesh is turned by `base`."""
    scale = []
    for e in ((1, 0, 0), (0, 1, 0), (0, 0, 1)):
        d = q_rotate(base, e)
        scale.append(sizes[max(range(3), key=lambda i: abs(d[i]))])
    return tuple(scale)


class Shape:
    """One primitive of a part, resolved into the z-up slot frame."""

    def __init__(self, spec, palette, where):
        self.mesh = spec["mesh"]
        if self.mesh not in ("box", "sphere", "cylinder", "cone"):
            raise ValueError("%s: unknown mesh %r" % (where, self.mesh))
        self.cu, self.cv = spec["c"]
        self.su, self.sv, self.sw = spec["s"]
        if min(self.su, self.sv, self.sw) <= 0:
            raise ValueError("%s: sizes must be positive" % where)
        default_axis = "w" if self.mesh == "cylinder" else "v"
        self.axis = spec.get("axis", default_axis) if self.mesh in ("cylinder", "cone") else "v"
        if self.axis not in AXIS_ROTATION:
            raise ValueError("%s: unknown axis %r" % (where, self.axis))
        self.rot = float(spec.get("rot", 0))
        self.z = float(spec.get("z", 0))
        index = spec["color"]
        if not 0 <= index < len(palette):
            raise ValueError("%s: colour index %d outside the kit's palette" % (where, index))
        self.color = palette[index]
        base = AXIS_ROTATION[self.axis]
        self.rotation = q_mul(q_axis(-self.rot, (0, 0, 1)), base)  # picture CCW is a turn by -rot about z
        self.scale = mesh_scale(base, (self.su, self.sv, self.sw))  # sizes along the mesh's own axes
        self.draw_scale = render_scale(self.mesh, self.scale)
        self.position = (-self.cu, self.cv, self.z + self.sw / 2.0)

    def top(self):
        return self.z + self.sw

    def volume(self):
        box = self.su * self.sv * self.sw
        return box * {"box": 1.0, "sphere": math.pi / 6, "cylinder": math.pi / 4, "cone": math.pi / 12}[self.mesh]

    def unit_points(self):
        """Outline points of the unit primitive, in the mesh's own frame."""
        if self.mesh == "box":
            return [(x, y, z) for x in (-0.5, 0.5) for y in (-0.5, 0.5) for z in (-0.5, 0.5)]
        ring = [(0.5 * math.cos(2 * math.pi * i / SEGMENTS), 0.5 * math.sin(2 * math.pi * i / SEGMENTS))
                for i in range(SEGMENTS)]
        if self.mesh == "cylinder":
            return [(a, y, b) for y in (-0.5, 0.5) for a, b in ring]
        if self.mesh == "cone":
            return [(a, -0.5, b) for a, b in ring] + [(0.0, 0.5, 0.0)]
        points = [(0.0, -0.5, 0.0), (0.0, 0.5, 0.0)]
        for k in range(1, 6):
            lat = math.pi * (k / 6.0 - 0.5)
            r, y = math.cos(lat), 0.5 * math.sin(lat)
            points += [(a * r, y, b * r) for a, b in ring]
        return points

    def outline(self):
        """Outline points about the shape's own centre, in the slot frame's axes."""
        s = self.scale
        return [q_rotate(self.rotation, (p[0] * s[0], p[1] * s[1], p[2] * s[2])) for p in self.unit_points()]

    def points(self):
        """Outline points in the slot frame."""
        c = self.position
        return [(q[0] + c[0], q[1] + c[1], q[2] + c[2]) for q in self.outline()]

    def collider(self):
        if self.mesh == "box" and abs(self.rot) < 1e-9:
            return {"type": "BoxCollider", "center": vec(self.position), "size": vec(self.scale)}
        if self.mesh == "sphere" and self.su == self.sv == self.sw:
            return {"type": "SphereCollider", "center": vec(self.position), "radius": num(self.su / 2.0)}
        cylinder = self.round_cylinder()
        if cylinder is not None:
            return cylinder
        # Points about the shape's own centre, placed by "center": the body's centre of mass is taken from
        # the colliders' centres, so a hull drawn about the part's origin would put it in the wrong place.
        return {"type": "MeshCollider", "convex": True, "center": vec(self.position),
                "points": [vec(p) for p in self.outline()]}

    def round_cylinder(self):
        """A cylinder collider when this is a cylinder with a round cross-section lying along a frame axis
        (a disc turned in the picture plane stays one), else None: the primitive rolls and rests far more
        cheaply than a hull of its outline."""
        if self.mesh != "cylinder" or abs(self.scale[0] - self.scale[2]) > 1e-9:
            return None
        if self.axis != "w" and abs(math.remainder(self.rot, 180.0)) > 1e-9:
            return None
        direction = {"w": 2, "u": 0, "-u": 0, "v": 1, "-v": 1}[self.axis]
        return {"type": "CylinderCollider", "center": vec(self.position), "radius": num(self.scale[0] / 2.0),
                "height": num(self.scale[1]), "direction": direction}

    def footprint(self, margin, thickness, z):
        """A flat stand-in of this shape's outline seen from above, `margin` wider on every side, for the
        tray's plates and hollows: (mesh, rotation, scale, position)."""
        turn = q_axis(-self.rot, (0, 0, 1))
        sizes = (self.su + 2 * margin, self.sv + 2 * margin, thickness)
        if self.mesh == "sphere" or self.axis == "w":
            mesh, base = "cylinder", AXIS_ROTATION["w"]  # round from above: a disc
        elif self.mesh == "cone":
            mesh, base = "cone", AXIS_ROTATION[self.axis]  # a cone squashed flat keeps its triangle
        else:
            mesh, base = "box", IDENTITY  # boxes, and rods lying in the picture plane
        return (mesh, q_mul(turn, base), render_scale(mesh, mesh_scale(base, sizes)),
                (-self.cu, self.cv, z + thickness / 2.0))

    def extent(self):
        """Picture-plane bounds (umin, umax, vmin, vmax) of the outline."""
        pts = self.points()
        us = [-p[0] for p in pts]
        vs = [p[1] for p in pts]
        return min(us), max(us), min(vs), max(vs)


def transform(position=None, rotation=None, scale=None):
    t = {}
    if position is not None:
        t["position"] = vec(position)
    if rotation is not None and any(abs(a - b) > 1e-12 for a, b in zip(rotation, IDENTITY)):
        t["quaternion"] = quat(rotation)
    if scale is not None:
        t["scale"] = vec(scale)
    return t


def renderer(mesh, color, **extra):
    r = {"type": "MeshRenderer", "mesh": mesh, "color": color}
    r.update(extra)
    return r


def obj(name, tf=None, components=None, children=None, **header):
    o = {"name": name}
    o.update(header)
    if tf:
        o["transform"] = tf
    if components:
        o["components"] = components
    if children:
        o["children"] = children
    return o


def footprint_object(name, shape, margin, thickness, z, color):
    mesh, rotation, scale, position = shape.footprint(margin, thickness, z)
    return obj(name, transform(position, rotation, scale), [renderer(mesh, color, castShadow=False)])


# ----------------------------------------------------------------------------------------- templates

def part_template(kit, number, shapes):
    meshes, shells = [], []
    for i, s in enumerate(shapes, 1):
        tf = transform(s.position, s.rotation, s.draw_scale)
        meshes.append(obj("Mesh%d" % i, tf, [renderer(s.mesh, s.color)]))
        shells.append(obj("Shell%d" % i, dict(tf), [renderer(s.mesh, OUTLINE_COLOR, unlit=True, backFaces=True,
                                                                 inflate=OUTLINE_INFLATE, castShadow=False)]))
    volume = sum(s.volume() for s in shapes)
    cu = sum(s.cu * s.volume() for s in shapes) / volume
    cv = sum(s.cv * s.volume() for s in shapes) / volume
    top = max(s.top() for s in shapes)
    mass = max(MIN_MASS, min(MAX_MASS, volume * DENSITY))
    components = [
        {"type": "MouldPart"},
        {"type": "Rigidbody", "mass": num(mass), "drag": LINEAR_DRAG, "angularDrag": ANGULAR_DRAG},
    ] + [s.collider() for s in shapes]
    children = meshes + [
        obj("handPoint", transform((-cu, cv, top + HAND_LIFT))),
        obj("Outline", None, None, shells, active=False),
    ]
    return obj("%s_%d" % (kit, number), None, components, children, layer="MouldPart")


def mould_template(kit, parts, tray_color, hollow_color):
    plates, hollows, hints = [], [], []
    ghost = ghost_color(tray_color)
    for n, shapes in enumerate(parts, 1):
        ghost_children = []
        for i, s in enumerate(shapes, 1):
            centre = s.position
            ghost_scale = tuple(c * GHOST_SHRINK for c in s.draw_scale)
            ghost_children.append(obj("Ghost%d" % i, transform(centre, s.rotation, ghost_scale),
                                      [renderer(s.mesh, ghost, transparent=True, castShadow=False)]))
            if s.z > 0:
                continue  # stacked details lie on another part: their outline is already in the tray
            plates.append(footprint_object("Plate%d_%d" % (n, i), s, TRAY_MARGIN, TRAY_THICKNESS, 0.0, tray_color))
            hollows.append(footprint_object("Hollow%d_%d" % (n, i), s, HOLLOW_MARGIN, HOLLOW_THICKNESS,
                                            TRAY_THICKNESS, hollow_color))
        hints.append(obj(str(n), None, None, ghost_children))

    umin, umax, vmin, vmax = tray_extent(parts)
    # The model is y-up; its x is the picture's u and its z the picture's v (see the board tilt).
    checker = {"type": "BoxCollider",
               "center": vec(((umin + umax) / 2, SURFACE / 2, (vmin + vmax) / 2)),
               "size": vec((umax - umin, SURFACE, vmax - vmin))}
    board = transform((0, 0, 0), BOARD_ROTATION)
    lifted = transform((0, SURFACE, 0), BOARD_ROTATION)
    sfx = obj("SfxWrong", None, [{"type": "AudioSource", "clip": "Sounds/PartWrong", "playOnAwake": True,
                                  "volume": 1.0, "spatialBlend": 1.0, "minDistance": 4.0, "effect": True}], None, active=False)
    return obj(kit, None,
               [{"type": "Animator", "controller": "Anim/Mould/Mould"}, checker],
               [obj("Tray", board, None, plates + hollows),
                obj("HintLayer", dict(lifted), None, hints),
                obj("Root", dict(lifted)),
                sfx],
               layer="CheckArea")


def tray_extent(parts):
    umin = vmin = float("inf")
    umax = vmax = float("-inf")
    for shapes in parts:
        for s in shapes:
            a, b, c, d = s.extent()
            umin, umax, vmin, vmax = min(umin, a), max(umax, b), min(vmin, c), max(vmax, d)
    return umin - TRAY_MARGIN, umax + TRAY_MARGIN, vmin - TRAY_MARGIN, vmax + TRAY_MARGIN


# ----------------------------------------------------------------------------------------- effects

CONFETTI = [("#FF595E", "#FFCA3A"), ("#8AC926", "#1982C4"), ("#6A4C93", "#FF924C")]
FADE = [{"t": 0, "color": [1, 1, 1, 1]}, {"t": 0.75, "color": [1, 1, 1, 1]}, {"t": 1, "color": [1, 1, 1, 0]}]


def particles(count, colors, speed, size, lifetime, shape, gravity=0.8, duration=0.4):
    return {"type": "ParticleSystem", "duration": duration, "looping": False, "playOnAwake": True,
            "startLifetime": lifetime, "startSpeed": speed, "startSize": size,
            "startColor": {"min": colors[0], "max": colors[1]}, "gravityModifier": gravity,
            "simulationSpace": "World", "maxParticles": 200,
            "emission": {"enabled": True, "rateOverTime": 0, "bursts": [{"time": 0, "count": count}]},
            "shape": shape, "colorOverLifetime": FADE,
            "sizeOverLifetime": [{"t": 0, "v": 1}, {"t": 1, "v": 0.6}]}


def chime():
    return {"type": "AudioSource", "clip": "Sounds/MouldComplete", "playOnAwake": True, "volume": 0.9,
            "spatialBlend": 1.0, "minDistance": 4.0, "effect": True}


def effect_templates():
    # The root's particles live longest: the effect ends when its root system stops.
    up_cone = {"type": "Cone", "radius": 0.25, "angle": 35, "rotation": [-90, 0, 0]}
    fountain = obj("baozha_01", None,
                   [particles([24, 32], CONFETTI[0], [3.5, 5.5], [0.05, 0.09], [1.6, 2.0], up_cone),
                    {"type": "AutoDestructParticleSystem"}, chime()],
                   [obj("ConfettiB", None, [particles([24, 32], CONFETTI[1], [3.0, 5.0], [0.05, 0.09],
                                                      [1.2, 1.6], up_cone)]),
                    obj("ConfettiC", None, [particles([18, 26], CONFETTI[2], [2.5, 4.5], [0.06, 0.1],
                                                      [1.0, 1.5], up_cone)])],
                   layer="Effect")
    ring = {"type": "Sphere", "radius": 0.3}
    burst = obj("baozha_02", None,
                [particles([20, 28], CONFETTI[0], [3.0, 5.0], [0.05, 0.09], [1.5, 1.9], up_cone),
                 {"type": "AutoDestructParticleSystem"}, chime()],
                [obj("Sparkles", None, [particles([30, 40], ("#FFD60A", "#FFFFFF"), [2.5, 4.0], [0.04, 0.08],
                                                  [0.7, 1.1], ring, gravity=0.2, duration=0.3)]),
                 obj("ConfettiB", None, [particles([20, 28], CONFETTI[1], [3.0, 5.0], [0.05, 0.09],
                                                   [1.2, 1.5], up_cone)])],
                layer="Effect")
    return {"baozha_01": fountain, "baozha_02": burst}


# ----------------------------------------------------------------------------------------- animations

def mould_animations():
    controller = {
        "name": "Mould",
        "defaultState": "Idle",
        "states": [{"name": "Idle"},
                   {"name": "BlockSuccess", "clip": "Anim/Mould/BlockSuccess"},
                   {"name": "BlockWrong", "clip": "Anim/Mould/BlockWrong"}],
        "exits": [{"from": "BlockSuccess", "to": "Idle"}, {"from": "BlockWrong", "to": "Idle"}],
    }
    # A hop with a smaller second one: the whole model (tray, ghosts and placed parts) jumps.
    success = {"name": "BlockSuccess", "length": 0.46, "wrapMode": "once", "tracks": [
        {"path": "", "property": "localPosition", "keys": [
            {"t": 0, "v": [0, 0, 0]}, {"t": 0.12, "v": [0, 0.16, 0]}, {"t": 0.26, "v": [0, 0, 0]},
            {"t": 0.36, "v": [0, 0.05, 0]}, {"t": 0.46, "v": [0, 0, 0]}]}]}
    # A sideways shake; re-arming "SfxWrong" makes its audio source play the thud on every shake. It is put
    # away again once the thud is over, so a first frame that comes after the 0.03 s key still re-arms it.
    wrong = {"name": "BlockWrong", "length": 0.4, "wrapMode": "once", "tracks": [
        {"path": "", "property": "localPosition", "keys": [
            {"t": 0, "v": [0, 0, 0]}, {"t": 0.05, "v": [0.05, 0, 0]}, {"t": 0.12, "v": [-0.05, 0, 0]},
            {"t": 0.19, "v": [0.04, 0, 0]}, {"t": 0.26, "v": [-0.025, 0, 0]}, {"t": 0.33, "v": [0.01, 0, 0]},
            {"t": 0.4, "v": [0, 0, 0]}]},
        {"path": "SfxWrong", "property": "active",
         "keys": [{"t": 0, "v": False}, {"t": 0.03, "v": True}, {"t": 0.39, "v": False}]}]}
    return {"Mould": controller, "BlockSuccess": success, "BlockWrong": wrong}


# ----------------------------------------------------------------------------------------- inputs

def read_part_counts(path):
    """PartTemplate.txt: records split by "%-%", fields by "%^%": key, totalNum."""
    counts = {}
    with open(path, encoding="utf-8") as f:
        text = f.read()
    for record in text.split("%-%"):
        fields = record.strip().split("%^%")
        if len(fields) >= 2 and fields[0]:
            counts[fields[0]] = int(fields[1])
    return counts


def sized(part, shapes, k):
    """The shape specs of one part drawn at scale `k`, the part first brought up to MIN_PART along its longer
    picture side about the centre of its outline (so it keeps its place in the tray); `shapes` are the
    part's shapes as given."""
    es = [s.extent() for s in shapes]
    umin, umax = min(e[0] for e in es), max(e[1] for e in es)
    vmin, vmax = min(e[2] for e in es), max(e[3] for e in es)
    grow = max(1.0, MIN_PART / max(umax - umin, vmax - vmin))
    cu, cv = (umin + umax) / 2, (vmin + vmax) / 2
    out = []
    for spec in part:
        s = dict(spec)
        u, v = s["c"]
        s["c"] = [k * (cu + (u - cu) * grow), k * (cv + (v - cv) * grow)]
        s["s"] = [k * grow * x for x in s["s"]]
        if "z" in s:
            s["z"] = k * grow * float(s["z"])
        out.append(s)
    return out


def load_kits(kits_path, shapes_path, counts_path):
    with open(kits_path, encoding="utf-8") as f:
        kits = json.load(f)
    with open(shapes_path, encoding="utf-8") as f:
        shapes = json.load(f)["kits"]
    counts = read_part_counts(counts_path)
    errors = []
    names = [k["name"] for k in kits]
    for name in sorted(set(shapes) - set(names)):
        errors.append("kit_shapes.json describes %r, which kits.json does not list" % name)
    out = []
    for kit in kits:
        name = kit["name"]
        if name not in shapes:
            errors.append("kit %r has no shapes in kit_shapes.json" % name)
            continue
        desc = shapes[name]
        n = len(desc["parts"])
        if n != kit["parts"]:
            errors.append("kit %r: kits.json says %d parts, kit_shapes.json has %d" % (name, kit["parts"], n))
        if counts.get(name) != n:
            errors.append("kit %r: PartTemplate.txt says %s parts, kit_shapes.json has %d" %
                          (name, counts.get(name), n))
        if not 4 <= n <= 9:
            errors.append("kit %r: %d parts (4 to 9 wanted)" % (name, n))
        palette = kit["palette"]
        k = 1.0 if name == "guide" else KIT_SCALE
        parts = []
        for i, part in enumerate(desc["parts"], 1):
            where = "%s/%d" % (name, i)
            try:
                given = [Shape(s, palette, where) for s in part]
                parts.append([Shape(s, palette, where) for s in sized(part, given, k)] if given else [])
            except (KeyError, ValueError) as e:
                errors.append(str(e))
        if len(parts) != n:
            continue
        for i, ss in enumerate(parts, 1):
            vol = sum(s.volume() for s in ss)
            cu = sum(s.cu * s.volume() for s in ss) / vol
            cv = sum(s.cv * s.volume() for s in ss) / vol
            if math.hypot(cu, cv) > MAX_SLOT_RADIUS * k:
                errors.append("%s/%d: centre %.2f m from the mould centre (at most %.2f)" %
                              (name, i, math.hypot(cu, cv), MAX_SLOT_RADIUS * k))
        umin, umax, vmin, vmax = tray_extent(parts)
        if umax - umin > MAX_TRAY[0] * k or vmax - vmin > MAX_TRAY[1] * k:
            errors.append("kit %r: tray %.2f x %.2f m (at most %.2f x %.2f)" %
                          (name, umax - umin, vmax - vmin, MAX_TRAY[0] * k, MAX_TRAY[1] * k))
        for c in sorted(set(palette)):
            if contrast(c, BELT) < CONTRAST:
                errors.append("kit %r: part colour %s against the heap strip %s: %.2f:1 (at least %.1f; try %s)" %
                              (name, c, BELT, contrast(c, BELT), CONTRAST, with_contrast(c, BELT, CONTRAST + 0.1)))
        under = BELT if name == "guide" else TABLE_TOP
        if contrast(desc["tray"], under) < CONTRAST:
            errors.append("kit %r: tray %s against %s: %.2f:1 (at least %.1f; try %s)" %
                          (name, desc["tray"], under, contrast(desc["tray"], under), CONTRAST,
                           with_contrast(desc["tray"], under, CONTRAST + 0.1)))
        # An empty slot (its ghost over the hollow) must read against the tray around it.
        slot = slot_color(desc["tray"], desc["hollow"])
        if contrast(slot, desc["tray"]) < CONTRAST:
            errors.append("kit %r: empty slot %s against the tray %s: %.2f:1 (at least %.1f)" %
                          (name, slot, desc["tray"], contrast(slot, desc["tray"]), CONTRAST))
        out.append((name, parts, desc["tray"], desc["hollow"]))
    return out, errors


def ghost_color(tray_color):
    return GHOST_DARK if luminance(tray_color) > 0.15 else GHOST_LIGHT


def slot_color(tray_color, hollow_color):
    """What an empty slot shows: its see-through ghost over the hollow (blended as the renderer does)."""
    g = ghost_color(tray_color)
    return hex_of([g[3] * a + (1 - g[3]) * b for a, b in zip(g[:3], rgb_of(hollow_color))])


# ----------------------------------------------------------------------------------------- output

def to_text(o, depth=0):
    """JSON with two-space indents; lists of plain values stay on one line (points, colours, keys)."""
    pad, inner = "  " * depth, "  " * (depth + 1)
    if isinstance(o, dict):
        if not o:
            return "{}"
        items = ["%s%s: %s" % (inner, json.dumps(k, ensure_ascii=False), to_text(v, depth + 1)) for k, v in o.items()]
        return "{\n" + ",\n".join(items) + "\n" + pad + "}"
    if isinstance(o, list):
        if all(not isinstance(v, (dict, list)) for v in o):
            return "[" + ", ".join(json.dumps(v, ensure_ascii=False) for v in o) + "]"
        if all(isinstance(v, list) and all(not isinstance(x, (dict, list)) for x in v) for v in o) and len(o) <= 4:
            return "[" + ", ".join(to_text(v) for v in o) + "]"
        return "[\n" + ",\n".join(inner + to_text(v, depth + 1) for v in o) + "\n" + pad + "]"
    return json.dumps(o, ensure_ascii=False)


def dump(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(to_text(data))
        f.write("\n")


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", default=os.path.join(REPO, "assets", "Resources"),
                    help="resources folder to write into (default: the repository's assets/Resources)")
    ap.add_argument("--kits", default=os.path.join(HERE, "kits.json"))
    ap.add_argument("--shapes", default=os.path.join(HERE, "kit_shapes.json"))
    ap.add_argument("--part-table", default=os.path.join(REPO, "assets", "Resources", "PartTemplate.txt"))
    args = ap.parse_args(argv)

    kits, errors = load_kits(args.kits, args.shapes, args.part_table)
    if errors:
        for e in errors:
            print("gen_kits: " + e, file=sys.stderr)
        return 1

    # These folders hold generated files only: clear them so a removed kit leaves nothing behind.
    for sub in (("Entities", "Prefabs"), ("Effect", "Prefabs"), ("Anim", "Mould")):
        shutil.rmtree(os.path.join(args.out, *sub), ignore_errors=True)

    prefabs = os.path.join(args.out, "Entities", "Prefabs")
    for name, parts, tray, hollow in kits:
        dump(os.path.join(prefabs, name + ".json"), mould_template(name, parts, tray, hollow))
        for n, shapes in enumerate(parts, 1):
            dump(os.path.join(prefabs, name, "%d.json" % n), part_template(name, n, shapes))
    for name, data in effect_templates().items():
        dump(os.path.join(args.out, "Effect", "Prefabs", name + ".json"), data)
    for name, data in mould_animations().items():
        dump(os.path.join(args.out, "Anim", "Mould", name + ".json"), data)
    total = sum(len(p) for _, p, _, _ in kits)
    print("gen_kits: %d kits, %d parts, 2 effects written to %s" % (len(kits), total, args.out))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
