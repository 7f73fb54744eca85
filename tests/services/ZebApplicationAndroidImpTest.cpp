// Tests of the bridge-only phone implementation against the in-process native stand-in: ad switches,
// interstitial completion, the rewarded-ad verdict wait, packing, channel, haptics and failures.
#include <gtest/gtest.h>

#include "TestWorld.h"
#include "platform/core/Engine.h"
#include "platform/native/LocalNativeBridge.h"
#include "services/ZebApplicationAndroidImp.h"

using namespace eng;

namespace {

// Exercises ZebApplicationAndroidImp in both directions against a bridge that records calls and
// returns scripted results. Outgoing calls are turned into text by TakeCalls and compared whole,
// so order, argument types and the absence of extra calls are all checked. Incoming callbacks go
// through Reply, which posts a message to the facade's object name and runs a frame. The bridge
// must be current before the component is created, because creation looks up the Java classes. The
// call log is shared by all helpers, so a test empties it before the step it wants to judge.
class ZebAndroidTest : public test::WorldTest {
protected:
    // Googletest builds a new fixture for each test, so scripted results, failures and missing
    // classes set here do not carry over to the next one.
    std::shared_ptr<LocalNativeBridge> bridge = std::make_shared<LocalNativeBridge>();
    // Set in SetUp. A test that resets the world must create a new component and use that one from
    // then on.
    ZebApplicationAndroidImp* app = nullptr;
    void SetUp() override {
        WorldTest::SetUp();
        NativeBridge::SetCurrent(bridge);
        // Once the component is added, the object bears the name "__zebapplication__", as the
        // first test checks.
        app = GameObject::Create("")->AddComponent<ZebApplicationAndroidImp>();
        // Drops calls recorded during creation so tests start from an empty log. The list of
        // looked-up classes is kept apart and survives this, which the first test depends on.
        bridge->ClearCalls();
    }
    void TearDown() override {
        // Reverse of SetUp: the global bridge is cleared before the world is torn down, so it does
        // not stay installed for the next test.
        NativeBridge::SetCurrent(nullptr);
        WorldTest::TearDown();
    }
    // The message is posted, then one frame is run so that its handler has finished when this
    // returns. That frame also belongs to game time, so timed tests keep a margin around the limit
    // they check. The default argument serves tests where the tag makes no difference.
    void Reply(const std::string& method, const std::string& arg = "tag") {
        Messages::Post(ZebApplication::kObjectName, method, arg);
        Frames(1);
    }
    // Names only, and unlike TakeCalls it leaves the log as it was.
    std::vector<std::string> Methods() const {
        std::vector<std::string> out;
        for (const auto& c : bridge->Calls()) out.push_back(c.method);
        return out;
    }
    /// "Method(arg,arg)" of every call since the last take.
    std::vector<std::string> TakeCalls() {
        std::vector<std::string> out;
        for (const auto& c : bridge->Calls()) {
            std::string s = c.method + "(";
            // Arguments are joined by commas without spaces; a boolean and a string give
            // "ShowBanner(boolean:true,String:Banner)".
            for (std::size_t i = 0; i < c.args.size(); ++i) s += (i ? "," : "") + c.args[i].Describe();
            out.push_back(s + ")");
        }
        // Emptying the log here lets a later Calls().empty() mean "nothing since the last take".
        bridge->ClearCalls();
        return out;
    }
};

TEST_F(ZebAndroidTest, CreationLooksUpBothJavaClasses) {
    EXPECT_EQ(bridge->LookedUpClasses(), (std::vector<std::string>{"com.zebgame.UBridge", "com.zebgame.AppActivity"}));
    EXPECT_EQ(app->gameObject()->GetName(), "__zebapplication__");
}

TEST_F(ZebAndroidTest, AMissingBridgeClassIsLoggedAtCreationAndEveryCallFails) {
    // SetUp has already created a component with both classes present, so the world is reset and a
    // second one is created after the class is marked missing.
    World::Get().Reset();
    bridge->SetMissingClass("com.zebgame.UBridge");
    LogCapture logs;
    auto* broken = GameObject::Create("")->AddComponent<ZebApplicationAndroidImp>();
    EXPECT_TRUE(logs.Contains(LogLevel::Error, "com.zebgame.UBridge"));
    EXPECT_EQ(broken->gameObject()->GetName(), "__zebapplication__") << "the facade still exists";
    EXPECT_THROW(broken->QuitApp(), NativeCallError);
}

// A method that fails and a method that does not exist surface as the same exception type, so a
// caller needs one handler for both.
TEST_F(ZebAndroidTest, AFailingJavaMethodReachesTheCaller) {
    bridge->SetFailure("QuitApp", "stand-in failure");
    EXPECT_THROW(app->QuitApp(), NativeCallError);
    bridge->SetMissingMethod("GetUDID");
    EXPECT_THROW(app->udid(), NativeCallError);
}

// ---- banners --------------------------------------------------------------------------------------------

TEST_F(ZebAndroidTest, BannersFollowTheStoredAndRemoteSwitches) {
    struct Case {
        bool adsDisable, canAds, canBanner;
        bool banner, bannerNoRemote;
    };
    // ShowBanner needs ads not disabled and both remote switches on. ShowBannerNoRemote skips only
    // the banner switch and still obeys CanAdsByRemote: in the second row (false, true, false) it
    // sends while ShowBanner does not, and in the third (false, false, true) neither sends.
    const std::vector<Case> cases = {
        {false, true, true, true, true},   {false, true, false, false, true}, {false, false, true, false, false},
        {true, true, true, false, false},  {true, false, false, false, false},
    };
    for (const auto& c : cases) {
        app->SetAdsDisable(c.adsDisable);
        app->CanAdsByRemote = c.canAds;
        app->CanShowBannerRemote = c.canBanner;
        // Keeps anything sent while the switches were being set out of the comparison.
        bridge->ClearCalls();
        app->ShowBanner(true);
        EXPECT_EQ(TakeCalls(), c.banner ? std::vector<std::string>{"ShowBanner(boolean:true,String:Banner)"}
                                        : std::vector<std::string>{});
        app->ShowBannerNoRemote(false);
        EXPECT_EQ(TakeCalls(), c.bannerNoRemote ? std::vector<std::string>{"ShowBanner(boolean:false,String:Banner)"}
                                                : std::vector<std::string>{});
        app->HideBanner();
        EXPECT_EQ(TakeCalls(), std::vector<std::string>{"HideBanner()"}) << "hiding is always sent";
    }
    // The last row leaves ads disabled and both remote switches off, so all three are restored
    // before the explicit tag is tried.
    app->SetAdsDisable(false);
    app->CanAdsByRemote = app->CanShowBannerRemote = true;
    app->ShowBanner(false, "top");
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"ShowBanner(boolean:false,String:top)"});
}

