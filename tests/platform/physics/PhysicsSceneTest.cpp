// Physics components read from template files, bad fields, and the world reset dropping every body.
#include <gmock/gmock.h>

#include <limits>

#include "PhysicsTestSupport.h"

using namespace eng;
using nlohmann::json;

namespace test {
namespace {

// Checks physics components from the outside: objects come from JSON templates or fixture helpers,
// frames are run, and the outcome is read from component getters, world counts, downward ray hits
// and captured log messages. Collider and collision object counts are separate measures, since
// several colliders can share one body. The physics world, gravity and layer settings are global,
// so a test that builds several scenes resets the world between them.
class PhysicsSceneTest : public PhysicsTest {
protected:
    // The text must be valid JSON, because json::parse throws on a syntax error. Bad input for
    // these tests is therefore wrong in its values, not its syntax.
    GameObject* Build(const char* text) {
        return SceneLoader::BuildTemplate(json::parse(text), "Test/Part.json", nullptr);
    }
};

TEST_F(PhysicsSceneTest, ComponentsAreRegisteredByTypeName) {
    for (const char* type : {"Rigidbody", "BoxCollider", "SphereCollider", "CapsuleCollider", "CylinderCollider",
                             "MeshCollider", "ConvexCollider"}) {
        EXPECT_TRUE(ComponentRegistry::Has(type)) << type;
        // Goes from name to component and back, which catches a type registered under another
        // type's name.
        EXPECT_STREQ(ComponentRegistry::Create(type)->TypeName(), type);
    }
}

TEST_F(PhysicsSceneTest, FieldsAreReadFromTheFile) {
    GameObject* go = Build(R"({
      "name": "Part", "layer": "MouldPart", "transform": { "position": [0, 3, 0] },
      "components": [
        { "type": "Rigidbody", "mass": 2.5, "drag": 0.5, "angularDrag": 1, "useGravity": false,
          "isKinematic": true, "constraints": ["FreezePositionX", "FreezeRotation"] },
        { "type": "BoxCollider", "center": [0, 0.5, 0], "size": [1, 2, 3] },
        { "type": "SphereCollider", "radius": 0.25, "isTrigger": true },
        { "type": "CapsuleCollider", "radius": 0.2, "height": 1.5, "direction": "Z", "enabled": false },
        { "type": "ConvexCollider", "points": [[0,0,0],[1,0,0],[0,1,0],[0,0,1]] }
      ] })");
    // Stops the test here on failure, since everything below dereferences go.
    ASSERT_NE(go, nullptr);
    auto* rb = go->GetComponent<Rigidbody>();
    EXPECT_FLOAT_EQ(rb->mass(), 2.5f);
    EXPECT_FLOAT_EQ(rb->drag(), 0.5f);
    EXPECT_FLOAT_EQ(rb->angularDrag(), 1.0f);
    EXPECT_FALSE(rb->useGravity());
    EXPECT_TRUE(rb->isKinematic());
    EXPECT_EQ(rb->constraints(), RigidbodyConstraints::FreezePositionX | RigidbodyConstraints::FreezeRotation);
    auto* box = go->GetComponent<BoxCollider>();
    EXPECT_EQ(box->center(), Vector3(0, 0.5f, 0));
    EXPECT_EQ(box->size(), Vector3(1, 2, 3));
    // The box leaves isTrigger out of its JSON, so this checks the default, while the sphere below
    // checks the value read.
    EXPECT_FALSE(box->isTrigger());
    auto* sphere = go->GetComponent<SphereCollider>();
    EXPECT_FLOAT_EQ(sphere->radius(), 0.25f);
    EXPECT_TRUE(sphere->isTrigger());
    auto* capsule = go->GetComponent<CapsuleCollider>();
    // The letter in the file becomes an axis index: "Z" is stored as 2.
    EXPECT_EQ(capsule->direction(), 2);
    EXPECT_FLOAT_EQ(capsule->height(), 1.5f);
    EXPECT_FALSE(capsule->enabled());
    auto* hull = go->GetComponent<ConvexCollider>();
    ASSERT_NE(hull, nullptr);
    EXPECT_EQ(hull->points().size(), 4u);

