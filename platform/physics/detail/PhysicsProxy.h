// Internal state of the physics system: the Bullet world and one record per collision object in it.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "platform/core/Math.h"

namespace eng {
class Collider;
class Rigidbody;
}  // namespace eng

namespace eng::detail {

/// Which pairs Bullet's broadphase keeps: the layer filter both ways, and nothing between two objects that
/// physics does not move (static, kinematic, trigger), except a trigger with a kinematic body, which is
/// how a held part is seen entering. Resting placed parts and table tops would otherwise be tested
/// against each other every step for contacts nobody reacts to.
struct PairFilter : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override {
        if (!(a->m_collisionFilterGroup & b->m_collisionFilterMask) || !(b->m_collisionFilterGroup & a->m_collisionFilterMask))
            return false;
        const auto* oa = static_cast<const btCollisionObject*>(a->m_clientObject);
        const auto* ob = static_cast<const btCollisionObject*>(b->m_clientObject);
        if (!oa || !ob || !oa->isStaticOrKinematicObject() || !ob->isStaticOrKinematicObject()) return true;
        const auto trigger = [](const btCollisionObject* o) {
            return (o->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE) != 0;
        };
        return (trigger(oa) && ob->isKinematicObject()) || (trigger(ob) && oa->isKinematicObject());
    }
};

/// Contacts this close count as overlapping a trigger (touching faces of resting parts).
inline constexpr float kTriggerSlop = 1.0e-4f;

/// A body's compound child found overlapping a trigger during Bullet's pair pass.
struct TriggerTouch {
    const btCollisionObject* trigger = nullptr;
    const btCollisionObject* other = nullptr;
    int child = -1;
};

/// Bullet's dispatcher, with two shortcuts. A pair of bodies whose poses relative to each other have moved
/// less than a hair since its contacts were last computed keeps those contacts (moved along with the bodies)
/// instead of running the pair's narrowphase again: parts slowing down before they sleep are most of
/// Bullet's pairs. A pair of a trigger and a body only asks whether they overlap (no contacts, no depth:
/// a part held deep inside a mould's trigger otherwise costs a penetration search every step); the answers
/// are listed in `touches`, afresh each step.
struct ContactDispatcher : btCollisionDispatcher {
    explicit ContactDispatcher(btCollisionConfiguration* config);
    static void NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info);
    void dispatchAllCollisionPairs(btOverlappingPairCache* pairs, const btDispatcherInfo& info,
                                   btDispatcher* dispatcher) override;

    std::vector<TriggerTouch> touches;

    struct Computed {
        int uid0 = 0, uid1 = 0;  // the pair's broadphase proxies (an algorithm's storage may be reused)
        btVector3 origin;  // body 1 in body 0's frame when the contacts were computed
        btQuaternion rotation;  // (kept as a quaternion: the keep test compares rotations as quaternions)
        int points = 0;  // contacts then
    };
    std::unordered_map<const btCollisionAlgorithm*, Computed> computed;
    btManifoldArray manifolds;  // scratch for counting a pair's contacts
};

/// Bullet's sequential-impulse solver with its contact set-up and its iteration and penetration passes in
/// line, with the same arithmetic as Bullet's own set-up and scalar rows.
struct ContactSolver : btSequentialImpulseConstraintSolver {
protected:
    void convertContacts(btPersistentManifold** manifolds, int numManifolds, const btContactSolverInfo& info) override;
    btScalar solveSingleIteration(int iteration, btCollisionObject** bodies, int numBodies,
                                  btPersistentManifold** manifolds, int numManifolds, btTypedConstraint** constraints,
                                  int numConstraints, const btContactSolverInfo& info,
                                  btIDebugDraw* debugDrawer) override;
    void solveGroupCacheFriendlySplitImpulseIterations(btCollisionObject** bodies, int numBodies,
                                                       btPersistentManifold** manifolds, int numManifolds,
                                                       btTypedConstraint** constraints, int numConstraints,
                                                       const btContactSolverInfo& info,
                                                       btIDebugDraw* debugDrawer) override;

