// Tests of the facade's shared behaviour: creation, stored and remote switches, native replies, two-sink
// analytics, the notification answer, the reminder schedule, picture sharing and leaderboards.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>

#include <stb_image.h>

#include "TestWorld.h"
#include "platform/audio/AudioListener.h"
#include "platform/core/Engine.h"
#include "platform/kit/EngineAnalytics.h"
#include "platform/kit/RemoteSettings.h"
#include "platform/kit/SocialService.h"
#include "platform/native/LocalNativeBridge.h"
#include "platform/render/RenderTexture.h"
#include "services/ZebApplicationImp.h"
#include "services/ZebClock.h"

using namespace eng;

/// Names the implementation in test output.
inline void PrintTo(ZebFacadeKind kind, std::ostream* os) { *os << ZebFacadeName(kind); }

namespace {

/// The standalone facade with its reminders and leaderboard switch observable.
class ProbeFacade : public ZebApplicationStandaloneImp {
public:
    // Text and wait in seconds, in the order of the calls. The override does not pass them on, so
    // the schedule can be read back without any delivery.
    std::vector<std::pair<std::string, float>> notifications;
    // Lets a test switch leaderboard support on or off after creation, as the base asks through
    // the virtual method.
    bool supported = false;
    int hides = 0;
    void AddLocalNotification(const std::string& text, float wait) override { notifications.emplace_back(text, wait); }
    bool leaderboardSupported() override { return supported; }
    // Counts and then runs the inherited version, so the normal effect and log line remain.
    void HideBanner() override {
        ++hides;
        ZebApplicationStandaloneImp::HideBanner();
    }
};

/// Marks the object the sound-player installer was given.
class SoundMarker : public Component {};

class ZebFacadeTest : public test::WorldTest {
protected:
    std::shared_ptr<LocalNativeBridge> bridge = std::make_shared<LocalNativeBridge>();
    void SetUp() override {
        WorldTest::SetUp();
        NativeBridge::SetCurrent(bridge);
        // Drops remote values left in memory by an earlier test. The facade copies its switches
        // from them at creation, so stale ones would show up there.
        RemoteSettings::Reload();
        SocialService::Reset();
        AudioListener::SetVolume(1.0f);
        // With no fixed time the clock is the real one, so tests of the schedule have to set their
        // own.
        ZebClock::SetFixedNow(std::nullopt);
    }
    void TearDown() override {
        // The installer is static and may hold references to locals of the finished test. Left in
        // place, the next creation would call it with dead references.
        ZebApplication::SetSoundPlayerInstaller(nullptr);
        ZebClock::SetFixedNow(std::nullopt);
        SocialService::Reset();
        NativeBridge::SetCurrent(nullptr);
        AudioListener::SetVolume(1.0f);
        WorldTest::TearDown();
    }
    ProbeFacade* Make() { return GameObject::Create("")->AddComponent<ProbeFacade>(); }
    /// Sends a native reply as the phone does and lets the next frame deliver it.
    void Reply(const std::string& method, const std::string& arg = "") {
        // Replies are addressed by object name, so a facade must have been created first. Delivery
        // waits for the next frame, hence the Frames call.
        Messages::Post(ZebApplication::kObjectName, method, arg);
        Frames(1);
    }
};

// ---- creation ----------------------------------------------------------------------------------------

class ZebCreationTest : public ZebFacadeTest, public testing::WithParamInterface<ZebFacadeKind> {};

// Runs once for each of the three implementations, so what is checked here belongs to the shared
// creation step.
TEST_P(ZebCreationTest, NamesAttachesSoundReadsSwitchesAndSurvivesSceneChanges) {
    GameObject* seen = nullptr;
    // Creation calls this with its own object. Keeping the address shows it was the facade's
    // object and not some other one.
    ZebApplication::SetSoundPlayerInstaller([&](GameObject& go) {
        seen = &go;
        go.AddComponent<SoundMarker>();
    });
    GameObject* go = GameObject::Create("");
    EXPECT_EQ(go->GetName(), "") << "unnamed until the creation step";
    ZebApplication* app = CreateZebApplication(GetParam(), go);
    EXPECT_EQ(go->GetName(), "__zebapplication__");
    EXPECT_EQ(seen, go);
    EXPECT_NE(go->GetComponent<SoundMarker>(), nullptr);
    // The two defaults are opposites: without remote values banners stay off, while ads stay
    // allowed.
    EXPECT_FALSE(app->CanShowBannerRemote) << "remote default";
    EXPECT_TRUE(app->CanAdsByRemote) << "remote default";
    // Being in the scene that is never unloaded is what lets the object outlive scene changes.
    EXPECT_EQ(go->scene(), SceneManager::DontDestroyOnLoadScene().handle);
    EXPECT_EQ(GameObject::Find("__zebapplication__"), go);
}

TEST_P(ZebCreationTest, RemoteSwitchesComeFromTheRemoteSettings) {
    // The temporary stream closes at the end of this statement, so the whole file is on disk
    // before Reload reads it. Both values are the reverse of the defaults, which proves they came
    // from the file.
    std::ofstream(RemoteSettings::FilePath()) << R"({"EnableBanner": true, "CanAdsByRemote": false})";
    RemoteSettings::Reload();
    // The values must be loaded by now, since the switches are filled in during creation.
    ZebApplication* app = CreateZebApplication(GetParam());
    EXPECT_TRUE(app->CanShowBannerRemote);
    EXPECT_FALSE(app->CanAdsByRemote);
}

INSTANTIATE_TEST_SUITE_P(AllImplementations, ZebCreationTest,
                         testing::Values(ZebFacadeKind::Standalone, ZebFacadeKind::Android,
                                         ZebFacadeKind::AndroidPell),
                         [](const auto& info) { return std::string(ZebFacadeName(info.param)); });

TEST_F(ZebFacadeTest, WithoutSoundInstallerCreationGoesOn) {
    auto* app = Make();
    EXPECT_EQ(app->gameObject()->GetName(), "__zebapplication__");
    // An absent installer is allowed and leaves no placeholder component behind.
    EXPECT_EQ(app->gameObject()->components().size(), 2u) << "transform and facade only";
}

// ---- stored ads switch ---------------------------------------------------------------------------------

TEST_F(ZebFacadeTest, DisableAdsStoresFlushesHidesAndSurvivesARestart) {
    auto* app = Make();
    EXPECT_FALSE(app->AdsDisable());
    app->DisableAds();
    EXPECT_EQ(app->hides, 1);
    EXPECT_EQ(StoredSettings::GetInt("[AdsDisable]"), 1);
    std::string file;
    ASSERT_TRUE(ReadFile(StoredSettings::FilePath(), file)) << "flushed at once";
    EXPECT_NE(file.find("[AdsDisable]"), std::string::npos);
    // Stands for a restart: values in memory are dropped and read again from the file, so what is
    // still there must have been written.
    StoredSettings::Reload();
    EXPECT_TRUE(app->AdsDisable());
    app->SetAdsDisable(false);
    // If turning ads back on were not flushed as well, this would bring the stored 1 back.
    StoredSettings::Reload();
    EXPECT_FALSE(app->AdsDisable());
    StoredSettings::SetInt("[AdsDisable]", 5);
    EXPECT_TRUE(app->AdsDisable()) << "any non-zero value";
}

// ---- native replies --------------------------------------------------------------------------------------

TEST_F(ZebFacadeTest, RepliesLogTheirLineAndRaiseTheirEvent) {
    auto* app = Make();
    std::vector<std::string> raised;
    // Each handler writes a different word, so a reply that raises the wrong event, or two of
    // them, is visible in the list.
    app->onBannerWasClicked += [&] { raised.push_back("banner"); };
    app->onADWasClicked += [&] { raised.push_back("click"); };
    app->onDidShowAd += [&] { raised.push_back("show"); };
    app->onDidHideAd += [&] { raised.push_back("hide"); };
    app->onDidCompleteAdRewards += [&] { raised.push_back("reward"); };
    app->onDidCompleteAdRewardsFailed += [&] { raised.push_back("noreward"); };
    app->onInstallShortcutSuccess += [&] { raised.push_back("shortcut"); };

    struct Case {
        const char* reply;
        const char* arg;
        // The prefix, method name and argument are joined without a gap, so "B1" gives
        // "NAV-callback_bannerWasClickedB1". Null means the log is not compared for that reply.
        const char* line;
        const char* event;
    };
    const std::vector<Case> cases = {
        {"callback_bannerWasClicked", "B1", "NAV-callback_bannerWasClicked" "B1", "banner"},
        {"callback_didClickAdWithTag", "I", "NAV-callback_didClickAdWithTag" "I", "click"},
        {"callback_didShowAdWithTag", "R", "NAV-callback_didShowAdWithTag" "R", "show"},
        {"callback_didHideAdWithTag", "R", "NAV-callback_didHideAdWithTag" "R", "hide"},
        {"callback_didCompleteAdWithTag", "R", "NAV-callback_didCompleteAdWithTag" "R", "reward"},
        {"callback_didFailToCompleteAdWithTag", "R", "NAV-callback_didFailToCompleteAdWithTag" "R", "noreward"},
        {"callback_didInstallShortcut", "", nullptr, "shortcut"},
    };
    for (const auto& c : cases) {
        raised.clear();
        LogCapture logs;
        Reply(c.reply, c.arg);
        EXPECT_EQ(raised, std::vector<std::string>{c.event}) << c.reply;
        if (c.line) {
            EXPECT_EQ(logs.Messages(LogLevel::Info), std::vector<std::string>{c.line}) << c.reply;
        }
        // A message that finds no receiver logs a warning, so zero warnings shows that the method
        // name is registered. These names are what the native side sends and must be kept exactly.
        EXPECT_EQ(logs.Count(LogLevel::Warning), 0) << c.reply << " has a receiver";
    }
}

TEST_F(ZebFacadeTest, ARewardVerdictLastsUntilTheNextAdAppears) {
    struct Case {
        std::vector<const char*> replies;
        bool rewarded;
    };
    // Showing an ad clears the verdict, completing sets it, failing clears it, and hiding or a
    // banner click leaves it alone. So complete then show ends false, but complete then hide stays
    // true.
    const std::vector<Case> cases = {
        {{}, false},
        {{"callback_didShowAdWithTag", "callback_didCompleteAdWithTag"}, true},
        {{"callback_didCompleteAdWithTag", "callback_didShowAdWithTag"}, false},
        {{"callback_didCompleteAdWithTag", "callback_didFailToCompleteAdWithTag"}, false},
        {{"callback_didCompleteAdWithTag", "callback_didHideAdWithTag", "callback_bannerWasClicked"}, true},
    };
    for (const auto& c : cases) {
        // Without this, facades from earlier cases would still carry the same object name and the
        // reply could reach one of them.
        World::Get().Reset();
        auto* app = Make();
        for (const char* r : c.replies) Reply(r, "tag");
        EXPECT_EQ(app->HasGettedADRewards(), c.rewarded) << c.replies.size() << " replies";
    }
}

TEST_F(ZebFacadeTest, ShowingAndHidingAnAdSetTheMasterVolumeWithoutSubscribers) {
    Make();
    // A value other than 0 and 1 tells the outcomes apart: hiding the ad sets full volume and does
    // not bring back the 0.4 from before.
    AudioListener::SetVolume(0.4f);
    Reply("callback_didShowAdWithTag", "x");
    EXPECT_FLOAT_EQ(AudioListener::volume(), 0.0f);
    Reply("callback_didHideAdWithTag", "x");
    EXPECT_FLOAT_EQ(AudioListener::volume(), 1.0f);
    AudioListener::SetVolume(0.4f);
    Reply("callback_didHideAdWithTag", "x");
    EXPECT_FLOAT_EQ(AudioListener::volume(), 1.0f) << "unmuted even if it was never muted";
}

TEST_F(ZebFacadeTest, FacebookLoginRepliesRaiseTheResultAndDoNotLogTheUserId) {
    auto* app = Make();
    std::vector<std::pair<bool, std::string>> got;
    // Success and failure share one event: the flag tells them apart, and a failure comes with an
    // empty id.
    app->onFacebookLogin += [&](bool ok, std::string id) { got.emplace_back(ok, id); };
    LogCapture logs;
    Reply("callback_completeFacebookLogin", "user-8842");
    Reply("callback_failedFacebookLogin");
    EXPECT_EQ(got, (std::vector<std::pair<bool, std::string>>{{true, "user-8842"}, {false, ""}}));
    // These two lines leave out the argument that other replies append, which keeps the user id
    // out of the log.
    EXPECT_EQ(logs.Messages(LogLevel::Info),
              (std::vector<std::string>{"NAV-callback_completeFacebookLogin", "NAV-callback_failedFacebookLogin"}));
    EXPECT_FALSE(logs.Contains("user-8842"));
}

TEST_F(ZebFacadeTest, HandlersMayUnsubscribeWhileTheEventIsRaised) {
    auto* app = Make();
    int first = 0, second = 0;
    // Declared before the handler because the handler captures it by reference. Its value is
    // needed only when the event is raised, by which time Add has returned it.
    Event<>::Id id = 0;
    id = app->onDidHideAd.Add([&] {
        ++first;
        app->onDidHideAd.Remove(id);
    });
    app->onDidHideAd += [&] { ++second; };
    // In the first round a handler removes itself while the handlers are being run. The second one
    // must still get its turn, so after two rounds the counts are 1 and 2.
    Reply("callback_didHideAdWithTag");
    Reply("callback_didHideAdWithTag");
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
}

// ---- analytics and the notification answer -----------------------------------------------------------

TEST_F(ZebFacadeTest, TwoSinkAnalyticsSendsToTheEngineFirstThenTheFacade) {
    auto* app = Make();
    LogCapture logs;
    const ParamMap map{{"Name", "Puzzle"}, {"n", 2}};
    // The three forms differ in their parameters: a whole map, one key and value, and none. The
    // middle one becomes a map of one entry before it reaches either sink.
    app->OstraAnalyticsCustom("ShowMoreGame", &map);
    app->OstraAnalyticsCustom("ClickMoreGame", "Name", "Puzzle");
    app->OstraAnalyticsCustom("plain");
    auto e = EngineAnalytics::ReadEvents();
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0]["event"], "ShowMoreGame");
    EXPECT_EQ(e[0]["params"].dump(), R"({"Name":"Puzzle","n":2})");
    EXPECT_EQ(e[1]["params"].dump(), R"({"Name":"Puzzle"})");
    // With no parameters the key is left out of the engine's record instead of being stored as
    // null.
    EXPECT_FALSE(e[2].contains("params"));
    // The standalone facade logs its map form; the name-only form arrives there with no map.
    EXPECT_EQ(logs.Messages(LogLevel::Info),
              (std::vector<std::string>{"通用统计:ShowMoreGame : Name:Puzzle n:2 ", "通用统计:ClickMoreGame : Name:Puzzle ",
                                        "通用统计:plain : "}));
}