TEST_F(ZebAndroidTest, DisableAdsHidesTheBanner) {
    app->DisableAds();
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"HideBanner()"});
    EXPECT_FALSE(app->IsInterstitialAdAvailable());
    // The log was emptied by the take above, so this shows the availability answer came from the
    // switch without asking the bridge.
    EXPECT_TRUE(bridge->Calls().empty());
}

// ---- interstitials ----------------------------------------------------------------------------------------

TEST_F(ZebAndroidTest, AnUnavailableInterstitialCompletesAtOnceAfterOnlyTheAvailabilityCall) {
    int done = 0;
    // No result is scripted for the availability query, and the test relies on that counting as
    // unavailable. The callback runs inside the call itself: no frame passes before done is
    // checked.
    app->ShowInterstitialAdForTag("level", [&] { ++done; });
    EXPECT_EQ(done, 1);
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"IsInterstitialAdAvailableForTag(String:level)"});
    app->ShowInterstitialAdForTag("level");  // no callback: nothing to call
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"IsInterstitialAdAvailableForTag(String:level)"});
}

TEST_F(ZebAndroidTest, SwitchedOffInterstitialsCompleteWithoutAnyBridgeCall) {
    // Each pass turns off one switch alone: pass 0 disables ads with the remote switch on, pass 1
    // enables ads with the remote switch off. Either is enough to skip the bridge, and the
    // callbacks still run so that a waiting game flow can go on.
    for (int variant = 0; variant < 2; ++variant) {
        app->SetAdsDisable(variant == 0);
        app->CanAdsByRemote = variant != 0 ? false : true;
        int done = 0;
        app->ShowInterstitialAd([&] { ++done; });
        app->ShowStaticInterstitialAd([&] { ++done; });
        EXPECT_EQ(done, 2);
        EXPECT_TRUE(bridge->Calls().empty());
    }
}

