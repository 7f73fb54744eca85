// Rigidbody: body settings kept on the component and mirrored into the Bullet body while it exists.
#include "platform/physics/Rigidbody.h"

#include <cmath>

#include "platform/core/Serialization.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/detail/PhysicsProxy.h"

namespace eng {

using detail::FromBt;
using detail::ToBt;

namespace {
// The Bullet body of `rb` once built and in the world, else nullptr.
btRigidBody* LiveBody(const Rigidbody* rb) {
    auto* w = PhysicsWorld::Instance();
    detail::PhysicsProxy* p = w ? w->BodyOf(rb) : nullptr;
    // A dirty proxy counts as having no body, so callers fall back to the component's stored
    // fields instead of touching a Bullet object that is due to change.
    if (!p || !p->object || p->dirty) return nullptr;
    return btRigidBody::upcast(p->object.get());
}
}  // namespace

// Covers a body destroyed while still registered. The world may already be gone by then, hence
// Instance() with a null test.
Rigidbody::~Rigidbody() {
    if (mRegistered)
        if (auto* w = PhysicsWorld::Instance()) w->RemoveRigidbody(this);
}

void Rigidbody::SetMass(float mass) {
    // Tested before the clamp because std::max(NaN, 1e-4f) returns NaN, which would then be
    // stored.
    if (!std::isfinite(mass)) {
        Log::Warning("Physics: Rigidbody on \"" + GetName() + "\": mass must be finite; kept " + std::to_string(mMass));
        return;
    }
    // The floor also keeps the division by mMass in AddForce away from zero: a mass of 0 or -5
    // becomes 1e-4.
    mass = std::max(mass, 1e-4f);
    // Compared after clamping, so a second SetMass(0) does not notify the world again.
    if (mass == mMass) return;
    mMass = mass;
    if (mRegistered) PhysicsWorld::Get().RigidbodyPropsChanged(this);
}

void Rigidbody::SetIsKinematic(bool kinematic) {
    if (kinematic == mIsKinematic) return;
    // Stored before the call below, since the world is handed only the pointer and has to find the
    // new value on the component.
    mIsKinematic = kinematic;
    if (mRegistered) PhysicsWorld::Get().RigidbodyKinematicChanged(this);
}

void Rigidbody::SetUseGravity(bool on) {
    if (on == mUseGravity) return;
    mUseGravity = on;
    if (mRegistered) PhysicsWorld::Get().RigidbodyPropsChanged(this);
}

void Rigidbody::SetDrag(float drag) {
    // Unlike a bad mass, which keeps the old value, a NaN or infinite drag resets to 0; negative
    // drag also becomes 0.
    mDrag = std::isfinite(drag) ? std::max(0.0f, drag) : 0.0f;
    if (mRegistered) PhysicsWorld::Get().RigidbodyPropsChanged(this);
}

void Rigidbody::SetAngularDrag(float drag) {
    mAngularDrag = std::isfinite(drag) ? std::max(0.0f, drag) : 0.0f;
    if (mRegistered) PhysicsWorld::Get().RigidbodyPropsChanged(this);
}

void Rigidbody::SetConstraints(int bits) {
    // FreezeAll is 126, so bit 1 and the bits from 128 up are dropped: 255 becomes 126 and 129
    // becomes 0.
    mConstraints = bits & RigidbodyConstraints::FreezeAll;
    if (mRegistered) PhysicsWorld::Get().RigidbodyPropsChanged(this);
}

Vector3 Rigidbody::velocity() const {
    if (btRigidBody* b = LiveBody(this)) return FromBt(b->getLinearVelocity());
    return mVelocity;
}

void Rigidbody::SetVelocity(Vector3 v) {
    // Kept even when a live body takes the value, and without the axis mask: with X frozen, (3, 1,
    // 0) is stored whole while the body gets (0, 1, 0).
    mVelocity = v;
    btRigidBody* b = LiveBody(this);
    if (b && !mIsKinematic) {
        b->setLinearVelocity(ToBt(v) * b->getLinearFactor());  // frozen axes stay still
        // Bullet does not move a sleeping body, so a non-zero velocity has to wake it. Setting
        // zero leaves a sleeper asleep.
        if (v.SqrMagnitude() > 0) b->activate(true);
    }
}

Vector3 Rigidbody::angularVelocity() const {
    if (btRigidBody* b = LiveBody(this)) return FromBt(b->getAngularVelocity());
    return mAngularVelocity;
}

void Rigidbody::SetAngularVelocity(Vector3 w) {
    mAngularVelocity = w;
    btRigidBody* b = LiveBody(this);
    if (b && !mIsKinematic) {
        b->setAngularVelocity(ToBt(w) * b->getAngularFactor());
        if (w.SqrMagnitude() > 0) b->activate(true);
    }
}

void Rigidbody::AddForce(Vector3 f, ForceMode mode) {
    if (mIsKinematic) return;
    // Must come before the lookup, so that LiveBody sees the proxy as the sync leaves it.
    if (mRegistered) PhysicsWorld::Get().SyncTransforms();
    btRigidBody* b = LiveBody(this);
    if (!b) {
        // Not simulated yet: only the velocity changes can be kept.
        if (mode == ForceMode::VelocityChange) mVelocity += f;
        else if (mode == ForceMode::Impulse) mVelocity += f / mMass;
        // Force and Acceleration end here without effect, as they need a step's duration to become
        // a velocity. An impulse of 10 on a mass of 2 has added 5.
        return;
    }
    switch (mode) {
        case ForceMode::Force: b->applyCentralForce(ToBt(f)); break;
        // Multiplying by the mass cancels Bullet's division by it: 3 on a mass of 2 is applied as
        // a force of 6 and accelerates the body by 3.
        case ForceMode::Acceleration: b->applyCentralForce(ToBt(f * mMass)); break;
        case ForceMode::Impulse: b->applyCentralImpulse(ToBt(f)); break;
        // Writes the velocity directly, so the linear factor is applied by hand; Bullet's force
        // and impulse calls apply it themselves.
        case ForceMode::VelocityChange: b->setLinearVelocity(b->getLinearVelocity() + ToBt(f) * b->getLinearFactor()); break;
    }
    b->activate(true);
}

void Rigidbody::AddTorque(Vector3 t, ForceMode mode) {
    if (mIsKinematic) return;
    if (mRegistered) PhysicsWorld::Get().SyncTransforms();
    btRigidBody* b = LiveBody(this);
    // Without a body there is no inertia tensor to turn an angular impulse into a velocity, so
    // only VelocityChange is kept.
    if (!b) {
        if (mode == ForceMode::VelocityChange) mAngularVelocity += t;
        return;
    }
    switch (mode) {
        case ForceMode::Force: b->applyTorque(ToBt(t)); break;
        // Torque is inertia times angular acceleration. Bullet keeps the inverse world inertia, so
        // it is inverted back here.
        case ForceMode::Acceleration: b->applyTorque(b->getInvInertiaTensorWorld().inverse() * ToBt(t)); break;
        case ForceMode::Impulse: b->applyTorqueImpulse(ToBt(t)); break;
        case ForceMode::VelocityChange: b->setAngularVelocity(b->getAngularVelocity() + ToBt(t) * b->getAngularFactor()); break;
    }
    b->activate(true);
}

void Rigidbody::Sleep() {
    // Recorded before the checks, so a body that is not live yet still reports the request through
    // IsSleeping.
    mWantSleep = true;
    btRigidBody* b = LiveBody(this);
    if (!b || mIsKinematic) return;
    // Velocities are cleared first, otherwise the body would resume its old motion when woken.
    b->setLinearVelocity(btVector3(0, 0, 0));
    b->setAngularVelocity(btVector3(0, 0, 0));
    b->setActivationState(ISLAND_SLEEPING);
}

void Rigidbody::WakeUp() {
    mWantSleep = false;
    if (btRigidBody* b = LiveBody(this)) b->activate(true);
}

bool Rigidbody::IsSleeping() const {
    // A kinematic body reports awake even if Sleep has set mWantSleep.
    if (mIsKinematic) return false;
    if (btRigidBody* b = LiveBody(this)) return b->getActivationState() == ISLAND_SLEEPING;
    return mWantSleep;
}

Vector3 Rigidbody::position() const { return transform()->position(); }

Quaternion Rigidbody::rotation() const { return transform()->rotation(); }

void Rigidbody::MovePosition(Vector3 p) { transform()->SetPosition(p); }

void Rigidbody::MoveRotation(Quaternion q) { transform()->SetRotation(q); }

Vector3 Rigidbody::worldCenterOfMass() const {
    if (mRegistered) PhysicsWorld::Get().SyncTransforms();
    // Bullet places a body's origin at its centre of mass. Without a live body the object's own
    // position stands in, whatever its colliders are.
    if (btRigidBody* b = LiveBody(this)) return FromBt(b->getWorldTransform().getOrigin());
    return transform()->position();
}

void Rigidbody::OnEnable() { PhysicsWorld::Get().AddRigidbody(this); }

void Rigidbody::OnDisable() {
    if (auto* w = PhysicsWorld::Instance()) w->RemoveRigidbody(this);
}

void Rigidbody::OnDestroy() {
    // Called without testing mRegistered, so RemoveRigidbody must accept a body that OnDisable has
    // already taken out.
    if (auto* w = PhysicsWorld::Instance()) w->RemoveRigidbody(this);
}

namespace {
int ConstraintBit(const std::string& name) {
    static const std::pair<const char*, int> kNames[] = {
        {"None", RigidbodyConstraints::None},
        {"FreezePositionX", RigidbodyConstraints::FreezePositionX},
        {"FreezePositionY", RigidbodyConstraints::FreezePositionY},
        {"FreezePositionZ", RigidbodyConstraints::FreezePositionZ},
        {"FreezeRotationX", RigidbodyConstraints::FreezeRotationX},
        {"FreezeRotationY", RigidbodyConstraints::FreezeRotationY},
        {"FreezeRotationZ", RigidbodyConstraints::FreezeRotationZ},
        {"FreezePosition", RigidbodyConstraints::FreezePosition},
        {"FreezeRotation", RigidbodyConstraints::FreezeRotation},
        {"FreezeAll", RigidbodyConstraints::FreezeAll},
    };
    for (auto& [n, bit] : kNames)
        if (name == n) return bit;
    // Zero cannot signal failure because it is the valid value of "None".
    return -1;
}
}  // namespace

void Rigidbody::Deserialize(const nlohmann::json& fields, LoadContext& ctx) {
    // The setters run only for fields that were read, so absent ones keep their current values and
    // loaded ones get the same clamping as values set from code.
    float mass = mMass, drag = mDrag, angularDrag = mAngularDrag;
    bool gravity = mUseGravity, kinematic = mIsKinematic;
    if (ReadField(fields, "mass", mass, &ctx)) SetMass(mass);
    if (ReadField(fields, "drag", drag, &ctx)) SetDrag(drag);
    if (ReadField(fields, "angularDrag", angularDrag, &ctx)) SetAngularDrag(angularDrag);
    if (ReadField(fields, "useGravity", gravity, &ctx)) SetUseGravity(gravity);
    // Read before the velocities, because SetVelocity and SetAngularVelocity consult mIsKinematic
    // when a body is live.
    if (ReadField(fields, "isKinematic", kinematic, &ctx)) SetIsKinematic(kinematic);
    Vector3 v = mVelocity;
    if (ReadField(fields, "velocity", v, &ctx)) SetVelocity(v);
    Vector3 w = mAngularVelocity;
    if (ReadField(fields, "angularVelocity", w, &ctx)) SetAngularVelocity(w);
    if (fields.contains("constraints")) {
        const auto& c = fields["constraints"];
        if (c.is_number_integer()) {
            SetConstraints(c.get<int>());
        } else if (c.is_array() || c.is_string()) {
            int bits = 0;
            // Names combine by OR: "FreezePositionX" and "FreezeRotationY" give 2 | 32 = 34. An
            // unknown name or a non-string entry is reported and skipped, and the rest still
            // count.
            auto add = [&](const nlohmann::json& e) {
                int b = e.is_string() ? ConstraintBit(e.get<std::string>()) : -1;
                if (b < 0) ctx.Error("Rigidbody.constraints: unknown entry " + e.dump());
                else bits |= b;
            };
            if (c.is_string()) add(c);
            else for (const auto& e : c) add(e);
            // An empty list arrives here with 0 and clears the constraints; a value of another
            // type leaves them unchanged.
            SetConstraints(bits);
        } else {
            ctx.Error("Rigidbody.constraints must be an integer or a list of names");
        }
    }
}

MR_REGISTER_COMPONENT(Rigidbody)

}  // namespace eng
