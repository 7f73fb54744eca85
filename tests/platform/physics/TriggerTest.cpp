// Trigger volumes: one enter per entry, re-entry, both sides told, and objects destroyed around the callback.
#include "PhysicsTestSupport.h"

using namespace eng;

namespace test {
namespace {

class TriggerTest : public PhysicsTest {
protected:
    void SetUp() override {
        PhysicsTest::SetUp();
        area = TriggerBox("Area", {0, 0, 0}, {2, 2, 2});
    }
    /// A kinematic part (moved by its transform, as the hand moves parts) far from the area.
    Rigidbody* Part(const std::string& name, Vector3 pos = {10, 0, 0}) {
        Rigidbody* rb = BodyBox(name, pos, {0.5f, 0.5f, 0.5f}, true, kMouldPart);
        rb->gameObject()->AddComponent<TriggerRecorder>();
        return rb;
    }
    TriggerRecorder* area = nullptr;
};

TEST_F(TriggerTest, EnterIsRaisedOncePerEntry) {
    Rigidbody* part = Part("Part");
    Frames(3);
    EXPECT_TRUE(area->entered.empty());
    part->transform()->SetPosition({0.5f, 0, 0});
    Frames(1);
    ASSERT_EQ(area->entered, std::vector<std::string>{"Part"});
    Frames(30);
    EXPECT_EQ(area->entered.size(), 1u) << "staying inside raises nothing more";
    part->transform()->SetPosition({0.9f, 0.3f, -0.2f});  // moving around inside
    Frames(5);
    EXPECT_EQ(area->entered.size(), 1u);
    part->transform()->SetPosition({5, 0, 0});
    Frames(2);
    part->transform()->SetPosition({0, 0, 0});
    Frames(2);
    EXPECT_EQ(area->entered.size(), 2u) << "leaving and coming back is a new entry";
}

// Each collider of a body enters in the step its surface first reaches the area (a millimetre away is not
// yet in), once, however deep inside it is then carried.
TEST_F(TriggerTest, CollidersOfABodyEnterWhenTheirSurfacesReachTheArea) {
    auto* body = GameObject::Create("Carrier");
    body->SetLayer(kMouldPart);
    body->transform()->SetPosition({5, 0, 0});
    body->AddComponent<Rigidbody>()->SetIsKinematic(true);
    auto* cube = GameObject::Create("Cube", body->transform());
    cube->SetLayer(kMouldPart);
    cube->AddComponent<BoxCollider>()->SetSize({0.5f, 0.5f, 0.5f});
    auto* ball = GameObject::Create("Ball", body->transform());
    ball->SetLayer(kMouldPart);
    ball->transform()->SetLocalPosition({-1, 0, 0});  // leads toward the area, whose face is at x = 1
    ball->AddComponent<SphereCollider>()->SetRadius(0.25f);
    struct Step { float x; std::vector<std::string> entered; };
    const Step steps[] = {
        {2.26f, {}},                 // the ball 1 cm short
        {2.251f, {}},                // 1 mm short
        {2.249f, {"Ball"}},          // 1 mm in
        {1.251f, {"Ball"}},          // the cube 1 mm short
        {1.249f, {"Ball", "Cube"}},
        {0.0f, {"Ball", "Cube"}},    // deep inside, both
        {-0.4f, {"Ball", "Cube"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.x);
        body->transform()->SetPosition({s.x, 0, 0});
        Frames(1);
        EXPECT_EQ(area->entered, s.entered);
    }
    Frames(10);
    EXPECT_EQ(area->entered.size(), 2u) << "resting inside raises nothing more";
}

TEST_F(TriggerTest, EnteringObjectHearsOfTheTriggerToo) {
    Rigidbody* part = Part("Part");
    part->transform()->SetPosition({0, 0, 0});
    Frames(1);
    auto* partRecorder = part->gameObject()->GetComponent<TriggerRecorder>();
    EXPECT_EQ(partRecorder->entered, std::vector<std::string>{"Area"});
    EXPECT_EQ(area->entered, std::vector<std::string>{"Part"});
}

TEST_F(TriggerTest, EveryComponentOfTheTriggerObjectIsCalledWithTheEnteringCollider) {
    auto* second = area->gameObject()->AddComponent<TriggerRecorder>();
    Component* seen = nullptr;
    second->onEnter = [&](Component* other) { seen = other; };
    Rigidbody* part = Part("Part", {0, 0, 0});
    Frames(1);
    EXPECT_EQ(area->entered.size(), 1u);
    EXPECT_EQ(second->entered.size(), 1u);
    EXPECT_EQ(seen, part->gameObject()->GetComponent<BoxCollider>());
}

TEST_F(TriggerTest, FallingDynamicBodyEntersAndLeaves) {
    Rigidbody* part = BodyBox("Falling", {0, 4, 0}, {0.5f, 0.5f, 0.5f});
    Seconds(1.5);
    EXPECT_EQ(area->entered, std::vector<std::string>{"Falling"});
    EXPECT_LT(part->transform()->position().y, -2.0f) << "a trigger does not stop anything";
}

TEST_F(TriggerTest, TwoStaticCollidersRaiseNothing) {
    StaticBox("Wall", {0.5f, 0, 0}, {1, 1, 1});
    Frames(3);
    EXPECT_TRUE(area->entered.empty());
}

TEST_F(TriggerTest, TriggerOnAMovingBodyEntersStaticColliders) {
    StaticBox("Wall", {6, 0, 0}, {1, 1, 1});
    auto* carrier = BodyBox("Carrier", {0, 0, 0}, {0.2f, 0.2f, 0.2f}, true);
    auto* sensor = GameObject::Create("Sensor", carrier->transform());
    auto* box = sensor->AddComponent<BoxCollider>();
    box->SetIsTrigger(true);
    auto* rec = sensor->AddComponent<TriggerRecorder>();
    Frames(1);
    rec->entered.clear();  // the area it started in
    carrier->transform()->SetPosition({6, 0, 0});
    Frames(1);
    EXPECT_EQ(rec->entered, std::vector<std::string>{"Wall"});
    EXPECT_EQ(box->attachedRigidbody(), carrier);
}

TEST_F(TriggerTest, LayersIgnoringEachOtherRaiseNothing) {
    Physics::IgnoreLayerCollision(kMouldPart, kCheckArea);
    EXPECT_TRUE(Physics::GetIgnoreLayerCollision(kCheckArea, kMouldPart));
    Part("Part", {0, 0, 0});
    Frames(2);
    EXPECT_TRUE(area->entered.empty());
    Physics::IgnoreLayerCollision(kMouldPart, kCheckArea, false);
    Frames(1);
    EXPECT_EQ(area->entered.size(), 1u);
}

TEST_F(TriggerTest, ObjectDestroyedWhileInsideIsForgotten) {
    Rigidbody* part = Part("Part", {0, 0, 0});
    Frames(1);
    ASSERT_EQ(area->entered.size(), 1u);
    Object::Destroy(part->gameObject());
    Frames(3);
    Part("Next", {0, 0, 0});
    Frames(2);
    EXPECT_EQ(area->entered, (std::vector<std::string>{"Part", "Next"}));
}

TEST_F(TriggerTest, DeactivatedWhileInsideEntersAgainWhenActive) {
    Rigidbody* part = Part("Part", {0, 0, 0});
    Frames(1);
    part->gameObject()->SetActive(false);
    Frames(1);
    part->gameObject()->SetActive(true);
    Frames(1);
    EXPECT_EQ(area->entered.size(), 2u);
}

struct DestroyCase {
    const char* label;
    bool immediate;
    bool destroyOther;  // else the trigger's own object
};

TEST_F(TriggerTest, DestroyingInsideTheCallbackIsSafe) {
    const DestroyCase cases[] = {
        {"deferred, entering object", false, true},
        {"immediate, entering object", true, true},
        {"deferred, trigger object", false, false},
        {"immediate, trigger object", true, false},
    };
    for (const DestroyCase& c : cases) {
        SCOPED_TRACE(c.label);
        World::Get().Reset();
        TriggerRecorder* rec = TriggerBox("Area", {0, 0, 0}, {2, 2, 2});
        int calls = 0;  // counted here: the recorder itself may be gone afterwards
        rec->onEnter = [&c, &calls, rec](Component* other) {
            ++calls;
            GameObject* victim = c.destroyOther ? other->gameObject() : rec->gameObject();
            if (c.immediate) Object::DestroyImmediate(victim);
            else Object::Destroy(victim);
        };
        Part("A", {0, 0, 0});
        Part("B", {0.5f, 0, 0});
        Frames(1);
        // Each entering part is destroyed in its own call; a trigger destroyed at once hears of no more.
        EXPECT_EQ(calls, (!c.destroyOther && c.immediate) ? 1 : 2);
        Frames(3);
        EXPECT_EQ(GameObject::Find("A") == nullptr, c.destroyOther);
        EXPECT_EQ(GameObject::Find("Area") == nullptr, !c.destroyOther);
        EXPECT_EQ(HitBelow(0, 0), c.destroyOther ? "Area" : "A");
    }
}

TEST_F(TriggerTest, ColliderDestroyedByAnEarlierCallbackIsSkipped) {
    Ref<GameObject> a, b;
    area->onEnter = [&](Component* other) {  // whichever is told first destroys the other
        Object::DestroyImmediate(other->gameObject() == a.Get() ? b.Get() : a.Get());
    };
    a = Part("A", {0, 0, 0})->gameObject();
    b = Part("B", {0.5f, 0, 0})->gameObject();
    Frames(2);
    ASSERT_EQ(area->entered.size(), 1u);
    EXPECT_TRUE(a.Alive() != b.Alive());
}

TEST_F(TriggerTest, DisablingTheTriggerInsideTheCallbackStopsFurtherEvents) {
    area->onEnter = [this](Component*) { area->gameObject()->GetComponent<BoxCollider>()->SetEnabled(false); };
    Part("A", {0, 0, 0});
    Part("B", {0.5f, 0, 0});
    Frames(2);
    EXPECT_EQ(area->entered.size(), 1u);
}

// Asleep things never reach Bullet's pair search; these are the ways something still comes to lie in a trigger.
TEST_F(TriggerTest, SleepingBodiesAreEnteredWhenTheTriggerComesToThem) {
    Ground();
    Rigidbody* resting = BodyBox("Resting", {4, 1, 0}, {0.5f, 0.5f, 0.5f});
    Seconds(3);
    ASSERT_TRUE(resting->IsSleeping());
    area->transform()->SetPosition({4, 1, 0});  // the trigger moved onto it
    Frames(1);
    EXPECT_EQ(area->entered, std::vector<std::string>{"Resting"});
    Frames(30);
    EXPECT_EQ(area->entered.size(), 1u) << "lying still inside raises nothing more";
    EXPECT_TRUE(resting->IsSleeping()) << "a trigger wakes nothing";
    // A trigger made where a body sleeps is entered too.
    auto* later = TriggerBox("Later", {4, 1, 0}, {1, 1, 1});
    Frames(1);
    EXPECT_EQ(later->entered, std::vector<std::string>{"Resting"});
}

TEST_F(TriggerTest, BodyPutToSleepInsideATriggerEnters) {
    Rigidbody* rb = BodyBox("Sleeper", {0, 0, 0}, {0.5f, 0.5f, 0.5f});
    rb->Sleep();
    Frames(2);
    EXPECT_TRUE(rb->IsSleeping());
    EXPECT_EQ(area->entered, std::vector<std::string>{"Sleeper"});
}

TEST_F(TriggerTest, WokenBodyLeavingAndComingBackEntersAgain) {
    Ground();
    area->transform()->SetPosition({0, 1, 0});
    Rigidbody* rb = BodyBox("Slider", {0, 1, 0}, {0.5f, 0.5f, 0.5f});
    Seconds(3);
    ASSERT_TRUE(rb->IsSleeping());
    ASSERT_EQ(area->entered.size(), 1u);
    rb->WakeUp();
    rb->SetVelocity({12, 0, 0});  // pushed out along the ground
    Seconds(2);
    ASSERT_GT(rb->transform()->position().x, 2.0f);
    rb->transform()->SetPosition({0, 1, 0});
    Frames(2);
    EXPECT_EQ(area->entered.size(), 2u);
}


// Bodies that join the world next to a trigger that has lain still for a while: it gets no full test then,
// so the join itself must be noticed, whether the body comes in awake, asleep or kinematic, and whichever
// of its colliders reaches in.
enum class Joiner { Awake, Asleep, Kinematic, AsleepChildCollider, IgnoredLayer, Outside };

class JoinedBodyTest : public TriggerTest, public ::testing::WithParamInterface<Joiner> {};

TEST_P(JoinedBodyTest, StillTriggerHearsOfABodyThatJoinedLate) {
    const Joiner kind = GetParam();
    Frames(30);  // the area's own first test is long past
    if (kind == Joiner::IgnoredLayer) Physics::IgnoreLayerCollision(0, kCheckArea);
    Frames(1);
    const Vector3 at = kind == Joiner::Outside ? Vector3{1.8f, 0, 0} : Vector3{0, 0, 0};
    Rigidbody* rb = nullptr;
    std::string expected = "Joiner";
    if (kind == Joiner::AsleepChildCollider) {
        // The body's own collider stays outside; a collider on a child object reaches in.
        rb = BodyBox("Joiner", {3, 0, 0}, {0.5f, 0.5f, 0.5f});
        auto* arm = GameObject::Create("Arm", rb->transform());
        arm->transform()->SetLocalPosition({-3, 0, 0});
        arm->AddComponent<BoxCollider>()->SetSize({0.5f, 0.5f, 0.5f});
        expected = "Arm";
    } else {
        rb = BodyBox("Joiner", at, {0.5f, 0.5f, 0.5f}, kind == Joiner::Kinematic);
    }
    if (kind != Joiner::Kinematic) rb->SetUseGravity(false);
    if (kind == Joiner::Asleep || kind == Joiner::AsleepChildCollider || kind == Joiner::IgnoredLayer) rb->Sleep();
    Frames(1);
    if (kind == Joiner::Outside || kind == Joiner::IgnoredLayer) {
        EXPECT_TRUE(area->entered.empty());
        return;
    }
    EXPECT_EQ(area->entered, std::vector<std::string>{expected});
    Frames(20);
    EXPECT_EQ(area->entered.size(), 1u) << "lying inside raises nothing more";
    rb->SetMass(3);  // rebuilt in place: still the same stay
    rb->gameObject()->GetComponent<BoxCollider>()->SetSize({0.6f, 0.6f, 0.6f});
    Frames(2);
    EXPECT_EQ(area->entered.size(), 1u) << "a body rebuilt where it lay has not left";
}

INSTANTIATE_TEST_SUITE_P(Joiners, JoinedBodyTest,
                         ::testing::Values(Joiner::Awake, Joiner::Asleep, Joiner::Kinematic,
                                           Joiner::AsleepChildCollider, Joiner::IgnoredLayer, Joiner::Outside));

}  // namespace
}  // namespace test