TEST_F(ZebAndroidTest, AnInterstitialCompletesWhenItCloses) {
    // Without this scripted answer the request would complete at once and never reach the show
    // call.
    bridge->SetResult("IsInterstitialAdAvailableForTag", NativeValue::Bool(true));
    int done = 0;
    app->ShowInterstitialAd([&] { ++done; });
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"IsInterstitialAdAvailableForTag(String:Interstitial)",
                                                     "ShowInterstitialAdForTag(String:Interstitial)"}));
    // The ad appearing is not its end, so the callback must still be waiting after this reply.
    Reply("callback_didShowAdWithTag");
    EXPECT_EQ(done, 0);
    Reply("callback_didHideAdWithTag");
    EXPECT_EQ(done, 1);
    Reply("callback_didHideAdWithTag");
    EXPECT_EQ(done, 1) << "the close handler unsubscribed itself";
}

TEST_F(ZebAndroidTest, ARepeatedInterstitialRequestKeepsOneHandlerAndTheLatestCallback) {
    bridge->SetResult("IsInterstitialAdAvailableForTag", NativeValue::Bool(true));
    int first = 0, second = 0;
    app->ShowInterstitialAdForTag("a", [&] { ++first; });
    app->ShowInterstitialAdForTag("b", [&] { ++second; });
    // The second request replaces the stored callback but does not subscribe again. With two
    // handlers, one close would be handled twice.
    EXPECT_EQ(app->onDidHideAd.Count(), 1u);
    Reply("callback_didHideAdWithTag");
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

TEST_F(ZebAndroidTest, OneCloseFinishesBothWaitingInterstitialKinds) {
    bridge->SetResult("IsInterstitialAdAvailableForTag", NativeValue::Bool(true));
    bridge->SetResult("IsStaticInterstitialAdAvailableForTag", NativeValue::Bool(true));
    int normal = 0, still = 0;
    app->ShowInterstitialAd([&] { ++normal; });
    app->ShowStaticInterstitialAd([&] { ++still; });
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{
                               "IsInterstitialAdAvailableForTag(String:Interstitial)",
                               "ShowInterstitialAdForTag(String:Interstitial)",
                               "IsStaticInterstitialAdAvailableForTag(String:StaticInterstitial)",
                               "ShowStaticInterstitialAdForTag(String:StaticInterstitial)",
                           }));
    // The reply carries the default "tag", which is neither of the two tags shown, and still
    // finishes both: a close is not matched to a request by its tag.
    Reply("callback_didHideAdWithTag");
    EXPECT_EQ(normal, 1);
    EXPECT_EQ(still, 1);
    // Both handlers removed themselves while the same close event was being handled.
    EXPECT_EQ(app->onDidHideAd.Count(), 0u);
}

// ---- rewarded ads -----------------------------------------------------------------------------------------

struct RewardCase {
    const char* name;
    // Seconds after the close during which a verdict may still arrive; 0 finishes at the close
    // itself.
    float wait;
    /// "show", "reward", "fail", "hide" (native replies) or "+<seconds>" (game time passes).
    std::vector<std::string> steps;
    /// Callback count after each step.
    std::vector<int> calls;
    bool rewarded;  ///< the value the single call carried
};

