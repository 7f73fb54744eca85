// Facade implementation over com.zebgame.UBridge, advertising with reward handling included.
#include "services/ZebApplicationAndroidImp.h"

#include <utility>

#include "platform/core/Log.h"

using namespace eng;

namespace {
// One key ties together the Invoke, IsInvoking and CancelInvoke calls for rewarded ads. A pending
// invoke under it is also the only record that an ad has closed and its verdict is still awaited,
// so every use must keep the same name.
constexpr const char* kFinishInvoke = "ZebFinishIncentivized";
// The tags sent to the Java side when a caller uses an overload without a tag.
constexpr const char* kInterstitialTag = "Interstitial";
constexpr const char* kStaticInterstitialTag = "StaticInterstitial";
constexpr const char* kBannerTag = "Banner";

/// Removes a subscription if there is one.
void Unsubscribe(Event<>& event, std::optional<Event<>::Id>& sub) {
    // Resetting the id after the removal makes a second call a no-op, so handlers can unsubscribe
    // without knowing whether they still are subscribed.
    if (sub) event.Remove(*sub);
    sub.reset();
}

/// Unsubscribes, then subscribes again, so the handler is on the list exactly once.
void Resubscribe(Event<>& event, std::optional<Event<>::Id>& sub, std::function<void()> handler) {
    // The stored id must be removed before it is overwritten, or the old handler would stay on the
    // event with nothing left to remove it by.
    Unsubscribe(event, sub);
    sub = event.Add(std::move(handler));
}
}  // namespace

void ZebApplicationAndroidImp::Awake() {
    // Both class handles are filled before the inherited step, so whatever runs in that step
    // already sees them.
    mJavaClassUBridge = mUBridge.Lookup();
    mJavaClassAppActivity = mUBridge.LookupOther(ZebUBridge::kAppActivityClass);
    ZebApplication::Awake();
}

// ---- banners -------------------------------------------------------------------------------------

void ZebApplicationAndroidImp::ShowBanner(bool isTop, const std::string& tag) {
    // Three conditions must hold: ads not disabled, ads allowed remotely and banners allowed
    // remotely. Otherwise the request is dropped without a bridge call.
    if (!AdsDisable() && CanAdsByRemote && CanShowBannerRemote) mUBridge.Void("ShowBanner", isTop, tag);
}

void ZebApplicationAndroidImp::ShowBanner(bool isTop) { ShowBanner(isTop, kBannerTag); }

// Skips only the banner switch CanShowBannerRemote; the general switch CanAdsByRemote and
// AdsDisable still apply.
void ZebApplicationAndroidImp::ShowBannerNoRemote(bool isTop) {
    if (!AdsDisable() && CanAdsByRemote) mUBridge.Void("ShowBanner", isTop, kBannerTag);
}

// Has no ad checks, so a banner already on screen can be taken down after ads have been disabled.
void ZebApplicationAndroidImp::HideBanner() { mUBridge.Void("HideBanner"); }

// ---- interstitials -------------------------------------------------------------------------------

bool ZebApplicationAndroidImp::IsInterstitialAdAvailableForTag(const std::string& tag) {
    // When ads are off the answer is false without asking Java. ShowInterstitialAdForTag relies on
    // this check and has none of its own.
    if (AdsDisable() || !CanAdsByRemote) return false;
    return mUBridge.Bool("IsInterstitialAdAvailableForTag", tag);
}

bool ZebApplicationAndroidImp::IsInterstitialAdAvailable() { return IsInterstitialAdAvailableForTag(kInterstitialTag); }

void ZebApplicationAndroidImp::ShowInterstitialAdForTag(const std::string& tag, CompleteCallback completed) {
    if (!IsInterstitialAdAvailableForTag(tag)) {
        // With no ad to show, the callback runs at once, inside this call. A caller that continues
        // its flow in the callback therefore continues either way, but must be ready for it to run
        // before this method returns.
        if (completed) completed();
        return;
    }
    // Subscribing comes before the bridge call so that a close reported early is not missed. If an
    // earlier ad never reported its close, its handler is still subscribed; replacing it keeps one
    // close from running the callback twice.
    Resubscribe(onDidHideAd, mInterstitialCloseSub, [this] { OnInterstitialClosed(); });
    _lastCompleteInterstitialAdCallback = std::move(completed);
    mUBridge.Void("ShowInterstitialAdForTag", tag);
}