    // In the world: box and hull in the body, the sphere a trigger of its own, the capsule left out.
    EXPECT_EQ(PhysicsWorld::Get().ColliderCount(), 3);
    EXPECT_EQ(box->attachedRigidbody(), rb);
    // The trigger is a separate collision object but still reports the Rigidbody it sits with; the
    // disabled capsule reports none.
    EXPECT_EQ(sphere->attachedRigidbody(), rb);
    EXPECT_EQ(capsule->attachedRigidbody(), nullptr);
    // At z = 1.2 just the box can be hit: the sphere ends at 0.25 and the hull at 1. The same ray
    // with a mask for layer 0 finds nothing, which shows that the object's layer was read.
    EXPECT_EQ(HitBelow(0, 1.2f, 1 << kMouldPart), "Part");  // the box reaches z = 1.5
    EXPECT_EQ(HitBelow(0, 1.2f, 1 << 0), "");
    EXPECT_EQ(PhysicsWorld::Get().CollisionObjectCount(), 2);
}

// One faulty component as JSON, a label for the failure trace and a piece of text that the log
// must contain.
struct BadField {
    const char* label;
    const char* component;
    const char* logFragment;
};

TEST_F(PhysicsSceneTest, BadFieldsAreReportedAndNothingCrashes) {
    // Axis numbers run from 0 to 2, so 3 tests the value just past the end and 5 one further out.
    const BadField cases[] = {
        {"mass of the wrong kind", R"({ "type": "Rigidbody", "mass": "heavy" })", "mass"},
        {"unknown constraint", R"({ "type": "Rigidbody", "constraints": ["FreezeEverything"] })", "FreezeEverything"},
        {"constraints of the wrong kind", R"({ "type": "Rigidbody", "constraints": 1.5 })", "constraints"},
        {"size too short", R"({ "type": "BoxCollider", "size": [1, 2] })", "size"},
        {"bad capsule axis", R"({ "type": "CapsuleCollider", "direction": "W" })", "direction"},
        {"capsule axis out of range", R"({ "type": "CapsuleCollider", "direction": 5 })", "direction"},
        {"bad cylinder axis", R"({ "type": "CylinderCollider", "direction": "W" })", "direction"},
        {"cylinder axis out of range", R"({ "type": "CylinderCollider", "direction": 3 })", "direction"},
        {"cylinder radius of the wrong kind", R"({ "type": "CylinderCollider", "radius": "wide" })", "radius"},
        {"too few hull points", R"({ "type": "MeshCollider", "points": [[0,0,0],[1,0,0]] })", "at least 3 points"},
        {"hull points not a list", R"({ "type": "MeshCollider", "points": 3 })", "points"},
    };
    for (const BadField& c : cases) {
        SCOPED_TRACE(c.label);
        // Removes the previous case's object. The log capture is created anew after it, so a
        // message from an earlier case cannot satisfy this one.
        World::Get().Reset();
        LogCapture log;
        std::string text = std::string(R"({ "name": "Bad", "components": [ )") + c.component + " ] }";
        Build(text.c_str());
        Frames(2);
        // No level is given, so an error or a warning will do. The check comes after two frames,
        // so messages logged while stepping count as well.
        EXPECT_TRUE(log.Contains(c.logFragment)) << ::testing::PrintToString(log.Messages(LogLevel::Error))
                                                 << ::testing::PrintToString(log.Messages(LogLevel::Warning));
        RaycastHit hit;
        Physics::Raycast({0, 10, 0}, Vector3::Down(), hit);  // queries still work
    }
}

TEST_F(PhysicsSceneTest, NonFinitePosesAreLeftOutUntilValid) {
    LogCapture log;
    Ground();
    GameObject* wall = StaticBox("Wall", {3, 0, 0}, {1, 1, 1});
    Rigidbody* rb = BodyBox("Part", {-3, 2, 0});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    wall->transform()->SetPosition({nan, 0, 0});
    rb->transform()->SetPosition({0, std::numeric_limits<float>::infinity(), 0});
    Frames(3);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "non-finite"));
    // Just the ground is left: both the static wall and the moving body are out of the world while
    // their positions are not finite.
    EXPECT_EQ(PhysicsWorld::Get().CollisionObjectCount(), 1);
    EXPECT_EQ(HitBelow(3, 0), "Ground");
    wall->transform()->SetPosition({3, 0, 0});
    rb->transform()->SetPosition({-3, 2, 0});
    // No frame is run between moving the wall back and this ray, so the query must already see the
    // new position.
    EXPECT_EQ(HitBelow(3, 0), "Wall");
    // Falling from y = 2 to 1 takes about 0.45 s, which leaves the rest of the two seconds for the
    // body to settle.
    Seconds(2.0);
    EXPECT_NEAR(rb->transform()->position().y, 1.0f, 0.02f);
}

