// The computer opponents on the real match scene: their pace, their choice of parts, when they act at all.
#include <gmock/gmock.h>

#include <initializer_list>
#include <utility>

#include "MatchSceneSupport.h"

using namespace eng;

// Runs the loaded match scene and turns what each opponent's table does into lists of time stamps,
// which the cases compare with the moment play began. Moves are found by a per-frame hook that
// watches the table's busy flag, while finished moulds and wrong placements arrive through the
// table's own event. A case sets the opponents' fields, calls StartCountdown, lets time pass and
// then reads the lists by group number.
class NpcAITest : public test::MatchSceneTest {
protected:
    void SetUp() override {
        MatchSceneTest::SetUp();
        LoadMatch();
        for (int g : {1, 2}) {
            // The scene's per-level strength would overwrite the values a case sets.
            Table(g)->GetComponent<NpcAILevelTuning>()->applied = true;
            // The flag picks the list. True reports a finished mould rather than a single correct
            // part, so eight right moves in the pace case give only three completions.
            Table(g)->onSetDone.Add(
                [this, g](bool ok, std::int32_t) { (ok ? completions : wrongs)[g].push_back(Now()); });
        }
        // A move counts on the frame where inSetting turns from false to true, so a table that
        // stays busy for many frames adds one entry. The flag must drop for at least one frame
        // between two moves for both to count.
        hook = World::Get().AddFrameHook(FramePhase::LateUpdate, [this] {
            for (int g : {1, 2}) {
                const bool busy = Table(g)->inSetting;
                if (busy && !wasSetting[g]) moves[g].push_back(Now());
                wasSetting[g] = busy;
            }
        });
    }
    void TearDown() override {
        // The hook captures this fixture, so it has to go before the fixture does.
        World::Get().RemoveFrameHook(hook);
        MatchSceneTest::TearDown();
    }
    /// Starts the countdown the way the guide's completion does; returns its start time.
    double StartCountdown() {
        // Stepping one frame at a time puts the returned time within a frame of the change to
        // Play, which is the zero point of the expected times.
        Scene()->OnGuideSetDone();
        while (Manager()->curGameState != GameState::Play) Frames(1);
        return Now();
    }
    static double Now() { return Time::timeAsDouble(); }

    int hook = 0;
    // Slots are indexed by group number. The opponents are 1 and 2, so slot 0 stays unused.
    bool wasSetting[3] = {false, false, false};
    std::vector<double> moves[3], completions[3], wrongs[3];
};

TEST_F(NpcAITest, AnOpponentThatAlwaysChoosesRightCompletesMouldsAtItsPace) {
    Npc(1)->chooseRightProb = 1.0f;
    Npc(1)->chooseInterval = 2.0f;
    Npc(2)->chooseRightProb = 1.0f;
    Npc(2)->chooseInterval = 50.0f;  // B waits through the whole case
    const double t0 = StartCountdown();
    ASSERT_EQ(Manager()->curLevelTem->mouldPrefab, "duck_a,tree_a,house_a") << "the shipped first level";
    // The window closes after the third completion at 27.7 s and before the next move could start
    // at 31.7 s, so the exact counts below are stable.
    Seconds(29.0);
    // Set-up 0.5 s, then a move every 2.0 s of idle time plus 0.9 s of moving; duck_a lacks 2 parts,
    // tree_a and house_a 3 each; a full mould is cleared 1.5 s later and the next one set up.
    const std::vector<double> expectedMoves = {2.5, 5.4, 10.3, 13.2, 16.1, 21.0, 23.9, 26.8};
    // A mould is done 0.9 s after its last move: 5.4 + 0.9 = 6.3. Clearing, set-up and one wait
    // then take 1.5 + 0.5 + 2.0 s, which puts the next move at 10.3.
    const std::vector<double> expectedDone = {6.3, 17.0, 27.7};
    ASSERT_EQ(moves[1].size(), expectedMoves.size());
    for (std::size_t i = 0; i < expectedMoves.size(); ++i)
        EXPECT_NEAR(moves[1][i] - t0, expectedMoves[i], 0.06) << "move " << i;
    ASSERT_EQ(completions[1].size(), expectedDone.size());
    for (std::size_t i = 0; i < expectedDone.size(); ++i)
        EXPECT_NEAR(completions[1][i] - t0, expectedDone[i], 0.1) << "mould " << i;
    EXPECT_TRUE(wrongs[1].empty());
    EXPECT_TRUE(moves[2].empty());
    EXPECT_EQ(Scene()->scoreDic.Get(1), 3);
}