TEST_F(ZebFacadeTest, TheNotificationAnswerIsRecordedOncePerInstall) {
    auto* app = Make();
    struct Step {
        const char* answer;
        int storedAfter;  // -1: absent
        std::size_t eventsAfter;
    };
    // Anything but exactly "0" or "1" is ignored, so "10" stores nothing. The first valid answer,
    // "0", is stored and sent; the later "1" changes nothing because the key already exists.
    const std::vector<Step> steps = {
        {"yes", -1, 0}, {"", -1, 0}, {"10", -1, 0}, {"0", 0, 1}, {"1", 0, 1}, {"0", 0, 1},
    };
    for (const auto& s : steps) {
        // Called directly, so there is no frame to wait for between the steps.
        app->callback_registerNotificationResult(s.answer);
        // Asks for the key first, because a stored 0 and a missing key would otherwise look alike.
        EXPECT_EQ(StoredSettings::HasKey("regNotifyResult") ? StoredSettings::GetInt("regNotifyResult") : -1,
                  s.storedAfter)
            << "after \"" << s.answer << "\"";
        EXPECT_EQ(EngineAnalytics::ReadEvents().size(), s.eventsAfter) << "after \"" << s.answer << "\"";
    }
    auto e = EngineAnalytics::ReadEvents();
    EXPECT_EQ(e[0]["event"], "regNotifyResult");
    EXPECT_EQ(e[0]["params"].dump(), R"({"result":false})");
    std::string file;
    // The result is ignored because the file may not exist. Then file stays empty and the search
    // below still finds nothing, which is the expected outcome.
    ReadFile(StoredSettings::FilePath(), file);
    EXPECT_EQ(file.find("regNotifyResult"), std::string::npos) << "not flushed";
}

