// Radius, height and axis of the round colliders, read and checked in one place.
#include "platform/physics/AxialCollider.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/core/Serialization.h"

namespace eng {

// Setting the current value returns before ShapeChanged. The sign is stored as given, because
// ScaledSize takes the absolute value.
void AxialCollider::SetRadius(float r) {
    if (r == mRadius) return;
    mRadius = r;
    ShapeChanged();
}

void AxialCollider::SetHeight(float h) {
    if (h == mHeight) return;
    mHeight = h;
    ShapeChanged();
}

// A refused axis leaves the old one in place, so mDirection stays within 0..2, which ScaledSize
// relies on when it indexes the scale.
void AxialCollider::SetDirection(int axis) {
    if (axis < 0 || axis > 2) {
        Log::Warning(std::string("Physics: ") + TypeName() + " on \"" + GetName() + "\": direction " +
                     std::to_string(axis) + " is not 0, 1 or 2; kept " + std::to_string(mDirection));
        return;
    }
    if (axis == mDirection) return;
    mDirection = axis;
    ShapeChanged();
}

void AxialCollider::Deserialize(const nlohmann::json& fields, LoadContext& ctx) {
    Collider::Deserialize(fields, ctx);
    float r = mRadius, h = mHeight;
    if (ReadField(fields, "radius", r, &ctx)) SetRadius(r);
    if (ReadField(fields, "height", h, &ctx)) SetHeight(h);
    if (fields.contains("direction")) {
        const auto& d = fields["direction"];
        const std::string error = std::string(TypeName()) + ".direction must be 0, 1, 2 or \"X\", \"Y\", \"Z\"";
        // Integers outside 0..2 get SetDirection's warning, not a load error; a JSON 1.0 is a
        // float and ends in the error branch.
        if (d.is_number_integer()) {
            SetDirection(d.get<int>());
        } else if (d.is_string() && d.get<std::string>().size() == 1) {
            // The unsigned char cast matters because toupper is undefined for negative char
            // values. "z" becomes 'Z', and 'Z' - 'X' gives 2.
            char c = static_cast<char>(std::toupper(static_cast<unsigned char>(d.get<std::string>()[0])));
            if (c >= 'X' && c <= 'Z') SetDirection(c - 'X');
            else ctx.Error(error);
        } else {
            ctx.Error(error);
        }
    }
}

bool AxialCollider::ScaledSize(Vector3 scale, float& radius, float& height) const {
    float axisScale = std::fabs(scale[mDirection]);
    // The modulo picks the two other axes: with direction 1 and scale (2, 3, -4), max(4, 2) = 4,
    // so radius 0.5 becomes 2 and height 2 becomes 6.
    float radialScale = std::max(std::fabs(scale[(mDirection + 1) % 3]), std::fabs(scale[(mDirection + 2) % 3]));
    radius = std::fabs(mRadius) * radialScale;
    height = std::fabs(mHeight) * axisScale;
    // Both outputs are already written when this fails, so callers must go by the return value.
    if (std::isfinite(radius) && std::isfinite(height)) return true;
    Log::Error(std::string("Physics: ") + TypeName() + " on \"" + GetName() +
               "\" has non-finite sizes; it takes no part in physics");
    return false;
}

}  // namespace eng
