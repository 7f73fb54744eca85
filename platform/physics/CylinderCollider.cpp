// Cylinder collider: a Bullet cylinder along the chosen local axis.
#include "platform/physics/CylinderCollider.h"

#include <algorithm>

#include <btBulletCollisionCommon.h>

#include "platform/core/Serialization.h"

namespace eng {

std::unique_ptr<btCollisionShape> CylinderCollider::CreateShape(Vector3 scale) const {
    float r, h;
    if (!ScaledSize(scale, r, h)) return nullptr;
    r = std::max(r, 5e-4f);
    const float half = std::max(h * 0.5f, 5e-4f);
    std::unique_ptr<btCylinderShape> shape;
    switch (direction()) {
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
