// A whole match on the real scene: the guide by drags, the countdown and its ticks, the end, reloads.
#include <gmock/gmock.h>

#include <fstream>

#include "MatchSceneSupport.h"
#include "match/ConfigManager.h"
#include "match/LevelTemplate.h"
#include "platform/anim/Animator.h"
#include "platform/ui/Text.h"

using namespace eng;
using ::testing::ElementsAre;

// Tests here share one path: load the match, get past the guide by drags or by calling
// OnGuideSetDone, then wait with RunUntil for the state they need. Several then call the scene's
// OnSetDone themselves, so scores do not depend on picking parts. The fixture adds a replaceable
// level table, which is why TearDown is extended.
class MatchFlowTest : public test::MatchSceneTest {
protected:
    void TearDown() override {
        MatchSceneTest::TearDown();
        ConfigManager::Unload();  // back to the shipped tables
    }
    /// Replaces the level table (before the match manager reads it). Records: "key:moulds:time".
    static void UseLevels(const std::vector<std::tuple<std::string, std::string, int>>& levels) {
        // Initialize comes first, then the level rows are replaced. {"1", "car_a", 30} becomes
        // "1%^%car_a%^%30%^%%^%0%^%": an empty field, a 0 and another empty field follow the time,
        // and "%-%" stands between records but not before the first.
        ConfigManager::Initialize();
        std::string csv;
        for (const auto& [key, moulds, time] : levels)
            csv += (csv.empty() ? "" : "%-%") + key + "%^%" + moulds + "%^%" + std::to_string(time) + "%^%%^%0%^%";
        LevelTemplate::SetSerializeCsv(csv);
    }
    /// Runs frames until `done` holds; false after `limit` seconds.
    bool RunUntil(const std::function<bool()>& done, double limit) {
        // The condition is tested before a frame is run, so one that already holds costs no frame.
        // The last test after the loop catches one that comes true in the final frame. The limit
        // counts steps of 1/60 s.
        for (double t = 0; t < limit; t += 1.0 / 60.0) {
            if (done()) return true;
            Frames(1);
        }
        return done();
    }
    // Needs a loaded match: neither the scene nor its HUD is checked for null here.
    std::string TimeShown() { return Scene()->inGameUI->timeText->text(); }
};

TEST_F(MatchFlowTest, TheGuideFilledByDragsStartsTheCountdownThreeSecondsLater) {
    LoadMatchAndSettle();
    // -1 marks "not filled yet"; game time cannot be negative, so the assertion after the drags
    // tells whether the callback ran.
    double guideDone = -1;
    Table(0)->onGuideSetDone.Add([&] { guideDone = Time::timeAsDouble(); });
    PlayGuide();
    ASSERT_GE(guideDone, 0) << "the guide mould was not filled by the drags";
    EXPECT_EQ(Manager()->curGameState, GameState::Papare);
    EXPECT_TRUE(Scene()->inGameUI->_animator->IsInState("GameUI@StartGame"));
    ASSERT_TRUE(RunUntil([&] { return Manager()->curGameState == GameState::Play; }, 5.0));
    // Two frames of slack (about 0.033 s), because the state is looked at between frames and not
    // at the moment it changes.
    EXPECT_NEAR(Time::timeAsDouble() - guideDone, 3.0, 2.0 / 60.0);
    GameScene* s = Scene();
    EXPECT_EQ(Manager()->curLevelTem, LevelTemplate::Lis().front());
    // Play has just begun, so no tick may have been taken off the level's time yet.
    EXPECT_EQ(s->_timeCount, Manager()->curLevelTem->time);
    EXPECT_EQ(TimeShown(), std::to_string(Manager()->curLevelTem->time));
    EXPECT_FALSE(s->startCameraGo->activeSelf());
    EXPECT_TRUE(s->gameCameraGo->activeSelf());
    EXPECT_EQ(Camera::main(), s->gameCameraGo->GetComponent<Camera>());
    for (int g = 0; g < 3; ++g) {
        EXPECT_FALSE(Table(g)->_inGuideTable);
        EXPECT_EQ(Mould(g)->mouldTemplate->key, "duck_a") << "every table takes the level's first mould";
    }
    EXPECT_TRUE(Npc(1)->enableAI() && Npc(2)->enableAI());
    EXPECT_TRUE(s->scoreDic.Entries().empty()) << "the guide scores nothing";
    // The flow's own lines; each part landing in the guide mould has a "set:" line of its own in between.
    std::vector<std::string> lines;
    // The number of "set:" lines depends on the guide mould's parts. Without them the flow's lines
    // have fixed places, which the indexes 1 and 2 below rely on.
    for (const auto& l : MatchTranscript::Lines())
        if (l.find(" set: ") == std::string::npos) lines.push_back(l);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_NE(lines[1].find("guide: done"), std::string::npos);
    EXPECT_NE(lines[2].find("countdown: start, level 1"), std::string::npos);
}

