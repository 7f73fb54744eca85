// Shapes of the screen, the per-shape UI rectangles, the shape-following canvas scaler and camera fitting.
#include "toolkit/ScreenShape.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "platform/core/Log.h"
#include "platform/core/Serialization.h"
#include "platform/render/Camera.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

using namespace eng;

// Sorts the screen's size into one of three shapes and makes rectangles, a canvas scaler and a
// perspective camera follow it. Queries for the current shape or the size generation pass through
// Observe, which refreshes one shared SizeWatch when the size differs. ShapeRect compares shapes
// and rewrites its rectangle on a change, while ShapeCameraFit compares generations, because its
// framing depends on the exact aspect. Both record the loaded state before first changing the
// object: CaptureBase before Apply's writes, Awake before FitNow. SizeWatch has no lock, so calls
// belong on one thread.
MR_REGISTER_COMPONENT(ShapeRect)
MR_REGISTER_COMPONENT(ShapeCanvasScaler)
MR_REGISTER_COMPONENT(ShapeCameraFit)

namespace {
// Indexed by the ScreenShape value, so the order must match the enum. The same strings are the
// JSON field names, and the position of a key also selects the entry in variants, regions and
// keep.
constexpr const char* kShapeKeys[3] = {"portrait", "square", "landscape"};

struct SizeWatch {
    // -1 matches no real screen size, so the first Observe counts as a change and raises
    // generation to 1.
    int w = -1, h = -1;
    unsigned generation = 0;
    // Only the last reported size is kept; going to a supported size and back to this one logs
    // nothing new.
    int warnedW = -1, warnedH = -1;
    ScreenShape shape = ScreenShape::Portrait;  ///< of w x h: asked by every shape-following rectangle each frame
};
SizeWatch& Watch() {
    static SizeWatch s;
    return s;
}

// Brings the watch up to date with the screen; a new size outside the bounds is reported once.
void Observe() {
    SizeWatch& s = Watch();
    const int w = Screen::width(), h = Screen::height();
    if (w == s.w && h == s.h) return;
    s.w = w;
    s.h = h;
    ++s.generation;
    s.shape = ScreenShapes::ShapeOf(static_cast<float>(w), static_cast<float>(h));
    const Vector2 sane = ScreenShapes::SaneSize(static_cast<float>(w), static_cast<float>(h));
    // Rounding forgives less than half a pixel: 193 x 64 is slightly wider than 3:1, but its
    // height of 64.33 rounds back to 64 and no warning appears. 1000 x 200 becomes 1000 x 333 and
    // is reported.
    const bool outside = std::lround(sane.x) != w || std::lround(sane.y) != h;
    if (outside && (w != s.warnedW || h != s.warnedH)) {
        s.warnedW = w;
        s.warnedH = h;
        char buf[256];
        std::snprintf(buf, sizeof buf,
                      "ScreenShape: a screen of %d x %d is outside the supported sizes (each side at least %d, aspect "
                      "at most %g:1); laid out as for %d x %d (%s)",
                      w, h, ScreenShapes::kMinSide, static_cast<double>(ScreenShapes::kMaxAspect),
                      static_cast<int>(std::lround(sane.x)), static_cast<int>(std::lround(sane.y)),
                      ScreenShapes::Name(ScreenShapes::ShapeOf(sane.x, sane.y)));
        Log::Warning(buf);
    }
}

}  // namespace

// ------------------------------------------------------------------------------------------ shapes

ScreenShape ScreenShapes::ShapeOf(float width, float height) {
    // The sane size has both sides positive, so the division is defined even for a 0 x 0 screen,
    // which becomes 64 x 64 and therefore square.
    const Vector2 s = SaneSize(width, height);
    const float aspect = s.x / s.y;
    // Both borders belong to Square: 768 x 1024 gives exactly 0.75 and is not portrait.
    if (aspect < 0.75f) return ScreenShape::Portrait;
    if (aspect > 4.0f / 3.0f) return ScreenShape::Landscape;
    return ScreenShape::Square;
}

Vector2 ScreenShapes::SaneSize(float width, float height) {
    // Written as a positive test so that NaN, infinity, zero and negative sides all end up as 1.
    float w = std::isfinite(width) && width > 1.0f ? width : 1.0f;
    float h = std::isfinite(height) && height > 1.0f ? height : 1.0f;
    // The aspect first (widen the short side), then the minimum (scaling both keeps the aspect).
    if (w / h > kMaxAspect) h = w / kMaxAspect;
    if (h / w > kMaxAspect) w = h / kMaxAspect;
    const float small = std::min(w, h);
    // For 100 x 20 the aspect step has made the height 33.3; k is then 1.92 and the result 192 x
    // 64, still 3:1. Raising just the short side here would change the aspect instead.
    if (small < static_cast<float>(kMinSide)) {
        const float k = static_cast<float>(kMinSide) / small;
        w *= k;
        h *= k;
    }
    return {w, h};
}

