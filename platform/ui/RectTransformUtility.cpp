// Ray and plane arithmetic behind the screen/rectangle conversions.
#include "platform/ui/RectTransformUtility.h"

#include <algorithm>
#include <cmath>

namespace eng {

// Converts screen points into points on a rectangle's plane, and world corners back into screen
// points. Hit testing is a chain: the screen point becomes a ray, the ray is cut with the
// rectangle's plane, the world hit is carried into local space, and the containment test compares
// it with rect(). A null camera selects the overlay case, where world x and y already are screen
// pixels and pass through unchanged. No state is kept between calls.
void RectTransformUtility::ScreenPointToRay(const IUICamera* cam, Vector2 p, Vector3& origin, Vector3& direction) {
    if (cam) {
        cam->ScreenPointToRay(p, origin, direction);
        return;
    }
    origin = Vector3(p.x, p.y, 0.0f);
    direction = Vector3::Forward();
}

bool RectTransformUtility::ScreenPointToWorldPointInRectangle(const RectTransform* rect, Vector2 p,
                                                              const IUICamera* cam, Vector3& world, float* distance) {
    if (!rect) return false;
    // Must come before rotation() and position() are read: a changed parent rectangle moves
    // localPosition only at this reconciliation, so the plane could otherwise lie at the old
    // place.
    rect->SyncLayout();
    Vector3 origin, dir;
    ScreenPointToRay(cam, p, origin, dir);
    Vector3 normal = rect->rotation() * Vector3::Forward();
    Vector3 onPlane = rect->position();
    float denom = Vector3::Dot(dir, normal);
    if (std::fabs(denom) < 1e-6f) return false;
    // For a plane at z = 5 facing +z and an overlay ray from (100, 50, 0), t is 5 / 1 = 5 and the
    // hit is (100, 50, 5).
    float t = Vector3::Dot(onPlane - origin, normal) / denom;
    // Overlays have no camera: the plane is hit wherever it lies along z.
    if (cam && t < 0.0f) return false;
    if (!std::isfinite(t)) return false;
    world = origin + dir * t;
    if (distance) *distance = t;
    return true;
}

bool RectTransformUtility::ScreenPointToLocalPointInRectangle(const RectTransform* rect, Vector2 p,
                                                              const IUICamera* cam, Vector2& local) {
    Vector3 world;
    if (!ScreenPointToWorldPointInRectangle(rect, p, cam, world)) return false;
    Vector3 l = rect->InverseTransformPoint(world);
    local = Vector2(l.x, l.y);
    return true;
}

bool RectTransformUtility::RectangleContainsScreenPoint(const RectTransform* rect, Vector2 p, const IUICamera* cam) {
    Vector2 local;
    if (!ScreenPointToLocalPointInRectangle(rect, p, cam, local)) return false;
    return rect->rect().Contains(local);
}

Vector2 RectTransformUtility::WorldToScreenPoint(const IUICamera* cam, Vector3 w) {
    if (!cam) return Vector2(w.x, w.y);
    Vector3 s = cam->WorldToScreenPoint(w);
    return Vector2(s.x, s.y);
}

std::array<Vector2, 4> RectTransformUtility::WorldCornersToScreen(const RectTransform* rect, const IUICamera* cam) {
    std::array<Vector2, 4> out{};
    if (!rect) return out;
    auto c = rect->GetWorldCorners();
    for (int i = 0; i < 4; ++i) out[i] = WorldToScreenPoint(cam, c[i]);
    return out;
}

Rect RectTransformUtility::GetScreenRect(const RectTransform* rect, const IUICamera* cam) {
    if (!rect) return Rect{};
    auto c = WorldCornersToScreen(rect, cam);
    // Starting from a real corner instead of zero keeps the screen origin out of the box. Taking
    // the minimum and maximum over the corners keeps width and height non-negative for rotated or
    // mirrored rectangles.
    float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
    for (auto& v : c) {
        x0 = std::min(x0, v.x);
        x1 = std::max(x1, v.x);
        y0 = std::min(y0, v.y);
        y1 = std::max(y1, v.y);
    }
    return Rect{x0, y0, x1 - x0, y1 - y0};
}

}  // namespace eng