TEST_F(ZebAndroidTest, ARewardedAdReportsExactlyOncePerAd) {
    // Each row lists replies with the callback count expected after each. With a 2 s wait and no
    // verdict, 1.9 s after the close the count is 0 and at 2.1 s it is 1 with false; a later
    // reward changes nothing. The wait runs from the first close: with a second close at 0.5 s,
    // another 1.6 s makes 2.1 s and finishes it, while a restarted wait would have only 1.6 s. A
    // reward before "show" loses its value but still ends the wait, so that row finishes with
    // false right at the close.
    const std::vector<RewardCase> cases = {
        {"verdict before the close finishes at the close", 2.0f,
         {"show", "reward", "+1.5", "hide", "+3"}, {0, 0, 0, 1, 1}, true},
        {"failure before the close", 2.0f, {"show", "fail", "hide"}, {0, 0, 1}, false},
        {"verdict 1 s after the close finishes at the verdict", 2.0f,
         {"show", "hide", "+1", "reward", "+3"}, {0, 0, 0, 1, 1}, true},
        {"no verdict finishes at the end of the wait", 2.0f,
         {"show", "hide", "+1.9", "+0.2", "reward", "+3"}, {0, 0, 0, 1, 1, 1}, false},
        {"no wait finishes at the close", 0.0f, {"show", "hide"}, {0, 1}, false},
        {"an early verdict ends the wait, but the ad appearing resets its value", 2.0f,
         {"reward", "show", "hide"}, {0, 0, 1}, false},
        // A repeated close reply must not pay twice.
        {"a second close during the wait changes nothing", 2.0f,
         {"show", "hide", "+0.5", "hide", "+1.6", "+3"}, {0, 0, 0, 0, 1, 1}, false},
        {"two closes then the verdict", 2.0f, {"show", "hide", "hide", "reward", "hide", "+3"}, {0, 0, 0, 1, 1, 1}, true},
        {"two closes with no wait", 0.0f, {"show", "hide", "hide", "reward"}, {0, 1, 1, 1}, false},
    };
    for (const auto& c : cases) {
        // A fresh world and component per row keep subscriptions and pending waits of one row out
        // of the next. The bridge stays current, so creation works as in SetUp.
        World::Get().Reset();
        app = GameObject::Create("")->AddComponent<ZebApplicationAndroidImp>();
        bridge->ClearCalls();
        // Collects every call rather than the last value, so both the count and the value can be
        // checked.
        std::vector<bool> got;
        app->ShowIncentivizedAdForTag("coins", [&](bool r) { got.push_back(r); }, c.wait);
        EXPECT_EQ(TakeCalls(), std::vector<std::string>{"ShowIncentivizedAdForTag(String:coins)"})
            << c.name << ": no availability test";
        // steps and calls are parallel lists and must have equal length, because calls is read at
        // every step index.
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const std::string& s = c.steps[i];
            if (s == "show") Reply("callback_didShowAdWithTag", "coins");
            else if (s == "reward") Reply("callback_didCompleteAdWithTag", "coins");
            else if (s == "fail") Reply("callback_didFailToCompleteAdWithTag", "coins");
            else if (s == "hide") Reply("callback_didHideAdWithTag", "coins");
            else Seconds(std::stod(s.substr(1)));
            // Checking after each step pins the moment of the callback; a final count alone would
            // accept one that came too early or too late.
            EXPECT_EQ(static_cast<int>(got.size()), c.calls[i]) << c.name << " after step " << i << " (" << s << ")";
        }
        // Fatal, because the next line reads got[0].
        ASSERT_EQ(got.size(), 1u) << c.name;
        EXPECT_EQ(got[0], c.rewarded) << c.name;
        // The counts cannot be negative, so a sum of 0 means that none of the three events still
        // has a handler.
        EXPECT_EQ(app->onDidHideAd.Count() + app->onDidCompleteAdRewards.Count() +
                      app->onDidCompleteAdRewardsFailed.Count(),
                  0u)
            << c.name << ": every handler unsubscribed at the finish";
    }
}

