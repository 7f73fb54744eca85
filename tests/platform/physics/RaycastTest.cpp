// Ray casts: layer masks, distances, nearest and all hits, triggers, and colliders leaving the world.
#include "PhysicsTestSupport.h"

using namespace eng;

namespace test {
namespace {

// Casts rays at small hand-placed scenes and checks which collider answers, and at what distance,
// point and normal. SetUp stacks two static boxes on one vertical line, so a downward ray at the
// origin shows filtering and removal by name: when "Near" is masked, moved or taken away, "Far"
// answers instead. The tests fetch these boxes by name, change one property and cast again through
// Physics or HitBelow. Most of them cast without running a frame in between, so a change must
// reach the queries at once and not only at the next physics step.
class RaycastTest : public PhysicsTest {
protected:
    // Two boxes on the ray x = 0, z = 0 going down from y = 10: "Near" (MouldPart) top at y = 5.5,
    // "Far" (CheckArea) top at y = 2.5.
    void SetUp() override {
        PhysicsTest::SetUp();
        StaticBox("Near", {0, 5, 0}, {1, 1, 1}, kMouldPart);
        StaticBox("Far", {0, 2, 0}, {1, 1, 1}, kCheckArea);
    }
};

// The distance is compared only in rows that expect a hit; the 0 in a miss row is never read.
struct RayCase {
    const char* label;
    float maxDistance;
    int mask;
    const char* expected;  // "" for no hit
    float distance;
};

TEST_F(RaycastTest, LayerMaskAndDistanceTable) {
    // Masks hold one bit per layer number, so layer 8 becomes 1 << 8 and two layers are joined
    // with a bitwise or.
    const int part = 1 << kMouldPart, area = 1 << kCheckArea;
    // From y = 10 the tops at 5.5 and 2.5 lie 4.5 and 7.5 away. The limits 4.4 and 4.6 therefore
    // fall just short of and just past "Near", and 7.0 stops half a unit above "Far".
    const RayCase cases[] = {
        {"hit on mask", 100, part, "Near", 4.5f},
        {"nearest of two", 100, part | area, "Near", 4.5f},
        {"off mask, behind", 100, area, "Far", 7.5f},
        {"miss off mask", 100, 1 << 3, "", 0},
        {"beyond max distance", 4.4f, part | area, "", 0},
        {"just within max distance", 4.6f, part | area, "Near", 4.5f},
        {"far one beyond max distance", 7.0f, area, "", 0},
        {"default layers", Physics::kInfinity, Physics::DefaultRaycastLayers, "Near", 4.5f},
        {"zero distance", 0.0f, Physics::AllLayers, "", 0},
        {"negative distance", -1.0f, Physics::AllLayers, "", 0},
    };
    for (const RayCase& c : cases) {
        SCOPED_TRACE(c.label);
        RaycastHit hit;
        bool got = Physics::Raycast(Ray{{0, 10, 0}, {0, -1, 0}}, hit, c.maxDistance, c.mask);
        EXPECT_EQ(got, c.expected[0] != 0);
        // The overload that reports no hit details must give the same answer for the same ray.
        EXPECT_EQ(Physics::Raycast(Ray{{0, 10, 0}, {0, -1, 0}}, c.maxDistance, c.mask), got);
        if (!got) {
            // The hit is a new object for each row, so a collider found by an earlier row cannot
            // linger here.
            EXPECT_TRUE(hit.collider.IsNull());
            continue;
        }
        EXPECT_EQ(hit.gameObject()->GetName(), c.expected);
        EXPECT_EQ(hit.transform(), hit.gameObject()->transform());
        EXPECT_NEAR(hit.distance, c.distance, 0.01f);
        EXPECT_NEAR(hit.point.y, 10.0f - c.distance, 0.01f);
        EXPECT_NEAR(hit.normal.y, 1.0f, 1e-3f);
    }
}

TEST_F(RaycastTest, DirectionNeedNotBeNormalised) {
    RaycastHit hit;
    // The distance stays in world units whatever the length of the direction: 4.5 fits under the
    // limit of 5. Counted in multiples of the 7 unit vector it would come out near 0.64.
    ASSERT_TRUE(Physics::Raycast({0, 10, 0}, {0, -7, 0}, hit, 5.0f));
    EXPECT_NEAR(hit.distance, 4.5f, 0.01f);
    EXPECT_FALSE(Physics::Raycast({0, 10, 0}, {0, 0, 0}, hit)) << "a zero direction hits nothing";
}

TEST_F(RaycastTest, SideHitReportsNormalAndPoint) {
    RaycastHit hit;
    // The ray runs level with the centre of "Near" and meets its left face at x = -0.5. The start
    // at z = 0.2 is off centre but inside the half width, so the reported point must keep that
    // offset. The normal points back towards the start.
    ASSERT_TRUE(Physics::Raycast({-5, 5, 0.2f}, {1, 0, 0}, hit));
    EXPECT_EQ(hit.gameObject()->GetName(), "Near");
    EXPECT_NEAR(hit.point.x, -0.5f, 0.01f);
    EXPECT_NEAR(hit.point.z, 0.2f, 1e-3f);
    EXPECT_NEAR(hit.normal.x, -1.0f, 1e-3f);
}

TEST_F(RaycastTest, RaycastAllIsSortedByDistance) {
    // The top of the floor is at y = -0.5, so the three distances are 4.5, 7.5 and 10.5.
    StaticBox("Floor", {0, -1, 0}, {4, 1, 4}, 0);
    auto hits = Physics::RaycastAll(Ray{{0, 10, 0}, {0, -1, 0}}, 100.0f);
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].gameObject()->GetName(), "Near");
    EXPECT_EQ(hits[1].gameObject()->GetName(), "Far");
    EXPECT_EQ(hits[2].gameObject()->GetName(), "Floor");
    EXPECT_LT(hits[0].distance, hits[1].distance);
    EXPECT_LT(hits[1].distance, hits[2].distance);
    // The mask and the length limit also apply to RaycastAll: the first call keeps only "Far", and
    // the second ends at 6.0, between "Near" at 4.5 and "Far" at 7.5.
    EXPECT_EQ(Physics::RaycastAll({0, 10, 0}, {0, -1, 0}, 100.0f, 1 << kCheckArea).size(), 1u);
    EXPECT_EQ(Physics::RaycastAll({0, 10, 0}, {0, -1, 0}, 6.0f).size(), 1u);
}

