// Named analytics events forwarded to the publisher's kit.
#include "services/ZebAnalyticsCustom.h"

using eng::AnyValue;
using eng::ParamMap;
using eng::PublisherKit;

// Passes each named game event to the PublisherKit function of the same name, with the arguments
// unchanged and in the same order. Apart from AllLevelsComplete, TrackSessions and
// AnalyticsCustom, each event has a form with fixed values and a form taking a ParamMap. The code
// here keeps no state, checks no values and returns nothing, so the caller decides when an event
// is due and learns nothing here about its delivery.
void ZebAnalyticsCustom::LevelStarted(const AnyValue& level, const AnyValue& score) {
    PublisherKit::LevelStarted(level, score);
}
// The map goes on as the caller built it; no level or score entry is added here, so whatever the
// event should carry must already be in it.
void ZebAnalyticsCustom::LevelStarted(const ParamMap& eventParams) { PublisherKit::LevelStarted(eventParams); }
// Level comes first and score second. Both have the same type, so a swapped pair would still
// compile and send the values in the wrong places.
void ZebAnalyticsCustom::LevelComplete(const AnyValue& level, const AnyValue& score) {
    PublisherKit::LevelComplete(level, score);
}
void ZebAnalyticsCustom::LevelComplete(const ParamMap& eventParams) { PublisherKit::LevelComplete(eventParams); }
// Sends the failure alone. A retry that follows is reported only if the caller also calls
// LevelRestart or LevelStarted.
void ZebAnalyticsCustom::LevelFailed(const AnyValue& level, const AnyValue& score) {
    PublisherKit::LevelFailed(level, score);
}
void ZebAnalyticsCustom::LevelFailed(const ParamMap& eventParams) { PublisherKit::LevelFailed(eventParams); }
// Does not send LevelStarted or LevelFailed along with it; a caller that wants those events as
// well makes separate calls.
void ZebAnalyticsCustom::LevelRestart(const AnyValue& level, const AnyValue& score) {
    PublisherKit::LevelRestart(level, score);
}
void ZebAnalyticsCustom::LevelRestart(const ParamMap& eventParams) { PublisherKit::LevelRestart(eventParams); }
// Skipping is its own event here and does not also count the level as complete or failed.
void ZebAnalyticsCustom::LevelSkipped(const AnyValue& level, const AnyValue& score) {
    PublisherKit::LevelSkipped(level, score);
}
void ZebAnalyticsCustom::LevelSkipped(const ParamMap& eventParams) { PublisherKit::LevelSkipped(eventParams); }
// Nothing here tracks progress, so calling this twice forwards the event twice.
void ZebAnalyticsCustom::AllLevelsComplete() { PublisherKit::AllLevelsComplete(); }
// No earlier score is kept or compared here; the caller has to know that the score is a new high
// before calling.
void ZebAnalyticsCustom::HighScoreUnlocked(const AnyValue& level, const AnyValue& score) {
    PublisherKit::HighScoreUnlocked(level, score);
}
void ZebAnalyticsCustom::HighScoreUnlocked(const ParamMap& eventParams) {
    PublisherKit::HighScoreUnlocked(eventParams);
}
// The attempt count is the caller's own figure; this code keeps no tally between calls.
void ZebAnalyticsCustom::HintUsage(const AnyValue& level, const AnyValue& score, int numLevelAttempts) {
    PublisherKit::HintUsage(level, score, numLevelAttempts);
}
void ZebAnalyticsCustom::HintUsage(const ParamMap& eventParams) { PublisherKit::HintUsage(eventParams); }
void ZebAnalyticsCustom::ContentUnlocked(const std::string& contentName, int contentNumber) {
    PublisherKit::ContentUnlocked(contentName, contentNumber);
}
void ZebAnalyticsCustom::ContentUnlocked(const ParamMap& eventParams) { PublisherKit::ContentUnlocked(eventParams); }
// Carries only the step, with no level or score; other details need the map form.
void ZebAnalyticsCustom::TutorialComplete(const AnyValue& step) { PublisherKit::TutorialComplete(step); }
void ZebAnalyticsCustom::TutorialComplete(const ParamMap& eventParams) { PublisherKit::TutorialComplete(eventParams); }
// The two counts are neighbouring ints, so the compiler will not notice if wins and loses are
// exchanged.
void ZebAnalyticsCustom::RoundStarted(const AnyValue& round, int wins, int loses) {
    PublisherKit::RoundStarted(round, wins, loses);
}
void ZebAnalyticsCustom::RoundStarted(const ParamMap& eventParams) { PublisherKit::RoundStarted(eventParams); }
// Takes the same arguments as RoundStarted, but no link is kept between the two: a completed round
// is forwarded even if its start never was.
void ZebAnalyticsCustom::RoundComplete(const AnyValue& round, int wins, int loses) {
    PublisherKit::RoundComplete(round, wins, loses);
}
void ZebAnalyticsCustom::RoundComplete(const ParamMap& eventParams) { PublisherKit::RoundComplete(eventParams); }
// The third argument's type picks the overload: an int cost lands here, a vector of transactions
// in the next one.
void ZebAnalyticsCustom::UpgradePurchase(const std::string& upgrade, int upgradeLevel, int cost) {
    PublisherKit::UpgradePurchase(upgrade, upgradeLevel, cost);
}
// Hands over the whole list in one event; the entries are not added up or turned into a single
// cost.
void ZebAnalyticsCustom::UpgradePurchase(const std::string& upgrade, int upgradeLevel,
                                         const std::vector<Transaction>& transactions) {
    PublisherKit::UpgradePurchase(upgrade, upgradeLevel, transactions);
}
void ZebAnalyticsCustom::UpgradePurchase(const ParamMap& eventParams) { PublisherKit::UpgradePurchase(eventParams); }
// Ad events put the placement before the level, unlike the level events, which begin with the
// level. Request, failure, start, end, reward and click are separate calls, and no order or
// pairing among them is enforced here.
void ZebAnalyticsCustom::RewardVideoShowRequest(const std::string& placement, const AnyValue& level) {
    PublisherKit::RewardVideoShowRequest(placement, level);
}
void ZebAnalyticsCustom::RewardVideoShowRequest(const ParamMap& eventParams) {
    PublisherKit::RewardVideoShowRequest(eventParams);
}
void ZebAnalyticsCustom::RewardVideoFailedToDisplay(const std::string& placement, const AnyValue& level) {
    PublisherKit::RewardVideoFailedToDisplay(placement, level);
}
void ZebAnalyticsCustom::RewardVideoFailedToDisplay(const ParamMap& eventParams) {
    PublisherKit::RewardVideoFailedToDisplay(eventParams);
}
void ZebAnalyticsCustom::RewardVideoStart(const std::string& placement, const AnyValue& level) {
    PublisherKit::RewardVideoStart(placement, level);
}
void ZebAnalyticsCustom::RewardVideoStart(const ParamMap& eventParams) { PublisherKit::RewardVideoStart(eventParams); }
void ZebAnalyticsCustom::RewardVideoEnd(const std::string& placement, const AnyValue& level) {
    PublisherKit::RewardVideoEnd(placement, level);
}
void ZebAnalyticsCustom::RewardVideoEnd(const ParamMap& eventParams) { PublisherKit::RewardVideoEnd(eventParams); }
// Independent of RewardVideoEnd: neither call sends the other, so a video that ends with a reward
// needs both.
void ZebAnalyticsCustom::RewardVideoRewardReceived(const std::string& placement, const AnyValue& level) {
    PublisherKit::RewardVideoRewardReceived(placement, level);
}
void ZebAnalyticsCustom::RewardVideoRewardReceived(const ParamMap& eventParams) {
    PublisherKit::RewardVideoRewardReceived(eventParams);
}
void ZebAnalyticsCustom::RewardVideoClicked(const std::string& placement, const AnyValue& level) {
    PublisherKit::RewardVideoClicked(placement, level);
}
void ZebAnalyticsCustom::RewardVideoClicked(const ParamMap& eventParams) {
    PublisherKit::RewardVideoClicked(eventParams);
}
// Interstitials follow the reward video pattern of request, failure, start, end and click, without
// a reward event.
void ZebAnalyticsCustom::InterstitialShowRequest(const std::string& placement, const AnyValue& level) {
    PublisherKit::InterstitialShowRequest(placement, level);
}
void ZebAnalyticsCustom::InterstitialShowRequest(const ParamMap& eventParams) {
    PublisherKit::InterstitialShowRequest(eventParams);
}
void ZebAnalyticsCustom::InterstitialFailedToDisplay(const std::string& placement, const AnyValue& level) {
    PublisherKit::InterstitialFailedToDisplay(placement, level);
}
void ZebAnalyticsCustom::InterstitialFailedToDisplay(const ParamMap& eventParams) {
    PublisherKit::InterstitialFailedToDisplay(eventParams);
}
void ZebAnalyticsCustom::InterstitialStart(const std::string& placement, const AnyValue& level) {
    PublisherKit::InterstitialStart(placement, level);
}
void ZebAnalyticsCustom::InterstitialStart(const ParamMap& eventParams) {
    PublisherKit::InterstitialStart(eventParams);
}
void ZebAnalyticsCustom::InterstitialEnd(const std::string& placement, const AnyValue& level) {
    PublisherKit::InterstitialEnd(placement, level);
}
void ZebAnalyticsCustom::InterstitialEnd(const ParamMap& eventParams) { PublisherKit::InterstitialEnd(eventParams); }
void ZebAnalyticsCustom::InterstitalVideoClicked(const std::string& placement, const AnyValue& level) {
    PublisherKit::InterstitalVideoClicked(placement, level);
}
void ZebAnalyticsCustom::InterstitalVideoClicked(const ParamMap& eventParams) {
    PublisherKit::InterstitalVideoClicked(eventParams);
}
// Has no map form. The session count and test group come from the caller and are not stored for
// later events.
void ZebAnalyticsCustom::TrackSessions(int sessionCount, int level, const std::string& testGroup) {
    PublisherKit::TrackSessions(sessionCount, level, testGroup);
}
// The pointer is passed on without being read, tested or freed here, so ownership of the map does
// not change in this function.
void ZebAnalyticsCustom::AnalyticsCustom(const std::string& eventName, const ParamMap* parameters) {
    PublisherKit::AnalyticsCustom(eventName, parameters);
}
// Uses the kit's own name-only overload instead of passing a null map to the other one, so the kit
// decides how an event without parameters is handled.
void ZebAnalyticsCustom::AnalyticsCustom(const std::string& eventName) { PublisherKit::AnalyticsCustom(eventName); }
