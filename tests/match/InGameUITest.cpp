// The match HUD of the real scene: time and score labels, the last seconds' warning, the start animation.
#include <gmock/gmock.h>

#include "MatchSceneSupport.h"
#include "platform/anim/Animator.h"
#include "platform/ui/Text.h"
#include "toolkit/BrindleUtils.h"

using namespace eng;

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
    EXPECT_EQ(Scores(), (std::vector<std::string>{"12", "0", "7"}));
    for (int bad : {-1, 3, 99}) hud->UpdateScoreText(bad, 5);
    EXPECT_EQ(Scores(), (std::vector<std::string>{"12", "0", "7"})) << "an id without a label changes nothing";
}

TEST_F(InGameUITest, TheTimeIsABareNumberThatTurnsToTheWarningColourInTheLastSeconds) {
    const Color normal = hud->timeText->color();
    struct Case {
        int time;
        const char* shown;
        bool warn;
    };
    for (const Case& c : {Case{90, "90", false}, Case{60, "60", false}, Case{6, "6", false}, Case{5, "5", true},
                          Case{1, "1", true}, Case{0, "0", true}, Case{61, "61", false}}) {
        SCOPED_TRACE(c.time);
        hud->UpdateTimeText(c.time);
        EXPECT_EQ(hud->timeText->text(), c.shown);
        EXPECT_EQ(hud->timeText->color(), c.warn ? hud->warnColor : normal);
    }
}

TEST_F(InGameUITest, TheStartAnimationShowsItsBannerForThreeSecondsAndHidesTheGuideTip) {
    GameObject* banner = BrindleUtils::FindGameObjectByNameInAllChildren(hud->gameObject(), "StartBanner");
    GameObject* tip = BrindleUtils::FindGameObjectByNameInAllChildren(hud->gameObject(), "GuideTip");
    ASSERT_TRUE(banner && tip);
    EXPECT_FALSE(banner->activeSelf());
    EXPECT_TRUE(tip->activeSelf());
    hud->PlayAnim("GameUI@StartGame");
    Frames(2);
    EXPECT_TRUE(hud->_animator->IsInState("GameUI@StartGame"));
    EXPECT_TRUE(banner->activeSelf());
    EXPECT_FALSE(tip->activeSelf());
    Seconds(3.1);
    EXPECT_FALSE(banner->activeSelf()) << "gone by the time the countdown starts";
    EXPECT_TRUE(hud->_animator->IsInState("Idle"));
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
