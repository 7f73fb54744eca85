// The reach rule of loose parts: seen by the table's camera and over the table's own surfaces.
#include "match/PartReach.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>

#include "match/GameScene.h"
#include "match/MatchLayers.h"
#include "match/MouldPart.h"
#include "match/PartPoolController.h"
#include "match/TableController.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/render/Camera.h"

using namespace eng;

namespace {
constexpr float kRayRise = 0.6f;     // a drop-safe ray starts this far above the point...
constexpr float kRayDepth = 1.0f;    // ...and the surface may lie this far below the point...
constexpr float kHoldRise = 0.05f;   // ...or this little above it
constexpr float kScatterX = 1.5f;    // the heap's scatter area in pool-local x and y
constexpr float kScatterY = 0.2f;
constexpr float kRestStepX = 0.25f;
constexpr float kRestStepY = 0.2f;

Camera* CameraOf(const Ref<GameObject>& go) { return go ? go->GetComponent<Camera>() : nullptr; }

int TableMask() { return MatchLayers::Table(); }

bool OwnSurfaceBelow(const Transform* table, Vector3 p) {
    const int mask = TableMask();
    const Vector3 origin = p + Vector3::Up() * kRayRise;
    for (const RaycastHit& hit : Physics::RaycastAll(origin, Vector3::Down(), kRayRise + kRayDepth, mask,
                                                     QueryTriggerInteraction::Ignore)) {
        if (hit.point.y > p.y + kHoldRise) continue;  // a surface above the point does not hold it
        Transform* t = hit.transform();
        if (t && (!table || t == table || t->IsChildOf(table))) return true;
    }
    return false;
}

// The colliders a table's drop-safe rays can count, read again whenever the table layer's geometry, the object
// tree or the layers change (the last two decide whose collider is whose). An upright box (one axis vertical,
// no body) is answered from its shape; a ray that passes within kShapeSlack of such a box's edge or meets its
// top within kShapeSlack of a limit, and every other shape, is left to the world's ray. The slack is well
// above Bullet's ray tolerance (its cast stops up to 1 cm short).
constexpr float kShapeSlack = 0.03f;

struct Surface {
    Ref<Collider> collider;
    std::uint64_t id = 0;
    bool upright = false;
    Vector3 centre;
    Vector3 axisA, axisB;  // the box's horizontal axes (unit)
    float halfA = 0, halfB = 0, top = 0, bottom = 0;
    // What physics builds the box from: equal inputs make an equal box.
    Vector3 position, scale, boxCentre, boxSize;
    Quaternion rotation;

    bool SameBox(const Surface& o) const {
        return upright && o.upright && id == o.id && position == o.position && rotation == o.rotation &&
               scale == o.scale && boxCentre == o.boxCentre && boxSize == o.boxSize;
    }
};

enum class Answer { Holds, Misses, Unsure };

Answer UprightAnswer(const Surface& s, Vector3 p) {
    const Vector3 d(p.x - s.centre.x, 0.0f, p.z - s.centre.z);
    const float a = std::abs(Vector3::Dot(d, s.axisA)), b = std::abs(Vector3::Dot(d, s.axisB));
    if (a >= s.halfA + kShapeSlack || b >= s.halfB + kShapeSlack) return Answer::Misses;
    if (a > s.halfA - kShapeSlack || b > s.halfB - kShapeSlack) return Answer::Unsure;
    const float from = p.y + kRayRise, to = p.y - kRayDepth;
    if (s.bottom >= from + kShapeSlack || s.top <= to - kShapeSlack) return Answer::Misses;  // wholly above or below
    if (s.top >= from - kShapeSlack || s.top <= to + kShapeSlack) return Answer::Unsure;     // starts inside, or at an end
    // The ray meets the top: it holds the point unless it lies above it.
    if (s.top <= p.y + kHoldRise - kShapeSlack) return Answer::Holds;
    if (s.top >= p.y + kHoldRise + kShapeSlack) return Answer::Misses;
    return Answer::Unsure;
}

Surface Describe(Collider* c) {
    Surface s;
    s.collider = c;
    s.id = c->GetInstanceID();
    auto* box = ComponentCast<BoxCollider>(c);
    if (!box || c->attachedRigidbody()) return s;
    const Transform* t = c->transform();
    const Quaternion q = t->rotation();
    const Vector3 scale = t->lossyScale();
    s.position = t->position();
    s.rotation = q;
    s.scale = scale;
    s.boxCentre = c->center();
    s.boxSize = box->size();
    // As physics places it: the centre scaled with the object, half the scaled size along the object's axes.
    const Vector3 half = Vector3::Scale(box->size(), scale) * 0.5f;
    const Vector3 axes[3] = {q * Vector3::Right(), q * Vector3::Up(), q * Vector3::Forward()};
    int up = -1;
    for (int i = 0; i < 3; ++i)
        if (std::abs(axes[i].y) > 1.0f - 1e-5f) up = i;
    if (up < 0) return s;
    const int ia = up == 0 ? 1 : 0, ib = up == 2 ? 1 : 2;
    for (int i : {ia, ib})
        if (std::abs(axes[i].y) > 1e-4f) return s;
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(half[i])) return s;
    s.centre = t->position() + q * Vector3::Scale(scale, c->center());
    s.axisA = Vector3(axes[ia].x, 0.0f, axes[ia].z).Normalized();
    s.axisB = Vector3(axes[ib].x, 0.0f, axes[ib].z).Normalized();
    s.halfA = std::max(std::abs(half[ia]), 5e-4f);
    s.halfB = std::max(std::abs(half[ib]), 5e-4f);
    const float h = std::max(std::abs(half[up]), 5e-4f);
    s.top = s.centre.y + h;
    s.bottom = s.centre.y - h;
    s.upright = std::isfinite(s.centre.x) && std::isfinite(s.centre.y) && std::isfinite(s.centre.z);
    return s;
}