TEST_F(RaycastTest, TriggersAreHitUnlessIgnored) {
    GameObject::Find("Near")->GetComponent<BoxCollider>()->SetIsTrigger(true);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 10, 0}, Vector3::Down(), hit));
    EXPECT_EQ(hit.gameObject()->GetName(), "Near") << "triggers are hit by default";
    // With triggers ignored the ray goes on through "Near" to the solid box behind it, rather than
    // ending there with a miss.
    ASSERT_TRUE(Physics::Raycast({0, 10, 0}, Vector3::Down(), hit, 100, Physics::AllLayers,
                                 QueryTriggerInteraction::Ignore));
    EXPECT_EQ(hit.gameObject()->GetName(), "Far");
    // This changes the default for queries that pass no trigger argument. An explicit Ignore or
    // Collide still decides for its own call, as the cast with Collide below shows.
    Physics::SetQueriesHitTriggers(false);
    ASSERT_TRUE(Physics::Raycast({0, 10, 0}, Vector3::Down(), hit));
    EXPECT_EQ(hit.gameObject()->GetName(), "Far");
    ASSERT_TRUE(Physics::Raycast({0, 10, 0}, Vector3::Down(), hit, 100, Physics::AllLayers,
                                 QueryTriggerInteraction::Collide));
    EXPECT_EQ(hit.gameObject()->GetName(), "Near");
    EXPECT_EQ(Physics::RaycastAll({0, 10, 0}, Vector3::Down(), 100, Physics::AllLayers,
                                  QueryTriggerInteraction::Ignore).size(), 1u);
}

TEST_F(RaycastTest, IgnoreRaycastLayerIsLeftOutByDefault) {
    // Layer 2 is not in DefaultRaycastLayers but is in AllLayers, so the same ray passes through
    // "Near" with one mask and stops at it with the other.
    GameObject::Find("Near")->SetLayer(2);
    EXPECT_EQ(HitBelow(0, 0, Physics::DefaultRaycastLayers), "Far");
    EXPECT_EQ(HitBelow(0, 0, Physics::AllLayers), "Near");
}

