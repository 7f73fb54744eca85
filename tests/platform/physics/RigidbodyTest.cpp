// Rigid bodies: falling and resting, kinematic and dynamic switching, teleports, velocities and settings.
#include <cmath>

#include "PhysicsTestSupport.h"

using namespace eng;

namespace test {
namespace {

// Runs bodies through simulated time and checks where they end up, how fast they move and whether
// they sleep. A typical test builds a scene, advances it with Seconds or Frames, and reads the
// transform that the physics has moved. Others write to the transform, the active state or the
// hierarchy and check that the simulation takes the change over. Rest heights follow one sum: the
// ground's top at 0.5 plus the distance from the body's origin down to its lowest point.
// Tolerances leave room for the fixed step and for contact settling, while exact comparisons are
// used where nothing should move at all.
class RigidbodyTest : public PhysicsTest {};

TEST_F(RigidbodyTest, BoxFallsOntoGroundSettlesAtRestHeightAndStays) {
    Ground();
    Rigidbody* rb = BodyBox("Part", {0, 3, 0});
    // Free fall for 0.3 s covers about 0.44, so the box should be near y = 2.56 and moving at
    // about -2.9, well past both limits.
    Seconds(0.3);
    EXPECT_LT(rb->transform()->position().y, 2.7f) << "it should be falling";
    EXPECT_LT(rb->velocity().y, -1.0f);
    Seconds(2.7);
    Vector3 settled = rb->transform()->position();
    EXPECT_NEAR(settled.y, 1.0f, 0.02f);  // ground top 0.5 + half the box
    EXPECT_NEAR(settled.x, 0.0f, 1e-3f);
    EXPECT_NEAR(settled.z, 0.0f, 1e-3f);
    EXPECT_LT(Quaternion::Angle(rb->transform()->rotation(), Quaternion::Identity()), 0.5f);
    Seconds(3.0);
    // Comparing with the settled height, not with 1.0, catches slow creep that the wider tolerance
    // above would hide.
    EXPECT_NEAR(rb->transform()->position().y, settled.y, 1e-3f) << "it should stay where it settled";
    EXPECT_TRUE(rb->IsSleeping());
}

// The world's manifold and algorithm pools hold a few hundred pairs; a crowd with far more touching pairs
// than that (432 boxes side by side, well over a thousand pairs) must still collide and rest on the ground.
TEST_F(RigidbodyTest, ACrowdWithMorePairsThanThePoolsHoldStillRests) {
    // The ground is much wider than the pile, so a box that gets pushed off the side still lands
    // on it and stays within the height limits.
    StaticBox("Ground", {0, 0, 0}, {40, 1, 40});
    std::vector<Rigidbody*> crowd;
    // The spacing equals the box size, so neighbours touch from the start. The layers are centred
    // at 0.75, 1.25 and 1.75, with the lowest one resting exactly on the ground.
    for (int layer = 0; layer < 3; ++layer)
        for (int x = 0; x < 12; ++x)
            for (int z = 0; z < 12; ++z)
                crowd.push_back(BodyBox("Crowd", {x * 0.5f - 3.0f, 0.75f + layer * 0.5f, z * 0.5f - 3.0f},
                                        {0.5f, 0.5f, 0.5f}));
    Seconds(3.5);
    for (Rigidbody* rb : crowd) {
        const float y = rb->transform()->position().y;
        // The lower limit is 0.05 under the bottom layer's rest height; the upper one catches
        // boxes thrown up out of the pile.
        ASSERT_GT(y, 0.70f) << "a box sank into the ground or another box";
        ASSERT_LT(y, 2.30f);
    }
}

TEST_F(RigidbodyTest, BodyFollowsNoStepsWhileTimeIsStopped) {
    Ground();
    Rigidbody* rb = BodyBox("Part", {0, 3, 0});
    Time::SetTimeScale(0.0f);
    Frames(30);
    // The comparison is exact because no step may run at a time scale of zero, not even a tiny
    // one.
    EXPECT_EQ(rb->transform()->position().y, 3.0f);
    Time::SetTimeScale(1.0f);
    Frames(30);
    EXPECT_LT(rb->transform()->position().y, 3.0f);
}

TEST_F(RigidbodyTest, LongFramesRunAtMostTheSubStepLimit) {
    BodyBox("Part", {0, 3, 0});
    auto before = PhysicsWorld::Get().StepCount();
    World::Get().Run(1, 1.0);  // one very long frame
    // A full second would need 60 steps of 1/60 s, so the limit cuts it short. The next frame of
    // 1/30 s takes its own two steps and no extra ones to catch up.
    EXPECT_EQ(PhysicsWorld::Get().StepCount() - before, PhysicsWorld::kMaxSubSteps);
    before = PhysicsWorld::Get().StepCount();
    World::Get().Run(1, 1.0 / 30.0);
    EXPECT_EQ(PhysicsWorld::Get().StepCount() - before, 2);
}

TEST_F(RigidbodyTest, SwitchingToKinematicStopsTheBodyAndItsTransformMovesIt) {
    Ground();
    Rigidbody* rb = BodyBox("Part", {0, 4, 0});
    Seconds(0.4);
    ASSERT_LT(rb->velocity().y, -1.0f);
    // The body is in mid-fall here at roughly 3.9 units per second. The switch must drop that
    // speed, or the body would drift on while it is held.
    rb->SetIsKinematic(true);
    Vector3 held = rb->transform()->position();
    Seconds(1.0);
    EXPECT_NEAR(rb->transform()->position().y, held.y, 1e-5f) << "a kinematic body must not fall";
    EXPECT_EQ(rb->velocity(), Vector3::Zero());

    // Dragged by the hand: the ray sees it at the new place at once, and after a step.
    rb->transform()->SetPosition({3, 2, 1});
    // No frame has run since the move. The ray at the old place must reach the ground, which shows
    // that the body left nothing behind.
    EXPECT_EQ(HitBelow(3, 1), "Part");
    EXPECT_EQ(HitBelow(0, 0), "Ground");
    Frames(2);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({3, 10, 1}, Vector3::Down(), hit));
    EXPECT_EQ(hit.gameObject(), rb->gameObject());
    // The box centre is at y = 2, so its top is at 2.5; the steps must not have pulled the body
    // back to its earlier pose.
    EXPECT_NEAR(hit.point.y, 2.5f, 0.01f);
    EXPECT_NEAR(rb->transform()->position().y, 2.0f, 1e-5f);
}

TEST_F(RigidbodyTest, SwitchingBackToDynamicFallsAgain) {
    Ground();
    Rigidbody* rb = BodyBox("Part", {0, 1, 0});
    Seconds(2.0);  // asleep on the ground
    rb->SetIsKinematic(true);
    rb->transform()->SetPosition({2, 3, 0});
    Seconds(0.5);
    rb->SetIsKinematic(false);
    // The body was asleep when it became kinematic. It has to be awake after the switch back,
    // because a sleeping body would hang in the air at y = 3.
    EXPECT_FALSE(rb->IsSleeping());
    Seconds(0.25);
    // A quarter of a second of falling covers about 0.3, which puts the box near 2.7.
    EXPECT_LT(rb->transform()->position().y, 2.9f) << "a released part must fall";
    Seconds(2.0);
    EXPECT_NEAR(rb->transform()->position().y, 1.0f, 0.02f);
    EXPECT_NEAR(rb->transform()->position().x, 2.0f, 0.01f);
}

TEST_F(RigidbodyTest, KinematicBodyPushesDynamicBodies) {
    Ground();
    // The faces start 2 units apart. Sixty moves of 0.05 take the pusher 3 units, so it closes the
    // gap after 40 and should shove the part about 1 unit further. The limit of 0.3 leaves ample
    // room for contact effects.
    Rigidbody* pusher = BodyBox("Pusher", {-3, 1, 0}, {1, 1, 1}, true);
    Rigidbody* part = BodyBox("Part", {0, 1, 0});
    Seconds(0.5);
    for (int i = 0; i < 60; ++i) {
        pusher->transform()->SetPosition(pusher->transform()->position() + Vector3{0.05f, 0, 0});
        // A step after each small move lets the pusher meet the part gradually instead of jumping
        // into it.
        Frames(1);
    }
    EXPECT_GT(part->transform()->position().x, 0.3f);
}

TEST_F(RigidbodyTest, SettingTheTransformTeleportsADynamicBody) {
    Ground();
    Rigidbody* rb = BodyBox("Part", {0, 1, 0});
    Seconds(1.5);
    // The box has come down on the ground by now, so the new pose must replace the simulated one
    // and also set the body moving again.
    rb->transform()->SetPosition({-3, 5, 2});
    rb->transform()->SetRotation(Quaternion::Euler(0, 45, 0));
    Frames(1);
    EXPECT_NEAR(rb->transform()->position().x, -3.0f, 1e-3f);
    // One step of falling takes off only about 0.003, so anything below 4.9 would mean that the
    // old pose won.
    EXPECT_GT(rb->transform()->position().y, 4.9f);
    Seconds(2.5);
    EXPECT_NEAR(rb->transform()->position().y, 1.0f, 0.02f);
    EXPECT_NEAR(rb->transform()->position().x, -3.0f, 0.01f);
    EXPECT_NEAR(rb->transform()->eulerAngles().y, 45.0f, 0.5f);
}

TEST_F(RigidbodyTest, VelocityAndGravitySettings) {
    Rigidbody* floating = BodyBox("Floating", {0, 5, 0});
    floating->SetUseGravity(false);
    Rigidbody* thrown = BodyBox("Thrown", {10, 5, 0});
    thrown->SetUseGravity(false);
    thrown->SetVelocity({2, 0, 0});
    Seconds(1.0);
    EXPECT_NEAR(floating->transform()->position().y, 5.0f, 1e-4f);
    EXPECT_NEAR(thrown->transform()->position().x, 12.0f, 0.05f);
    EXPECT_NEAR(thrown->velocity().x, 2.0f, 1e-3f);

    // The body has hung still for a second, and turning gravity on must be enough to start it
    // falling.
    floating->SetUseGravity(true);
    Seconds(1.0);
    // Stepping at 1/60 s falls slightly further than the formula: about 4.99 instead of 4.905. The
    // tolerance covers that difference.
    EXPECT_NEAR(floating->transform()->position().y, 5.0f - 0.5f * 9.81f, 0.15f);  // free fall for 1 s
}

TEST_F(RigidbodyTest, DragSlowsTheBodyDown) {
    Rigidbody* plain = BodyBox("Plain", {0, 0, 0});
    Rigidbody* dragged = BodyBox("Dragged", {0, 0, 5});
    for (Rigidbody* rb : {plain, dragged}) {
        rb->SetUseGravity(false);
        rb->SetVelocity({4, 0, 0});
    }
    // Only this body gets drag, and the other serves as the control. Sixty steps that each divide
    // the speed by 1 + 2/60 reduce 4 to about 0.56.
    dragged->SetDrag(2.0f);
    Seconds(1.0);
    EXPECT_NEAR(plain->velocity().x, 4.0f, 1e-3f);
    // v / (1 + 2/60)^60 per second
    EXPECT_NEAR(dragged->velocity().x, 4.0f / std::pow(1.0f + 2.0f / 60.0f, 60.0f), 0.05f);
}

TEST_F(RigidbodyTest, ConstraintsFreezeAxes) {
    Rigidbody* rb = BodyBox("Part", {0, 5, 0});
    // The flags combine as bits. Freezing y must cancel both gravity and the upward speed of 3 set
    // below, while x stays free and covers 0.5 in half a second. Without the rotation flag the
    // spin would turn the box by a full radian.
    rb->SetConstraints(RigidbodyConstraints::FreezePositionY | RigidbodyConstraints::FreezeRotation);
    rb->SetVelocity({1, 3, 0});
    rb->SetAngularVelocity({0, 2, 0});
    Seconds(0.5);
    EXPECT_NEAR(rb->transform()->position().y, 5.0f, 1e-4f);
    EXPECT_NEAR(rb->transform()->position().x, 0.5f, 0.02f);
    EXPECT_LT(Quaternion::Angle(rb->transform()->rotation(), Quaternion::Identity()), 0.01f);
}

TEST_F(RigidbodyTest, SleepAndWakeUp) {
    Rigidbody* rb = BodyBox("Part", {0, 5, 0});
    Frames(1);
    // Nothing supports the body, so only its sleep keeps it up. The tolerance of 0.01 covers the
    // small drop during the first frame.
    rb->Sleep();
    EXPECT_TRUE(rb->IsSleeping());
    Seconds(0.5);
    EXPECT_NEAR(rb->transform()->position().y, 5.0f, 0.01f);
    rb->WakeUp();
    EXPECT_FALSE(rb->IsSleeping());
    // Half a second of falling covers about 1.2, enough to bring it below 4.
    Seconds(0.5);
    EXPECT_LT(rb->transform()->position().y, 4.0f);
}

TEST_F(RigidbodyTest, SettingsMadeBeforeActivationApplyWhenActive) {
    auto* go = GameObject::Create("Part");
    go->SetActive(false);
    go->transform()->SetPosition({0, 5, 0});
    go->AddComponent<BoxCollider>();
    auto* rb = go->AddComponent<Rigidbody>();
    rb->SetUseGravity(false);
    rb->SetVelocity({0, 0, 3});
    // The velocity must be readable while the object is inactive, and must then carry over when it
    // is activated.
    EXPECT_EQ(rb->velocity(), Vector3(0, 0, 3));
    go->SetActive(true);
    Seconds(1.0);
    EXPECT_NEAR(go->transform()->position().z, 3.0f, 0.05f);
    // A gravity setting lost on activation would show here as a drop of nearly 5.
    EXPECT_NEAR(go->transform()->position().y, 5.0f, 1e-4f);
}

TEST_F(RigidbodyTest, DeactivationStopsAndReactivationRestartsAtTheTransform) {
    Ground();
    Rigidbody* rb = BodyBox("Part", {0, 4, 0});
    Seconds(0.3);
    rb->gameObject()->SetActive(false);
    // The ground has no rigidbody, so the count falls to zero once the part leaves the world.
    EXPECT_EQ(PhysicsWorld::Get().RigidbodyCount(), 0);
    rb->transform()->SetPosition({2, 1, 0});
    Seconds(0.5);
    // Out of the world nothing may touch the transform, so the position set above must come back
    // exactly.
    EXPECT_EQ(rb->transform()->position(), Vector3(2, 1, 0));
    rb->gameObject()->SetActive(true);
    // The falling speed from before the deactivation, about 2.9 downwards, must not return with
    // the body. It restarts at rest, right at its rest height.
    EXPECT_EQ(rb->velocity(), Vector3::Zero());
    Seconds(1.0);
    EXPECT_NEAR(rb->transform()->position().y, 1.0f, 0.02f);
    EXPECT_NEAR(rb->transform()->position().x, 2.0f, 0.01f);
}

TEST_F(RigidbodyTest, CollidersAddedBeforeOrAfterTheBodyJoinIt) {
    Ground();
    // Collider first, then the body: the static collider becomes part of the body.
    auto* a = GameObject::Create("A");
    a->transform()->SetPosition({-2, 3, 0});
    a->AddComponent<SphereCollider>();
    auto* rbA = a->AddComponent<Rigidbody>();
    // Body first, then two colliders: one compound of two shapes.
    auto* b = GameObject::Create("B");
    b->transform()->SetPosition({2, 3, 0});
    auto* rbB = b->AddComponent<Rigidbody>();
    b->AddComponent<BoxCollider>()->SetSize({1, 0.5f, 1});
    auto* upper = b->AddComponent<BoxCollider>();
    upper->SetSize({0.5f, 0.5f, 0.5f});
    // The lower box covers y from -0.25 to 0.25 around the body's origin and this one continues
    // from 0.25 to 0.75. With the body at rest at 0.75, the upper top is at 1.5.
    upper->SetCenter({0, 0.5f, 0});
    Seconds(3.0);
    EXPECT_EQ(a->GetComponent<SphereCollider>()->attachedRigidbody(), rbA);
    EXPECT_EQ(upper->attachedRigidbody(), rbB);
    EXPECT_NEAR(a->transform()->position().y, 1.0f, 0.02f);  // sphere radius 0.5 on the ground
    EXPECT_NEAR(b->transform()->position().y, 0.75f, 0.02f);  // lower box half height 0.25
    // Both shapes of B are found by rays, as colliders of B.
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({2, 10, 0}, Vector3::Down(), hit));
    EXPECT_EQ(hit.collider.Get(), upper);
    EXPECT_NEAR(hit.point.y, 1.5f, 0.03f);
    // At x = 2.4 the ray is 0.4 from the centre: past the upper box's half width of 0.25 but
    // inside the lower one's 0.5. The lower box was added first, hence index 0.
    ASSERT_TRUE(Physics::Raycast({2.4f, 10, 0}, Vector3::Down(), hit));
    EXPECT_EQ(hit.collider.Get(), b->GetComponents<BoxCollider>()[0]);
    EXPECT_EQ(PhysicsWorld::Get().CollisionObjectCount(), 3);  // ground, A, B
}