// A table's surfaces, read again after any change of the table layer's geometry, of the object tree or of
// the layers; `content` changes only when what was read differs, so answers drawn from them can be kept.
struct TableSurfaces {
    Ref<Transform> table;
    std::uint64_t geometry = 0, hierarchy = 0, layers = 0;
    std::uint64_t content = 0;
    std::vector<Surface> items;
    bool allStatic = true;  // no surface belongs to a body
};

struct SurfaceCache {
    std::unordered_map<std::uint64_t, TableSurfaces> tables;  // by table id (0: any table)
    std::uint64_t contentClock = 0;
};

SurfaceCache& Surfaces() {
    static SurfaceCache cache;
    return cache;
}

bool SameSurfaces(const std::vector<Surface>& a, const std::vector<Surface>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!a[i].SameBox(b[i])) return false;
    return true;
}

// The own table's surfaces as they are now; `physics` has been synced.
const TableSurfaces& SurfacesOf(const PhysicsWorld& physics, const Transform* table) {
    SurfaceCache& cache = Surfaces();
    const std::uint64_t geometry = physics.GeometryVersion(TableMask());
    const std::uint64_t key = table ? table->GetInstanceID() : 0;
    auto it = cache.tables.find(key);
    if (it == cache.tables.end()) {
        if (cache.tables.size() >= 64)  // tables of unloaded scenes
            for (auto i = cache.tables.begin(); i != cache.tables.end();)
                i = i->first != 0 && !i->second.table ? cache.tables.erase(i) : std::next(i);
        it = cache.tables.emplace(key, TableSurfaces{}).first;
        it->second.table = const_cast<Transform*>(table);
    }
    TableSurfaces& entry = it->second;
    if (entry.content != 0 && entry.geometry == geometry && entry.hierarchy == detail::gHierarchyEpoch &&
        entry.layers == detail::gLayerEpoch)
        return entry;
    std::vector<Surface> now;
    const int layer = LayerMask::NameToLayer("Table");
    // Read again whenever any object anywhere is re-parented or switched: the cheap tests first.
    for (Component* any : detail::ComponentsOfType<Collider>()) {
        if (!any->Control()->ptr || any->gameObject()->layer() != layer) continue;
        auto* c = ComponentCast<Collider>(any);
        if (!c->isActiveAndEnabled()) continue;
        const Transform* t = c->transform();
        if (table && t != table && !t->IsChildOf(table)) continue;
        if (!c->isTrigger()) now.push_back(Describe(c));
    }
    if (entry.content == 0 || !SameSurfaces(entry.items, now)) entry.content = ++cache.contentClock;
    entry.items = std::move(now);
    entry.allStatic = true;
    for (const Surface& s : entry.items) entry.allStatic = entry.allStatic && !s.collider->attachedRigidbody();
    entry.geometry = geometry;
    entry.hierarchy = detail::gHierarchyEpoch;
    entry.layers = detail::gLayerEpoch;
    return entry;
}

// Answers given while their table's surfaces and the pool stayed as they were: a resting part, and the
// heap's grid of rest points, are asked about the same points again and again.
struct DropSafeKey {
    std::uint64_t pool;
    Vector3 point;
    float margin;
    bool operator==(const DropSafeKey& o) const { return pool == o.pool && point == o.point && margin == o.margin; }
};
struct DropSafeKeyHash {
    std::size_t operator()(const DropSafeKey& k) const {
        std::size_t h = std::hash<std::uint64_t>()(k.pool);
        for (float f : {k.point.x, k.point.y, k.point.z, k.margin}) h = h * 1000003u ^ std::hash<float>()(f);
        return h;
    }
};
struct DropSafeAnswer {
    std::uint64_t poolVersion, content;
    bool safe;
};
constexpr std::size_t kMaxAnswers = 4096;

