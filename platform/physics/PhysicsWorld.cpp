// The physics system over Bullet: body bookkeeping, transform sync, fixed stepping, queries and triggers.
#include "platform/physics/PhysicsWorld.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <unordered_set>

#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/detail/PhysicsProxy.h"

namespace eng {

using detail::FromBt;
using detail::kTriggerSlop;
using detail::PhysicsBackend;
using detail::PhysicsProxy;
using detail::ProxyKind;
using detail::ToBt;

namespace {

PhysicsWorld* gInstance = nullptr;
// Stamps geometry changes for GeometryVersion; never reset, so a value is never seen twice.
std::uint64_t gGeometryClock = 0;

// Rays longer than this lose precision in Bullet's single-precision fractions; scenes are far smaller.
constexpr float kMaxRayLength = 1.0e4f;
// Sleep speeds (m/s, rad/s): a settled heap's contacts jitter its parts' spin well above its creep.
constexpr float kLinearSleep = 0.5f;
constexpr float kAngularSleep = 1.0f;
// Seconds a body must stay below the sleep speeds before it sleeps (Bullet's default is 2).
constexpr float kSleepAfter = 0.5f;
// A little rolling resistance: without it round parts roll on for ever and keep their heap awake.
constexpr float kRollingFriction = 0.02f;
constexpr float kSpinningFriction = 0.01f;

int ClampLayer(int layer) { return (layer < 0 || layer > 31) ? 0 : layer; }
int LayerBit(int layer) { return static_cast<int>(1u << ClampLayer(layer)); }
int LayerBitOf(const Component* c) { return LayerBit(c->gameObject()->layer()); }

bool Near(Vector3 a, Vector3 b, float eps) {
    return std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps && std::fabs(a.z - b.z) <= eps;
}

bool Finite(const btTransform& t) {
    const btVector3& o = t.getOrigin();
    btQuaternion q = t.getRotation();
    return std::isfinite(o.x()) && std::isfinite(o.y()) && std::isfinite(o.z()) && std::isfinite(q.x()) &&
           std::isfinite(q.y()) && std::isfinite(q.z()) && std::isfinite(q.w());
}

void WarnBadPose(PhysicsProxy* p, const Component* owner) {
    if (!p->badPose)
        Log::Warning("Physics: \"" + owner->GetName() +
                     "\" has a non-finite position, rotation or scale; it is left out of physics until it has a valid one");
    p->badPose = true;
}

Vector3 Abs(Vector3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }

// World pose of a collider's shape: the object's pose moved by the scaled centre.
btTransform ColliderPose(const Collider* c) {
    Transform* t = c->transform();
    Quaternion q = t->rotation();
    Vector3 p = t->position() + q * Vector3::Scale(t->lossyScale(), c->center());
    return btTransform(ToBt(q), ToBt(p));
}

// World pose of a body's centre of mass.
btTransform BodyPose(const Transform* t, Vector3 com) {
    Quaternion q = t->rotation();
    return btTransform(ToBt(q), ToBt(t->position() + q * com));
}

// Pose of a collider relative to its body's transform (rotation and unscaled translation).
btTransform LocalPose(const Collider* c, const Transform* body) {
    Quaternion inv = Quaternion::Inverse(body->rotation());
    Transform* ct = c->transform();
    Vector3 cp = ct->position() + ct->rotation() * Vector3::Scale(ct->lossyScale(), c->center());
    return btTransform(ToBt(inv * ct->rotation()), ToBt(inv * (cp - body->position())));
}

float Volume(const btCollisionShape* shape) {
    btVector3 lo, hi;
    btTransform id;
    id.setIdentity();
    shape->getAabb(id, lo, hi);
    btVector3 d = hi - lo;
    return std::max(1e-9f, d.x() * d.y() * d.z());
}

Bounds AabbOf(const btCollisionShape* shape, const btTransform& t) {
    btVector3 lo, hi;
    shape->getAabb(t, lo, hi);
    return Bounds::FromMinMax(FromBt(lo), FromBt(hi));
}

// Unity-like drag (v /= 1 + drag * dt per step) expressed as Bullet's per-second damping fraction.
float DampingFor(float drag) {
    if (drag <= 0) return 0;
    const float dt = Time::fixedDeltaTime();
    float perStep = 1.0f / (1.0f + drag * dt);
    return Mathf::Clamp(1.0f - std::pow(perStep, 1.0f / dt), 0.0f, 1.0f);
}

// A body's shape is always its compound.
btCompoundShape* Compound(const PhysicsProxy* p) { return static_cast<btCompoundShape*>(p->shape.get()); }

bool IsTriggerObject(const btCollisionObject* o) {
    return (o->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE) != 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Creation, frame step, reset

PhysicsWorld::PhysicsWorld() : mBackend(std::make_unique<PhysicsBackend>()) {
    mBackend->world.setGravity(ToBt(mGravity));
    gDeactivationTime = kSleepAfter;
}

PhysicsWorld::~PhysicsWorld() = default;

PhysicsWorld& PhysicsWorld::Get() {
    if (!gInstance) gInstance = new PhysicsWorld();  // never deleted: components may outlive static teardown
    if (!gInstance->mInstalled) {
        World::Get().AddSystem(gInstance, {FramePhase::Physics});
        gInstance->mInstalled = true;
    }
    return *gInstance;
}

PhysicsWorld* PhysicsWorld::Instance() { return gInstance; }

void PhysicsWorld::Step(FramePhase phase) {
    if (phase != FramePhase::Physics) return;
    const double dt = Time::deltaTime();
    if (!(dt > 0)) return;
    const double fixed = Time::fixedDeltaTime();
    mAccumulator += dt;
    int n = 0;
    while (mAccumulator + 1e-7 >= fixed && n < kMaxSubSteps) {
        Simulate(static_cast<float>(fixed));
        mAccumulator -= fixed;
        ++n;
    }
    if (mAccumulator >= fixed) mAccumulator = 0;  // a long frame: drop the backlog rather than snowball
    if (mAccumulator < 0) mAccumulator = 0;
}

void PhysicsWorld::Simulate(float dt) {
    SyncTransforms();
    const auto t0 = std::chrono::steady_clock::now();
    mBackend->world.stepSimulation(dt, 0, dt);
    mBulletSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ++mSteps;
    const std::uint64_t clock = detail::gTransformClock;
    WriteBack();
    SyncRiders(clock);  // triggers riding on bodies follow the poses just written
    DetectTriggers();
    DispatchTriggerEvents();
}

void PhysicsWorld::OnWorldReset() {
    for (Collider* c : mColliders) {
        c->mRegistered = false;
        c->mProxy = nullptr;
        c->mAttached = nullptr;
        c->mInCompound = false;
    }
    for (Rigidbody* rb : mBodies) {
        rb->mRegistered = false;
        rb->mProxy = nullptr;
    }
    mColliders.clear();
    mBodies.clear();
    for (auto& p : mProxies) RemoveFromWorld(p.get(), false);
    mProxies.clear();
    mEvents.clear();
    mJoined.clear();
    mFullTriggerTest = true;
    // A fresh Bullet world, so that no solver or broadphase state leaks from one run into the next.
    mBackend = std::make_unique<PhysicsBackend>();
    mGravity = {0, -9.81f, 0};
    mBackend->world.setGravity(ToBt(mGravity));
    std::fill(std::begin(mIgnore), std::end(mIgnore), 0u);
    mQueriesHitTriggers = true;
    mAccumulator = 0;
    mSteps = 0;
    mBulletSeconds = 0;
    mSyncedClock = 0;
    mSeenLayerEpoch = 0;
    mAssignDirty = false;
    mFiltersDirty = false;
    mWatches.clear();
    mRiderWatches.clear();
    mWatchesValid = false;
    mRidersValid = false;
    mVisitOnlyChanged = true;
    mStepShortcuts = true;
    GeometryChanged(~0);
}

void PhysicsWorld::GeometryChanged(int groupBits) {
    const std::uint64_t stamp = ++gGeometryClock;
    // Only the layers named (a moved body names one or two): their bits, lowest first.
    for (auto bits = static_cast<std::uint32_t>(groupBits); bits; bits &= bits - 1)
        mLayerGeometry[std::countr_zero(bits)] = stamp;
}

std::uint64_t PhysicsWorld::GeometryVersion(int layerMask) const {
    std::uint64_t v = 0;
    for (int l = 0; l < 32; ++l)
        if (layerMask & (1 << l)) v = std::max(v, mLayerGeometry[l]);
    return v;
}

int PhysicsWorld::CollisionObjectCount() const { return mBackend->world.getNumCollisionObjects(); }

// ---------------------------------------------------------------------------------------------------
// Registration

void PhysicsWorld::AddCollider(Collider* c) {
    mSyncedClock = 0;
    if (c->mRegistered) return;
    c->mRegistered = true;
    c->mProxy = nullptr;
    c->mAttached = nullptr;
    c->mInCompound = false;
    mColliders.push_back(c);
    mAssignDirty = true;
}

void PhysicsWorld::RemoveCollider(Collider* c) {
    mSyncedClock = 0;
    if (!c->mRegistered) return;
    mColliders.erase(std::remove(mColliders.begin(), mColliders.end(), c), mColliders.end());
    if (c->mProxy) {
        DestroyProxy(c->mProxy);
        c->mProxy = nullptr;
    }
    if (c->mInCompound && c->mAttached && c->mAttached->mProxy) {
        PhysicsProxy* body = c->mAttached->mProxy;
        std::replace(body->children.begin(), body->children.end(), c, static_cast<Collider*>(nullptr));
        body->dirty = true;
    }
    // Leaving counts as exit, so coming back is a new entry.
    const std::uint64_t id = c->GetInstanceID();
    for (auto& p : mProxies)
        if (p->kind == ProxyKind::Trigger)
            std::erase_if(p->inside, [id](const detail::TriggerStay& e) { return e.id == id; });
    c->mRegistered = false;
    c->mAttached = nullptr;
    c->mInCompound = false;
    mAssignDirty = true;
}

void PhysicsWorld::ColliderChanged(Collider* c) {
    mSyncedClock = 0;
    if (!c->mRegistered) return;
    if (c->mProxy) c->mProxy->dirty = true;
    if (c->mInCompound && c->mAttached && c->mAttached->mProxy) c->mAttached->mProxy->dirty = true;
    mAssignDirty = true;  // the trigger flag decides between compound child and own object
}

void PhysicsWorld::AddRigidbody(Rigidbody* rb) {
    mSyncedClock = 0;
    ++mBodyEpoch;
    if (rb->mRegistered) return;
    rb->mRegistered = true;
    mBodies.push_back(rb);
    PhysicsProxy* p = NewProxy();
    p->kind = ProxyKind::Body;
    p->rigidbody = rb;
    rb->mProxy = p;
    mAssignDirty = true;
}

void PhysicsWorld::RemoveRigidbody(Rigidbody* rb) {
    mSyncedClock = 0;
    ++mBodyEpoch;
    if (!rb->mRegistered) return;
    mBodies.erase(std::remove(mBodies.begin(), mBodies.end(), rb), mBodies.end());
    for (Collider* c : mColliders)
        if (c->mAttached == rb) {
            c->mAttached = nullptr;
            c->mInCompound = false;
        }
    if (rb->mProxy) DestroyProxy(rb->mProxy);
    rb->mProxy = nullptr;
    rb->mRegistered = false;
    rb->mVelocity = {};
    rb->mAngularVelocity = {};
    mAssignDirty = true;
}

void PhysicsWorld::RigidbodyKinematicChanged(Rigidbody* rb) {
    mSyncedClock = 0;
    PhysicsProxy* p = rb->mProxy;
    if (!p) return;
    if (p->dirty || !p->object) {
        p->dirty = true;
        return;
    }
    ApplyKinematic(p);
}

void PhysicsWorld::RigidbodyPropsChanged(Rigidbody* rb) {
    PhysicsProxy* p = rb->mProxy;
    if (!p || p->dirty || !p->object) return;  // applied when built
    ApplyBodyProps(p);
}

Rigidbody* PhysicsWorld::AttachedRigidbody(const Collider* c) {
    if (!c->mRegistered) return nullptr;
    SyncTransforms();  // notices re-parenting too
    return c->mAttached;
}

Rigidbody* PhysicsWorld::BodyOfCollider(const Collider* c) const { return c->mAttached; }

PhysicsProxy* PhysicsWorld::BodyOf(const Rigidbody* rb) { return rb->mRegistered ? rb->mProxy : nullptr; }

Rigidbody* PhysicsWorld::FindOwner(const Collider* c) const {
    for (Transform* t = c->transform(); t; t = t->parent())
        for (const auto& comp : t->gameObject()->components())
            if (auto* rb = ComponentCast<Rigidbody>(comp.get()))
                if (rb->mRegistered) return rb;
    return nullptr;
}

// Decides for every collider whether it is a child of a body's compound or an object of its own.
void PhysicsWorld::Reassign() {
    mAssignDirty = false;
    mRidersValid = false;  // a collider's body decides whether it rides
    for (Collider* c : mColliders) {
        Rigidbody* owner = FindOwner(c);
        bool compound = owner && !c->mIsTrigger;
        if (owner == c->mAttached && compound == c->mInCompound && (compound || c->mProxy)) continue;
        if (c->mInCompound && c->mAttached && c->mAttached->mProxy) c->mAttached->mProxy->dirty = true;
        c->mAttached = owner;
        c->mInCompound = compound;
        if (compound) {
            if (c->mProxy) {
                DestroyProxy(c->mProxy);
                c->mProxy = nullptr;
            }
            owner->mProxy->dirty = true;
        } else {
            if (!c->mProxy) {
                c->mProxy = NewProxy();
                c->mProxy->collider = c;
            }
            c->mProxy->dirty = true;
        }
    }
}

PhysicsProxy* PhysicsWorld::NewProxy() {
    mWatchesValid = false;
    auto p = std::make_unique<PhysicsProxy>();
    p->index = mProxies.size();
    mProxies.push_back(std::move(p));
    return mProxies.back().get();
}

void PhysicsWorld::DestroyProxy(PhysicsProxy* p) {
    mWatchesValid = false;
    RemoveFromWorld(p, true);
    if (p->joined) mJoined.erase(std::remove(mJoined.begin(), mJoined.end(), p), mJoined.end());
    std::size_t i = p->index;
    if (i + 1 != mProxies.size()) {
        std::swap(mProxies[i], mProxies.back());
        mProxies[i]->index = i;
    }
    mProxies.pop_back();
}

// ---------------------------------------------------------------------------------------------------
// Bullet objects

int PhysicsWorld::CollisionMask(int layer) const {
    return static_cast<int>(~mIgnore[ClampLayer(layer)]);
}

int PhysicsWorld::GroupOf(const PhysicsProxy* p) const {
    if (p->kind != ProxyKind::Body) return LayerBitOf(p->collider);
    int g = 0;
    for (Collider* c : p->children)
        if (c) g |= LayerBitOf(c);
    return g;
}

int PhysicsWorld::MaskOf(const PhysicsProxy* p) const {
    if (p->kind != ProxyKind::Body) return CollisionMask(p->collider->gameObject()->layer());
    int m = 0;
    for (Collider* c : p->children)
        if (c) m |= CollisionMask(c->gameObject()->layer());
    return m;
}

void PhysicsWorld::AddToWorld(PhysicsProxy* p) {
    if (!p->object || p->inWorld) return;
    p->group = GroupOf(p);
    p->mask = MaskOf(p);
    if (auto* body = btRigidBody::upcast(p->object.get()))
        mBackend->world.addRigidBody(body, p->group, p->mask);
    else
        mBackend->world.addCollisionObject(p->object.get(), p->group, p->mask);
    p->inWorld = true;
    GeometryChanged(p->group);
    if (p->kind == ProxyKind::Trigger) {
        // Asleep, so Bullet looks at its pairs only while the other side is awake (see DetectTriggers).
        p->object->setActivationState(ISLAND_SLEEPING);
        p->moved = true;
    }
    if (p->kind == ProxyKind::Body && !p->joined) {
        p->joined = true;
        mJoined.push_back(p);
    }
}

void PhysicsWorld::RemoveFromWorld(PhysicsProxy* p, bool wake) {
    if (!p->object || !p->inWorld) return;
    btVector3 lo, hi;
    p->object->getCollisionShape()->getAabb(p->object->getWorldTransform(), lo, hi);
    if (auto* body = btRigidBody::upcast(p->object.get()))
        mBackend->world.removeRigidBody(body);
    else
        mBackend->world.removeCollisionObject(p->object.get());
    p->inWorld = false;
    // The step's overlap list must not outlive the object.
    const btCollisionObject* gone = p->object.get();
    std::erase_if(mBackend->dispatcher.touches,
                  [gone](const detail::TriggerTouch& t) { return t.trigger == gone || t.other == gone; });
    GeometryChanged(p->group);
    // Whatever rested on it must notice it is gone.
    if (wake && p->kind != ProxyKind::Trigger) WakeRegion(FromBt(lo), FromBt(hi));
}

void PhysicsWorld::WakeRegion(Vector3 lo, Vector3 hi) {
    struct Waker : btBroadphaseAabbCallback {
        bool process(const btBroadphaseProxy* proxy) override {
            auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
            if (auto* b = btRigidBody::upcast(o))
                if (!b->isStaticOrKinematicObject()) b->activate(true);
            return true;
        }
    } waker;
    const btVector3 pad(0.05f, 0.05f, 0.05f);
    mBackend->broadphase.aabbTest(ToBt(lo) - pad, ToBt(hi) + pad, waker);
}

void PhysicsWorld::Rebuild(PhysicsProxy* p) {
    if (p->kind == ProxyKind::Body) RebuildBody(p);
    else RebuildCollider(p);
}

void PhysicsWorld::RebuildCollider(PhysicsProxy* p) {
    mWatchesValid = false;
    Collider* c = p->collider;
    Transform* t = c->transform();
    RemoveFromWorld(p, true);
    p->object.reset();
    p->shape.reset();
    ProxyKind kind = c->mIsTrigger ? ProxyKind::Trigger : ProxyKind::Static;
    if (kind != ProxyKind::Trigger) p->inside.clear();
    p->kind = kind;
    p->scale = t->lossyScale();
    p->version = t->WorldVersion();
    p->dirty = false;
    btTransform pose = ColliderPose(c);
    if (!Finite(pose)) {
        WarnBadPose(p, c);
        return;
    }
    p->badPose = false;
    std::shared_ptr<btCollisionShape> shape = c->SharedShape(Abs(p->scale));
    if (!shape) return;
    std::unique_ptr<btCollisionObject> obj;
    if (kind == ProxyKind::Trigger) {
        obj = std::make_unique<btCollisionObject>();
        obj->setCollisionShape(shape.get());
        obj->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE);
        obj->setWorldTransform(pose);
    } else {
        btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, shape.get());
        info.m_startWorldTransform = pose;
        obj = std::make_unique<detail::BodyObject>(info);
    }
    detail::MarkRolling(shape.get());
    obj->setUserPointer(p);
    p->object = std::move(obj);
    p->shape = std::move(shape);
    AddToWorld(p);
}

void PhysicsWorld::RebuildBody(PhysicsProxy* p) {
    mWatchesValid = false;
    Rigidbody* rb = p->rigidbody;
    Transform* t = rb->transform();
    bool wasAsleep = false;
    if (auto* old = p->object ? btRigidBody::upcast(p->object.get()) : nullptr) {
        if (!rb->mIsKinematic && !old->isStaticOrKinematicObject()) {
            rb->mVelocity = FromBt(old->getLinearVelocity());
            rb->mAngularVelocity = FromBt(old->getAngularVelocity());
        }
        wasAsleep = old->getActivationState() == ISLAND_SLEEPING;
    }
    RemoveFromWorld(p, false);
    p->object.reset();
    p->motion.reset();
    p->shape.reset();
    p->children.clear();
    // Held until the new children are made: a shared hull the body alone held is then taken again, not rebuilt.
    const std::vector<std::shared_ptr<btCollisionShape>> previous = std::move(p->childShapes);
    p->childShapes.clear();
    p->childVersions.clear();
    p->childScales.clear();
    p->dirty = false;

    struct Part {
        Collider* c;
        btTransform local;
        std::shared_ptr<btCollisionShape> shape;
        float volume;
    };
    std::vector<Part> parts;
    for (Collider* c : mColliders) {
        if (c->mAttached != rb || !c->mInCompound) continue;
        Vector3 s = c->transform()->lossyScale();
        auto shape = c->SharedShape(Abs(s));
        if (!shape) continue;
        float v = Volume(shape.get());
        parts.push_back({c, LocalPose(c, t), std::move(shape), v});
    }
    Vector3 com{};
    float total = 0;
    for (auto& part : parts) {
        com += FromBt(part.local.getOrigin()) * part.volume;
        total += part.volume;
    }
    if (total > 0) com = com / total;

    auto compound = std::make_unique<btCompoundShape>(true, static_cast<int>(parts.size()));
    for (auto& part : parts) {
        btTransform local = part.local;
        local.setOrigin(local.getOrigin() - ToBt(com));
        compound->addChildShape(local, part.shape.get());
        p->children.push_back(part.c);
        p->childShapes.push_back(std::move(part.shape));
        p->childVersions.push_back(part.c->transform()->WorldVersion());
        p->childScales.push_back(part.c->transform()->lossyScale());
    }
    p->com = com;
    p->scale = t->lossyScale();
    p->version = t->WorldVersion();

    btTransform pose = BodyPose(t, com);
    if (!Finite(pose) || !std::isfinite(com.x) || !std::isfinite(com.y) || !std::isfinite(com.z)) {
        WarnBadPose(p, rb);
        p->children.clear();  // nothing in the world refers to them
        p->childShapes.clear();
        return;
    }
    p->badPose = false;
    p->motion = std::make_unique<detail::KinematicMotion>(pose);
    const bool kinematic = rb->mIsKinematic;
    btVector3 inertia(0, 0, 0);
    if (!kinematic && !parts.empty()) compound->calculateLocalInertia(rb->mMass, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(kinematic ? 0.0f : rb->mMass, kinematic || !mStepShortcuts ? p->motion.get() : nullptr,
                                                  compound.get(), inertia);
    // The start pose as read through the motion state, the way Bullet takes it when one is attached.
    p->motion->getWorldTransform(info.m_startWorldTransform);
    auto body = std::make_unique<detail::BodyObject>(info);
    body->setUserPointer(p);
    body->setSleepingThresholds(kLinearSleep, kAngularSleep);
    body->setRollingFriction(kRollingFriction);
    body->setSpinningFriction(kSpinningFriction);
    if (kinematic) {
        body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        body->setActivationState(DISABLE_DEACTIVATION);
        p->stillSteps = 0;
    } else {
        body->setLinearVelocity(ToBt(rb->mVelocity));
        body->setAngularVelocity(ToBt(rb->mAngularVelocity));
        // Continuous collision: a step that moves the body more than about half its thinnest size is swept
        // with a sphere inside it, so a small part knocked or flung fast cannot pass through a thin top.
        if (!parts.empty()) {
            btVector3 lo, hi;
            btTransform id;
            id.setIdentity();
            compound->getAabb(id, lo, hi);
            const btVector3 half = (hi - lo) * 0.5f;
            const float thinnest = std::max(1e-3f, std::min(half.x(), std::min(half.y(), half.z())));
            body->setCcdMotionThreshold(thinnest * 0.5f);
            body->setCcdSweptSphereRadius(thinnest * 0.8f);
        }
    }
    detail::MarkRolling(compound.get());
    p->object = std::move(body);
    p->shape = std::move(compound);
    ApplyBodyProps(p);
    AddToWorld(p);
    auto* b = btRigidBody::upcast(p->object.get());
    if (!kinematic) {
        if (rb->mWantSleep || (wasAsleep && rb->mVelocity.SqrMagnitude() == 0)) {
            b->setActivationState(ISLAND_SLEEPING);
            rb->mWantSleep = false;
        } else {
            b->activate(true);
        }
    }
}

void PhysicsWorld::ApplyBodyProps(PhysicsProxy* p) {
    Rigidbody* rb = p->rigidbody;
    auto* b = btRigidBody::upcast(p->object.get());
    if (!b) return;
    if (!rb->mIsKinematic) {
        btVector3 inertia(0, 0, 0);
        if (!p->children.empty()) p->shape->calculateLocalInertia(rb->mMass, inertia);
        b->setMassProps(rb->mMass, inertia);
        b->updateInertiaTensor();
    }
    b->setDamping(DampingFor(rb->mDrag), DampingFor(rb->mAngularDrag));
    const int k = rb->mConstraints;
    b->setLinearFactor(btVector3((k & RigidbodyConstraints::FreezePositionX) ? 0 : 1,
                                 (k & RigidbodyConstraints::FreezePositionY) ? 0 : 1,
                                 (k & RigidbodyConstraints::FreezePositionZ) ? 0 : 1));
    b->setAngularFactor(btVector3((k & RigidbodyConstraints::FreezeRotationX) ? 0 : 1,
                                  (k & RigidbodyConstraints::FreezeRotationY) ? 0 : 1,
                                  (k & RigidbodyConstraints::FreezeRotationZ) ? 0 : 1));
    b->setLinearVelocity(b->getLinearVelocity() * b->getLinearFactor());
    b->setAngularVelocity(b->getAngularVelocity() * b->getAngularFactor());
    if (rb->mUseGravity) {
        b->setFlags(b->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        b->setGravity(ToBt(mGravity));
    } else {
        b->setFlags(b->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        b->setGravity(btVector3(0, 0, 0));
    }
    if (!rb->mIsKinematic) b->activate(true);
}

// Switches a built body between kinematic and dynamic, the way Bullet needs it: out of the world,
// new mass and flags, velocities cleared, back in with the same filter.
void PhysicsWorld::ApplyKinematic(PhysicsProxy* p) {
    Rigidbody* rb = p->rigidbody;
    auto* b = btRigidBody::upcast(p->object.get());
    const bool wasIn = p->inWorld;
    RemoveFromWorld(p, false);
    const btVector3 zero(0, 0, 0);
    if (rb->mIsKinematic) {
        b->setMassProps(0, zero);
        b->setCollisionFlags(b->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        b->setLinearVelocity(zero);
        b->setAngularVelocity(zero);
        b->setActivationState(DISABLE_DEACTIVATION);
        p->stillSteps = 0;
        p->motion->setWorldTransform(b->getWorldTransform());
        static_cast<detail::BodyObject*>(b)->AttachMotion(p->motion.get());
        b->setInterpolationWorldTransform(b->getWorldTransform());
    } else {
        b->setCollisionFlags(b->getCollisionFlags() &
                             ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT));
        b->setLinearVelocity(zero);
        b->setAngularVelocity(zero);
        if (mStepShortcuts) static_cast<detail::BodyObject*>(b)->AttachMotion(nullptr);
        b->forceActivationState(ACTIVE_TAG);
        b->setDeactivationTime(0);
        b->setInterpolationWorldTransform(b->getWorldTransform());
        b->setInterpolationLinearVelocity(zero);
        b->setInterpolationAngularVelocity(zero);
    }
    rb->mVelocity = {};
    rb->mAngularVelocity = {};
    ApplyBodyProps(p);  // mass, inertia and gravity for the new kind
    if (wasIn) AddToWorld(p);
}

// ---------------------------------------------------------------------------------------------------
// Transform sync

void PhysicsWorld::SyncTransforms() {
    // Nothing moved, changed layer or was added, removed or changed since the last sync: nothing to do
    // (queries sync first, and the game may ask many in a frame).
    if (mSyncedClock == detail::gTransformClock && !mAssignDirty && !mFiltersDirty) return;
    // Only transforms moved since the last sync: the proxies whose versions changed, in proxy order, get
    // the visit the walk below would give them; the walk does nothing for the others.
    if (mWatchesValid && mSyncedClock != 0 && !mAssignDirty && !mFiltersDirty &&
        mSeenLayerEpoch == detail::gLayerEpoch) {
        for (std::uint32_t i : ChangedProxies(mWatches)) SyncProxy(mProxies[i].get(), false);
        ReassignMoved();
        if (!mWatchesValid) WatchProxies();
        mSyncedClock = detail::gTransformClock;
        return;
    }
    mWatchesValid = false;
    if (mAssignDirty) Reassign();
    if (mFiltersDirty) {
        mFiltersDirty = false;
        mFullTriggerTest = true;  // pairs the old filter refused may already lie still in a trigger
        for (auto& p : mProxies)
            if (p->inWorld) {
                RemoveFromWorld(p.get(), false);
                AddToWorld(p.get());
            }
    }
    const bool layersChanged = mSeenLayerEpoch != detail::gLayerEpoch;
    mSeenLayerEpoch = detail::gLayerEpoch;
    for (std::size_t i = 0; i < mProxies.size(); ++i) SyncProxy(mProxies[i].get(), layersChanged);
    // Moving a static collider under a body (or away from one) shows up only during the pass above.
    ReassignMoved();
    WatchProxies();
    mSyncedClock = detail::gTransformClock;
}

void PhysicsWorld::ReassignMoved() {
    if (!mAssignDirty) return;
    Reassign();
    for (std::size_t i = 0; i < mProxies.size(); ++i)
        if (mProxies[i]->dirty) Rebuild(mProxies[i].get());
}

void PhysicsWorld::SetVisitOnlyChanged(bool on) {
    mVisitOnlyChanged = on;
    mWatchesValid = false;
}

void PhysicsWorld::SetStepShortcuts(bool on) {
    mStepShortcuts = on;
    mBackend->world.shortcuts = on;
}

void PhysicsWorld::WatchProxies() {
    mWatches.clear();
    mRiderWatches.clear();
    mBodyProxies.clear();
    mTriggerProxies.clear();
    mWatchesValid = false;
    mRidersValid = false;
    if (!mVisitOnlyChanged) return;
    for (std::size_t i = 0; i < mProxies.size(); ++i) {
        const PhysicsProxy* p = mProxies[i].get();
        if (p->dirty) return;  // its rebuild is the walk's to make
        const auto index = static_cast<std::uint32_t>(i);
        if (p->kind == ProxyKind::Trigger) mTriggerProxies.push_back(index);
        if (p->kind != ProxyKind::Body) {
            mWatches.push_back({p->collider->gameObject(), &p->version, index});
            continue;
        }
        mBodyProxies.push_back(index);
        // The same versions as SyncProxy compares: the colliders on other objects, then the body's own.
        const GameObject* own = p->rigidbody->gameObject();
        if (!p->badPose)
            for (std::size_t c = 0; c < p->children.size(); ++c)
                if (p->children[c] && p->children[c]->gameObject() != own)
                    mWatches.push_back({p->children[c]->gameObject(), &p->childVersions[c], index});
        mWatches.push_back({own, &p->version, index});
    }
    mWatchesValid = true;
}

const std::vector<std::uint32_t>& PhysicsWorld::ChangedProxies(const std::vector<Watch>& watches) {
    mChanged.clear();
    for (const Watch& w : watches)
        if (w.object->transform()->WorldVersion() != *w.seen && (mChanged.empty() || mChanged.back() != w.proxy))
            mChanged.push_back(w.proxy);
    return mChanged;
}

// After the write-back only what hangs below a written body can have moved: colliders on or under a body
// and bodies under another body. Anything else changed since the sync before the step takes the full walk.
void PhysicsWorld::SyncRiders(std::uint64_t clockBeforeWriteBack) {
    if (mSyncedClock == detail::gTransformClock && !mAssignDirty && !mFiltersDirty) return;
    if (mSyncedClock != clockBeforeWriteBack || mAssignDirty || mFiltersDirty ||
        mSeenLayerEpoch != detail::gLayerEpoch) {
        SyncTransforms();
        return;
    }
    if (mWatchesValid) {
        // Riders whose versions did not change would be visited for nothing.
        if (!mRidersValid || mRidersHierarchy != detail::gHierarchyEpoch || mRidersBodies != mBodyEpoch) {
            mRiderWatches.clear();
            for (const Watch& w : mWatches)
                if (RidesOnBody(mProxies[w.proxy].get())) mRiderWatches.push_back(w);
            mRidersHierarchy = detail::gHierarchyEpoch;
            mRidersBodies = mBodyEpoch;
            mRidersValid = true;
        }
        for (std::uint32_t i : ChangedProxies(mRiderWatches)) SyncProxy(mProxies[i].get(), false);
    } else {
        for (std::size_t i = 0; i < mProxies.size(); ++i)
            if (RidesOnBody(mProxies[i].get())) SyncProxy(mProxies[i].get(), false);
    }
    ReassignMoved();
    if (!mWatchesValid) WatchProxies();
    mSyncedClock = detail::gTransformClock;
}

bool PhysicsWorld::RidesOnBody(PhysicsProxy* p) {
    if (p->kind != ProxyKind::Body) return p->collider->mAttached != nullptr;
    // Kept until the hierarchy or the set of bodies changes.
    if (p->nestedHierarchy != detail::gHierarchyEpoch || p->nestedBodies != mBodyEpoch) {
        p->nestedHierarchy = detail::gHierarchyEpoch;
        p->nestedBodies = mBodyEpoch;
        p->nested = false;
        for (Transform* t = p->rigidbody->transform()->parent(); t && !p->nested; t = t->parent())
            for (const auto& comp : t->gameObject()->components())
                if (auto* rb = ComponentCast<Rigidbody>(comp.get()); rb && rb->mRegistered) {
                    p->nested = true;
                    break;
                }
    }
    return p->nested;
}

void PhysicsWorld::SyncProxy(PhysicsProxy* p, bool layersChanged) {
    if (p->dirty) {
        Rebuild(p);
        return;
    }
    // A group or mask changes only with a layer (children and the ignore matrix rebuild or re-file anyway).
    if (layersChanged && p->inWorld && (GroupOf(p) != p->group || MaskOf(p) != p->mask)) {
        RemoveFromWorld(p, false);
        AddToWorld(p);
    }
    if (p->kind != ProxyKind::Body) {
        Collider* c = p->collider;
        Transform* t = c->transform();
        const std::uint64_t v = t->WorldVersion();
        if (v == p->version) return;
        p->version = v;
        if (FindOwner(c) != c->mAttached) mAssignDirty = true;  // re-parented under or away from a body
        if (p->badPose || !Near(t->lossyScale(), p->scale, 1e-6f)) {
            RebuildCollider(p);
            return;
        }
        if (!p->object) return;
        btTransform pose = ColliderPose(c);
        if (!Finite(pose)) {
            RebuildCollider(p);  // takes it out, with a warning
            return;
        }
        Bounds before = p->inWorld ? AabbOf(p->shape.get(), p->object->getWorldTransform()) : Bounds{};
        p->object->setWorldTransform(pose);
        p->object->setInterpolationWorldTransform(pose);
        if (p->kind == ProxyKind::Trigger) p->moved = true;
        GeometryChanged(p->group);
        if (p->inWorld) {
            mBackend->world.updateSingleAabb(p->object.get());
            if (p->kind == ProxyKind::Static) {
                Bounds after = AabbOf(p->shape.get(), pose);
                WakeRegion(before.min(), before.max());
                WakeRegion(after.min(), after.max());
            }
        }
        return;
    }

    Rigidbody* rb = p->rigidbody;
    Transform* t = rb->transform();
    if (p->badPose) {
        if (t->WorldVersion() != p->version) RebuildBody(p);
        return;
    }
    auto* b = btRigidBody::upcast(p->object.get());
    if (!b) return;
    // Colliders on child objects: a change of their pose relative to the body reshapes the compound.
    for (std::size_t i = 0; i < p->children.size(); ++i) {
        Collider* c = p->children[i];
        if (!c || c->gameObject() == rb->gameObject()) continue;
        const std::uint64_t cv = c->transform()->WorldVersion();
        if (cv == p->childVersions[i]) continue;
        p->childVersions[i] = cv;
        if (FindOwner(c) != rb) mAssignDirty = true;
        btTransform local = LocalPose(c, t);
        local.setOrigin(local.getOrigin() - ToBt(p->com));
        const btTransform& now = Compound(p)->getChildTransform(static_cast<int>(i));
        if (!Near(c->transform()->lossyScale(), p->childScales[i], 1e-6f) ||
            (local.getOrigin() - now.getOrigin()).length2() > 1e-10f ||
            std::fabs(std::fabs(local.getRotation().dot(now.getRotation())) - 1.0f) > 1e-6f) {
            RebuildBody(p);
            return;
        }
    }
    const std::uint64_t v = t->WorldVersion();
    if (v == p->version) return;
    p->version = v;
    if (!Near(t->lossyScale(), p->scale, 1e-6f)) {
        RebuildBody(p);
        return;
    }
    btTransform pose = BodyPose(t, p->com);
    if (!Finite(pose)) {
        RebuildBody(p);  // takes it out, with a warning
        return;
    }
    if (rb->mIsKinematic || !mStepShortcuts) p->motion->setWorldTransform(pose);
    b->setWorldTransform(pose);
    GeometryChanged(p->group);
    if (!rb->mIsKinematic) {
        // Teleport: the body was placed by game code.
        b->setInterpolationWorldTransform(pose);
        b->activate(true);
    } else {
        p->stillSteps = 0;
        if (b->getActivationState() == ISLAND_SLEEPING) b->forceActivationState(DISABLE_DEACTIVATION);
    }
    // A kinematic body keeps its interpolation pose: the next step sweeps from there, pushing what it meets.
    if (p->inWorld) mBackend->world.updateSingleAabb(b);
}

void PhysicsWorld::WriteBack() {
    const std::size_t n = mWatchesValid ? mBodyProxies.size() : mProxies.size();
    for (std::size_t k = 0; k < n; ++k) {
        PhysicsProxy* p = mProxies[mWatchesValid ? mBodyProxies[k] : k].get();
        if (p->kind != ProxyKind::Body || !p->inWorld) continue;
        auto* b = btRigidBody::upcast(p->object.get());
        if (!b) continue;
        if (p->rigidbody->mIsKinematic) {
            // A kinematic body left still for a whole step (so Bullet has seen it stop) goes to sleep: its
            // pairs with sleeping bodies and triggers are then skipped, and it no longer keeps what touches
            // it awake. Moving it wakes it (SyncProxy).
            if (++p->stillSteps >= 2 && b->getActivationState() != ISLAND_SLEEPING)
                b->forceActivationState(ISLAND_SLEEPING);
            continue;
        }
        if (!b->isActive()) continue;
        const btTransform& w = b->getWorldTransform();
        Quaternion q = FromBt(w.getRotation()).Normalized();
        Vector3 pos = FromBt(w.getOrigin()) - q * p->com;
        Transform* t = p->rigidbody->transform();
        t->SetPosition(pos);
        t->SetRotation(q);
        p->version = t->WorldVersion();
        GeometryChanged(p->group);
    }
}

// ---------------------------------------------------------------------------------------------------
// Triggers

Collider* PhysicsWorld::ColliderOfHit(const btCollisionObject* object, int childIndex) const {
    if (!object) return nullptr;
    auto* p = static_cast<PhysicsProxy*>(object->getUserPointer());
    if (!p) return nullptr;
    if (p->kind != ProxyKind::Body) return p->collider;
    if (childIndex >= 0 && childIndex < static_cast<int>(p->children.size())) return p->children[childIndex];
    if (p->children.size() == 1) return p->children[0];
    return nullptr;
}

namespace {
// Collects the colliders touching one trigger, from a full contact test or from Bullet's manifolds.
struct TriggerOverlaps : btCollisionWorld::ContactResultCallback {
    const PhysicsWorld* world = nullptr;
    const btCollisionObject* self = nullptr;
    Collider* trigger = nullptr;
    int mask = 0;
    std::vector<Collider*> found;
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return (proxy->m_collisionFilterGroup & mask) != 0;
    }
    void Add(const btCollisionObject* otherObject, int index) {
        Collider* other = world->ColliderOfHit(otherObject, index);
        if (!other || other == trigger || !(LayerBitOf(other) & mask)) return;
        // As in most engines, two colliders without a body between them raise nothing.
        if (!world->BodyOfCollider(trigger) && !world->BodyOfCollider(other)) return;
        if (std::find(found.begin(), found.end(), other) == found.end()) found.push_back(other);
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                             const btCollisionObjectWrapper* w1, int, int index1) override {
        if (cp.getDistance() > kTriggerSlop) return 0;
        const bool selfFirst = w0->getCollisionObject() == self;
        const btCollisionObjectWrapper* ow = selfFirst ? w1 : w0;
        int index = selfFirst ? index1 : index0;
        if (index < 0) index = ow->m_index;
        Add(ow->getCollisionObject(), index);
        return 0;
    }
};
}  // namespace

// Triggers take part in Bullet's pair search like any object, but sleep there: Bullet visits a trigger's
// pairs only while the other side is awake, which is the only way something new can come in, and our
// dispatcher then lists whether the two overlap (pairs with shapes it does not know keep Bullet's contact
// manifolds, read here too). A trigger
// that moved, one riding on a body (it may meet static colliders) and every trigger after a filter changed
// get a full contact test instead, so what lies still in their way is seen at once. A body that joined the
// world since the last test (perhaps asleep, perhaps after the step) is tested against the triggers its
// bounds reach, pair by pair.
void PhysicsWorld::DetectTriggers() {
    std::vector<PhysicsProxy*> joined;
    joined.swap(mJoined);
    struct ClearJoined {
        std::vector<PhysicsProxy*>& list;
        ~ClearJoined() {
            for (PhysicsProxy* p : list) p->joined = false;
        }
    } clearJoined{joined};
    const bool fullAll = mFullTriggerTest;
    mFullTriggerTest = false;
    std::vector<PhysicsProxy*>& triggers = mTriggerScratch;
    triggers.clear();
    bool anyFromManifolds = false;
    const std::size_t n = mWatchesValid ? mTriggerProxies.size() : mProxies.size();
    for (std::size_t k = 0; k < n; ++k) {
        PhysicsProxy* p = mProxies[mWatchesValid ? mTriggerProxies[k] : k].get();
        if (p->kind != ProxyKind::Trigger) continue;
        if (!p->inWorld) {
            p->inside.clear();
            p->moved = false;
            continue;
        }
        p->triggerSlot = static_cast<int>(triggers.size());
        p->fullTest = fullAll || p->moved || p->collider->mAttached;
        anyFromManifolds = anyFromManifolds || !p->fullTest;
        triggers.push_back(p);
    }
    if (triggers.empty()) return;
    // Kept from step to step with their lists' storage: no handler runs inside this function, so it is
    // never re-entered while the buffers are in use.
    static std::vector<TriggerOverlaps> results;
    if (results.size() < triggers.size()) results.resize(triggers.size());
    for (std::size_t i = 0; i < triggers.size(); ++i) {
        TriggerOverlaps& cb = results[i];
        cb.found.clear();
        cb.world = this;
        cb.self = triggers[i]->object.get();
        cb.trigger = triggers[i]->collider;
        cb.mask = CollisionMask(triggers[i]->collider->gameObject()->layer());
    }
    btDispatcher* dispatcher = mBackend->world.getDispatcher();
    const int manifolds = anyFromManifolds ? dispatcher->getNumManifolds() : 0;
    for (int m = 0; m < manifolds; ++m) {
        const btPersistentManifold* mf = dispatcher->getManifoldByIndexInternal(m);
        if (mf->getNumContacts() == 0) continue;
        const btCollisionObject* a = mf->getBody0();
        const btCollisionObject* b = mf->getBody1();
        const bool aTrigger = IsTriggerObject(a), bTrigger = IsTriggerObject(b);
        if (aTrigger == bTrigger) continue;  // neither, or two triggers (which raise nothing)
        auto* p = static_cast<PhysicsProxy*>((aTrigger ? a : b)->getUserPointer());
        if (!p || p->kind != ProxyKind::Trigger || !p->inWorld || p->fullTest) continue;
        TriggerOverlaps& cb = results[p->triggerSlot];
        for (int k = 0; k < mf->getNumContacts(); ++k) {
            const btManifoldPoint& pt = mf->getContactPoint(k);
            if (pt.getDistance() > kTriggerSlop) continue;
            cb.Add(aTrigger ? b : a, aTrigger ? pt.m_index1 : pt.m_index0);
        }
    }
    if (anyFromManifolds)
        for (const detail::TriggerTouch& t : mBackend->dispatcher.touches) {
            auto* p = static_cast<PhysicsProxy*>(t.trigger->getUserPointer());
            if (!p || p->kind != ProxyKind::Trigger || !p->inWorld || p->fullTest) continue;
            results[p->triggerSlot].Add(t.other, t.child);
        }
    // Bounds of the joined bodies as the broadphase holds them, so a test costs nothing where none reaches.
    std::vector<std::pair<btVector3, btVector3>> joinedBounds;
    if (anyFromManifolds) {
        std::erase_if(joined, [](PhysicsProxy* j) {
            if (j->inWorld && j->object) return false;
            j->joined = false;
            return true;
        });
        for (const PhysicsProxy* j : joined) {
            const btBroadphaseProxy* h = j->object->getBroadphaseHandle();
            joinedBounds.emplace_back(h->m_aabbMin, h->m_aabbMax);
        }
    }
    const btVector3 pad(0.05f, 0.05f, 0.05f);
    for (std::size_t i = 0; i < triggers.size(); ++i) {
        PhysicsProxy* p = triggers[i];
        TriggerOverlaps& cb = results[i];
        // Awake for the tests: some of Bullet's pair algorithms make no contacts between two sleepers.
        if (p->fullTest) {
            p->object->forceActivationState(ACTIVE_TAG);
            mBackend->world.contactTest(p->object.get(), cb);
            p->object->forceActivationState(ISLAND_SLEEPING);
        } else if (!joined.empty()) {
            btVector3 lo, hi;
            p->object->getCollisionShape()->getAabb(p->object->getWorldTransform(), lo, hi);
            lo -= pad;
            hi += pad;
            bool awake = false;
            for (std::size_t j = 0; j < joined.size(); ++j) {
                if (!TestAabbAgainstAabb2(lo, hi, joinedBounds[j].first, joinedBounds[j].second)) continue;
                if (!cb.needsCollision(joined[j]->object->getBroadphaseHandle())) continue;
                if (!awake) p->object->forceActivationState(ACTIVE_TAG);
                awake = true;
                mBackend->world.contactPairTest(p->object.get(), joined[j]->object.get(), cb);
            }
            if (awake) p->object->forceActivationState(ISLAND_SLEEPING);
        }
        if (!p->fullTest) {
            // Bullet makes no contacts between two sleepers, so a body that joined asleep inside has no
            // manifold here. Asleep and not rebuilt, it has not moved: it stays inside.
            for (const detail::TriggerStay& e : p->inside) {
                const Rigidbody* rb = e.collider->mAttached;
                const PhysicsProxy* bp = rb ? rb->mProxy : nullptr;
                if (!bp || bp->joined || !bp->inWorld || !bp->object ||
                    bp->object->getActivationState() != ISLAND_SLEEPING)
                    continue;
                if (std::find(cb.found.begin(), cb.found.end(), e.collider) == cb.found.end())
                    cb.found.push_back(e.collider);
            }
        }
        p->moved = false;
        if (cb.found.size() == p->inside.size() &&
            std::equal(cb.found.begin(), cb.found.end(), p->inside.begin(),
                       [](const Collider* c, const detail::TriggerStay& e) { return c == e.collider; }))
            continue;  // the same colliders as last step, in the same order: nothing entered
        std::vector<detail::TriggerStay> now;
        now.reserve(cb.found.size());
        for (Collider* other : cb.found) {
            const std::uint64_t id = other->GetInstanceID();
            now.push_back({id, other});
            if (std::none_of(p->inside.begin(), p->inside.end(), [id](const detail::TriggerStay& e) { return e.id == id; }))
                mEvents.push_back({Ref<Collider>(p->collider), Ref<Collider>(other)});
        }
        p->inside = std::move(now);
    }
}

namespace {
// Calls OnTriggerEnter(arg) on every component of `go` (and of its body's object), as long as both live.
void SendEnter(Collider* receiverCollider, const Ref<Collider>& arg) {
    std::vector<Ref<GameObject>> targets{Ref<GameObject>(receiverCollider->gameObject())};
    if (Rigidbody* rb = receiverCollider->attachedRigidbody())
        if (rb->gameObject() != receiverCollider->gameObject()) targets.emplace_back(rb->gameObject());
    for (const Ref<GameObject>& target : targets) {
        GameObject* go = target.Get();
        if (!go) continue;
        std::vector<Ref<Component>> comps;
        comps.reserve(go->components().size());
        for (const auto& c : go->components())
            if (c) comps.emplace_back(c.get());
        for (const Ref<Component>& ref : comps) {
            Collider* a = arg.Get();
            if (!a) return;
            if (Component* comp = ref.Get()) comp->OnTriggerEnter(a);
        }
    }
}
}  // namespace

void PhysicsWorld::DispatchTriggerEvents() {
    if (mEvents.empty()) return;
    // Handlers may destroy, deactivate or create objects, or even query again: work on our own copy.
    std::vector<TriggerEvent> events;
    events.swap(mEvents);
    for (const TriggerEvent& e : events) {
        Collider* trigger = e.trigger.Get();
        Collider* other = e.other.Get();
        if (!trigger || !other || !trigger->isActiveAndEnabled() || !other->isActiveAndEnabled()) continue;
        SendEnter(trigger, e.other);
        other = e.other.Get();
        trigger = e.trigger.Get();
        if (!trigger || !other || other->isTrigger()) continue;  // a trigger hears of it through its own test
        if (!other->isActiveAndEnabled()) continue;
        SendEnter(other, e.trigger);
    }
}

// ---------------------------------------------------------------------------------------------------
// Queries

namespace {

struct RayFilter {
    int layerMask;
    bool hitTriggers;
    bool Accepts(const btBroadphaseProxy* proxy) const {
        if ((proxy->m_collisionFilterGroup & layerMask) == 0) return false;
        if (!hitTriggers && IsTriggerObject(static_cast<const btCollisionObject*>(proxy->m_clientObject))) return false;
        return true;
    }
};

struct RayHitRecord {
    Collider* collider;
    float fraction;
    btVector3 normal;
};

// Collects hits, keeping the nearest one or all of them. Hits are checked per collider (a compound body
// may hold colliders of several layers).
struct RayCollector : btCollisionWorld::RayResultCallback {
    const PhysicsWorld* world;
    RayFilter filter;
    bool all;
    btVector3 from, to;
    std::vector<RayHitRecord> hits;
    RayCollector(const PhysicsWorld* w, RayFilter f, bool keepAll, const btVector3& a, const btVector3& b)
        : world(w), filter(f), all(keepAll), from(a), to(b) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override { return filter.Accepts(proxy); }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
        int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        Collider* c = world->ColliderOfHit(r.m_collisionObject, child);
        if (!c || !(LayerBitOf(c) & filter.layerMask)) return m_closestHitFraction;
        if (!filter.hitTriggers && c->isTrigger()) return m_closestHitFraction;
        btVector3 n = normalInWorld ? r.m_hitNormalLocal
                                    : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        if (n.length2() > 0) n.normalize();
        if (all) {
            hits.push_back({c, r.m_hitFraction, n});
            m_collisionObject = r.m_collisionObject;
            return m_closestHitFraction;  // keep looking along the whole ray
        }
        hits.assign(1, {c, r.m_hitFraction, n});
        m_closestHitFraction = r.m_hitFraction;
        m_collisionObject = r.m_collisionObject;
        return r.m_hitFraction;
    }
};

// Reports one hit to `cb` the way Bullet's ray test does: only a nearer one than it holds already.
void ReportRay(btCollisionWorld::RayResultCallback& cb, const btCollisionObject* object, int child,
               const btVector3& normal, btScalar fraction) {
    if (!(fraction < cb.m_closestHitFraction)) return;
    btCollisionWorld::LocalShapeInfo info;
    info.m_shapePart = -1;
    info.m_triangleIndex = child;
    btCollisionWorld::LocalRayResult r(object, child >= 0 ? &info : nullptr, normal, fraction);
    cb.addSingleResult(r, true);
}

// Hands a compound's child index on to the outer callback (Bullet's own compound ray test does the same).
struct ChildRay : btCollisionWorld::RayResultCallback {
    btCollisionWorld::RayResultCallback& outer;
    int child;
    ChildRay(btCollisionWorld::RayResultCallback& o, int c) : outer(o), child(c) {
        m_closestHitFraction = o.m_closestHitFraction;
        m_flags = o.m_flags;
    }
    bool needsCollision(btBroadphaseProxy* proxy) const override { return outer.needsCollision(proxy); }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
        btCollisionWorld::LocalShapeInfo info;
        info.m_shapePart = -1;
        info.m_triangleIndex = child;
        if (!r.m_localShapeInfo) r.m_localShapeInfo = &info;
        const btScalar f = outer.addSingleResult(r, normalInWorld);
        m_closestHitFraction = outer.m_closestHitFraction;
        return f;
    }
};

// Where a ray from `a` to `b` (in the shape's frame) first enters a box or a sphere: false when it misses,
// and when it starts inside (that case is Bullet's, so its answer stays the same).
bool InsideBox(const btVector3& half, const btVector3& a) {
    return std::fabs(a.x()) <= half.x() && std::fabs(a.y()) <= half.y() && std::fabs(a.z()) <= half.z();
}

bool EnterBox(const btVector3& half, const btVector3& a, const btVector3& b, btScalar& fraction, btVector3& normal) {
    if (InsideBox(half, a)) return false;
    const btVector3 d = b - a;
    btScalar enter = 0, leave = 1;
    int axis = -1;
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(d[i]) < SIMD_EPSILON) {
            if (std::fabs(a[i]) > half[i]) return false;
            continue;
        }
        btScalar t0 = (-half[i] - a[i]) / d[i], t1 = (half[i] - a[i]) / d[i];
        if (t0 > t1) std::swap(t0, t1);
        if (t0 > enter) {
            enter = t0;
            axis = i;
        }
        leave = std::min(leave, t1);
        if (enter > leave) return false;
    }
    if (axis < 0) return false;
    fraction = enter;
    normal.setZero();
    normal[axis] = d[axis] > 0 ? -1 : 1;
    return true;
}

