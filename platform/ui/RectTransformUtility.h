// Conversions between screen points, UI rectangles and world space.
#pragma once

#include <array>

#include "platform/core/Math.h"
#include "platform/core/Screen.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UICamera.h"

namespace eng {

/// `cam` is the canvas's event camera: nullptr for a screen overlay canvas (whose world space is screen
/// pixels), the canvas camera otherwise (see Canvas::EventCamera). Screen points are pixels from the
/// bottom-left.
class RectTransformUtility {
public:
    /// The point of `rect`'s plane under `screenPoint`, in `rect`'s local space. False (and `localPoint`
    /// untouched) when the ray misses the plane (parallel, or behind the camera) or `rect` is null.
    static bool ScreenPointToLocalPointInRectangle(const RectTransform* rect, Vector2 screenPoint, const IUICamera* cam,
                                                   Vector2& localPoint);
    /// The same point in world space; `distance` (optional) is how far along the camera ray it lies.
    static bool ScreenPointToWorldPointInRectangle(const RectTransform* rect, Vector2 screenPoint, const IUICamera* cam,
                                                   Vector3& worldPoint, float* distance = nullptr);
    /// True when the screen point falls inside `rect`'s rectangle.
    static bool RectangleContainsScreenPoint(const RectTransform* rect, Vector2 screenPoint, const IUICamera* cam);
    /// A world point on the screen (overlay: its x and y).
    static Vector2 WorldToScreenPoint(const IUICamera* cam, Vector3 worldPoint);
    /// The ray through a screen point (overlay: straight along +z through (x, y, 0)).
    static void ScreenPointToRay(const IUICamera* cam, Vector2 screenPoint, Vector3& origin, Vector3& direction);
    /// `rect`'s world corners on the screen: lower-left, upper-left, upper-right, lower-right.
    static std::array<Vector2, 4> WorldCornersToScreen(const RectTransform* rect, const IUICamera* cam);
    /// Bounding box on the screen of `rect`'s corners.
    static Rect GetScreenRect(const RectTransform* rect, const IUICamera* cam);
};

}  // namespace eng