TEST_F(RigidbodyTest, ColliderOnChildObjectBelongsToTheBody) {
    Ground();
    auto* part = GameObject::Create("Part");
    part->transform()->SetPosition({0, 3, 0});
    auto* rb = part->AddComponent<Rigidbody>();
    auto* child = GameObject::Create("Shape", part->transform());
    // The shape's underside is 0.25 + 0.25 = 0.5 below the parent's origin. The parent therefore
    // rests at 1.0 and the child at 0.75.
    child->transform()->SetLocalPosition({0, -0.25f, 0});
    child->AddComponent<BoxCollider>()->SetSize({1, 0.5f, 1});
    Seconds(3.0);
    EXPECT_EQ(child->GetComponent<BoxCollider>()->attachedRigidbody(), rb);
    EXPECT_NEAR(part->transform()->position().y, 1.0f, 0.02f);
    EXPECT_NEAR(child->transform()->position().y, 0.75f, 0.02f);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 10, 0}, Vector3::Down(), hit));
    // The hit names the object that carries the collider, while rigidbody() leads to the body
    // above it.
    EXPECT_EQ(hit.gameObject(), child);
    EXPECT_EQ(hit.rigidbody(), rb);
}

TEST_F(RigidbodyTest, RemovingTheRigidbodyLeavesAStaticCollider) {
    Ground();
    Rigidbody* rb = BodyBox("Part", {0, 3, 0});
    Frames(5);
    float y = rb->transform()->position().y;
    // Only the rigidbody component goes. The box is caught in mid-fall and must stay at exactly
    // that height as a static collider, still visible to rays.
    Object::DestroyImmediate(rb);
    auto* box = GameObject::Find("Part")->GetComponent<BoxCollider>();
    EXPECT_EQ(box->attachedRigidbody(), nullptr);
    Seconds(1.0);
    EXPECT_EQ(GameObject::Find("Part")->transform()->position().y, y);
    EXPECT_EQ(HitBelow(0, 0), "Part");
}

