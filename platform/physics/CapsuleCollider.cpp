// Capsule collider: a Bullet capsule along the chosen local axis.
#include "platform/physics/CapsuleCollider.h"

#include <cctype>
#include <cmath>

#include <btBulletCollisionCommon.h>

#include "platform/core/Serialization.h"

namespace eng {

void CapsuleCollider::SetRadius(float r) {
    if (r == mRadius) return;
    mRadius = r;
    ShapeChanged();
}

void CapsuleCollider::SetHeight(float h) {
    if (h == mHeight) return;
    mHeight = h;
    ShapeChanged();
}

void CapsuleCollider::SetDirection(int axis) {
    if (axis < 0 || axis > 2) {
        Log::Warning("Physics: CapsuleCollider on \"" + GetName() + "\": direction " + std::to_string(axis) +
                     " is not 0, 1 or 2; kept " + std::to_string(mDirection));
        return;
    }
    if (axis == mDirection) return;
    mDirection = axis;
    ShapeChanged();
}

void CapsuleCollider::Deserialize(const nlohmann::json& fields, LoadContext& ctx) {
    Collider::Deserialize(fields, ctx);
    float r = mRadius, h = mHeight;
    if (ReadField(fields, "radius", r, &ctx)) SetRadius(r);
    if (ReadField(fields, "height", h, &ctx)) SetHeight(h);
    if (fields.contains("direction")) {
        const auto& d = fields["direction"];
        if (d.is_number_integer()) {
            SetDirection(d.get<int>());
        } else if (d.is_string() && d.get<std::string>().size() == 1) {
            char c = static_cast<char>(std::toupper(static_cast<unsigned char>(d.get<std::string>()[0])));
            if (c >= 'X' && c <= 'Z') SetDirection(c - 'X');
            else ctx.Error("CapsuleCollider.direction must be 0, 1, 2 or \"X\", \"Y\", \"Z\"");
        } else {
            ctx.Error("CapsuleCollider.direction must be 0, 1, 2 or \"X\", \"Y\", \"Z\"");
        }
    }
}

std::unique_ptr<btCollisionShape> CapsuleCollider::CreateShape(Vector3 scale) const {
    float axisScale = std::fabs(scale[mDirection]);
    float radialScale = std::max(std::fabs(scale[(mDirection + 1) % 3]), std::fabs(scale[(mDirection + 2) % 3]));
    float r = std::fabs(mRadius) * radialScale;
    float h = std::fabs(mHeight) * axisScale;
    if (!std::isfinite(r) || !std::isfinite(h)) {
        Log::Error("Physics: CapsuleCollider on \"" + GetName() + "\" has non-finite sizes; it takes no part in physics");
        return nullptr;
    }
    r = std::max(r, 5e-4f);
    float cylinder = std::max(0.0f, h - 2.0f * r);  // Bullet's height excludes the caps
    switch (mDirection) {
        case 0: return std::make_unique<btCapsuleShapeX>(r, cylinder);
        case 2: return std::make_unique<btCapsuleShapeZ>(r, cylinder);
        default: return std::make_unique<btCapsuleShape>(r, cylinder);
    }
}

MR_REGISTER_COMPONENT(CapsuleCollider)

}  // namespace eng
