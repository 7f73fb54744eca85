// Mesh collider: the convex hull of the listed points.
#include "platform/physics/MeshCollider.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>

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

namespace {

// A hull's inputs to the bit: the scale it is built for, then its points.
using HullKey = std::vector<std::uint32_t>;

struct HullKeyHash {
    std::size_t operator()(const HullKey& k) const {
        std::uint64_t h = 1469598103934665603ull;
        for (std::uint32_t w : k) h = (h ^ w) * 1099511628211ull;
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
};

struct HullCache {
    std::unordered_map<HullKey, std::weak_ptr<btCollisionShape>, HullKeyHash> hulls;
    std::size_t sweepAt = 64;  // size at which entries whose hull is gone are dropped
    // The hulls built last stay alive a while after their last collider leaves: a kit's parts are taken
    // away and made again as the game goes on.
    std::shared_ptr<btCollisionShape> recent[32];
    std::size_t next = 0;
};

// Never deleted: shapes may be released during static teardown.
HullCache& Hulls() {
    static auto* cache = new HullCache();
    return *cache;
}

void PushBits(HullKey& key, float v) {
    std::uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    key.push_back(b);
}

}  // namespace

std::shared_ptr<btCollisionShape> MeshCollider::SharedShape(Vector3 scale) const {
    // A part kit's pieces share a few hull meshes, and every rebuild of a body used to hull them again.
    HullKey key;
    key.reserve(3 + 3 * mPoints.size());
    for (float v : {scale.x, scale.y, scale.z}) PushBits(key, v);
    for (const Vector3& p : mPoints)
        for (float v : {p.x, p.y, p.z}) PushBits(key, v);
    HullCache& cache = Hulls();
    if (auto it = cache.hulls.find(key); it != cache.hulls.end())
        if (std::shared_ptr<btCollisionShape> shared = it->second.lock()) return shared;
    // Unusable points are not kept: each attempt logs its reason, as a fresh build would.
    std::shared_ptr<btCollisionShape> built = CreateShape(scale);
    if (!built) return nullptr;
    if (cache.hulls.size() >= cache.sweepAt) {
        std::erase_if(cache.hulls, [](const auto& e) { return e.second.expired(); });
        cache.sweepAt = std::max<std::size_t>(64, 2 * cache.hulls.size());
    }
    cache.hulls.insert_or_assign(std::move(key), built);
    cache.recent[cache.next++ % std::size(cache.recent)] = built;
    return built;
}

MR_REGISTER_COMPONENT(MeshCollider)
MR_REGISTER_COMPONENT(ConvexCollider)

}  // namespace eng
