// A convex collider built as the hull of points listed in the scene or template file.
#pragma once

#include <vector>

#include "platform/physics/Collider.h"

namespace eng {

/// Fields in files: "points": [[x,y,z], ...] (local space, at least 4 not all in one plane for a solid
/// hull), "convex" (only convex hulls are built; false is accepted with a warning), "center" (moves the
/// hull), "isTrigger". Without usable points the collider takes no part in physics (error log).
class MeshCollider : public Collider {
public:
    const char* TypeName() const override { return "MeshCollider"; }
    const std::vector<Vector3>& points() const { return mPoints; }
    void SetPoints(std::vector<Vector3> points);
    bool convex() const { return true; }
    void Deserialize(const nlohmann::json& fields, LoadContext& ctx) override;
    std::unique_ptr<btCollisionShape> CreateShape(Vector3 scale) const override;
    /// Hulls of the same points at the same scale are built once and shared while any collider holds them.
    std::shared_ptr<btCollisionShape> SharedShape(Vector3 scale) const override;

private:
    std::vector<Vector3> mPoints;
};

/// The same hull under the name content may prefer.
class ConvexCollider : public MeshCollider {
public:
    const char* TypeName() const override { return "ConvexCollider"; }
};

}  // namespace eng
