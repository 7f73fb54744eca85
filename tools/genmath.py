"""Quaternion helpers shared by the content generators, composed exactly as the engine does.

Quaternions are (x, y, z, w); products are Hamilton products; Euler angles (degrees) compose as
qy * qx * qz, like eng::Quaternion::Euler.
"""
import math


def q_axis(deg, axis):
    h = math.radians(deg) * 0.5
    n = math.sqrt(sum(a * a for a in axis))
    s = math.sin(h) / n
    return (axis[0] * s, axis[1] * s, axis[2] * s, math.cos(h))


def q_mul(a, b):
    ax, ay, az, aw = a
    bx, by, bz, bw = b
    return (aw * bx + ax * bw + ay * bz - az * by,
            aw * by - ax * bz + ay * bw + az * bx,
            aw * bz + ax * by - ay * bx + az * bw,
            aw * bw - ax * bx - ay * by - az * bz)


def q_euler(x, y, z):
    return q_mul(q_mul(q_axis(y, (0, 1, 0)), q_axis(x, (1, 0, 0))), q_axis(z, (0, 0, 1)))


def q_rotate(q, v):
    x, y, z, w = q
    tx = 2 * (y * v[2] - z * v[1])
    ty = 2 * (z * v[0] - x * v[2])
    tz = 2 * (x * v[1] - y * v[0])
    return (v[0] + w * tx + (y * tz - z * ty),
            v[1] + w * ty + (z * tx - x * tz),
            v[2] + w * tz + (x * ty - y * tx))


# Colours ("#RRGGBB"): relative luminance and contrast ratio as the usual accessibility rule defines them
# (sRGB channels linearised), and the nearest colour of the same hue that reaches a contrast ratio.

def _linear(c):
    return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4


def _gamma(c):
    c = min(max(c, 0.0), 1.0)
    return c * 12.92 if c <= 0.0031308 else 1.055 * c ** (1 / 2.4) - 0.055


def rgb_of(hex_color):
    h = hex_color.lstrip("#")
    return [int(h[i:i + 2], 16) / 255.0 for i in (0, 2, 4)]


def hex_of(rgb):
    return "#" + "".join("%02X" % int(round(min(max(c, 0.0), 1.0) * 255)) for c in rgb)


def luminance(hex_color):
    r, g, b = (_linear(c) for c in rgb_of(hex_color))
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    la, lb = sorted((luminance(a), luminance(b)), reverse=True)
    return (la + 0.05) / (lb + 0.05)


def with_contrast(color, surface, ratio):
    """`color` itself when it already contrasts `ratio`:1 with `surface`; else the colour of the same hue
    made darker (on a light surface) or lighter (toward white, on a dark one) just enough to reach it."""
    if contrast(color, surface) >= ratio:
        return color
    lin = [_linear(c) for c in rgb_of(color)]
    darker = luminance(surface) > 0.18
    lo, hi = 0.0, 1.0  # share of the way toward black or white
    for _ in range(40):
        t = (lo + hi) / 2
        mixed = [c * (1 - t) + (0.0 if darker else t) for c in lin]
        cand = hex_of([_gamma(c) for c in mixed])
        if contrast(cand, surface) >= ratio:
            hi = t
        else:
            lo = t
    mixed = [c * (1 - hi) + (0.0 if darker else hi) for c in lin]
    return hex_of([_gamma(c) for c in mixed])
