// Sphere collider: a btSphereShape whose radius follows the largest scale axis.
#include "platform/physics/SphereCollider.h"

#include <cmath>

#include <btBulletCollisionCommon.h>

#include "platform/core/Serialization.h"

namespace eng {

void SphereCollider::SetRadius(float r) {
    // Avoids a needless ShapeChanged. NaN never compares equal, so it gets through and is caught
    // in CreateShape.
    if (r == mRadius) return;
    mRadius = r;
    ShapeChanged();
}

void SphereCollider::Deserialize(const nlohmann::json& fields, LoadContext& ctx) {
    Collider::Deserialize(fields, ctx);
    float r = mRadius;
    if (ReadField(fields, "radius", r, &ctx)) SetRadius(r);
}

std::unique_ptr<btCollisionShape> SphereCollider::CreateShape(Vector3 scale) const {
    // Absolute values let mirrored scales work: radius 0.5 under scale (1, -3, 2) gives 0.5 * 3 =
    // 1.5.
    float s = std::max(std::fabs(scale.x), std::max(std::fabs(scale.y), std::fabs(scale.z)));
    float r = std::fabs(mRadius) * s;
    if (!std::isfinite(r)) {
        Log::Error("Physics: SphereCollider on \"" + GetName() + "\" has a non-finite radius; it takes no part in physics");
        return nullptr;
    }
    // A zero radius or scale still yields a tiny sphere of 5e-4.
    return std::make_unique<btSphereShape>(std::max(r, 5e-4f));
}

MR_REGISTER_COMPONENT(SphereCollider)

}  // namespace eng
