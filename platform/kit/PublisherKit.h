// The publisher's ads, analytics and consent kit, local form: initialised once, events kept as JSON lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/kit/AnyValue.h"

namespace eng {

/// One currency movement reported with an upgrade purchase.
struct KitCurrencyTransaction {
    std::string currency;
    std::int64_t amount = 0;
    std::string kind;  ///< "spend", "earn", ...
};

/// Every event is appended as one line to "<persistent data>/publisher_kit_events.jsonl":
///   typed forms  {"time":..., "event":"LevelComplete", "args":{"level":3,"score":null}}
///   map forms    {"time":..., "event":"LevelComplete", "params":{...}}
///   free form    {"time":..., "event":"AnalyticsCustom", "name":"x", "params":{...} | null}
///                (the name-only free form has no "params" key)
/// and Initialize writes {"event":"Initialize"} once. Values go in as they are, absent ones as null; the
/// kit keeps no other state. Events sent before Initialize are kept too (the kit queues them on phones).
/// The log is capped: past 1 MiB it rotates to ".1", ".2", ".3" (the oldest dropped), see detail/JsonLines.h.
/// Main thread, though the file writes are locked.
class PublisherKit {
public:
    /// Starts the kit (ads, analytics, consent). Only the first call of a run does anything.
    static void Initialize();
    static bool IsInitialized();

    static void LevelStarted(const AnyValue& level, const AnyValue& score);
    static void LevelStarted(const ParamMap& eventParams);
    static void LevelComplete(const AnyValue& level, const AnyValue& score);
    static void LevelComplete(const ParamMap& eventParams);
    static void LevelFailed(const AnyValue& level, const AnyValue& score);
    static void LevelFailed(const ParamMap& eventParams);
    static void LevelRestart(const AnyValue& level, const AnyValue& score);
    static void LevelRestart(const ParamMap& eventParams);
    static void LevelSkipped(const AnyValue& level, const AnyValue& score);
    static void LevelSkipped(const ParamMap& eventParams);
    static void AllLevelsComplete();
    static void HighScoreUnlocked(const AnyValue& level, const AnyValue& score);
    static void HighScoreUnlocked(const ParamMap& eventParams);
    static void HintUsage(const AnyValue& level, const AnyValue& score, int numLevelAttempts);
    static void HintUsage(const ParamMap& eventParams);
    static void ContentUnlocked(const std::string& contentName, int contentNumber);
    static void ContentUnlocked(const ParamMap& eventParams);
    static void TutorialComplete(const AnyValue& step);
    static void TutorialComplete(const ParamMap& eventParams);
    static void RoundStarted(const AnyValue& round, int wins, int loses);
    static void RoundStarted(const ParamMap& eventParams);
    static void RoundComplete(const AnyValue& round, int wins, int loses);
    static void RoundComplete(const ParamMap& eventParams);
    static void UpgradePurchase(const std::string& upgrade, int upgradeLevel, int cost);
    static void UpgradePurchase(const std::string& upgrade, int upgradeLevel,
                                const std::vector<KitCurrencyTransaction>& transactions);
    static void UpgradePurchase(const ParamMap& eventParams);
    static void RewardVideoShowRequest(const std::string& placement, const AnyValue& level);
    static void RewardVideoShowRequest(const ParamMap& eventParams);
    static void RewardVideoFailedToDisplay(const std::string& placement, const AnyValue& level);
    static void RewardVideoFailedToDisplay(const ParamMap& eventParams);
    static void RewardVideoStart(const std::string& placement, const AnyValue& level);
    static void RewardVideoStart(const ParamMap& eventParams);
    static void RewardVideoEnd(const std::string& placement, const AnyValue& level);
    static void RewardVideoEnd(const ParamMap& eventParams);
    static void RewardVideoRewardReceived(const std::string& placement, const AnyValue& level);
    static void RewardVideoRewardReceived(const ParamMap& eventParams);
    static void RewardVideoClicked(const std::string& placement, const AnyValue& level);
    static void RewardVideoClicked(const ParamMap& eventParams);
    static void InterstitialShowRequest(const std::string& placement, const AnyValue& level);
    static void InterstitialShowRequest(const ParamMap& eventParams);
    static void InterstitialFailedToDisplay(const std::string& placement, const AnyValue& level);
    static void InterstitialFailedToDisplay(const ParamMap& eventParams);
    static void InterstitialStart(const std::string& placement, const AnyValue& level);
    static void InterstitialStart(const ParamMap& eventParams);
    static void InterstitialEnd(const std::string& placement, const AnyValue& level);
    static void InterstitialEnd(const ParamMap& eventParams);
    static void InterstitalVideoClicked(const std::string& placement, const AnyValue& level);
    static void InterstitalVideoClicked(const ParamMap& eventParams);
    static void TrackSessions(int sessionCount, int level, const std::string& testGroup);

    /// Free-form event; a null map is recorded as absent ("params": null).
    static void AnalyticsCustom(const std::string& eventName, const ParamMap* parameters);
    static void AnalyticsCustom(const std::string& eventName);

    static std::string EventFilePath();
    /// The recorded events of the current data folder (the kept rotations too), oldest first (tools and tests).
    static std::vector<nlohmann::ordered_json> ReadEvents();
    /// Forgets the initialisation (tests).
    static void Reset();

    static constexpr const char* kFileName = "publisher_kit_events.jsonl";
};

}  // namespace eng