TEST_F(RigidbodyTest, ScaledBodyRestsOnItsScaledShape) {
    Ground();
    Rigidbody* rb = BodyBox("Part", {0, 3, 0});
    // The scale is set after the collider and body exist, so the shape has to be updated. Its half
    // height becomes 0.25, which gives a rest height of 0.75.
    rb->transform()->SetLocalScale({2, 0.5f, 2});
    Seconds(3.0);
    EXPECT_NEAR(rb->transform()->position().y, 0.75f, 0.02f);
}


TEST_F(RigidbodyTest, RemovingOrMovingTheSupportWakesWhatRestsOnIt) {
    GameObject* ground = Ground();
    GameObject* shelf = StaticBox("Shelf", {0, 3, 0}, {2, 0.2f, 2});
    Rigidbody* onShelf = BodyBox("OnShelf", {0, 3.6f, 0});
    Rigidbody* onGround = BodyBox("OnGround", {3, 1, 0});
    Seconds(3.0);
    // Both bodies must really be asleep first, because the point is that losing or moving a
    // support wakes them; otherwise they would hang in the air.
    ASSERT_TRUE(onShelf->IsSleeping());
    ASSERT_TRUE(onGround->IsSleeping());
    shelf->SetActive(false);
    Seconds(1.5);
    EXPECT_NEAR(onShelf->transform()->position().y, 1.0f, 0.02f) << "the shelf is gone: it falls to the ground";
    // The ground's top goes from 0.5 to -1.5, so the box on it must come to rest at -1.0.
    ground->transform()->SetPosition({0, -2, 0});
    Seconds(1.5);
    EXPECT_NEAR(onGround->transform()->position().y, -1.0f, 0.02f) << "the ground moved down: it follows";
}

