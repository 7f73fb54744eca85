// Facade implementation of the publisher's phone build.
#include "services/ZebApplicationPellAndroidImp.h"

#include "platform/core/Log.h"
#include "platform/kit/PublisherKit.h"
#include "services/ZebAnalyticsCustom.h"

using namespace eng;

// Forwards facade operations to the Java side through mUBridge, under method names that must match
// it exactly. Awake comes first: it looks up the bridge class, reads the current activity, hands
// it to "Start", and then runs the base creation step and the publisher's kit, so a throw from
// "Start" skips both. Custom analytics goes to the bridge and then to ZebAnalyticsCustom, while
// the Kochava events are only logged. Both Facebook share calls keep their callback in the shared
// field mShareCallback.
void ZebApplicationPellAndroidImp::Awake() {
    Log::Info("ZebApplicationPellAndroidImp Awake");
    mJavaClassUBridge = mUBridge.Lookup();
    // The activity is a static field of the host class, so it is read only when that class was
    // found. Otherwise mJavaClassAppActivity keeps its initial value, and "Start" is still called
    // with it.
    NativeClass host = mUBridge.LookupOther(NativeBridge::kHostClass);
    // Bridge failures go to whoever creates the facade, as from every other bridge call: a publisher build
    // whose Java side cannot start must not run on as if it had.
    if (host.IsValid())
        mJavaClassAppActivity = mUBridge.bridge().GetStaticObjectField(host, NativeBridge::kHostActivityField,
                                                                       NativeBridge::kActivitySignature);
    mUBridge.Void("Start", NativeArg::Object(mJavaClassAppActivity, NativeBridge::kActivitySignature));
    ZebApplication::Awake();
    PublisherKit::Initialize();
    Log::Info("ZebApplicationPellAndroidImp Awake Finish");
}

// ---- device --------------------------------------------------------------------------------------

void ZebApplicationPellAndroidImp::SendEmail(const std::string& subject, const std::string& recipients,
                                             const std::string& emailBody) {
    mUBridge.Void("SendEmail", subject, recipients, emailBody);
}
void ZebApplicationPellAndroidImp::QuitApp() { mUBridge.Void("QuitApp"); }
void ZebApplicationPellAndroidImp::RateByUrl() { mUBridge.Void("RateByUrl"); }
void ZebApplicationPellAndroidImp::RateInGame() { Log::Info("未提供内评价"); }
bool ZebApplicationPellAndroidImp::CanRateInGame() { return false; }
// The enum crosses the bridge as its integer value, so renumbering TapticImpactType changes what
// the Java side receives. With vibration switched off, no bridge call is made at all.
void ZebApplicationPellAndroidImp::TapticImpact(TapticImpactType tapticImpactType) {
    if (ZebUBridge::VibrateOn()) mUBridge.Void("TapticImpact", static_cast<int>(tapticImpactType));
}

// ---- sharing -------------------------------------------------------------------------------------

void ZebApplicationPellAndroidImp::Share(const std::string&, const std::string& imagePath) {
    // The text argument is unnamed and dropped; only the image path reaches the Java side.
    mUBridge.Void("Share", imagePath);
}
void ZebApplicationPellAndroidImp::FBShareText(const std::string& text, const std::string& hashTag,
                                               ShareCallback shareCallback) {
    // The callback is stored before the bridge call, so it is already in place should the answer
    // arrive while the call is still running. There is one slot: a second share replaces the
    // callback of the first.
    mShareCallback = std::move(shareCallback);
    mUBridge.Void("FBShareText", text, hashTag);
}
void ZebApplicationPellAndroidImp::FBShareImage(const std::string& hashTag, const std::string& imagePath,
                                                ShareCallback shareCallback) {
    // Uses the same slot as FBShareText, so a text share and an image share cannot both be waiting
    // for an answer.
    mShareCallback = std::move(shareCallback);
    mUBridge.Void("FBShareImage", hashTag, imagePath);
}

// ---- analytics -----------------------------------------------------------------------------------

void ZebApplicationPellAndroidImp::KochavaCustomEvent(const std::string& eventName, const StringMap&) {
    // The parameter map is ignored; the log line carries the event name alone.
    Log::Info("KochavaCustomEvent:" + eventName);
}
void ZebApplicationPellAndroidImp::KochavaCustomEvent(const std::string& eventName, const std::string&,
                                                      const std::string&) {
    Log::Info("KochavaCustomEvent:" + eventName);
}
void ZebApplicationPellAndroidImp::KochavaCustomEvent(const std::string& eventName) {
    Log::Info("KochavaCustomEvent:" + eventName);
}
void ZebApplicationPellAndroidImp::KochavaAdViewEvent(const std::string& value) {
    Log::Info("KochavaAdViewEvent:" + value);
}