TEST_F(ZebAndroidTest, ANewRewardedRequestReplacesTheUnfinishedOne) {
    std::vector<std::string> got;
    app->ShowIncentivizedAd([&](bool r) { got.push_back(std::string("first:") + (r ? "1" : "0")); });
    Reply("callback_didShowAdWithTag");
    Reply("callback_didHideAdWithTag");
    // The ad closed without a verdict, so the first request is now inside its wait, the state the
    // second request has to take over.
    EXPECT_TRUE(app->IsWaitingForRewardVerdict());
    app->ShowIncentivizedAd([&](bool r) { got.push_back(std::string("second:") + (r ? "1" : "0")); });
    EXPECT_FALSE(app->IsWaitingForRewardVerdict()) << "the pending finish was cancelled";
    EXPECT_EQ(app->onDidHideAd.Count(), 1u) << "subscribed once";
    // Three seconds outlast the first request's two-second wait. If its finish were still pending,
    // "first:0" would appear here.
    Seconds(3);
    EXPECT_TRUE(got.empty());
    // The verdict arrives before the close, so it is held and delivered at the close, to the
    // second callback alone.
    Reply("callback_didCompleteAdWithTag");
    Reply("callback_didHideAdWithTag");
    EXPECT_EQ(got, std::vector<std::string>{"second:1"});
}

TEST_F(ZebAndroidTest, UntaggedRewardedFormsUseTheEmptyTagAndATwoSecondWait) {
    std::vector<bool> got;
    app->ShowIncentivizedAd([&](bool r) { got.push_back(r); });
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"ShowIncentivizedAdForTag(String:)"});
    Reply("callback_didHideAdWithTag");
    // 1.9 s is just inside the default wait and the further 0.2 s brings it to 2.1 s, so the two
    // checks bracket the limit without depending on the exact frame.
    Seconds(1.9);
    EXPECT_TRUE(got.empty());
    Seconds(0.2);
    EXPECT_EQ(got, std::vector<bool>{false});
}

TEST_F(ZebAndroidTest, RewardedAvailabilityConsultsOnlyTheRemoteSwitch) {
    bridge->SetResult("IsIncentivizedAdAvailableForTag", NativeValue::Bool(true));
    // Disabling ads blocks banners and interstitials but not rewarded ads, which stay available as
    // long as the remote switch is on.
    app->SetAdsDisable(true);
    EXPECT_TRUE(app->IsIncentivizedAdAvailable());
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"IsIncentivizedAdAvailableForTag(String:)"});
    // With the remote switch off the answer is false without a bridge call, even though the bridge
    // is scripted to say true.
    app->CanAdsByRemote = false;
    EXPECT_FALSE(app->IsIncentivizedAdAvailableForTag("x"));
    EXPECT_TRUE(bridge->Calls().empty());
    std::vector<bool> got;
    // Showing does not repeat the availability test, so a caller that wants the switch respected
    // must ask for availability first.
    app->ShowIncentivizedAd([&](bool r) { got.push_back(r); }, 0.0f);
    EXPECT_EQ(Methods(), std::vector<std::string>{"ShowIncentivizedAdForTag"}) << "still sent when asked";
}

// ---- sharing, haptics, analytics, channel -------------------------------------------------------------------

