// Small scenes stepped twice, once with the game's contact solver and once with Bullet's own, must agree to the
// bit in every pose and velocity and in the impulses written back to the contact points (the next step's warm
// start). Each scene leans on one kind of row: stacked boxes on contact rows between moving bodies, a hull on a
// slope on sliding friction, a rolling sphere and a spinning box on torsional rows, a box on a swept kinematic
// platform on a moving side without mass. The solver orders Bullet keeps to itself and rows made by Bullet's own
// set-up (which the passes take over from its pools) run through the same scenes.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/physics/detail/PhysicsProxy.h"

namespace test {
namespace {

enum class Scene { StackedBoxes, HullOnSlope, RollingSphere, SpinningBox, OnKinematicPlatform };
enum class Solver { Ours, OursOnBulletsRows };

struct SceneCase {
    const char* name;
    Scene scene;
    Solver solver = Solver::Ours;
    int modeOn = 0;  // solver mode bits added to the world's
};

// Bullet's own set-up of the rows, then the game's passes: they take the rows over from Bullet's pools.
struct OnBulletsRows : eng::detail::ContactSolver {
    void convertContacts(btPersistentManifold** manifolds, int count, const btContactSolverInfo& info) override {
        btSequentialImpulseConstraintSolver::convertContacts(manifolds, count, info);
    }
};

struct SceneWorld {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    std::unique_ptr<btConstraintSolver> solver;
    std::unique_ptr<btDiscreteDynamicsWorld> world;
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btDefaultMotionState>> motions;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    btDefaultMotionState* platform = nullptr;

    SceneWorld(std::unique_ptr<btConstraintSolver> s, const SceneCase& c) : solver(std::move(s)) {
        world = std::make_unique<btDiscreteDynamicsWorld>(&dispatcher, &broadphase, solver.get(), &config);
        world->getSolverInfo().m_numIterations = 10;
        world->getSolverInfo().m_solverMode |= c.modeOn;
        Build(c.scene);
    }
    ~SceneWorld() {
        for (auto& b : bodies) world->removeRigidBody(b.get());
    }

    btRigidBody* Add(std::unique_ptr<btCollisionShape> shape, float mass, const btTransform& at) {
        btVector3 inertia(0, 0, 0);
        if (mass > 0) shape->calculateLocalInertia(mass, inertia);
        motions.push_back(std::make_unique<btDefaultMotionState>(at));
        btRigidBody::btRigidBodyConstructionInfo info(mass, motions.back().get(), shape.get(), inertia);
        info.m_friction = 0.6f;
        bodies.push_back(std::make_unique<btRigidBody>(info));
        shapes.push_back(std::move(shape));
        world->addRigidBody(bodies.back().get());
        return bodies.back().get();
    }
    btRigidBody* Ground(const btQuaternion& tilt = btQuaternion::getIdentity()) {
        return Add(std::make_unique<btBoxShape>(btVector3(3, 0.5f, 3)), 0, btTransform(tilt, {0, -0.5f, 0}));
    }
    static btTransform At(float x, float y, float z, float yaw = 0) {
        return btTransform(btQuaternion(btVector3(0, 1, 0), yaw), {x, y, z});
    }

