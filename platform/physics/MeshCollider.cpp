// Mesh collider: the convex hull of the listed points.
#include "platform/physics/MeshCollider.h"

#include <cmath>

#include <btBulletCollisionCommon.h>

#include "platform/core/Serialization.h"

namespace eng {

void MeshCollider::SetPoints(std::vector<Vector3> points) {
    mPoints = std::move(points);
    ShapeChanged();
}

void MeshCollider::Deserialize(const nlohmann::json& fields, LoadContext& ctx) {
    Collider::Deserialize(fields, ctx);
    std::vector<Vector3> pts;
    if (ReadField(fields, "points", pts, &ctx)) SetPoints(std::move(pts));
    bool convex = true;
    if (ReadField(fields, "convex", convex, &ctx) && !convex)
        Log::Warning("Physics: " + ctx.File() + ": " + ctx.ObjectPath() + ": " + TypeName() +
                     " builds convex hulls only; the points are used as a hull");
}

std::unique_ptr<btCollisionShape> MeshCollider::CreateShape(Vector3 scale) const {
    if (mPoints.size() < 3) {
        Log::Error(std::string("Physics: ") + TypeName() + " on \"" + GetName() + "\" needs at least 3 points, has " +
                   std::to_string(mPoints.size()) + "; it takes no part in physics");
        return nullptr;
    }
    auto hull = std::make_unique<btConvexHullShape>();
    for (const Vector3& p : mPoints) {
        Vector3 s = Vector3::Scale(p, {std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)});
        if (!std::isfinite(s.x) || !std::isfinite(s.y) || !std::isfinite(s.z)) {
            Log::Error(std::string("Physics: ") + TypeName() + " on \"" + GetName() +
                       "\" has a non-finite point; it takes no part in physics");
            return nullptr;
        }
        hull->addPoint(btVector3(s.x, s.y, s.z), false);
    }
    hull->recalcLocalAabb();
    hull->optimizeConvexHull();
    // The hull's margin lies outside its points; keep it thin so parts rest where they look.
    hull->setMargin(0.005f);
    return hull;
}

MR_REGISTER_COMPONENT(MeshCollider)
MR_REGISTER_COMPONENT(ConvexCollider)

}  // namespace eng