TEST_F(ZebFacadeTest, AGrantedAnswerArrivingAsAReplySendsTrueToBothSinks) {
    Make();
    LogCapture logs;
    Reply("callback_registerNotificationResult", "1");
    // The default of -1 keeps a missing key from being taken for an answer.
    EXPECT_EQ(StoredSettings::GetInt("regNotifyResult", -1), 1);
    auto e = EngineAnalytics::ReadEvents();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0]["params"].dump(), R"({"result":true})");
    EXPECT_TRUE(logs.Contains("通用统计:regNotifyResult : result:True "));
}

TEST_F(ZebFacadeTest, TheLaunchReplySendsAnEventWithoutParameters) {
    Make();
    LogCapture logs;
    Reply("callback_registerNotification_launch");
    auto e = EngineAnalytics::ReadEvents();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0]["event"], "regNotifyLanuch");
    EXPECT_FALSE(e[0].contains("params"));
    EXPECT_TRUE(logs.Contains("通用统计:regNotifyLanuch : "));
}

// ---- reminder schedule ---------------------------------------------------------------------------------

constexpr float Secs(int d, int h, int m) { return static_cast<float>(d * 86400 + h * 3600 + m * 60); }

// Waits are in seconds from now. The largest, 7 days 12:15, is 648900 and far below 2^24, so a
// float holds these whole seconds exactly and the tests can compare with equality.
struct ScheduleCase {
    const char* name;
    ZebLocalDateTime now;
    // From 06:00 up to 22:59 this is one day later at the same time. Outside those hours it is the
    // next 22:00: 03:30 plus 18:30 is 22:00 the same day, and 23:10 plus 22:50 is 22:00 the next
    // day.
    float first;
    // Counted from today these fall on days 2, 4 and 6, or on days 1, 3 and 5 when it is before
    // 06:00. For 14:00, 1 day 22:15 leads to 12:15 on day 2; for 03:30, 1 day 8:45 leads to day 1.
    float noon[3];     // the three 12:15 reminders
    // These fall on the day after each noon reminder: days 3, 5 and 7, or 2, 4 and 6 before 06:00.
    // For 14:00, 3 days 4:15 leads to 18:15 on day 3.
    float evening[3];  // the three 18:15 reminders
};

