// Facade implementation of the publisher's phone build: the Java bridge for everything but ads, which are
// simulated on the device, and the publisher's kit started at creation.
#pragma once

#include <string>

#include "platform/native/NativeBridge.h"
#include "services/ZebApplication.h"
#include "services/ZebSimulatedAds.h"
#include "services/ZebUBridge.h"

/// Bridge calls as ZebApplicationAndroidImp makes them (failures reach the caller as eng::NativeCallError),
/// advertising as ZebSimulatedAds, and custom analytics also handed to the publisher's kit
/// (ZebAnalyticsCustom). The Facebook sign-in operations throw ZebNotImplementedError.
class ZebApplicationPellAndroidImp : public ZebSimulatedAds<ZebApplication> {
public:
    using ZebApplication::Share;
    using ZebApplication::FBShareImage;

    /// Logs, looks up com.zebgame.UBridge and the current activity, calls "Start" with it, runs the
    /// facade's creation step, then starts the publisher's kit. A failing activity read or "Start" raises
    /// eng::NativeCallError to the creator (nothing after it runs), as every bridge call does.
    void Awake() override;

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
    /// Bridge call, then the kit's free-form event (also with no map).
    void AnalyticsCustom(const std::string& eventName, const eng::ParamMap* parameters) override;
    /// Through the map form (kit once).
    void AnalyticsCustom(const std::string& eventName, const std::string& key, const eng::AnyValue& value) override;
    /// The map form with no map, then the kit's name-only event: the kit hears this event twice.
    void AnalyticsCustom(const std::string& eventName) override;
    /// Bridge call, then the kit's name-only event.
    void AnalyticsCustomSingleParam(const std::string& eventName, const eng::AnyValue& parameter) override;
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

protected:
    eng::NativeClass mJavaClassUBridge;
    /// The current activity (a Java object), handed to "Start".
    eng::NativeObject mJavaClassAppActivity;

private:
    ZebUBridge mUBridge;
};
