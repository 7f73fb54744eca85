// The constraint solver's contact set-up and passes in line. The system's Bullet is built without SIMD and
// calls each row through a function pointer (a call per row, hundreds of thousands a match), and sets up each
// contact through a chain of calls per row; here the same scalar arithmetic is written into the loops. Every
// product and sum is Bullet's, in the same order, so the results are the same bit for bit and so are the
// trajectories. The set-up writes its contact, friction and torsional rows as loop rows, laid out for the
// passes: a side against the fixed body has its term formed once, a moving side's normal comes scaled by its
// inverse mass, unit factors are not multiplied in, and bodies and contact rows are found by byte offset. Only
// what Bullet's finish reads goes into its pools. An SSE2 row was measured too (twice): a few fewer
// instructions but slower, since each row waits on the one before it and the lane shuffles lengthen that wait.
#include "platform/physics/detail/PhysicsProxy.h"

#include <cmath>
#include <cstring>

namespace eng::detail {

namespace {

// Adds `deltaImpulse` to a row's applied impulse, clamped to [lower, upper] (only below when `kLowerOnly`),
// leaving in `deltaImpulse` what was really added: Bullet's clamp, operation for operation.
template <bool kLowerOnly>
[[gnu::always_inline]] inline void Clamp(btScalar& applied, btScalar& deltaImpulse, btScalar lower, btScalar upper) {
    const btScalar sum = applied + deltaImpulse;
    if (sum < lower) {
        deltaImpulse = lower - applied;
        applied = lower;
    } else if (!kLowerOnly && sum > upper) {
        deltaImpulse = upper - applied;
        applied = upper;
    } else {
        applied = sum;
    }
}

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
    Clamp<kLowerOnly>(applied, deltaImpulse, c.m_lowerLimit, c.m_upperLimit);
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

inline void Anisotropic(btCollisionObject* o, btVector3& direction, int mode) {
    if (o->hasAnisotropicFriction(mode)) {
        const btVector3 local = direction * o->getWorldTransform().getBasis();
        direction = o->getWorldTransform().getBasis() * (local * o->getAnisotropicFriction());
    }
}

using LoopRow = ContactSolver::LoopRow;
using Sides = ContactSolver::Sides;

// The contact row of one point; Bullet's own set-up of a contact constraint, operation for operation.
void SetUpContactRow(LoopRow& c, btSolverBody& bodyA, btSolverBody& bodyB, btManifoldPoint& cp,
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

inline bool UnitFactors(const btSolverBody& body) {
    const btVector3 ones(1, 1, 1);
    return body.m_linearFactor == ones && body.m_angularFactor == ones;
}

inline Sides SidesOf(const btSolverBody& a, const btSolverBody& b) {
    return {a.m_originalBody != nullptr, b.m_originalBody != nullptr, UnitFactors(a), UnitFactors(b)};
}

// What the passes keep of a finished row. No row changes the velocities (nor the push and turn velocities, all
// zero like them) of a body without a Bullet body, the fixed one, so a side against it has the same term in
// every pass.
template <bool kLinear>
[[gnu::always_inline]] inline void Derive(LoopRow& r, const Sides& sides, const btSolverBody& a, const btSolverBody& b) {
    r.offsetA = r.m_solverBodyIdA * static_cast<int>(sizeof(btSolverBody));
    r.offsetB = r.m_solverBodyIdB * static_cast<int>(sizeof(btSolverBody));
    r.movesA = sides.movesA;
    r.movesB = sides.movesB;
    r.unitA = sides.unitA;
    r.unitB = sides.unitB;
    if (sides.movesA) {
        if (kLinear) r.linearA = r.m_contactNormal1 * a.m_invMass;
        r.termA = 0.f;
    } else {
        r.termA = (r.m_contactNormal1.dot(a.m_deltaLinearVelocity) +
                   r.m_relpos1CrossNormal.dot(a.m_deltaAngularVelocity)) * r.m_jacDiagABInv;
    }
    if (sides.movesB) {
        if (kLinear) r.linearB = r.m_contactNormal2 * b.m_invMass;
        r.termB = 0.f;
    } else {
        r.termB = (r.m_contactNormal2.dot(b.m_deltaLinearVelocity) +
                   r.m_relpos2CrossNormal.dot(b.m_deltaAngularVelocity)) * r.m_jacDiagABInv;
    }
    r.inverseJac = 1. / r.m_jacDiagABInv;
}

// Places kept in bytes: the solver body's size is not a power of two, and an index would cost a multiply.
template <class T>
[[gnu::always_inline]] inline T& At(T* base, int offset) {
    return *reinterpret_cast<T*>(reinterpret_cast<char*>(base) + offset);
}
template <class T>
[[gnu::always_inline]] inline const T& At(const T* base, int offset) {
    return *reinterpret_cast<const T*>(reinterpret_cast<const char*>(base) + offset);
}

// A moving side's share of an impulse: linear += normal * invMass * impulse * linearFactor and
// angular += angularComponent * (impulse * angularFactor), Bullet's products in Bullet's order; a factor of 1
// leaves a product as it is, so with unit factors those products are left out.
[[gnu::always_inline]] inline void Push(btVector3& linear, btVector3& angular, const btSolverBody& body,
                                        const btVector3& scaledNormal, const btVector3& component, bool unit,
                                        btScalar deltaImpulse) {
    if (unit) {
        linear += scaledNormal * deltaImpulse;
        angular += component * deltaImpulse;
    } else {
        linear += scaledNormal * deltaImpulse * body.m_linearFactor;
        angular += component * (deltaImpulse * body.m_angularFactor);
    }
}

// Bullet's scalar row on a loop row, against the bodies' velocity deltas or (`kPush`) their push and turn
// velocities, clamped to [lower, upper] (only below when `kLowerOnly`); returns its residual.
template <bool kPush, bool kLowerOnly>
[[gnu::always_inline]] inline btScalar SolveRow(btSolverBody* pool, LoopRow& c) {
    btSolverBody& a = At(pool, c.offsetA);
    btSolverBody& b = At(pool, c.offsetB);
    btVector3& linA = kPush ? a.m_pushVelocity : a.m_deltaLinearVelocity;
    btVector3& angA = kPush ? a.m_turnVelocity : a.m_deltaAngularVelocity;
    btVector3& linB = kPush ? b.m_pushVelocity : b.m_deltaLinearVelocity;
    btVector3& angB = kPush ? b.m_turnVelocity : b.m_deltaAngularVelocity;
    btScalar& applied = kPush ? c.m_appliedPushImpulse : c.m_appliedImpulse;
    const btScalar rhs = kPush ? c.m_rhsPenetration : c.m_rhs;

    btScalar deltaImpulse = rhs - applied * c.m_cfm;
    deltaImpulse -= c.movesA
                        ? (c.m_contactNormal1.dot(linA) + c.m_relpos1CrossNormal.dot(angA)) * c.m_jacDiagABInv
                        : c.termA;
    deltaImpulse -= c.movesB
                        ? (c.m_contactNormal2.dot(linB) + c.m_relpos2CrossNormal.dot(angB)) * c.m_jacDiagABInv
                        : c.termB;
    Clamp<kLowerOnly>(applied, deltaImpulse, c.m_lowerLimit, c.m_upperLimit);
    if (c.movesA) Push(linA, angA, a, c.linearA, c.m_angularComponentA, c.unitA, deltaImpulse);
    if (c.movesB) Push(linB, angB, b, c.linearB, c.m_angularComponentB, c.unitB, deltaImpulse);
    return static_cast<btScalar>(deltaImpulse * c.inverseJac);
}

// A rolling or spinning row: its linear parts are Bullet's zero vectors, (+0, +0, +0) for body A and
// (-0, -0, -0) for body B, so their products with the linear velocity deltas are signed zeros (or NaN), given
// here per body as `zeroA` and `zeroB`, worked out once a pass. The impulse adds only signed zeros to the linear
// deltas, which cannot change them while the impulse is finite: a delta starts at +0 and only ever has terms
// added, so it is never -0, and anything but -0 stays as it is when a zero is added. A non-finite impulse
// makes the full update and refreshes the two bodies' zeros.
inline btScalar SolveTorsional(btSolverBody* pool, LoopRow& c, btScalar* zeroA, btScalar* zeroB) {
    btSolverBody& a = At(pool, c.offsetA);
    btSolverBody& b = At(pool, c.offsetB);
    btScalar deltaImpulse = c.m_rhs - c.m_appliedImpulse * c.m_cfm;
    deltaImpulse -= c.movesA ? (zeroA[c.m_solverBodyIdA] + c.m_relpos1CrossNormal.dot(a.m_deltaAngularVelocity)) *
                                   c.m_jacDiagABInv
                             : c.termA;
    deltaImpulse -= c.movesB ? (zeroB[c.m_solverBodyIdB] + c.m_relpos2CrossNormal.dot(b.m_deltaAngularVelocity)) *
                                   c.m_jacDiagABInv
                             : c.termB;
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
    if (c.movesA) {
        if (finite) {
            a.m_deltaAngularVelocity += c.unitA ? c.m_angularComponentA * deltaImpulse
                                                : c.m_angularComponentA * (deltaImpulse * a.m_angularFactor);
        } else {
            Push(a.m_deltaLinearVelocity, a.m_deltaAngularVelocity, a, c.m_contactNormal1 * a.m_invMass,
                 c.m_angularComponentA, c.unitA, deltaImpulse);
            LinearZeros(a, zeroA[c.m_solverBodyIdA], zeroB[c.m_solverBodyIdA]);
        }
    }
    if (c.movesB) {
        if (finite) {
            b.m_deltaAngularVelocity += c.unitB ? c.m_angularComponentB * deltaImpulse
                                                : c.m_angularComponentB * (deltaImpulse * b.m_angularFactor);
        } else {
            Push(b.m_deltaLinearVelocity, b.m_deltaAngularVelocity, b, c.m_contactNormal2 * b.m_invMass,
                 c.m_angularComponentB, c.unitB, deltaImpulse);
            LinearZeros(b, zeroA[c.m_solverBodyIdB], zeroB[c.m_solverBodyIdB]);
        }
    }
    return static_cast<btScalar>(deltaImpulse * c.inverseJac);
}

}  // namespace

// Rolling and spinning friction: a row that only turns the bodies about `axis`. Its linear parts are zero vectors,
// so their products with the bodies' velocities, `linearA` and `linearB`, are the same for every such row of a
// manifold and are formed once (see LinearVelocityZeros). In line: three calls a point.
[[gnu::always_inline]] inline void ContactSolver::AddTorsionalRow(const btVector3& axis, int idA, int idB,
                                                                   int contactIndex, btScalar friction,
                                                                   btScalar linearA, btScalar linearB,
                                                                   const Sides& sides) {
    LoopRow& c = mTorsionalRows.emplace_back();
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
    c.m_rhsPenetration = 0.f;
    c.contactOffset = contactIndex * static_cast<int>(sizeof(LoopRow));
    Derive<false>(c, sides, bodyA, bodyB);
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
                                   const btContactSolverInfo& info, btScalar desiredVelocity, btScalar cfmSlip,
                                   const Sides& sides) {
    LoopRow& c = mFrictionRows.emplace_back();
    const btSolverBody& bodyA = m_tmpSolverBodyPool[idA];
    const btSolverBody& bodyB = m_tmpSolverBodyPool[idB];
    const btRigidBody* rb0 = bodyA.m_originalBody;
    const btRigidBody* rb1 = bodyB.m_originalBody;
    const btVector3 zero(0, 0, 0);
    c.m_frictionIndex = contactIndex;
    c.m_solverBodyIdA = idA;
    c.m_solverBodyIdB = idB;
    c.m_friction = cp.m_combinedFriction;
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
    c.contactOffset = contactIndex * static_cast<int>(sizeof(LoopRow));
    Derive<true>(c, sides, bodyA, bodyB);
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
    const Sides sides = SidesOf(bodyA, bodyB);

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
        const int contactIndex = static_cast<int>(mContactRows.size());
        // Bullet's row keeps what the finish writes back to the point; the passes work on the loop row.
        btSolverConstraint& kept = m_tmpSolverContactConstraintPool.expandNonInitializing();
        kept.m_solverBodyIdA = idA;
        kept.m_solverBodyIdB = idB;
        kept.m_originalContactPoint = &cp;
        kept.m_frictionIndex = static_cast<int>(mFrictionRows.size());
        LoopRow& c = mContactRows.emplace_back();
        c.m_solverBodyIdA = idA;
        c.m_solverBodyIdB = idB;
        const btVector3 relA = cp.getPositionWorldOnA() - obj0->getWorldTransform().getOrigin();
        const btVector3 relB = cp.getPositionWorldOnB() - obj1->getWorldTransform().getOrigin();
        btVector3 velA, velB;
        bodyA.getVelocityInLocalPointNoDelta(relA, velA);
        bodyB.getVelocityInLocalPointNoDelta(relB, velB);
        const btVector3 vel = velA - velB;
        const btScalar relVel = cp.m_normalWorldOnB.dot(vel);
        SetUpContactRow(c, bodyA, bodyB, cp, info, relA, relB);
        Derive<true>(c, sides, bodyA, bodyB);
        const btScalar relaxation = info.m_sor;
        c.m_frictionIndex = kept.m_frictionIndex;

        if (cp.m_combinedRollingFriction > 0.f) {
            std::vector<LoopRow>& rows = mTorsionalRows;
            const int first = static_cast<int>(rows.size());
            if (shared.count && SameBits(shared.normal, cp.m_normalWorldOnB) &&
                SameBits(shared.rolling, cp.m_combinedRollingFriction) &&
                SameBits(shared.spinning, cp.m_combinedSpinningFriction)) {
                // Rows about the same axes between the same bodies, whose velocities the set-up leaves alone:
                // the last point's rows to the bit, bound to this point's contact.
                for (int r = 0; r < shared.count; ++r) {
                    rows.emplace_back();
                    LoopRow& row = rows.back();
                    row = rows[static_cast<std::size_t>(shared.first + r)];
                    row.m_frictionIndex = contactIndex;
                    row.contactOffset = contactIndex * static_cast<int>(sizeof(LoopRow));
                }
            } else {
                if (!linearReady) LinearVelocityZeros(bodyA, bodyB, linearA, linearB);
                linearReady = true;
                AddTorsionalRow(cp.m_normalWorldOnB, idA, idB, contactIndex, cp.m_combinedSpinningFriction, linearA,
                                linearB, sides);
                btVector3 axis0, axis1;
                btPlaneSpace1(cp.m_normalWorldOnB, axis0, axis1);
                axis0.normalize();
                axis1.normalize();
                Anisotropic(obj0, axis0, btCollisionObject::CF_ANISOTROPIC_ROLLING_FRICTION);
                Anisotropic(obj1, axis0, btCollisionObject::CF_ANISOTROPIC_ROLLING_FRICTION);
                Anisotropic(obj0, axis1, btCollisionObject::CF_ANISOTROPIC_ROLLING_FRICTION);
                Anisotropic(obj1, axis1, btCollisionObject::CF_ANISOTROPIC_ROLLING_FRICTION);
                if (axis0.length() > 0.001)
                    AddTorsionalRow(axis0, idA, idB, contactIndex, cp.m_combinedRollingFriction, linearA, linearB,
                                    sides);
                if (axis1.length() > 0.001)
                    AddTorsionalRow(axis1, idA, idB, contactIndex, cp.m_combinedRollingFriction, linearA, linearB,
                                    sides);
            }
            shared = {cp.m_normalWorldOnB, cp.m_combinedRollingFriction, cp.m_combinedSpinningFriction, first,
                      static_cast<int>(rows.size()) - first};
        } else {
            shared.count = 0;
        }

        const auto friction = [&](btVector3& axis, btScalar desiredVelocity, btScalar cfmSlip) __attribute__((always_inline)) {
            AddFrictionRow(axis, idA, idB, contactIndex, cp, relA, relB, relaxation, info, desiredVelocity, cfmSlip,
                           sides);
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
        mFrictionRows[static_cast<std::size_t>(c.m_frictionIndex)].m_appliedImpulse = 0.f;
        if (twoDirections) mFrictionRows[static_cast<std::size_t>(c.m_frictionIndex) + 1].m_appliedImpulse = 0.f;
    }
}

namespace {

// Orders drawn at random and interleaved friction are Bullet's to do; this world asks for neither.
inline bool BulletsOrder(const btContactSolverInfo& info) {
    return (info.m_solverMode & (SOLVER_RANDMIZE_ORDER | SOLVER_INTERLEAVE_CONTACT_AND_FRICTION_CONSTRAINTS)) != 0;
}

void Gather(std::vector<LoopRow>& rows, const btConstraintArray& pool, const btSolverBody* bodies, bool bounded) {
    rows.resize(static_cast<std::size_t>(pool.size()));
    for (int j = 0; j < pool.size(); ++j) {
        const btSolverConstraint& c = pool[j];
        LoopRow& r = rows[static_cast<std::size_t>(j)];
        r.m_relpos1CrossNormal = c.m_relpos1CrossNormal;
        r.m_contactNormal1 = c.m_contactNormal1;
        r.m_relpos2CrossNormal = c.m_relpos2CrossNormal;
        r.m_contactNormal2 = c.m_contactNormal2;
        r.m_angularComponentA = c.m_angularComponentA;
        r.m_angularComponentB = c.m_angularComponentB;
        r.m_appliedPushImpulse = c.m_appliedPushImpulse;
        r.m_appliedImpulse = c.m_appliedImpulse;
        r.m_friction = c.m_friction;
        r.m_jacDiagABInv = c.m_jacDiagABInv;
        r.m_rhs = c.m_rhs;
        r.m_cfm = c.m_cfm;
        r.m_lowerLimit = c.m_lowerLimit;
        r.m_upperLimit = c.m_upperLimit;
        r.m_rhsPenetration = c.m_rhsPenetration;
        r.m_frictionIndex = c.m_frictionIndex;
        r.m_solverBodyIdA = c.m_solverBodyIdA;
        r.m_solverBodyIdB = c.m_solverBodyIdB;
        const btSolverBody& a = bodies[c.m_solverBodyIdA];
        const btSolverBody& b = bodies[c.m_solverBodyIdB];
        Derive<true>(r, SidesOf(a, b), a, b);
        if (bounded) r.contactOffset = c.m_frictionIndex * static_cast<int>(sizeof(LoopRow));
    }
}

void Scatter(btConstraintArray& pool, const std::vector<LoopRow>& rows) {
    for (std::size_t j = 0; j < rows.size(); ++j) {
        btSolverConstraint& c = pool[static_cast<int>(j)];
        c.m_appliedImpulse = rows[j].m_appliedImpulse;
        c.m_appliedPushImpulse = rows[j].m_appliedPushImpulse;
        c.m_lowerLimit = rows[j].m_lowerLimit;
        c.m_upperLimit = rows[j].m_upperLimit;
    }
}

}  // namespace

void ContactSolver::convertContacts(btPersistentManifold** manifolds, int numManifolds, const btContactSolverInfo& info) {
    mContactRows.clear();
    mFrictionRows.clear();
    mTorsionalRows.clear();
    mOwnRows = false;
    if (BulletsOrder(info)) {
        btSequentialImpulseConstraintSolver::convertContacts(manifolds, numManifolds, info);
        return;
    }
    for (int i = 0; i < numManifolds; ++i) ConvertManifold(manifolds[i], info);
    mOwnRows = true;
}

// Rows put in Bullet's pools some other way.
void ContactSolver::GatherRows() {
    const btSolverBody* pool = m_tmpSolverBodyPool.size() ? &m_tmpSolverBodyPool[0] : nullptr;
    Gather(mContactRows, m_tmpSolverContactConstraintPool, pool, false);
    Gather(mFrictionRows, m_tmpSolverContactFrictionConstraintPool, pool, true);
    Gather(mTorsionalRows, m_tmpSolverContactRollingFrictionConstraintPool, pool, true);
    mOwnRows = true;
}

// The impulses back into Bullet's rows, from where its finish writes them to the contact points. Of the set-up's
// own friction and torsional rows Bullet keeps only the friction rows' impulses.
void ContactSolver::ScatterRows() {
    Scatter(m_tmpSolverContactConstraintPool, mContactRows);
    m_tmpSolverContactFrictionConstraintPool.resizeNoInitialize(static_cast<int>(mFrictionRows.size()));
    Scatter(m_tmpSolverContactFrictionConstraintPool, mFrictionRows);
    if (m_tmpSolverContactRollingFrictionConstraintPool.size() == static_cast<int>(mTorsionalRows.size()))
        Scatter(m_tmpSolverContactRollingFrictionConstraintPool, mTorsionalRows);
}

// One velocity pass. The rows go in pool order: the set-up orders them so, and only a random order (left to
// Bullet) differs.
btScalar ContactSolver::VelocityPass(int iteration, btTypedConstraint** constraints, int numConstraints,
                                     const btContactSolverInfo& info) {
    btScalar residual = 0.f;
    const auto keep = [&residual](btScalar r) { residual = btMax(residual, r * r); };
    btSolverBody* pool = m_tmpSolverBodyPool.size() ? &m_tmpSolverBodyPool[0] : nullptr;

    for (int j = 0; j < m_tmpSolverNonContactConstraintPool.size(); ++j) {
        btSolverConstraint& c = m_tmpSolverNonContactConstraintPool[m_orderNonContactConstraintPool[j]];
        if (iteration < c.m_overrideNumSolverIterations)
            keep(Row<false, false>(pool[c.m_solverBodyIdA], pool[c.m_solverBodyIdB], c));
    }
    if (iteration >= info.m_numIterations) return residual;

    for (int j = 0; j < numConstraints; ++j) {
        if (!constraints[j]->isEnabled()) continue;
        const int idA = getOrInitSolverBody(constraints[j]->getRigidBodyA(), info.m_timeStep);
        const int idB = getOrInitSolverBody(constraints[j]->getRigidBodyB(), info.m_timeStep);
        constraints[j]->solveConstraintObsolete(m_tmpSolverBodyPool[idA], m_tmpSolverBodyPool[idB], info.m_timeStep);
    }
    if (m_tmpSolverBodyPool.size()) pool = &m_tmpSolverBodyPool[0];  // the calls above may have added bodies

    const LoopRow* contacts = mContactRows.data();
    for (LoopRow& c : mContactRows) keep(SolveRow<false, true>(pool, c));
    for (LoopRow& c : mFrictionRows) {
        const btScalar total = At(contacts, c.contactOffset).m_appliedImpulse;
        if (total > btScalar(0)) {
            c.m_lowerLimit = -(c.m_friction * total);
            c.m_upperLimit = c.m_friction * total;
            keep(SolveRow<false, false>(pool, c));
        }
    }
    if (mTorsionalRows.empty()) return residual;
    const int solverBodies = m_tmpSolverBodyPool.size();
    mLinearZeros.resize(2 * static_cast<std::size_t>(solverBodies));
    for (int i = 0; i < solverBodies; ++i) LinearZeros(pool[i], mLinearZeros[i], mLinearZeros[solverBodies + i]);
    btScalar* zeroA = mLinearZeros.data();
    btScalar* zeroB = zeroA + solverBodies;
    for (LoopRow& c : mTorsionalRows) {
        const btScalar total = At(contacts, c.contactOffset).m_appliedImpulse;
        if (total > btScalar(0)) {
            btScalar magnitude = c.m_friction * total;
            if (magnitude > c.m_friction) magnitude = c.m_friction;
            c.m_lowerLimit = -magnitude;
            c.m_upperLimit = magnitude;
            keep(SolveTorsional(pool, c, zeroA, zeroB));
        }
    }
    return residual;
}

btScalar ContactSolver::solveSingleIteration(int iteration, btCollisionObject** bodies, int numBodies,
                                             btPersistentManifold** manifolds, int numManifolds,
                                             btTypedConstraint** constraints, int numConstraints,
                                             const btContactSolverInfo& info, btIDebugDraw* debugDrawer) {
    if (BulletsOrder(info))
        return btSequentialImpulseConstraintSolver::solveSingleIteration(
            iteration, bodies, numBodies, manifolds, numManifolds, constraints, numConstraints, info, debugDrawer);
    if (!mOwnRows) GatherRows();
    const btScalar residual = VelocityPass(iteration, constraints, numConstraints, info);
    ScatterRows();
    return residual;
}

// Bullet's penetration and velocity passes over the loop rows, their impulses handed back at the end.
btScalar ContactSolver::solveGroupCacheFriendlyIterations(btCollisionObject** bodies, int numBodies,
                                                          btPersistentManifold** manifolds, int numManifolds,
                                                          btTypedConstraint** constraints, int numConstraints,
                                                          const btContactSolverInfo& info, btIDebugDraw* debugDrawer) {
    if (BulletsOrder(info))
        return btSequentialImpulseConstraintSolver::solveGroupCacheFriendlyIterations(
            bodies, numBodies, manifolds, numManifolds, constraints, numConstraints, info, debugDrawer);
    if (!mOwnRows) GatherRows();
    solveGroupCacheFriendlySplitImpulseIterations(bodies, numBodies, manifolds, numManifolds, constraints,
                                                  numConstraints, info, debugDrawer);
    const int maxIterations = btMax(m_maxOverrideNumSolverIterations, info.m_numIterations);
    for (int iteration = 0; iteration < maxIterations; ++iteration) {
        m_leastSquaresResidual = VelocityPass(iteration, constraints, numConstraints, info);
        if (m_leastSquaresResidual <= info.m_leastSquaresResidualThreshold || iteration >= maxIterations - 1) {
            m_analyticsData.m_numSolverCalls++;
            m_analyticsData.m_numIterationsUsed = iteration + 1;
            m_analyticsData.m_islandId = numBodies > 0 ? bodies[0]->getCompanionId() : -2;
            m_analyticsData.m_numBodies = numBodies;
            m_analyticsData.m_numContactManifolds = numManifolds;
            m_analyticsData.m_remainingLeastSquaresResidual = m_leastSquaresResidual;
            break;
        }
    }
    ScatterRows();
    return 0.f;
}

void ContactSolver::solveGroupCacheFriendlySplitImpulseIterations(btCollisionObject** bodies, int numBodies,
                                                                  btPersistentManifold** manifolds, int numManifolds,
                                                                  btTypedConstraint** constraints, int numConstraints,
                                                                  const btContactSolverInfo& info,
                                                                  btIDebugDraw* debugDrawer) {
    if (!info.m_splitImpulse) return;
    if (!mOwnRows) {
        btSequentialImpulseConstraintSolver::solveGroupCacheFriendlySplitImpulseIterations(
            bodies, numBodies, manifolds, numManifolds, constraints, numConstraints, info, debugDrawer);
        return;
    }
    btSolverBody* pool = m_tmpSolverBodyPool.size() ? &m_tmpSolverBodyPool[0] : nullptr;
    for (int iteration = 0; iteration < info.m_numIterations; ++iteration) {
        btScalar residual = 0.f;
        for (LoopRow& c : mContactRows) {
            // A row with nothing to push out leaves the bodies alone; its residual is Bullet's all the same.
            const btScalar r =
                c.m_rhsPenetration ? SolveRow<true, true>(pool, c) : static_cast<float>(0.f * c.inverseJac);
            residual = btMax(residual, r * r);
        }
        if (residual <= info.m_leastSquaresResidualThreshold || iteration >= info.m_numIterations - 1) break;
    }
}

btScalar ContactSolver::solveGroupCacheFriendlyFinish(btCollisionObject** bodies, int numBodies,
                                                      const btContactSolverInfo& info) {
    mOwnRows = false;
    return btSequentialImpulseConstraintSolver::solveGroupCacheFriendlyFinish(bodies, numBodies, info);
}

}  // namespace eng::detail
