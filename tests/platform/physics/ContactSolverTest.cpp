// The solver with its set-up and rows in line moves bodies exactly as Bullet's own solver does: the same scenes
// stepped in two raw Bullet worlds, one with each solver, end in bit-identical poses and velocities. The cases
// cover the set-up's branches: rolling and spinning rows, restitution, warm starting, split impulse, kinematic
// bodies, anisotropic friction, soft contacts, friction anchors and the solver's friction-direction modes.
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "platform/physics/detail/PhysicsProxy.h"

namespace test {
namespace {

// Runs the same work through two solvers and compares the results as raw float bits. The first
// test gives each solver a complete world: Build fills it from a SolverCase, Prepare changes
// settings and moves the paddle ahead of a step, and State flattens the bodies for comparison. The
// second does without worlds and set-up: PassProbe derives from a solver, fills its row pools by
// hand from a RollingPassCase and runs a single iteration. The two sides share no simulation
// state, so their results are comparable only while both get the same calls in the same order.
enum class Extra { None, Rolling, Joint, Kinematic, Bouncy, Anisotropic, Soft, Factors };

struct SolverCase {
    const char* name;
    Extra extra;
    float dropHeight;  // of the lowest body above the ground; below 0 the heap starts overlapping
    // Prepare sets modeOn first and clears modeOff afterwards, so a bit named in both ends up
    // cleared. Bits in neither keep the world's default.
    int modeOn = 0, modeOff = 0;  // solver mode bits set and cleared
    bool splitImpulse = true;
    // Delays splitImpulse as well. With 120, steps 0 to 119 run on the world's default settings;
    // with 0 the case's settings hold from the first step.
    int switchStep = 0;  // the step from which the modes above apply
};

// A Bullet world of its own with the given solver, the settings the game's world uses.
struct RawWorld {
    // Declaration order matters from here on: the dispatcher takes the address of config, and the
    // world is built on the dispatcher, broadphase and solver, so it has to be destroyed before
    // them. Shapes come before bodies so that they outlive the bodies pointing at them.
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    std::unique_ptr<btConstraintSolver> solver;
    std::unique_ptr<btDiscreteDynamicsWorld> world;
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<std::unique_ptr<btTypedConstraint>> joints;
    std::unique_ptr<btDefaultMotionState> paddleMotion;
    btRigidBody* paddle = nullptr;  // a kinematic box swept through the heap