Vector2 ScreenShapes::Reference(ScreenShape shape) {
    switch (shape) {
        case ScreenShape::Landscape: return {1920, 1080};
        case ScreenShape::Square: return {1440, 1440};
        case ScreenShape::Portrait:
        default: return {1080, 1920};
    }
}

const char* ScreenShapes::Name(ScreenShape shape) { return kShapeKeys[static_cast<int>(shape)]; }

ScreenShape ScreenShapes::Current() {
    Observe();
    return Watch().shape;
}

unsigned ScreenShapes::SizeGeneration() {
    Observe();
    return Watch().generation;
}

// ------------------------------------------------------------------------------------------ ShapeRect

void ShapeRect::CaptureBase() {
    // Runs once, before Apply has written anything; a later capture would take some shape's values
    // for the loaded ones. Without a RectTransform the flag stays false, so the next Apply tries
    // again.
    if (mHaveBase) return;
    RectTransform* rt = RectTransform::Of(gameObject());
    if (!rt) return;
    mHaveBase = true;
    // The loaded values are the portrait layout, and what any shape leaves unset falls back to.
    Variant base;
    base.anchorMin = rt->anchorMin();
    base.anchorMax = rt->anchorMax();
    base.pivot = rt->pivot();
    base.anchoredPosition = rt->anchoredPosition();
    base.sizeDelta = rt->sizeDelta();
    // Without a Text the base size stays empty, and Apply then leaves the font alone unless a
    // variant names a size.
    if (Text* t = GetComponent<Text>()) base.fontSize = t->fontSize();
    Variant& p = variants[0];
    // Each gap is filled from the portrait entry if that sets the field, else from the loaded
    // value. With a loaded pivot of (0.5, 0.5) and a portrait override of (0, 0), a square entry
    // without a pivot gets (0, 0).
    for (Variant& v : variants) {
        if (&v == &p) continue;
        if (!v.anchorMin) v.anchorMin = p.anchorMin ? p.anchorMin : base.anchorMin;
        if (!v.anchorMax) v.anchorMax = p.anchorMax ? p.anchorMax : base.anchorMax;
        if (!v.pivot) v.pivot = p.pivot ? p.pivot : base.pivot;
        if (!v.anchoredPosition) v.anchoredPosition = p.anchoredPosition ? p.anchoredPosition : base.anchoredPosition;
        if (!v.sizeDelta) v.sizeDelta = p.sizeDelta ? p.sizeDelta : base.sizeDelta;
        if (!v.fontSize) v.fontSize = p.fontSize ? p.fontSize : base.fontSize;
    }
    if (!p.anchorMin) p.anchorMin = base.anchorMin;
    if (!p.anchorMax) p.anchorMax = base.anchorMax;
    if (!p.pivot) p.pivot = base.pivot;
    if (!p.anchoredPosition) p.anchoredPosition = base.anchoredPosition;
    if (!p.sizeDelta) p.sizeDelta = base.sizeDelta;
    if (!p.fontSize) p.fontSize = base.fontSize;
}

void ShapeRect::Awake() {
    CaptureBase();
    if (!mHaveBase) Log::Error("ShapeRect: \"" + GetName() + "\" has no RectTransform; it is left as it is");
}

// Applies even when the shape is unchanged, restoring the layout over whatever was written while
// the object was disabled.
void ShapeRect::OnEnable() { Apply(ScreenShapes::Current()); }

void ShapeRect::LateUpdate() {
    const ScreenShape s = ScreenShapes::Current();
    // mApplied starts at -1, which equals no shape. It is set only once Apply has found a
    // RectTransform, so an object lacking one is retried each frame.
    if (static_cast<int>(s) != mApplied) Apply(s);
}

void ShapeRect::Apply(ScreenShape shape) {
    CaptureBase();
    RectTransform* rt = RectTransform::Of(gameObject());
    if (!rt) return;
    const Variant& v = variants[static_cast<std::size_t>(shape)];
    // Anchors and pivot first: the anchored position and size are read against them.
    if (v.anchorMin) rt->SetAnchorMin(*v.anchorMin);
    if (v.anchorMax) rt->SetAnchorMax(*v.anchorMax);
    if (v.pivot) rt->SetPivot(*v.pivot);
    if (v.sizeDelta) rt->SetSizeDelta(*v.sizeDelta);
    if (v.anchoredPosition) rt->SetAnchoredPosition(*v.anchoredPosition);
    if (v.fontSize)
        if (Text* t = GetComponent<Text>()) t->SetFontSize(*v.fontSize);
    mApplied = static_cast<int>(shape);
}

