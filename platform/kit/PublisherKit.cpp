// The publisher's kit, local form.
#include "platform/kit/PublisherKit.h"

#include <atomic>

#include "platform/core/Log.h"
#include "platform/kit/detail/JsonLines.h"

namespace eng {

namespace {
// Each event method builds one JSON record and appends it to a single shared file. Calls with
// separate arguments go through Typed and store them under "args"; calls with a parameter map go
// through Mapped and store it under "params", so a reader can tell the two apart. AnalyticsCustom
// and Initialize write their own record shapes. The flag here only keeps Initialize from writing
// twice: the event methods do not consult it, so events are recorded before initialisation too.
std::atomic<bool> gInitialized{false};

using Json = nlohmann::ordered_json;

// Takes the arguments by value so that callers can move a finished object in. The result of the
// append is not passed on, so callers get no sign of a failed write.
void Typed(const char* event, Json args) {
    Json rec = Json::object();
    rec["event"] = event;
    rec["args"] = std::move(args);
    detail::AppendJsonLine(PublisherKit::kFileName, rec);
}

void Mapped(const char* event, const ParamMap& params) {
    Json rec = Json::object();
    rec["event"] = event;
    rec["params"] = params.ToJson();
    detail::AppendJsonLine(PublisherKit::kFileName, rec);
}

// Level and score may each be a number, a text or nothing; the JSON keeps that kind, so level 3
// and level "3" stay distinct.
Json LevelScore(const AnyValue& level, const AnyValue& score) {
    Json a = Json::object();
    a["level"] = level.ToJson();
    a["score"] = score.ToJson();
    return a;
}

Json PlacementLevel(const std::string& placement, const AnyValue& level) {
    Json a = Json::object();
    a["placement"] = placement;
    a["level"] = level.ToJson();
    return a;
}

// Shared by RoundStarted and RoundComplete, which keeps the arguments of both records identical in
// names and order.
Json RoundArgs(const AnyValue& round, int wins, int loses) {
    Json a = Json::object();
    a["round"] = round.ToJson();
    a["wins"] = wins;
    a["loses"] = loses;
    return a;
}
}  // namespace

void PublisherKit::Initialize() {
    // The exchange sets the flag and returns its old value in one atomic step, so when two threads
    // call this together just one of them writes the record.
    if (gInitialized.exchange(true)) return;
    Json rec = Json::object();
    rec["event"] = "Initialize";
    detail::AppendJsonLine(kFileName, rec);
    Log::Info("PublisherKit: initialised");
}

bool PublisherKit::IsInitialized() { return gInitialized.load(); }

// Defines both overloads of one event. The method name is also turned into the event text, so
// renaming a method changes what is written to the file. LevelFailed called with 3 and 120 gives
// the event "LevelFailed" with args {"level":3,"score":120}.
#define MR_KIT_LEVEL_EVENT(Name)                                                                         \
    void PublisherKit::Name(const AnyValue& level, const AnyValue& score) { Typed(#Name, LevelScore(level, score)); } \
    void PublisherKit::Name(const ParamMap& eventParams) { Mapped(#Name, eventParams); }

// Same scheme as above for events that belong to an ad placement: the placement is plain text, and
// the level may be of any kind.
#define MR_KIT_PLACEMENT_EVENT(Name)                                                                     \
    void PublisherKit::Name(const std::string& placement, const AnyValue& level) {                       \
        Typed(#Name, PlacementLevel(placement, level));                                                  \
    }                                                                                                    \
    void PublisherKit::Name(const ParamMap& eventParams) { Mapped(#Name, eventParams); }

// Each name must match a pair of overloads declared in the class, and it appears in the file
// exactly as spelled here.
MR_KIT_LEVEL_EVENT(LevelStarted)
MR_KIT_LEVEL_EVENT(LevelComplete)
MR_KIT_LEVEL_EVENT(LevelFailed)
MR_KIT_LEVEL_EVENT(LevelRestart)
MR_KIT_LEVEL_EVENT(LevelSkipped)
MR_KIT_LEVEL_EVENT(HighScoreUnlocked)
MR_KIT_PLACEMENT_EVENT(RewardVideoShowRequest)
MR_KIT_PLACEMENT_EVENT(RewardVideoFailedToDisplay)
MR_KIT_PLACEMENT_EVENT(RewardVideoStart)
MR_KIT_PLACEMENT_EVENT(RewardVideoEnd)
MR_KIT_PLACEMENT_EVENT(RewardVideoRewardReceived)
MR_KIT_PLACEMENT_EVENT(RewardVideoClicked)
MR_KIT_PLACEMENT_EVENT(InterstitialShowRequest)
MR_KIT_PLACEMENT_EVENT(InterstitialFailedToDisplay)
MR_KIT_PLACEMENT_EVENT(InterstitialStart)
MR_KIT_PLACEMENT_EVENT(InterstitialEnd)
MR_KIT_PLACEMENT_EVENT(InterstitalVideoClicked)

#undef MR_KIT_LEVEL_EVENT
#undef MR_KIT_PLACEMENT_EVENT

void PublisherKit::AllLevelsComplete() { Typed("AllLevelsComplete", Json::object()); }

void PublisherKit::HintUsage(const AnyValue& level, const AnyValue& score, int numLevelAttempts) {
    Json a = LevelScore(level, score);
    // Added after the shared pair, so the order in the record is level, score, numLevelAttempts.
    a["numLevelAttempts"] = numLevelAttempts;
    Typed("HintUsage", std::move(a));
}
void PublisherKit::HintUsage(const ParamMap& eventParams) { Mapped("HintUsage", eventParams); }

void PublisherKit::ContentUnlocked(const std::string& contentName, int contentNumber) {
    Json a = Json::object();
    a["contentName"] = contentName;
    a["contentNumber"] = contentNumber;
    Typed("ContentUnlocked", std::move(a));
}
void PublisherKit::ContentUnlocked(const ParamMap& eventParams) { Mapped("ContentUnlocked", eventParams); }

void PublisherKit::TutorialComplete(const AnyValue& step) {
    Json a = Json::object();
    a["step"] = step.ToJson();
    Typed("TutorialComplete", std::move(a));
}
void PublisherKit::TutorialComplete(const ParamMap& eventParams) { Mapped("TutorialComplete", eventParams); }

void PublisherKit::RoundStarted(const AnyValue& round, int wins, int loses) {
    Typed("RoundStarted", RoundArgs(round, wins, loses));
}
void PublisherKit::RoundStarted(const ParamMap& eventParams) { Mapped("RoundStarted", eventParams); }
void PublisherKit::RoundComplete(const AnyValue& round, int wins, int loses) {
    Typed("RoundComplete", RoundArgs(round, wins, loses));
}
void PublisherKit::RoundComplete(const ParamMap& eventParams) { Mapped("RoundComplete", eventParams); }

void PublisherKit::UpgradePurchase(const std::string& upgrade, int upgradeLevel, int cost) {
    Json a = Json::object();
    a["upgrade"] = upgrade;
    a["upgradeLevel"] = upgradeLevel;
    a["cost"] = cost;
    Typed("UpgradePurchase", std::move(a));
}
// Writes the same event name as the overload with a single cost; a reader tells them apart by
// whether the args hold "cost" or "transactions".
void PublisherKit::UpgradePurchase(const std::string& upgrade, int upgradeLevel,
                                   const std::vector<KitCurrencyTransaction>& transactions) {
    Json a = Json::object();
    a["upgrade"] = upgrade;
    a["upgradeLevel"] = upgradeLevel;
    // Created as an array so that an empty transaction list is written as [] and not as null.
    Json list = Json::array();
    for (const auto& t : transactions) {
        Json e = Json::object();
        e["currency"] = t.currency;
        e["amount"] = t.amount;
        e["kind"] = t.kind;
        list.push_back(std::move(e));
    }
    a["transactions"] = std::move(list);
    Typed("UpgradePurchase", std::move(a));
}
void PublisherKit::UpgradePurchase(const ParamMap& eventParams) { Mapped("UpgradePurchase", eventParams); }

void PublisherKit::TrackSessions(int sessionCount, int level, const std::string& testGroup) {
    Json a = Json::object();
    a["sessionCount"] = sessionCount;
    a["level"] = level;
    a["testGroup"] = testGroup;
    Typed("TrackSessions", std::move(a));
}

// Writes its record directly because the custom name sits beside "event" at the top level, where
// Typed and Mapped have no place for it.
void PublisherKit::AnalyticsCustom(const std::string& eventName, const ParamMap* parameters) {
    Json rec = Json::object();
    rec["event"] = "AnalyticsCustom";
    rec["name"] = eventName;
    // A null pointer is written as "params": null, while the overload without parameters leaves
    // the key out altogether.
    rec["params"] = parameters ? parameters->ToJson() : Json(nullptr);
    detail::AppendJsonLine(kFileName, rec);
}

void PublisherKit::AnalyticsCustom(const std::string& eventName) {
    Json rec = Json::object();
    rec["event"] = "AnalyticsCustom";
    rec["name"] = eventName;
    detail::AppendJsonLine(kFileName, rec);
}

std::string PublisherKit::EventFilePath() { return detail::DataFilePath(kFileName); }

std::vector<nlohmann::ordered_json> PublisherKit::ReadEvents() { return detail::ReadJsonLines(kFileName); }

// Clears only the flag. The event file is left as it is, so the next Initialize appends another
// "Initialize" record to it.
void PublisherKit::Reset() { gInitialized = false; }

}  // namespace eng
