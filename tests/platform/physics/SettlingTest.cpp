// Parts at rest: round parts lie as cylinders, the real kits' heaps fall asleep soon after they settle,
// still kinematic bodies keep nothing awake, and small fast parts do not pass through thin tops.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "PhysicsTestSupport.h"
#include "SourceDirs.h"
#include "platform/core/Serialization.h"

using namespace eng;
namespace fs = std::filesystem;

namespace test {
namespace {

const fs::path kAssets = MR_SOURCE_ASSETS_DIR;

class SettlingTest : public PhysicsTest {};

// ------------------------------------------------------------------------------------------- cylinders

struct CylinderCase {
    int direction;
    float restCentreY;  // on the ground (top at y = 0.5): radius 0.2, height 0.6
};

class CylinderRest : public PhysicsTest, public ::testing::WithParamInterface<CylinderCase> {};

TEST_P(CylinderRest, RestsOnItsRoundSideOrItsFlatEnd) {
    Ground();
    auto* go = GameObject::Create("Can");
    go->transform()->SetPosition({0, GetParam().restCentreY + 0.02f, 0});  // just above its resting place
    auto* c = go->AddComponent<CylinderCollider>();
    c->SetRadius(0.2f);
    c->SetHeight(0.6f);
    c->SetDirection(GetParam().direction);
    go->AddComponent<Rigidbody>();
    Seconds(3);
    EXPECT_NEAR(go->transform()->position().y, GetParam().restCentreY, 0.02f);
    const Bounds b = c->bounds();
    EXPECT_NEAR(b.min().y, 0.5f, 0.02f) << "stands on the ground";
    EXPECT_NEAR(b.size()[GetParam().direction], 0.6f, 0.03f) << "the height lies along the chosen axis";
}

INSTANTIATE_TEST_SUITE_P(Axes, CylinderRest,
                         ::testing::Values(CylinderCase{0, 0.7f}, CylinderCase{1, 0.8f}, CylinderCase{2, 0.7f}));

TEST_F(SettlingTest, CylinderFieldsAreReadFromTheFile) {
    GameObject* go = SceneLoader::BuildTemplate(nlohmann::json::parse(R"({
      "name": "Wheel", "components": [
        { "type": "CylinderCollider", "center": [0, 0.1, 0], "radius": 0.3, "height": 0.1, "direction": "X" }
      ] })"),
                                                "Test/Wheel.json", nullptr);
    ASSERT_NE(go, nullptr);
    auto* c = go->GetComponent<CylinderCollider>();
    ASSERT_NE(c, nullptr);
    EXPECT_FLOAT_EQ(c->radius(), 0.3f);
    EXPECT_FLOAT_EQ(c->height(), 0.1f);
    EXPECT_EQ(c->direction(), 0);
    EXPECT_EQ(c->center(), Vector3(0, 0.1f, 0));
    const Bounds b = c->bounds();
    EXPECT_NEAR(b.size().x, 0.1f, 1e-3f);
    EXPECT_NEAR(b.size().y, 0.6f, 1e-3f);
}

// ------------------------------------------------------------------------------------------- real kits

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The physics of a part template: its collider and body components, without the game's (the match
// layer is not linked here) and without layer names (none are set up here).
void KeepPhysics(nlohmann::json& obj) {
    obj.erase("layer");
    if (obj.contains("components")) {
        nlohmann::json kept = nlohmann::json::array();
        for (const auto& c : obj["components"]) {
            const std::string type = c.value("type", "");
            if (type == "Rigidbody" || type.find("Collider") != std::string::npos) kept.push_back(c);
        }
        obj["components"] = kept;
    }
    if (obj.contains("children")) {
        nlohmann::json kept = nlohmann::json::array();
        for (auto& ch : obj["children"]) {
            KeepPhysics(ch);
            if (ch.contains("components") && !ch["components"].empty()) kept.push_back(ch);
        }
        obj["children"] = kept;
    }
}

std::vector<std::string> KitNames() {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(kAssets / "Resources" / "Entities" / "Prefabs"))
        if (e.is_directory()) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

class KitHeapSleep : public PhysicsTest, public ::testing::WithParamInterface<std::string> {
protected:
    // Every part of the kit dropped as the pool drops them: turned about the heap's up axis, spread along
    // the strip, up to 1 m high, in a frame whose z points up.
    std::vector<Rigidbody*> DropHeap(const std::string& kit, Transform* heap) {
        std::vector<Rigidbody*> bodies;
        std::uint32_t seed = 12345;
        auto next = [&seed](float lo, float hi) {
            seed = seed * 1664525u + 1013904223u;
            return lo + (hi - lo) * static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
        };
        const fs::path dir = kAssets / "Resources" / "Entities" / "Prefabs" / kit;
        for (int n = 1; fs::exists(dir / (std::to_string(n) + ".json")); ++n) {
            auto j = nlohmann::json::parse(ReadAll(dir / (std::to_string(n) + ".json")));
            KeepPhysics(j);
            GameObject* go = SceneLoader::BuildTemplate(j, kit + "/" + std::to_string(n) + ".json", heap);
            if (!go) continue;
            go->transform()->SetLocalRotation(Quaternion::Euler(0, 0, next(-180, 180)));
            go->transform()->SetLocalPosition({next(-1.5f, 1.5f), next(-0.2f, 0.2f), next(0.0f, 1.0f)});
            if (auto* rb = go->GetComponent<Rigidbody>()) bodies.push_back(rb);
        }
        return bodies;
    }
};

TEST_P(KitHeapSleep, EveryPartSleepsWithinTwoSecondsOfTheHeapSettling) {
    StaticBox("Table", {0, -0.5f, 0}, {6, 1, 3});
    Transform* heap = GameObject::Create("Heap")->transform();
    heap->SetLocalEulerAngles({-90, 0, 0});  // local z up, as the part pool's frame
    std::vector<Rigidbody*> bodies = DropHeap(GetParam(), heap);
    ASSERT_GE(bodies.size(), 3u) << GetParam();
    // Settled: nothing moves faster than a slow creep any more.
    auto settled = [&] {
        for (Rigidbody* rb : bodies)
            if (!rb->IsSleeping() && (rb->velocity().Magnitude() > 0.05f || rb->angularVelocity().Magnitude() > 0.2f))
                return false;
        return true;
    };
    int frames = 0;
    while (!settled() && frames < 60 * 10) {
        Frames(1);
        ++frames;
    }
    ASSERT_LT(frames, 60 * 10) << GetParam() << ": the heap never came to rest";
    Seconds(2);
    for (Rigidbody* rb : bodies) {
        EXPECT_TRUE(rb->IsSleeping()) << GetParam() << "/" << rb->GetName() << " still awake, moving at "
                                      << rb->velocity().Magnitude() << " m/s, turning at "
                                      << rb->angularVelocity().Magnitude() << " rad/s";
        const Collider* c = rb->GetComponent<Collider>();
        ASSERT_NE(c, nullptr);
        EXPECT_GT(c->bounds().center.y, 0.0f) << rb->GetName() << " went through the table";
    }
}

INSTANTIATE_TEST_SUITE_P(Kits, KitHeapSleep, ::testing::ValuesIn(KitNames()));

// ------------------------------------------------------------------------------------------- kinematic

TEST_F(SettlingTest, BodyOnAStillKinematicBodySleepsAndWakesWhenItMoves) {
    Rigidbody* platform = BodyBox("Platform", {0, 0, 0}, {3, 0.2f, 3}, true);
    Rigidbody* box = BodyBox("Box", {0, 0.6f, 0}, {0.4f, 0.4f, 0.4f});
    Seconds(2);
    EXPECT_TRUE(box->IsSleeping()) << "a platform that does not move keeps nothing awake";
    EXPECT_NEAR(box->transform()->position().y, 0.3f, 0.02f);
    for (int i = 1; i <= 30; ++i) {  // raised by 0.3 m over half a second
        platform->transform()->SetPosition({0, 0.01f * static_cast<float>(i), 0});
        Frames(1);
    }
    EXPECT_FALSE(box->IsSleeping()) << "moving the platform wakes what rests on it";
    Seconds(1);
    EXPECT_NEAR(box->transform()->position().y, 0.6f, 0.03f) << "and carries it";
}

// ------------------------------------------------------------------------------------------- tunnelling

struct FastCase {
    float speed;      // m/s, straight down
    float thickness;  // of the static top it falls on
};

class NoTunnelling : public PhysicsTest, public ::testing::WithParamInterface<FastCase> {};

// The fastest a part moves in a match is a fly-back (a few metres in 0.2 s) knocking a loose part.
TEST_P(NoTunnelling, SmallFastPartStopsOnAThinTop) {
    StaticBox("Top", {0, 0, 0}, {4, GetParam().thickness, 4});
    const float top = GetParam().thickness / 2;
    Rigidbody* part = BodyBox("Part", {0, top + 0.5f, 0}, {0.12f, 0.08f, 0.12f});
    part->SetVelocity({0, -GetParam().speed, 0});
    Seconds(1);
    EXPECT_GT(part->transform()->position().y, top) << "the part must not pass through";
    EXPECT_LT(part->transform()->position().y, top + 0.5f);
}

INSTANTIATE_TEST_SUITE_P(Speeds, NoTunnelling,
                         ::testing::Values(FastCase{15, 0.046f}, FastCase{30, 0.046f}, FastCase{30, 0.2f},
                                           FastCase{30, 1.0f}));

}  // namespace
}  // namespace test