    btScalar solveGroupCacheFriendlyIterations(btCollisionObject** bodies, int numBodies,
                                               btPersistentManifold** manifolds, int numManifolds,
                                               btTypedConstraint** constraints, int numConstraints,
                                               const btContactSolverInfo& info, btIDebugDraw* debugDrawer) override;
    btScalar solveGroupCacheFriendlyFinish(btCollisionObject** bodies, int numBodies,
                                           const btContactSolverInfo& info) override;

public:
    // A contact, friction or torsional row as the passes read it: the fields of Bullet's row that they use, under
    // Bullet's names (one set-up writes either), and what the passes would otherwise form in each of them.
    struct LoopRow {
        LoopRow() {}  // filled by the set-up
        btVector3 m_relpos1CrossNormal, m_contactNormal1, m_relpos2CrossNormal, m_contactNormal2;
        btVector3 m_angularComponentA, m_angularComponentB;
        btVector3 linearA, linearB;  // contact and friction rows: a moving side's normal times its inverse mass
        btScalar m_appliedPushImpulse, m_appliedImpulse, m_friction, m_jacDiagABInv, m_rhs, m_cfm, m_lowerLimit,
            m_upperLimit, m_rhsPenetration;
        btScalar termA, termB;  // a fixed side's velocity term times m_jacDiagABInv, the same in every pass
        double inverseJac;  // 1 / m_jacDiagABInv, as the residual is formed
        int m_frictionIndex, m_solverBodyIdA, m_solverBodyIdB;
        int offsetA, offsetB;  // the bodies' places in the solver body pool, in bytes
        int contactOffset;  // friction and torsional rows: the contact row's place among the loop rows, in bytes
        bool movesA, movesB;  // the side has a Bullet body (rows change its velocities)
        bool unitA, unitB;  // the side's linear and angular factors are all 1
    };
    struct Sides {
        bool movesA, movesB, unitA, unitB;
    };

private:
    void ConvertManifold(btPersistentManifold* manifold, const btContactSolverInfo& info);
    void GatherRows();
    void ScatterRows();
    btScalar VelocityPass(int iteration, btTypedConstraint** constraints, int numConstraints,
                          const btContactSolverInfo& info);
    std::vector<btScalar> mLinearZeros;  // per solver body, the torsional rows' linear products (a pass's scratch)
    std::vector<LoopRow> mContactRows, mFrictionRows, mTorsionalRows;
    bool mOwnRows = false;  // the rows above are this solve's (made by the set-up or gathered from the pools)
    void AddTorsionalRow(const btVector3& axis, int idA, int idB, int contactIndex, btScalar friction,
                         btScalar linearA, btScalar linearB, const Sides& sides);
    void AddFrictionRow(const btVector3& axis, int idA, int idB, int contactIndex, const btManifoldPoint& cp,
                        const btVector3& relA, const btVector3& relB, btScalar relaxation,
                        const btContactSolverInfo& info, btScalar desiredVelocity, btScalar cfmSlip,
                        const Sides& sides);
};

/// A kinematic body's motion state: Bullet's own, which can also be attached without the body reading a pose
/// from it at once.
struct KinematicMotion : btDefaultMotionState {
    using btDefaultMotionState::btDefaultMotionState;
    void getWorldTransform(btTransform& pose) const override {
        if (!quiet) btDefaultMotionState::getWorldTransform(pose);
    }
    mutable bool quiet = false;
};

/// Every rigid body the physics system makes (static colliders too). A body's motion state is attached only
/// while it is kinematic: Bullet reads a kinematic body's pose from it each step, while the poses it would
/// work out and write for dynamic bodies are never read (the write-back reads the bodies). The body also keeps
/// what its last motion prediction was made from, so that a body at rest need not be predicted again.
struct BodyObject : btRigidBody {
    using btRigidBody::btRigidBody;
    /// Attaches (or with nullptr detaches) a motion state; the body keeps its pose until Bullet reads one.
    void AttachMotion(KinematicMotion* motion) {
        if (motion) motion->quiet = true;
        setMotionState(motion);
        if (motion) motion->quiet = false;
    }

    // The world pose and velocities the interpolation pose was last predicted from, and the pose predicted.
    btTransform predictedFrom, predicted;
    btVector3 predictedLinear, predictedAngular;
    btScalar predictedStep = -1;
};

