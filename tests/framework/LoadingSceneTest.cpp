// The scene switcher when a scene it needs is missing: the player never ends on the blank scene, and a
// failed change never blocks the next one.
#include <gmock/gmock.h>

#include "TestWorld.h"
#include "framework/LoadingScene.h"

using namespace eng;

class LoadingSceneSwitch : public test::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        LoadingScene::ResetState();
        SceneManager::RegisterSceneJson("Origin", nlohmann::json::parse(R"({"objects":[{"name":"OriginMarker"}]})"));
        SceneManager::RegisterSceneJson("Target", nlohmann::json::parse(R"({"objects":[{"name":"TargetMarker"}]})"));
        SceneManager::LoadScene("Origin");
        Frames(1);
        ASSERT_EQ(SceneManager::GetActiveScene().name, "Origin");
    }
    void TearDown() override {
        LoadingScene::ResetState();
        WorldTest::TearDown();
    }
    /// Runs frames until no change is in progress (at most `seconds` of game time).
    bool Settle(double seconds = 5.0) {
        for (int i = 0; i < static_cast<int>(seconds * 60) && LoadingScene::Loading; ++i) Frames(1);
        Frames(2);
        return !LoadingScene::Loading;
    }
};

TEST_F(LoadingSceneSwitch, AMissingTargetReturnsToTheSceneTheChangeStartedFrom) {
    LogCapture cap;
    LoadingScene::GotoScene("NoSuchScene", "LoadingScene");
    ASSERT_TRUE(Settle());
    EXPECT_EQ(SceneManager::GetActiveScene().name, "Origin");
    EXPECT_NE(GameObject::Find("OriginMarker"), nullptr);
    EXPECT_EQ(GameObject::Find("LoadingScene"), nullptr) << "the overlay removed itself";
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "scene 'NoSuchScene' could not be loaded; returning to 'Origin'"));

    // The next change goes through as usual.
    LoadingScene::GotoScene("Target", "LoadingScene");
    ASSERT_TRUE(Settle());
    EXPECT_EQ(SceneManager::GetActiveScene().name, "Target");
    EXPECT_NE(GameObject::Find("TargetMarker"), nullptr);
}

TEST_F(LoadingSceneSwitch, AMissingOverlayEndsTheChangeWithAnErrorAndBlocksNothing) {
    LogCapture cap;
    LoadingScene::GotoScene("Target", "NoSuchOverlay");
    EXPECT_TRUE(LoadingScene::Loading);
    Frames(1);
    EXPECT_FALSE(LoadingScene::Loading) << "the flag is cleared, later changes are not dropped";
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "overlay scene 'NoSuchOverlay' could not be loaded"));
    EXPECT_EQ(SceneManager::GetActiveScene().name, "Origin");

    LoadingScene::GotoScene("Target", "LoadingScene");
    ASSERT_TRUE(Settle());
    EXPECT_EQ(SceneManager::GetActiveScene().name, "Target");
}

TEST_F(LoadingSceneSwitch, ABrokenTargetFileAlsoReturns) {
    // A scene that exists but fails to build (an unknown component type) is handled like a missing one.
    SceneManager::RegisterSceneJson(
        "Broken", nlohmann::json::parse(R"({"objects":[{"name":"B","components":[{"type":"NoSuchComponent"}]}]})"));
    LogCapture cap;
    LoadingScene::GotoScene("Broken", "LoadingScene");
    ASSERT_TRUE(Settle());
    EXPECT_EQ(SceneManager::GetActiveScene().name, "Origin");
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "returning to 'Origin'"));
}
