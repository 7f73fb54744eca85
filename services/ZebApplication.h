// The service facade: the one object through which the game reaches ads, analytics, sharing, reminders,
// leaderboards and the phone's native side.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>

#include "platform/core/Event.h"
#include "platform/core/GameObject.h"
#include "platform/kit/AnyValue.h"

namespace eng {
class RenderTexture;
}

/// Thrown by facade operations an implementation does not provide: the Facebook sign-in operations of the
/// phone builds (`FacebookHasAuthorized`, `FacebookUserId`, `FacebookLogin`, `FacebookLogout`). The game
/// never calls them; a caller that does gets this instead of a silent false.
class ZebNotImplementedError : public std::logic_error {
public:
    explicit ZebNotImplementedError(const std::string& operation)
        : std::logic_error(operation + " is not implemented on this platform"), mOperation(operation) {}
    const std::string& operation() const { return mOperation; }

private:
    std::string mOperation;
};

/// Thrown by the picture-sharing operations when the picture file cannot be written; nothing is shared.
class ZebShareError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Abstract facade component. Exactly one lives in a process, on the object "__zebapplication__", which
/// survives scene changes. The build picks one implementation (ZebApplicationImp.h); the application class
/// derives from it and extends the creation step (Awake), calling the inherited one.
///
/// Everything runs on the main thread. Native replies arrive as messages to "__zebapplication__"
/// (eng::Messages), handled by the `callback_...` operations below. Events are raised on a copy of their
/// handler list, so a handler may unsubscribe itself or others while one is raised.
class ZebApplication : public eng::Component {
public:
    enum class TapticImpactType { Light = 0, Medium = 1, Heavy = 2 };
    enum class Channel {
        ios_appstore = 0,
        android_googleplay = 1,
        oppo = 2,
        vivo = 3,
        m4399 = 4,
        quornvale = 5,
        oppo_mini = 6,
        unknown = 7
    };
    enum class PrivacyType { Privacy = 1, Rules = 2, Feedback = 3 };

    using CompleteCallback = std::function<void()>;
    using RewardCallback = std::function<void(bool rewarded)>;
    using ShareCallback = std::function<void(const std::string& result)>;
    using LoginCallback = std::function<void(bool success, const std::string& userId)>;
    using AvidlyCallback = std::function<void()>;
    using StringMap = std::map<std::string, std::string>;

    static constexpr const char* kObjectName = "__zebapplication__";
    static constexpr const char* kShareImageFile = "temp_share_image.png";
    static constexpr const char* kAdsDisableKey = "[AdsDisable]";
    static constexpr const char* kRegNotifyResultKey = "regNotifyResult";
    static constexpr const char* kVibrateKey = "is_vibrate_on";

    /// Attaches the 2D and 3D sound players to the facade's object during creation. The framework's sound
    /// layer installs it (this layer cannot see it); without one, creation attaches nothing and logs one
    /// warning per run.
    static void SetSoundPlayerInstaller(std::function<void(eng::GameObject&)> installer);

    // Events (raised by the native replies).
    eng::Event<> onBannerWasClicked;
    eng::Event<> onADWasClicked;
    eng::Event<> onDidShowAd;
    eng::Event<> onDidHideAd;
    eng::Event<> onDidCompleteAdRewards;
    eng::Event<> onDidCompleteAdRewardsFailed;
    eng::Event<bool, std::string> onFacebookLogin;
    eng::Event<> onInstallShortcutSuccess;

    /// Remote switches, read once during creation.
    bool CanAdsByRemote = true;
    bool CanShowBannerRemote = false;

    ZebApplication();
    ~ZebApplication() override;

    /// Creation step: names the object, attaches the sound players, reads the remote switches, marks the
    /// object to survive scene changes. Implementations run their own steps first, then this.
    void Awake() override;
    /// First-frame and per-frame hooks; nothing here.
    void Start() override {}
    void Update() override {}

    /// Stored switch "[AdsDisable]" (non-zero: ads off on this install); writing saves the store at once.
    bool AdsDisable() const;
    void SetAdsDisable(bool disable);
    /// Whether the last rewarded ad granted its reward.
    bool HasGettedADRewards() const { return mHasGettedADRewards; }
    /// Reads "EnableBanner" (default false) and "CanAdsByRemote" (default true) from the remote settings.
    void InitRemoteSetting();

