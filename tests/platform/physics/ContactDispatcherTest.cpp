// The dispatcher's trigger test answers as the distance test between the trigger and each child, margins
// included, within the trigger slop; the quick answer for a child deep inside a box trigger must agree with it.
// Whether a body rolls (its kept contacts would be wrong) is marked on the shapes the physics system builds;
// the marks must steer the pairs as looking at the shapes would.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>

#include "PhysicsTestSupport.h"
#include "platform/physics/detail/PhysicsProxy.h"

namespace test {
namespace {

enum class Child { Box, Sphere, Hull };

struct TouchCase {
    const char* name;
    Child child;
    btVector3 at;  // the child's centre in the trigger's frame
    bool touches;
};

std::unique_ptr<btConvexShape> MakeChild(Child kind) {
    switch (kind) {
        case Child::Box: return std::make_unique<btBoxShape>(btVector3(0.1f, 0.06f, 0.08f));
        case Child::Sphere: return std::make_unique<btSphereShape>(0.07f);
        case Child::Hull: {
            // A wedge whose own origin lies outside it.
            const btScalar points[] = {0.2f, 0, 0, 0.4f, 0, 0, 0.2f, 0.12f, 0, 0.2f, 0, 0.1f, 0.4f, 0, 0.1f};
            return std::make_unique<btConvexHullShape>(points, 5, 3 * sizeof(btScalar));
        }
    }
    return nullptr;
}

// Bullet's own distance answer: inside, or apart by no more than the margins and the slop.
bool Reference(const btConvexShape* a, const btTransform& ta, const btConvexShape* b, const btTransform& tb) {
    btGjkEpaSolver2::sResults r;
    if (!btGjkEpaSolver2::Distance(a, ta, b, tb, tb.getOrigin() - ta.getOrigin(), r)) return true;
    return r.distance - a->getMargin() - b->getMargin() <= eng::detail::kTriggerSlop;
}

class TriggerTouchMatch : public ::testing::TestWithParam<TouchCase> {};

TEST_P(TriggerTouchMatch, AnswersAsTheDistanceTest) {
    const TouchCase& k = GetParam();
    btDefaultCollisionConfiguration config;
    eng::detail::ContactDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    eng::detail::PairFilter filter;
    broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&filter);
    btCollisionWorld world(&dispatcher, &broadphase, &config);

    const btTransform triggerPose(btQuaternion(btVector3(0, 1, 0), 0.4f), btVector3(1, 2, 3));
    btBoxShape box(btVector3(0.5f, 0.4f, 0.3f));
    btCollisionObject trigger;
    trigger.setCollisionShape(&box);
    trigger.setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE);
    trigger.setWorldTransform(triggerPose);
    world.addCollisionObject(&trigger, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);

    std::unique_ptr<btConvexShape> child = MakeChild(k.child);
    btCompoundShape compound;
    const btTransform childLocal(btQuaternion(btVector3(1, 0, 0), 0.3f), btVector3(0.02f, -0.01f, 0));
    compound.addChildShape(childLocal, child.get());
    btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, &compound);
    btRigidBody part(info);
    part.setCollisionFlags(part.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    part.setActivationState(DISABLE_DEACTIVATION);
    const btTransform partPose = triggerPose * btTransform(btQuaternion(btVector3(0, 0, 1), 0.2f), k.at) *
                                 childLocal.inverse();
    part.setWorldTransform(partPose);
    world.addCollisionObject(&part, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);

    world.performDiscreteCollisionDetection();
    const bool listed = !dispatcher.touches.empty();
    EXPECT_EQ(Reference(&box, triggerPose, child.get(), partPose * childLocal), listed);
    EXPECT_EQ(k.touches, listed);
    world.removeCollisionObject(&part);
    world.removeCollisionObject(&trigger);
}

