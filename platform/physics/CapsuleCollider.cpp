// Capsule collider: a Bullet capsule along the chosen local axis.
#include "platform/physics/CapsuleCollider.h"

#include <algorithm>

#include <btBulletCollisionCommon.h>

#include "platform/core/Serialization.h"

namespace eng {

std::unique_ptr<btCollisionShape> CapsuleCollider::CreateShape(Vector3 scale) const {
    float r, h;
    if (!ScaledSize(scale, r, h)) return nullptr;
    r = std::max(r, 5e-4f);
    float cylinder = std::max(0.0f, h - 2.0f * r);  // Bullet's height excludes the caps
    switch (direction()) {
        case 0: return std::make_unique<btCapsuleShapeX>(r, cylinder);
        case 2: return std::make_unique<btCapsuleShapeZ>(r, cylinder);
        default: return std::make_unique<btCapsuleShape>(r, cylinder);
    }
}

MR_REGISTER_COMPONENT(CapsuleCollider)

}  // namespace eng
