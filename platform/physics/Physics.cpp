// Static physics entry points, forwarding to the physics system.
#include "platform/physics/Physics.h"

#include "platform/core/Log.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"

namespace eng {

// Forwards scene queries and global settings to the one physics world, and resolves a hit's weak
// collider reference into its object, transform or body. Queries look the world up and find
// nothing while none exists; settings create it, so a value set before the first collider is kept.
GameObject* RaycastHit::gameObject() const {
    Collider* c = collider.Get();
    return c ? c->gameObject() : nullptr;
}

Transform* RaycastHit::transform() const {
    Collider* c = collider.Get();
    return c ? c->transform() : nullptr;
}

Rigidbody* RaycastHit::rigidbody() const {
    Collider* c = collider.Get();
    // Asks for the body as of now, not at the time of the hit: a collider re-parented since gives
    // its new owner, a disabled one null.
    return c ? c->attachedRigidbody() : nullptr;
}

bool Physics::Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance, int layerMask,
                      QueryTriggerInteraction triggers) {
    // The world writes the hit only on success, so without this a miss would leave the caller's
    // earlier result.
    hit = RaycastHit{};
    auto* w = PhysicsWorld::Instance();
    return w && w->Raycast(origin, direction, maxDistance, layerMask, triggers, &hit);
}

bool Physics::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance, int layerMask,
                      QueryTriggerInteraction triggers) {
    return Raycast(ray.origin, ray.direction, hit, maxDistance, layerMask, triggers);
}

bool Physics::Raycast(Vector3 origin, Vector3 direction, float maxDistance, int layerMask,
                      QueryTriggerInteraction triggers) {
    auto* w = PhysicsWorld::Instance();
    // The null hit skips only the filling in of details; the search is the same.
    return w && w->Raycast(origin, direction, maxDistance, layerMask, triggers, nullptr);
}

bool Physics::Raycast(const Ray& ray, float maxDistance, int layerMask, QueryTriggerInteraction triggers) {
    return Raycast(ray.origin, ray.direction, maxDistance, layerMask, triggers);
}

std::vector<RaycastHit> Physics::RaycastAll(const Ray& ray, float maxDistance, int layerMask,
                                            QueryTriggerInteraction triggers) {
    return RaycastAll(ray.origin, ray.direction, maxDistance, layerMask, triggers);
}

std::vector<RaycastHit> Physics::RaycastAll(Vector3 origin, Vector3 direction, float maxDistance, int layerMask,
                                            QueryTriggerInteraction triggers) {
    auto* w = PhysicsWorld::Instance();
    if (!w) return {};
    return w->RaycastAll(origin, direction, maxDistance, layerMask, triggers);
}

// Stored both ways: for layers 3 and 5, bit 5 of entry 3 and bit 3 of entry 5. Takes effect at the
// next sync.
void Physics::IgnoreLayerCollision(int a, int b, bool ignore) { PhysicsWorld::Get().SetIgnoreLayerCollision(a, b, ignore); }

bool Physics::GetIgnoreLayerCollision(int a, int b) { return PhysicsWorld::Get().IgnoresLayerCollision(a, b); }

Vector3 Physics::gravity() { return PhysicsWorld::Get().gravity(); }

// Also reapplied to bodies already built, which wakes sleeping dynamic ones.
void Physics::SetGravity(Vector3 g) { PhysicsWorld::Get().SetGravity(g); }

bool Physics::queriesHitTriggers() { return PhysicsWorld::Get().queriesHitTriggers(); }

void Physics::SetQueriesHitTriggers(bool hit) { PhysicsWorld::Get().SetQueriesHitTriggers(hit); }

void Physics::SyncTransforms() {
    if (auto* w = PhysicsWorld::Instance()) w->SyncTransforms();
}

}  // namespace eng