TEST_F(ZebFacadeTest, TheStandardScheduleFollowsTheHourOfTheDay) {
    // Besides ordinary hours, the cases sit on both sides of 06:00, just before 23:00, on a time
    // with seconds, and across a year end and a leap day. The seconds case shows that targets are
    // whole minutes: from 05:59:30 the waits gain 30 seconds.
    const std::vector<ScheduleCase> cases = {
        {"14:00", {2024, 5, 10, 14, 0, 0}, 86400,
         {Secs(1, 22, 15), Secs(3, 22, 15), Secs(5, 22, 15)},
         {Secs(3, 4, 15), Secs(5, 4, 15), Secs(7, 4, 15)}},
        {"03:30", {2024, 5, 10, 3, 30, 0}, Secs(0, 18, 30),
         {Secs(1, 8, 45), Secs(3, 8, 45), Secs(5, 8, 45)},
         {Secs(2, 14, 45), Secs(4, 14, 45), Secs(6, 14, 45)}},
        {"23:10", {2024, 5, 10, 23, 10, 0}, Secs(0, 22, 50),
         {Secs(1, 13, 5), Secs(3, 13, 5), Secs(5, 13, 5)},
         {Secs(2, 19, 5), Secs(4, 19, 5), Secs(6, 19, 5)}},
        {"06:00", {2024, 5, 10, 6, 0, 0}, 86400,
         {Secs(2, 6, 15), Secs(4, 6, 15), Secs(6, 6, 15)},
         {Secs(3, 12, 15), Secs(5, 12, 15), Secs(7, 12, 15)}},
        {"22:59", {2024, 5, 10, 22, 59, 0}, 86400,
         {Secs(1, 13, 16), Secs(3, 13, 16), Secs(5, 13, 16)},
         {Secs(2, 19, 16), Secs(4, 19, 16), Secs(6, 19, 16)}},
        {"05:59:30", {2024, 5, 10, 5, 59, 30}, Secs(0, 16, 0) + 30,
         {Secs(1, 6, 15) + 30, Secs(3, 6, 15) + 30, Secs(5, 6, 15) + 30},
         {Secs(2, 12, 15) + 30, Secs(4, 12, 15) + 30, Secs(6, 12, 15) + 30}},
        {"23:10 on new year's eve", {2023, 12, 31, 23, 10, 0}, Secs(0, 22, 50),
         {Secs(1, 13, 5), Secs(3, 13, 5), Secs(5, 13, 5)},
         {Secs(2, 19, 5), Secs(4, 19, 5), Secs(6, 19, 5)}},
        {"14:00 across a leap day", {2024, 2, 27, 14, 0, 0}, 86400,
         {Secs(1, 22, 15), Secs(3, 22, 15), Secs(5, 22, 15)},
         {Secs(3, 4, 15), Secs(5, 4, 15), Secs(7, 4, 15)}},
    };
    for (const auto& c : cases) {
        World::Get().Reset();
        auto* app = Make();
        // Must come before the schedule is asked for, since the waits are measured from this
        // moment.
        ZebClock::SetFixedNow(c.now);
        app->AddCommonLocalNotifications("M", "A", "B");
        // Fatal for a wrong count, so the list comparison below concerns only texts, waits and
        // their order.
        ASSERT_EQ(app->notifications.size(), 7u) << c.name;
        const std::vector<std::pair<std::string, float>> want = {
            {"M", c.first},      {"A", c.noon[0]},    {"A", c.noon[1]},    {"A", c.noon[2]},
            {"B", c.evening[0]}, {"B", c.evening[1]}, {"B", c.evening[2]},
        };
        EXPECT_EQ(app->notifications, want) << c.name;
    }
}