void ZebApplicationAndroidImp::OnInterstitialClosed() {
    // onDidHideAd is shared with static interstitials and rewarded ads. A handler left subscribed
    // would run this callback again when one of those closes.
    Unsubscribe(onDidHideAd, mInterstitialCloseSub);
    if (_lastCompleteInterstitialAdCallback) _lastCompleteInterstitialAdCallback();
}

void ZebApplicationAndroidImp::ShowInterstitialAd(CompleteCallback completed) {
    ShowInterstitialAdForTag(kInterstitialTag, std::move(completed));
}
// The empty callback is stored like any other, so it also replaces the one kept from an earlier
// ad, and the close then calls nothing.
void ZebApplicationAndroidImp::ShowInterstitialAd() { ShowInterstitialAdForTag(kInterstitialTag, CompleteCallback{}); }
void ZebApplicationAndroidImp::ShowInterstitialAdForTag(const std::string& tag) {
    ShowInterstitialAdForTag(tag, CompleteCallback{});
}

bool ZebApplicationAndroidImp::IsStaticInterstitialAdAvailableForTag(const std::string& tag) {
    if (AdsDisable() || !CanAdsByRemote) return false;
    return mUBridge.Bool("IsStaticInterstitialAdAvailableForTag", tag);
}

bool ZebApplicationAndroidImp::IsStaticInterstitialAdAvailable() {
    return IsStaticInterstitialAdAvailableForTag(kStaticInterstitialTag);
}

// Works like ShowInterstitialAdForTag but with its own subscription id and callback, so the two
// kinds do not overwrite each other's state. Both listen to the same onDidHideAd event.
void ZebApplicationAndroidImp::ShowStaticInterstitialAdForTag(const std::string& tag, CompleteCallback completed) {
    if (!IsStaticInterstitialAdAvailableForTag(tag)) {
        if (completed) completed();
        return;
    }
    Resubscribe(onDidHideAd, mStaticInterstitialCloseSub, [this] { OnStaticInterstitialClosed(); });
    _lastCompleteStaticInterstitialAdCallback = std::move(completed);
    mUBridge.Void("ShowStaticInterstitialAdForTag", tag);
}

void ZebApplicationAndroidImp::OnStaticInterstitialClosed() {
    Unsubscribe(onDidHideAd, mStaticInterstitialCloseSub);
    if (_lastCompleteStaticInterstitialAdCallback) _lastCompleteStaticInterstitialAdCallback();
}

void ZebApplicationAndroidImp::ShowStaticInterstitialAd(CompleteCallback completed) {
    ShowStaticInterstitialAdForTag(kStaticInterstitialTag, std::move(completed));
}
void ZebApplicationAndroidImp::ShowStaticInterstitialAd() {
    ShowStaticInterstitialAdForTag(kStaticInterstitialTag, CompleteCallback{});
}
void ZebApplicationAndroidImp::ShowStaticInterstitialAdForTag(const std::string& tag) {
    ShowStaticInterstitialAdForTag(tag, CompleteCallback{});
}

// ---- rewarded ads --------------------------------------------------------------------------------

bool ZebApplicationAndroidImp::IsIncentivizedAdAvailableForTag(const std::string& tag) {
    // AdsDisable is not consulted here, unlike for banners and interstitials, so rewarded ads stay
    // available when those are turned off. Only the remote switch blocks them.
    if (!CanAdsByRemote) return false;
    return mUBridge.Bool("IsIncentivizedAdAvailableForTag", tag);
}

bool ZebApplicationAndroidImp::IsIncentivizedAdAvailable() { return IsIncentivizedAdAvailableForTag(""); }

