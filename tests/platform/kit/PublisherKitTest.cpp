// Tests of the local publisher's kit and the engine's analytics service: one JSON line per event.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "TestWorld.h"
#include "platform/kit/EngineAnalytics.h"
#include "platform/kit/PublisherKit.h"
#include "platform/kit/detail/JsonLines.h"

using namespace eng;

namespace {

// Sends events through two recorders, the publisher's kit and the engine's analytics, and reads
// them back from the files they append to. Both write under the data folder the fixture provides,
// so each test can also damage a file or move the folder. The later tests cover what a reader
// meets after a crash or a long run: torn lines, and a log split over several rotated files.
class KitTest : public test::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        PublisherKit::Reset();
    }
    void TearDown() override {
        // The kit is reset before the base fixture is torn down, the reverse of the order in
        // SetUp.
        PublisherKit::Reset();
        WorldTest::TearDown();
    }
};

TEST_F(KitTest, InitialisesOnceAndRecordsIt) {
    EXPECT_FALSE(PublisherKit::IsInitialized());
    PublisherKit::Initialize();
    // The second call must not write another line, hence the single event below.
    PublisherKit::Initialize();
    EXPECT_TRUE(PublisherKit::IsInitialized());
    auto events = PublisherKit::ReadEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["event"], "Initialize");
    EXPECT_TRUE(events[0]["time"].is_string());
    EXPECT_EQ(PublisherKit::EventFilePath(), dataDir + "/publisher_kit_events.jsonl");
}

TEST_F(KitTest, TypedMapAndFreeFormEventsAreOneLineEach) {
    PublisherKit::LevelComplete(3, AnyValue());
    PublisherKit::LevelFailed(ParamMap{{"level", 4}});
    PublisherKit::RewardVideoStart("shop", 2);
    PublisherKit::UpgradePurchase("hammer", 2, std::vector<KitCurrencyTransaction>{{"gold", -50, "spend"}});
    const ParamMap params{{"Name", "Puzzle"}};
    PublisherKit::AnalyticsCustom("ShowMoreGame", &params);
    PublisherKit::AnalyticsCustom("regNotifyLanuch", nullptr);
    PublisherKit::AnalyticsCustom("regNotifyLanuch");
    auto e = PublisherKit::ReadEvents();
    ASSERT_EQ(e.size(), 7u);
    EXPECT_EQ(e[0]["event"], "LevelComplete");
    // An empty value is written as null and its key kept. Typed arguments go under "args", a
    // caller's map under "params".
    EXPECT_EQ(e[0]["args"].dump(), R"({"level":3,"score":null})");
    EXPECT_EQ(e[1]["params"].dump(), R"({"level":4})");
    EXPECT_EQ(e[2]["args"].dump(), R"({"placement":"shop","level":2})");
    EXPECT_EQ(e[3]["args"]["transactions"][0]["amount"], -50);
    EXPECT_EQ(e[4]["name"], "ShowMoreGame");
    EXPECT_EQ(e[4]["params"].dump(), R"({"Name":"Puzzle"})");
    EXPECT_TRUE(e[5]["params"].is_null()) << "an absent map is kept as absent";
    EXPECT_FALSE(e[6].contains("params")) << "the name-only form has no map at all";
}

TEST_F(KitTest, InvalidUtf8IsReplacedNotThrown) {
    PublisherKit::ContentUnlocked("bad\xFF\xFE", 1);
    auto e = PublisherKit::ReadEvents();
    ASSERT_EQ(e.size(), 1u);
    // Each of the two bad bytes becomes one U+FFFD, which is the three bytes EF BF BD in UTF-8.
    EXPECT_EQ(e[0]["args"]["contentName"], "bad\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST_F(KitTest, AnUnwritableFolderLosesTheEventWithOneWarning) {
    // A plain file where the data folder should be: nothing can be created below it.
    const std::string blocked = dataDir + "/blocked";
    std::ofstream(blocked) << "x";
    Paths::SetDataDir(blocked);
    LogCapture logs;
    EXPECT_FALSE(EngineAnalytics::CustomEvent("a"));
    EXPECT_FALSE(EngineAnalytics::CustomEvent("b"));
    // Both calls report the loss by returning false, but the second adds no further warning to the
    // log.
    EXPECT_EQ(logs.Count(LogLevel::Warning), 1);
    EXPECT_TRUE(logs.Contains(LogLevel::Warning, "engine_analytics.jsonl"));
    // The data folder is shared static state, so the fixture's own is put back before TearDown
    // runs.
    Paths::SetDataDir(dataDir);
}

TEST_F(KitTest, EngineAnalyticsRecordsNameAndOptionalMap) {
    EXPECT_TRUE(EngineAnalytics::CustomEvent("regNotifyResult", ParamMap{{"result", true}}));
    EXPECT_TRUE(EngineAnalytics::CustomEvent("regNotifyLanuch"));
    LogCapture logs;
    // An event with an empty name is refused and leaves no line, so two events are read back.
    EXPECT_FALSE(EngineAnalytics::CustomEvent(""));
    EXPECT_TRUE(logs.Contains(LogLevel::Warning, "without a name"));
    auto e = EngineAnalytics::ReadEvents();
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0]["event"], "regNotifyResult");
    EXPECT_EQ(e[0]["params"].dump(), R"({"result":true})");
    EXPECT_FALSE(e[1].contains("params"));
}