// Must run before CaptureBase, which fills every gap just once: a portrait value read afterwards
// would no longer reach the other shapes.
void ShapeRect::Deserialize(const nlohmann::json& fields, LoadContext& ctx) {
    for (int i = 0; i < 3; ++i) {
        if (!fields.contains(kShapeKeys[i])) continue;
        const nlohmann::json& j = fields[kShapeKeys[i]];
        if (!j.is_object()) {
            ctx.Error(std::string("ShapeRect: \"") + kShapeKeys[i] + "\" must be an object");
            continue;
        }
        Variant& v = variants[static_cast<std::size_t>(i)];
        Vector2 tmp;
        // Assigned only when the read succeeds, so a field that was not read stays empty and takes
        // its fallback in CaptureBase.
        if (ReadField(j, "anchorMin", tmp, &ctx)) v.anchorMin = tmp;
        if (ReadField(j, "anchorMax", tmp, &ctx)) v.anchorMax = tmp;
        if (ReadField(j, "pivot", tmp, &ctx)) v.pivot = tmp;
        if (ReadField(j, "anchoredPosition", tmp, &ctx)) v.anchoredPosition = tmp;
        if (ReadField(j, "sizeDelta", tmp, &ctx)) v.sizeDelta = tmp;
        int size = 0;
        if (ReadField(j, "fontSize", size, &ctx)) v.fontSize = size;
    }
}

// ------------------------------------------------------------------------------------------ ShapeCanvasScaler

void ShapeCanvasScaler::Refresh() {
    auto* scaler = GetComponent<CanvasScaler>();
    if (!scaler) return;
    scaler->uiScaleMode = ScaleMode::ScaleWithScreenSize;
    scaler->screenMatchMode = ScreenMatchMode::Expand;
    scaler->referenceResolution = ScreenShapes::Reference(ScreenShapes::Current());
}

// ------------------------------------------------------------------------------------------ ShapeCameraFit

namespace {
std::vector<Vector3> Corners(Vector3 center, Vector3 size) {
    std::vector<Vector3> out;
    for (int i = 0; i < 8; ++i)
        out.push_back(center + Vector3((i & 1 ? 0.5f : -0.5f) * size.x, (i & 2 ? 0.5f : -0.5f) * size.y,
                                       (i & 4 ? 0.5f : -0.5f) * size.z));
    return out;
}
}  // namespace

// Taken before any fit moves the camera; FitNow returns to this position for shapes listed in
// keep.
void ShapeCameraFit::Awake() { mAuthored = transform()->position(); }

void ShapeCameraFit::LateUpdate() {
    if (ScreenShapes::SizeGeneration() != mFitGeneration) FitNow();
}

void ShapeCameraFit::FitNow() {
    // Recorded before the camera lookup, so an object without a Camera is not retried each frame,
    // only after the next size change or enable.
    mFitGeneration = ScreenShapes::SizeGeneration();
    Camera* cam = GetComponent<Camera>();
    if (!cam) return;
    const auto shape = static_cast<std::size_t>(ScreenShapes::Current());
    const auto& region = regions[shape];
    const std::vector<Vector3> kept = points.empty() ? Corners(center, size) : points;
    if (keep[shape]) {
        // The camera has to stand at the loaded position before measuring, as ProjectedBounds
        // looks from where it is now, perhaps a place fitted for another shape.
        transform()->SetPosition(mAuthored);
        const auto b = ProjectedBounds(*cam, kept);
        if (b[0] >= region[0] && b[1] >= region[1] && b[2] <= region[2] && b[3] <= region[3]) return;
    }
    transform()->SetPosition(FitPosition(*cam, kept, region));
}

Vector3 ShapeCameraFit::FitPosition(const Camera& cam, Vector3 center, Vector3 size, const std::array<float, 4>& region) {
    return FitPosition(cam, Corners(center, size), region);
}

