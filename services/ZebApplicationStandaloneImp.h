// Facade implementation for builds without a native side (desktop): every operation logs and succeeds.
#pragma once

#include <string>

#include "services/ZebApplication.h"
#include "services/ZebSimulatedAds.h"

/// Advertising as ZebSimulatedAds; the rest logs or does nothing, and reports the fixed device facts
/// ("udid", android_googleplay, never signed in to Facebook). Leaderboards and sign-in keep the facade's
/// base behaviour (the engine's social service). F5 reloads the active scene.
class ZebApplicationStandaloneImp : public ZebSimulatedAds<ZebApplication> {
public:
    using ZebApplication::Share;
    using ZebApplication::FBShareImage;

    /// Per-frame hook: F5 reloads the scene that is active now.
    void Update() override;

    void SendEmail(const std::string& subject, const std::string& recipients, const std::string& emailBody) override;
    /// Logs only; the program keeps running.
    void QuitApp() override;
    void RateByUrl() override;
    void RateInGame() override;
    bool CanRateInGame() override;
    void TapticImpact(TapticImpactType tapticImpactType) override;

    void Share(const std::string& text, const std::string& imagePath) override;
    /// Logs, then reports "1" (shared) to the callback.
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
    /// Logs; the callback is not called.
    void InitAvidlyAdConfigWithGameAccountId(const std::string& gameAccountId, bool completeTask, int isPaid,
                                             AvidlyCallback callback) override;
    StringMap GetAvidlyAdConfigWithPlacementID(const std::string& placementID) override;

    void RegisterLocalNotification() override;
    void AddLocalNotification(const std::string& notifiText, float waitSecond) override;
    void ClearAllLocalNotifications() override;

    Channel channel() override;
    std::string udid() override;
    bool FacebookHasAuthorized() override;
    std::string FacebookUserId() override;
    /// Calls back (false, "none").
    void FacebookLogin(LoginCallback callback) override;
    void FacebookLogout() override;
};
