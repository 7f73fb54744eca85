// Trajectory outlines and angle helpers.
#include "toolkit/PlumeTools.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/physics/PolygonCollider2D.h"
#include "platform/render/Camera.h"
#include "platform/render/LineRenderer.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/RectTransformUtility.h"

using namespace eng;

namespace {
// Stateless geometry in three groups. Signed corner angles feed Miter, which gives the offset from
// a path point to the band's edge; TrajectoryOutline strings those offsets into one ring of
// points, and the collider builder installs it. The view functions find the corners of a camera's
// view at a given distance. The rest converts screen points into a parent rectangle's space and
// parses colour text.
constexpr float kD2R = 0.017453292f;

float AngleBetween(Vector3 u, Vector3 v) {
    float d = std::sqrt(u.SqrMagnitude() * v.SqrMagnitude());
    if (d < 1e-15f) return 0.0f;
    // Rounding can push the cosine slightly past 1, for which acos returns NaN.
    float c = std::clamp(Vector3::Dot(u, v) / d, -1.0f, 1.0f);
    return std::acos(c) * kRad2Deg;
}

// Positive angles turn counter-clockwise in the x-y plane, so (1, 0) by 90 becomes (0, 1); z is
// kept.
Vector3 RotZ(Vector3 v, float deg) {
    float r = deg * kD2R;
    float c = std::cos(r), s = std::sin(r);
    return {v.x * c - v.y * s, v.x * s + v.y * c, v.z};
}

enum class Rule { Left, Right };

// Turning the outgoing direction d by half the signed corner angle gives the bisector on the inner
// side of the bend. With h = 1, a path (0,0), (1,0), (1,1) has th = 90 at its middle point, and
// the left offset is (-1, 1), exactly where the two left edges meet. The sign flip puts the offset
// on the requested side whichever way the path bends. Passing d reversed gives the opposite side.
Vector3 Miter(const std::vector<Vector3>& p, int prev, int i, int next, Vector3 d, Rule rule, float h) {
    float th = PlumeTools::GetAngleMin(p[prev], p[i], p[next]);
    Vector3 m = RotZ(d, th * 0.5f).Normalized();
    // A corner's offset grows as its angle shrinks. Treating angles below 40 as 40 limits it to h
    // / sin(20), about 2.92 h, and avoids dividing by zero.
    float L = h / std::sin(std::max(std::fabs(th), 40.0f) * kD2R * 0.5f);
    bool negative = rule == Rule::Left ? th < 0 : th > 0;
    return m * (negative ? -L : L);
}
}  // namespace

Vector3 PlumeTools::GetVerticalDir(Vector3 a, Vector3 b) {
    Vector3 u = (a - b).Normalized();
    return {u.y, -u.x, u.z};
}

float PlumeTools::GetAngleMin(Vector3 a, Vector3 b, Vector3 c) {
    Vector3 d1 = b - a, d2 = b - c;
    float th = AngleBetween(d1, d2);
    // The normal points right of the path, while d2 points from c back to b, so a left turn gives
    // a positive s. For (0,0), (1,0), (1,1) the result is 90, and with c at (1,-1) it is -90.
    // Points on one line give s = 0.
    float s = Vector3::Dot(GetVerticalDir(b, a), d2);
    if (s < 0) return -th;
    if (s == 0) return 180.0f;
    return th;
}

float PlumeTools::GetAngleMax(Vector3 a, Vector3 b, Vector3 c) {
    Vector3 d1 = b - a, d2 = c - b;
    float th = AngleBetween(d1, d2);
    // This is the y component of d1 x d2, so the sign describes turns in the x-z plane. Going
    // along +z and then +x gives k > 0 and +90. When k is 0 the dot product decides the result.
    float k = d1.z * d2.x - d1.x * d2.z;
    float e = Vector3::Dot(d1, d2);
    if (k < 0) return -th;
    if (k > 0) return th;
    if (e < 0) return 0.0f;
    if (e > 0) return 180.0f;
    return th;
}

