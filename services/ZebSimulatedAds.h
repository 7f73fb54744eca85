// Advertising simulated on the device itself (publisher build and desktop): logs, coin-flip availability,
// immediate completion, rewarded ads always granted.
#pragma once

#include <string>

#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "services/ZebApplication.h"

/// The advertising half of a facade implementation, shared by ZebApplicationPellAndroidImp and
/// ZebApplicationStandaloneImp, which behave identically there. `Base` is ZebApplication.
template <typename Base>
class ZebSimulatedAds : public Base {
public:
    using CompleteCallback = ZebApplication::CompleteCallback;
    using RewardCallback = ZebApplication::RewardCallback;

    /// A picture address on an outside ad server, "#^#", then a 36-character ad id.
    static constexpr const char* kNativeAdPlaceholder =
        "https://ads.example.com/native/creative-0001.jpg#^#9b2f6c1e-4d7a-4e8b-a3c5-1f0e2d9c8b7a";

    // Answers advertising calls without any ad network: show calls write a log line, and callbacks
    // run inside the call, before it returns. Availability is drawn afresh at each query, so two
    // queries in a row may disagree. Overloads without a callback ask for availability first,
    // while those with one complete regardless. AdsDisable silences banners and makes
    // interstitials unavailable, but has no say over rewarded ads.
    void ShowBanner(bool isTop, const std::string& tag) override {
        if (!this->AdsDisable()) eng::Log::Info("ShowBanner");
    }
    void ShowBanner(bool isTop) override { ShowBanner(isTop, "banner"); }
    void ShowBannerNoRemote(bool isTop) override { ShowBanner(isTop, "banner"); }
    void HideBanner() override { eng::Log::Info("HideBanner"); }

    // When ads are disabled this is always false, so the overload without a callback never shows
    // anything then.
    bool IsInterstitialAdAvailable() override { return CoinFlipUnlessDisabled(); }
    bool IsInterstitialAdAvailableForTag(const std::string&) override { return CoinFlipUnlessDisabled(); }
    void ShowInterstitialAd(CompleteCallback completed) override {
        // Completion is reported before the log line and without consulting AdsDisable, so a
        // caller waiting for it is never left hanging. The callback may be empty, as it is when
        // the overload below calls this one.
        if (completed) completed();
        eng::Log::Info("ShowInterstitialAd");
    }
    void ShowInterstitialAd() override {
        // The explicit empty callback selects the other overload; a call without arguments would
        // come back to this method. On a losing flip nothing is shown or logged.
        if (IsInterstitialAdAvailable()) ShowInterstitialAd(CompleteCallback{});
    }
    void ShowInterstitialAdForTag(const std::string& tag, CompleteCallback completed) override {
        if (completed) completed();
        eng::Log::Info("ShowInterstitialAd:" + tag);
    }
    void ShowInterstitialAdForTag(const std::string& tag) override {
        // The tag has no influence on the draw; it just appears in the log line.
        if (IsInterstitialAdAvailableForTag(tag)) ShowInterstitialAdForTag(tag, CompleteCallback{});
    }

    bool IsStaticInterstitialAdAvailable() override { return CoinFlipUnlessDisabled(); }
    bool IsStaticInterstitialAdAvailableForTag(const std::string&) override { return CoinFlipUnlessDisabled(); }
    void ShowStaticInterstitialAd(CompleteCallback completed) override {
        if (completed) completed();
        eng::Log::Info("ShowStaticInterstitialAd");
    }
    void ShowStaticInterstitialAd() override {
        // This makes its own draw, so an earlier true from IsStaticInterstitialAdAvailable does
        // not guarantee that the ad is shown here.
        if (IsStaticInterstitialAdAvailable()) ShowStaticInterstitialAd(CompleteCallback{});
    }
    void ShowStaticInterstitialAdForTag(const std::string& tag, CompleteCallback completed) override {
        if (completed) completed();
        eng::Log::Info("ShowStaticInterstitialAd:" + tag);
    }
    void ShowStaticInterstitialAdForTag(const std::string& tag) override {
        if (IsStaticInterstitialAdAvailableForTag(tag)) ShowStaticInterstitialAdForTag(tag, CompleteCallback{});
    }

    /// Neither the stored nor the remote switch is consulted for rewarded ads.
    bool IsIncentivizedAdAvailable() override { return CoinFlip(); }
    // A false here does not block the show calls below, which grant the reward without asking.
    bool IsIncentivizedAdAvailableForTag(const std::string&) override { return CoinFlip(); }
    // The float argument is ignored, so both forms behave the same.
    void ShowIncentivizedAd(RewardCallback completed, float) override { Rewarded(completed); }
    void ShowIncentivizedAd(RewardCallback completed) override { Rewarded(completed); }
    void ShowIncentivizedAdForTag(const std::string&, RewardCallback completed, float) override { Rewarded(completed); }
    void ShowIncentivizedAdForTag(const std::string&, RewardCallback completed) override { Rewarded(completed); }

    bool IsNativeAdAvailable() override { return false; }
    // Returns the placeholder even though IsNativeAdAvailable is always false, so a caller that
    // skips that query still gets text in the address, separator and id form.
    std::string LoadNativeAdInfo() override { return kNativeAdPlaceholder; }
    void ClickNativeAd(const std::string& adId) override { eng::Log::Info("ClickNativeAd:" + adId); }

private:
    static bool CoinFlip() { return eng::Random::Range(0, 2) == 0; }
    // AdsDisable is tested first, so no random number is drawn while ads are off. `this->` is
    // required because Base is a template parameter and its members are not found by plain name.
    bool CoinFlipUnlessDisabled() const { return !this->AdsDisable() && CoinFlip(); }
    static void Rewarded(const RewardCallback& completed) {
        // The reward arrives before the show call returns, so a caller must have its own state
        // ready before making that call.
        if (completed) completed(true);
        eng::Log::Info("ShowIncentivizedAd");
    }
};
