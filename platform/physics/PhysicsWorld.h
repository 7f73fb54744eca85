// The physics system: owns the Bullet world, steps it at a fixed rate and keeps bodies and transforms in step.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/World.h"
#include "platform/physics/Physics.h"

namespace eng {

class Collider;
class Rigidbody;
}  // namespace eng

class btCollisionObject;

namespace eng {
namespace detail { struct PhysicsProxy; struct PhysicsBackend; }

/// One per process, created by the first collider or rigidbody (or by Get()), which installs it in the
/// world's Physics phase. Each frame it adds Time::deltaTime() to an accumulator and runs fixed steps of
/// Time::fixedDeltaTime() (at most kMaxSubSteps a frame; time beyond that is dropped so a long frame
/// cannot snowball). A step: push transform changes into bodies (teleport dynamic bodies, sweep
/// kinematic ones, move static colliders), simulate, write dynamic poses back to transforms, then
/// raise trigger entries. World::Reset drops every body and restores the default settings.
class PhysicsWorld final : public ISystem {
public:
    static constexpr int kMaxSubSteps = 4;

    /// The system, created and installed on first use.
    static PhysicsWorld& Get();
    /// The system if it exists, else nullptr (queries before any collider exist find nothing).
    static PhysicsWorld* Instance();

    void Step(FramePhase phase) override;
    void OnWorldReset() override;

    /// Runs exactly one fixed step of `dt` seconds now, outside the frame loop (tests, benchmarks).
    void Simulate(float dt);
    /// Applies pending changes (new or removed colliders and bodies, moved transforms, changed fields).
    void SyncTransforms();
    /// Off: every sync visits every collision object, as the quicker visit of the changed ones is tested
    /// against (the same Bullet state either way). On by default; a world reset turns it on again.
    void SetVisitOnlyChanged(bool on);
    /// Off: every body carries its motion state and Bullet's own passes predict every body's motion, as the
    /// step's shortcuts (motion states only on kinematic bodies, resting bodies keep their prediction, no
    /// predictions made only to be dropped) are tested against. Motion states follow for bodies built
    /// afterwards; on by default, and a world reset turns it on again.
    void SetStepShortcuts(bool on);

    /// Number of collision objects in the Bullet world (tests check that nothing is left behind).
    int CollisionObjectCount() const;
    /// Number of registered (enabled, active) colliders and rigidbodies.
    int ColliderCount() const { return static_cast<int>(mColliders.size()); }
    int RigidbodyCount() const { return static_cast<int>(mBodies.size()); }
    /// Fixed steps run since creation or the last reset.
    std::int64_t StepCount() const { return mSteps; }
    /// Wall seconds spent inside Bullet's own step since creation or the last reset (benchmarks weigh
    /// the engine's share of a frame against it).
    double BulletStepSeconds() const { return mBulletSeconds; }

    // Queries (see Physics).
    bool Raycast(Vector3 origin, Vector3 direction, float maxDistance, int layerMask,
                 QueryTriggerInteraction triggers, RaycastHit* hit);
    std::vector<RaycastHit> RaycastAll(Vector3 origin, Vector3 direction, float maxDistance, int layerMask,
                                       QueryTriggerInteraction triggers);
    /// Changes whenever a collision object of any layer in `layerMask` joins, leaves, moves or is reshaped
    /// (after the sync queries run first); equal values mean every query limited to those layers would answer
    /// as before. Never repeats within a run, across world resets too.
    std::uint64_t GeometryVersion(int layerMask) const;
    bool RaycastCollider(const Collider& c, Vector3 origin, Vector3 direction, float maxDistance, RaycastHit* hit);
    Bounds ColliderBounds(const Collider& c);

    // Settings (see Physics).
    void SetIgnoreLayerCollision(int a, int b, bool ignore);
    bool IgnoresLayerCollision(int a, int b) const;
    /// Bits of the layers that layer `layer` collides with.
    int CollisionMask(int layer) const;
    Vector3 gravity() const { return mGravity; }
    void SetGravity(Vector3 g);
    bool queriesHitTriggers() const { return mQueriesHitTriggers; }
    void SetQueriesHitTriggers(bool hit) { mQueriesHitTriggers = hit; }