    // The world gets plain pointers and owns none of these parts. It is created in the constructor
    // body, once the solver has been moved into its member.
    explicit RawWorld(std::unique_ptr<btConstraintSolver> s) : solver(std::move(s)) {
        world = std::make_unique<btDiscreteDynamicsWorld>(&dispatcher, &broadphase, solver.get(), &config);
        world->getSolverInfo().m_numIterations = 7;
    }
    // Joints, bodies and shapes are declared after the world and so die before it. Without these
    // removals the world's own destructor would walk over freed objects. Joints go first because
    // they refer to the bodies.
    ~RawWorld() {
        for (auto& j : joints) world->removeConstraint(j.get());
        for (auto& b : bodies) world->removeRigidBody(b.get());
    }
    // Creates a body, registers it and takes ownership of it and its shape. Mass 0 makes a static
    // body, for which the inertia stays zero. The returned pointer survives later calls, because
    // the vector may move its unique_ptrs but not the bodies they point to.
    btRigidBody* Add(std::unique_ptr<btCollisionShape> shape, float mass, btVector3 at, float yaw, bool rolling) {
        btVector3 inertia(0, 0, 0);
        if (mass > 0) shape->calculateLocalInertia(mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape.get(), inertia);
        // There is no motion state, so the starting pose has to come from the construction info.
        // The yaw turns about the vertical axis.
        info.m_startWorldTransform = btTransform(btQuaternion(btVector3(0, 1, 0), yaw), at);
        auto body = std::make_unique<btRigidBody>(info);
        if (rolling) {
            body->setRollingFriction(0.02f);
            body->setSpinningFriction(0.01f);
        }
        world->addRigidBody(body.get());
        shapes.push_back(std::move(shape));
        bodies.push_back(std::move(body));
        return bodies.back().get();
    }
    void Build(const SolverCase& c) {
        // Rolling and spinning friction is on for every extra but None and Joint, so the cases for
        // factors, soft contacts and the like solve those rows too.
        const bool rolling = c.extra != Extra::None && c.extra != Extra::Joint;
        // The ground is 0.5 in half height and centred at -0.5, which puts its top at y = 0. It
        // becomes bodies[0], so heap body i is found at bodies[i + 1].
        Add(std::make_unique<btBoxShape>(btVector3(2, 0.5f, 2)), 0, {0, -0.5f, 0}, 0, rolling);
        for (int i = 0; i < 12; ++i) {
            // Because 3 and 4 share no factor, the twelve bodies get twelve different x/z offsets
            // and the heap topples instead of stacking. Body 5 with dropHeight 0.3 starts at
            // (0.16, 1.42, -0.03). With -0.1 the lowest box is centred at 0.02 and, being 0.08 in
            // half height, starts 0.06 deep in the ground.
            const btVector3 at(0.13f * (i % 3) - 0.1f, c.dropHeight + 0.12f + 0.2f * i, 0.09f * (i % 4) - 0.12f);
            std::unique_ptr<btCollisionShape> shape;
            switch (i % 4) {
                case 0: shape = std::make_unique<btBoxShape>(btVector3(0.1f, 0.08f, 0.12f)); break;
                case 1: shape = std::make_unique<btSphereShape>(0.09f); break;
                case 2: shape = std::make_unique<btCylinderShape>(btVector3(0.08f, 0.1f, 0.08f)); break;
                default: shape = std::make_unique<btCapsuleShape>(0.05f, 0.12f); break;
            }
            btRigidBody* body = Add(std::move(shape), 0.5f + 0.1f * i, at, 0.3f * i, rolling);
            if (c.extra == Extra::Bouncy) body->setRestitution(0.2f + 0.05f * i);
            // The ground keeps restitution 0 in this case. Bullet multiplies the two values by
            // default, so bodies bounce off the paddle (0.3 * 0.8 = 0.24) and off each other, but
            // not off the ground.
            if (c.extra == Extra::Kinematic) body->setRestitution(0.3f);
            if (c.extra == Extra::Factors) {
                // The heap is split in three: bodies with i % 3 == 0 turn less readily about some
                // axes, those with 1 move less readily along x and z, and those with 2 stay
                // unrestricted, so mixed pairs meet in contact.
                if (i % 3 == 0) body->setAngularFactor(btVector3(1.0f, 0.5f, 0.25f));
                if (i % 3 == 1) body->setLinearFactor(btVector3(0.5f, 1.0f, 0.75f));
            }
            if (c.extra == Extra::Anisotropic)
                body->setAnisotropicFriction(btVector3(1.0f, 0.4f, 0.1f * (i % 3 + 1)),
                                             btCollisionObject::CF_ANISOTROPIC_FRICTION |
                                                 btCollisionObject::CF_ANISOTROPIC_ROLLING_FRICTION);
            if (c.extra == Extra::Soft) {
                // Odd bodies are soft, from 450 stiffness at i = 1 to 950 at i = 11. Bodies 3 and
                // 9 are soft and anchored at once, which works because the next line adds its flag
                // to the existing ones instead of replacing them.
                if (i % 2) body->setContactStiffnessAndDamping(400.0f + 50.0f * i, 8.0f);
                if (i % 3 == 0) body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_HAS_FRICTION_ANCHOR);
            }
        }
        // Needed because the combined restitution is a product: a ground left at 0 would cancel
        // the bodies' own values. Body 11 has 0.75 and so meets the ground with 0.375.
        if (c.extra == Extra::Bouncy) bodies[0]->setRestitution(0.5f);
        if (c.extra == Extra::Kinematic) {
            // Bullet reads a kinematic body's pose from its motion state at each step and derives
            // its velocity from the change. That is why the paddle has a motion state while the
            // other bodies do without.
            paddleMotion = std::make_unique<btDefaultMotionState>(btTransform(btQuaternion(0, 0, 0, 1), {-1.2f, 0.1f, 0}));
            btRigidBody::btRigidBodyConstructionInfo info(0, paddleMotion.get(), nullptr);
            shapes.push_back(std::make_unique<btBoxShape>(btVector3(0.1f, 0.1f, 0.6f)));
            info.m_collisionShape = shapes.back().get();
            // Added to bodies like the rest, so the destructor removes it and State compares it
            // too.
            bodies.push_back(std::make_unique<btRigidBody>(info));
            paddle = bodies.back().get();
            paddle->setCollisionFlags(paddle->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
            // Keeps the paddle from falling asleep during the 60 steps it stands still; Bullet
            // does not update the kinematic state of a sleeping body.
            paddle->setActivationState(DISABLE_DEACTIVATION);
            paddle->setRollingFriction(0.02f);
            paddle->setRestitution(0.8f);
            world->addRigidBody(paddle);
        }
        if (c.extra == Extra::Joint) {
            // Links the lowest box, bodies[1], to the sphere above it, bodies[2]. The anchors lie
            // 0.15 above the box and 0.15 below the sphere, but the centres start just 0.2 apart
            // in height, so the anchors begin 0.1 apart vertically and the joint has an error to
            // correct from the first step.
            auto joint = std::make_unique<btPoint2PointConstraint>(*bodies[1], *bodies[2], btVector3(0, 0.15f, 0),
                                                                   btVector3(0, -0.15f, 0));
            world->addConstraint(joint.get());
            joints.push_back(std::move(joint));
        }
    }
    // Before a step: the solver modes of the case from its step on, and the kinematic box moved on (it sweeps
    // across the heap after the heap has landed).
    void Prepare(const SolverCase& c, int step) {
        // Equality, not >=: the settings are written once and then stay in the world's solver
        // info.
        if (step == c.switchStep) {
            btContactSolverInfo& info = world->getSolverInfo();
            info.m_solverMode = (info.m_solverMode | c.modeOn) & ~c.modeOff;
            info.m_splitImpulse = c.splitImpulse;
        }
        if (!paddle || step < 60) return;
        // At step 60 the box is still at x = -1.2, at step 160 it reaches x = 0 and at step 239 it
        // is at 0.948. Its yaw is already 0.24 at step 60, so the first move is a sudden turn on
        // the spot.
        const btTransform pose(btQuaternion(btVector3(0, 1, 0), 0.004f * step), {-1.2f + 0.012f * (step - 60), 0.1f, 0});
        paddleMotion->setWorldTransform(pose);
    }
};

// Yields 18 floats per body: nine for the rotation, then three each for position, linear and
// angular velocity. Components are copied one by one because btVector3 carries a fourth, unused
// float that would otherwise enter the comparison.
std::vector<float> State(const RawWorld& w) {
    std::vector<float> out;
    for (const auto& b : w.bodies) {
        const btTransform& t = b->getWorldTransform();
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k) out.push_back(t.getBasis()[r][k]);
        for (int k = 0; k < 3; ++k) out.push_back(t.getOrigin()[k]);
        for (int k = 0; k < 3; ++k) out.push_back(b->getLinearVelocity()[k]);
        for (int k = 0; k < 3; ++k) out.push_back(b->getAngularVelocity()[k]);
    }
    return out;
}

class ContactSolverMatch : public ::testing::TestWithParam<SolverCase> {};

TEST_P(ContactSolverMatch, StepsBitForBitLikeBulletsSolver) {
    RawWorld ours(std::make_unique<eng::detail::ContactSolver>());
    RawWorld bullets(std::make_unique<btSequentialImpulseConstraintSolver>());
    ours.Build(GetParam());
    bullets.Build(GetParam());
    const std::vector<float> start = State(ours);
    int contacts = 0;
    for (int step = 0; step < 240; ++step) {
        ours.Prepare(GetParam(), step);
        bullets.Prepare(GetParam(), step);
        // With 0 as the maximum of substeps Bullet advances by exactly the given time, with no
        // leftover time carried over and no interpolated poses.
        ours.world->stepSimulation(1.0f / 60, 0, 1.0f / 60);
        bullets.world->stepSimulation(1.0f / 60, 0, 1.0f / 60);
        for (int m = 0; m < ours.dispatcher.getNumManifolds(); ++m)
            contacts += ours.dispatcher.getManifoldByIndexInternal(m)->getNumContacts();
        // Comparing bytes is stricter than ==, since it tells 0 from -0. The assertions end the
        // test at the first differing step, as later differences would merely follow from that
        // one.
        const std::vector<float> a = State(ours), b = State(bullets);
        ASSERT_EQ(a.size(), b.size());
        ASSERT_EQ(0, std::memcmp(a.data(), b.data(), a.size() * sizeof(float))) << "diverged at step " << step;
    }
    // Guards against a scene that agrees because nothing happens: contacts are summed over all
    // steps, so 1000 means a little over four per step on average. The next check makes sure the
    // bodies moved at all.
    EXPECT_GT(contacts, 1000) << "the scene must exercise the contact rows";
    EXPECT_NE(0, std::memcmp(start.data(), State(ours).data(), start.size() * sizeof(float)));
}

// Arguments after the drop height are modeOn, modeOff, splitImpulse and switchStep, in that order.
// Names become part of the test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Scenes, ContactSolverMatch,
                         ::testing::Values(SolverCase{"DroppedHeap", Extra::None, 0.3f},
                                           SolverCase{"RollingAndSpinningFriction", Extra::Rolling, 0.3f},
                                           SolverCase{"OverlappingStartPushedApart", Extra::Rolling, -0.1f},
                                           SolverCase{"JointRows", Extra::Joint, 0.3f},
                                           SolverCase{"KinematicBoxSweepsTheHeap", Extra::Kinematic, 0.3f},
                                           SolverCase{"Restitution", Extra::Bouncy, 0.8f},
                                           SolverCase{"WithoutWarmStarting", Extra::Rolling, 0.3f, 0,
                                                      SOLVER_USE_WARMSTARTING},
                                           SolverCase{"WarmStartingTurnedOffMidway", Extra::Rolling, 0.3f, 0,
                                                      SOLVER_USE_WARMSTARTING, true, 120},
                                           SolverCase{"LinearAndAngularFactors", Extra::Factors, 0.3f},
                                           SolverCase{"WithoutSplitImpulse", Extra::Rolling, -0.1f, 0, 0, false},
                                           SolverCase{"AnisotropicFriction", Extra::Anisotropic, 0.3f},
                                           SolverCase{"SoftContactsAndFrictionAnchors", Extra::Soft, 0.3f},
                                           SolverCase{"TwoFrictionDirections", Extra::Rolling, 0.3f,
                                                      SOLVER_USE_2_FRICTION_DIRECTIONS},
                                           SolverCase{"FixedFrictionDirections", Extra::Rolling, 0.3f,
                                                      SOLVER_USE_2_FRICTION_DIRECTIONS |
                                                          SOLVER_DISABLE_VELOCITY_DEPENDENT_FRICTION_DIRECTION},
                                           SolverCase{"CachedFrictionDirections", Extra::Rolling, 0.3f,
                                                      SOLVER_USE_2_FRICTION_DIRECTIONS |
                                                          SOLVER_DISABLE_VELOCITY_DEPENDENT_FRICTION_DIRECTION |
                                                          SOLVER_ENABLE_FRICTION_DIRECTION_CACHING}),
                         [](const auto& info) { return std::string(info.param.name); });