    // ---- advertising -----------------------------------------------------------------------------
    virtual void DisableAds();
    virtual void ShowBanner(bool isTop, const std::string& tag) = 0;
    virtual void ShowBanner(bool isTop) = 0;
    virtual void ShowBannerNoRemote(bool isTop) = 0;
    virtual void HideBanner() = 0;
    /// `completed` (may be empty) runs when the ad is over or was not shown.
    virtual void ShowInterstitialAd(CompleteCallback completed) = 0;
    virtual void ShowInterstitialAd() = 0;
    virtual void ShowInterstitialAdForTag(const std::string& tag, CompleteCallback completed) = 0;
    virtual void ShowInterstitialAdForTag(const std::string& tag) = 0;
    virtual bool IsInterstitialAdAvailable() = 0;
    virtual bool IsInterstitialAdAvailableForTag(const std::string& tag) = 0;
    virtual void ShowStaticInterstitialAd(CompleteCallback completed) = 0;
    virtual void ShowStaticInterstitialAd() = 0;
    virtual void ShowStaticInterstitialAdForTag(const std::string& tag, CompleteCallback completed) = 0;
    virtual void ShowStaticInterstitialAdForTag(const std::string& tag) = 0;
    virtual bool IsStaticInterstitialAdAvailable() = 0;
    virtual bool IsStaticInterstitialAdAvailableForTag(const std::string& tag) = 0;
    /// `completed(rewarded)` (may be empty) runs once per ad; `maxWaitingtimeForRewards` in seconds.
    virtual void ShowIncentivizedAd(RewardCallback completed, float maxWaitingtimeForRewards) = 0;
    virtual void ShowIncentivizedAd(RewardCallback completed) = 0;
    virtual void ShowIncentivizedAdForTag(const std::string& tag, RewardCallback completed,
                                          float maxWaitingtimeForRewards) = 0;
    virtual void ShowIncentivizedAdForTag(const std::string& tag, RewardCallback completed) = 0;
    virtual bool IsIncentivizedAdAvailable() = 0;
    virtual bool IsIncentivizedAdAvailableForTag(const std::string& tag) = 0;
    virtual bool IsNativeAdAvailable();
    /// Picture address and ad id joined by "#^#"; empty here.
    virtual std::string LoadNativeAdInfo();
    virtual void ClickNativeAd(const std::string& adId);
    virtual void ShowGifAds(int x, int y, int rotate, float scale);
    virtual void HideGifAds();

    // ---- device ----------------------------------------------------------------------------------
    virtual void SendEmail(const std::string& subject, const std::string& recipients, const std::string& emailBody) = 0;
    virtual void QuitApp() = 0;
    virtual void RateByUrl() = 0;
    virtual void RateInGame() = 0;
    virtual bool CanRateInGame() = 0;
    virtual void TapticImpact(TapticImpactType tapticImpactType) = 0;

    // ---- sharing ---------------------------------------------------------------------------------
    virtual void Share(const std::string& text, const std::string& imagePath) = 0;
    /// Share(text, imagePath) with no text.
    void Share(const std::string& imagePath);
    /// Writes the picture to "<persistent data>/temp_share_image.png" (replacing an earlier one, kept
    /// afterwards), then Share(text, thatPath). Throws ZebShareError when the picture has no pixels or the
    /// file cannot be written; nothing is shared then.
    void Share(const std::string& text, const eng::RenderTexture& image);
    void Share(const eng::RenderTexture& image);
    virtual void FBShareText(const std::string& text, const std::string& hashTag, ShareCallback shareCallback) = 0;
    virtual void FBShareImage(const std::string& hashTag, const std::string& imagePath,
                              ShareCallback shareCallback) = 0;
    /// Writes the picture as Share(text, image) does, then FBShareImage(hashTag, thatPath, shareCallback).
    void FBShareImage(const std::string& hashTag, const eng::RenderTexture& image, ShareCallback shareCallback);

