// Tests of the publisher's phone implementation: creation order, simulated ads, kit forwarding.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "TestWorld.h"
#include "platform/core/Engine.h"
#include "platform/kit/EngineAnalytics.h"
#include "platform/kit/PublisherKit.h"
#include "platform/native/LocalNativeBridge.h"
#include "services/ZebApplicationPellAndroidImp.h"

using namespace eng;

namespace {

/// The stand-in, also noting what the world looked like when "Start" arrived.
class ObservingBridge : public LocalNativeBridge {
public:
    // Both flags begin as true, the opposite of what the creation test expects. If Start never
    // arrived they would stay true and that test would fail.
    bool namedAtStart = true;
    bool kitAtStart = true;
    NativeValue CallStatic(const NativeClass& cls, const std::string& method, NativeType result,
                           const std::vector<NativeArg>& args) override {
        if (method == "Start") {
            // The facade's own step is what names the object, so finding it by name here would
            // mean that step had already run.
            namedAtStart = GameObject::Find(ZebApplication::kObjectName) != nullptr;
            kitAtStart = PublisherKit::IsInitialized();
        }
        // Passing the call on keeps the recording and the injected failures of the base class
        // working for Start as well.
        return LocalNativeBridge::CallStatic(cls, method, result, args);
    }
};

class ZebPellTest : public test::WorldTest {
protected:
    std::shared_ptr<ObservingBridge> bridge = std::make_shared<ObservingBridge>();
    ZebApplicationPellAndroidImp* app = nullptr;
    void SetUp() override {
        WorldTest::SetUp();
        // The kit's state is static and outlives a test, so it is cleared here and again in
        // TearDown. Otherwise a kit started by one test would look already started in the next.
        PublisherKit::Reset();
        NativeBridge::SetCurrent(bridge);
        // Creation reads this static field and hands the object to Start, so it has to be set
        // before Make.
        bridge->SetStaticObjectField("currentActivity",
                                     LocalNativeBridge::MakeObject("Landroid/app/Activity;", "the activity"));
    }
    void TearDown() override {
        NativeBridge::SetCurrent(nullptr);
        PublisherKit::Reset();
        WorldTest::TearDown();
    }
    // Creation is left to the tests rather than done in SetUp, so that they can first change the
    // activity, inject a failure or start capturing the log. If creation throws, app stays null.
    ZebApplicationPellAndroidImp* Make() {
        app = GameObject::Create("")->AddComponent<ZebApplicationPellAndroidImp>();
        return app;
    }
    /// The kit's free-form records as "name|params" ("-" for no params key).
    std::vector<std::string> KitCustom() {
        // The two empty forms differ on purpose: "e|null" is an event whose params key holds a
        // JSON null, while "e|-" is an event with no such key.
        std::vector<std::string> out;
        for (const auto& e : PublisherKit::ReadEvents())
            if (e["event"] == "AnalyticsCustom")
                out.push_back(e["name"].get<std::string>() + "|" + (e.contains("params") ? e["params"].dump() : "-"));
        return out;
    }
};

TEST_F(ZebPellTest, CreationStartsTheBridgeWithTheActivityThenTheFacadeThenTheKit) {
    LogCapture logs;
    Make();
    auto info = logs.Messages(LogLevel::Info);
    // A fatal check, because front() and back() below need a line to read. Lines between the first
    // and the last are allowed and not looked at.
    ASSERT_GE(info.size(), 2u);
    EXPECT_EQ(info.front(), "ZebApplicationPellAndroidImp Awake");
    EXPECT_EQ(info.back(), "ZebApplicationPellAndroidImp Awake Finish");
    // The list is compared in order, so this also fixes that the bridge class is looked up before
    // the engine host class.
    EXPECT_EQ(bridge->LookedUpClasses(),
              (std::vector<std::string>{"com.zebgame.UBridge", "org.mouldrush.engine.EngineHost"}));
    auto start = bridge->CallsOf("Start");
    ASSERT_EQ(start.size(), 1u);
    EXPECT_EQ(start[0].Signature(), "(Landroid/app/Activity;)V");
    EXPECT_EQ(LocalNativeObjectDescription(start[0].args[0].AsObject()), "the activity");
    EXPECT_FALSE(bridge->namedAtStart) << "Start comes before the facade's own step";
    EXPECT_FALSE(bridge->kitAtStart);
    EXPECT_EQ(app->gameObject()->GetName(), "__zebapplication__");
    EXPECT_TRUE(PublisherKit::IsInitialized());
    // The kit's first record is its own start, which shows that creation sends it no earlier
    // event.
    EXPECT_EQ(PublisherKit::ReadEvents().front()["event"], "Initialize");
}

TEST_F(ZebPellTest, WithoutAnActivityStartGetsNull) {
    // Replaces the activity stored by SetUp with null before creation reads it.
    bridge->SetStaticObjectField("currentActivity", nullptr);
    Make();
    auto start = bridge->CallsOf("Start");
    ASSERT_EQ(start.size(), 1u);
    EXPECT_EQ(start[0].args[0].AsObject(), nullptr);
    // The signature comes from the declared argument type and not from the object, so a null
    // activity still selects the same Java method.
    EXPECT_EQ(start[0].Signature(), "(Landroid/app/Activity;)V");
}

TEST_F(ZebPellTest, AFailingStartReachesTheCreatorAndNothingAfterItRuns) {
    // Makes the bridge throw when Start is called. Creation does not catch it, so the error leaves
    // through AddComponent to whoever created the facade.
    bridge->SetFailure("Start", "stand-in failure");
    LogCapture logs;
    try {
        Make();
        // Reached only if Make returns normally. ADD_FAILURE records the failure and lets the
        // later checks run too.
        ADD_FAILURE() << "the bridge failure was swallowed";
    } catch (const NativeCallError& e) {
        EXPECT_NE(std::string(e.what()).find("stand-in failure"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(PublisherKit::IsInitialized()) << "the kit starts only after a good start";
    EXPECT_EQ(GameObject::Find(ZebApplication::kObjectName), nullptr) << "the facade's own step never ran";
    // back() needs at least one captured line, so this relies on something having been logged
    // before Start failed.
    EXPECT_NE(logs.Messages(LogLevel::Info).back(), "ZebApplicationPellAndroidImp Awake Finish");
}

TEST_F(ZebPellTest, AdvertisingIsSimulatedWithoutAnyBridgeCall) {
    Make();
    // Creation itself calls the bridge, so its calls are dropped before checking that advertising
    // adds none.
    bridge->ClearCalls();
    LogCapture logs;
    std::vector<std::string> order;
    // The callback writes its own log line, which puts both events in one list and makes their
    // order comparable.
    app->ShowIncentivizedAd([&](bool r) {
        order.push_back(r ? "granted" : "refused");
        Log::Info("callback");
    });
    EXPECT_EQ(order, std::vector<std::string>{"granted"});
    EXPECT_EQ(logs.Messages(LogLevel::Info), (std::vector<std::string>{"callback", "ShowIncentivizedAd"}))
        << "the callback runs before the log line";
    logs.Clear();
    int done = 0;
    app->ShowInterstitialAd([&] { ++done; });
    app->ShowInterstitialAdForTag("lvl", [&] { ++done; });
    app->ShowStaticInterstitialAd([&] { ++done; });
    app->ShowStaticInterstitialAdForTag("lvl", [&] { ++done; });
    app->ShowIncentivizedAdForTag("coins", [&](bool) { ++done; }, 5.0f);
    app->ShowBanner(true);
    app->ShowBannerNoRemote(false);
    app->HideBanner();
    app->ClickNativeAd("ad-1");
    // Four interstitial forms and the tagged rewarded form each ran their callback once, before
    // returning: 4 + 1 = 5. The banner and native ad calls take none.
    EXPECT_EQ(done, 5);
    // Tagged interstitials add their tag to the line, but the tagged rewarded ad logs the plain
    // name, and both banner calls log the same "ShowBanner".
    EXPECT_EQ(logs.Messages(LogLevel::Info),
              (std::vector<std::string>{"ShowInterstitialAd", "ShowInterstitialAd:lvl", "ShowStaticInterstitialAd",
                                        "ShowStaticInterstitialAd:lvl", "ShowIncentivizedAd", "ShowBanner",
                                        "ShowBanner", "HideBanner", "ClickNativeAd:ad-1"}));
    EXPECT_TRUE(bridge->Calls().empty());
}

TEST_F(ZebPellTest, InterstitialsAreNeverAvailableWhileAdsAreOffAndHalfTheTimeOtherwise) {
    Make();
    // Done before the capture starts, so whatever the switch itself may log is not counted as a
    // shown ad.
    app->SetAdsDisable(true);
    LogCapture logs;
    // Availability is random when ads are on, so a single false would prove little. A hundred in a
    // row cannot reasonably come from a one-in-two chance.
    for (int i = 0; i < 100; ++i) {
        EXPECT_FALSE(app->IsInterstitialAdAvailable());
        EXPECT_FALSE(app->IsStaticInterstitialAdAvailableForTag("t"));
        app->ShowInterstitialAd();
        app->ShowStaticInterstitialAdForTag("t");
    }
    app->ShowBanner(true, "x");
    EXPECT_EQ(logs.Count(LogLevel::Info), 0) << "nothing shown while ads are off";
    int rewardedTrue = 0;
    // For 1000 draws at one half the mean is 500 and the standard deviation about 16, so the
    // limits of 400 and 600 lie over six deviations away and a chance failure is negligible.
    for (int i = 0; i < 1000; ++i) rewardedTrue += app->IsIncentivizedAdAvailable() ? 1 : 0;
    EXPECT_GT(rewardedTrue, 400) << "rewarded availability ignores the stored switch";
    EXPECT_LT(rewardedTrue, 600);

    app->SetAdsDisable(false);
    int available = 0;
    for (int i = 0; i < 1000; ++i) available += app->IsInterstitialAdAvailableForTag("t") ? 1 : 0;
    EXPECT_GT(available, 400);
    EXPECT_LT(available, 600);
}

TEST_F(ZebPellTest, TheNativeAdPlaceholderIsAPictureAddressAndAnId) {
    Make();
    EXPECT_FALSE(app->IsNativeAdAvailable());
    const std::string info = app->LoadNativeAdInfo();
    // The reply is one string, cut at this three-character separator. That is why the id starts at
    // sep + 3.
    const auto sep = info.find("#^#");
    ASSERT_NE(sep, std::string::npos);
    const std::string url = info.substr(0, sep), id = info.substr(sep + 3);
    EXPECT_EQ(url.rfind("https://", 0), 0u);
    EXPECT_EQ(url.substr(url.size() - 4), ".jpg");
    // Thirty-six characters with four hyphens is the length and hyphen count of a UUID in text
    // form. The digits themselves are not checked.
    EXPECT_EQ(id.size(), 36u);
    EXPECT_EQ(std::count(id.begin(), id.end(), '-'), 4);
}

TEST_F(ZebPellTest, CustomAnalyticsAlsoGoToThePublishersKit) {
    Make();
    struct Case {
        const char* name;
        std::function<void()> run;
        std::vector<std::string> bridgeArgs;  // second argument of each "AnalyticsCustom*" call
        // The expected result of KitCustom for this case, in the order the kit recorded the
        // events.
        std::vector<std::string> kit;
    };
    const ParamMap map{{"Name", "Puzzle"}};
    const std::vector<Case> cases = {
        {"map", [&] { app->AnalyticsCustom("e", &map); }, {"String:Name,Puzzle"}, {"e|{\"Name\":\"Puzzle\"}"}},
        {"absent map", [&] { app->AnalyticsCustom("e", nullptr); }, {"String:null"}, {"e|null"}},
        {"name only: the kit hears it twice", [&] { app->AnalyticsCustom("e"); }, {"String:null"},
         {"e|null", "e|-"}},
        {"key and value: once, as a map", [&] { app->AnalyticsCustom("e", "k", 1); }, {"String:k,1"}, {"e|{\"k\":1}"}},
        {"single parameter: the kit gets the name", [&] { app->AnalyticsCustomSingleParam("e", 5); }, {"String:5"},
         {"e|-"}},
        {"two sinks, name only", [&] { app->OstraAnalyticsCustom("e"); }, {"String:null"}, {"e|null"}},
    };
    for (const auto& c : cases) {
        // The event file is removed along with the kit's state, so that KitCustom reads just the
        // events of the current case.
        PublisherKit::Reset();
        std::filesystem::remove(PublisherKit::EventFilePath());
        bridge->ClearCalls();
        c.run();
        std::vector<std::string> args;
        // Collects from whatever calls were made, not just the analytics ones, so an unexpected
        // extra call also breaks the comparison. at(1) throws if a call has fewer than two
        // arguments.
        for (const auto& call : bridge->Calls()) args.push_back(call.args.at(1).Describe());
        EXPECT_EQ(args, c.bridgeArgs) << c.name;
        EXPECT_EQ(KitCustom(), c.kit) << c.name;
    }
    // The engine's events are not cleared between cases, so this is the total for the six of them,
    // and the last case alone accounts for it.
    EXPECT_EQ(EngineAnalytics::ReadEvents().size(), 1u) << "only the two-sink form reaches the engine's service";
}

TEST_F(ZebPellTest, OperationsWithoutABridgeCallLogOrAnswerFixedValues) {
    Make();
    bridge->ClearCalls();
    LogCapture logs;
    app->RateInGame();
    app->KochavaCustomEvent("k1", ZebApplication::StringMap{{"a", "b"}});
    app->KochavaCustomEvent("k2", "a", "b");
    app->KochavaCustomEvent("k3");
    app->KochavaAdViewEvent("v");
    app->ShowGifAds(1, 2, 3, 1.0f);
    app->HideGifAds();
    app->UmengLevelStart("1");
    app->ReYunTrackEvent("r");
    // The completion callback must not run. The gif, Umeng, ReYun and Avidly calls are also
    // silent, which is why the expected log below has just the rating line and four Kochava lines.
    app->InitAvidlyAdConfigWithGameAccountId("acc", false, 0, [] { FAIL() << "not called"; });
    EXPECT_FALSE(app->CanRateInGame());
    EXPECT_TRUE(app->GetAvidlyAdConfigWithPlacementID("p").empty());
    EXPECT_EQ(logs.Messages(LogLevel::Info),
              (std::vector<std::string>{"未提供内评价", "KochavaCustomEvent:k1", "KochavaCustomEvent:k2",
                                        "KochavaCustomEvent:k3", "KochavaAdViewEvent:v"}));
    EXPECT_TRUE(bridge->Calls().empty());
    // Facebook is unsupported here and says so by throwing, unlike the standalone implementation,
    // which gives fixed answers. Shared code that calls these must be ready for the exception.
    EXPECT_THROW(app->FacebookHasAuthorized(), ZebNotImplementedError);
    EXPECT_THROW(app->FacebookUserId(), ZebNotImplementedError);
    EXPECT_THROW(app->FacebookLogin({}), ZebNotImplementedError);
    EXPECT_THROW(app->FacebookLogout(), ZebNotImplementedError);
}

TEST_F(ZebPellTest, HapticsGoThroughTheBridgeWhileVibrationIsOn) {
    Make();
    bridge->ClearCalls();
    app->TapticImpact(ZebApplication::TapticImpactType::Heavy);
    // Changed after creation and still obeyed, so the setting is read on each haptic call and not
    // kept from start-up.
    StoredSettings::SetInt("is_vibrate_on", 0);
    app->TapticImpact(ZebApplication::TapticImpactType::Light);
    auto calls = bridge->CallsOf("TapticImpact");
    ASSERT_EQ(calls.size(), 1u);
    // Heavy travels as 2 and Light would be 0, so the value also shows that the recorded call is
    // the one made before the switch went off.
    EXPECT_EQ(calls[0].args[0].AsInt(), 2);
}

}  // namespace