float PlumeTools::GetAngle(Vector3 a, Vector3 b, Vector3 c) {
    Vector3 d1 = a - b, d2 = c - b;
    float th = AngleBetween(d1, d2);
    Vector3 k = Vector3::Cross(d1, d2);
    // The sign looks at x and y of the cross product only; a corner lying in the x-y plane always
    // comes out non-negative.
    return (k.y > 0 || k.x > 0) ? -th : th;
}

Vector3 PlumeTools::V3RotateAround(Vector3 source, float angle, Vector3 axis) {
    return Quaternion::AngleAxis(angle, axis) * source;
}

Vector3 PlumeTools::V3RotateRound(Vector3 position, Vector3 center, Vector3 axis, float angle) {
    // Only the offset from the centre is rotated; the centre is added back afterwards.
    return center + V3RotateAround(position - center, angle, axis);
}

std::vector<Vector2> PlumeTools::GetDrawCircleCollider(float radius, int pointCount) {
    std::vector<Vector2> out;
    if (pointCount < 1) return out;
    out.reserve(pointCount + 3);
    for (int i = 0; i < pointCount + 3; ++i) {
        // The index wraps, so the extra points repeat the first ones exactly. For radius 1 and 4
        // points the list is (0,1), (1,0), (0,-1), (-1,0), then (0,1), (1,0), (0,-1), up to
        // rounding.
        int k = i < pointCount ? i : i - pointCount;
        float phi = (static_cast<float>(k) * 360.0f / static_cast<float>(pointCount)) * kD2R;
        out.push_back({radius * std::sin(phi), radius * std::cos(phi)});
    }
    return out;
}

// Walks the left edge forward and the right edge back, so the points form one ring. An open line
// (0,0), (10,0) of width 2 gives (0,1), (10,1), (10,-1), (0,-1). Open ends use a plain
// perpendicular; a loop mitres its ends with neighbours taken across the seam. An open path yields
// 2n points, a loop 2n + 2.
std::vector<Vector2> PlumeTools::TrajectoryOutline(const std::vector<Vector3>& p, float line_width, bool isLoop) {
    std::vector<Vector2> out;
    int n = static_cast<int>(p.size());
    if (n < 2) return out;
    float h = line_width * 0.5f;
    std::vector<Vector3> pts;
    // Forward pass: the left edge.
    for (int i = 0; i < n; ++i) {
        if (i == 0) {
            pts.push_back(isLoop ? p[0] + Miter(p, n - 1, 0, 1, p[1] - p[0], Rule::Left, h)
                                 : p[0] + RotZ(p[1] - p[0], 90).Normalized() * h);
        } else if (i == n - 1) {
            pts.push_back(isLoop ? p[n - 1] + Miter(p, n - 2, n - 1, 0, p[0] - p[n - 1], Rule::Left, h)
                                 : p[n - 1] + RotZ(p[n - 1] - p[n - 2], -90).Normalized() * (-h));
        } else {
            pts.push_back(p[i] + Miter(p, i - 1, i, i + 1, p[i + 1] - p[i], Rule::Left, h));
        }
    }
    // Backward pass: the right edge.
    for (int i = n - 1; i >= 0; --i) {
        if (i == n - 1) {
            // The direction is the reverse of the one used in the forward pass, so Rule::Left
            // lands on the right edge here, as it does for point 0 below.
            pts.push_back(isLoop ? p[n - 1] + Miter(p, n - 2, n - 1, 0, p[n - 1] - p[0], Rule::Left, h)
                                 : p[n - 1] + RotZ(p[n - 1] - p[n - 2], -90).Normalized() * h);
        } else if (i == 0) {
            pts.push_back(isLoop ? p[0] + Miter(p, n - 1, 0, 1, p[0] - p[1], Rule::Left, h)
                                 : p[0] + RotZ(p[1] - p[0], 90).Normalized() * (-h));
        } else {
            pts.push_back(p[i] + Miter(p, i - 1, i, i + 1, p[i + 1] - p[i], Rule::Right, h));
        }
    }
    // The backward pass stops at the right side of point 0. These two points run along the closing
    // segment to the last point and cross to its left side, and the polygon's implicit last edge
    // returns to the start.
    if (isLoop) {
        pts.push_back(p[n - 1] + Miter(p, n - 2, n - 1, 0, p[n - 1] - p[0], Rule::Left, h));
        pts.push_back(p[n - 1] + Miter(p, n - 2, n - 1, 0, p[0] - p[n - 1], Rule::Left, h));
    }
    for (auto& v : pts) out.push_back({v.x, v.y});
    return out;
}