TEST_F(RigidbodyTest, ForceModesChangeVelocityByMass) {
    struct ForceCase { ForceMode mode; float mass; float expectedVx; };
    const ForceCase cases[] = {
        {ForceMode::Impulse, 2.0f, 3.0f},          // 6 N s / 2 kg
        {ForceMode::VelocityChange, 2.0f, 6.0f},
        {ForceMode::Force, 2.0f, 6.0f / 2.0f / 60.0f},  // one step of 6 N
        {ForceMode::Acceleration, 2.0f, 6.0f / 60.0f},
    };
    for (const ForceCase& c : cases) {
        // Each mode starts in an empty world, so no "Part" from the previous row is left to
        // collide with the new one at the same place.
        World::Get().Reset();
        Rigidbody* rb = BodyBox("Part", {0, 0, 0});
        rb->SetUseGravity(false);
        rb->SetMass(c.mass);
        Frames(1);
        rb->AddForce({6, 0, 0}, c.mode);
        // Two frames run although a Force or Acceleration may act for one step only. Applied again
        // on the second step, Force would give 0.1 instead of 0.05. The acceleration and velocity
        // change rows leave mass out of the sum.
        Frames(2);
        EXPECT_NEAR(rb->velocity().x, c.expectedVx, 1e-3f) << static_cast<int>(c.mode);
    }
}