TEST_F(NpcAITest, AnOpponentThatNeverChoosesRightOnlyShakesItsMould) {
    Npc(1)->chooseRightProb = 0.0f;
    Npc(1)->chooseInterval = 2.0f;
    Npc(2)->SetEnableAI(false);
    const double t0 = StartCountdown();
    // Repeated after the countdown so that B is off during play whatever the start of the match
    // did to the flag.
    Npc(2)->SetEnableAI(false);
    Seconds(13.0);
    // A wrong move keeps the table busy 1.2 s: moves at 2.5, 5.7, 8.9, 12.1 s.
    ASSERT_EQ(moves[1].size(), 4u);
    EXPECT_NEAR(moves[1][3] - t0, 12.1, 0.08);
    // The fourth move starts at 12.1 s and keeps the table busy until 13.3 s, yet its result is
    // already in at 13.0 s: the event comes before the table is free again.
    EXPECT_EQ(wrongs[1].size(), 4u) << "every move is a wrong part";
    EXPECT_TRUE(completions[1].empty());
    EXPECT_FALSE(Mould(1)->list_rightPrefabName.empty());
    EXPECT_TRUE(moves[2].empty());
    for (auto& r : Pool(1)->list_other_part) EXPECT_TRUE(r) << "parts tried and returned stay on the table";
}

TEST_F(NpcAITest, OpponentsActOnlyInPlayAndTheirWaitRestartsWhileTheTableIsBusy) {
    Npc(1)->chooseInterval = 0.5f;
    Npc(1)->SetEnableAI(true);
    Seconds(4.0);
    EXPECT_TRUE(moves[1].empty()) << "never during the guide (Papare), even when enabled";
    // The wait does not build up during the guide either, so no opponent enters play with a move
    // already due.
    EXPECT_FLOAT_EQ(Npc(1)->_waitTime, 0.0f);

    StartCountdown();
    Npc(1)->chooseInterval = 0.5f;
    int busyFrames = 0;
    for (int f = 0; f < 240; ++f) {
        Frames(1);
        // Holding the wait at zero while the table is busy is what makes the pace a full interval
        // of idle time plus the length of the move.
        if (Table(1)->inSetting || Table(1)->inInit) {
            ++busyFrames;
            EXPECT_FLOAT_EQ(Npc(1)->_waitTime, 0.0f) << "frame " << f;
        }
    }
    // Without enough busy frames the check inside the loop would hardly have run and would prove
    // nothing.
    EXPECT_GT(busyFrames, 30);
    ASSERT_FALSE(moves[1].empty());

    // Only the state changes here. The AI stays enabled, so the silence that follows is due to the
    // state alone.
    Manager()->curGameState = GameState::End;
    Seconds(2.0);  // let a move under way finish
    const std::size_t before = moves[1].size();
    Seconds(4.0);
    EXPECT_EQ(moves[1].size(), before) << "never once the match has ended, even when enabled";
    EXPECT_TRUE(Npc(1)->enableAI());
}

// With a draw in [0, 1), the test "draw < probability" holds for every draw at 1.0 and for none at
// 0.0, which the two cases with fixed outcomes depend on.
TEST_F(NpcAITest, TheDrawIsBelowOneSoCertaintyAndImpossibilityHold) {
    for (int i = 0; i < 20000; ++i) {
        const float r = NpcAI::DrawUnit();
        ASSERT_GE(r, 0.0f);
        ASSERT_LT(r, 1.0f);
    }
}