TEST_F(ZebAndroidTest, TheShareResultGoesToTheLatestRequesterAndStaysSet) {
    LogCapture logs;
    // No share has been requested yet, so the result is logged and goes to no callback.
    Reply("callback_fbShareResult", "0");
    EXPECT_TRUE(logs.Contains("callback_fbShareResult :0")) << "logged with nobody waiting";
    std::vector<std::string> first, second;
    app->FBShareText("hello", "#mould", [&](const std::string& r) { first.push_back(r); });
    Reply("callback_fbShareResult", "1");
    // The share callback is not cleared after use: a repeated result reaches it again, unlike the
    // ad callbacks, which run once.
    Reply("callback_fbShareResult", "1");
    // Replaces the first callback, so the "2" that follows goes to the second list and the first
    // stays at two entries.
    app->FBShareImage("#mould", "/tmp/p.png", [&](const std::string& r) { second.push_back(r); });
    Reply("callback_fbShareResult", "2");
    EXPECT_EQ(first, (std::vector<std::string>{"1", "1"}));
    EXPECT_EQ(second, std::vector<std::string>{"2"});
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"FBShareText(String:hello,String:#mould)",
                                                     "FBShareImage(String:#mould,String:/tmp/p.png)"}));
}

TEST_F(ZebAndroidTest, HapticsAreSentOnlyWhileVibrationIsOn) {
    using T = ZebApplication::TapticImpactType;
    // This test has stored no vibration setting yet, and haptics are sent all the same. The number
    // sent is 0 for Light, 1 for Medium and 2 for Heavy.
    app->TapticImpact(T::Light);
    app->TapticImpact(T::Heavy);
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"TapticImpact(int:0)", "TapticImpact(int:2)"}));
    StoredSettings::SetInt("is_vibrate_on", 0);
    for (T t : {T::Light, T::Medium, T::Heavy}) app->TapticImpact(t);
    EXPECT_TRUE(bridge->Calls().empty());
    // A stored 2 also counts as on, so the setting is not compared with exactly 1.
    StoredSettings::SetInt("is_vibrate_on", 2);
    app->TapticImpact(T::Medium);
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"TapticImpact(int:1)"});
}

TEST_F(ZebAndroidTest, AnalyticsParametersArePackedForTheBridge) {
    struct Case {
        const char* name;
        // Optional, so that a row can stand for a null map pointer, which packs to an absent
        // string, as distinct from an empty map, which packs to an empty one.
        std::optional<ParamMap> map;
        const char* packed;  // nullptr: absent string
    };
    // Keys and values alternate, joined by commas, in the order they were added: "z" stays ahead
    // of "ok". Booleans become True and False. Since commas are not escaped, {"a,b": "c,d"} packs
    // to four fields and cannot be told from two entries, so keys and values should hold no
    // commas.
    const std::vector<Case> cases = {
        {"no map", std::nullopt, nullptr},
        {"empty map", ParamMap{}, ""},
        {"one entry", ParamMap{{"Name", "Puzzle"}}, "Name,Puzzle"},
        {"kinds and order", ParamMap{{"z", 1}, {"ok", true}, {"no", false}, {"s", "x"}}, "z,1,ok,True,no,False,s,x"},
        {"commas are not escaped", ParamMap{{"a,b", "c,d"}}, "a,b,c,d"},
    };
    for (const auto& c : cases) {
        const ParamMap* p = c.map ? &*c.map : nullptr;
        EXPECT_EQ(ZebUBridge::PackParameters(p), c.packed ? std::optional<std::string>(c.packed) : std::nullopt)
            << c.name;
        app->AnalyticsCustom("ev", p);
        auto calls = bridge->CallsOf("AnalyticsCustom");
        // Fatal, since back() on an empty list is undefined. The log is not cleared between rows,
        // so the last entry is the call just made.
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back().args[1].Describe(), std::string("String:") + (c.packed ? c.packed : "null")) << c.name;
    }
    bridge->ClearCalls();
    // The key and value forms use the same packing. The expected text shows two arguments, not
    // three: the last comma lies inside the packed string "result,True". The single-parameter form
    // sends the number as text.
    app->AnalyticsCustom("ev", "result", true);
    app->AnalyticsCustom("ev");
    app->AnalyticsCustomSingleParam("ev", 42);
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"AnalyticsCustom(String:ev,String:result,True)",
                                                     "AnalyticsCustom(String:ev,String:null)",
                                                     "AnalyticsCustomSingleParam(String:ev,String:42)"}));
}

