// A box-shaped collider (centre and full size in local space).
#pragma once

#include "platform/physics/Collider.h"

namespace eng {

/// Fields in files: "center": [x,y,z], "size": [x,y,z] (default 1,1,1), "isTrigger".
class BoxCollider : public Collider {
public:
    const char* TypeName() const override { return "BoxCollider"; }
    /// Full edge lengths in local space; negative values count as their absolute value.
    Vector3 size() const { return mSize; }
    void SetSize(Vector3 s);
    void Deserialize(const nlohmann::json& fields, LoadContext& ctx) override;
    std::unique_ptr<btCollisionShape> CreateShape(Vector3 scale) const override;

private:
    Vector3 mSize{1, 1, 1};
};

}  // namespace eng