void ZebApplicationPellAndroidImp::AnalyticsCustom(const std::string& eventName, const ParamMap* parameters) {
    // A null map is a valid argument, since the name-only form passes one. The bridge call comes
    // first, so if it throws, the kit does not hear of the event.
    mUBridge.Void("AnalyticsCustom", eventName, ZebUBridge::PackParameters(parameters));
    ZebAnalyticsCustom::AnalyticsCustom(eventName, parameters);
}
void ZebApplicationPellAndroidImp::AnalyticsCustom(const std::string& eventName, const std::string& key,
                                                   const AnyValue& value) {
    // The one-entry map lives on this stack frame, so the pointer handed on is good only until the
    // call returns.
    const ParamMap map{{key, value}};
    AnalyticsCustom(eventName, &map);
}
void ZebApplicationPellAndroidImp::AnalyticsCustom(const std::string& eventName) {
    // The null pointer selects the map overload, which makes the single bridge call for this
    // event; calling the bridge here as well would report it twice to the Java side.
    AnalyticsCustom(eventName, nullptr);
    ZebAnalyticsCustom::AnalyticsCustom(eventName);
}
void ZebApplicationPellAndroidImp::AnalyticsCustomSingleParam(const std::string& eventName,
                                                              const AnyValue& parameter) {
    // The value is sent as text whatever its type. The kit call below gets the event name only, so
    // the parameter is visible on the Java side alone.
    mUBridge.Void("AnalyticsCustomSingleParam", eventName, parameter.ToText());
    ZebAnalyticsCustom::AnalyticsCustom(eventName);
}

// Does nothing, and the callback is never called, so a caller must not wait for it.
void ZebApplicationPellAndroidImp::InitAvidlyAdConfigWithGameAccountId(const std::string&, bool, int, AvidlyCallback) {}
ZebApplication::StringMap ZebApplicationPellAndroidImp::GetAvidlyAdConfigWithPlacementID(const std::string&) {
    return StringMap{};
}

// ---- reminders -----------------------------------------------------------------------------------

void ZebApplicationPellAndroidImp::RegisterLocalNotification() { mUBridge.Void("RegisterLocalNotification"); }
void ZebApplicationPellAndroidImp::AddLocalNotification(const std::string& notifiText, float waitSecond) {
    // The delay is passed on unchanged, as a float; no range check is made here, so zero and
    // negative values reach the Java side too.
    mUBridge.Void("AddLocalNotification", notifiText, waitSecond);
}
void ZebApplicationPellAndroidImp::ClearAllLocalNotifications() { mUBridge.Void("ClearAllLocalNotifications"); }

// ---- leaderboards, sign-in, device facts ---------------------------------------------------------

bool ZebApplicationPellAndroidImp::leaderboardSupported() { return mUBridge.Bool("IsLeaderboardSupported"); }
void ZebApplicationPellAndroidImp::ReportScoreToLeaderboard(std::int64_t score, const std::string& boardId) {
    mUBridge.Void("ReportScoreToLeaderboard", score, boardId);
}
// The result tells whether leaderboards are supported, not whether the board appeared. The support
// query is a second bridge call, made after the request to show.
bool ZebApplicationPellAndroidImp::ShowLeaderboard() {
    mUBridge.Void("ShowLeaderboard");
    return leaderboardSupported();
}
bool ZebApplicationPellAndroidImp::ShowAchievements() {
    // The Java method name is singular, unlike this method's; it is looked up by this string, so
    // the two must not be aligned on one side only.
    mUBridge.Void("ShowAchievement");
    return leaderboardSupported();
}
// As with ShowLeaderboard, true means that the feature is supported, not that the report was
// accepted.
bool ZebApplicationPellAndroidImp::ReportAchievement(std::int64_t score, const std::string& boardId) {
    mUBridge.Void("ReportAchievement", score, boardId);
    return leaderboardSupported();
}
ZebApplication::Channel ZebApplicationPellAndroidImp::channel() {
    // The bridge's string result may hold no value, and it is passed to ParseChannel as it is, so
    // the missing case is decided there.
    return ZebUBridge::ParseChannel(mUBridge.String("GetChannel"));
}
// A missing identifier reads as an empty string, so callers cannot tell it from an empty one sent
// by the Java side.
std::string ZebApplicationPellAndroidImp::udid() { return mUBridge.String("GetUDID").value_or(""); }
void ZebApplicationPellAndroidImp::Login() { mUBridge.Void("Login"); }
// This and the next three operations throw before touching the bridge; FacebookLogin therefore
// never calls its callback, and callers have to handle the exception instead.
bool ZebApplicationPellAndroidImp::FacebookHasAuthorized() { throw ZebNotImplementedError("FacebookHasAuthorized"); }
std::string ZebApplicationPellAndroidImp::FacebookUserId() { throw ZebNotImplementedError("FacebookUserId"); }
void ZebApplicationPellAndroidImp::FacebookLogin(LoginCallback) { throw ZebNotImplementedError("FacebookLogin"); }
void ZebApplicationPellAndroidImp::FacebookLogout() { throw ZebNotImplementedError("FacebookLogout"); }

bool ZebApplicationPellAndroidImp::IsNeedShowMoreGame() { return mUBridge.Bool("IsNeedShowMoreGame"); }
void ZebApplicationPellAndroidImp::MoreGameClick() { mUBridge.Void("MoreGameClick"); }
bool ZebApplicationPellAndroidImp::IsNeedShowPrivacy() { return mUBridge.Bool("IsNeedShowPrivacy"); }
bool ZebApplicationPellAndroidImp::IsNeedShowFeedBack() { return mUBridge.Bool("IsNeedShowFeedBack"); }
void ZebApplicationPellAndroidImp::ShowPrivacy(PrivacyType privacyType) {
    // Sent as the enum's integer value, so the numbering of PrivacyType is part of the agreement
    // with the Java side.
    mUBridge.Void("ShowPrivacy", static_cast<int>(privacyType));
}
// The Java name differs from this one: the number returned is the Android SDK version.
int ZebApplicationPellAndroidImp::GetSystemVersion() { return mUBridge.Int("GetAndroidSDKVersion"); }
