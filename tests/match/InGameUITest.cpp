// The match HUD of the real scene: time and score labels, the last seconds' warning, the start animation.
#include <gmock/gmock.h>

#include "MatchSceneSupport.h"
#include "SourceDirs.h"

#include <fstream>
#include <sstream>

#include "match/StringTemplate.h"
#include "platform/anim/Animator.h"
#include "platform/ui/Text.h"
#include "toolkit/BrindleUtils.h"

using namespace eng;

namespace {
// Read in binary so that line ends and multi-byte characters arrive as stored. A file that cannot
// be opened gives an empty string.
std::string ReadAsset(const std::string& rel) {
    std::ifstream in(std::string(MR_SOURCE_ASSETS_DIR) + "/" + rel, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}
}  // namespace

// Runs the HUD inside the loaded match scene, partly by calling its update methods directly and
// partly through the match flow, from OnGuideSetDone over the 3 s wait to Play, and from a table's
// report to the score label. Each test starts with a freshly loaded scene whose guide is still
// open. The asserts in SetUp matter to the tests, which use the HUD and its three labels
// unchecked: a fatal failure there keeps the test body from running.
class InGameUITest : public test::MatchSceneTest {
protected:
    void SetUp() override {
        MatchSceneTest::SetUp();
        LoadMatch();
        hud = Scene()->inGameUI.Get();
        ASSERT_NE(hud, nullptr);
        ASSERT_EQ(hud->scoreTextList.size(), 3u);
    }
    std::vector<std::string> Scores() const {
        std::vector<std::string> out;
        for (auto& t : hud->scoreTextList) out.push_back(t ? t->text() : "<none>");
        return out;
    }
    InGameUI* hud = nullptr;
};

TEST_F(InGameUITest, ScoreLabelsStartAtZeroAndFollowTheirGroupOnly) {
    EXPECT_EQ(Scores(), (std::vector<std::string>{"0", "0", "0"}));
    hud->UpdateScoreText(2, 7);
    hud->UpdateScoreText(0, 12);
    // Group numbers index the labels from 0, so group 2 changes the third one and group 1 keeps
    // its "0".
    EXPECT_EQ(Scores(), (std::vector<std::string>{"12", "0", "7"}));
    // One below the range, the first one past it and one far out: with three labels only 0 to 2
    // have a target.
    for (int bad : {-1, 3, 99}) hud->UpdateScoreText(bad, 5);
    EXPECT_EQ(Scores(), (std::vector<std::string>{"12", "0", "7"})) << "an id without a label changes nothing";
}

TEST_F(InGameUITest, TheTimeIsABareNumberThatTurnsToTheWarningColourInTheLastSeconds) {
    // Taken before the first update, while the label still has the colour it was loaded with.
    const Color normal = hud->timeText->color();
    struct Case {
        int time;
        const char* shown;
        bool warn;
    };
    // 6 and 5 are the two sides of the limit, and 60 and 90 show that no minutes are split off.
    // The 61 after the 0 proves that the normal colour comes back, as the same label is used
    // throughout.
    for (const Case& c : {Case{90, "90", false}, Case{60, "60", false}, Case{6, "6", false}, Case{5, "5", true},
                          Case{1, "1", true}, Case{0, "0", true}, Case{61, "61", false}}) {
        SCOPED_TRACE(c.time);
        hud->UpdateTimeText(c.time);
        EXPECT_EQ(hud->timeText->text(), c.shown);
        EXPECT_EQ(hud->timeText->color(), c.warn ? hud->warnColor : normal);
    }
}

TEST_F(InGameUITest, TheStartAnimationCountsThreeTwoOneOverTheWaitThenSaysGo) {
    GameObject* banner = BrindleUtils::FindGameObjectByNameInAllChildren(hud->gameObject(), "StartBanner");
    GameObject* tip = BrindleUtils::FindGameObjectByNameInAllChildren(hud->gameObject(), "GuideTip");
    ASSERT_TRUE(banner && tip);
    // Asks for activeInHierarchy, so an object under a switched-off parent counts as hidden, and
    // so does one that does not exist.
    auto shown = [&](const char* name) {
        GameObject* go = BrindleUtils::FindGameObjectByNameInAllChildren(banner, name);
        return go && go->activeInHierarchy();
    };
    EXPECT_FALSE(banner->activeSelf());
    EXPECT_TRUE(tip->activeSelf());
    // Started the way the match flow starts it: with the 3 s wait before the countdown.
    Scene()->OnGuideSetDone();
    Frames(2);
    EXPECT_TRUE(hud->_animator->IsInState("GameUI@StartGame"));
    EXPECT_TRUE(banner->activeSelf());
    EXPECT_FALSE(tip->activeSelf());
    struct Moment {
        double at;  // seconds since the guide was done
        const char* shows;
    };
    const char* all[] = {"@ready", "Count3", "Count2", "Count1", "@start_go"};
    // The two frames above have already used up 2/60 s at 60 frames per second, so the waits below
    // start from there.
    double now = 2.0 / 60.0;
    // Each moment is the middle of a second, well away from the change of number. The loop waits
    // only for the difference, so the first wait is 0.5 - 0.033 = 0.467 s.
    for (const Moment& m : {Moment{0.5, "Count3"}, Moment{1.5, "Count2"}, Moment{2.5, "Count1"}}) {
        Seconds(m.at - now);
        now = m.at;
        SCOPED_TRACE(m.at);
        EXPECT_TRUE(shown("@ready"));
        for (const char* n : all)
            if (std::string(n) != "@ready") {
                // Exactly the number due may be visible; this also requires "@start_go" to stay
                // hidden during the wait.
                EXPECT_EQ(shown(n), std::string(n) == m.shows) << n;
            }
        EXPECT_EQ(Manager()->curGameState, GameState::Papare) << "still waiting";
    }
    // From 2.5 s to 3.2 s, just past the end of the 3 s wait.
    Seconds(3.2 - now);
    EXPECT_EQ(Manager()->curGameState, GameState::Play) << "the wait is still 3 s";
    EXPECT_TRUE(shown("@start_go")) << "Go! as the countdown starts";
    for (const char* n : {"@ready", "Count3", "Count2", "Count1"}) EXPECT_FALSE(shown(n)) << n;
    Seconds(0.5);
    EXPECT_FALSE(banner->activeSelf()) << "gone soon after the countdown starts";
    EXPECT_TRUE(hud->_animator->IsInState("Idle"));
}

TEST_F(InGameUITest, TheLevelNumberComesFromTheStringTableInBothLanguages) {
    ASSERT_NE(hud->levelText.Get(), nullptr);
    EXPECT_EQ(hud->levelText->text(), "Level " + std::to_string(Manager()->curLevel)) << "shown from the start";
    hud->UpdateLevelText(12);
    EXPECT_EQ(hud->levelText->text(), "Level 12");
    EXPECT_EQ(InGameUI::LevelLabel("no_such_record", 7), "7") << "without the record, the bare number";
    const std::string chinese = ReadAsset("Resources/StringTemplate_Chinese.txt");
    // Swaps the table behind LevelLabel, so the same key now gives the Chinese text, with the
    // number set inside it and not simply appended.
    StringTemplate::SetSerializeCsv(chinese);
    EXPECT_EQ(InGameUI::LevelLabel(hud->levelKey, 12), "第12关");
    // The table is reached through static calls, so loading the default one again also ends the
    // test on the language it began with.
    StringTemplate::SetSerializeCsv(ReadAsset("Resources/StringTemplate.txt"));
    EXPECT_EQ(InGameUI::LevelLabel(hud->levelKey, 3), "Level 3");
}

TEST_F(InGameUITest, TheMatchShowsEachGroupsCompletedMouldsAsTheyCome) {
    GameScene* s = Scene();
    s->OnSetDone(false, 1);
    EXPECT_EQ(Scores(), (std::vector<std::string>{"0", "0", "0"})) << "a wrong part scores nothing";
    s->OnSetDone(true, 1);
    s->OnSetDone(true, 1);
    s->OnSetDone(true, 0);
    EXPECT_EQ(Scores(), (std::vector<std::string>{"1", "2", "0"}));
}

TEST_F(InGameUITest, AScoreBadgeShowsTheNewCountOnTheFrameItsTableReportsTheCompletion) {
    Scene()->OnGuideSetDone();
    // Covers the 3 s wait with a margin, so that the match is in Play.
    Seconds(3.6);
    ASSERT_EQ(Manager()->curGameState, GameState::Play);
    // With both opponents idle, only the moves made below can complete a mould.
    for (int g : {1, 2}) Npc(g)->SetEnableAI(false);
    Seconds(1.5);
    std::vector<std::pair<int, std::string>> seen;  // (frame of the report, label then)
    // The label is read inside the report itself. Read after the wait, a label that changed some
    // frames late would look just as good.
    Table(1)->onSetDone.Add([&](bool ok, std::int32_t) {
        if (ok) seen.emplace_back(Time::frameCount(), hud->scoreTextList[1]->text());
    });
    Transform* badge = hud->scoreTextList[1]->transform()->parent();
    // The badge is the label's parent; its resting size is taken before any score can set off the
    // pop.
    const Vector3 rest = badge->localScale();
    // Plays one correct part at a time until the first completion is reported. The limit of 40
    // moves makes a mould that never fills fail the test instead of hanging it. The 1.5 s after
    // each move also give the badge's pop time to end.
    for (int moves = 0; seen.empty() && moves < 40; ++moves) {
        Table(1)->MoveSetOnePart(true);
        Seconds(1.5);
    }
    ASSERT_EQ(seen.size(), 1u) << "opponent A completed a mould";
    EXPECT_EQ(seen[0].second, "1") << "the label shows the new count as the completion is reported";
    EXPECT_EQ(badge->localScale(), rest) << "the badge's pop has ended at its own size";
}