TEST_F(RaycastTest, LayerChangedAtRunTimeIsSeen) {
    // Both boxes now share a layer. The old mask must find nothing, and the new one must find
    // "Near", as the closer of the two.
    GameObject::Find("Near")->SetLayer(kCheckArea);
    EXPECT_EQ(HitBelow(0, 0, 1 << kMouldPart), "");
    EXPECT_EQ(HitBelow(0, 0, 1 << kCheckArea), "Near");
}

TEST_F(RaycastTest, DeactivatedDisabledAndDestroyedCollidersLeaveTheRays) {
    // Each way of switching "Near" off must let "Far" show through, and switching it on again must
    // put it back in front.
    GameObject* nearGo = GameObject::Find("Near");
    nearGo->SetActive(false);
    EXPECT_EQ(HitBelow(0, 0), "Far");
    nearGo->SetActive(true);
    EXPECT_EQ(HitBelow(0, 0), "Near");

    nearGo->GetComponent<BoxCollider>()->SetEnabled(false);
    EXPECT_EQ(HitBelow(0, 0), "Far");
    nearGo->GetComponent<BoxCollider>()->SetEnabled(true);
    EXPECT_EQ(HitBelow(0, 0), "Near");

    // Deactivating a parent removes the colliders below it.
    auto* holder = GameObject::Create("Holder");
    nearGo->transform()->SetParent(holder->transform());
    holder->SetActive(false);
    EXPECT_EQ(HitBelow(0, 0), "Far");
    holder->SetActive(true);

    // Destroy is given a frame to take effect before the ray is cast, while DestroyImmediate below
    // is checked straight away.
    Object::Destroy(nearGo);
    Frames(1);
    EXPECT_EQ(HitBelow(0, 0), "Far");
    Object::DestroyImmediate(GameObject::Find("Far"));
    EXPECT_EQ(HitBelow(0, 0), "");
    // With both boxes gone the world must hold no leftovers; the holder never had a collider of
    // its own.
    EXPECT_EQ(PhysicsWorld::Get().CollisionObjectCount(), 0);
    EXPECT_EQ(PhysicsWorld::Get().ColliderCount(), 0);
}

TEST_F(RaycastTest, HitKeepsAWeakReferenceToTheCollider) {
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 10, 0}, Vector3::Down(), hit));
    Object::DestroyImmediate(hit.gameObject());
    // IsNull tells whether the reference was ever set, so it stays false here, unlike after a
    // miss. The comparison with nullptr tells whether the collider still exists. The accessors
    // below then return null instead of a dangling pointer.
    EXPECT_FALSE(hit.collider.IsNull());
    EXPECT_TRUE(hit.collider == nullptr);
    EXPECT_EQ(hit.gameObject(), nullptr);
    EXPECT_EQ(hit.transform(), nullptr);
}

TEST_F(RaycastTest, StaticColliderFollowsItsTransformAndParent) {
    GameObject* nearGo = GameObject::Find("Near");
    // No frame runs between the moves and the casts in this test, so a static collider must take
    // up its new pose before the query is answered.
    nearGo->transform()->SetPosition({3, 5, 0});
    EXPECT_EQ(HitBelow(0, 0), "Far");
    EXPECT_EQ(HitBelow(3, 0), "Near");
    auto* table = GameObject::Create("Table");
    nearGo->transform()->SetParent(table->transform());
    // The parent's move carries the child from (3, 5, 0) to (3, 5, 4).
    table->transform()->SetPosition({0, 0, 4});
    EXPECT_EQ(HitBelow(3, 4), "Near");
    table->transform()->SetLocalScale({1, 3, 1});  // 3 units tall now, top at 5 * 3 + 1.5
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({3, 50, 4}, Vector3::Down(), hit));
    EXPECT_NEAR(hit.point.y, 16.5f, 0.02f);
}