    // Component side (Collider and Rigidbody call these).
    void AddCollider(Collider* c);
    void RemoveCollider(Collider* c);
    void ColliderChanged(Collider* c);
    void AddRigidbody(Rigidbody* rb);
    void RemoveRigidbody(Rigidbody* rb);
    void RigidbodyKinematicChanged(Rigidbody* rb);
    void RigidbodyPropsChanged(Rigidbody* rb);  ///< mass, drag, gravity, constraints
    Rigidbody* AttachedRigidbody(const Collider* c);
    /// The body `c` was last assigned to, without syncing first (for use inside a step).
    Rigidbody* BodyOfCollider(const Collider* c) const;
    /// The live body state of `rb`, or nullptr when it has none yet.
    detail::PhysicsProxy* BodyOf(const Rigidbody* rb);
    /// The collider behind a Bullet object (and compound child index), or nullptr.
    Collider* ColliderOfHit(const btCollisionObject* object, int childIndex) const;

private:
    /// A transform SyncProxy compares, and where the proxy keeps the version of it that it last saw.
    struct Watch {
        const GameObject* object;
        const std::uint64_t* seen;
        std::uint32_t proxy;
    };

    PhysicsWorld();
    ~PhysicsWorld() override;

    void Reassign();
    // A sync pass found a collider moved under or away from a body: re-file it and rebuild what changed.
    void ReassignMoved();
    Rigidbody* FindOwner(const Collider* c) const;
    detail::PhysicsProxy* NewProxy();
    void DestroyProxy(detail::PhysicsProxy* p);
    void RemoveFromWorld(detail::PhysicsProxy* p, bool wake);
    void AddToWorld(detail::PhysicsProxy* p);
    void Rebuild(detail::PhysicsProxy* p);
    void RebuildCollider(detail::PhysicsProxy* p);
    void RebuildBody(detail::PhysicsProxy* p);
    void SyncProxy(detail::PhysicsProxy* p, bool layersChanged);
    void WatchProxies();
    const std::vector<std::uint32_t>& ChangedProxies(const std::vector<Watch>& watches);
    void SyncRiders(std::uint64_t clockBeforeWriteBack);
    bool RidesOnBody(detail::PhysicsProxy* p);
    void ApplyBodyProps(detail::PhysicsProxy* p);
    void ApplyKinematic(detail::PhysicsProxy* p);
    void WriteBack();
    void DetectTriggers();
    void DispatchTriggerEvents();
    void WakeRegion(Vector3 lo, Vector3 hi);
    int GroupOf(const detail::PhysicsProxy* p) const;
    int MaskOf(const detail::PhysicsProxy* p) const;
    void GeometryChanged(int groupBits);

    std::unique_ptr<detail::PhysicsBackend> mBackend;
    std::vector<std::unique_ptr<detail::PhysicsProxy>> mProxies;
    std::vector<Collider*> mColliders;
    std::vector<Rigidbody*> mBodies;
    struct TriggerEvent { Ref<Collider> trigger; Ref<Collider> other; };
    std::vector<TriggerEvent> mEvents;
    std::uint32_t mIgnore[32] = {};  // bit b of mIgnore[a]: layers a and b do not collide
    Vector3 mGravity{0, -9.81f, 0};
    double mAccumulator = 0;
    std::int64_t mSteps = 0;
    double mBulletSeconds = 0;
    std::uint64_t mSyncedClock = 0;  // the transform clock at the last complete sync; 0 forces the next one
    std::uint64_t mSeenLayerEpoch = 0;  // the layer epoch at the last sync
    std::uint64_t mBodyEpoch = 1;  // bumped whenever a rigidbody registers or leaves
    bool mAssignDirty = false;
    bool mFiltersDirty = false;
    bool mQueriesHitTriggers = true;
    bool mFullTriggerTest = true;  // a filter changed: every trigger gets a full test
    std::vector<detail::PhysicsProxy*> mJoined;  // bodies added to the world since the last trigger test
    std::vector<detail::PhysicsProxy*> mTriggerScratch;  // this step's triggers (kept to save allocations)
    bool mInstalled = false;
    std::uint64_t mLayerGeometry[32] = {};  // per layer, the geometry clock at its last change
    // Every transform version SyncProxy compares, in proxy order (see Watch): a sync visits only proxies
    // with a changed one. Made again after every sync that walked all proxies, and dropped by anything that
    // adds, removes or rebuilds a proxy (child lists change).
    std::vector<Watch> mWatches;
    // The watches of proxies riding on a body (what a write-back can move), as of the stamps below.
    std::vector<Watch> mRiderWatches;
    std::uint64_t mRidersHierarchy = 0, mRidersBodies = 0;
    bool mRidersValid = false;
    std::vector<std::uint32_t> mChanged;  // scratch: indices of the proxies with a changed version
    // With the watches: the bodies' and the triggers' places in the proxy list, in order (the write-back and
    // the trigger test walk only those).
    std::vector<std::uint32_t> mBodyProxies, mTriggerProxies;
    bool mWatchesValid = false;
    bool mVisitOnlyChanged = true;
    bool mStepShortcuts = true;
};

}  // namespace eng
