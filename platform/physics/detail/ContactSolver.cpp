// The constraint solver's passes with their rows solved in line. The system's Bullet is built without SIMD and
// calls each row through a function pointer (a call per row, hundreds of thousands a match); here the same
// scalar row is written into the loops. Every product and sum is Bullet's, in the same order, so the results are
// the same bit for bit and so are the trajectories. An SSE2 row was measured too: fewer instructions but slower,
// since each row waits on the one before it and the lane shuffles lengthen that wait.
#include "platform/physics/detail/PhysicsProxy.h"

namespace eng::detail {

namespace {

// One row against the bodies' velocity deltas (or, for the penetration pass, their push and turn velocities),
// clamped to [lower, upper] (only below when `kLowerOnly`); Bullet's scalar row, operation for operation.
// Returns the row's residual as Bullet computes it (the passes stop early when every residual is 0).
template <bool kPush, bool kLowerOnly>
inline btScalar Row(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c) {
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