    // ---- analytics -------------------------------------------------------------------------------
    virtual void KochavaCustomEvent(const std::string& eventName, const StringMap& parameters) = 0;
    virtual void KochavaCustomEvent(const std::string& eventName, const std::string& key, const std::string& value) = 0;
    virtual void KochavaCustomEvent(const std::string& eventName) = 0;
    virtual void KochavaAdViewEvent(const std::string& value) = 0;
    /// `parameters` may be null (no map), which is not the same as an empty map.
    virtual void AnalyticsCustom(const std::string& eventName, const eng::ParamMap* parameters) = 0;
    virtual void AnalyticsCustom(const std::string& eventName, const std::string& key, const eng::AnyValue& value) = 0;
    virtual void AnalyticsCustom(const std::string& eventName) = 0;
    virtual void AnalyticsCustomSingleParam(const std::string& eventName, const eng::AnyValue& parameter) = 0;
    /// Two sinks: the engine's analytics service first, then AnalyticsCustom(eventName, parameters).
    void OstraAnalyticsCustom(const std::string& eventName, const eng::ParamMap* parameters);
    void OstraAnalyticsCustom(const std::string& eventName, const std::string& key, const eng::AnyValue& value);
    /// Name only: the engine's service gets no map, and AnalyticsCustom(eventName, nullptr) follows.
    void OstraAnalyticsCustom(const std::string& eventName);
    virtual void UmengLevelStart(const std::string& level);
    virtual void UmengLevelFail(const std::string& level);
    virtual void UmengLevelFail(const std::string& level, int score);
    virtual void UmengLevelFinish(const std::string& level);
    virtual void UmengLevelFinish(const std::string& level, int score);
    virtual void UmengSetUserLevel(int levelNo);
    virtual void GameLoad(const std::string& step);
    virtual void HeEventTrack(const std::string& eventName, const eng::ParamMap* parameters);
    virtual void ReYunTrackEvent(const std::string& eventName);
    virtual void InitAvidlyAdConfigWithGameAccountId(const std::string& gameAccountId, bool completeTask, int isPaid,
                                                     AvidlyCallback callback) = 0;
    virtual StringMap GetAvidlyAdConfigWithPlacementID(const std::string& placementID) = 0;

    // ---- local reminders -------------------------------------------------------------------------
    virtual void RegisterLocalNotification() = 0;
    /// `waitSecond`: seconds from now.
    virtual void AddLocalNotification(const std::string& notifiText, float waitSecond) = 0;
    virtual void ClearAllLocalNotifications() = 0;
    /// The standard schedule of seven reminders from the local time now (ZebClock); each text may hold
    /// alternatives separated by "|||", one picked per reminder. Each wait is the real time until the local
    /// calendar time it aims at, so a daylight-saving change in between does not move it off its hour.
    void AddCommonLocalNotifications(const std::string& morrowMsg, const std::string& day357Msg,
                                     const std::string& day468Msg);

    // ---- leaderboards, sign-in -------------------------------------------------------------------
    virtual bool leaderboardSupported();
    virtual void LoginLeaderboard();
    virtual void ReportScoreToLeaderboard(std::int64_t score, const std::string& boardId);
    virtual bool ShowLeaderboard();
    virtual bool ShowAchievements();
    virtual bool ReportAchievement(std::int64_t score, const std::string& boardId);
    virtual Channel channel() = 0;
    virtual std::string udid() = 0;
    virtual void Login();
    virtual bool FacebookHasAuthorized() = 0;
    virtual std::string FacebookUserId() = 0;
    virtual void FacebookLogin(LoginCallback callback) = 0;
    virtual void FacebookLogout() = 0;

    // ---- cross-promotion, privacy, device facts -------------------------------------------------
    virtual bool IsNeedShowMoreGame();
    virtual void MoreGameClick();
    virtual bool IsInstallShortcut();
    virtual void InstallShortcut();
    virtual void OnMiniMoreGameClick(const std::string& url);
    virtual bool IsNeedShowPrivacy();
    virtual bool IsNeedShowFeedBack();
    virtual void ShowPrivacy(PrivacyType privacyType);
    virtual int GetSystemVersion();

    // ---- native replies (messages to "__zebapplication__") --------------------------------------
    void callback_bannerWasClicked(const std::string& tag);
    void callback_didCompleteAdWithTag(const std::string& tag);
    void callback_didFailToCompleteAdWithTag(const std::string& tag);
    void callback_didShowAdWithTag(const std::string& tag);
    void callback_didHideAdWithTag(const std::string& tag);
    void callback_didClickAdWithTag(const std::string& tag);
    void callback_fbShareResult(const std::string& result);
    /// "1" granted, "0" refused, recorded once per install; anything else is ignored.
    void callback_registerNotificationResult(const std::string& result);
    void callback_registerNotification_launch();
    void callback_completeFacebookLogin(const std::string& userId);
    void callback_failedFacebookLogin();
    void callback_didInstallShortcut();

    /// One of the "|||"-separated alternatives of `message`, uniformly (engine random stream); a message
    /// without the separator comes back whole.
    static std::string getRandomString(const std::string& message);
    /// "<persistent data>/temp_share_image.png".
    static std::string ShareImagePath();
    /// Encodes the picture (RGBA8, bottom row first) as PNG into ShareImagePath() and returns the path.
    /// Throws ZebShareError on a picture without its pixels or a failed write.
    static std::string WriteShareImage(const eng::RenderTexture& image);

protected:
    void SetHasGettedADRewards(bool value) { mHasGettedADRewards = value; }
    /// Receiver of the Facebook share result; replaced by each share request, never cleared.
    ShareCallback mShareCallback;

private:
    bool mHasGettedADRewards = false;
};