Vector3 ShapeCameraFit::FitPosition(const Camera& cam, const std::vector<Vector3>& points,
                                    const std::array<float, 4>& region) {
    const Vector3 keep = cam.transform()->position();
    const float x0 = region[0], y0 = region[1], x1 = region[2], y1 = region[3];
    // The negated comparisons also reject NaN. An empty region would make a divisor below zero or
    // negative.
    if (points.empty() || cam.isOrthographic || !(x1 > x0) || !(y1 > y0)) return keep;
    const float t = std::tan(cam.fieldOfView * 0.5f * kDeg2Rad);
    const float a = cam.aspect();
    if (!(t > 0) || !std::isfinite(t) || !(a > 0) || !std::isfinite(a)) return keep;
    const Vector3 r = cam.transform()->right(), u = cam.transform()->up(), f = cam.transform()->forward();
    Vector3 center;
    for (const Vector3& p : points) center = center + p;
    // Any origin near the points would do; offsets from their mean keep the numbers small.
    center = center * (1.0f / static_cast<float>(points.size()));

    // With the camera at center - f*D + r*X + u*Y, a point at offset o is seen at x/z in [Lx, Rx] (and y/z
    // in [Ly, Ry]) when X lies between o.r - Rx*(o.f + D) and o.r - Lx*(o.f + D). The room between the
    // tightest bounds grows linearly with D, so the nearest D that leaves room has a closed form.
    const float Lx = (2 * x0 - 1) * t * a, Rx = (2 * x1 - 1) * t * a;
    const float Ly = (2 * y0 - 1) * t, Ry = (2 * y1 - 1) * t;
    const float inf = std::numeric_limits<float>::infinity();
    float loX = -inf, hiX = inf, loY = -inf, hiY = inf, nearest = -inf;  // at D = 0
    for (const Vector3& p : points) {
        const Vector3 o = p - center;
        const float orr = Vector3::Dot(o, r), ou = Vector3::Dot(o, u), of = Vector3::Dot(o, f);
        loX = std::max(loX, orr - Rx * of);
        hiX = std::min(hiX, orr - Lx * of);
        loY = std::max(loY, ou - Ry * of);
        hiY = std::min(hiY, ou - Ly * of);
        // The point closest to the camera has the smallest forward offset, so this ends as the
        // distance D must exceed to have all points in front.
        nearest = std::max(nearest, -of);
    }
    // Room at D: (hi - L*D) - (lo - R*D) = hi - lo + (R - L) * D >= 0.
    const float dX = (loX - hiX) / (Rx - Lx), dY = (loY - hiY) / (Ry - Ly);
    // The largest demand wins, since more distance only adds room. The last term keeps each point
    // 0.01 beyond the near plane.
    const float D = std::max({dX, dY, nearest + cam.nearClipPlane + 0.01f});
    if (!std::isfinite(D)) return keep;
    // The middle of the allowed range centres the picture on the axis with room to spare. In the
    // example at D = 1.5 both ends are 0.5, so the camera moves 0.5 right and the box appears on
    // the left.
    const float X = 0.5f * ((loX - Rx * D) + (hiX - Lx * D));
    const float Y = 0.5f * ((loY - Ry * D) + (hiY - Ly * D));
    return center - f * D + r * X + u * Y;
}

std::array<float, 4> ShapeCameraFit::ProjectedBounds(const Camera& cam, Vector3 center, Vector3 size) {
    return ProjectedBounds(cam, Corners(center, size));
}

std::array<float, 4> ShapeCameraFit::ProjectedBounds(const Camera& cam, const std::vector<Vector3>& points) {
    const float inf = std::numeric_limits<float>::infinity();
    std::array<float, 4> b{inf, inf, -inf, -inf};
    for (const Vector3& p : points) {
        const Vector3 v = cam.WorldToViewportPoint(p);
        // A point at or behind the camera has no usable projection; infinite bounds make FitNow's
        // inside test fail for any region.
        if (v.z <= 0) return {-inf, -inf, inf, inf};
        b[0] = std::min(b[0], v.x);
        b[1] = std::min(b[1], v.y);
        b[2] = std::max(b[2], v.x);
        b[3] = std::max(b[3], v.y);
    }
    return b;
}

void ShapeCameraFit::Deserialize(const nlohmann::json& fields, LoadContext& ctx) {
    ReadField(fields, "center", center, &ctx);
    ReadField(fields, "size", size, &ctx);
    ReadField(fields, "points", points, &ctx);
    for (int i = 0; i < 3; ++i) {
        std::vector<float> r;
        if (!ReadField(fields, kShapeKeys[i], r, &ctx)) continue;
        // A rejected region leaves the previous one in place, by default the whole picture, and
        // loading goes on with the next shape.
        if (r.size() != 4 || !(r[2] > r[0]) || !(r[3] > r[1])) {
            ctx.Error(std::string("ShapeCameraFit: \"") + kShapeKeys[i] + "\" must be [x0, y0, x1, y1] with x1 > x0, "
                      "y1 > y0");
            continue;
        }
        regions[static_cast<std::size_t>(i)] = {r[0], r[1], r[2], r[3]};
    }
    std::vector<std::string> kept;
    ReadField(fields, "keep", kept, &ctx);
    for (const std::string& k : kept) {
        const auto* end = kShapeKeys + 3;
        const auto* at = std::find(kShapeKeys, end, k);
        if (at == end) ctx.Error("ShapeCameraFit: \"keep\" names no shape \"" + k + "\"");
        else keep[static_cast<std::size_t>(at - kShapeKeys)] = true;
    }
}
