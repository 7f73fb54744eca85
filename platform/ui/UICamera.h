// The camera operations the UI needs, as an interface the renderer's camera implements.
#pragma once

#include <functional>

#include "platform/core/Math.h"
#include "platform/core/Screen.h"

namespace eng {

/// What screen-space-camera and world-space canvases ask of a camera. Screen points are pixels with the
/// origin at the bottom-left of the screen; a screen point's z is the depth in world units in front of
/// the camera (along its forward axis). Viewport points run 0..1 over the camera's viewport.
class IUICamera {
public:
    virtual ~IUICamera() = default;
    virtual Vector3 WorldToScreenPoint(Vector3 world) const = 0;
    virtual Vector3 ScreenToWorldPoint(Vector3 screen) const = 0;
    virtual Vector3 ViewportToWorldPoint(Vector3 viewport) const = 0;
    virtual bool orthographic() const = 0;
    /// Half the view height in world units (orthographic cameras).
    virtual float orthographicSize() const = 0;
    virtual void SetOrthographicSize(float size) = 0;
    /// The camera's viewport in screen pixels.
    virtual Rect pixelRect() const = 0;
    /// A ray through a screen point: `origin` on the camera's near side, `direction` normalised. The default
    /// derives it from two ScreenToWorldPoint calls (depth 0 and 1), which suits both projections.
    virtual void ScreenPointToRay(Vector2 screen, Vector3& origin, Vector3& direction) const;
};

/// Where the UI finds the scene's main camera (world-space canvases without their own camera, and
/// helpers that project world positions). The renderer installs the provider; without one there is none.
class UICameras {
public:
    static void SetMainCameraProvider(std::function<IUICamera*()> provider);
    /// The main camera, or nullptr.
    static IUICamera* Main();
};

}  // namespace eng
