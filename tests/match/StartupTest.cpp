// Start-up order from the first scene to the match scene, scene changes through the overlay, reminders.
#include <gmock/gmock.h>

#include "TestWorld.h"
#include "framework/GameApplication.h"
#include "framework/LoadingScene.h"
#include "platform/ui/Image.h"

using namespace eng;
using ::testing::ElementsAre;

// Steps the start-up and scene-change code frame by frame and checks the objects, flags and scene
// order it leaves behind. The fixture resets the static state of GameApplication and LoadingScene
// around each test and records the name of each loaded scene. Each test relies on StartupScene
// being set before the application object comes up: "GameScene" starts a change through the
// overlay, while an empty name starts none.
class Startup : public test::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        GameApplication::ResetState();
        LoadingScene::ResetState();
        GameApplication::StartupScene = "GameScene";
        SceneManager::sceneLoaded().Add([this](Scene s, LoadSceneMode) { loaded.push_back(s.name); });
    }
    void TearDown() override {
        WorldTest::TearDown();
        GameApplication::ResetState();
        LoadingScene::ResetState();
        // StartupScene is static and three tests here set it to empty, so the default is put back
        // for whatever runs next.
        GameApplication::StartupScene = "GameScene";
    }
    // Searches again on each call because the overlay object comes and goes; null means there is
    // no overlay, or no Image was found in it.
    Image* Cover() {
        GameObject* o = GameObject::Find("LoadingScene");
        return o ? o->GetComponentInChildren<Image>() : nullptr;
    }
    std::vector<std::string> loaded;
};

TEST_F(Startup, FirstSceneWalksThroughTheOverlayAndTheBlankSceneIntoTheMatch) {
    LogCapture cap;
    SceneManager::LoadScene("Launch");
    Frames(1);
    GameObject* app = GameObject::Find("__zebapplication__");
    ASSERT_NE(app, nullptr) << "the facade's creation step names the application object";
    EXPECT_EQ(app->scene(), SceneManager::DontDestroyOnLoadScene().handle);
    EXPECT_EQ(Application::targetFrameRate(), 60);
    EXPECT_FALSE(Application::multiTouchEnabled());
    EXPECT_TRUE(LoadingScene::Loading);
    EXPECT_EQ(LoadingScene::NextScene, "GameScene");
    Frames(1);
    ASSERT_NE(Cover(), nullptr);
    EXPECT_EQ(loaded, (std::vector<std::string>{"Launch", "LoadingScene"}));
    Seconds(2.0);
    // The full list is compared, so an extra load, a repeated one or a swapped pair fails as well
    // as a missing one.
    EXPECT_EQ(loaded, (std::vector<std::string>{"Launch", "LoadingScene", "LoadingBlankScene", "GameScene"}));
    EXPECT_TRUE(cap.Contains(LogLevel::Info, "Loading Blank Scene: release resources."));
    EXPECT_FALSE(LoadingScene::Loading);
    EXPECT_EQ(GameObject::Find("LoadingScene"), nullptr) << "the overlay removes itself";
    EXPECT_EQ(SceneManager::GetActiveScene().name, "GameScene");
    EXPECT_NE(GameObject::Find("__zebapplication__"), nullptr) << "the application object survives";
}

TEST_F(Startup, OneChangeAtATimeAndTheCoverIgnoresTimeScale) {
    GameApplication::StartupScene = "";
    SceneManager::LoadScene("Launch");
    Frames(1);
    EXPECT_FALSE(LoadingScene::Loading) << "an empty start-up scene keeps the game where it is";
    LoadingScene::GotoScene("GameScene", "LoadingScene");
    // This request arrives while the first is pending and is dropped: NextScene stays "GameScene".
    LoadingScene::GotoScene("LoadingBlankScene", "LoadingScene");
    EXPECT_EQ(LoadingScene::NextScene, "GameScene");
    // With scaled time stopped, only a fade that runs on real time can take the cover's alpha from
    // 0 to 1.
    Time::SetTimeScale(0);
    Frames(1);
    ASSERT_NE(Cover(), nullptr);
    EXPECT_FLOAT_EQ(Cover()->color().a, 0.0f);
    Seconds(0.3);
    ASSERT_NE(Cover(), nullptr);
    EXPECT_NEAR(Cover()->color().a, 1.0f, 1e-3) << "full white after 0.3 s of real time";
    Seconds(1.0);
    // During the fade-out a new request is still ignored.
    if (LoadingScene::Loading) {
        LoadingScene::GotoScene("Launch", "LoadingScene");
        EXPECT_EQ(LoadingScene::NextScene, "GameScene");
    }
    Seconds(1.0);
    EXPECT_FALSE(LoadingScene::Loading);
    EXPECT_EQ(SceneManager::GetActiveScene().name, "GameScene");
}

TEST_F(Startup, InstanceCreatesAnUnnamedObjectThatTheCreationStepNames) {
    GameApplication::StartupScene = "";
    GameApplication* a = GameApplication::Instance();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->gameObject()->GetName(), "__zebapplication__");
    // A second call must hand back the same object instead of creating another.
    EXPECT_EQ(GameApplication::Instance(), a);
}

TEST_F(Startup, FocusLossSchedulesRemindersFromTheMessageTable) {
    GameApplication::StartupScene = "";
    std::vector<std::string> asked;
    // The lookup is a shared hook. It is saved here and restored at the end, because the
    // replacement refers to the local list of keys, which is gone once the test returns.
    auto keep = GameApplication::MessageTextLookup();
    GameApplication::MessageTextLookup() = [&](const std::string& k) -> std::optional<std::string> {
        asked.push_back(k);
        return "text of " + k;
    };
    GameApplication* a = GameApplication::Instance();
    World::Get().SendApplicationFocus(false);
    EXPECT_THAT(asked, ElementsAre("notify:nextday", "notify:thirdday", "notify:fourthday"));
    asked.clear();
    World::Get().SendApplicationFocus(true);
    EXPECT_TRUE(asked.empty()) << "regaining focus only clears";
    GameApplication::MessageTextLookup() = keep;
    (void)a;
}