std::unordered_map<DropSafeKey, DropSafeAnswer, DropSafeKeyHash>& Answers() {
    static std::unordered_map<DropSafeKey, DropSafeAnswer, DropSafeKeyHash> answers;
    return answers;
}

// Whether a surface of `table` holds the point, as OwnSurfaceBelow's rays find: from the shapes while every
// box is clearly met or clearly missed; near an edge or a limit, by the world's ray itself (its broadphase has
// its own say at a box's very edge).
bool HeldBelow(const std::vector<Surface>& surfaces, const Transform* table, Vector3 p) {
    bool unsure = false;
    for (const Surface& s : surfaces) {
        const Answer a = s.upright ? UprightAnswer(s, p) : Answer::Unsure;
        if (a == Answer::Holds) return true;
        unsure = unsure || a == Answer::Unsure;
    }
    return unsure && OwnSurfaceBelow(table, p);
}

// The five points one answer asks about: the point and `margin` away from it along the heap's axes.
std::array<Vector3, 5> Probes(const Transform* pt, Vector3 point, float margin) {
    // The heap's own axes: local x runs along the strip, local y across it (local z is up).
    const Vector3 ax = pt->TransformDirection(Vector3::Right()) * margin;
    const Vector3 ay = pt->TransformDirection(Vector3::Up()) * margin;
    return {point, point + ax, point - ax, point + ay, point - ay};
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

PartReach::Look::Look(const PartPoolController& pool) : mPool(pool) {
    if (PhysicsWorld* physics = PhysicsWorld::Instance()) {
        // The rays would bring physics up to date first; so do the surfaces, before they ask what changed.
        physics->SyncTransforms();
        mSurfaces = &SurfacesOf(*physics, pool.transform()->parent());
    }
}

bool PartReach::Look::DropSafe(Vector3 point, float margin) const {
    if (!mSurfaces) return SurfacesBelow(mPool, point, margin);
    const auto& surfaces = *static_cast<const TableSurfaces*>(mSurfaces);
    const Transform* pt = mPool.transform();
    auto& answers = Answers();
    const DropSafeKey key{mPool.GetInstanceID(), point, margin};
    const std::uint64_t poolVersion = pt->WorldVersion();
    auto it = answers.find(key);
    if (it != answers.end() && it->second.poolVersion == poolVersion && it->second.content == surfaces.content)
        return it->second.safe;
    bool safe = true;
    if (!surfaces.allStatic) {
        safe = SurfacesBelow(mPool, point, margin);  // a surface on a body: only the world's rays see it as physics does
    } else {
        for (const Vector3 p : Probes(pt, point, margin))
            if (!HeldBelow(surfaces.items, pt->parent(), p)) {
                safe = false;
                break;
            }
    }
    if (answers.size() >= kMaxAnswers) answers.clear();
    answers[key] = {poolVersion, surfaces.content, safe};
    return safe;
}

bool PartReach::Look::Reachable(const Camera* cam, Vector3 point) const {
    return Seen(cam, point) && DropSafe(point);
}

bool PartReach::DropSafe(const PartPoolController& pool, Vector3 point, float margin) {
    return Look(pool).DropSafe(point, margin);
}

bool PartReach::SurfacesBelow(const PartPoolController& pool, Vector3 point, float margin) {
    const Transform* pt = pool.transform();
    for (const Vector3 p : Probes(pt, point, margin))
        if (!OwnSurfaceBelow(pt->parent(), p)) return false;
    return true;
}

bool PartReach::Reachable(const PartPoolController& pool, const Camera* cam, Vector3 point) {
    return Seen(cam, point) && DropSafe(pool, point);  // the camera first: it needs no physics
}

std::vector<Vector3> PartReach::RestPoints(const PartPoolController& pool, const Camera* cam) {
    std::vector<Vector3> out;
    const Transform* pt = pool.transform();
    const Look look(pool);
    const int nx = static_cast<int>(kScatterX / kRestStepX + 0.5f);
    const int ny = static_cast<int>(kScatterY / kRestStepY + 0.5f);
    for (int i = -nx; i <= nx; ++i)
        for (int j = -ny; j <= ny; ++j) {
            const Vector3 local(static_cast<float>(i) * kRestStepX, static_cast<float>(j) * kRestStepY, 0.0f);
            const Vector3 world = pt->TransformPoint(local);
            if (Seen(cam, world, 2.0f * kViewMargin) && look.DropSafe(world, 2.0f * kEdgeMargin))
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
    auto hits = Physics::RaycastAll(origin, toCentre / distance, distance, MatchLayers::MouldPart(),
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
