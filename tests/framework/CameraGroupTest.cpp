// The camera group: "@" labels filled at creation from the string table, and its cached accessors.
#include <gmock/gmock.h>

#include <map>

#include "TestWorld.h"
#include "framework/CameraGroup.h"
#include "platform/ui/Text.h"
#include "toolkit/StringTableLookup.h"

using namespace eng;
using nlohmann::json;

namespace {

// Checks how "@" labels take their text from a string table when a scene comes up. The fixture
// points the global lookup slot at its own map, so the entries of that map decide which labels
// have a text. One test builds a scene from JSON, runs a frame and then compares labels with the
// map; the other adds the component by hand and compares its accessors with the object they should
// answer.
class CameraGroupTest : public test::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        StringTableLookup::Slot() = [this](const std::string& key) -> std::optional<std::string> {
            auto it = strings.find(key);
            if (it == strings.end()) return std::nullopt;
            return it->second;
        };
    }
    void TearDown() override {
        // The lambda in the slot holds this fixture's address, so it has to go before the fixture
        // does.
        StringTableLookup::Slot() = nullptr;
        WorldTest::TearDown();
    }
    // The doubled backslash makes the stored title contain a backslash and an n as two characters,
    // not a line break.
    std::map<std::string, std::string> strings{{"@title", "Round\\n1"}, {"@hidden", "filled"}, {"@self", "me"}};
};

TEST_F(CameraGroupTest, FillsActiveAtLabelsExactlyAsStoredAndLeavesTheRest) {
    SceneManager::RegisterSceneJson("Cams", json::parse(R"({"name": "Cams", "objects": [
        {"name": "@self", "components": [{"type": "Text", "text": "x"}, {"type": "CameraGroup"}], "children": [
            {"name": "Hud", "children": [
                {"name": "@title", "components": [{"type": "Text", "text": "old"}]},
                {"name": "@absent", "components": [{"type": "Text", "text": "keeps"}]},
                {"name": "plain", "components": [{"type": "Text", "text": "plain"}]}]},
            {"name": "Off", "active": false, "children": [
                {"name": "@hidden", "components": [{"type": "Text", "text": "untouched"}]}]}]}]})"));
    SceneManager::LoadScene("Cams");
    Frames(1);
    GameObject* root = GameObject::Find("@self");
    ASSERT_NE(root, nullptr);
    // Paths are relative to root, and each must lead to an object with a Text, inactive branches
    // included.
    auto text = [&](const char* path) {
        return root->transform()->Find(path)->gameObject()->GetComponent<Text>()->text();
    };
    EXPECT_EQ(root->GetComponent<Text>()->text(), "me") << "its own object's label counts";
    EXPECT_EQ(text("Hud/@title"), "Round\\n1") << "no character sequence is replaced";
    EXPECT_EQ(text("Hud/@absent"), "keeps");
    EXPECT_EQ(text("Hud/plain"), "plain");
    EXPECT_EQ(text("Off/@hidden"), "untouched") << "labels on inactive objects are skipped";
}

TEST_F(CameraGroupTest, AccessorsAnswerTheOwnObjectAndItsTransformTwice) {
    GameObject* go = GameObject::Create("CameraGroup");
    auto* group = go->AddComponent<CameraGroup>();
    EXPECT_EQ(group->ccCameraGroup(), go);
    EXPECT_EQ(group->ccCameraGroupTransform(), go->transform());
    EXPECT_EQ(group->ccCameraGroup_Transform(), go->transform());
    EXPECT_EQ(group->ccCameraGroupTransform(), group->ccCameraGroup_Transform());
}

}  // namespace