bool EnterSphere(btScalar radius, const btVector3& a, const btVector3& b, btScalar& fraction, btVector3& normal) {
    const btScalar c = a.length2() - radius * radius;
    if (c <= 0) return false;
    const btVector3 d = b - a;
    const btScalar dd = d.length2(), ad = a.dot(d);
    if (dd < SIMD_EPSILON || ad >= 0) return false;
    const btScalar disc = ad * ad - dd * c;
    if (disc < 0) return false;
    const btScalar t = (-ad - std::sqrt(disc)) / dd;
    if (t < 0 || t > 1) return false;
    fraction = t;
    normal = (a + d * t).normalized();
    return true;
}

// One shape of `object` at world pose `pose` against the ray: boxes and spheres exactly, in the shape's own
// frame; other shapes, and rays starting inside, through Bullet's ray test for that shape.
void RayShape(const btVector3& from, const btVector3& to, const btCollisionObject* object,
              const btCollisionShape* shape, const btTransform& pose, int child,
              btCollisionWorld::RayResultCallback& cb) {
    const int type = shape->getShapeType();
    if (type == COMPOUND_SHAPE_PROXYTYPE && child < 0) {
        const auto* compound = static_cast<const btCompoundShape*>(shape);
        for (int i = 0; i < compound->getNumChildShapes(); ++i) {
            const btCollisionShape* cs = compound->getChildShape(i);
            const btTransform cp = pose * compound->getChildTransform(i);
            btVector3 lo, hi, n;
            cs->getAabb(cp, lo, hi);
            btScalar hit = 1;
            if (!btRayAabb(from, to, lo, hi, hit, n)) continue;
            RayShape(from, to, object, cs, cp, i, cb);
        }
        return;
    }
    const btVector3 a = pose.invXform(from), b = pose.invXform(to);
    btScalar fraction = 1;
    btVector3 normal;
    bool exact = false, hit = false;
    if (type == BOX_SHAPE_PROXYTYPE) {
        const btVector3 half = static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin();
        exact = !InsideBox(half, a);
        hit = exact && EnterBox(half, a, b, fraction, normal);
    } else if (type == SPHERE_SHAPE_PROXYTYPE) {
        const btScalar r = static_cast<const btSphereShape*>(shape)->getRadius();
        hit = EnterSphere(r, a, b, fraction, normal);
        exact = hit || a.length2() > r * r;
    }
    if (exact) {
        if (hit) ReportRay(cb, object, child, pose.getBasis() * normal, fraction);
        return;
    }
    btTransform fromT, toT;
    fromT.setIdentity();
    toT.setIdentity();
    fromT.setOrigin(from);
    toT.setOrigin(to);
    if (child < 0) {
        btCollisionWorld::rayTestSingle(fromT, toT, const_cast<btCollisionObject*>(object), shape, pose, cb);
    } else {
        ChildRay inner(cb, child);
        btCollisionWorld::rayTestSingle(fromT, toT, const_cast<btCollisionObject*>(object), shape, pose, inner);
    }
}