TEST_F(RigidbodyTest, BodyWithoutCollidersStillFalls) {
    auto* go = GameObject::Create("Empty");
    go->transform()->SetPosition({0, 5, 0});
    go->AddComponent<Rigidbody>();
    Seconds(1.0);
    EXPECT_NEAR(go->transform()->position().y, 5.0f - 0.5f * 9.81f, 0.15f);
    // Having a body alone does not make an object visible to rays; that takes a collider.
    EXPECT_EQ(HitBelow(0, 0), "");
}

TEST_F(RigidbodyTest, StaticColliderMovedUnderABodyJoinsIt) {
    Ground();
    Rigidbody* rb = BodyBox("Part", {0, 3, 0});
    // Being kinematic holds the body at y = 3 while the extra box is attached.
    rb->SetIsKinematic(true);
    GameObject* extra = StaticBox("Extra", {4, 3, 0}, {1, 1, 1});
    extra->transform()->SetParent(rb->transform(), false);
    extra->transform()->SetLocalPosition({1, 0, 0});
    auto* box = extra->GetComponent<BoxCollider>();
    // Changing the parent is enough to join the body; no frame has run yet.
    EXPECT_EQ(box->attachedRigidbody(), rb);
    rb->SetIsKinematic(false);
    Seconds(3.0);
    EXPECT_NEAR(extra->transform()->position().y, 1.0f, 0.05f) << "it fell with the body";
    // The extra box has lost its own collision object and is a shape of the part, so only the
    // ground and the part remain. Detaching it below makes it a separate static object again and
    // brings the count to 3.
    EXPECT_EQ(PhysicsWorld::Get().CollisionObjectCount(), 2);
    extra->transform()->SetParent(nullptr, true);
    EXPECT_EQ(box->attachedRigidbody(), nullptr);
    EXPECT_EQ(PhysicsWorld::Get().CollisionObjectCount(), 3);
}