TEST_F(ZebAndroidTest, TheChannelTextIsMatchedIgnoringCase) {
    using C = ZebApplication::Channel;
    // The whole text must equal a channel name apart from case. A trailing blank is not trimmed,
    // and "3" is not accepted as an enum number; these, an absent text and an unlisted name give
    // unknown.
    const std::vector<std::pair<std::optional<std::string>, C>> cases = {
        {"vivo", C::vivo},           {"VIVO", C::vivo},     {"Oppo_Mini", C::oppo_mini},
        {"android_googleplay", C::android_googleplay},      {"M4399", C::m4399},
        {"", C::unknown},            {std::nullopt, C::unknown}, {"vivo ", C::unknown},
        {"3", C::unknown},           {"huawei", C::unknown},
    };
    for (const auto& [text, want] : cases) {
        bridge->SetResult("GetChannel", NativeValue::String(text));
        EXPECT_EQ(app->channel(), want) << text.value_or("<null>");
    }
}

TEST_F(ZebAndroidTest, FacebookSignInIsNotImplemented) {
    EXPECT_THROW(app->FacebookHasAuthorized(), ZebNotImplementedError);
    EXPECT_THROW(app->FacebookUserId(), ZebNotImplementedError);
    EXPECT_THROW(app->FacebookLogin([](bool, const std::string&) {}), ZebNotImplementedError);
    // Written out instead of using EXPECT_THROW because the exception's operation name is checked
    // as well.
    try {
        app->FacebookLogout();
        FAIL() << "no error";
    } catch (const ZebNotImplementedError& e) {
        EXPECT_EQ(e.operation(), "FacebookLogout");
    }
    EXPECT_TRUE(bridge->Calls().empty());
}

TEST_F(ZebAndroidTest, OperationsWithoutABridgeCall) {
    LogCapture logs;
    app->RateInGame();
    app->KochavaCustomEvent("k");
    app->KochavaAdViewEvent("v");
    // The callback fails the test if it runs, so this pins that initialisation does nothing with
    // it.
    app->InitAvidlyAdConfigWithGameAccountId("acc", true, 1, [] { FAIL() << "not called"; });
    EXPECT_FALSE(app->CanRateInGame());
    EXPECT_TRUE(app->GetAvidlyAdConfigWithPlacementID("p").empty());
    EXPECT_TRUE(app->IsNativeAdAvailable()) << "base answer";
    EXPECT_EQ(app->LoadNativeAdInfo(), "");
    // Compares the full list of info messages, so a second info line from any of these operations
    // would fail the test.
    EXPECT_EQ(logs.Messages(LogLevel::Info), std::vector<std::string>{"未提供内评价"});
    EXPECT_TRUE(bridge->Calls().empty());
}

TEST_F(ZebAndroidTest, LeaderboardOperationsAnswerWithASecondSupportCall) {
    bridge->SetResult("IsLeaderboardSupported", NativeValue::Bool(true));
    // Only the support query is scripted, so the true returned here comes from that second call
    // and not from the show call.
    EXPECT_TRUE(app->ShowLeaderboard());
    EXPECT_TRUE(app->ShowAchievements());
    EXPECT_TRUE(app->ReportAchievement(7, "a1"));
    // 5000000000 does not fit in 32 bits and would arrive as 705032704 if cut to them, so this
    // pins a 64-bit score. The method returns nothing, and the expected calls show no support
    // query after it.
    app->ReportScoreToLeaderboard(5000000000LL, "best");
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{
                               "ShowLeaderboard()", "IsLeaderboardSupported()", "ShowAchievement()",
                               "IsLeaderboardSupported()", "ReportAchievement(long:7,String:a1)",
                               "IsLeaderboardSupported()", "ReportScoreToLeaderboard(long:5000000000,String:best)",
                           }));
}

}  // namespace
