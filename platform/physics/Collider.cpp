// Collider base: registration with the physics system over the component's enabled lifetime.
#include "platform/physics/Collider.h"

#include <btBulletCollisionCommon.h>

#include "platform/core/Serialization.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsWorld.h"

namespace eng {

// Ties a collider to the physics world for its enabled lifetime and reports field changes to it.
// Enabling creates the world on demand; the other calls look it up and do nothing, or give an
// empty answer, when there is none. The registered flag, set by the world, gates the queries and
// change reports.
Collider::~Collider() {
    if (mRegistered)
        if (auto* w = PhysicsWorld::Instance()) w->RemoveCollider(this);
}

void Collider::SetIsTrigger(bool trigger) {
    if (trigger == mIsTrigger) return;
    mIsTrigger = trigger;
    ShapeChanged();
}

void Collider::SetCenter(Vector3 c) {
    if (c == mCenter) return;
    mCenter = c;
    ShapeChanged();
}

std::shared_ptr<btCollisionShape> Collider::SharedShape(Vector3 scale) const { return CreateShape(scale); }

// Only marks the collider: the world rebuilds at its next sync, so several changes in a row cost
// one rebuild.
void Collider::ShapeChanged() {
    if (mRegistered)
        if (auto* w = PhysicsWorld::Instance()) w->ColliderChanged(this);
}

Rigidbody* Collider::attachedRigidbody() const {
    if (!mRegistered) return nullptr;
    auto* w = PhysicsWorld::Instance();
    return w ? w->AttachedRigidbody(this) : nullptr;
}

Bounds Collider::bounds() const {
    auto* w = PhysicsWorld::Instance();
    if (!mRegistered || !w) return Bounds{transform()->position(), {}};
    return w->ColliderBounds(*this);
}

bool Collider::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance) const {
    auto* w = PhysicsWorld::Instance();
    if (!mRegistered || !w) return false;
    return w->RaycastCollider(*this, ray.origin, ray.direction, maxDistance, &hit);
}

void Collider::OnEnable() { PhysicsWorld::Get().AddCollider(this); }

void Collider::OnDisable() {
    if (auto* w = PhysicsWorld::Instance()) w->RemoveCollider(this);
}

// Once OnDisable has run, the collider is unregistered and this has nothing left to take out.
void Collider::OnDestroy() {
    if (auto* w = PhysicsWorld::Instance()) w->RemoveCollider(this);
}

void Collider::Deserialize(const nlohmann::json& fields, LoadContext& ctx) {
    bool trigger = mIsTrigger, on = enabled();
    Vector3 center = mCenter;
    ReadField(fields, "isTrigger", trigger, &ctx);
    ReadField(fields, "center", center, &ctx);
    SetIsTrigger(trigger);
    SetCenter(center);
    // Applied last, so the trigger flag and centre are in place before the enabled state changes.
    if (ReadField(fields, "enabled", on, &ctx)) SetEnabled(on);
}

}  // namespace eng
