// A cylinder-shaped collider along one local axis, for round parts that should roll and rest as cylinders.
#pragma once

#include "platform/physics/AxialCollider.h"

namespace eng {

/// The fields of AxialCollider.
class CylinderCollider : public AxialCollider {
public:
    const char* TypeName() const override { return "CylinderCollider"; }
    std::unique_ptr<btCollisionShape> CreateShape(Vector3 scale) const override;
};

}  // namespace eng