TEST_F(RaycastTest, ColliderCentreAndShapesOfEveryKind) {
    auto* go = GameObject::Create("Shapes");
    go->transform()->SetPosition({10, 0, 0});
    // Three colliders share one object and are told apart by their centres along z. They cover z
    // from 4 to 6, 9.5 to 10.5 and 14 to 16, so each ray meets one at most, and the ray at z = 7
    // falls into a gap.
    auto* sphere = go->AddComponent<SphereCollider>();
    sphere->SetRadius(1.0f);
    sphere->SetCenter({0, 0, 5});
    auto* capsule = go->AddComponent<CapsuleCollider>();
    capsule->SetRadius(0.5f);
    // The height includes the round ends, so the cap centres lie 1.5 from the middle, at x = 8.5
    // and 11.5. The ray at 11.9 is 0.4 beyond the second one.
    capsule->SetHeight(4.0f);
    capsule->SetDirection(0);  // along x: from 8 to 12
    capsule->SetCenter({0, 0, 10});
    auto* hull = go->AddComponent<MeshCollider>();
    // Halfway from the apex to a base edge the face has dropped from 2 to 1, which is the height
    // expected at x = 10.5.
    hull->SetPoints({{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}, {0, 2, 0}});  // a pyramid
    hull->SetCenter({0, 0, 15});
    struct ShapeCase { Vector3 from; const Collider* expected; float hitY; };
    const ShapeCase cases[] = {
        {{10, 10, 5}, sphere, 1.0f},
        {{11.9f, 10, 10}, capsule, 0.3f},  // on the end cap: sqrt(0.5^2 - 0.4^2)
        {{10, 10, 10}, capsule, 0.5f},
        {{10, 10, 15}, hull, 2.0f},
        {{10.5f, 10, 15}, hull, 1.0f},
        {{10, 10, 7}, nullptr, 0},
    };
    for (const ShapeCase& c : cases) {
        RaycastHit hit;
        bool got = Physics::Raycast(c.from, Vector3::Down(), hit);
        ASSERT_EQ(got, c.expected != nullptr) << c.from.x << "," << c.from.z;
        if (!got) continue;
        // The colliders sit on the same object, so its name could not tell them apart; the pointer
        // can.
        EXPECT_EQ(hit.collider.Get(), c.expected);
        EXPECT_NEAR(hit.point.y, c.hitY, 0.02f) << c.from.x << "," << c.from.z;
    }
}