TEST_F(MatchFlowTest, EachTickTakesAtLeastOneSecondAndNothingCarriesOver) {
    // Thirty seconds is far more than the longest case uses, so the level cannot end while ticks
    // are being counted.
    UseLevels({{"1", "car_a", 30}});
    struct Case {
        const char* name;
        std::vector<double> frames;
        int ticks;
        float rawAfter;
    };
    // A tick sets the raw time to zero instead of subtracting a second. Three frames of 0.6 s give
    // 0.6, then 1.2 (tick, back to 0), then 0.6. One frame of 2.5 s gives a single tick and no
    // remainder.
    const std::vector<Case> cases = {
        {"one long frame", {1.4}, 1, 0.0f},
        {"two half seconds", {0.5, 0.5}, 1, 0.0f},
        {"three frames of 0.6 s", {0.6, 0.6, 0.6}, 1, 0.6f},
        {"a frame of 2.5 s", {2.5}, 1, 0.0f},
        {"just short of a second", {0.45, 0.45}, 0, 0.9f},
        {"two ticks", {0.7, 0.7, 0.7, 0.7}, 2, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World::Get().Reset();
        GameManager::ResetState();
        LoadMatch();
        // Called directly in place of the drags; the three-second countdown still has to run,
        // hence the wait of up to four seconds.
        Scene()->OnGuideSetDone();
        ASSERT_TRUE(RunUntil([&] { return Manager()->curGameState == GameState::Play; }, 4.0));
        Frames(1);
        GameScene* s = Scene();
        // Drops what the frames since the start of Play have gathered, so the sums in the table
        // begin at zero.
        s->_rawTime = 0.0f;
        const int before = s->_timeCount;
        // The engine caps a frame at 1/3 s of unscaled time; the time scale makes the long game-time frames.
        for (double dt : c.frames) {
            // The unscaled step is 1/3 s, so a scale of dt * 3 yields dt of game time: for 2.5 the
            // scale is 7.5, and 7.5 / 3 = 2.5. The check on deltaTime confirms that the frame
            // really had that length.
            Time::SetTimeScale(static_cast<float>(dt * 3.0));
            World::Get().Tick(1.0 / 3.0, 1.0 / 3.0);
            EXPECT_NEAR(Time::deltaTime(), dt, 1e-5);
        }
        // Back to normal speed before the next case loads its match and waits for the countdown.
        Time::SetTimeScale(1.0f);
        EXPECT_EQ(before - s->_timeCount, c.ticks);
        EXPECT_NEAR(s->_rawTime, c.rawAfter, 1e-4);
        EXPECT_EQ(TimeShown(), std::to_string(s->_timeCount));
    }
}

TEST_F(MatchFlowTest, AShortLevelEndsOnTheTickThatShowsZeroWithTheResultsLaidOut) {
    UseLevels({{"1", "duck_a,tree_a", 3}});
    LoadMatchAndSettle();
    std::vector<std::pair<std::string, double>> shown;
    // Installed before the guide is played, so the text shown ahead of the countdown is recorded
    // too. A text is stored when it differs from the last one, along with the time it appeared.
    int hook = World::Get().AddFrameHook(FramePhase::LateUpdate, [&] {
        if (!Scene() || !Scene()->inGameUI) return;
        const std::string t = Scene()->inGameUI->timeText->text();
        if (shown.empty() || shown.back().first != t) shown.emplace_back(t, Time::timeAsDouble());
    });
    PlayGuide();
    ASSERT_TRUE(RunUntil([&] { return Manager()->curGameState == GameState::Play; }, 5.0));
    // A completion by the player and by opponent B, in that order, so the results have two groups.
    Scene()->OnSetDone(true, 0);
    // B scores after the player but more often (2 against 1), so ranking by score and ranking by
    // first completion would give different podiums.
    Scene()->OnSetDone(true, 2);
    Scene()->OnSetDone(true, 2);
    ASSERT_TRUE(RunUntil([&] { return Manager()->curGameState == GameState::End; }, 5.0));
    // From here on `shown` stays as the match left it, and the frames run further down cannot add
    // to it.
    World::Get().RemoveFrameHook(hook);
    std::vector<std::string> values;
    for (auto& [t, at] : shown) values.push_back(t);
    EXPECT_THAT(values, ElementsAre("--", "3", "2", "1", "0"));
    // Starts at 2 because the step from "--" to "3" is the guide and the countdown, not a tick.
    // The gaps measured are 3 to 2, 2 to 1 and 1 to 0.
    for (std::size_t i = 2; i < shown.size(); ++i)
        EXPECT_GE(shown[i].second - shown[i - 1].second, 1.0 - 1e-6) << "each tick lasts at least a second";
    GameScene* s = Scene();
    EXPECT_FALSE(Npc(1)->enableAI() || Npc(2)->enableAI());
    EXPECT_FALSE(s->inGameUI->gameObject()->activeSelf());
    EXPECT_FALSE(s->gameCameraGo->activeSelf());
    EXPECT_TRUE(s->finishCameraGo->activeSelf());
    EXPECT_TRUE(s->finishUI->gameObject()->activeSelf());
    EXPECT_FALSE(s->_updateTime);
    // Ranked: opponent B (2) first, the player second.
    FinishUI* ui = s->finishUI.Get();
    // The titles belong to the player's place: the player came second, so "2" is shown and "1"
    // stays hidden although B won.
    EXPECT_TRUE(ui->rankTitleTrans->Find("2")->gameObject()->activeSelf());
    EXPECT_FALSE(ui->rankTitleTrans->Find("1")->gameObject()->activeSelf());
    EXPECT_EQ(ui->stairRootTrans->Find("1")->childCount(), 2) << "the step and B's figure";
    EXPECT_EQ(ui->stairRootTrans->Find("3")->childCount(), 2) << "opponent A completed nothing: third with 0";
    // The character list goes by group, not by rank: index 1 is opponent A, 2 is the winner B, 0
    // is the player.
    EXPECT_TRUE(s->roleAnimatorList[1]->IsInState("Fail"));
    EXPECT_TRUE(s->roleAnimatorList[2]->IsInState("Victory"));
    EXPECT_TRUE(s->roleAnimatorList[0]->IsInState("Fail"));
    // More frames after the end must not move the match out of the End state.
    Frames(3);
    EXPECT_EQ(Manager()->curGameState, GameState::End);
    const std::string text = MatchTranscript::Text();
    EXPECT_NE(text.find("ranking: 1. opponent B 2, 2. player 1, 3. opponent A 0"), std::string::npos) << text;

    // A mould completed after the end still counts in the dictionary and on the hidden HUD, not on the podium.
    s->OnSetDone(true, 1);
    EXPECT_EQ(s->scoreDic.Get(1), 1);
    EXPECT_EQ(s->inGameUI->scoreTextList[1]->text(), "1");
    EXPECT_EQ(ui->stairRootTrans->Find("3")->childCount(), 2);
}

TEST_F(MatchFlowTest, ScoresKeepTheOrderOfFirstScoringAndWrongPartsCostNothing) {
    LoadMatch();
    GameScene* s = Scene();
    std::vector<std::string> before;
    // State names are kept from before the wrong part, so "no cheer" is tested against whatever
    // each character was doing.
    for (auto& a : s->roleAnimatorList) before.push_back(a->GetCurrentStateName());
    s->OnSetDone(false, 1);
    EXPECT_TRUE(s->scoreDic.Entries().empty());
    for (std::size_t g = 0; g < 3; ++g)
        EXPECT_EQ(s->roleAnimatorList[g]->GetCurrentStateName(), before[g]) << "no cheer";
    s->OnSetDone(true, 2);
    s->OnSetDone(true, 0);
    s->OnSetDone(true, 2);
    // Group 2 scored first and keeps the front place when it scores again; its count goes up to 2
    // in the same entry instead of a new one being added.
    EXPECT_THAT(s->scoreDic.Entries(), ElementsAre(std::pair{2, 2}, std::pair{0, 1}));
    EXPECT_FALSE(s->scoreDic.ContainsKey(1)) << "a group that completed nothing has no entry";
    const std::string cheer = s->roleAnimatorList[2]->GetCurrentStateName();
    EXPECT_TRUE(cheer == "Right1" || cheer == "Right2") << cheer;
    // Both cheers come up over a few completions.
    std::set<std::string> cheers;
    // With an even choice between two cheers, forty completions would miss one of them about once
    // in 2^39 runs.
    for (int i = 0; i < 40; ++i) {
        s->OnSetDone(true, 0);
        cheers.insert(s->roleAnimatorList[0]->GetCurrentStateName());
    }
    EXPECT_EQ(cheers, (std::set<std::string>{"Right1", "Right2"}));
}

TEST_F(MatchFlowTest, TheLevelRecordFollowsTheCycledLevelAndAnalyticsTheUnboundedOne) {
    UseLevels({{"1", "car_a", 2}, {"2", "boat_a", 2}, {"3", "fish_a", 2}});
    struct Case {
        int level;
        const char* record;
    };
    // Three records are cycled: level 4 wraps to (4 - 1) % 3 + 1 = 1, and level 15 to 14 % 3 + 1 =
    // 3.
    for (const Case& c : {Case{1, "1"}, Case{2, "2"}, Case{4, "1"}, Case{15, "3"}}) {
        SCOPED_TRACE(c.level);
        World::Get().Reset();
        GameManager::ResetState();
        // Events of the previous case must go, or its LevelComplete could be taken for this one's.
        std::remove((dataDir + "/publisher_kit_events.jsonl").c_str());
        // Stored ahead of LoadMatch, since the new manager has to find the level when the match
        // starts.
        StoredSettings::SetInt("CurLevel", c.level);
        LoadMatch();
        Scene()->OnGuideSetDone();
        ASSERT_TRUE(RunUntil([&] { return Manager()->curGameState == GameState::Play; }, 4.0));
        EXPECT_EQ(Manager()->curLevelTem->key, c.record);
        Scene()->OnSetDone(true, 0);
        ASSERT_TRUE(RunUntil([&] { return Manager()->curGameState == GameState::End; }, 4.0));
        std::ifstream in(dataDir + "/publisher_kit_events.jsonl");
        std::string line, found;
        while (std::getline(in, line))
            if (line.find("\"LevelComplete\"") != std::string::npos) found = line;
        // Exceptions are off: if no event was found, the empty string parses to a discarded value
        // and the next assertion reports it instead of a throw.
        auto j = nlohmann::json::parse(found, nullptr, false);
        ASSERT_FALSE(j.is_discarded()) << "no LevelComplete was sent";
        EXPECT_EQ(j["args"]["level"], c.level) << "the level number as stored, not the cycled one";
        EXPECT_EQ(Manager()->curLevel, c.level);
    }
}

TEST_F(MatchFlowTest, F5ReloadsTheMatchInAnyStateAndKeepsTheLevel) {
    StoredSettings::SetInt("CurLevel", 3);
    LoadMatch();
    // The instance id tells the reloaded scene object from the old one, which exists until the
    // switch happens.
    const std::uint64_t first = Scene()->GetInstanceID();
    // Gives the old match a score and, below, a running countdown, so the checks after the reload
    // have something that must be gone.
    Scene()->OnSetDone(true, 1);
    Scene()->OnGuideSetDone();
    ASSERT_TRUE(RunUntil([&] { return Manager()->curGameState == GameState::Play; }, 4.0));
    Input::FeedKeyDown(KeyCode::F5);
    Frames(1);
    Input::FeedKeyUp(KeyCode::F5);
    EXPECT_TRUE(LoadingScene::Loading);
    ASSERT_TRUE(RunUntil([&] { return Scene() && Scene()->GetInstanceID() != first; }, 3.0));
    Frames(2);
    EXPECT_EQ(Manager()->curLevel, 3);
    EXPECT_EQ(Manager()->curGameState, GameState::Papare) << "the new match starts with the guide";
    EXPECT_TRUE(Scene()->scoreDic.Entries().empty());
    EXPECT_TRUE(Table(0)->_inGuideTable);
    // The overlay may outlast the arrival of the new scene, so its end is awaited separately.
    ASSERT_TRUE(RunUntil([] { return !LoadingScene::Loading; }, 2.0));
}

TEST_F(MatchFlowTest, OpenedFirstWithoutAnApplicationTheMatchSceneIsEnteredAgainThroughTheOverlay) {
    // The fixture turns the start-up scene off; this test is about what happens with it on.
    GameApplication::StartupScene = "GameScene";
    std::vector<std::string> loaded;
    // Listening begins before the load, so the first entry of the match scene is part of the
    // recorded order.
    SceneManager::sceneLoaded().Add([&](eng::Scene sc, LoadSceneMode) { loaded.push_back(sc.name); });
    EXPECT_EQ(GameObject::Find("__zebapplication__"), nullptr);
    LoadMatch();
    EXPECT_NE(GameObject::Find("__zebapplication__"), nullptr) << "the match scene's first frame makes it";
    EXPECT_TRUE(LoadingScene::Loading);
    EXPECT_EQ(LoadingScene::NextScene, "GameScene");
    const std::uint64_t first = Scene()->GetInstanceID();
    // A new scene object alone is not enough: the overlay must have finished as well before the
    // list of loaded scenes is compared.
    ASSERT_TRUE(RunUntil([&] { return Scene() && Scene()->GetInstanceID() != first && !LoadingScene::Loading; }, 4.0));
    EXPECT_THAT(loaded, ElementsAre("GameScene", "LoadingScene", "LoadingBlankScene", "GameScene"));
    Frames(2);
    EXPECT_EQ(Manager()->curGameState, GameState::Papare);
    EXPECT_TRUE(Table(0)->_inGuideTable);
    EXPECT_EQ(Mould(0)->mouldTemplate, Manager()->firstGuideMouldTemp);
    // One GameScene left means that the first match went away and does not run beside the second.
    EXPECT_EQ(FindObjectsOfType<GameScene>().size(), 1u);
}