// The world's ray test with the shapes above: the broadphase finds the objects along the ray as Bullet's does.
struct ShapeRays : btBroadphaseRayCallback {
    btVector3 from, to;
    btCollisionWorld::RayResultCallback& cb;
    ShapeRays(const btVector3& a, const btVector3& b, btCollisionWorld::RayResultCallback& c) : from(a), to(b), cb(c) {
        btVector3 dir = (b - a).normalized();
        for (int i = 0; i < 3; ++i) m_rayDirectionInverse[i] = dir[i] == 0 ? BT_LARGE_FLOAT : 1 / dir[i];
        m_signs[0] = m_rayDirectionInverse[0] < 0;
        m_signs[1] = m_rayDirectionInverse[1] < 0;
        m_signs[2] = m_rayDirectionInverse[2] < 0;
        m_lambda_max = dir.dot(b - a);
    }
    bool process(const btBroadphaseProxy* proxy) override {
        if (cb.m_closestHitFraction == 0) return false;
        if (!cb.needsCollision(const_cast<btBroadphaseProxy*>(proxy))) return true;
        const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        RayShape(from, to, object, object->getCollisionShape(), object->getWorldTransform(), -1, cb);
        return true;
    }
};

bool PrepareRay(Vector3 origin, Vector3 direction, float maxDistance, Vector3& dir, float& length) {
    if (!(maxDistance > 0)) return false;  // also refuses NaN
    if (!std::isfinite(origin.x) || !std::isfinite(origin.y) || !std::isfinite(origin.z)) return false;
    dir = direction.Normalized();
    if (dir.SqrMagnitude() == 0 || !std::isfinite(dir.x) || !std::isfinite(dir.y) || !std::isfinite(dir.z))
        return false;
    length = std::min(maxDistance, kMaxRayLength);
    return true;
}