// Starts a request that ends in FinishIncentivized by one of three paths. With a wait of 2
// seconds: a verdict before the close finishes at the close; a verdict 0.5 seconds after the close
// finishes right then; no verdict finishes 2 seconds after the close. Availability is not checked
// here, so callers ask IsIncentivizedAdAvailableForTag first.
void ZebApplicationAndroidImp::ShowIncentivizedAdForTag(const std::string& tag, RewardCallback completed,
                                                        float maxWaitingtimeForRewards) {
    _lastCompleteIncentivizedADCallback = std::move(completed);
    // Reset for each request, because an early verdict sets it to zero and that zero must not
    // carry over to the next ad.
    _DelayCompleted = maxWaitingtimeForRewards;
    Resubscribe(onDidHideAd, mIncentivizedCloseSub, [this] { OnIncentivizedClosed(); });
    Resubscribe(onDidCompleteAdRewards, mIncentivizedRewardSub, [this] { OnIncentivizedVerdict(); });
    Resubscribe(onDidCompleteAdRewardsFailed, mIncentivizedFailSub, [this] { OnIncentivizedVerdict(); });
    // Drops a wait left from an earlier request. If it stayed, its timer would answer the new
    // request too early, and OnIncentivizedClosed would take the new ad's close for a repeated one
    // and ignore it.
    CancelInvoke(kFinishInvoke);
    mUBridge.Void("ShowIncentivizedAdForTag", tag);
}

void ZebApplicationAndroidImp::ShowIncentivizedAdForTag(const std::string& tag, RewardCallback completed) {
    ShowIncentivizedAdForTag(tag, std::move(completed), kDefaultRewardWait);
}
void ZebApplicationAndroidImp::ShowIncentivizedAd(RewardCallback completed, float maxWaitingtimeForRewards) {
    ShowIncentivizedAdForTag("", std::move(completed), maxWaitingtimeForRewards);
}
void ZebApplicationAndroidImp::ShowIncentivizedAd(RewardCallback completed) {
    ShowIncentivizedAdForTag("", std::move(completed), kDefaultRewardWait);
}

// Decides at the close whether to answer now or to wait for the verdict.
void ZebApplicationAndroidImp::OnIncentivizedClosed() {
    // A repeated close while the verdict is awaited changes nothing: one wait, one answer.
    if (IsInvoking(kFinishInvoke)) return;
    // The delay is zero when the verdict has already arrived or when the caller asked for no wait;
    // a negative value counts as no wait too. In these cases the answer is given in this call.
    if (_DelayCompleted > 0.0f)
        Invoke(kFinishInvoke, _DelayCompleted, [this] { FinishIncentivized(); });
    else
        FinishIncentivized();
}

// Handles both the reward and the failure event. It does not record which one came, since
// FinishIncentivized reads the outcome from HasGettedADRewards.
void ZebApplicationAndroidImp::OnIncentivizedVerdict() {
    if (IsInvoking(kFinishInvoke)) {
        // The timer is cancelled before finishing, so it cannot fire later into a request that the
        // callback may have started.
        CancelInvoke(kFinishInvoke);
        FinishIncentivized();
    } else {
        // The verdict came before the close: the close finishes at once.
        _DelayCompleted = 0.0f;
    }
}

void ZebApplicationAndroidImp::UnsubscribeIncentivized() {
    Unsubscribe(onDidHideAd, mIncentivizedCloseSub);
    Unsubscribe(onDidCompleteAdRewards, mIncentivizedRewardSub);
    Unsubscribe(onDidCompleteAdRewardsFailed, mIncentivizedFailSub);
}

void ZebApplicationAndroidImp::FinishIncentivized() {
    // Unsubscribing must come before the callback. A callback that shows another rewarded ad
    // subscribes new handlers through the same ids, and a removal afterwards would strip them from
    // the new request.
    UnsubscribeIncentivized();
    // Taken out before the call: the request is answered once, whatever arrives later.
    RewardCallback completed = std::exchange(_lastCompleteIncentivizedADCallback, nullptr);
    // The reward state is read at this moment, not at the close, so a reward granted during the
    // wait counts. If the wait ran out, the callback gets whatever the state is then.
    if (completed) completed(HasGettedADRewards());
}

// False while the ad is still on screen; it turns true only after a close without a verdict.
bool ZebApplicationAndroidImp::IsWaitingForRewardVerdict() const { return IsInvoking(kFinishInvoke); }

// ---- animated-picture ads and the level-event sinks ---------------------------------------------