/// Sets the process's time zone for one test, and puts the previous one back.
class TimeZone {
public:
    explicit TimeZone(const char* tz) {
        // Copies the text, because the pointer from getenv may no longer be valid once setenv has
        // changed the variable.
        if (const char* old = std::getenv("TZ")) mOld = old;
        setenv("TZ", tz, 1);
        // Makes the C library take up the new zone. Setting the variable alone need not affect
        // later conversions.
        tzset();
    }
    ~TimeZone() {
        // A variable that was unset is removed again and not set to empty, which would mean
        // something different to the C library.
        if (mOld) setenv("TZ", mOld->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    // Empty if the variable did not exist before.
    std::optional<std::string> mOld;
};

TEST_F(ZebFacadeTest, ReminderWaitsFollowTheLocalClockAcrossDaylightSavingChanges) {
    // Without the zone file the C library would quietly work in UTC, the clock would not change
    // and the expected hours would be wrong, so the test is skipped.
    if (!std::filesystem::exists("/usr/share/zoneinfo/Europe/Berlin")) GTEST_SKIP() << "no time zone data";
    // Restored by the destructor, so the zone goes back on any way out of this test.
    TimeZone berlin("Europe/Berlin");
    const float hour = 3600;
    // The reminders are set for clock times, but the waits are real seconds. In the spring case
    // 14:00 to 14:00 the next day takes 82800 seconds instead of 86400, and the later reminders
    // carry the same missing hour.
    const std::vector<ScheduleCase> cases = {
        // Clocks go forward on 29 March 2026: every wait after it is an hour shorter than the clock reads.
        {"spring", {2026, 3, 28, 14, 0, 0}, 86400 - hour,
         {Secs(1, 22, 15) - hour, Secs(3, 22, 15) - hour, Secs(5, 22, 15) - hour},
         {Secs(3, 4, 15) - hour, Secs(5, 4, 15) - hour, Secs(7, 4, 15) - hour}},
        // Clocks go back on 25 October 2026: an hour longer.
        {"autumn", {2026, 10, 24, 14, 0, 0}, 86400 + hour,
         {Secs(1, 22, 15) + hour, Secs(3, 22, 15) + hour, Secs(5, 22, 15) + hour},
         {Secs(3, 4, 15) + hour, Secs(5, 4, 15) + hour, Secs(7, 4, 15) + hour}},
        {"no change", {2026, 5, 10, 14, 0, 0}, 86400,
         {Secs(1, 22, 15), Secs(3, 22, 15), Secs(5, 22, 15)},
         {Secs(3, 4, 15), Secs(5, 4, 15), Secs(7, 4, 15)}},
    };
    for (const auto& c : cases) {
        World::Get().Reset();
        auto* app = Make();
        ZebClock::SetFixedNow(c.now);
        app->AddCommonLocalNotifications("M", "A", "B");
        const std::vector<std::pair<std::string, float>> want = {
            {"M", c.first},      {"A", c.noon[0]},    {"A", c.noon[1]},    {"A", c.noon[2]},
            {"B", c.evening[0]}, {"B", c.evening[1]}, {"B", c.evening[2]},
        };
        EXPECT_EQ(app->notifications, want) << c.name;
    }
    // The night of the change: 01:30 to 03:30 on the spring morning is one real hour.
    EXPECT_EQ((ZebLocalDateTime{2026, 3, 29, 3, 30, 0}).ElapsedSecondsSince({2026, 3, 29, 1, 30, 0}), 3600);
    // SecondsSince subtracts the clock readings and ignores the zone, so it gives two hours for
    // the same pair. A wait taken from it would be an hour out after a change.
    EXPECT_EQ((ZebLocalDateTime{2026, 3, 29, 3, 30, 0}).SecondsSince({2026, 3, 29, 1, 30, 0}), 7200);
}

TEST_F(ZebFacadeTest, EachReminderPicksItsOwnAlternative) {
    auto* app = Make();
    ZebClock::SetFixedNow(ZebLocalDateTime{2024, 5, 10, 14, 0, 0});
    std::set<std::string> morrow, noon;
    // Picks are random, so the rounds are repeated until missing an alternative is practically
    // impossible: with two choices and 60 draws the chance is about 2 in 2^60.
    for (int i = 0; i < 60; ++i) {
        // The probe appends, so the list is emptied to keep the indexes below at 0 to 6.
        app->notifications.clear();
        app->AddCommonLocalNotifications("m1|||m2", "a|||b|||c", "only");
        morrow.insert(app->notifications[0].first);
        // Positions 1 to 3 are the noon reminders and 4 to 6 the evening ones. A separate draw is
        // made for each, so one schedule may mix alternatives.
        for (int k = 1; k <= 3; ++k) noon.insert(app->notifications[k].first);
        for (int k = 4; k <= 6; ++k) EXPECT_EQ(app->notifications[k].first, "only");
    }
    EXPECT_EQ(morrow, (std::set<std::string>{"m1", "m2"}));
    EXPECT_EQ(noon, (std::set<std::string>{"a", "b", "c"}));
}

TEST_F(ZebFacadeTest, PickingSplitsAtEverySeparatorKeepingEmptyPieces) {
    struct Case {
        std::string message;
        std::set<std::string> pieces;
    };
    // Splitting goes from the left: in "a||||b" the first three bars are the separator and the
    // fourth stays with the b. "|||" gives two empty pieces, which a set shows as one.
    const std::vector<Case> cases = {
        {"plain", {"plain"}},
        {"", {""}},
        {"x|||y|||z", {"x", "y", "z"}},
        {"a||||||b", {"a", "", "b"}},
        {"|||", {""}},
        {"a||b", {"a||b"}},
        {"a||||b", {"a", "|b"}},
    };
    for (const auto& c : cases) {
        std::set<std::string> seen;
        // With at most three pieces, 200 draws leave a negligible chance of not seeing one of
        // them.
        for (int i = 0; i < 200; ++i) seen.insert(ZebApplication::getRandomString(c.message));
        EXPECT_EQ(seen, c.pieces) << c.message;
    }
}

TEST(ZebLocalDateTime, CalendarArithmetic) {
    const ZebLocalDateTime t{2024, 2, 28, 23, 10, 5};
    // 2024 is a leap year, so one day after 28 February is the 29th and two days after is 1 March.
    // The time of day is kept.
    EXPECT_EQ(t.AddDays(1), (ZebLocalDateTime{2024, 2, 29, 23, 10, 5}));
    EXPECT_EQ(t.AddDays(2), (ZebLocalDateTime{2024, 3, 1, 23, 10, 5}));
    // Setting a time also clears the seconds, here from 5 to 0.
    EXPECT_EQ(t.AtTime(12, 15), (ZebLocalDateTime{2024, 2, 28, 12, 15, 0}));
    EXPECT_EQ((ZebLocalDateTime{2024, 1, 1, 0, 0, 0}).SecondsSince({2023, 12, 31, 23, 59, 59}), 1);
    // An earlier moment gives a negative result and not a clamped or absolute one.
    EXPECT_EQ((ZebLocalDateTime{2023, 12, 31, 0, 0, 0}).SecondsSince({2024, 1, 1, 0, 0, 0}), -86400);
}

// ---- picture sharing -----------------------------------------------------------------------------------

TEST_F(ZebFacadeTest, SharingAPictureWritesItAsPngAndSharesThePath) {
    auto* app = Make();
    RenderTexture pic(1, 2);
    // Four bytes per pixel, red, green, blue, alpha, with the bottom row first. Two rows of
    // different colour are enough to reveal a picture stored upside down.
    pic.pixels = {255, 0, 0, 255,    // bottom row: red
                  0, 0, 255, 255};   // top row: blue
    LogCapture logs;
    app->Share("look", pic);
    // The file name is fixed, so sharing another picture writes to the same path.
    const std::string path = dataDir + "/temp_share_image.png";
    EXPECT_TRUE(logs.Contains("look -  " + path));
    std::string png;
    ASSERT_TRUE(ReadFile(path, png));
    int w = 0, h = 0, n = 0;
    // The last argument asks for four channels whatever the file holds, so the buffer has 1 x 2 x
    // 4 = 8 bytes. The caller owns it and must release it with stbi_image_free.
    unsigned char* px = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(png.data()),
                                              static_cast<int>(png.size()), &w, &h, &n, 4);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 2);
    // Blue comes first now: the writer turns the rows around, since the texture starts at the
    // bottom and PNG at the top.
    EXPECT_EQ(std::vector<unsigned char>(px, px + 8), (std::vector<unsigned char>{0, 0, 255, 255, 255, 0, 0, 255}))
        << "PNG rows run top first";
    stbi_image_free(px);

