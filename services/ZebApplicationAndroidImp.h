// Facade implementation for phones that reach everything, advertising included, through com.zebgame.UBridge.
#pragma once

#include <optional>
#include <string>

#include "platform/native/NativeBridge.h"
#include "services/ZebApplication.h"
#include "services/ZebUBridge.h"

/// Every device operation is a bridge call (see ZebUBridge); bridge failures reach the caller as
/// eng::NativeCallError. The Facebook sign-in operations throw ZebNotImplementedError.
///
/// Rewarded ads wait for the reward verdict: the caller hears exactly once per ad, at the close when the
/// verdict came first, at the verdict when it comes within `maxWaitingtimeForRewards` seconds (game time)
/// after the close, or at the end of that wait with the current HasGettedADRewards(). A new request
/// replaces the callback of an unfinished one, which is then never called.
class ZebApplicationAndroidImp : public ZebApplication {
public:
    using ZebApplication::Share;
    using ZebApplication::FBShareImage;

    /// Default wait for the reward verdict after the ad closed, in seconds.
    static constexpr float kDefaultRewardWait = 2.0f;

    /// Looks up com.zebgame.UBridge and com.zebgame.AppActivity, then the facade's own creation step.
    void Awake() override;

    void ShowBanner(bool isTop, const std::string& tag) override;
    void ShowBanner(bool isTop) override;
    void ShowBannerNoRemote(bool isTop) override;
    void HideBanner() override;
    void ShowInterstitialAd(CompleteCallback completed) override;
    void ShowInterstitialAd() override;
    void ShowInterstitialAdForTag(const std::string& tag, CompleteCallback completed) override;
    void ShowInterstitialAdForTag(const std::string& tag) override;
    bool IsInterstitialAdAvailable() override;
    bool IsInterstitialAdAvailableForTag(const std::string& tag) override;
    void ShowStaticInterstitialAd(CompleteCallback completed) override;
    void ShowStaticInterstitialAd() override;
    void ShowStaticInterstitialAdForTag(const std::string& tag, CompleteCallback completed) override;
    void ShowStaticInterstitialAdForTag(const std::string& tag) override;
    bool IsStaticInterstitialAdAvailable() override;
    bool IsStaticInterstitialAdAvailableForTag(const std::string& tag) override;
    void ShowIncentivizedAd(RewardCallback completed, float maxWaitingtimeForRewards) override;
    void ShowIncentivizedAd(RewardCallback completed) override;
    void ShowIncentivizedAdForTag(const std::string& tag, RewardCallback completed,
                                  float maxWaitingtimeForRewards) override;
    void ShowIncentivizedAdForTag(const std::string& tag, RewardCallback completed) override;
    bool IsIncentivizedAdAvailable() override;
    bool IsIncentivizedAdAvailableForTag(const std::string& tag) override;
    void ShowGifAds(int x, int y, int rotate, float scale) override;
    void HideGifAds() override;

    void SendEmail(const std::string& subject, const std::string& recipients, const std::string& emailBody) override;
    void QuitApp() override;
    void RateByUrl() override;
    void RateInGame() override;
    bool CanRateInGame() override;
    void TapticImpact(TapticImpactType tapticImpactType) override;

    void Share(const std::string& text, const std::string& imagePath) override;
    void FBShareText(const std::string& text, const std::string& hashTag, ShareCallback shareCallback) override;
    void FBShareImage(const std::string& hashTag, const std::string& imagePath, ShareCallback shareCallback) override;

    void KochavaCustomEvent(const std::string& eventName, const StringMap& parameters) override;
    void KochavaCustomEvent(const std::string& eventName, const std::string& key, const std::string& value) override;
    void KochavaCustomEvent(const std::string& eventName) override;
    void KochavaAdViewEvent(const std::string& value) override;
    void AnalyticsCustom(const std::string& eventName, const eng::ParamMap* parameters) override;
    void AnalyticsCustom(const std::string& eventName, const std::string& key, const eng::AnyValue& value) override;
    void AnalyticsCustom(const std::string& eventName) override;
    void AnalyticsCustomSingleParam(const std::string& eventName, const eng::AnyValue& parameter) override;
    void UmengLevelStart(const std::string& level) override;
    void UmengLevelFail(const std::string& level) override;
    void UmengLevelFail(const std::string& level, int score) override;
    void UmengLevelFinish(const std::string& level) override;
    void UmengLevelFinish(const std::string& level, int score) override;
    void UmengSetUserLevel(int levelNo) override;
    void ReYunTrackEvent(const std::string& eventName) override;
    void InitAvidlyAdConfigWithGameAccountId(const std::string& gameAccountId, bool completeTask, int isPaid,
                                             AvidlyCallback callback) override;
    StringMap GetAvidlyAdConfigWithPlacementID(const std::string& placementID) override;

    void RegisterLocalNotification() override;
    void AddLocalNotification(const std::string& notifiText, float waitSecond) override;
    void ClearAllLocalNotifications() override;

    bool leaderboardSupported() override;
    void ReportScoreToLeaderboard(std::int64_t score, const std::string& boardId) override;
    bool ShowLeaderboard() override;
    bool ShowAchievements() override;
    bool ReportAchievement(std::int64_t score, const std::string& boardId) override;
    Channel channel() override;
    std::string udid() override;
    void Login() override;
    bool FacebookHasAuthorized() override;
    std::string FacebookUserId() override;
    void FacebookLogin(LoginCallback callback) override;
    void FacebookLogout() override;

    bool IsNeedShowMoreGame() override;
    void MoreGameClick() override;
    bool IsNeedShowPrivacy() override;
    bool IsNeedShowFeedBack() override;
    void ShowPrivacy(PrivacyType privacyType) override;
    int GetSystemVersion() override;

    /// A delayed finish of a rewarded ad is pending (closed, waiting for the verdict).
    bool IsWaitingForRewardVerdict() const;

protected:
    eng::NativeClass mJavaClassUBridge;
    eng::NativeClass mJavaClassAppActivity;
    CompleteCallback _lastCompleteInterstitialAdCallback;
    CompleteCallback _lastCompleteStaticInterstitialAdCallback;
    float _DelayCompleted = 0.0f;
    RewardCallback _lastCompleteIncentivizedADCallback;

private:
    void OnInterstitialClosed();
    void OnStaticInterstitialClosed();
    void OnIncentivizedClosed();
    void OnIncentivizedVerdict();
    void FinishIncentivized();
    void UnsubscribeIncentivized();

    ZebUBridge mUBridge;
    // Subscriptions of the handlers above, so each is subscribed at most once.
    std::optional<eng::Event<>::Id> mInterstitialCloseSub;
    std::optional<eng::Event<>::Id> mStaticInterstitialCloseSub;
    std::optional<eng::Event<>::Id> mIncentivizedCloseSub;
    std::optional<eng::Event<>::Id> mIncentivizedRewardSub;
    std::optional<eng::Event<>::Id> mIncentivizedFailSub;
};