void ZebApplicationAndroidImp::ShowGifAds(int x, int y, int rotate, float scale) {
    mUBridge.Void("ShowGifAds", x, y, rotate, scale);
}
void ZebApplicationAndroidImp::HideGifAds() { mUBridge.Void("HideGifAds"); }
void ZebApplicationAndroidImp::UmengLevelStart(const std::string& level) { mUBridge.Void("UmengLevelStart", level); }
void ZebApplicationAndroidImp::UmengLevelFail(const std::string& level) { mUBridge.Void("UmengLevelFail", level); }
void ZebApplicationAndroidImp::UmengLevelFail(const std::string& level, int score) {
    mUBridge.Void("UmengLevelFail", level, score);
}
void ZebApplicationAndroidImp::UmengLevelFinish(const std::string& level) { mUBridge.Void("UmengLevelFinish", level); }
void ZebApplicationAndroidImp::UmengLevelFinish(const std::string& level, int score) {
    mUBridge.Void("UmengLevelFinish", level, score);
}
void ZebApplicationAndroidImp::UmengSetUserLevel(int levelNo) { mUBridge.Void("UmengSetUserLevel", levelNo); }
void ZebApplicationAndroidImp::ReYunTrackEvent(const std::string& eventName) {
    mUBridge.Void("ReYunTrackEvent", eventName);
}

// ---- device --------------------------------------------------------------------------------------

void ZebApplicationAndroidImp::SendEmail(const std::string& subject, const std::string& recipients,
                                         const std::string& emailBody) {
    mUBridge.Void("SendEmail", subject, recipients, emailBody);
}
void ZebApplicationAndroidImp::QuitApp() { mUBridge.Void("QuitApp"); }
void ZebApplicationAndroidImp::RateByUrl() { mUBridge.Void("RateByUrl"); }
// Only writes a log line; CanRateInGame returns false to match, so callers can choose RateByUrl
// instead.
void ZebApplicationAndroidImp::RateInGame() { Log::Info("未提供内评价"); }
bool ZebApplicationAndroidImp::CanRateInGame() { return false; }
void ZebApplicationAndroidImp::TapticImpact(TapticImpactType tapticImpactType) {
    // The vibration setting is checked on every call, so a change applies from the next impact.
    // The enum travels as its integer value, so reordering TapticImpactType changes what Java
    // receives.
    if (ZebUBridge::VibrateOn()) mUBridge.Void("TapticImpact", static_cast<int>(tapticImpactType));
}

// ---- sharing -------------------------------------------------------------------------------------

void ZebApplicationAndroidImp::Share(const std::string&, const std::string& imagePath) {
    mUBridge.Void("Share", imagePath);
}
void ZebApplicationAndroidImp::FBShareText(const std::string& text, const std::string& hashTag,
                                           ShareCallback shareCallback) {
    // Stored before the bridge call so that it is in place for an early result. FBShareImage uses
    // the same slot, so a second share replaces the callback of one still open.
    mShareCallback = std::move(shareCallback);
    mUBridge.Void("FBShareText", text, hashTag);
}
void ZebApplicationAndroidImp::FBShareImage(const std::string& hashTag, const std::string& imagePath,
                                            ShareCallback shareCallback) {
    mShareCallback = std::move(shareCallback);
    mUBridge.Void("FBShareImage", hashTag, imagePath);
}

// ---- analytics -----------------------------------------------------------------------------------

void ZebApplicationAndroidImp::KochavaCustomEvent(const std::string&, const StringMap&) {}
void ZebApplicationAndroidImp::KochavaCustomEvent(const std::string&, const std::string&, const std::string&) {}
void ZebApplicationAndroidImp::KochavaCustomEvent(const std::string&) {}
void ZebApplicationAndroidImp::KochavaAdViewEvent(const std::string&) {}

// The parameters are packed into a single argument for the bridge. A null pointer is a valid
// input, and the overload with only an event name passes one.
void ZebApplicationAndroidImp::AnalyticsCustom(const std::string& eventName, const ParamMap* parameters) {
    mUBridge.Void("AnalyticsCustom", eventName, ZebUBridge::PackParameters(parameters));
}
void ZebApplicationAndroidImp::AnalyticsCustom(const std::string& eventName, const std::string& key,
                                               const AnyValue& value) {
    // The one-entry map lives on the stack, which is enough because the pointer is used only
    // during the call below.
    const ParamMap map{{key, value}};
    AnalyticsCustom(eventName, &map);
}
void ZebApplicationAndroidImp::AnalyticsCustom(const std::string& eventName) { AnalyticsCustom(eventName, nullptr); }
void ZebApplicationAndroidImp::AnalyticsCustomSingleParam(const std::string& eventName, const AnyValue& parameter) {
    // The value is sent as text, so its original type is not passed on.
    mUBridge.Void("AnalyticsCustomSingleParam", eventName, parameter.ToText());
}