    std::string result;
    app->FBShareImage("#tag", pic, [&](const std::string& r) { result = r; });
    EXPECT_EQ(result, "1");
    EXPECT_TRUE(logs.Contains("FBShareImage: #tag -  " + path));
    // Without a text the line starts with an empty one, as it does when only a path is shared.
    app->Share(pic);
    EXPECT_TRUE(logs.Contains(" -  " + path));
}

TEST_F(ZebFacadeTest, APictureThatCannotBeWrittenIsAnErrorAndNothingIsShared) {
    auto* app = Make();
    // Has a size but an empty pixel list, so there is nothing to encode, and the failure comes
    // before any file is written.
    RenderTexture headless(4, 4);  // no pixels were ever read back
    LogCapture logs;
    EXPECT_THROW(app->Share("x", headless), ZebShareError);
    RenderTexture pic(1, 1);
    pic.pixels = {1, 2, 3, 4};
    // A plain file stands where the data folder should be, so no file can be made below it. This
    // picture has pixels, which leaves writing as the step that fails.
    const std::string blocked = dataDir + "/blocked";
    std::ofstream(blocked) << "a file where the folder should be";
    Paths::SetDataDir(blocked);
    EXPECT_THROW(app->Share("x", pic), ZebShareError);
    bool called = false;
    EXPECT_THROW(app->FBShareImage("#t", pic, [&](const std::string&) { called = true; }), ZebShareError);
    // The error replaces the callback: a caller that waits for the result string must also handle
    // the exception.
    EXPECT_FALSE(called);
    EXPECT_FALSE(logs.Contains(" -  "));
    // Puts the normal data folder back for what runs after. The checks above are non-fatal, so
    // this line is reached even when one of them fails.
    Paths::SetDataDir(dataDir);
}

