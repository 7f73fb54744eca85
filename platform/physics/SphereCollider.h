// A sphere-shaped collider (centre and radius in local space).
#pragma once

#include "platform/physics/Collider.h"

namespace eng {

/// Fields in files: "center", "radius" (default 0.5), "isTrigger". The radius scales with the largest
/// axis of the object's lossy scale.
class SphereCollider : public Collider {
public:
    const char* TypeName() const override { return "SphereCollider"; }
    float radius() const { return mRadius; }
    void SetRadius(float r);
    void Deserialize(const nlohmann::json& fields, LoadContext& ctx) override;
    std::unique_ptr<btCollisionShape> CreateShape(Vector3 scale) const override;

private:
    float mRadius = 0.5f;
};

}  // namespace eng
