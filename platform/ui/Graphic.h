// Base of every drawn UI element: colour, ray target flag and the hit test against its rectangle.
#pragma once

#include <cstdint>

#include "platform/core/GameObject.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UICamera.h"

namespace eng {

class Canvas;

/// A drawn UI element on an object with a RectTransform. The renderer draws it in its canvas's order
/// (see Canvas) with DrawColor(); the event system hits it when `raycastTarget` is set and the screen
/// point falls inside its rectangle.
class Graphic : public Component {
public:
    Color color() const { return mColor; }
    void SetColor(Color c);
    /// A multiplier applied on top of `color` by state transitions (Button); white by default.
    Color tintColor() const { return mTint; }
    void SetTintColor(Color c);
    bool raycastTarget() const { return mRaycastTarget; }
    void SetRaycastTarget(bool on) { mRaycastTarget = on; }

    RectTransform* rectTransform() const { return RectTransform::Of(gameObject()); }
    /// The enabled canvas this graphic belongs to, or nullptr.
    Canvas* canvas() const;

    /// color x tint, with the alpha of the enclosing canvas groups multiplied in.
    Color DrawColor() const;
    /// CanvasGroup::Combined for this graphic's object (the groups above it are kept between calls).
    CanvasGroup::Effect GroupEffect() const { return CanvasGroup::Combined(gameObject(), mGroups); }

    /// True when `screenPoint` lies inside the rectangle, converted with `eventCamera` (nullptr for an
    /// overlay canvas). Fills `distance` with the distance along the camera ray when hit.
    virtual bool Raycast(Vector2 screenPoint, const IUICamera* eventCamera, float* distance = nullptr) const;

    /// Bumped on every visual change (the renderer rebuilds what it caches when it moves).
    std::uint64_t version() const { return mVersion; }
    void SetDirty() { ++mVersion; }

    /// Fields: "color" ([r,g,b,a] or "#hex"), "raycastTarget".
    void Deserialize(const nlohmann::json& fields, LoadContext& ctx) override;

private:
    Color mColor = Color::White();
    Color mTint = Color::White();
    bool mRaycastTarget = true;
    std::uint64_t mVersion = 1;
    mutable CanvasGroup::Chain mGroups;
};

}  // namespace eng