// ---- leaderboards and sign-in -----------------------------------------------------------------------------

TEST_F(ZebFacadeTest, LeaderboardsNeedSupportAndASignedInPlayer) {
    auto* app = Make();
    struct Case {
        bool supported;
        bool signInAvailable;
        bool works;
    };
    // Goes through the four combinations. Support alone or sign-in alone is not enough.
    for (const Case c : {Case{false, false, false}, Case{false, true, false}, Case{true, false, false},
                         Case{true, true, true}}) {
        // Clears scores, progress and the screen count of the previous round, then sets whether
        // signing in can succeed before Login tries it.
        SocialService::Reset();
        SocialService::Configure(c.signInAvailable);
        // Changed on a facade that already exists, so support has to be asked for at the time of
        // the call.
        app->supported = c.supported;
        app->Login();
        app->ReportScoreToLeaderboard(120, "best");
        EXPECT_EQ(app->ShowLeaderboard(), c.works);
        EXPECT_EQ(app->ShowAchievements(), c.works);
        EXPECT_EQ(app->ReportAchievement(40, "ach"), c.works);
        EXPECT_EQ(SocialService::Scores("best"), c.works ? std::vector<std::int64_t>{120} : std::vector<std::int64_t>{});
        // Minus one stands for an achievement that was never reported, which differs from progress
        // of 0.
        EXPECT_EQ(SocialService::Progress("ach"), c.works ? 40.0 : -1.0);
        EXPECT_EQ(SocialService::LeaderboardScreensShown(), c.works ? 1 : 0);
    }
}