    void Build(Scene scene) {
        switch (scene) {
            case Scene::StackedBoxes:
                Ground();
                for (int i = 0; i < 4; ++i) {
                    btRigidBody* box = Add(std::make_unique<btBoxShape>(btVector3(0.2f, 0.1f, 0.15f)), 1.0f + 0.5f * i,
                                           At(0.02f * i, 0.105f + 0.205f * i, -0.01f * i, 0.1f * i));
                    box->setRollingFriction(0.01f);
                }
                break;
            case Scene::HullOnSlope: {
                Ground(btQuaternion(btVector3(0, 0, 1), 0.35f));
                auto hull = std::make_unique<btConvexHullShape>();
                const float points[][3] = {{0.2f, 0, 0.1f}, {-0.2f, 0, 0.15f}, {0, 0, -0.2f}, {0.05f, 0.25f, 0},
                                           {-0.1f, 0.1f, -0.05f}, {0.15f, 0.12f, 0.1f}};
                for (const auto& p : points) hull->addPoint(btVector3(p[0], p[1], p[2]));
                Add(std::move(hull), 0.8f, At(0.3f, 0.25f, 0.1f, 0.4f))->setFriction(0.3f);
                break;
            }
            case Scene::RollingSphere: {
                Ground();
                btRigidBody* ball = Add(std::make_unique<btSphereShape>(0.15f), 0.5f, At(-1, 0.15f, 0));
                ball->setRollingFriction(0.05f);
                ball->setSpinningFriction(0.02f);
                ball->setLinearVelocity({2.0f, 0, 0.5f});
                ball->setAngularVelocity({3.0f, 0, -13.0f});
                break;
            }
            case Scene::SpinningBox: {
                Ground();
                btRigidBody* box = Add(std::make_unique<btBoxShape>(btVector3(0.25f, 0.05f, 0.1f)), 1.2f, At(0, 0.06f, 0));
                box->setSpinningFriction(0.03f);
                box->setRollingFriction(0.01f);
                box->setAngularVelocity({0, 9.0f, 0});
                box->setLinearVelocity({0.6f, 0, 0});
                break;
            }
            case Scene::OnKinematicPlatform: {
                Ground();
                btRigidBody* deck = Add(std::make_unique<btBoxShape>(btVector3(0.5f, 0.05f, 0.5f)), 0, At(0, 0.3f, 0));
                deck->setCollisionFlags(deck->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
                deck->setActivationState(DISABLE_DEACTIVATION);
                platform = motions.back().get();
                Add(std::make_unique<btBoxShape>(btVector3(0.1f, 0.1f, 0.1f)), 0.7f, At(0.1f, 0.46f, 0))
                    ->setRollingFriction(0.02f);
                Add(std::make_unique<btCylinderShape>(btVector3(0.08f, 0.12f, 0.08f)), 0.4f, At(-0.2f, 0.48f, 0.1f));
                break;
            }
        }
    }
    // The kinematic platform sweeps sideways and turns once the load has settled on it.
    void Prepare(int step) {
        if (!platform || step < 30) return;
        const float t = static_cast<float>(step - 30);
        platform->setWorldTransform(At(0.01f * t, 0.3f, 0, 0.02f * t));
    }

    std::vector<float> State() const {
        std::vector<float> out;
        for (const auto& b : bodies) {
            const btTransform& t = b->getWorldTransform();
            for (int r = 0; r < 3; ++r)
                for (int k = 0; k < 3; ++k) out.push_back(t.getBasis()[r][k]);
            for (int k = 0; k < 3; ++k) out.push_back(t.getOrigin()[k]);
            for (int k = 0; k < 3; ++k) out.push_back(b->getLinearVelocity()[k]);
            for (int k = 0; k < 3; ++k) out.push_back(b->getAngularVelocity()[k]);
        }
        return out;
    }
    // What the solver wrote back to the contact points.
    std::vector<float> Impulses() const {
        std::vector<float> out;
        for (int m = 0; m < dispatcher.getNumManifolds(); ++m) {
            const btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(m);
            for (int p = 0; p < manifold->getNumContacts(); ++p) {
                const btManifoldPoint& cp = manifold->getContactPoint(p);
                out.insert(out.end(), {cp.m_appliedImpulse, cp.m_appliedImpulseLateral1, cp.m_appliedImpulseLateral2});
            }
        }
        return out;
    }
};

bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
    // No contacts yet: empty lists, whose data() may be null, which memcmp must not be given.
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

class ContactSolverScenes : public ::testing::TestWithParam<SceneCase> {};

TEST_P(ContactSolverScenes, StepLikeBulletsSolverToTheBit) {
    const SceneCase& c = GetParam();
    std::unique_ptr<btConstraintSolver> solver;
    if (c.solver == Solver::Ours)
        solver = std::make_unique<eng::detail::ContactSolver>();
    else
        solver = std::make_unique<OnBulletsRows>();
    SceneWorld ours(std::move(solver), c);
    SceneWorld bullets(std::make_unique<btSequentialImpulseConstraintSolver>(), c);
    const std::vector<float> start = ours.State();
    float pushed = 0;  // the impulses written back, summed: the scene must make the rows work
    for (int step = 0; step < 150; ++step) {
        ours.Prepare(step);
        bullets.Prepare(step);
        ours.world->stepSimulation(1.0f / 60, 0, 1.0f / 60);
        bullets.world->stepSimulation(1.0f / 60, 0, 1.0f / 60);
        ASSERT_TRUE(SameBits(ours.State(), bullets.State())) << "poses or velocities differ after step " << step;
        const std::vector<float> impulses = ours.Impulses();
        ASSERT_TRUE(SameBits(impulses, bullets.Impulses())) << "contact impulses differ after step " << step;
        for (float i : impulses) pushed += i > 0 ? i : -i;
    }
    EXPECT_GT(pushed, 1.0f);
    EXPECT_FALSE(SameBits(start, ours.State())) << "nothing moved";
}

constexpr int kRandomOrder = SOLVER_RANDMIZE_ORDER;
constexpr int kInterleaved = SOLVER_INTERLEAVE_CONTACT_AND_FRICTION_CONSTRAINTS;
constexpr int kTwoDirections = SOLVER_USE_2_FRICTION_DIRECTIONS;

INSTANTIATE_TEST_SUITE_P(
    Scenes, ContactSolverScenes,
    ::testing::Values(SceneCase{"StackedBoxes", Scene::StackedBoxes},
                      SceneCase{"HullOnSlope", Scene::HullOnSlope},
                      SceneCase{"RollingSphere", Scene::RollingSphere},
                      SceneCase{"SpinningBox", Scene::SpinningBox},
                      SceneCase{"OnKinematicPlatform", Scene::OnKinematicPlatform},
                      SceneCase{"HullOnSlopeTwoFrictionDirections", Scene::HullOnSlope, Solver::Ours, kTwoDirections},
                      SceneCase{"StackedBoxesInRandomOrder", Scene::StackedBoxes, Solver::Ours, kRandomOrder},
                      SceneCase{"SpinningBoxInterleaved", Scene::SpinningBox, Solver::Ours, kInterleaved},
                      SceneCase{"StackedBoxesOnBulletsRows", Scene::StackedBoxes, Solver::OursOnBulletsRows},
                      SceneCase{"SpinningBoxOnBulletsRows", Scene::SpinningBox, Solver::OursOnBulletsRows},
                      SceneCase{"OnKinematicPlatformOnBulletsRows", Scene::OnKinematicPlatform,
                                Solver::OursOnBulletsRows, kTwoDirections}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace test