TEST_F(RigidbodyTest, RaycastAllReportsEachColliderOfACompound) {
    auto* go = GameObject::Create("Stack");
    go->AddComponent<Rigidbody>()->SetIsKinematic(true);
    go->AddComponent<BoxCollider>();
    // The box tops are at 0.5 and -1.5, so from y = 10 the hits come at 9.5 and 11.5. One body
    // must yield one hit per collider, not just its nearest.
    go->AddComponent<BoxCollider>()->SetCenter({0, -2, 0});
    auto hits = Physics::RaycastAll(Ray{{0, 10, 0}, {0, -1, 0}});
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_NE(hits[0].collider.Get(), hits[1].collider.Get());
    EXPECT_NEAR(hits[0].distance, 9.5f, 0.01f);
    EXPECT_NEAR(hits[1].distance, 11.5f, 0.01f);
}


// What hangs below a falling body is moved by the physics step's write-back, not by game code: a trigger on
// the body's object or on a child, and a kinematic body on a child. Queries right after the frame must find
// each where its transform now is.
enum class Rider { TriggerOnTheBody, TriggerOnAChild, KinematicBodyOnAChild };

// Runs the same falling scene once for each kind of rider, so the three cases share a single set
// of checks.
class RiderTest : public PhysicsTest, public ::testing::WithParamInterface<Rider> {};

