// Tests of the implementation without a native side: its log lines, fixed answers and the F5 reload.
#include <gtest/gtest.h>

#include "TestWorld.h"
#include "platform/core/Engine.h"
#include "platform/input/Input.h"
#include "platform/native/LocalNativeBridge.h"
#include "services/ZebApplicationStandaloneImp.h"

using namespace eng;

namespace {

class ZebStandaloneTest : public test::WorldTest {
protected:
    // This implementation is expected not to use a bridge. One is installed anyway so that a call
    // made by mistake is recorded and can be seen.
    std::shared_ptr<LocalNativeBridge> bridge = std::make_shared<LocalNativeBridge>();
    ZebApplicationStandaloneImp* app = nullptr;
    void SetUp() override {
        WorldTest::SetUp();
        NativeBridge::SetCurrent(bridge);
        // Created after the bridge is installed, so calls made during creation would be recorded
        // too.
        app = GameObject::Create("")->AddComponent<ZebApplicationStandaloneImp>();
    }
    void TearDown() override {
        // Key state is static. A test that stops between key down and key up would otherwise leave
        // the key held for the next one.
        Input::Reset();
        NativeBridge::SetCurrent(nullptr);
        WorldTest::TearDown();
    }
};

TEST_F(ZebStandaloneTest, OperationsLogTheirLines) {
    struct Case {
        const char* name;
        std::function<void()> run;
        // The exact Info lines expected, in order. An empty list means the operation must be
        // silent.
        std::vector<std::string> lines;
    };
    // Covers the three kinds of value in one map: text is written as it is, booleans as True or
    // False, numbers in decimal. Each pair is followed by a space, including the last one.
    const ParamMap map{{"Name", "Puzzle"}, {"win", true}, {"n", 3}};
    const std::vector<Case> cases = {
        {"quit", [&] { app->QuitApp(); }, {"QuitApp"}},
        {"share", [&] { app->Share("hi", "/p.png"); }, {"hi -  /p.png"}},
        {"share path only", [&] { app->Share("/p.png"); }, {" -  /p.png"}},
        {"fb text", [&] { app->FBShareText("t", "#h", {}); }, {"FBShareText: t -  #h"}},
        {"fb image", [&] { app->FBShareImage("#h", "/p.png", {}); }, {"FBShareImage: #h -  /p.png"}},
        {"kochava", [&] { app->KochavaCustomEvent("k", "a", "b"); }, {"KochavaCustomEvent:k"}},
        {"kochava view", [&] { app->KochavaAdViewEvent("v"); }, {"KochavaAdViewEvent:v"}},
        {"analytics map", [&] { app->AnalyticsCustom("ev", &map); }, {"通用统计:ev : Name:Puzzle win:True n:3 "}},
        {"analytics no map", [&] { app->AnalyticsCustom("ev", nullptr); }, {"通用统计:ev : "}},
        {"analytics key", [&] { app->AnalyticsCustom("ev", "k", false); }, {"通用统计:ev key:k value:False"}},
        {"analytics name", [&] { app->AnalyticsCustom("ev"); }, {"通用统计:ev"}},
        {"analytics single", [&] { app->AnalyticsCustomSingleParam("ev", 9); }, {"通用统计:ev"}},
        {"register", [&] { app->RegisterLocalNotification(); }, {"RegisterLocalNotification"}},
        {"clear", [&] { app->ClearAllLocalNotifications(); }, {"ClearAllLocalNotifications"}},
        {"email", [&] { app->SendEmail("S", "a@b", "body"); }, {"SendEmail: subject:S  recipients:a@b emailBody:body"}},
        {"avidly", [&] { app->InitAvidlyAdConfigWithGameAccountId("g1", true, 2, [] { FAIL(); }); },
         {"InitAvidlyAdConfigWithGameAccountId:  gameAccountId:g1  completeTask:True  isPaid:2 "}},
        {"silent ones",
         [&] {
             // These run as one case because they share one expectation, no Info line at all. If
             // it fails, the printed line has to tell which of them logged.
             app->RateByUrl();
             app->RateInGame();
             app->TapticImpact(ZebApplication::TapticImpactType::Heavy);
             app->AddLocalNotification("x", 5.0f);
             app->FacebookLogout();
         },
         {}},
    };
    for (const auto& c : cases) {
        // A new capture for each case keeps the lines of earlier cases out of the comparison.
        LogCapture logs;
        c.run();
        EXPECT_EQ(logs.Messages(LogLevel::Info), c.lines) << c.name;
    }
    EXPECT_TRUE(bridge->Calls().empty()) << "no native side at all";
    // Nothing asks the world to stop, so code that calls QuitApp under this implementation carries
    // on running.
    EXPECT_FALSE(World::Get().QuitRequested()) << "QuitApp only logs";
}

TEST_F(ZebStandaloneTest, FixedDeviceAnswers) {
    EXPECT_EQ(app->channel(), ZebApplication::Channel::android_googleplay);
    EXPECT_EQ(app->udid(), "udid");
    EXPECT_FALSE(app->FacebookHasAuthorized());
    EXPECT_EQ(app->FacebookUserId(), "none");
    EXPECT_FALSE(app->CanRateInGame());
    EXPECT_TRUE(app->GetAvidlyAdConfigWithPlacementID("p").empty());
    std::vector<std::pair<bool, std::string>> login;
    app->FacebookLogin([&](bool ok, const std::string& id) { login.emplace_back(ok, id); });
    // An empty function is accepted and skipped, which is why just one login result is recorded
    // below.
    app->FacebookLogin({});
    EXPECT_EQ(login, (std::vector<std::pair<bool, std::string>>{{false, "none"}}));
    std::vector<std::string> shares;
    app->FBShareText("t", "#h", [&](const std::string& r) { shares.push_back(r); });
    app->FBShareImage("#h", "/p.png", [&](const std::string& r) { shares.push_back(r); });
    // Both share calls answer before they return, so the results can be read without running a
    // frame.
    EXPECT_EQ(shares, (std::vector<std::string>{"1", "1"}));
}

TEST_F(ZebStandaloneTest, RewardedAdsAreAlwaysGrantedAndBannersRespectTheStoredSwitch) {
    std::vector<bool> got;
    app->ShowIncentivizedAd([&](bool r) { got.push_back(r); });
    // The wait argument does not delay the grant: the callback has already run when the call
    // returns.
    app->ShowIncentivizedAdForTag("t", [&](bool r) { got.push_back(r); }, 9.0f);
    EXPECT_EQ(got, (std::vector<bool>{true, true}));
    // The stored switch silences the banner even when it is asked for with true. The same capture
    // stays open, so the line found at the end can come only from the second request.
    app->SetAdsDisable(true);
    LogCapture logs;
    app->ShowBanner(true);
    EXPECT_EQ(logs.Count(LogLevel::Info), 0);
    app->SetAdsDisable(false);
    app->ShowBanner(true);
    EXPECT_TRUE(logs.Contains("ShowBanner"));
}

TEST_F(ZebStandaloneTest, F5ReloadsTheActiveScene) {
    int builds = 0;
    // The builder counts its runs, so builds is the number of times the scene was loaded. It
    // captures a local by reference and must not run after this test.
    SceneManager::RegisterScene("Arena", [&] {
        ++builds;
        GameObject::Create("ArenaFloor");
    });
    SceneManager::LoadScene("Arena");
    // A scene load is given frames to take effect before the count is read.
    Frames(2);
    ASSERT_EQ(builds, 1);
    ASSERT_EQ(SceneManager::GetActiveScene().name, "Arena");
    Frames(5);
    EXPECT_EQ(builds, 1) << "nothing without the key";
    // The key stays down for three frames. Code that asked whether the key is held would reload
    // repeatedly, while one that reacts to the press reloads once, giving 2 builds in total.
    Input::FeedKeyDown(KeyCode::F5);
    Frames(3);
    Input::FeedKeyUp(KeyCode::F5);
    Frames(3);
    EXPECT_EQ(builds, 2) << "one reload per key press";
    EXPECT_EQ(SceneManager::GetActiveScene().name, "Arena");
    // The reload replaces the objects of the scene, so the facade is still found only because
    // creation moved it out of the scene.
    EXPECT_NE(GameObject::Find("__zebapplication__"), nullptr) << "the facade survives the reload";
}

}  // namespace