PolygonCollider2D* PlumeTools::TrajectoryCreatePolygonCollider(LineRenderer* line, float line_width, float density,
                                                               bool isLoop) {
    if (!line || line->positionCount() < 2) return nullptr;
    auto* col = line->GetComponent<PolygonCollider2D>();
    if (!col) {
        Log::Error("TrajectoryCreatePolygonCollider: '" + line->GetName() + "' has no 2D polygon collider");
        return nullptr;
    }
    col->SetPoints(TrajectoryOutline(line->GetPositions(), line_width, isLoop));
    return col;
}

std::array<Vector3, 4> PlumeTools::GetScreenCorners(Vector3 pos, Vector3 right, Vector3 up, Vector3 forward,
                                                    float fieldOfView, float aspect, float distance, float scaleX,
                                                    float scaleY) {
    // fieldOfView is the full vertical angle: 90 degrees at distance 10 gives a half height of 10,
    // and an aspect of 1.5 a half width of 15.
    float hh = std::tan(fieldOfView * 0.5f * kD2R) * distance;
    float hw = hh * aspect;
    Vector3 f = forward * distance;
    std::array<Vector3, 4> c{pos - right * hw + up * hh + f, pos + right * hw + up * hh + f,
                             pos - right * hw - up * hh + f, pos + right * hw - up * hh + f};
    for (auto& v : c) {
        // The factors multiply finished coordinates, pos included, so they scale about the origin
        // and not about the centre of the view.
        v.x *= scaleX;
        v.y *= scaleY;
    }
    return c;
}

std::array<Vector3, 4> PlumeTools::GetScreenCorners(Vector3 pos, Vector3 right, Vector3 up, Vector3 forward,
                                                    float fieldOfView, float aspect, float distance, float scale,
                                                    float top, float down) {
    // Here the scale changes only the size of the view, which stays centred on the forward axis.
    float hh = distance * scale * std::tan(fieldOfView * 0.5f * kD2R);
    float hw = hh * aspect;
    Vector3 f = forward * distance;
    std::array<Vector3, 4> c{pos - right * hw + up * hh + f, pos + right * hw + up * hh + f,
                             pos - right * hw - up * hh + f, pos + right * hw - up * hh + f};
    // With T = 10 and B = -10, top 0.25 and down 0.75 give heights 5 and -5; 0 and 1 keep the full
    // view. Fractions are clamped to 0..1. The right corners take the left corners' heights, which
    // presumes a camera without roll.
    float T = c[0].y, B = c[2].y;
    auto lerp = [](float x, float y, float t) { return x + (y - x) * std::clamp(t, 0.0f, 1.0f); };
    float nt = lerp(T, B, top), nb = lerp(T, B, down);
    c[0].y = c[1].y = nt;
    c[2].y = c[3].y = nb;
    return c;
}

std::array<Vector3, 4> PlumeTools::GetScreenCorners(Camera* cam, float distance, float scale, float top, float down) {
    if (!cam) return {};
    Transform* t = cam->transform();
    return GetScreenCorners(t->position(), t->right(), t->up(), t->forward(), cam->fieldOfView, cam->aspect(), distance,
                            scale, top, down);
}

Vector2 PlumeTools::PositionConvert(RectTransform* tran, Vector2 pos, Canvas* theCanvas) {
    Vector2 out{0, 0};
    if (!tran) return out;
    // A parent that is missing or is a plain Transform has no rectangle to convert into, so the
    // result stays (0, 0).
    auto* parent = dynamic_cast<RectTransform*>(tran->parent());
    if (!parent) return out;
    IUICamera* cam = theCanvas ? theCanvas->EventCamera() : nullptr;
    Vector2 local;
    if (RectTransformUtility::ScreenPointToLocalPointInRectangle(parent, pos, cam, local)) out = local;
    return out;
}

