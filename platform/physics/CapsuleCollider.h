// A capsule-shaped collider: a cylinder with hemispherical caps along one local axis.
#pragma once

#include "platform/physics/AxialCollider.h"

namespace eng {

/// The fields of AxialCollider; the height is end to end, caps included.
class CapsuleCollider : public AxialCollider {
public:
    const char* TypeName() const override { return "CapsuleCollider"; }
    std::unique_ptr<btCollisionShape> CreateShape(Vector3 scale) const override;
};

}  // namespace eng
