// The dispatcher's trigger test answers as the distance test between the trigger and each child, margins
// included, within the trigger slop; the quick answer for a child deep inside a box trigger must agree with it.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>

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

}  // namespace
}  // namespace test
