// The reach rule of loose parts: seen by the table's camera and over the table's own surfaces.
#include "match/PartReach.h"

#include <algorithm>

#include "match/GameScene.h"
#include "match/MouldPart.h"
#include "match/PartPoolController.h"
#include "match/TableController.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/render/Camera.h"

using namespace eng;

namespace {
constexpr float kRayRise = 0.6f;     // a drop-safe ray starts this far above the point...
constexpr float kRayDepth = 1.0f;    // ...and the surface may lie this far below the point
constexpr float kScatterX = 1.5f;    // the heap's scatter area in pool-local x and y
constexpr float kScatterY = 0.2f;
constexpr float kRestStepX = 0.25f;
constexpr float kRestStepY = 0.2f;

Camera* CameraOf(const Ref<GameObject>& go) { return go ? go->GetComponent<Camera>() : nullptr; }

int TableMask() { return LayerMask::GetMask({"Table"}); }

bool OwnSurfaceBelow(const Transform* table, Vector3 p) {
    const int mask = TableMask();
    const Vector3 origin = p + Vector3::Up() * kRayRise;
    for (const RaycastHit& hit : Physics::RaycastAll(origin, Vector3::Down(), kRayRise + kRayDepth, mask,
                                                     QueryTriggerInteraction::Ignore)) {
        if (hit.point.y > p.y + 0.05f) continue;  // a surface above the point does not hold it
        Transform* t = hit.transform();
        if (t && (!table || t == table || t->IsChildOf(table))) return true;
    }
    return false;
}

// Answers of DropSafe while no table surface changed: resting parts are asked about the same points again
// and again, and each answer costs five rays. Keyed by the exact inputs (pool and its pose, point, margin).
struct DropSafeMemo {
    struct Entry {
        std::uint64_t pool, poolVersion;
        Vector3 point;
        float margin;
        bool safe;
    };
    static constexpr std::size_t kMaxEntries = 256;
    std::uint64_t geometry = 0;
    std::vector<Entry> entries;

    const Entry* Find(std::uint64_t pool, std::uint64_t version, Vector3 point, float margin) const {
        for (const Entry& e : entries)
            if (e.pool == pool && e.poolVersion == version && e.point == point && e.margin == margin) return &e;
        return nullptr;
    }
};
DropSafeMemo& Memo() {
    static DropSafeMemo memo;
    return memo;
}
}  // namespace

Camera* PartReach::CameraFor(const PartPoolController& pool) {
    if (GameScene* scene = FindObjectOfType<GameScene>()) {
        const Transform* parent = pool.transform()->parent();
        const TableController* table = parent ? parent->GetComponent<TableController>() : nullptr;
        Camera* cam = table && table->_inGuideTable ? CameraOf(scene->startCameraGo) : CameraOf(scene->gameCameraGo);
        if (cam) return cam;
    }
    return Camera::main();
}

bool PartReach::Seen(const Camera* cam, Vector3 point, float margin) {
    if (!cam) return true;
    const Vector3 v = cam->WorldToViewportPoint(point);
    return v.z > cam->nearClipPlane && v.x >= margin && v.x <= 1.0f - margin && v.y >= margin &&
           v.y <= 1.0f - margin;
}

bool PartReach::DropSafe(const PartPoolController& pool, Vector3 point, float margin) {
    const Transform* pt = pool.transform();
    // The rays would bring physics up to date first; so does the memo, before it asks what changed.
    PhysicsWorld* physics = PhysicsWorld::Instance();
    if (!physics) return SurfacesBelow(pool, point, margin);
    physics->SyncTransforms();
    DropSafeMemo& memo = Memo();
    const std::uint64_t geometry = physics->GeometryVersion(TableMask());
    if (geometry != memo.geometry || memo.entries.size() >= DropSafeMemo::kMaxEntries) {
        memo.entries.clear();
        memo.geometry = geometry;
    }
    const std::uint64_t poolId = pool.GetInstanceID(), poolVersion = pt->WorldVersion();
    if (const DropSafeMemo::Entry* e = memo.Find(poolId, poolVersion, point, margin)) return e->safe;
    const bool safe = SurfacesBelow(pool, point, margin);
    memo.entries.push_back({poolId, poolVersion, point, margin, safe});
    return safe;
}

bool PartReach::SurfacesBelow(const PartPoolController& pool, Vector3 point, float margin) {
    const Transform* pt = pool.transform();
    const Transform* table = pt->parent();
    // The heap's own axes: local x runs along the strip, local y across it (local z is up).
    const Vector3 ax = pt->TransformDirection(Vector3::Right()) * margin;
    const Vector3 ay = pt->TransformDirection(Vector3::Up()) * margin;
    for (const Vector3 p : {point, point + ax, point - ax, point + ay, point - ay})
        if (!OwnSurfaceBelow(table, p)) return false;
    return true;
}

bool PartReach::Reachable(const PartPoolController& pool, const Camera* cam, Vector3 point) {
    return Seen(cam, point) && DropSafe(pool, point);
}

std::vector<Vector3> PartReach::RestPoints(const PartPoolController& pool, const Camera* cam) {
    std::vector<Vector3> out;
    const Transform* pt = pool.transform();
    const int nx = static_cast<int>(kScatterX / kRestStepX + 0.5f);
    const int ny = static_cast<int>(kScatterY / kRestStepY + 0.5f);
    for (int i = -nx; i <= nx; ++i)
        for (int j = -ny; j <= ny; ++j) {
            const Vector3 local(static_cast<float>(i) * kRestStepX, static_cast<float>(j) * kRestStepY, 0.0f);
            const Vector3 world = pt->TransformPoint(local);
            if (Seen(cam, world, 2.0f * kViewMargin) && DropSafe(pool, world, 2.0f * kEdgeMargin))
                out.push_back(local);
        }
    return out;
}

Vector3 PartReach::CentreOf(const MouldPart* part) {
    auto* c = part->GetComponent<Collider>();
    return c ? c->bounds().center : part->transform()->position();
}

std::vector<MouldPart*> PartReach::Covering(const Camera* cam, const MouldPart* part) {
    std::vector<MouldPart*> out;
    if (!cam || !part) return out;
    const Vector3 origin = cam->transform()->position();
    const Vector3 centre = CentreOf(part);
    const Vector3 toCentre = centre - origin;
    const float distance = toCentre.Magnitude();
    if (distance < 1e-4f) return out;
    auto hits = Physics::RaycastAll(origin, toCentre / distance, distance, LayerMask::GetMask({"MouldPart"}),
                                    QueryTriggerInteraction::Ignore);
    std::sort(hits.begin(), hits.end(), [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
    // The part's own surface ends the search: what lies behind it covers nothing.
    for (const RaycastHit& hit : hits) {
        GameObject* go = hit.gameObject();
        MouldPart* other = go ? go->GetComponentInParent<MouldPart>() : nullptr;
        if (other == part) break;
        if (other && !other->isSet && std::find(out.begin(), out.end(), other) == out.end()) out.push_back(other);
    }
    return out;
}

bool PartReach::Covered(const Camera* cam, const MouldPart* part) { return !Covering(cam, part).empty(); }