RaycastHit MakeHit(const RayHitRecord& h, Vector3 origin, Vector3 dir, float length) {
    RaycastHit hit;
    hit.collider = Ref<Collider>(h.collider);
    hit.distance = h.fraction * length;
    hit.point = origin + dir * hit.distance;
    hit.normal = FromBt(h.normal);
    return hit;
}

}  // namespace

bool PhysicsWorld::Raycast(Vector3 origin, Vector3 direction, float maxDistance, int layerMask,
                           QueryTriggerInteraction triggers, RaycastHit* hit) {
    Vector3 dir;
    float length;
    if (!PrepareRay(origin, direction, maxDistance, dir, length)) return false;
    SyncTransforms();
    bool hitTriggers = triggers == QueryTriggerInteraction::Collide ||
                       (triggers == QueryTriggerInteraction::UseGlobal && mQueriesHitTriggers);
    btVector3 from = ToBt(origin), to = ToBt(origin + dir * length);
    RayCollector cb(this, {layerMask, hitTriggers}, false, from, to);
    ShapeRays rays(from, to, cb);
    mBackend->broadphase.rayTest(from, to, rays);
    if (cb.hits.empty()) return false;
    if (hit) *hit = MakeHit(cb.hits.front(), origin, dir, length);
    return true;
}

