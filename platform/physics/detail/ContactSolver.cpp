// The constraint solver's passes with the row update written out in SSE2. The system's Bullet is built without
// SIMD, so each row went through a function pointer into scalar code; here the rows are solved in line. Every
// product and sum is the one Bullet's scalar row does, in the same order (no fused multiply-adds on this
// target), so the results are the same bit for bit and so are the trajectories.
#include "platform/physics/detail/PhysicsProxy.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace eng::detail {

#if defined(__SSE2__)
namespace {

// Lanes x, y and z; Bullet's scalar vectors never touch w. Its vectors are not 16-byte aligned in this build
// (without SIMD its alignment macros are empty), hence the unaligned loads.
inline __m128 Xyz(__m128 v) {
    const __m128 mask = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    return _mm_and_ps(v, mask);
}
inline __m128 Load(const btVector3& v) { return _mm_loadu_ps(v.m_floats); }
inline void Store(btVector3& v, __m128 x) { _mm_storeu_ps(v.m_floats, x); }

// The four dot products a row needs (its normals and arms against both bodies' velocities), each summed
// x + y, then + z, as btVector3::dot does.
inline __m128 Dots(__m128 a0, __m128 b0, __m128 a1, __m128 b1, __m128 a2, __m128 b2, __m128 a3, __m128 b3) {
    __m128 p0 = _mm_mul_ps(a0, b0), p1 = _mm_mul_ps(a1, b1), p2 = _mm_mul_ps(a2, b2), p3 = _mm_mul_ps(a3, b3);
    _MM_TRANSPOSE4_PS(p0, p1, p2, p3);
    return _mm_add_ps(_mm_add_ps(p0, p1), p2);
}

inline float Lane(__m128 v, int i) {
    alignas(16) float f[4];
    _mm_store_ps(f, v);
    return f[i];
}

// Bullet's body update: linear += ((normal * invMass) * impulse) * linearFactor,
// angular += angularComponent * (impulse * angularFactor).
inline void Apply(btVector3& linear, btVector3& angular, const btSolverBody& body, const btVector3& normal,
                  const btVector3& angularComponent, float impulse) {
    if (!body.m_originalBody) return;
    const __m128 m = _mm_set1_ps(impulse);
    const __m128 lin = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(Load(normal), Load(body.m_invMass)), m), Load(body.m_linearFactor));
    const __m128 ang = _mm_mul_ps(Load(angularComponent), _mm_mul_ps(m, Load(body.m_angularFactor)));
    Store(linear, _mm_add_ps(Load(linear), Xyz(lin)));
    Store(angular, _mm_add_ps(Load(angular), Xyz(ang)));
}

// One row against the bodies' velocity deltas (or, for the penetration pass, their push and turn velocities),
// clamped to [lower, upper] (upper ignored when `lowerOnly`). Returns the row's residual as Bullet computes it.
template <bool kPush, bool kLowerOnly>
inline float Row(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c) {
    btVector3& linA = kPush ? a.m_pushVelocity : a.m_deltaLinearVelocity;
    btVector3& angA = kPush ? a.m_turnVelocity : a.m_deltaAngularVelocity;
    btVector3& linB = kPush ? b.m_pushVelocity : b.m_deltaLinearVelocity;
    btVector3& angB = kPush ? b.m_turnVelocity : b.m_deltaAngularVelocity;
    btScalar& applied = kPush ? c.m_appliedPushImpulse : c.m_appliedImpulse;
    const btScalar rhs = kPush ? c.m_rhsPenetration : c.m_rhs;

    btScalar deltaImpulse = rhs - applied * c.m_cfm;
    const __m128 d = Dots(Load(c.m_contactNormal1), Load(linA), Load(c.m_relpos1CrossNormal), Load(angA),
                          Load(c.m_contactNormal2), Load(linB), Load(c.m_relpos2CrossNormal), Load(angB));
    const btScalar deltaVel1Dotn = Lane(d, 0) + Lane(d, 1);
    const btScalar deltaVel2Dotn = Lane(d, 2) + Lane(d, 3);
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
    Apply(linA, angA, a, c.m_contactNormal1, c.m_angularComponentA, deltaImpulse);
    Apply(linB, angB, b, c.m_contactNormal2, c.m_angularComponentB, deltaImpulse);
    return static_cast<float>(deltaImpulse * (1. / c.m_jacDiagABInv));
}

}  // namespace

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
    btSolverBody* pool = &m_tmpSolverBodyPool[0];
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
    pool = &m_tmpSolverBodyPool[0];  // the calls above may have added bodies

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
    for (int j = 0; j < rolling; ++j) {
        btSolverConstraint& c = m_tmpSolverContactRollingFrictionConstraintPool[j];
        const btScalar total = m_tmpSolverContactConstraintPool[c.m_frictionIndex].m_appliedImpulse;
        if (total > btScalar(0)) {
            btScalar magnitude = c.m_friction * total;
            if (magnitude > c.m_friction) magnitude = c.m_friction;
            c.m_lowerLimit = -magnitude;
            c.m_upperLimit = magnitude;
            auto [a, b] = row(c);
            keep(Row<false, false>(a, b, c));
        }
    }
    return residual;
}

void ContactSolver::solveGroupCacheFriendlySplitImpulseIterations(btCollisionObject** bodies, int numBodies,
                                                                  btPersistentManifold** manifolds, int numManifolds,
                                                                  btTypedConstraint** constraints, int numConstraints,
                                                                  const btContactSolverInfo& info,
                                                                  btIDebugDraw* debugDrawer) {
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
    (void)bodies, (void)numBodies, (void)manifolds, (void)numManifolds, (void)constraints, (void)numConstraints,
        (void)debugDrawer;
}

#else

btScalar ContactSolver::solveSingleIteration(int iteration, btCollisionObject** bodies, int numBodies,
                                             btPersistentManifold** manifolds, int numManifolds,
                                             btTypedConstraint** constraints, int numConstraints,
                                             const btContactSolverInfo& info, btIDebugDraw* debugDrawer) {
    return btSequentialImpulseConstraintSolver::solveSingleIteration(
        iteration, bodies, numBodies, manifolds, numManifolds, constraints, numConstraints, info, debugDrawer);
}

void ContactSolver::solveGroupCacheFriendlySplitImpulseIterations(btCollisionObject** bodies, int numBodies,
                                                                  btPersistentManifold** manifolds, int numManifolds,
                                                                  btTypedConstraint** constraints, int numConstraints,
                                                                  const btContactSolverInfo& info,
                                                                  btIDebugDraw* debugDrawer) {
    btSequentialImpulseConstraintSolver::solveGroupCacheFriendlySplitImpulseIterations(
        bodies, numBodies, manifolds, numManifolds, constraints, numConstraints, info, debugDrawer);
}

#endif

}  // namespace eng::detail
