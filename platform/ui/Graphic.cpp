// Graphic colour handling and hit testing.
#include "platform/ui/Graphic.h"

#include "platform/core/Serialization.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/RectTransformUtility.h"

namespace eng {

// Holds a graphic's colours and tests screen points against its rectangle. The colour setters
// compare first, so setting an equal value leaves the version alone and the renderer keeps what it
// cached. DrawColor multiplies colour by tint, then scales alpha by the enclosing groups, so
// fading a group leaves the stored colours untouched.
void Graphic::SetColor(Color c) {
    if (c == mColor) return;
    mColor = c;
    SetDirty();
}

void Graphic::SetTintColor(Color c) {
    if (c == mTint) return;
    mTint = c;
    SetDirty();
}

Canvas* Graphic::canvas() const { return Canvas::FindFor(gameObject()); }

Color Graphic::DrawColor() const {
    float groupAlpha = GroupEffect().alpha;
    return Color(mColor.r * mTint.r, mColor.g * mTint.g, mColor.b * mTint.b, mColor.a * mTint.a * groupAlpha);
}

bool Graphic::Raycast(Vector2 screenPoint, const IUICamera* eventCamera, float* distance) const {
    RectTransform* rt = rectTransform();
    if (!rt) return false;
    Vector3 world;
    float d = 0;
    if (!RectTransformUtility::ScreenPointToWorldPointInRectangle(rt, screenPoint, eventCamera, world, &d))
        return false;
    // The test runs in local space, so rotation and scale need no separate handling. `distance` is
    // written on a hit only.
    Vector3 local = rt->InverseTransformPoint(world);
    if (!rt->rect().Contains(Vector2(local.x, local.y))) return false;
    if (distance) *distance = d;
    return true;
}

void Graphic::Deserialize(const nlohmann::json& fields, LoadContext& ctx) {
    ReadField(fields, "color", mColor, &ctx);
    ReadField(fields, "raycastTarget", mRaycastTarget, &ctx);
    SetDirty();
}

}  // namespace eng