// One velocity pass over hand-made rolling rows, in each solver, from the same bodies: the deltas, the rows'
// impulses and the residual must agree to the bit, signed zeros and non-finite values included.
struct RollingPassCase {
    const char* name;
    btVector3 linA, angA, linB, angB;  // the two moving bodies' velocity deltas
    btVector3 axis;
    // rhs is the impulse a row asks for before the bodies' motion is counted in; friction scales
    // the bound on that impulse.
    float rhs, friction;
    bool againstFixed;  // the second body of each row is the fixed body (no velocity, never moved)
};

// Deriving from the solver gives access to its protected pools and iteration method. Members need
// this-> because the base depends on the template parameter. Use a probe for one Run: a second
// would append its rows to the first ones.
template <class Solver>
struct PassProbe : Solver {
    // Serves just as a non-null m_originalBody for the two moving bodies; Bullet marks a fixed
    // solver body by a null pointer there.
    btRigidBody owner{btRigidBody::btRigidBodyConstructionInfo(1.0f, nullptr, nullptr)};

    btScalar Run(const RollingPassCase& k) {
        const btVector3 zero(0, 0, 0);
        this->m_tmpSolverBodyPool.resize(3);
        for (int i = 0; i < 3; ++i) {
            btSolverBody& b = this->m_tmpSolverBodyPool[i];
            b.m_deltaLinearVelocity = i == 0 ? k.linA : i == 1 ? k.linB : zero;
            b.m_deltaAngularVelocity = i == 0 ? k.angA : i == 1 ? k.angB : zero;
            b.m_pushVelocity = b.m_turnVelocity = zero;
            b.m_angularFactor = b.m_linearFactor = btVector3(1, 1, 1);
            b.m_invMass = i == 2 ? zero : btVector3(0.5f, 0.5f, 0.5f);
            b.m_originalBody = i == 2 ? nullptr : &owner;
        }
        // A contact row between the fixed body and itself: it only sets the total the rolling rows are bound by.
        btSolverConstraint& contact = this->m_tmpSolverContactConstraintPool.expand();
        contact.m_contactNormal1 = contact.m_contactNormal2 = zero;
        contact.m_relpos1CrossNormal = contact.m_relpos2CrossNormal = zero;
        contact.m_angularComponentA = contact.m_angularComponentB = zero;
        contact.m_appliedImpulse = 0.f;
        // With zero normals and no impulse yet, the row's impulse goes from 0 to 2 and no body
        // moves. The total must be above zero, or Bullet skips the rolling rows that refer to it.
        contact.m_rhs = 2.0f;
        contact.m_cfm = 0.f;
        contact.m_jacDiagABInv = 1.0f;
        contact.m_lowerLimit = 0.f;
        contact.m_upperLimit = 1e10f;
        contact.m_solverBodyIdA = contact.m_solverBodyIdB = 2;
        // The iteration reaches contact rows through this order list, so the row needs its index,
        // 0, entered here.
        this->m_orderTmpConstraintPool.push_back(0);
        const btVector3 axes[3] = {k.axis, btVector3(k.axis.z(), -k.axis.x(), k.axis.y()), -k.axis};
        // Rows 3 to 5 repeat the axes of rows 0 to 2 with the opposite rhs, so each axis is driven
        // both ways and later rows work on velocities the earlier ones changed.
        for (int r = 0; r < 6; ++r) {
            btSolverConstraint& c = this->m_tmpSolverContactRollingFrictionConstraintPool.expand();
            const btVector3& axis = axes[r % 3];
            // Zero normals remove finite linear motion from the row, but infinity times zero is
            // NaN. A solver that leaves out the linear terms would therefore differ in the
            // infinite cases. The negated zero below brings in negative zeros.
            c.m_contactNormal1 = zero;
            c.m_contactNormal2 = -zero;
            c.m_relpos1CrossNormal = -axis;
            c.m_relpos2CrossNormal = axis;
            c.m_angularComponentA = -axis * 0.75f;
            c.m_angularComponentB = k.againstFixed ? zero : axis * 0.5f;
            c.m_appliedImpulse = 0.f;
            c.m_rhs = r < 3 ? k.rhs : -k.rhs;
            c.m_cfm = 0.f;
            c.m_jacDiagABInv = 0.8f;
            c.m_friction = k.friction;
            c.m_frictionIndex = 0;
            // Odd rows swap the two moving bodies, so a repeated axis (rows 0 and 3, for example)
            // also has its bodies exchanged. Against the fixed body, every row pairs body 0 with
            // body 2 and body 1 is left alone.
            c.m_solverBodyIdA = r % 2 && !k.againstFixed ? 1 : 0;
            c.m_solverBodyIdB = k.againstFixed ? 2 : r % 2 ? 0 : 1;
        }
        btContactSolverInfo info;
        info.m_numIterations = 1;
        // No bodies, manifolds or joints are passed, as the iteration works from the pools filled
        // above. The return value is the residual.
        return this->solveSingleIteration(0, nullptr, 0, nullptr, 0, nullptr, 0, info, nullptr);
    }
    // Gives 24 values: body i has component k of its linear delta at 6i + 2k and of its angular
    // delta right after, and the six impulses start at 18. A reported value 7 is thus the x
    // angular delta of body 1.
    std::vector<float> Outcome() const {
        std::vector<float> out;
        for (int i = 0; i < this->m_tmpSolverBodyPool.size(); ++i)
            for (int k = 0; k < 3; ++k) {
                out.push_back(this->m_tmpSolverBodyPool[i].m_deltaLinearVelocity[k]);
                out.push_back(this->m_tmpSolverBodyPool[i].m_deltaAngularVelocity[k]);
            }
        for (int r = 0; r < this->m_tmpSolverContactRollingFrictionConstraintPool.size(); ++r)
            out.push_back(this->m_tmpSolverContactRollingFrictionConstraintPool[r].m_appliedImpulse);
        return out;
    }
};