// Boxes and spheres answer rays exactly in their own frames: a body turned 45 degrees about y, its box and
// sphere on child objects (so each hit must name its own collider), hit near edges, at an angle, and missed
// by a hair just outside a corner.
TEST_F(RaycastTest, TurnedBodyOfABoxAndASphereIsHitExactly) {
    auto* body = GameObject::Create("Body");
    body->transform()->SetPosition({20, 0, 0});
    body->transform()->SetRotation(Quaternion::Euler(0, 45, 0));
    auto* rb = body->AddComponent<Rigidbody>();
    rb->SetIsKinematic(true);
    auto* boxGo = GameObject::Create("Box");
    // Passing false keeps the local pose, so the box takes on the body's position and turn.
    // Otherwise it would stay unturned at the origin.
    boxGo->transform()->SetParent(body->transform(), false);
    auto* box = boxGo->AddComponent<BoxCollider>();
    box->SetSize({2, 2, 2});
    auto* ballGo = GameObject::Create("Ball");
    ballGo->transform()->SetParent(body->transform(), false);
    ballGo->transform()->SetLocalPosition({0, 3, 0});
    auto* ball = ballGo->AddComponent<SphereCollider>();
    ball->SetRadius(0.5f);
    const float corner = std::sqrt(2.0f);  // the turned box's corners along x, from its centre
    struct Case { const char* label; Vector3 from, dir; const Collider* expected; float distance; Vector3 normal; };
    // Seen from above, the turned box is a diamond with |x - 20| + |z| up to 1.414. At z = 0.5 its
    // face is at x = 20 - 0.914, which is 9.086 from the start, or 10 - corner + 0.5. The slanted
    // ray drops 4 while it moves 3 along z, so it reaches the top at (20, 1, 0) after 5 units.
    const Case cases[] = {
        {"down onto the ball", {20, 10, 0}, {0, -1, 0}, ball, 6.5f, {0, 1, 0}},
        {"down past the ball onto the box", {20.9f, 10, 0}, {0, -1, 0}, box, 9.0f, {0, 1, 0}},
        {"along x onto one face", {10, 0, 0.5f}, {1, 0, 0}, box, 10 - corner + 0.5f, {-0.7071f, 0, 0.7071f}},
        {"along x onto the other", {10, 0, -0.3f}, {1, 0, 0}, box, 10 - corner + 0.3f, {-0.7071f, 0, -0.7071f}},
        {"at an angle onto the top", {20, 5, -3}, Vector3(0, -4, 3).Normalized(), box, 5.0f, {0, 1, 0}},
        {"just outside a corner", {10, 0, corner + 0.01f}, {1, 0, 0}, nullptr, 0, {}},
        {"beside the ball", {20.6f, 10, 0}, {0, -1, 0}, box, 9.0f, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RaycastHit hit;
        const bool got = Physics::Raycast(c.from, c.dir, hit, 100.0f);
        ASSERT_EQ(got, c.expected != nullptr);
        // RaycastAll must agree with the single cast: empty on a miss, and the same collider first
        // on a hit.
        auto all = Physics::RaycastAll(c.from, c.dir, 100.0f);
        if (!got) {
            EXPECT_TRUE(all.empty());
            continue;
        }
        EXPECT_EQ(hit.collider.Get(), c.expected);
        EXPECT_NEAR(hit.distance, c.distance, 1e-3f);
        EXPECT_NEAR(hit.normal.x, c.normal.x, 1e-3f);
        EXPECT_NEAR(hit.normal.y, c.normal.y, 1e-3f);
        EXPECT_NEAR(hit.normal.z, c.normal.z, 1e-3f);
        ASSERT_FALSE(all.empty());
        EXPECT_EQ(all.front().collider.Get(), c.expected);
        EXPECT_NEAR(all.front().distance, c.distance, 1e-3f);
    }
    // A ray through both children meets each once, nearest first.
    auto both = Physics::RaycastAll({20, 10, 0}, Vector3::Down(), 100.0f);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].collider.Get(), ball);
    EXPECT_EQ(both[1].collider.Get(), box);
    EXPECT_NEAR(both[1].distance, 9.0f, 1e-3f);
}

TEST_F(RaycastTest, ColliderRaycastAndBounds) {
    auto* nearBox = GameObject::Find("Near")->GetComponent<BoxCollider>();
    Bounds b = nearBox->bounds();
    EXPECT_NEAR(b.center.y, 5.0f, 1e-4f);
    EXPECT_NEAR(b.size().x, 1.0f, 1e-3f);
    RaycastHit hit;
    EXPECT_TRUE(nearBox->Raycast(Ray{{0, 5, -10}, {0, 0, 1}}, hit, 20.0f));
    EXPECT_NEAR(hit.point.z, -0.5f, 0.01f);
    // This ray passes through "Far", but a cast on one collider tests that collider alone.
    EXPECT_FALSE(nearBox->Raycast(Ray{{0, 2, -10}, {0, 0, 1}}, hit, 20.0f)) << "the other box is not this collider";
    nearBox->SetEnabled(false);
    // A disabled collider reports empty bounds and can no longer be hit, even when asked directly.
    EXPECT_EQ(nearBox->bounds().extents, Vector3::Zero());
    EXPECT_FALSE(nearBox->Raycast(Ray{{0, 5, -10}, {0, 0, 1}}, hit, 20.0f));
}

TEST_F(RaycastTest, RayStartingInsideAColliderDoesNotHitIt) {
    RaycastHit hit;
    // The start is the centre of "Near". The ray leaves through its underside without reporting
    // it, so the first hit is the box below.
    ASSERT_TRUE(Physics::Raycast({0, 5, 0}, Vector3::Down(), hit));
    EXPECT_EQ(hit.gameObject()->GetName(), "Far");
}

TEST_F(RaycastTest, QueriesBeforeAnyColliderFindNothing) {
    // The reset drops the two boxes that SetUp made, so the queries run on an empty world.
    World::Get().Reset();
    RaycastHit hit;
    EXPECT_FALSE(Physics::Raycast({0, 10, 0}, Vector3::Down(), hit));
    EXPECT_TRUE(Physics::RaycastAll({0, 10, 0}, Vector3::Down()).empty());
}

}  // namespace
}  // namespace test
