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