TEST_F(PhysicsSceneTest, NonConvexMeshIsBuiltAsAHullWithAWarning) {
    LogCapture log;
    Build(R"({ "name": "Mesh", "components": [
        { "type": "MeshCollider", "convex": false, "points": [[-1,0,-1],[1,0,-1],[1,0,1],[-1,0,1],[0,1,0]] } ] })");
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "convex hulls only"));
    // The points form a pyramid with its tip at (0, 1, 0), right under the ray, so a hit shows
    // that the collider was built despite the warning.
    EXPECT_EQ(HitBelow(0, 0), "Mesh");
}

TEST_F(PhysicsSceneTest, WorldResetDropsEveryBodyAndRestoresSettings) {
    Ground();
    BodyBox("Part", {0, 3, 0});
    TriggerBox("Area", {3, 0, 0}, {1, 1, 1});
    Physics::IgnoreLayerCollision(1, 3);
    Physics::SetGravity({0, -1, 0});
    Frames(10);
    // Ground, body and trigger make three. Without this check the zeros after the reset could come
    // from a world that was empty all along.
    ASSERT_EQ(PhysicsWorld::Get().CollisionObjectCount(), 3);
    World::Get().Reset();
    EXPECT_EQ(PhysicsWorld::Get().CollisionObjectCount(), 0);
    EXPECT_EQ(PhysicsWorld::Get().ColliderCount(), 0);
    EXPECT_EQ(PhysicsWorld::Get().RigidbodyCount(), 0);
    EXPECT_FALSE(Physics::GetIgnoreLayerCollision(1, 3));
    EXPECT_EQ(Physics::gravity(), Vector3(0, -9.81f, 0));
    // The system still steps after the reset.
    Rigidbody* rb = BodyBox("Again", {0, 3, 0});
    Frames(10);
    EXPECT_LT(rb->transform()->position().y, 3.0f);
}

TEST_F(PhysicsSceneTest, GravityCanBeChanged) {
    Rigidbody* rb = BodyBox("Part", {0, 0, 0});
    Physics::SetGravity({0, 0, -2});
    Seconds(1.0);
    // Starting at rest, it covers half of 2 * 1 * 1, so z = -1. The tolerance leaves room for
    // stepping: 60 equal steps would give about -1.017. The y check shows that the default gravity
    // no longer acts.
    EXPECT_NEAR(rb->transform()->position().z, -1.0f, 0.05f);
    EXPECT_NEAR(rb->transform()->position().y, 0.0f, 1e-4f);
}

TEST_F(PhysicsSceneTest, LayersIgnoringEachOtherPassThrough) {
    Ground();  // layer Default
    Rigidbody* rb = BodyBox("Part", {0, 3, 0}, {1, 1, 1}, false, kMouldPart);
    Physics::IgnoreLayerCollision(0, kMouldPart);
    // Free fall for 1.5 s covers about 11 units, so a body that is not stopped ends up well below
    // y = 0.
    Seconds(1.5);
    EXPECT_LT(rb->transform()->position().y, 0.0f);
    EXPECT_EQ(HitBelow(0, 0), "Ground") << "rays still see both layers";
}

}  // namespace
}  // namespace test