TEST_F(KitTest, ATornLastLineIsSkippedWhenReading) {
    EngineAnalytics::CustomEvent("whole");
    // The fragment has no closing quote, brace or newline, as if the write had stopped halfway.
    std::ofstream(EngineAnalytics::EventFilePath(), std::ios::app) << "{\"event\":\"tor";
    auto e = EngineAnalytics::ReadEvents();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0]["event"], "whole");
}

TEST_F(KitTest, AnEventAfterATornLastLineIsStillRecorded) {
    // A crash mid-write leaves a line without its end; the next event must not be glued onto it.
    PublisherKit::AnalyticsCustom("before");
    std::ofstream(PublisherKit::EventFilePath(), std::ios::app) << "{\"event\":\"tor";
    PublisherKit::AnalyticsCustom("after");
    auto e = PublisherKit::ReadEvents();
    // If "after" were glued onto the fragment, the two would form one unreadable line and only
    // "before" would come back.
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0]["name"], "before");
    EXPECT_EQ(e[1]["name"], "after");
}

TEST_F(KitTest, TheEventsLogIsRotatedAtItsCapAndTheLastFewFilesKept) {
    // Events of about 10 KB each: the cap is passed every hundred or so.
    const std::string pad(10000, 'p');
    const std::string file = PublisherKit::EventFilePath();
    // At about a hundred events a file this fills some six files, enough to push the oldest events
    // out.
    const int total = 600;
    for (int i = 0; i < total; ++i) {
        ParamMap params;
        params.Set("i", i);
        params.Set("pad", pad);
        PublisherKit::AnalyticsCustom("Big", &params);
        // Checked after each event, so the rotation has to come before the write that would pass
        // the cap, not after it. ASSERT stops at the first breach instead of repeating it for the
        // remaining events.
        ASSERT_LE(std::filesystem::file_size(file), detail::kJsonLinesMaxBytes) << "event " << i;
    }
    for (int n = 1; n <= detail::kJsonLinesKeptFiles; ++n)
        EXPECT_TRUE(std::filesystem::exists(file + "." + std::to_string(n))) << n;
    // The file beyond the last kept number must not exist: a rotation discards the oldest one.
    EXPECT_FALSE(std::filesystem::exists(file + "." + std::to_string(detail::kJsonLinesKeptFiles + 1)));
    std::uintmax_t bytes = 0;
    // rfind(name, 0) == 0 tests for a prefix, so the current file and its numbered ones are all
    // counted. That is why the bound is one file more than the number kept.
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(file).parent_path()))
        if (entry.path().filename().string().rfind(PublisherKit::kFileName, 0) == 0) bytes += entry.file_size();
    EXPECT_LE(bytes, (detail::kJsonLinesKeptFiles + 1) * detail::kJsonLinesMaxBytes) << "the log is bounded";

    // Reading gives the kept events oldest first, ending with the newest, none torn or repeated.
    auto e = PublisherKit::ReadEvents();
    // The current file alone holds about a hundred events, so more than 300 proves that the
    // rotated files are read too.
    ASSERT_GT(e.size(), 300u);
    ASSERT_LT(e.size(), static_cast<size_t>(total));
    // Which event is the oldest kept depends on where the rotations fell, so the run is checked
    // relative to it: each index must be one more than the last.
    const int first = e.front()["params"]["i"].get<int>();
    for (size_t k = 0; k < e.size(); ++k) EXPECT_EQ(e[k]["params"]["i"].get<int>(), first + static_cast<int>(k));
    EXPECT_EQ(e.back()["params"]["i"].get<int>(), total - 1);
}

}  // namespace