std::vector<RaycastHit> PhysicsWorld::RaycastAll(Vector3 origin, Vector3 direction, float maxDistance,
                                                 int layerMask, QueryTriggerInteraction triggers) {
    std::vector<RaycastHit> out;
    Vector3 dir;
    float length;
    if (!PrepareRay(origin, direction, maxDistance, dir, length)) return out;
    SyncTransforms();
    bool hitTriggers = triggers == QueryTriggerInteraction::Collide ||
                       (triggers == QueryTriggerInteraction::UseGlobal && mQueriesHitTriggers);
    btVector3 from = ToBt(origin), to = ToBt(origin + dir * length);
    RayCollector cb(this, {layerMask, hitTriggers}, true, from, to);
    ShapeRays rays(from, to, cb);
    mBackend->broadphase.rayTest(from, to, rays);
    // One entry per collider, at its nearest hit.
    std::sort(cb.hits.begin(), cb.hits.end(), [](const RayHitRecord& a, const RayHitRecord& b) {
        return a.fraction < b.fraction;
    });
    std::unordered_set<const Collider*> seen;
    for (const RayHitRecord& h : cb.hits)
        if (seen.insert(h.collider).second) out.push_back(MakeHit(h, origin, dir, length));
    return out;
}

bool PhysicsWorld::RaycastCollider(const Collider& c, Vector3 origin, Vector3 direction, float maxDistance,
                                   RaycastHit* hit) {
    Vector3 dir;
    float length;
    if (!c.mRegistered || !PrepareRay(origin, direction, maxDistance, dir, length)) return false;
    SyncTransforms();
    const btCollisionObject* obj = nullptr;
    const btCollisionShape* shape = nullptr;
    btTransform pose;
    if (c.mProxy && c.mProxy->object) {
        obj = c.mProxy->object.get();
        shape = c.mProxy->shape.get();
        pose = obj->getWorldTransform();
    } else if (c.mInCompound && c.mAttached && c.mAttached->mProxy && c.mAttached->mProxy->object) {
        PhysicsProxy* p = c.mAttached->mProxy;
        auto it = std::find(p->children.begin(), p->children.end(), &c);
        if (it == p->children.end()) return false;
        int i = static_cast<int>(it - p->children.begin());
        obj = p->object.get();
        shape = p->childShapes[i].get();
        pose = obj->getWorldTransform() * Compound(p)->getChildTransform(i);
    } else {
        return false;
    }
    btTransform fromT, toT;
    fromT.setIdentity();
    toT.setIdentity();
    fromT.setOrigin(ToBt(origin));
    toT.setOrigin(ToBt(origin + dir * length));
    btCollisionWorld::ClosestRayResultCallback cb(fromT.getOrigin(), toT.getOrigin());
    btCollisionWorld::rayTestSingle(fromT, toT, const_cast<btCollisionObject*>(obj), shape, pose, cb);
    if (!cb.hasHit()) return false;
    if (hit) {
        btVector3 n = cb.m_hitNormalWorld;
        if (n.length2() > 0) n.normalize();
        *hit = MakeHit({const_cast<Collider*>(&c), cb.m_closestHitFraction, n}, origin, dir, length);
    }
    return true;
}