TEST_F(NpcAITest, StrengthByLevelComesFromTheScene) {
    NpcAILevelTuning tuning;
    tuning.steps = {{1, 0.6f, 2.5f}, {5, 0.7f, 1.9f}, {13, 0.9f, 1.0f}};
    struct Case {
        int level;
        float prob;
        float interval;
    };
    // The step with the highest fromLevel not above the level applies, so 4 still uses the step
    // from 1 and 400 the one from 13. Level 0 lies below every step and falls back to the first.
    for (const Case& c : {Case{1, 0.6f, 2.5f}, Case{4, 0.6f, 2.5f}, Case{5, 0.7f, 1.9f}, Case{12, 0.7f, 1.9f},
                          Case{13, 0.9f, 1.0f}, Case{400, 0.9f, 1.0f}, Case{0, 0.6f, 2.5f}}) {
        SCOPED_TRACE(c.level);
        const auto* s = tuning.StepFor(c.level);
        ASSERT_NE(s, nullptr);
        EXPECT_FLOAT_EQ(s->chooseRightProb, c.prob);
        EXPECT_FLOAT_EQ(s->chooseInterval, c.interval);
    }
    // With no steps there is nothing to fall back to, so callers must be ready for null.
    EXPECT_EQ(NpcAILevelTuning().StepFor(3), nullptr);
    // With a cycle of 12 from level 13, levels of the third turn on use the steps of the second.
    tuning.cycleFrom = 13;
    tuning.cycleLength = 12;
    // From level 13 on the result is 13 + (level - 13) % 12. For 400 that is 387 % 12 = 3, giving
    // 16; levels before 13 stay as they are.
    for (auto [level, tuned] : {std::pair{1, 1}, {12, 12}, {13, 13}, {24, 24}, {25, 13}, {26, 14}, {37, 13}, {400, 16}})
        EXPECT_EQ(tuning.TunedLevel(level), tuned) << level;
}

TEST_F(NpcAITest, TuningStepsOutsideTheirRangesAreRefusedByName) {
    const nlohmann::json good = {{"fromLevel", 1}, {"chooseRightProb", 0.6}, {"chooseInterval", 2.5}};
    for (const auto& [key, value] : std::initializer_list<std::pair<const char*, nlohmann::json>>{
             {"fromLevel", 0}, {"chooseRightProb", 1.5}, {"chooseRightProb", -0.1}, {"chooseInterval", 0.0},
             {"chooseInterval", -2.0}}) {
        SCOPED_TRACE(std::string(key) + "=" + value.dump());
        nlohmann::json bad = good;
        bad[key] = value;
        NpcAILevelTuning tuning;
        eng::LoadContext ctx("scene.json", nullptr);
        tuning.Deserialize({{"steps", {good, bad}}}, ctx);
        EXPECT_TRUE(ctx.Failed());
        ASSERT_EQ(tuning.steps.size(), 1u) << "the good step stays, the bad one is dropped";
        EXPECT_FLOAT_EQ(tuning.steps[0].chooseInterval, 2.5f);
    }
    // The same good step on its own loads without failure, so the failures above come from the
    // changed value.
    NpcAILevelTuning tuning;
    eng::LoadContext ctx("scene.json", nullptr);
    tuning.Deserialize({{"steps", {good}}}, ctx);
    EXPECT_FALSE(ctx.Failed());
}

// Kept apart from NpcAITest, whose SetUp marks the tuning as applied and would keep the scene's
// strengths from reaching the opponents.
class NpcAISceneTuningTest : public test::MatchSceneTest {};

TEST_F(NpcAISceneTuningTest, TheShippedOpponentsAreSlowAndErrorProneEarlyAndQuickLater) {
    struct Case {
        int level;
        float probA, intervalA, probB, intervalB;
    };
    // Level 25 is in the level table's third turn: it plays like level 13.
    for (const Case& c : {Case{1, 0.6f, 2.5f, 0.55f, 2.7f}, Case{13, 0.9f, 1.1f, 0.88f, 1.21f},
                          Case{25, 0.9f, 1.1f, 0.88f, 1.21f}}) {
        SCOPED_TRACE(c.level);
        World::Get().Reset();
        GameManager::ResetState();
        // The level is stored before LoadMatch so that the match, and with it the tuning, starts
        // from it.
        StoredSettings::SetInt("CurLevel", c.level);
        LoadMatch();
        Scene()->OnGuideSetDone();
        Seconds(3.2);
        ASSERT_EQ(Manager()->curGameState, GameState::Play);
        EXPECT_FLOAT_EQ(Npc(1)->chooseRightProb, c.probA);
        EXPECT_FLOAT_EQ(Npc(1)->chooseInterval, c.intervalA);
        EXPECT_FLOAT_EQ(Npc(2)->chooseRightProb, c.probB);
        EXPECT_FLOAT_EQ(Npc(2)->chooseInterval, c.intervalB);
        EXPECT_TRUE(Npc(1)->enableAI());
    }
}