INSTANTIATE_TEST_SUITE_P(
    Children, TriggerTouchMatch,
    ::testing::Values(TouchCase{"BoxAtTheCentre", Child::Box, {0, 0, 0}, true},
                      TouchCase{"BoxDeepInsideOffCentre", Child::Box, {0.3f, -0.2f, 0.1f}, true},
                      TouchCase{"BoxThroughTheWall", Child::Box, {0.5f, 0, 0}, true},
                      TouchCase{"BoxJustOutside", Child::Box, {0.75f, 0, 0}, false},
                      TouchCase{"SphereDeepInside", Child::Sphere, {-0.3f, 0.25f, -0.15f}, true},
                      TouchCase{"SphereCentreJustInsideTheCore", Child::Sphere, {0, 0, 0.255f}, true},
                      TouchCase{"SphereOutside", Child::Sphere, {0, 0.6f, 0}, false},
                      TouchCase{"SphereTwoCentimetresOffAFace", Child::Sphere, {0.59f, 0.1f, 0}, false},
                      TouchCase{"HullDeepInside", Child::Hull, {-0.4f, 0, 0}, true},
                      TouchCase{"HullWhoseOriginIsInsideButItselfOutside", Child::Hull, {0.4f, 0, 0}, false},
                      TouchCase{"HullFarOutside", Child::Hull, {0, 0, 1.5f}, false}),
    [](const auto& info) { return std::string(info.param.name); });

class RollingMarks : public PhysicsTest {
protected:
    // Round bodies and one that is not, rolling and sliding slowly on the ground (slowly enough that contacts
    // would be kept for a body taken not to roll); poses of every frame, to the bit.
    std::vector<std::uint32_t> Play(bool clearMarks) {
        eng::World::Get().Reset();
        Ground();
        std::vector<eng::Rigidbody*> bodies;
        const auto add = [&](const char* name, float x, auto shape) {
            auto* go = eng::GameObject::Create(name);
            go->transform()->SetPosition({x, 0.8f, 0});
            shape(go);
            auto* rb = go->AddComponent<eng::Rigidbody>();
            rb->SetVelocity({0.08f, 0, 0.03f});
            bodies.push_back(rb);
        };
        add("Ball", -3, [](eng::GameObject* go) { go->AddComponent<eng::SphereCollider>()->SetRadius(0.3f); });
        add("Capsule", -1.5f, [](eng::GameObject* go) {
            auto* c = go->AddComponent<eng::CapsuleCollider>();
            c->SetRadius(0.2f);
            c->SetDirection(0);
        });
        add("Can", 0, [](eng::GameObject* go) {
            auto* c = go->AddComponent<eng::CylinderCollider>();
            c->SetRadius(0.25f);
            c->SetDirection(2);
        });
        add("BoxWithWheel", 1.5f, [](eng::GameObject* go) {
            go->AddComponent<eng::BoxCollider>()->SetSize({0.3f, 0.3f, 0.3f});
            auto* wheel = eng::GameObject::Create("Wheel", go->transform());
            wheel->transform()->SetLocalPosition({0, -0.2f, 0});
            wheel->AddComponent<eng::SphereCollider>()->SetRadius(0.2f);
        });
        add("Box", 3, [](eng::GameObject* go) { go->AddComponent<eng::BoxCollider>()->SetSize({0.4f, 0.4f, 0.4f}); });
        Frames(1);
        if (clearMarks)
            for (eng::Rigidbody* rb : bodies) eng::PhysicsWorld::Get().BodyOf(rb)->shape->setUserIndex2(-1);
        std::vector<std::uint32_t> out;
        for (int f = 0; f < 90; ++f) {
            Frames(1);
            for (eng::Rigidbody* rb : bodies) {
                const eng::Vector3 p = rb->transform()->position();
                const eng::Quaternion q = rb->transform()->rotation();
                for (float v : {p.x, p.y, p.z, q.x, q.y, q.z, q.w}) {
                    std::uint32_t b;
                    std::memcpy(&b, &v, sizeof b);
                    out.push_back(b);
                }
            }
        }
        return out;
    }
};

TEST_F(RollingMarks, SteerThePairsAsTheShapesThemselvesWould) { EXPECT_EQ(Play(false), Play(true)); }

}  // namespace
}  // namespace test