Vector2 PlumeTools::GetScreenPos(Transform* worldObj, RectTransform* uiObj, Canvas* theCanvas) {
    Camera* main = Camera::main();
    if (!worldObj || !main) return {0, 0};
    // Two cameras can be involved: the main one projects the object to the screen, and the
    // canvas's event camera takes that point into UI space.
    Vector3 s = main->WorldToScreenPoint(worldObj->position());
    return PositionConvert(uiObj, {s.x, s.y}, theCanvas);
}

bool PlumeTools::TryParseHtmlString(const std::string& in, Color& out) {
    std::string s;
    for (char ch : in) s += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (!s.empty() && s[0] == '#') {
        std::string h = s.substr(1);
        // Checking every digit first matters because stoi throws on text it cannot read. On each
        // false return, out is left as it was.
        for (char ch : h)
            if (!std::isxdigit(static_cast<unsigned char>(ch))) return false;
        auto nib = [&](char ch) { return static_cast<float>(std::stoi(std::string(1, ch), nullptr, 16)); };
        auto byte = [&](size_t i) { return static_cast<float>(std::stoi(h.substr(i, 2), nullptr, 16)) / 255.0f; };
        if (h.size() == 3 || h.size() == 4) {
            // Multiplying by 17 doubles a hex digit: 8 becomes 0x88 = 136. So "#f80" reads as 1,
            // 0.533, 0 with alpha 1.
            out = {nib(h[0]) * 17 / 255, nib(h[1]) * 17 / 255, nib(h[2]) * 17 / 255, h.size() == 4 ? nib(h[3]) * 17 / 255 : 1.0f};
            return true;
        }
        if (h.size() == 6 || h.size() == 8) {
            out = {byte(0), byte(2), byte(4), h.size() == 8 ? byte(6) : 1.0f};
            return true;
        }
        return false;
    }
    static const std::map<std::string, Color> names = {
        {"red", {1, 0, 0, 1}},          {"cyan", {0, 1, 1, 1}},        {"blue", {0, 0, 1, 1}},
        {"darkblue", {0, 0, 0.627f, 1}}, {"lightblue", {0.678f, 0.847f, 0.902f, 1}}, {"purple", {0.502f, 0, 0.502f, 1}},
        {"yellow", {1, 1, 0, 1}},       {"lime", {0, 1, 0, 1}},        {"fuchsia", {1, 0, 1, 1}},
        {"white", {1, 1, 1, 1}},        {"silver", {0.753f, 0.753f, 0.753f, 1}}, {"grey", {0.502f, 0.502f, 0.502f, 1}},
        {"gray", {0.502f, 0.502f, 0.502f, 1}}, {"black", {0, 0, 0, 1}}, {"orange", {1, 0.647f, 0, 1}},
        {"brown", {0.647f, 0.165f, 0.165f, 1}}, {"maroon", {0.502f, 0, 0, 1}}, {"green", {0, 0.502f, 0, 1}},
        {"olive", {0.502f, 0.502f, 0, 1}}, {"navy", {0, 0, 0.502f, 1}},  {"teal", {0, 0.502f, 0.502f, 1}},
        {"aqua", {0, 1, 1, 1}},         {"magenta", {1, 0, 1, 1}}};
    // The text is already in lower case, so "Red" matches. Note that "green" is the half-bright
    // one and "lime" the full one.
    auto it = names.find(s);
    if (it == names.end()) return false;
    out = it->second;
    return true;
}

// The fallback looks the same as a parsed "blue"; callers that must tell them apart need
// TryParseHtmlString.
Color PlumeTools::colorHx16toRGB(const std::string& strHxColor) {
    Color c;
    if (TryParseHtmlString(strHxColor, c)) return c;
    return {0, 0, 1, 1};
}