Bounds PhysicsWorld::ColliderBounds(const Collider& c) {
    if (!c.mRegistered) return Bounds{c.transform()->position(), {}};
    SyncTransforms();
    if (c.mProxy && c.mProxy->object) return AabbOf(c.mProxy->shape.get(), c.mProxy->object->getWorldTransform());
    if (c.mInCompound && c.mAttached && c.mAttached->mProxy && c.mAttached->mProxy->object) {
        PhysicsProxy* p = c.mAttached->mProxy;
        for (std::size_t i = 0; i < p->children.size(); ++i)
            if (p->children[i] == &c)
                return AabbOf(p->childShapes[i].get(),
                              p->object->getWorldTransform() * Compound(p)->getChildTransform(static_cast<int>(i)));
    }
    return Bounds{c.transform()->position(), {}};
}

// ---------------------------------------------------------------------------------------------------
// Settings

void PhysicsWorld::SetIgnoreLayerCollision(int a, int b, bool ignore) {
    mSyncedClock = 0;
    if (a < 0 || a > 31 || b < 0 || b > 31) {
        Log::Error("Physics: IgnoreLayerCollision(" + std::to_string(a) + ", " + std::to_string(b) +
                   "): layers are 0..31; nothing changed");
        return;
    }
    const std::uint32_t ba = 1u << a, bb = 1u << b;
    if (ignore) {
        mIgnore[a] |= bb;
        mIgnore[b] |= ba;
    } else {
        mIgnore[a] &= ~bb;
        mIgnore[b] &= ~ba;
    }
    mFiltersDirty = true;
}

bool PhysicsWorld::IgnoresLayerCollision(int a, int b) const {
    if (a < 0 || a > 31 || b < 0 || b > 31) return false;
    return (mIgnore[a] >> b) & 1u;
}

void PhysicsWorld::SetGravity(Vector3 g) {
    mGravity = g;
    mBackend->world.setGravity(ToBt(g));
    for (auto& p : mProxies)
        if (p->kind == ProxyKind::Body && p->object && !p->dirty) ApplyBodyProps(p.get());
}

}  // namespace eng