// Does nothing, and the callback is never called, so no caller may wait for it.
void ZebApplicationAndroidImp::InitAvidlyAdConfigWithGameAccountId(const std::string&, bool, int, AvidlyCallback) {}
ZebApplication::StringMap ZebApplicationAndroidImp::GetAvidlyAdConfigWithPlacementID(const std::string&) {
    return StringMap{};
}

// ---- reminders -----------------------------------------------------------------------------------

void ZebApplicationAndroidImp::RegisterLocalNotification() { mUBridge.Void("RegisterLocalNotification"); }
void ZebApplicationAndroidImp::AddLocalNotification(const std::string& notifiText, float waitSecond) {
    mUBridge.Void("AddLocalNotification", notifiText, waitSecond);
}
void ZebApplicationAndroidImp::ClearAllLocalNotifications() { mUBridge.Void("ClearAllLocalNotifications"); }

// ---- leaderboards, sign-in, device facts ---------------------------------------------------------

bool ZebApplicationAndroidImp::leaderboardSupported() { return mUBridge.Bool("IsLeaderboardSupported"); }
void ZebApplicationAndroidImp::ReportScoreToLeaderboard(std::int64_t score, const std::string& boardId) {
    mUBridge.Void("ReportScoreToLeaderboard", score, boardId);
}
// The result says whether leaderboards are supported, not whether the board opened. The request
// goes to Java even when the answer is false; ShowAchievements and ReportAchievement follow the
// same pattern.
bool ZebApplicationAndroidImp::ShowLeaderboard() {
    mUBridge.Void("ShowLeaderboard");
    return leaderboardSupported();
}
bool ZebApplicationAndroidImp::ShowAchievements() {
    // The Java name is singular, unlike this method's; it is looked up by this string, so it must
    // not be changed to match.
    mUBridge.Void("ShowAchievement");
    return leaderboardSupported();
}
bool ZebApplicationAndroidImp::ReportAchievement(std::int64_t score, const std::string& boardId) {
    mUBridge.Void("ReportAchievement", score, boardId);
    return leaderboardSupported();
}
ZebApplication::Channel ZebApplicationAndroidImp::channel() {
    // The bridge's string is optional and is handed over as it is, so ParseChannel also decides
    // the channel when there is no value.
    return ZebUBridge::ParseChannel(mUBridge.String("GetChannel"));
}
// A missing value becomes an empty string, so callers must treat empty as no id.
std::string ZebApplicationAndroidImp::udid() { return mUBridge.String("GetUDID").value_or(""); }
void ZebApplicationAndroidImp::Login() { mUBridge.Void("Login"); }
// The four Facebook sign-in operations throw at once. FacebookLogin therefore never calls its
// callback, and callers have to catch the exception instead.
bool ZebApplicationAndroidImp::FacebookHasAuthorized() { throw ZebNotImplementedError("FacebookHasAuthorized"); }
std::string ZebApplicationAndroidImp::FacebookUserId() { throw ZebNotImplementedError("FacebookUserId"); }
void ZebApplicationAndroidImp::FacebookLogin(LoginCallback) { throw ZebNotImplementedError("FacebookLogin"); }
void ZebApplicationAndroidImp::FacebookLogout() { throw ZebNotImplementedError("FacebookLogout"); }

bool ZebApplicationAndroidImp::IsNeedShowMoreGame() { return mUBridge.Bool("IsNeedShowMoreGame"); }
void ZebApplicationAndroidImp::MoreGameClick() { mUBridge.Void("MoreGameClick"); }
bool ZebApplicationAndroidImp::IsNeedShowPrivacy() { return mUBridge.Bool("IsNeedShowPrivacy"); }
bool ZebApplicationAndroidImp::IsNeedShowFeedBack() { return mUBridge.Bool("IsNeedShowFeedBack"); }
void ZebApplicationAndroidImp::ShowPrivacy(PrivacyType privacyType) {
    mUBridge.Void("ShowPrivacy", static_cast<int>(privacyType));
}
int ZebApplicationAndroidImp::GetSystemVersion() { return mUBridge.Int("GetAndroidSDKVersion"); }
