// Every bridge call of the two phone implementations: method name, argument order and Java types, checked
// against the in-process stand-in and against a real Java VM running the stand-in class com.zebgame.UBridge.
#include <gtest/gtest.h>

#include <charconv>
#include <sstream>

#include "TestWorld.h"
#include "platform/core/Engine.h"
#include "platform/native/JniBridge.h"
#include "platform/native/LocalNativeBridge.h"
#include "services/ZebApplicationImp.h"
#include "services/ZebClock.h"

using namespace eng;

/// Names the implementation in test output.
inline void PrintTo(ZebFacadeKind kind, std::ostream* os) { *os << ZebFacadeName(kind); }

namespace {

// Selects which facade a case runs on: Both for shared behaviour, Android or Pell where the two
// differ. Applies turns it into a yes or no for the facade kind under test.
enum class Impl { Both, Android, Pell };

/// A configured answer: the stand-in's value and the Java side's text for it.
struct Answer {
    // The Java method name, which may differ from the facade's own: GetSystemVersion is answered
    // through GetAndroidSDKVersion.
    const char* method;
    // Used only by the in-process test, which hands it to SetResult, so its type has to fit the
    // Java return type.
    NativeValue value;
    // The same answer for the VM test, passed as text to setAnswer. The two forms must agree, such
    // as Int(33) and "33", or one case would mean different things in the two tests.
    const char* javaText;
};

// One row of the table that both tests share. A row is run against the in-process bridge and
// against the VM, and both must give the same text in calls.
struct BridgeCallCase {
    const char* name;
    Impl impl;
    // Set up before run. An empty list is a case of its own: the facade then has to cope with no
    // answer, as where channel() gives unknown and ShowAchievements() gives false.
    std::vector<Answer> answers;
    // May hold expectations on return values as well as the calls themselves. It gets the one
    // facade that all rows of a test share, so a field it changes stays changed for later rows.
    std::function<void(ZebApplication&)> run;
    /// Each call as the Java stand-in records it: Method(type:value,...), null for a null reference.
    std::vector<std::string> calls;
};

// Builds the table afresh on each call. Rows run in the order written, and the expected calls are
// compared in order too, so a method that acts first and then queries must list its calls that
// way: ShowLeaderboard comes before IsLeaderboardSupported.
std::vector<BridgeCallCase> Cases() {
    using T = ZebApplication::TapticImpactType;
    using C = ZebApplication::Channel;
    // Shorthand for a method that answers true, with both forms of the answer kept in step.
    const auto t = [](const char* m) { return Answer{m, NativeValue::Bool(true), "true"}; };
    return {
        {"QuitApp", Impl::Both, {}, [](ZebApplication& a) { a.QuitApp(); }, {"QuitApp()"}},
        {"RateByUrl", Impl::Both, {}, [](ZebApplication& a) { a.RateByUrl(); }, {"RateByUrl()"}},
        {"TapticImpact", Impl::Both, {}, [](ZebApplication& a) { a.TapticImpact(T::Medium); }, {"TapticImpact(int:1)"}},
        {"Share sends the path only", Impl::Both, {}, [](ZebApplication& a) { a.Share("text", "/p.png"); },
         {"Share(String:/p.png)"}},
        {"FBShareImage", Impl::Both, {}, [](ZebApplication& a) { a.FBShareImage("#h", "/p.png", {}); },
         {"FBShareImage(String:#h,String:/p.png)"}},
        {"FBShareText", Impl::Both, {}, [](ZebApplication& a) { a.FBShareText("t", "#h", {}); },
         {"FBShareText(String:t,String:#h)"}},
        {"AnalyticsCustom with a map", Impl::Both, {},
         [](ZebApplication& a) {
             // The map crosses the bridge as one string, with names and values joined by commas:
             // Name,Puzzle,n,2. The commas in the expected line are therefore part of a single
             // argument, and the number 2 arrives as text.
             const ParamMap m{{"Name", "Puzzle"}, {"n", 2}};
             a.AnalyticsCustom("ev", &m);
         },
         {"AnalyticsCustom(String:ev,String:Name,Puzzle,n,2)"}},
        {"AnalyticsCustom without a map", Impl::Both, {}, [](ZebApplication& a) { a.AnalyticsCustom("ev"); },
         {"AnalyticsCustom(String:ev,null)"}},
        {"AnalyticsCustomSingleParam", Impl::Both, {},
         [](ZebApplication& a) { a.AnalyticsCustomSingleParam("ev", true); },
         {"AnalyticsCustomSingleParam(String:ev,String:True)"}},
        {"RegisterLocalNotification", Impl::Both, {}, [](ZebApplication& a) { a.RegisterLocalNotification(); },
         {"RegisterLocalNotification()"}},
        {"AddLocalNotification", Impl::Both, {},
         [](ZebApplication& a) { a.AddLocalNotification("明天见", 86400.0f); },
         {"AddLocalNotification(String:明天见,float:86400.0)"}},
        {"ClearAllLocalNotifications", Impl::Both, {}, [](ZebApplication& a) { a.ClearAllLocalNotifications(); },
         {"ClearAllLocalNotifications()"}},
        {"the standard schedule at 14:00", Impl::Both, {},
         [](ZebApplication& a) {
             // Delays are in seconds from this fixed time. M comes after 86400, exactly one day.
             // For A, 166500 s is 46 h 15 min, which from 14:00 lands at 12:15 two days on; the
             // others follow at two-day steps of 172800 s. For B, 274500 s is 76 h 15 min, landing
             // at 18:15 three days on, again with two-day steps. Changing the hour here changes
             // every delay except the first.
             ZebClock::SetFixedNow(ZebLocalDateTime{2024, 5, 10, 14, 0, 0});
             a.AddCommonLocalNotifications("M", "A", "B");
             // Gives the clock back at once, since the rows after this one run in the same test,
             // before TearDown.
             ZebClock::SetFixedNow(std::nullopt);
         },
         {"AddLocalNotification(String:M,float:86400.0)", "AddLocalNotification(String:A,float:166500.0)",
          "AddLocalNotification(String:A,float:339300.0)", "AddLocalNotification(String:A,float:512100.0)",
          "AddLocalNotification(String:B,float:274500.0)", "AddLocalNotification(String:B,float:447300.0)",
          "AddLocalNotification(String:B,float:620100.0)"}},
        {"SendEmail", Impl::Both, {}, [](ZebApplication& a) { a.SendEmail("s", "r@x", "body"); },
         {"SendEmail(String:s,String:r@x,String:body)"}},
        {"channel", Impl::Both, {{"GetChannel", NativeValue::String("VIVO"), "VIVO"}},
         [](ZebApplication& a) { EXPECT_EQ(a.channel(), C::vivo); }, {"GetChannel()"}},
        {"channel when the Java side answers null", Impl::Both, {},
         [](ZebApplication& a) { EXPECT_EQ(a.channel(), C::unknown); }, {"GetChannel()"}},
        {"udid", Impl::Both, {{"GetUDID", NativeValue::String("dev-1"), "dev-1"}},
         [](ZebApplication& a) { EXPECT_EQ(a.udid(), "dev-1"); }, {"GetUDID()"}},
        {"Login", Impl::Both, {}, [](ZebApplication& a) { a.Login(); }, {"Login()"}},
        {"leaderboardSupported", Impl::Both, {t("IsLeaderboardSupported")},
         [](ZebApplication& a) { EXPECT_TRUE(a.leaderboardSupported()); }, {"IsLeaderboardSupported()"}},
        {"ReportScoreToLeaderboard", Impl::Both, {},
         [](ZebApplication& a) { a.ReportScoreToLeaderboard(5000000000LL, "best"); },
         {"ReportScoreToLeaderboard(long:5000000000,String:best)"}},
        {"ShowLeaderboard", Impl::Both, {t("IsLeaderboardSupported")},
         [](ZebApplication& a) { EXPECT_TRUE(a.ShowLeaderboard()); }, {"ShowLeaderboard()", "IsLeaderboardSupported()"}},
        {"ShowAchievements", Impl::Both, {},
         [](ZebApplication& a) { EXPECT_FALSE(a.ShowAchievements()); },
         {"ShowAchievement()", "IsLeaderboardSupported()"}},
        {"ReportAchievement", Impl::Both, {t("IsLeaderboardSupported")},
         [](ZebApplication& a) { EXPECT_TRUE(a.ReportAchievement(7, "a1")); },
         {"ReportAchievement(long:7,String:a1)", "IsLeaderboardSupported()"}},
        {"IsNeedShowMoreGame", Impl::Both, {t("IsNeedShowMoreGame")},
         [](ZebApplication& a) { EXPECT_TRUE(a.IsNeedShowMoreGame()); }, {"IsNeedShowMoreGame()"}},
        {"MoreGameClick", Impl::Both, {}, [](ZebApplication& a) { a.MoreGameClick(); }, {"MoreGameClick()"}},
        {"IsNeedShowPrivacy", Impl::Both, {t("IsNeedShowPrivacy")},
         [](ZebApplication& a) { EXPECT_TRUE(a.IsNeedShowPrivacy()); }, {"IsNeedShowPrivacy()"}},
        {"IsNeedShowFeedBack", Impl::Both, {},
         [](ZebApplication& a) { EXPECT_FALSE(a.IsNeedShowFeedBack()); }, {"IsNeedShowFeedBack()"}},
        {"ShowPrivacy", Impl::Both, {},
         [](ZebApplication& a) { a.ShowPrivacy(ZebApplication::PrivacyType::Feedback); }, {"ShowPrivacy(int:3)"}},
        {"GetSystemVersion", Impl::Both, {{"GetAndroidSDKVersion", NativeValue::Int(33), "33"}},
         [](ZebApplication& a) { EXPECT_EQ(a.GetSystemVersion(), 33); }, {"GetAndroidSDKVersion()"}},

        {"ShowBanner", Impl::Android, {},
         [](ZebApplication& a) {
             // Set on the shared facade and not put back, so later rows also run with it on.
             a.CanShowBannerRemote = true;
             a.ShowBanner(true, "top");
             // The tag is left out here, and the expected call shows that "Banner" is sent in its
             // place.
             a.ShowBanner(false);
         },
         {"ShowBanner(boolean:true,String:top)", "ShowBanner(boolean:false,String:Banner)"}},
        {"ShowBannerNoRemote", Impl::Android, {}, [](ZebApplication& a) { a.ShowBannerNoRemote(true); },
         {"ShowBanner(boolean:true,String:Banner)"}},
        {"HideBanner", Impl::Android, {}, [](ZebApplication& a) { a.HideBanner(); }, {"HideBanner()"}},
        {"interstitial", Impl::Android, {t("IsInterstitialAdAvailableForTag")},
         [](ZebApplication& a) { a.ShowInterstitialAdForTag("lvl", [] {}); },
         {"IsInterstitialAdAvailableForTag(String:lvl)", "ShowInterstitialAdForTag(String:lvl)"}},
        {"static interstitial", Impl::Android, {t("IsStaticInterstitialAdAvailableForTag")},
         [](ZebApplication& a) { a.ShowStaticInterstitialAd(); },
         {"IsStaticInterstitialAdAvailableForTag(String:StaticInterstitial)",
          "ShowStaticInterstitialAdForTag(String:StaticInterstitial)"}},
        {"rewarded", Impl::Android, {t("IsIncentivizedAdAvailableForTag")},
         [](ZebApplication& a) {
             // This query accounts for the single availability call in the expected list. Showing
             // the rewarded ad adds only the show call, unlike the interstitial rows, where
             // showing makes the query itself.
             EXPECT_TRUE(a.IsIncentivizedAdAvailableForTag("coins"));
             // Only the tag reaches Java; the callback and the 2.0f stay on the C++ side.
             a.ShowIncentivizedAdForTag("coins", [](bool) {}, 2.0f);
         },
         {"IsIncentivizedAdAvailableForTag(String:coins)", "ShowIncentivizedAdForTag(String:coins)"}},
        {"ShowGifAds", Impl::Android, {}, [](ZebApplication& a) { a.ShowGifAds(10, 20, 90, 1.5f); },
         {"ShowGifAds(int:10,int:20,int:90,float:1.5)"}},
        {"HideGifAds", Impl::Android, {}, [](ZebApplication& a) { a.HideGifAds(); }, {"HideGifAds()"}},
        {"level events", Impl::Android, {},
         [](ZebApplication& a) {
             a.UmengLevelStart("3");
             a.UmengLevelFail("3");
             // The overload with a number uses the same Java method name with an extra int, so the
             // two calls differ only in signature.
             a.UmengLevelFail("3", 120);
             a.UmengLevelFinish("4");
             a.UmengLevelFinish("4", 130);
             a.UmengSetUserLevel(5);
             a.ReYunTrackEvent("open");
         },
         {"UmengLevelStart(String:3)", "UmengLevelFail(String:3)", "UmengLevelFail(String:3,int:120)",
          "UmengLevelFinish(String:4)", "UmengLevelFinish(String:4,int:130)", "UmengSetUserLevel(int:5)",
          "ReYunTrackEvent(String:open)"}},

        {"simulated advertising makes no call", Impl::Pell, {},
         [](ZebApplication& a) {
             // Turned on so that the empty call list cannot be put down to this flag being off.
             a.CanShowBannerRemote = true;
             a.ShowBanner(true);
             a.HideBanner();
             a.ShowInterstitialAd([] {});
             a.ShowIncentivizedAd([](bool) {});
             // The result is ignored, because this row checks only that nothing crosses the
             // bridge.
             a.IsIncentivizedAdAvailable();
             a.ShowGifAds(1, 2, 3, 1.0f);
             a.UmengLevelStart("1");
         },
         {}},
    };
}

/// A recorded stand-in call in the Java stand-in's notation.
std::string JavaLine(const NativeCall& c) {
    // Writes the method name and its arguments but not the class, which the test checks
    // separately. A call with a string and a float becomes
    // AddLocalNotification(String:M,float:86400.0).
    std::string s = c.method + "(";
    for (std::size_t i = 0; i < c.args.size(); ++i) {
        const NativeArg& a = c.args[i];
        if (i) s += ",";
        switch (a.type()) {
            case NativeType::Bool: s += a.AsBool() ? "boolean:true" : "boolean:false"; break;
            case NativeType::Int: s += "int:" + std::to_string(a.AsInt()); break;
            case NativeType::Long: s += "long:" + std::to_string(a.AsLong()); break;
            case NativeType::Float: {
                char buf[32];
                // to_chars gives the shortest text that reads back as the same float and writes no
                // terminator, so the string is built from the range up to the returned pointer.
                std::string f(buf, std::to_chars(buf, buf + sizeof buf, a.AsFloat()).ptr);
                // Java prints whole floats with a fraction, so 86400 becomes 86400.0 while 1.5 is
                // left alone. This matches for the sizes used in the table; Java's own float text
                // changes to exponent form from ten million up.
                if (f.find('.') == std::string::npos) f += ".0";
                s += "float:" + f;
                break;
            }
            // A null string is written as a bare null without its type, which keeps it apart from
            // an empty string, written as "String:".
            case NativeType::String: s += a.AsString() ? "String:" + *a.AsString() : std::string("null"); break;
            case NativeType::Object:
                s += a.AsObject() ? "object:" + LocalNativeObjectDescription(a.AsObject()) : std::string("null");
                break;
            case NativeType::Void: break;
        }
    }
    return s + ")";
}

// Both passes for either kind; otherwise the row's choice must match. A Pell row is skipped when
// the kind is Android, and the reverse.
bool Applies(Impl impl, ZebFacadeKind kind) {
    return impl == Impl::Both || (impl == Impl::Android && kind == ZebFacadeKind::Android) ||
           (impl == Impl::Pell && kind == ZebFacadeKind::AndroidPell);
}

class ZebBridgeFixture : public test::WorldTest {
protected:
    // The current bridge and the fixed time are static state that outlives a test, so both are
    // cleared here even if a row stopped early. The base class is torn down last.
    void TearDown() override {
        NativeBridge::SetCurrent(nullptr);
        ZebClock::SetFixedNow(std::nullopt);
        WorldTest::TearDown();
    }
};

class ZebBridgeCallsTest : public ZebBridgeFixture, public testing::WithParamInterface<ZebFacadeKind> {};

// Runs the table with no VM: the in-process bridge records typed calls, JavaLine turns them into
// text, and the result is compared with the same lines the VM test expects.
TEST_P(ZebBridgeCallsTest, TheStandInSeesEveryCallWithItsJavaTypes) {
    auto bridge = std::make_shared<LocalNativeBridge>();
    NativeBridge::SetCurrent(bridge);
    // Has to be in place before the facade is created, because AndroidPell passes the activity to
    // Start during creation. The second text is what JavaLine later prints for the object.
    bridge->SetStaticObjectField("currentActivity",
                                 LocalNativeBridge::MakeObject("Landroid/app/Activity;", "com.zebgame.AppActivity"));
    ZebApplication* app = CreateZebApplication(GetParam());
    // Looked at before the loop, whose first reset would wipe the call made during creation.
    if (GetParam() == ZebFacadeKind::AndroidPell) {
        std::vector<std::string> creation;
        for (const auto& c : bridge->Calls()) creation.push_back(JavaLine(c));
        EXPECT_EQ(creation, std::vector<std::string>{"Start(object:com.zebgame.AppActivity)"});
    }
    for (const auto& c : Cases()) {
        if (!Applies(c.impl, GetParam())) continue;
        // Comes before the answers, so that neither calls nor answers from the previous row leak
        // into this one. The row expecting an unknown channel relies on this, since it follows one
        // that answered VIVO.
        bridge->ResetAll();
        for (const auto& a : c.answers) bridge->SetResult(a.method, a.value);
        c.run(*app);
        std::vector<std::string> got;
        for (const auto& call : bridge->Calls()) {
            // JavaLine leaves the class name out, so a call to the wrong class would otherwise go
            // unnoticed.
            EXPECT_EQ(call.className, "com.zebgame.UBridge") << c.name;
            got.push_back(JavaLine(call));
        }
        EXPECT_EQ(got, c.calls) << c.name;
    }
}

// Runs each test once per facade. The facade name becomes the end of the test name, so it must be
// unique and made of characters that GoogleTest accepts.
INSTANTIATE_TEST_SUITE_P(PhoneImplementations, ZebBridgeCallsTest,
                         testing::Values(ZebFacadeKind::Android, ZebFacadeKind::AndroidPell),
                         [](const auto& info) { return std::string(ZebFacadeName(info.param)); });

#if defined(MR_HAVE_JNI) && MR_HAVE_JNI && defined(MR_JAVA_CLASS_DIR)

}  // namespace