TEST_P(RiderTest, WhatRidesOnAFallingBodyIsFoundWhereItIsNow) {
    Rigidbody* carrier = BodyBox("Carrier", {0, 20, 0}, {1, 1, 1});
    GameObject* rider = carrier->gameObject();
    if (GetParam() != Rider::TriggerOnTheBody) {
        rider = GameObject::Create("Rider", carrier->transform());
        rider->transform()->SetLocalPosition({3, 0, 0});
    }
    // The ray below is limited to this layer. When the rider is a child, the carrier stays on
    // layer 0 and cannot be hit in its place.
    rider->SetLayer(kCheckArea);
    if (GetParam() == Rider::TriggerOnTheBody) {
        carrier->gameObject()->GetComponent<BoxCollider>()->SetIsTrigger(true);
    } else {
        rider->AddComponent<BoxCollider>()->SetIsTrigger(GetParam() == Rider::TriggerOnAChild);
        if (GetParam() == Rider::KinematicBodyOnAChild) rider->AddComponent<Rigidbody>()->SetIsKinematic(true);
    }
    for (int frame = 1; frame <= 40; ++frame) {
        Frames(1);
        const Vector3 at = rider->transform()->position();
        // This keeps the test from passing on a body that hangs still. The first step already
        // drops about 0.0027, more than the 0.001 per frame asked for.
        ASSERT_LT(at.y, 20.0f - 0.001f * frame) << "the carrier falls";
        RaycastHit hit;
        ASSERT_TRUE(Physics::Raycast({at.x, at.y + 5, at.z}, Vector3::Down(), hit, 10.0f, 1 << kCheckArea,
                                     QueryTriggerInteraction::Collide))
            << "frame " << frame;
        EXPECT_EQ(hit.gameObject(), rider);
        // The tolerance is smaller than the distance fallen in any one step, so a collider left
        // one step behind its transform fails the check.
        EXPECT_NEAR(hit.point.y, at.y + 0.5f, 1e-3f) << "frame " << frame;
    }
}

// Each value becomes a test of its own, so a failure shows which kind of rider lagged behind.
INSTANTIATE_TEST_SUITE_P(Riders, RiderTest,
                         ::testing::Values(Rider::TriggerOnTheBody, Rider::TriggerOnAChild,
                                           Rider::KinematicBodyOnAChild));

}  // namespace
}  // namespace test