/// Bullet's world, with two shortcuts. A body at rest whose pose and velocities are those it was last
/// predicted from keeps its prediction: damping leaves zero velocities as they are, and the same inputs predict
/// the same pose (most bodies in a heap sleep, and Bullet predicts sleeping bodies too). And the search for
/// predictive contacts, which Bullet makes only for bodies of one convex shape, skips predicting the motion of
/// the others (every body here is a compound) only to drop it.
struct DynamicsWorld : btDiscreteDynamicsWorld {
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
    bool shortcuts = true;  // off: Bullet's own passes

protected:
    void predictUnconstraintMotion(btScalar timeStep) override;
    void createPredictiveContacts(btScalar timeStep) override;
};

/// Marks a shape the physics system built with whether it is or holds a round shape, which the dispatcher asks
/// of a pair's shapes every step (shapes are never changed once built).
void MarkRolling(btCollisionShape* shape);

/// The Bullet objects, in construction order (the dynamics world goes first on destruction).
struct PhysicsBackend {
    PairFilter filter;
    btDefaultCollisionConfiguration config{PoolSizes()};
    ContactDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    ContactSolver solver;
    DynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    PhysicsBackend();

private:
    // Bullet's default pools hold 4096 manifolds and 4096 algorithms, about 9 MB written at start for a
    // world that keeps at most a few hundred pairs; a full pool hands out heap memory instead.
    static btDefaultCollisionConstructionInfo PoolSizes() {
        btDefaultCollisionConstructionInfo info;
        info.m_defaultMaxPersistentManifoldPoolSize = 256;
        info.m_defaultMaxCollisionAlgorithmPoolSize = 256;
        return info;
    }
};

enum class ProxyKind { Static, Trigger, Body };

/// A collider lying in a trigger. The pointer stays valid: a collider leaving physics is taken off every list.
struct TriggerStay {
    std::uint64_t id = 0;
    Collider* collider = nullptr;
};

/// One collision object: a static collider, a trigger volume, or a rigidbody with its compound shape.
/// The Bullet object's user pointer points here.
struct PhysicsProxy {
    ProxyKind kind = ProxyKind::Static;
    Collider* collider = nullptr;    // Static, Trigger
    Rigidbody* rigidbody = nullptr;  // Body
    std::unique_ptr<btCollisionObject> object;
    std::shared_ptr<btCollisionShape> shape;  // the collider's shape (perhaps shared), or the body's compound
    std::unique_ptr<KinematicMotion> motion;  // Body: attached to its object while kinematic
    // Body: compound children, in child order; entries are nulled when their collider leaves.
    std::vector<Collider*> children;
    std::vector<std::shared_ptr<btCollisionShape>> childShapes;  // perhaps shared with other colliders
    std::vector<std::uint64_t> childVersions;
    std::vector<Vector3> childScales;
    Vector3 com;  // Body: centre of mass in the body's unscaled local frame
    Vector3 scale{1, 1, 1};  // lossy scale the shape was built for
    std::uint64_t version = 0;  // transform WorldVersion last pushed to or written from Bullet
    int group = 0, mask = 0;
    bool inWorld = false;
    bool dirty = true;  // rebuild before the next use
    bool badPose = false;  // left out because its transform held NaN or infinity
    std::vector<TriggerStay> inside;  // Trigger: the colliders overlapping it
    int stillSteps = 0;  // Body, kinematic: steps since it was last moved
    bool moved = true;  // Trigger: placed or moved since its last test
    int triggerSlot = 0;  // Trigger: its place in this step's test
    bool fullTest = false;  // Trigger: gets a full contact test this step
    bool joined = false;  // Body: added to the world since the last trigger test (listed in mJoined)
    bool nested = false;  // Body: under another body's object (as of the two stamps below)
    std::uint64_t nestedHierarchy = 0, nestedBodies = 0;
    std::size_t index = 0;  // position in PhysicsWorld's list
};

// Equal to the bit (a -0 is not a +0, a NaN equals its own copy): kept results are reused only when their
// inputs are exactly the same.
inline bool SameBits(btScalar a, btScalar b) { return std::memcmp(&a, &b, sizeof a) == 0; }
inline bool SameBits(const btVector3& a, const btVector3& b) {
    return std::memcmp(a.m_floats, b.m_floats, 3 * sizeof(btScalar)) == 0;
}
inline btVector3 ToBt(Vector3 v) { return {v.x, v.y, v.z}; }
inline btQuaternion ToBt(Quaternion q) { return {q.x, q.y, q.z, q.w}; }
inline Vector3 FromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline Quaternion FromBt(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }

}  // namespace eng::detail
