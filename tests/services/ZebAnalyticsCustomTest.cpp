// Tests that every named analytics event reaches the publisher's kit unchanged.
#include <gtest/gtest.h>

#include "TestWorld.h"
#include "platform/kit/PublisherKit.h"
#include "services/ZebAnalyticsCustom.h"

using namespace eng;

namespace {

// Calls the static event functions of ZebAnalyticsCustom and compares what PublisherKit reads back
// with expected JSON. The fixture adds nothing to the shared world fixture. Both tests take the
// same path: build a table of deferred calls, run the whole table, read the events once, then
// match event i with row i. That works only if the log starts empty and each call leaves exactly
// one event, in call order. The first table pins the exact text of an event; the second checks
// just the name and the forwarded map.
class ZebAnalyticsCustomTest : public test::WorldTest {};

// Events are compared as dumped text, so a changed key order, a number turned into a string or an
// extra field fails the row just as a wrong value does.
TEST_F(ZebAnalyticsCustomTest, EachEventIsForwardedWithItsArgumentsInOrder) {
    using Z = ZebAnalyticsCustom;
    struct Case {
        // Held as a function so that building the table sends nothing; the event is sent when the
        // loop below invokes it.
        std::function<void()> run;
        const char* record;  // the kit's line without its time
    };
    // Declared ahead of the table because the [&] rows refer to it when they run, and one of them
    // passes its address. It must outlive the loop.
    const ParamMap p{{"level", 3}};
    // The rows fix how missing data is written. A score left out or passed as an empty AnyValue
    // becomes null, as in LevelComplete(3) giving "level":3,"score":null, while an event without
    // arguments still has an empty "args" object. A map goes under "params" instead of "args". For
    // AnalyticsCustom an explicit null pointer gives "params":null, but leaving the argument out
    // drops the key. Value types survive too: LevelRestart("2", ...) keeps "2" quoted.
    const std::vector<Case> cases = {
        {[] { Z::LevelStarted(1, 10); }, R"({"event":"LevelStarted","args":{"level":1,"score":10}})"},
        {[] { Z::LevelComplete(3); }, R"({"event":"LevelComplete","args":{"level":3,"score":null}})"},
        {[] { Z::LevelFailed(4); }, R"({"event":"LevelFailed","args":{"level":4,"score":null}})"},
        {[&] { Z::LevelFailed(p); }, R"({"event":"LevelFailed","params":{"level":3}})"},
        {[] { Z::LevelRestart("2", AnyValue()); }, R"({"event":"LevelRestart","args":{"level":"2","score":null}})"},
        {[] { Z::LevelSkipped(5, 1); }, R"({"event":"LevelSkipped","args":{"level":5,"score":1}})"},
        {[] { Z::AllLevelsComplete(); }, R"({"event":"AllLevelsComplete","args":{}})"},
        {[] { Z::HighScoreUnlocked(1, 99); }, R"({"event":"HighScoreUnlocked","args":{"level":1,"score":99}})"},
        {[] { Z::HintUsage(2, AnyValue(), 3); },
         R"({"event":"HintUsage","args":{"level":2,"score":null,"numLevelAttempts":3}})"},
        {[] { Z::ContentUnlocked("hat", 2); }, R"({"event":"ContentUnlocked","args":{"contentName":"hat","contentNumber":2}})"},
        {[] { Z::TutorialComplete(1); }, R"({"event":"TutorialComplete","args":{"step":1}})"},
        {[] { Z::RoundStarted(1, 2, 3); }, R"({"event":"RoundStarted","args":{"round":1,"wins":2,"loses":3}})"},
        {[] { Z::RoundComplete(1, 2, 3); }, R"({"event":"RoundComplete","args":{"round":1,"wins":2,"loses":3}})"},
        {[] { Z::UpgradePurchase("hammer", 2, 50); },
         R"({"event":"UpgradePurchase","args":{"upgrade":"hammer","upgradeLevel":2,"cost":50}})"},
        {[] { Z::UpgradePurchase("hammer", 2, std::vector<Z::Transaction>{{"gold", -50, "spend"}}); },
         R"({"event":"UpgradePurchase","args":{"upgrade":"hammer","upgradeLevel":2,"transactions":[{"currency":"gold","amount":-50,"kind":"spend"}]}})"},
        {[] { Z::RewardVideoShowRequest("shop", 1); }, R"({"event":"RewardVideoShowRequest","args":{"placement":"shop","level":1}})"},
        {[] { Z::RewardVideoFailedToDisplay("shop", 1); }, R"({"event":"RewardVideoFailedToDisplay","args":{"placement":"shop","level":1}})"},
        {[] { Z::RewardVideoStart("shop", 1); }, R"({"event":"RewardVideoStart","args":{"placement":"shop","level":1}})"},
        {[] { Z::RewardVideoEnd("shop", 1); }, R"({"event":"RewardVideoEnd","args":{"placement":"shop","level":1}})"},
        {[] { Z::RewardVideoRewardReceived("shop", 1); }, R"({"event":"RewardVideoRewardReceived","args":{"placement":"shop","level":1}})"},
        {[] { Z::RewardVideoClicked("shop", 1); }, R"({"event":"RewardVideoClicked","args":{"placement":"shop","level":1}})"},
        {[] { Z::InterstitialShowRequest("end", 2); }, R"({"event":"InterstitialShowRequest","args":{"placement":"end","level":2}})"},
        {[] { Z::InterstitialFailedToDisplay("end", 2); }, R"({"event":"InterstitialFailedToDisplay","args":{"placement":"end","level":2}})"},
        {[] { Z::InterstitialStart("end", 2); }, R"({"event":"InterstitialStart","args":{"placement":"end","level":2}})"},
        {[] { Z::InterstitialEnd("end", 2); }, R"({"event":"InterstitialEnd","args":{"placement":"end","level":2}})"},
        {[] { Z::InterstitalVideoClicked("end", 2); }, R"({"event":"InterstitalVideoClicked","args":{"placement":"end","level":2}})"},
        {[] { Z::TrackSessions(7, 3, "B"); }, R"({"event":"TrackSessions","args":{"sessionCount":7,"level":3,"testGroup":"B"}})"},
        {[&] { Z::AnalyticsCustom("ShowMoreGame", &p); }, R"({"event":"AnalyticsCustom","name":"ShowMoreGame","params":{"level":3}})"},
        {[] { Z::AnalyticsCustom("x", nullptr); }, R"({"event":"AnalyticsCustom","name":"x","params":null})"},
        {[] { Z::AnalyticsCustom("x"); }, R"({"event":"AnalyticsCustom","name":"x"})"},
    };
    for (const auto& c : cases) c.run();
    auto events = PublisherKit::ReadEvents();
    // A fatal check, since the loop indexes both lists with the same i and would run past the end
    // of a shorter event list.
    ASSERT_EQ(events.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // The time differs from run to run, so it is removed before the text comparison; this is
        // why the events are read into a mutable local.
        events[i].erase("time");
        EXPECT_EQ(events[i].dump(), cases[i].record) << "case " << i;
    }
}

// Here the values are not spelled out per event, since one shared map serves all rows. The map
// form of LevelFailed is checked in the table above instead.
TEST_F(ZebAnalyticsCustomTest, EveryMapFormForwardsTheMap) {
    using Z = ZebAnalyticsCustom;
    const ParamMap p{{"k", "v"}};
    // The name in each pair is both the expected event name and the label printed when the map
    // comparison fails.
    const std::vector<std::pair<std::function<void()>, const char*>> forms = {
        {[&] { Z::LevelStarted(p); }, "LevelStarted"},
        {[&] { Z::LevelComplete(p); }, "LevelComplete"},
        {[&] { Z::LevelRestart(p); }, "LevelRestart"},
        {[&] { Z::LevelSkipped(p); }, "LevelSkipped"},
        {[&] { Z::HighScoreUnlocked(p); }, "HighScoreUnlocked"},
        {[&] { Z::HintUsage(p); }, "HintUsage"},
        {[&] { Z::ContentUnlocked(p); }, "ContentUnlocked"},
        {[&] { Z::TutorialComplete(p); }, "TutorialComplete"},
        {[&] { Z::RoundStarted(p); }, "RoundStarted"},
        {[&] { Z::RoundComplete(p); }, "RoundComplete"},
        {[&] { Z::UpgradePurchase(p); }, "UpgradePurchase"},
        {[&] { Z::RewardVideoShowRequest(p); }, "RewardVideoShowRequest"},
        {[&] { Z::RewardVideoFailedToDisplay(p); }, "RewardVideoFailedToDisplay"},
        {[&] { Z::RewardVideoStart(p); }, "RewardVideoStart"},
        {[&] { Z::RewardVideoEnd(p); }, "RewardVideoEnd"},
        {[&] { Z::RewardVideoRewardReceived(p); }, "RewardVideoRewardReceived"},
        {[&] { Z::RewardVideoClicked(p); }, "RewardVideoClicked"},
        {[&] { Z::InterstitialShowRequest(p); }, "InterstitialShowRequest"},
        {[&] { Z::InterstitialFailedToDisplay(p); }, "InterstitialFailedToDisplay"},
        {[&] { Z::InterstitialStart(p); }, "InterstitialStart"},
        {[&] { Z::InterstitialEnd(p); }, "InterstitialEnd"},
        {[&] { Z::InterstitalVideoClicked(p); }, "InterstitalVideoClicked"},
    };
    for (const auto& [run, name] : forms) run();
    auto events = PublisherKit::ReadEvents();
    // Stops the test on a lost or doubled event, which would otherwise shift every later row
    // against the wrong name.
    ASSERT_EQ(events.size(), forms.size());
    for (std::size_t i = 0; i < forms.size(); ++i) {
        EXPECT_EQ(events[i]["event"], forms[i].second);
        // Only the "params" part is dumped, so the event's time does not matter and need not be
        // erased.
        EXPECT_EQ(events[i]["params"].dump(), R"({"k":"v"})") << forms[i].second;
    }
}

}  // namespace
