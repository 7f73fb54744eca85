// The constraint solver's contact set-up and passes in line. The system's Bullet is built without SIMD and
// calls each row through a function pointer (a call per row, hundreds of thousands a match), and sets up each
// contact through a chain of calls per row; here the same scalar arithmetic is written into the loops. Every
// product and sum is Bullet's, in the same order, so the results are the same bit for bit and so are the
// trajectories. An SSE2 row was measured too: fewer instructions but slower, since each row waits on the one
// before it and the lane shuffles lengthen that wait.
#include "platform/physics/detail/PhysicsProxy.h"

#include <cmath>
#include <cstring>

namespace eng::detail {

namespace {

// One row against the bodies' velocity deltas (or, for the penetration pass, their push and turn velocities),
// clamped to [lower, upper] (only below when `kLowerOnly`); Bullet's scalar row, operation for operation.
// Returns the row's residual as Bullet computes it (the passes stop early when every residual is 0).
template <bool kPush, bool kLowerOnly>
[[gnu::always_inline]] inline btScalar Row(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c) {
    btVector3& linA = kPush ? a.m_pushVelocity : a.m_deltaLinearVelocity;
    btVector3& angA = kPush ? a.m_turnVelocity : a.m_deltaAngularVelocity;
    btVector3& linB = kPush ? b.m_pushVelocity : b.m_deltaLinearVelocity;
    btVector3& angB = kPush ? b.m_turnVelocity : b.m_deltaAngularVelocity;
    btScalar& applied = kPush ? c.m_appliedPushImpulse : c.m_appliedImpulse;
    const btScalar rhs = kPush ? c.m_rhsPenetration : c.m_rhs;

    btScalar deltaImpulse = rhs - applied * c.m_cfm;
    const btScalar deltaVel1Dotn = c.m_contactNormal1.dot(linA) + c.m_relpos1CrossNormal.dot(angA);
    const btScalar deltaVel2Dotn = c.m_contactNormal2.dot(linB) + c.m_relpos2CrossNormal.dot(angB);
    deltaImpulse -= deltaVel1Dotn * c.m_jacDiagABInv;
    deltaImpulse -= deltaVel2Dotn * c.m_jacDiagABInv;
    const btScalar sum = applied + deltaImpulse;
    if (sum < c.m_lowerLimit) {
        deltaImpulse = c.m_lowerLimit - applied;
        applied = c.m_lowerLimit;
    } else if (!kLowerOnly && sum > c.m_upperLimit) {
        deltaImpulse = c.m_upperLimit - applied;
        applied = c.m_upperLimit;
    } else {
        applied = sum;
    }
    if (a.m_originalBody) {
        linA += c.m_contactNormal1 * a.m_invMass * deltaImpulse * a.m_linearFactor;
        angA += c.m_angularComponentA * (deltaImpulse * a.m_angularFactor);
    }
    if (b.m_originalBody) {
        linB += c.m_contactNormal2 * b.m_invMass * deltaImpulse * b.m_linearFactor;
        angB += c.m_angularComponentB * (deltaImpulse * b.m_angularFactor);
    }
    return static_cast<btScalar>(deltaImpulse * (1. / c.m_jacDiagABInv));
}


// A torsional row's linear products with a body's linear velocity delta, as Bullet forms them: with (+0, +0, +0)
// when the body is the row's first, with (-0, -0, -0) when it is the second.
inline void LinearZeros(const btSolverBody& body, btScalar& first, btScalar& second) {
    const btVector3 zero(0, 0, 0);
    first = zero.dot(body.m_deltaLinearVelocity);
    second = (-zero).dot(body.m_deltaLinearVelocity);
}

// Bullet's inertia-weighted axis: the world's inverse inertia applied to `axis`, then the angular factor.
inline btVector3 Weighted(const btRigidBody* rb, const btVector3& axis) {
    return rb->getInvInertiaTensorWorld() * axis * rb->getAngularFactor();
}

inline bool SameBits(btScalar a, btScalar b) { return std::memcmp(&a, &b, sizeof a) == 0; }
inline bool SameBits(const btVector3& a, const btVector3& b) {
    return std::memcmp(a.m_floats, b.m_floats, 3 * sizeof(btScalar)) == 0;
}

inline void Anisotropic(btCollisionObject* o, btVector3& direction, int mode) {
    if (o->hasAnisotropicFriction(mode)) {
        const btVector3 local = direction * o->getWorldTransform().getBasis();
        direction = o->getWorldTransform().getBasis() * (local * o->getAnisotropicFriction());
    }
}

// The contact row of one point; Bullet's own set-up of a contact constraint, operation for operation.
void SetUpContactRow(btSolverConstraint& c, btSolverBody& bodyA, btSolverBody& bodyB, btManifoldPoint& cp,
                     const btContactSolverInfo& info, const btVector3& relA, const btVector3& relB) {
    btRigidBody* rb0 = bodyA.m_originalBody;
    btRigidBody* rb1 = bodyB.m_originalBody;
    const btScalar invStep = btScalar(1) / info.m_timeStep;
    btScalar cfm = info.m_globalCfm;
    btScalar erp = info.m_erp2;
    if (cp.m_contactPointFlags & (BT_CONTACT_FLAG_HAS_CONTACT_CFM | BT_CONTACT_FLAG_HAS_CONTACT_ERP)) {
        if (cp.m_contactPointFlags & BT_CONTACT_FLAG_HAS_CONTACT_CFM) cfm = cp.m_contactCFM;
        if (cp.m_contactPointFlags & BT_CONTACT_FLAG_HAS_CONTACT_ERP) erp = cp.m_contactERP;
    } else if (cp.m_contactPointFlags & BT_CONTACT_FLAG_CONTACT_STIFFNESS_DAMPING) {
        btScalar denom = info.m_timeStep * cp.m_combinedContactStiffness1 + cp.m_combinedContactDamping1;
        if (denom < SIMD_EPSILON) denom = SIMD_EPSILON;
        cfm = btScalar(1) / denom;
        erp = (info.m_timeStep * cp.m_combinedContactStiffness1) / denom;
    }
    cfm *= invStep;

    const btVector3& normal = cp.m_normalWorldOnB;
    const btVector3 zero(0, 0, 0);
    const btVector3 torqueA = relA.cross(normal);
    c.m_angularComponentA = rb0 ? Weighted(rb0, torqueA) : zero;
    const btVector3 torqueB = relB.cross(normal);
    c.m_angularComponentB = rb1 ? Weighted(rb1, -torqueB) : zero;
    btScalar denomA = 0.f, denomB = 0.f;
    if (rb0) denomA = rb0->getInvMass() + normal.dot(c.m_angularComponentA.cross(relA));
    if (rb1) denomB = rb1->getInvMass() + normal.dot((-c.m_angularComponentB).cross(relB));
    c.m_jacDiagABInv = info.m_sor / (denomA + denomB + cfm);
    if (rb0) {
        c.m_contactNormal1 = normal;
        c.m_relpos1CrossNormal = torqueA;
    } else {
        c.m_contactNormal1.setZero();
        c.m_relpos1CrossNormal.setZero();
    }
    if (rb1) {
        c.m_contactNormal2 = -normal;
        c.m_relpos2CrossNormal = -torqueB;
    } else {
        c.m_contactNormal2.setZero();
        c.m_relpos2CrossNormal.setZero();
    }

    const btScalar penetration = cp.getDistance() + info.m_linearSlop;
    btScalar restitution = 0.f;
    {
        const btVector3 velA = rb0 ? rb0->getVelocityInLocalPoint(relA) : zero;
        const btVector3 velB = rb1 ? rb1->getVelocityInLocalPoint(relB) : zero;
        const btScalar relVel = normal.dot(velA - velB);
        c.m_friction = cp.m_combinedFriction;
        if (!(btFabs(relVel) < info.m_restitutionVelocityThreshold)) restitution = cp.m_combinedRestitution * -relVel;
        if (restitution <= btScalar(0.)) restitution = 0.f;
    }
    if (info.m_solverMode & SOLVER_USE_WARMSTARTING) {
        c.m_appliedImpulse = cp.m_appliedImpulse * info.m_warmstartingFactor;
        if (rb0) bodyA.internalApplyImpulse(c.m_contactNormal1 * bodyA.internalGetInvMass(), c.m_angularComponentA,
                                            c.m_appliedImpulse);
        if (rb1) bodyB.internalApplyImpulse(-c.m_contactNormal2 * bodyB.internalGetInvMass(), -c.m_angularComponentB,
                                            -(btScalar)c.m_appliedImpulse);
    } else {
        c.m_appliedImpulse = 0.f;
    }
    c.m_appliedPushImpulse = 0.f;

    const btVector3 forceA = rb0 ? bodyA.m_externalForceImpulse : zero;
    const btVector3 torqueImpulseA = rb0 ? bodyA.m_externalTorqueImpulse : zero;
    const btVector3 forceB = rb1 ? bodyB.m_externalForceImpulse : zero;
    const btVector3 torqueImpulseB = rb1 ? bodyB.m_externalTorqueImpulse : zero;
    const btScalar vel1Dotn = c.m_contactNormal1.dot(bodyA.m_linearVelocity + forceA) +
                              c.m_relpos1CrossNormal.dot(bodyA.m_angularVelocity + torqueImpulseA);
    const btScalar vel2Dotn = c.m_contactNormal2.dot(bodyB.m_linearVelocity + forceB) +
                              c.m_relpos2CrossNormal.dot(bodyB.m_angularVelocity + torqueImpulseB);
    const btScalar relVel = vel1Dotn + vel2Dotn;
    btScalar positionalError = 0.f;
    btScalar velocityError = restitution - relVel;
    if (penetration > 0) {
        velocityError -= penetration * invStep;
    } else {
        positionalError = -penetration * erp * invStep;
    }
    const btScalar penetrationImpulse = positionalError * c.m_jacDiagABInv;
    const btScalar velocityImpulse = velocityError * c.m_jacDiagABInv;
    if (!info.m_splitImpulse || penetration > info.m_splitImpulsePenetrationThreshold) {
        c.m_rhs = penetrationImpulse + velocityImpulse;
        c.m_rhsPenetration = 0.f;
    } else {
        c.m_rhs = velocityImpulse;
        c.m_rhsPenetration = penetrationImpulse;
    }
    c.m_cfm = cfm * c.m_jacDiagABInv;
    c.m_lowerLimit = 0;
    c.m_upperLimit = 1e10f;
}

// A rolling or spinning row: its linear parts are Bullet's zero vectors, (+0, +0, +0) for body A and
// (-0, -0, -0) for body B, so their products with the linear velocity deltas are signed zeros (or NaN), given
// here per body as `zeroA` and `zeroB`, worked out once a pass. The impulse adds only signed zeros to the linear
// deltas, which cannot change them while the impulse is finite: a delta starts at +0 and only ever has terms
// added, so it is never -0, and anything but -0 stays as it is when a zero is added. A non-finite impulse
// makes the full update and refreshes the two bodies' zeros.
inline btScalar TorsionalRow(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c, btScalar* zeroA,
                             btScalar* zeroB) {
    btScalar deltaImpulse = c.m_rhs - c.m_appliedImpulse * c.m_cfm;
    const btScalar deltaVel1Dotn = zeroA[c.m_solverBodyIdA] + c.m_relpos1CrossNormal.dot(a.m_deltaAngularVelocity);
    const btScalar deltaVel2Dotn = zeroB[c.m_solverBodyIdB] + c.m_relpos2CrossNormal.dot(b.m_deltaAngularVelocity);
    deltaImpulse -= deltaVel1Dotn * c.m_jacDiagABInv;
    deltaImpulse -= deltaVel2Dotn * c.m_jacDiagABInv;
    const btScalar sum = c.m_appliedImpulse + deltaImpulse;
    if (sum < c.m_lowerLimit) {
        deltaImpulse = c.m_lowerLimit - c.m_appliedImpulse;
        c.m_appliedImpulse = c.m_lowerLimit;
    } else if (sum > c.m_upperLimit) {
        deltaImpulse = c.m_upperLimit - c.m_appliedImpulse;
        c.m_appliedImpulse = c.m_upperLimit;
    } else {
        c.m_appliedImpulse = sum;
    }
    const bool finite = std::isfinite(deltaImpulse);
    if (a.m_originalBody) {
        if (!finite) {
            a.m_deltaLinearVelocity += c.m_contactNormal1 * a.m_invMass * deltaImpulse * a.m_linearFactor;
            LinearZeros(a, zeroA[c.m_solverBodyIdA], zeroB[c.m_solverBodyIdA]);
        }
        a.m_deltaAngularVelocity += c.m_angularComponentA * (deltaImpulse * a.m_angularFactor);
    }
    if (b.m_originalBody) {
        if (!finite) {
            b.m_deltaLinearVelocity += c.m_contactNormal2 * b.m_invMass * deltaImpulse * b.m_linearFactor;
            LinearZeros(b, zeroA[c.m_solverBodyIdB], zeroB[c.m_solverBodyIdB]);
        }
        b.m_deltaAngularVelocity += c.m_angularComponentB * (deltaImpulse * b.m_angularFactor);
    }
    return static_cast<btScalar>(deltaImpulse * (1. / c.m_jacDiagABInv));
}

}  // namespace

// Rolling and spinning friction: a row that only turns the bodies about `axis`. Its linear parts are zero vectors,
// so their products with the bodies' velocities, `linearA` and `linearB`, are the same for every such row of a
// manifold and are formed once (see LinearVelocityZeros). In line: three calls a point.
[[gnu::always_inline]] inline void ContactSolver::AddTorsionalRow(const btVector3& axis, int idA, int idB,
                                                                   int contactIndex, btScalar friction,
                                                                   btScalar linearA, btScalar linearB) {
    btSolverConstraint& c = m_tmpSolverContactRollingFrictionConstraintPool.expandNonInitializing();
    const btSolverBody& bodyA = m_tmpSolverBodyPool[idA];
    const btSolverBody& bodyB = m_tmpSolverBodyPool[idB];
    const btRigidBody* rb0 = bodyA.m_originalBody;
    const btRigidBody* rb1 = bodyB.m_originalBody;
    const btVector3 zero(0, 0, 0);
    c.m_frictionIndex = contactIndex;
    c.m_contactNormal1 = zero;
    c.m_contactNormal2 = -zero;
    c.m_solverBodyIdA = idA;
    c.m_solverBodyIdB = idB;
    c.m_friction = friction;
    c.m_originalContactPoint = nullptr;
    c.m_appliedImpulse = 0.f;
    c.m_appliedPushImpulse = 0.f;
    // Bullet forms the inverse inertia times the axis twice, once scaled by the angular factor; it is formed
    // once here, to the same bits.
    c.m_relpos1CrossNormal = -axis;
    const btVector3 inertiaA = rb0 ? rb0->getInvInertiaTensorWorld() * c.m_relpos1CrossNormal : zero;
    c.m_angularComponentA = rb0 ? inertiaA * rb0->getAngularFactor() : zero;
    c.m_relpos2CrossNormal = axis;
    const btVector3 inertiaB = rb1 ? rb1->getInvInertiaTensorWorld() * c.m_relpos2CrossNormal : zero;
    c.m_angularComponentB = rb1 ? inertiaB * rb1->getAngularFactor() : zero;
    btScalar sum = 0;
    sum += inertiaA.dot(c.m_relpos1CrossNormal);
    sum += inertiaB.dot(c.m_relpos2CrossNormal);
    c.m_jacDiagABInv = btScalar(1.) / sum;
    const btScalar vel1Dotn = linearA + c.m_relpos1CrossNormal.dot(rb0 ? bodyA.m_angularVelocity : zero);
    const btScalar vel2Dotn = linearB + c.m_relpos2CrossNormal.dot(rb1 ? bodyB.m_angularVelocity : zero);
    const btScalar relVel = vel1Dotn + vel2Dotn;
    const btScalar velocityError = btScalar(0) - relVel;
    c.m_rhs = velocityError * c.m_jacDiagABInv;
    c.m_cfm = 0.f;
    c.m_lowerLimit = -c.m_friction;
    c.m_upperLimit = c.m_friction;
}

// The products of a torsional row's zero linear parts, (+0, +0, +0) for body A and (-0, -0, -0) for body B, with
// the bodies' velocities and external impulses, as Bullet forms them for each row (signed zeros, or NaN).
namespace {
void LinearVelocityZeros(const btSolverBody& bodyA, const btSolverBody& bodyB, btScalar& linearA, btScalar& linearB) {
    const btVector3 zero(0, 0, 0);
    linearA = zero.dot(bodyA.m_originalBody ? bodyA.m_linearVelocity + bodyA.m_externalForceImpulse : zero);
    linearB = (-zero).dot(bodyB.m_originalBody ? bodyB.m_linearVelocity + bodyB.m_externalForceImpulse : zero);
}
}  // namespace

// Sliding friction along `axis`.
void ContactSolver::AddFrictionRow(const btVector3& axis, int idA, int idB, int contactIndex, const btManifoldPoint& cp,
                                   const btVector3& relA, const btVector3& relB, btScalar relaxation,
                                   const btContactSolverInfo& info, btScalar desiredVelocity, btScalar cfmSlip) {
    btSolverConstraint& c = m_tmpSolverContactFrictionConstraintPool.expandNonInitializing();
    const btSolverBody& bodyA = m_tmpSolverBodyPool[idA];
    const btSolverBody& bodyB = m_tmpSolverBodyPool[idB];
    const btRigidBody* rb0 = bodyA.m_originalBody;
    const btRigidBody* rb1 = bodyB.m_originalBody;
    const btVector3 zero(0, 0, 0);
    c.m_frictionIndex = contactIndex;
    c.m_solverBodyIdA = idA;
    c.m_solverBodyIdB = idB;
    c.m_friction = cp.m_combinedFriction;
    c.m_originalContactPoint = nullptr;
    c.m_appliedImpulse = 0.f;
    c.m_appliedPushImpulse = 0.f;
    if (rb0) {
        c.m_contactNormal1 = axis;
        c.m_relpos1CrossNormal = relA.cross(c.m_contactNormal1);
        c.m_angularComponentA = Weighted(rb0, c.m_relpos1CrossNormal);
    } else {
        c.m_contactNormal1.setZero();
        c.m_relpos1CrossNormal.setZero();
        c.m_angularComponentA.setZero();
    }
    if (rb1) {
        c.m_contactNormal2 = -axis;
        c.m_relpos2CrossNormal = relB.cross(c.m_contactNormal2);
        c.m_angularComponentB = Weighted(rb1, c.m_relpos2CrossNormal);
    } else {
        c.m_contactNormal2.setZero();
        c.m_relpos2CrossNormal.setZero();
        c.m_angularComponentB.setZero();
    }
    btScalar denomA = 0.f, denomB = 0.f;
    if (rb0) denomA = rb0->getInvMass() + axis.dot(c.m_angularComponentA.cross(relA));
    if (rb1) denomB = rb1->getInvMass() + axis.dot((-c.m_angularComponentB).cross(relB));
    c.m_jacDiagABInv = relaxation / (denomA + denomB);

    const btScalar vel1Dotn = c.m_contactNormal1.dot(rb0 ? bodyA.m_linearVelocity + bodyA.m_externalForceImpulse : zero) +
                              c.m_relpos1CrossNormal.dot(rb0 ? bodyA.m_angularVelocity : zero);
    const btScalar vel2Dotn = c.m_contactNormal2.dot(rb1 ? bodyB.m_linearVelocity + bodyB.m_externalForceImpulse : zero) +
                              c.m_relpos2CrossNormal.dot(rb1 ? bodyB.m_angularVelocity : zero);
    const btScalar relVel = vel1Dotn + vel2Dotn;
    const btScalar velocityError = desiredVelocity - relVel;
    const btScalar velocityImpulse = velocityError * c.m_jacDiagABInv;
    btScalar penetrationImpulse = btScalar(0);
    if (cp.m_contactPointFlags & BT_CONTACT_FLAG_FRICTION_ANCHOR) {
        const btScalar distance = (cp.getPositionWorldOnA() - cp.getPositionWorldOnB()).dot(axis);
        const btScalar positionalError = -distance * info.m_frictionERP / info.m_timeStep;
        penetrationImpulse = positionalError * c.m_jacDiagABInv;
    }
    c.m_rhs = penetrationImpulse + velocityImpulse;
    c.m_rhsPenetration = 0.f;
    c.m_cfm = cfmSlip;
    c.m_lowerLimit = -c.m_friction;
    c.m_upperLimit = c.m_friction;
}

// One manifold's rows: a contact row per point within the processing threshold, its rolling and spinning
// rows, and its friction rows, made in Bullet's order.
void ContactSolver::ConvertManifold(btPersistentManifold* manifold, const btContactSolverInfo& info) {
    auto* obj0 = const_cast<btCollisionObject*>(manifold->getBody0());
    auto* obj1 = const_cast<btCollisionObject*>(manifold->getBody1());
    const int idA = getOrInitSolverBody(*obj0, info.m_timeStep);
    const int idB = getOrInitSolverBody(*obj1, info.m_timeStep);
    // Taken after both calls: the second may grow the pool.
    btSolverBody& bodyA = m_tmpSolverBodyPool[idA];
    btSolverBody& bodyB = m_tmpSolverBodyPool[idB];
    if (bodyA.m_invMass.fuzzyZero() && bodyB.m_invMass.fuzzyZero()) return;  // two bodies nothing moves

    const int mode = info.m_solverMode;
    const bool twoDirections = (mode & SOLVER_USE_2_FRICTION_DIRECTIONS) != 0;
    // The last point's rolling and spinning rows (points of one manifold often share their normal).
    struct {
        btVector3 normal;
        btScalar rolling, spinning;
        int first, count;
    } shared{btVector3(0, 0, 0), 0, 0, 0, 0};
    // The torsional rows' linear products: the set-up changes only the bodies' velocity deltas.
    btScalar linearA = 0, linearB = 0;
    bool linearReady = false;
    for (int j = 0; j < manifold->getNumContacts(); ++j) {
        btManifoldPoint& cp = manifold->getContactPoint(j);
        if (!(cp.getDistance() <= manifold->getContactProcessingThreshold())) continue;
        const int contactIndex = m_tmpSolverContactConstraintPool.size();
        btSolverConstraint& c = m_tmpSolverContactConstraintPool.expandNonInitializing();
        c.m_solverBodyIdA = idA;
        c.m_solverBodyIdB = idB;
        c.m_originalContactPoint = &cp;
        const btVector3 relA = cp.getPositionWorldOnA() - obj0->getWorldTransform().getOrigin();
        const btVector3 relB = cp.getPositionWorldOnB() - obj1->getWorldTransform().getOrigin();
        btVector3 velA, velB;
        bodyA.getVelocityInLocalPointNoDelta(relA, velA);
        bodyB.getVelocityInLocalPointNoDelta(relB, velB);
        const btVector3 vel = velA - velB;
        const btScalar relVel = cp.m_normalWorldOnB.dot(vel);
        SetUpContactRow(c, bodyA, bodyB, cp, info, relA, relB);
        const btScalar relaxation = info.m_sor;
        c.m_frictionIndex = m_tmpSolverContactFrictionConstraintPool.size();

        if (cp.m_combinedRollingFriction > 0.f) {
            btConstraintArray& rows = m_tmpSolverContactRollingFrictionConstraintPool;
            const int first = rows.size();
            if (shared.count && SameBits(shared.normal, cp.m_normalWorldOnB) &&
                SameBits(shared.rolling, cp.m_combinedRollingFriction) &&
                SameBits(shared.spinning, cp.m_combinedSpinningFriction)) {
                // Rows about the same axes between the same bodies, whose velocities the set-up leaves alone:
                // the last point's rows to the bit, bound to this point's contact.
                for (int r = 0; r < shared.count; ++r) {
                    btSolverConstraint& row = rows.expandNonInitializing();
                    row = rows[shared.first + r];
                    row.m_frictionIndex = contactIndex;
                }
            } else {
                if (!linearReady) LinearVelocityZeros(bodyA, bodyB, linearA, linearB);
                linearReady = true;
                AddTorsionalRow(cp.m_normalWorldOnB, idA, idB, contactIndex, cp.m_combinedSpinningFriction, linearA,
                                linearB);
                btVector3 axis0, axis1;
                btPlaneSpace1(cp.m_normalWorldOnB, axis0, axis1);
                axis0.normalize();
                axis1.normalize();
                Anisotropic(obj0, axis0, btCollisionObject::CF_ANISOTROPIC_ROLLING_FRICTION);
                Anisotropic(obj1, axis0, btCollisionObject::CF_ANISOTROPIC_ROLLING_FRICTION);
                Anisotropic(obj0, axis1, btCollisionObject::CF_ANISOTROPIC_ROLLING_FRICTION);
                Anisotropic(obj1, axis1, btCollisionObject::CF_ANISOTROPIC_ROLLING_FRICTION);
                if (axis0.length() > 0.001)
                    AddTorsionalRow(axis0, idA, idB, contactIndex, cp.m_combinedRollingFriction, linearA, linearB);
                if (axis1.length() > 0.001)
                    AddTorsionalRow(axis1, idA, idB, contactIndex, cp.m_combinedRollingFriction, linearA, linearB);
            }
            shared = {cp.m_normalWorldOnB, cp.m_combinedRollingFriction, cp.m_combinedSpinningFriction, first,
                      rows.size() - first};
        } else {
            shared.count = 0;
        }

        const auto friction = [&](btVector3& axis, btScalar desiredVelocity, btScalar cfmSlip) {
            AddFrictionRow(axis, idA, idB, contactIndex, cp, relA, relB, relaxation, info, desiredVelocity, cfmSlip);
        };
        const auto anisotropic = [&](btVector3& axis) {
            Anisotropic(obj0, axis, btCollisionObject::CF_ANISOTROPIC_FRICTION);
            Anisotropic(obj1, axis, btCollisionObject::CF_ANISOTROPIC_FRICTION);
        };
        if (!(mode & SOLVER_ENABLE_FRICTION_DIRECTION_CACHING) ||
            !(cp.m_contactPointFlags & BT_CONTACT_FLAG_LATERAL_FRICTION_INITIALIZED)) {
            cp.m_lateralFrictionDir1 = vel - cp.m_normalWorldOnB * relVel;
            const btScalar lateral = cp.m_lateralFrictionDir1.length2();
            if (!(mode & SOLVER_DISABLE_VELOCITY_DEPENDENT_FRICTION_DIRECTION) && lateral > SIMD_EPSILON) {
                cp.m_lateralFrictionDir1 *= 1.f / btSqrt(lateral);
                anisotropic(cp.m_lateralFrictionDir1);
                friction(cp.m_lateralFrictionDir1, 0, 0);
                if (twoDirections) {
                    cp.m_lateralFrictionDir2 = cp.m_lateralFrictionDir1.cross(cp.m_normalWorldOnB);
                    cp.m_lateralFrictionDir2.normalize();
                    anisotropic(cp.m_lateralFrictionDir2);
                    friction(cp.m_lateralFrictionDir2, 0, 0);
                }
            } else {
                btPlaneSpace1(cp.m_normalWorldOnB, cp.m_lateralFrictionDir1, cp.m_lateralFrictionDir2);
                anisotropic(cp.m_lateralFrictionDir1);
                friction(cp.m_lateralFrictionDir1, 0, 0);
                if (twoDirections) {
                    anisotropic(cp.m_lateralFrictionDir2);
                    friction(cp.m_lateralFrictionDir2, 0, 0);
                }
                if (twoDirections && (mode & SOLVER_DISABLE_VELOCITY_DEPENDENT_FRICTION_DIRECTION))
                    cp.m_contactPointFlags |= BT_CONTACT_FLAG_LATERAL_FRICTION_INITIALIZED;
            }
        } else {
            friction(cp.m_lateralFrictionDir1, cp.m_contactMotion1, cp.m_frictionCFM);
            if (twoDirections) friction(cp.m_lateralFrictionDir2, cp.m_contactMotion2, cp.m_frictionCFM);
        }
        m_tmpSolverContactFrictionConstraintPool[c.m_frictionIndex].m_appliedImpulse = 0.f;
        if (twoDirections) m_tmpSolverContactFrictionConstraintPool[c.m_frictionIndex + 1].m_appliedImpulse = 0.f;
    }
}

void ContactSolver::convertContacts(btPersistentManifold** manifolds, int numManifolds, const btContactSolverInfo& info) {
    for (int i = 0; i < numManifolds; ++i) ConvertManifold(manifolds[i], info);
}

btScalar ContactSolver::solveSingleIteration(int iteration, btCollisionObject** bodies, int numBodies,
                                             btPersistentManifold** manifolds, int numManifolds,
                                             btTypedConstraint** constraints, int numConstraints,
                                             const btContactSolverInfo& info, btIDebugDraw* debugDrawer) {
    // Orders drawn at random and interleaved friction are Bullet's to do; this world asks for neither.
    if (info.m_solverMode & (SOLVER_RANDMIZE_ORDER | SOLVER_INTERLEAVE_CONTACT_AND_FRICTION_CONSTRAINTS))
        return btSequentialImpulseConstraintSolver::solveSingleIteration(
            iteration, bodies, numBodies, manifolds, numManifolds, constraints, numConstraints, info, debugDrawer);
    btScalar residual = 0.f;
    const auto keep = [&residual](btScalar r) { residual = btMax(residual, r * r); };
    btSolverBody* pool = m_tmpSolverBodyPool.size() ? &m_tmpSolverBodyPool[0] : nullptr;
    const auto row = [&pool](const btSolverConstraint& c) -> std::pair<btSolverBody&, btSolverBody&> {
        return {pool[c.m_solverBodyIdA], pool[c.m_solverBodyIdB]};
    };

    for (int j = 0; j < m_tmpSolverNonContactConstraintPool.size(); ++j) {
        btSolverConstraint& c = m_tmpSolverNonContactConstraintPool[m_orderNonContactConstraintPool[j]];
        if (iteration < c.m_overrideNumSolverIterations) {
            auto [a, b] = row(c);
            keep(Row<false, false>(a, b, c));
        }
    }
    if (iteration >= info.m_numIterations) return residual;

    for (int j = 0; j < numConstraints; ++j) {
        if (!constraints[j]->isEnabled()) continue;
        const int idA = getOrInitSolverBody(constraints[j]->getRigidBodyA(), info.m_timeStep);
        const int idB = getOrInitSolverBody(constraints[j]->getRigidBodyB(), info.m_timeStep);
        constraints[j]->solveConstraintObsolete(m_tmpSolverBodyPool[idA], m_tmpSolverBodyPool[idB], info.m_timeStep);
    }
    if (m_tmpSolverBodyPool.size()) pool = &m_tmpSolverBodyPool[0];  // the calls above may have added bodies

    const int contacts = m_tmpSolverContactConstraintPool.size();
    for (int j = 0; j < contacts; ++j) {
        const btSolverConstraint& c = m_tmpSolverContactConstraintPool[m_orderTmpConstraintPool[j]];
        auto [a, b] = row(c);
        keep(Row<false, true>(a, b, c));
    }
    const int frictions = m_tmpSolverContactFrictionConstraintPool.size();
    for (int j = 0; j < frictions; ++j) {
        btSolverConstraint& c = m_tmpSolverContactFrictionConstraintPool[m_orderFrictionConstraintPool[j]];
        const btScalar total = m_tmpSolverContactConstraintPool[c.m_frictionIndex].m_appliedImpulse;
        if (total > btScalar(0)) {
            c.m_lowerLimit = -(c.m_friction * total);
            c.m_upperLimit = c.m_friction * total;
            auto [a, b] = row(c);
            keep(Row<false, false>(a, b, c));
        }
    }
    const int rolling = m_tmpSolverContactRollingFrictionConstraintPool.size();
    const int solverBodies = m_tmpSolverBodyPool.size();
    if (rolling) {
        mLinearZeros.resize(2 * static_cast<std::size_t>(solverBodies));
        for (int i = 0; i < solverBodies; ++i) LinearZeros(pool[i], mLinearZeros[i], mLinearZeros[solverBodies + i]);
    }
    btScalar* zeroA = mLinearZeros.data();
    btScalar* zeroB = zeroA + solverBodies;
    for (int j = 0; j < rolling; ++j) {
        btSolverConstraint& c = m_tmpSolverContactRollingFrictionConstraintPool[j];
        const btScalar total = m_tmpSolverContactConstraintPool[c.m_frictionIndex].m_appliedImpulse;
        if (total > btScalar(0)) {
            btScalar magnitude = c.m_friction * total;
            if (magnitude > c.m_friction) magnitude = c.m_friction;
            c.m_lowerLimit = -magnitude;
            c.m_upperLimit = magnitude;
            auto [a, b] = row(c);
            keep(TorsionalRow(a, b, c, zeroA, zeroB));
        }
    }
    return residual;
}

void ContactSolver::solveGroupCacheFriendlySplitImpulseIterations(btCollisionObject**, int, btPersistentManifold**,
                                                                  int, btTypedConstraint**, int,
                                                                  const btContactSolverInfo& info, btIDebugDraw*) {
    if (!info.m_splitImpulse) return;
    btSolverBody* pool = m_tmpSolverBodyPool.size() ? &m_tmpSolverBodyPool[0] : nullptr;
    const int contacts = m_tmpSolverContactConstraintPool.size();
    for (int iteration = 0; iteration < info.m_numIterations; ++iteration) {
        btScalar residual = 0.f;
        for (int j = 0; j < contacts; ++j) {
            const btSolverConstraint& c = m_tmpSolverContactConstraintPool[m_orderTmpConstraintPool[j]];
            // A row with nothing to push out leaves the bodies alone; its residual is Bullet's all the same.
            const btScalar r = c.m_rhsPenetration
                                   ? Row<true, true>(pool[c.m_solverBodyIdA], pool[c.m_solverBodyIdB], c)
                                   : static_cast<float>(0.f * (1. / c.m_jacDiagABInv));
            residual = btMax(residual, r * r);
        }
        if (residual <= info.m_leastSquaresResidualThreshold || iteration >= info.m_numIterations - 1) break;
    }
}


}  // namespace eng::detail