// The VM keeps its own allocations until the process ends; an address-sanitizer build must not call them leaks.
#if defined(__SANITIZE_ADDRESS__)
#define MR_ASAN_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Reached on compilers that report the sanitizer through __has_feature. The check sits in an #if
// of its own because a preprocessor without that feature test could not parse the call.
#define MR_ASAN_BUILD 1
#endif
#endif
#if defined(MR_ASAN_BUILD)
// LeakSanitizer finds this hook by its plain C name, so it needs external linkage. That is why the
// unnamed namespace is closed above and opened again below.
extern "C" const char* __lsan_default_suppressions() { return "leak:libjvm.so\nleak:libjava.so\nleak:libjli.so\n"; }
#endif

namespace {

// The VM is started on first use and shared by all tests in the process, so its options count only
// once. With -Xcheck:jni the VM itself checks the JNI calls made against it.
JavaVM* Vm() {
    static JavaVM* vm = CreateOrGetJavaVm({std::string("-Djava.class.path=") + MR_JAVA_CLASS_DIR, "-Xcheck:jni"});
    return vm;
}

/// The facade over JNI, against the Java stand-in of the phone's bridge class.
class ZebJvm : public ZebBridgeFixture {
protected:
    // Shared with NativeBridge as the current bridge, so the facade and the helpers below talk to
    // the same VM.
    std::shared_ptr<JniBridge> jni;
    NativeClass ubridge;
    // Prepares the VM side before a test body creates its facade. The order matters: the message
    // channel is registered before any reply can arrive, and the bridge is made current before the
    // facade uses it.
    void SetUp() override {
        ZebBridgeFixture::SetUp();
        jni = std::make_shared<JniBridge>(Vm());
        jni->RegisterMessageChannel();
        NativeBridge::SetCurrent(jni);
        ubridge = jni->FindClass("com.zebgame.UBridge");
        // The VM outlives each test, so calls, answers and replies kept in the Java class must be
        // cleared by hand.
        jni->CallVoid(ubridge, "resetAll");
        // Gives the Java side its activity, which AndroidPell hands to Start as soon as it is
        // created.
        jni->CallVoid(jni->FindClass("com.zebgame.AppActivity"), "launch");
    }
    // Java returns the recorded calls as one string with a line per call. A null or empty string
    // gives an empty list. An argument containing a line break would be split into two entries, so
    // rows must not use one.
    std::vector<std::string> TakeCalls() {
        std::vector<std::string> out;
        std::istringstream in(jni->CallString(ubridge, "takeCalls").value_or(""));
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    // Arranges for Java to send arg to the named callback when the facade calls method, from
    // another thread if fromThread is set. It must be called before the facade method, and can be
    // repeated to give one method several replies.
    void Reply(const char* method, const char* callback, const char* arg, bool fromThread) {
        jni->CallVoid(ubridge, "addReply", method, callback, arg, fromThread);
    }
};

class ZebJvmTest : public ZebJvm, public testing::WithParamInterface<ZebFacadeKind> {};

// Runs the same table through real JNI, where a wrong name or signature fails to find the Java
// method instead of just being recorded differently.
TEST_P(ZebJvmTest, TheJavaSideReceivesEveryCallWithTheRightSignature) {
    ZebApplication* app = CreateZebApplication(GetParam());
    EXPECT_EQ(TakeCalls(), GetParam() == ZebFacadeKind::AndroidPell
                               ? std::vector<std::string>{"Start(object:com.zebgame.AppActivity)"}
                               : std::vector<std::string>{});
    for (const auto& c : Cases()) {
        if (!Applies(c.impl, GetParam())) continue;
        jni->CallVoid(ubridge, "resetAll");
        for (const auto& a : c.answers) jni->CallVoid(ubridge, "setAnswer", a.method, a.javaText);
        // An error in one row is reported under its name and the loop goes on, so the remaining
        // rows are still checked.
        try {
            c.run(*app);
        } catch (const NativeCallError& e) {
            ADD_FAILURE() << c.name << ": " << e.what();
        }
        EXPECT_EQ(TakeCalls(), c.calls) << c.name;
    }
}

TEST_P(ZebJvmTest, RepliesFromJavaReachTheFacadeOnTheMainThread) {
    ZebApplication* app = CreateZebApplication(GetParam());
    Reply("RegisterLocalNotification", "callback_registerNotificationResult", "1", true);
    app->RegisterLocalNotification();
    // The reply comes from another thread, yet nothing may be stored until a frame has run.
    // Frames(1) is the point where it is handed over.
    EXPECT_FALSE(StoredSettings::HasKey("regNotifyResult")) << "delivered on the next frame, not inside the call";
    Frames(1);
    // The text "1" is stored as the number 1. The default of -1 tells a missing key from a stored
    // result.
    EXPECT_EQ(StoredSettings::GetInt("regNotifyResult", -1), 1);

    std::vector<std::string> shared;
    // This time the reply comes on the calling thread, and the text must reach the callback
    // unchanged and exactly once.
    Reply("FBShareText", "callback_fbShareResult", "ok", false);
    app->FBShareText("t", "#h", [&](const std::string& r) { shared.push_back(r); });
    Frames(1);
    EXPECT_EQ(shared, std::vector<std::string>{"ok"});
}

TEST_F(ZebJvm, ARewardedAdThroughJavaReportsTheVerdict) {
    ZebApplication* app = CreateZebApplication(ZebFacadeKind::Android);
    // Three events answer one show call: shown, completed and hidden, with the completion sent
    // from another thread. Together they must give a single verdict.
    Reply("ShowIncentivizedAdForTag", "callback_didShowAdWithTag", "coins", false);
    Reply("ShowIncentivizedAdForTag", "callback_didCompleteAdWithTag", "coins", true);
    Reply("ShowIncentivizedAdForTag", "callback_didHideAdWithTag", "coins", false);
    std::vector<bool> got;
    app->ShowIncentivizedAdForTag("coins", [&](bool r) { got.push_back(r); });
    // None of the replies may run the callback inside the show call itself.
    EXPECT_TRUE(got.empty());
    Frames(1);
    EXPECT_EQ(got, std::vector<bool>{true});
}

TEST_F(ZebJvm, AFailingJavaMethodReachesTheCallerAsANativeCallError) {
    ZebApplication* app = CreateZebApplication(ZebFacadeKind::Android);
    // Makes the Java method throw, so the test can follow the exception through JNI to the C++
    // caller.
    jni->CallVoid(ubridge, "setFailure", "QuitApp", "stand-in failure");
    try {
        app->QuitApp();
        FAIL() << "no error";
    } catch (const NativeCallError& e) {
        // The error must name the Java method and keep the Java exception type in its text, so a
        // failure can be traced from C++.
        EXPECT_EQ(e.method(), "QuitApp");
        EXPECT_NE(std::string(e.what()).find("IllegalStateException"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(PhoneImplementations, ZebJvmTest,
                         testing::Values(ZebFacadeKind::Android, ZebFacadeKind::AndroidPell),
                         [](const auto& info) { return std::string(ZebFacadeName(info.param)); });

#else

// Takes the place of the VM tests where they cannot be built, so the run shows a skip with its
// reason instead of silently leaving them out.
TEST(ZebJvmTest, NeedsAJdk) { GTEST_SKIP() << "built without JNI or without the Java classes"; }

#endif

}  // namespace