TEST_F(ZebFacadeTest, OptionalOperationsKeepTheirBaseAnswers) {
    auto* app = Make();
    // These are the answers of an implementation that overrides nothing here, so callers can ask
    // without knowing the platform. IsInstallShortcut is the one that answers true.
    EXPECT_FALSE(app->leaderboardSupported());
    EXPECT_FALSE(app->IsNeedShowMoreGame());
    EXPECT_TRUE(app->IsInstallShortcut());
    EXPECT_FALSE(app->IsNeedShowPrivacy());
    EXPECT_FALSE(app->IsNeedShowFeedBack());
    EXPECT_EQ(app->GetSystemVersion(), -1);
    LogCapture logs;
    app->OnMiniMoreGameClick("https://example.com/game");
    app->MoreGameClick();
    app->InstallShortcut();
    app->ShowPrivacy(ZebApplication::PrivacyType::Rules);
    app->ShowGifAds(1, 2, 3, 0.5f);
    app->UmengLevelFail("3", 10);
    // Of these calls just the mini game click leaves a line. The others do nothing and are
    // harmless to call.
    EXPECT_EQ(logs.Messages(LogLevel::Info), std::vector<std::string>{"OnMiniMoreGameClick:https://example.com/game"});
}

TEST(ZebEnumerations, ValuesTheNativeSideReceives) {
    // These numbers cross to the native side, which does not see the enumerator names. Inserting
    // or reordering an enumerator would shift the later values and change what the other side
    // understands.
    EXPECT_EQ(static_cast<int>(ZebApplication::TapticImpactType::Light), 0);
    EXPECT_EQ(static_cast<int>(ZebApplication::TapticImpactType::Heavy), 2);
    EXPECT_EQ(static_cast<int>(ZebApplication::Channel::ios_appstore), 0);
    EXPECT_EQ(static_cast<int>(ZebApplication::Channel::quornvale), 5);
    EXPECT_EQ(static_cast<int>(ZebApplication::Channel::unknown), 7);
    EXPECT_EQ(static_cast<int>(ZebApplication::PrivacyType::Privacy), 1);
    EXPECT_EQ(static_cast<int>(ZebApplication::PrivacyType::Feedback), 3);
}

}  // namespace
