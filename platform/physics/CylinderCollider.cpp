// Cylinder collider: a Bullet cylinder along the chosen local axis.
#include "platform/physics/CylinderCollider.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include <btBulletCollisionCommon.h>

#include "platform/core/Serialization.h"

namespace eng {

void CylinderCollider::SetRadius(float r) {
    if (r == mRadius) return;
    mRadius = r;
    ShapeChanged();
}

void CylinderCollider::SetHeight(float h) {
    if (h == mHeight) return;
    mHeight = h;
    ShapeChanged();
}

void CylinderCollider::SetDirection(int axis) {
    if (axis < 0 || axis > 2) {
        Log::Warning("Physics: CylinderCollider on \"" + GetName() + "\": direction " + std::to_string(axis) +
                     " is not 0, 1 or 2; kept " + std::to_string(mDirection));
        return;
    }
    if (axis == mDirection) return;
    mDirection = axis;
    ShapeChanged();
}

void CylinderCollider::Deserialize(const nlohmann::json& fields, LoadContext& ctx) {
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
            else ctx.Error("CylinderCollider.direction must be 0, 1, 2 or \"X\", \"Y\", \"Z\"");
        } else {
            ctx.Error("CylinderCollider.direction must be 0, 1, 2 or \"X\", \"Y\", \"Z\"");
        }
    }
}

std::unique_ptr<btCollisionShape> CylinderCollider::CreateShape(Vector3 scale) const {
    float axisScale = std::fabs(scale[mDirection]);
    float radialScale = std::max(std::fabs(scale[(mDirection + 1) % 3]), std::fabs(scale[(mDirection + 2) % 3]));
    float r = std::fabs(mRadius) * radialScale;
    float half = std::fabs(mHeight) * axisScale * 0.5f;
    if (!std::isfinite(r) || !std::isfinite(half)) {
        Log::Error("Physics: CylinderCollider on \"" + GetName() + "\" has non-finite sizes; it takes no part in physics");
        return nullptr;
    }
    r = std::max(r, 5e-4f);
    half = std::max(half, 5e-4f);
    std::unique_ptr<btCylinderShape> shape;
    switch (mDirection) {
        case 0: shape = std::make_unique<btCylinderShapeX>(btVector3(half, r, r)); break;
        case 2: shape = std::make_unique<btCylinderShapeZ>(btVector3(r, r, half)); break;
        default: shape = std::make_unique<btCylinderShape>(btVector3(r, half, r)); break;
    }
    // The margin lies inside the given sizes; thin discs need a thinner one to keep their shape.
    shape->setMargin(std::min(0.04f, std::min(r, half) * 0.5f));
    return shape;
}

MR_REGISTER_COMPONENT(CylinderCollider)

}  // namespace eng