class RollingPassMatch : public ::testing::TestWithParam<RollingPassCase> {};

TEST_P(RollingPassMatch, SolvesRollingRowsBitForBitLikeBulletsSolver) {
    PassProbe<eng::detail::ContactSolver> ours;
    PassProbe<btSequentialImpulseConstraintSolver> bullets;
    const btScalar a = ours.Run(GetParam());
    const btScalar b = bullets.Run(GetParam());
    // NaN is unequal to itself under ==, so matching non-finite results can be recognised only by
    // their bytes.
    EXPECT_EQ(0, std::memcmp(&a, &b, sizeof a)) << a << " vs " << b;
    const std::vector<float> x = ours.Outcome(), y = bullets.Outcome();
    ASSERT_EQ(x.size(), y.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        EXPECT_EQ(0, std::memcmp(&x[i], &y[i], sizeof(float))) << "value " << i << ": " << x[i] << " vs " << y[i];
}

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
const btVector3 kRest(0, 0, 0);

// In the unbounded cases rhs and friction are both infinite, so the first row's impulse is
// infinite and no limit cuts it back. Multiplied by the axis (0.6, 0, 0.8) it gives infinite x and
// z changes and a NaN in y.
INSTANTIATE_TEST_SUITE_P(
    Rows, RollingPassMatch,
    ::testing::Values(
        RollingPassCase{"Turning", {-0.3f, 0.2f, -0.1f}, {0.5f, -0.25f, 0.125f}, {0.1f, -0.4f, -0.2f},
                        {-0.2f, 0.3f, 0.1f}, {0.6f, 0.0f, 0.8f}, 0.05f, 0.02f, false},
        RollingPassCase{"AtRest", kRest, kRest, kRest, kRest, {0.0f, 1.0f, 0.0f}, 0.0f, 0.02f, false},
        RollingPassCase{"AtRestNegativeZeroTarget", kRest, kRest, kRest, kRest, {-0.6f, -0.8f, 0.0f}, -0.0f, 0.02f,
                        false},
        RollingPassCase{"StillNegativeMotionAgainstTheFixedBody", {-0.3f, -0.2f, -0.1f}, kRest, kRest, kRest,
                        {-0.6f, -0.8f, -0.0f}, 0.0f, 0.02f, true},
        RollingPassCase{"TurningAgainstTheFixedBody", {0.3f, -0.2f, 0.1f}, {0.5f, 0.25f, -0.125f}, kRest, kRest,
                        {0.0f, 0.6f, 0.8f}, 0.03f, 0.02f, true},
        RollingPassCase{"InfiniteLinearDelta", {kInf, 0.2f, -0.1f}, {0.5f, -0.25f, 0.125f}, {0.1f, -0.4f, -0.2f},
                        {-0.2f, 0.3f, 0.1f}, {0.6f, 0.0f, 0.8f}, 0.05f, 0.02f, false},
        RollingPassCase{"NaNAngularDelta", {0.3f, 0.2f, 0.1f}, {kNaN, -0.25f, 0.125f}, {0.1f, -0.4f, -0.2f},
                        {-0.2f, 0.3f, 0.1f}, {0.6f, 0.0f, 0.8f}, 0.05f, 0.02f, false},
        RollingPassCase{"InfiniteLinearDeltaOfTheSecondBody", {0.3f, 0.2f, -0.1f}, {0.5f, -0.25f, 0.125f},
                        {0.1f, -kInf, -0.2f}, {-0.2f, 0.3f, 0.1f}, {0.6f, 0.0f, 0.8f}, 0.05f, 0.02f, false},
        RollingPassCase{"UnboundedImpulseAgainstTheFixedBody", {0.3f, -0.2f, 0.1f}, {0.5f, -0.25f, 0.125f}, kRest,
                        kRest, {0.6f, 0.0f, 0.8f}, kInf, kInf, true},
        RollingPassCase{"UnboundedImpulse", {0.3f, -0.2f, 0.1f}, {0.5f, -0.25f, 0.125f}, {0.1f, -0.4f, -0.2f},
                        {-0.2f, 0.3f, 0.1f}, {0.6f, 0.0f, 0.8f}, kInf, kInf, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace test
