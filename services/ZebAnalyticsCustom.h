// Named analytics events handed unchanged to the publisher's kit, plus the facade's free-form events.
#pragma once

#include <string>
#include <vector>

#include "platform/kit/AnyValue.h"
#include "platform/kit/PublisherKit.h"

/// Static; each operation calls the kit operation of the same name with the same arguments in the same
/// order, nothing more. A level, score, round or step is any value, null (AnyValue{}) when absent.
class ZebAnalyticsCustom {
public:
    using Transaction = eng::KitCurrencyTransaction;

    // The default score is a null AnyValue, so LevelStarted(level) reports a level without a
    // score. That differs from passing 0, which is a real score.
    static void LevelStarted(const eng::AnyValue& level, const eng::AnyValue& score = {});
    // A caller holding a ParamMap lands here by exact type. The map is the whole event: no level
    // or score is added to it, so whatever the event needs must already be inside.
    static void LevelStarted(const eng::ParamMap& eventParams);
    static void LevelComplete(const eng::AnyValue& level, const eng::AnyValue& score = {});
    static void LevelComplete(const eng::ParamMap& eventParams);
    static void LevelFailed(const eng::AnyValue& level, const eng::AnyValue& score = {});
    static void LevelFailed(const eng::ParamMap& eventParams);
    static void LevelRestart(const eng::AnyValue& level, const eng::AnyValue& score = {});
    static void LevelRestart(const eng::ParamMap& eventParams);
    static void LevelSkipped(const eng::AnyValue& level, const eng::AnyValue& score = {});
    static void LevelSkipped(const eng::ParamMap& eventParams);
    static void AllLevelsComplete();
    static void HighScoreUnlocked(const eng::AnyValue& level, const eng::AnyValue& score = {});
    static void HighScoreUnlocked(const eng::ParamMap& eventParams);
    // The score has no default here because the attempt count follows it. A caller without a score
    // must pass AnyValue{} in the middle.
    static void HintUsage(const eng::AnyValue& level, const eng::AnyValue& score, int numLevelAttempts);
    static void HintUsage(const eng::ParamMap& eventParams);
    // Both arguments are required, and the number is a plain int, so an absent number cannot be
    // expressed in this form.
    static void ContentUnlocked(const std::string& contentName, int contentNumber);
    static void ContentUnlocked(const eng::ParamMap& eventParams);
    // Both overloads take one argument, so its type alone picks between them. For an absent step
    // write AnyValue{} in full, since a bare {} does not say which type is meant.
    static void TutorialComplete(const eng::AnyValue& step);
    static void TutorialComplete(const eng::ParamMap& eventParams);
    // Wins and loses are neighbouring ints: swapping them compiles without complaint and reports
    // the wrong result.
    static void RoundStarted(const eng::AnyValue& round, int wins, int loses);
    static void RoundStarted(const eng::ParamMap& eventParams);
    static void RoundComplete(const eng::AnyValue& round, int wins, int loses);
    static void RoundComplete(const eng::ParamMap& eventParams);
    static void UpgradePurchase(const std::string& upgrade, int upgradeLevel, int cost);
    // The type of the third argument chooses between a single cost and a list. A bare {} there
    // converts to int first, so UpgradePurchase(name, 2, {}) reports a cost of 0. Pass a typed
    // vector to report an empty list.
    static void UpgradePurchase(const std::string& upgrade, int upgradeLevel,
                                const std::vector<Transaction>& transactions);
    static void UpgradePurchase(const eng::ParamMap& eventParams);
    // Unlike the level events, level has no default in the placement events, so a call made
    // outside a level must pass AnyValue{}.
    static void RewardVideoShowRequest(const std::string& placement, const eng::AnyValue& level);
    static void RewardVideoShowRequest(const eng::ParamMap& eventParams);
    static void RewardVideoFailedToDisplay(const std::string& placement, const eng::AnyValue& level);
    static void RewardVideoFailedToDisplay(const eng::ParamMap& eventParams);
    static void RewardVideoStart(const std::string& placement, const eng::AnyValue& level);
    static void RewardVideoStart(const eng::ParamMap& eventParams);
    static void RewardVideoEnd(const std::string& placement, const eng::AnyValue& level);
    static void RewardVideoEnd(const eng::ParamMap& eventParams);
    static void RewardVideoRewardReceived(const std::string& placement, const eng::AnyValue& level);
    static void RewardVideoRewardReceived(const eng::ParamMap& eventParams);
    static void RewardVideoClicked(const std::string& placement, const eng::AnyValue& level);
    static void RewardVideoClicked(const eng::ParamMap& eventParams);
    static void InterstitialShowRequest(const std::string& placement, const eng::AnyValue& level);
    static void InterstitialShowRequest(const eng::ParamMap& eventParams);
    static void InterstitialFailedToDisplay(const std::string& placement, const eng::AnyValue& level);
    static void InterstitialFailedToDisplay(const eng::ParamMap& eventParams);
    static void InterstitialStart(const std::string& placement, const eng::AnyValue& level);
    static void InterstitialStart(const eng::ParamMap& eventParams);
    static void InterstitialEnd(const std::string& placement, const eng::AnyValue& level);
    static void InterstitialEnd(const eng::ParamMap& eventParams);
    static void InterstitalVideoClicked(const std::string& placement, const eng::AnyValue& level);
    static void InterstitalVideoClicked(const eng::ParamMap& eventParams);
    // The level is a plain int here and cannot be null. It sits next to the session count, so the
    // compiler will not notice the two being swapped.
    static void TrackSessions(int sessionCount, int level, const std::string& testGroup);

    /// The kit's free-form event; a null map stays absent.
    static void AnalyticsCustom(const std::string& eventName, const eng::ParamMap* parameters);
    // The pointer of the other overload has no default, so a call with just a name resolves here.
    static void AnalyticsCustom(const std::string& eventName);
};
