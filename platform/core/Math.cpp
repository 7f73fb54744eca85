// Quaternion and matrix arithmetic.
#include "platform/core/Math.h"

#include <bit>
#include <cctype>
#include <cstdint>
#include <cstdlib>

namespace eng {

// Turns hex text, angles and directions into colours, quaternions and 4x4 matrices, and combines
// them. Euler, Slerp and LookRotation renormalise their result so rounding does not pile up over
// long chains. Euler and EulerAngles share one axis order, and LookRotation goes by way of the
// same matrix layout as TRS, so a change of convention has to reach all four. Matrices act on
// column vectors, with the right-hand factor applied first.
bool Color::FromHex(const std::string& hex, Color& out) {
    // A # and three pairs make 7 characters, a fourth pair for alpha makes 9. Testing the length
    // first also keeps hex[0] valid for an empty string.
    if (hex.size() != 7 && hex.size() != 9) return false;
    if (hex[0] != '#') return false;
    // strtol would accept blanks and signs or stop at a bad digit, so the digits are checked
    // beforehand.
    for (size_t i = 1; i < hex.size(); ++i)
        if (!std::isxdigit(static_cast<unsigned char>(hex[i]))) return false;
    // "#FF8000" is read at offsets 1, 3 and 5 as 255, 128 and 0, which gives 1, 0.502 and 0.
    auto byte = [&](size_t i) { return std::strtol(hex.substr(i, 2).c_str(), nullptr, 16) / 255.0f; };
    out = Color(byte(1), byte(3), byte(5), hex.size() == 9 ? byte(7) : 1.0f);
    return true;
}

namespace {
// AngleAxis about a basis axis (0 x, 1 y, 2 z), value for value: the unit axis normalises to itself, its
// one is 1 * sine = sine and its zeros 0 * sine (signed zeros kept), so only the normalising is saved.
Quaternion AboutBasisAxis(float deg, int axis) {
    // Quaternions hold the sine and cosine of half the angle: 90 degrees gives 0.707 for both.
    const float h = deg * kDeg2Rad * 0.5f;
    // The sine of a zero is that zero and its cosine 1, exactly; most turns of animations and tweens are
    // about one axis, their other two angles zero.
    float s = h, c = 1.0f;
    if (h != 0.0f) {
        s = std::sin(h);
        c = std::cos(h);
    }
    const float zero = 0.0f * s;
    Quaternion q{zero, zero, zero, c};
    (axis == 0 ? q.x : axis == 1 ? q.y : q.z) = s;
    return q;
}
}  // namespace

Quaternion Quaternion::Euler(float xDeg, float yDeg, float zDeg) {
    // z, then x, then y: q = qy * qx * qz
    // A half angle of +0 turns into (+0, +0, +0, 1) and any other into a turn with a non-zero sine, so the
    // turns about x and y are both that plain identity exactly when both half angles are +0.
    const float hx = xDeg * kDeg2Rad * 0.5f, hy = yDeg * kDeg2Rad * 0.5f;
    // Bits are compared because == would also accept -0.0, which has to take the full path.
    if (std::bit_cast<std::uint32_t>(hx) == 0 && std::bit_cast<std::uint32_t>(hy) == 0)
        return (Quaternion::Identity() * AboutBasisAxis(zDeg, 2)).Normalized();
    Quaternion qx = AboutBasisAxis(xDeg, 0);
    Quaternion qy = AboutBasisAxis(yDeg, 1);
    Quaternion qz = AboutBasisAxis(zDeg, 2);
    // Two turns by +0 (zeros and a 1) multiply to themselves exactly: a turn about z alone skips that product.
    const auto plusIdentity = [](const Quaternion& q) {
        return std::bit_cast<std::uint32_t>(q.x) == 0 && std::bit_cast<std::uint32_t>(q.y) == 0 &&
               std::bit_cast<std::uint32_t>(q.z) == 0 && q.w == 1.0f;
    };
    if (plusIdentity(qx) && plusIdentity(qy)) return (qx * qz).Normalized();
    return (qy * qx * qz).Normalized();
}

Quaternion Quaternion::AngleAxis(float deg, Vector3 axis) {
    Vector3 a = axis.Normalized();
    // Normalized returns zero for an axis no longer than 1e-6; the result is then no turn at all.
    if (a.SqrMagnitude() < 1e-12f) return Identity();
    float h = deg * kDeg2Rad * 0.5f;
    float s = std::sin(h);
    return {a.x * s, a.y * s, a.z * s, std::cos(h)};
}

Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 up) {
    Vector3 f = forward.Normalized();
    if (f.SqrMagnitude() < 1e-12f) return Identity();
    Vector3 r = Vector3::Cross(up, f);
    // The cross product vanishes when up is zero or parallel to forward. World up replaces it, or
    // world right once forward is within about 8 degrees of vertical, where world up would fail
    // too.
    if (r.SqrMagnitude() < 1e-12f) r = Vector3::Cross(std::fabs(f.y) < 0.99f ? Vector3::Up() : Vector3::Right(), f);
    r = r.Normalized();
    Vector3 u = Vector3::Cross(f, r);
    // Rotation matrix columns r, u, f -> quaternion.
    float m00 = r.x, m01 = u.x, m02 = f.x;
    float m10 = r.y, m11 = u.y, m12 = f.y;
    float m20 = r.z, m21 = u.z, m22 = f.z;
    float tr = m00 + m11 + m22;
    Quaternion q;
    // The trace equals 4*w*w - 1, so a positive one means w is over 0.5 and dividing by s = 4w is
    // stable. The other branches start from the largest diagonal entry: a half turn about y has
    // the diagonal -1, 1, -1, so s is 4 and y is 1.
    if (tr > 0) {
        float s = std::sqrt(tr + 1.0f) * 2;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return q.Normalized();
}

Quaternion Quaternion::Normalized() const {
    float m = std::sqrt(x * x + y * y + z * z + w * w);
    // A quaternion of almost no length has no direction to keep, so it becomes the identity
    // instead of NaN.
    if (m < 1e-12f) return Identity();
    return {x / m, y / m, z / m, w / m};
}

Quaternion Quaternion::Slerp(Quaternion a, Quaternion b, float t) {
    t = Mathf::Clamp01(t);
    float d = Dot(a, b);
    // q and -q are the same rotation, and flipping one picks the shorter way. From 0 to 350
    // degrees about one axis the dot is -0.996, and the flip makes it a turn of 10 degrees back.
    if (d < 0) { b = {-b.x, -b.y, -b.z, -b.w}; d = -d; }
    // Rotations under about 3.6 degrees apart: sin(th) nears zero and would spoil the division
    // below, while a straight blend is almost the same. It also keeps acos away from a dot just
    // over 1.
    if (d > 0.9995f) {
        Quaternion r{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
        return r.Normalized();
    }
    float th = std::acos(d);
    float s = std::sin(th);
    float wa = std::sin((1 - t) * th) / s, wb = std::sin(t * th) / s;
    return Quaternion{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb}.Normalized();
}

float Quaternion::Angle(Quaternion a, Quaternion b) {
    // The absolute value treats q and -q as equal, and the cap stops a dot rounded above 1 from
    // making acos return NaN.
    float d = std::min(std::fabs(Dot(a, b)), 1.0f);
    // acos gives half the turn, hence the doubling. Turns below about 0.16 degrees read as exactly
    // 0.
    return d > 0.999999f ? 0.0f : std::acos(d) * 2.0f * kRad2Deg;
}

Vector3 Quaternion::EulerAngles() const {
    // Inverse of Euler(): q = qy * qx * qz.
    Quaternion q = Normalized();
    float sinX = 2.0f * (q.w * q.x - q.y * q.z);
    float ex, ey, ez;
    // With x within about 0.8 degrees of 90 or -90, y and z turn about the same axis and cannot be
    // told apart, so z is set to 0 and y carries both. The branch also keeps asin inside its
    // domain.
    if (std::fabs(sinX) >= 0.9999f) {
        ex = std::copysign(90.0f, sinX);
        ey = std::atan2(-2.0f * (q.x * q.z - q.w * q.y), 1.0f - 2.0f * (q.y * q.y + q.z * q.z)) * kRad2Deg;
        ez = 0;
    } else {
        ex = std::asin(sinX) * kRad2Deg;
        ey = std::atan2(2.0f * (q.x * q.z + q.w * q.y), 1.0f - 2.0f * (q.x * q.x + q.y * q.y)) * kRad2Deg;
        ez = std::atan2(2.0f * (q.x * q.y + q.w * q.z), 1.0f - 2.0f * (q.x * q.x + q.z * q.z)) * kRad2Deg;
    }
    // -90 becomes 270. Values a hair under 360, such as a wrapped -0.0001, become 0 so a zero
    // angle does not show as 360.
    auto wrap = [](float a) { a = std::fmod(a, 360.0f); if (a < 0) a += 360.0f; if (a >= 359.9995f) a = 0; return a; };
    return {wrap(ex), wrap(ey), wrap(ez)};
}

// Scale acts first, then rotation, then translation, so s multiplies whole columns. q must be unit
// length, as nothing here normalises it.
Matrix4x4 Matrix4x4::TRS(Vector3 t, Quaternion q, Vector3 s) {
    Matrix4x4 r;
    float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    r.At(0, 0) = (1 - 2 * (yy + zz)) * s.x; r.At(0, 1) = 2 * (xy - wz) * s.y;       r.At(0, 2) = 2 * (xz + wy) * s.z;
    r.At(1, 0) = 2 * (xy + wz) * s.x;       r.At(1, 1) = (1 - 2 * (xx + zz)) * s.y; r.At(1, 2) = 2 * (yz - wx) * s.z;
    r.At(2, 0) = 2 * (xz - wy) * s.x;       r.At(2, 1) = 2 * (yz + wx) * s.y;       r.At(2, 2) = (1 - 2 * (xx + yy)) * s.z;
    r.At(0, 3) = t.x; r.At(1, 3) = t.y; r.At(2, 3) = t.z;
    r.At(3, 0) = 0; r.At(3, 1) = 0; r.At(3, 2) = 0; r.At(3, 3) = 1;
    return r;
}

Matrix4x4 Matrix4x4::Perspective(float fovYDeg, float aspect, float n, float f) {
    Matrix4x4 r;
    float t = 1.0f / std::tan(fovYDeg * kDeg2Rad * 0.5f);
    // A new matrix is the identity, and its bottom right 1 would be added to w.
    for (float& v : r.m) v = 0;
    r.At(0, 0) = t / aspect;
    r.At(1, 1) = t;
    // Depth -n lands on -1 and -f on 1 after the divide. With n 1 and f 3 this entry is -2 and the
    // next -3, so z = -3 gives 3 over w = 3. n and f must differ.
    r.At(2, 2) = -(f + n) / (f - n);
    r.At(2, 3) = -2 * f * n / (f - n);
    r.At(3, 2) = -1;
    return r;
}

// Keeps the identity's other entries, so w stays 1. With l 0 and r_ 800, x = 0 maps to -1 and 800
// to 1. Opposite bounds must differ, since their difference is a divisor.
Matrix4x4 Matrix4x4::Ortho(float l, float r_, float b, float t, float n, float f) {
    Matrix4x4 r;
    r.At(0, 0) = 2 / (r_ - l);
    r.At(1, 1) = 2 / (t - b);
    r.At(2, 2) = -2 / (f - n);
    r.At(0, 3) = -(r_ + l) / (r_ - l);
    r.At(1, 3) = -(t + b) / (t - b);
    r.At(2, 3) = -(f + n) / (f - n);
    return r;
}

Matrix4x4 Matrix4x4::operator*(const Matrix4x4& o) const {
    Matrix4x4 r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += At(row, k) * o.At(k, c);
            r.At(row, c) = s;
        }
    return r;
}

Vector4 Matrix4x4::operator*(Vector4 v) const {
    return {At(0, 0) * v.x + At(0, 1) * v.y + At(0, 2) * v.z + At(0, 3) * v.w,
            At(1, 0) * v.x + At(1, 1) * v.y + At(1, 2) * v.z + At(1, 3) * v.w,
            At(2, 0) * v.x + At(2, 1) * v.y + At(2, 2) * v.z + At(2, 3) * v.w,
            At(3, 0) * v.x + At(3, 1) * v.y + At(3, 2) * v.z + At(3, 3) * v.w};
}

Vector3 Matrix4x4::MultiplyPoint(Vector3 p) const {
    Vector4 r = *this * Vector4{p.x, p.y, p.z, 1};
    // With a perspective matrix, w is 0 for a point in the camera's own plane; such a point comes
    // back undivided.
    if (std::fabs(r.w) < 1e-12f) return {r.x, r.y, r.z};
    return {r.x / r.w, r.y / r.w, r.z / r.w};
}

// Ignores the bottom row, so it matches MultiplyPoint for TRS results but not for a perspective
// matrix.
Vector3 Matrix4x4::MultiplyPoint3x4(Vector3 p) const {
    return {At(0, 0) * p.x + At(0, 1) * p.y + At(0, 2) * p.z + At(0, 3),
            At(1, 0) * p.x + At(1, 1) * p.y + At(1, 2) * p.z + At(1, 3),
            At(2, 0) * p.x + At(2, 1) * p.y + At(2, 2) * p.z + At(2, 3)};
}

// Leaves out the translation column, as directions have no position; scale still changes the
// length.
Vector3 Matrix4x4::MultiplyVector(Vector3 v) const {
    return {At(0, 0) * v.x + At(0, 1) * v.y + At(0, 2) * v.z, At(1, 0) * v.x + At(1, 1) * v.y + At(1, 2) * v.z,
            At(2, 0) * v.x + At(2, 1) * v.y + At(2, 2) * v.z};
}

Matrix4x4 Matrix4x4::Inverse() const {
    const float* a = m;
    float inv[16];
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] + a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] - a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] + a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] - a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] - a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] + a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] - a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] + a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] + a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] - a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] + a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] - a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] - a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] + a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] - a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] + a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    // Reuses the four cofactors that belong to the first column, so the determinant needs no
    // further products of three.
    float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    Matrix4x4 r;
    // A singular matrix returns r as built, the identity, with no error. The limit is absolute: a
    // uniform scale of 1e-7 has determinant 1e-21 and counts as singular.
    if (std::fabs(det) < 1e-20f) return r;
    det = 1.0f / det;
    for (int i = 0; i < 16; ++i) r.m[i] = inv[i] * det;
    return r;
}

}  // namespace eng
