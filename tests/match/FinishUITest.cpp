// The results screen of the real scene: the stable ranking, podium and rows, the player's analytics, "next".
#include <gmock/gmock.h>

#include <fstream>

#include "MatchSceneSupport.h"
#include "platform/anim/Animator.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "toolkit/ZebUtils.h"

using namespace eng;
using ::testing::ElementsAre;

namespace {
// The level and the score stay raw JSON, so that a null score can be told from a score of 0.
struct KitEvent {
    std::string event;
    nlohmann::json level;
    nlohmann::json score;
};
}  // namespace

// Loads the real match scene and drives its results screen directly through InitUI. The helpers
// then read the outcome back from the scene's objects and from the event file. `ui` belongs to the
// loaded scene, so a test that resets the world has to fetch it again.
class FinishUITest : public test::MatchSceneTest {
protected:
    void SetUp() override {
        MatchSceneTest::SetUp();
        LoadMatch();
        ui = Scene()->finishUI.Get();
        ASSERT_NE(ui, nullptr);
    }
    /// The level events the publisher's kit received so far.
    std::vector<KitEvent> LevelEvents() const {
        // Reads the whole file from the start at each call; when there is no file the result is
        // simply empty.
        std::vector<KitEvent> out;
        std::ifstream in(dataDir + "/publisher_kit_events.jsonl");
        for (std::string line; std::getline(in, line);) {
            // Parsing without exceptions turns a broken line into a discarded value, which is then
            // skipped like a line without an event.
            auto j = nlohmann::json::parse(line, nullptr, false);
            if (j.is_discarded() || !j.contains("event")) continue;
            const std::string e = j["event"];
            if (e != "LevelComplete" && e != "LevelFailed") continue;
            // Indexing a missing key yields null here, so a score left out and a score sent as
            // null read the same.
            out.push_back({e, j["args"]["level"], j["args"]["score"]});
        }
        return out;
    }
    /// What stands on each podium place and score row, by rank: "<figure name>/<score>" or "".
    std::vector<std::string> Places() const {
        std::vector<std::string> out;
        for (int rank = 1; rank <= 3; ++rank) {
            Transform* stair = ui->stairRootTrans->Find(std::to_string(rank));
            Transform* row = ui->rankLayerTrans->Find(std::to_string(rank));
            std::string entry;
            // A stair holds its step block as a first child, so a figure is there only from two
            // children on, while a row counts from its first. Both must be filled, otherwise the
            // place reads as "".
            if (stair && row && stair->childCount() > 1 && row->childCount() > 0) {
                // The newest child is the last one, so the entry is taken from the end. A missing
                // score text shows as "?", which no expected place contains.
                GameObject* last = row->GetChild(row->childCount() - 1)->gameObject();
                auto* score = ZebUtils::FindComponent<Text>(last, "Score");
                entry = stair->GetChild(stair->childCount() - 1)->gameObject()->GetName() + "/" +
                        (score ? score->text() : "?");
            }
            out.push_back(entry);
        }
        return out;
    }
    // Joins the names of all the titles that are switched on, so two at once would read "12" and
    // fail, and none gives "".
    std::string TitleShown() const {
        std::string shown;
        for (Transform* t : ui->rankTitleTrans->children())
            if (t->gameObject()->activeSelf()) shown += t->gameObject()->GetName();
        return shown;
    }
    std::string State(Animator* a) const {
        return a ? a->GetCurrentStateName() : "<none>";
    }
    FinishUI* ui = nullptr;
};

TEST_F(FinishUITest, ResultsAreRankedByScoreWithTiesInTheOrderOfFirstScoring) {
    struct Case {
        const char* name;
        // A list and not a map, because the order of the entries decides ties.
        std::vector<std::pair<int, int>> scores;  // in the order of first scoring
        std::vector<std::string> places;
        std::string title;
        bool win;
        std::vector<std::string> roles;  // states of the characters at tables 0, 1, 2
        std::string event;               // "" when none is sent
        bool everyTable = false;         // ranked as the match does: every table, 0 without a mould
    };
    // In the second case groups 2 and 0 both have 5, but 2 is entered first and takes place 1. The
    // player comes second, so the title is "2" and the level failed, and the character at table 1,
    // having no entry, stays Idle. With `everyTable` a missing table counts as 0: scores of 3 and
    // 1 for groups 1 and 2 put the player third with 0, which brings a title and an event that the
    // plain ranking does not.
    const std::vector<Case> cases = {
        {"player second", {{0, 4}, {1, 6}, {2, 2}},
         {"PodiumFigure1/6", "PodiumFigure0/4", "PodiumFigure2/2"}, "2", false,
         {"Fail", "Victory", "Fail"}, "LevelFailed"},
        {"a tie goes to whoever scored first", {{2, 5}, {0, 5}},
         {"PodiumFigure2/5", "PodiumFigure0/5", ""}, "2", false, {"Fail", "Idle", "Victory"},
         "LevelFailed"},
        {"the player scoring first wins the tie", {{0, 5}, {2, 5}, {1, 1}},
         {"PodiumFigure0/5", "PodiumFigure2/5", "PodiumFigure1/1"}, "1", true,
         {"Victory", "Fail", "Fail"}, "LevelComplete"},
        {"the player alone", {{0, 1}}, {"PodiumFigure0/1", "", ""}, "1", true, {"Victory", "Idle", "Idle"},
         "LevelComplete"},
        {"the player completed nothing", {{1, 3}, {2, 1}}, {"PodiumFigure1/3", "PodiumFigure2/1", ""},
         "", false, {"Idle", "Victory", "Fail"}, ""},
        // As the match ranks: a table without a mould takes its place with 0, the player last among those.
        {"the player completed nothing, in the match", {{1, 3}, {2, 1}},
         {"PodiumFigure1/3", "PodiumFigure2/1", "PodiumFigure0/0"}, "3", false, {"Fail", "Victory", "Fail"},
         "LevelFailed", true},
        {"the player and an opponent at 0", {{2, 2}}, {"PodiumFigure2/2", "PodiumFigure1/0", "PodiumFigure0/0"},
         "3", false, {"Fail", "Fail", "Victory"}, "LevelFailed", true},
        {"nobody completed a mould", {}, {"PodiumFigure1/0", "PodiumFigure2/0", "PodiumFigure0/0"}, "3", false,
         {"Fail", "Victory", "Fail"}, "LevelFailed", true},
        {"the player alone with a mould, in the match", {{0, 1}},
         {"PodiumFigure0/1", "PodiumFigure1/0", "PodiumFigure2/0"}, "1", true, {"Victory", "Fail", "Fail"},
         "LevelComplete", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts afresh: the world and the manager are reset, the events of the case
        // before are deleted, and level 7 is stored before the scene loads, so that the event can
        // be checked against it.
        World::Get().Reset();
        GameManager::ResetState();
        std::remove((dataDir + "/publisher_kit_events.jsonl").c_str());
        StoredSettings::SetInt("CurLevel", 7);
        LoadMatch();
        // The earlier pointer belonged to the world that was just reset.
        ui = Scene()->finishUI.Get();
        ScoreDictionary dic;
        for (auto [g, s] : c.scores) dic.Set(g, s);
        ui->gameObject()->SetActive(true);
        ui->InitUI(c.everyTable ? GameScene::ResultsOf(dic, Scene()->TableGroups()) : dic);
        Frames(2);
        EXPECT_EQ(Places(), c.places);
        EXPECT_EQ(TitleShown(), c.title);
        EXPECT_EQ(ui->winParGo->activeSelf(), c.win);
        std::vector<std::string> roles;
        for (auto& a : ui->roleAnimatorList) roles.push_back(State(a.Get()));
        EXPECT_EQ(roles, c.roles);
        for (int rank = 1; rank <= 3; ++rank) {
            Transform* place = ui->stairRootTrans->Find(std::to_string(rank));
            if (place->childCount() < 2) continue;  // the step block, then the figure
            GameObject* last = place->GetChild(place->childCount() - 1)->gameObject();
            auto* figure = last->GetComponentInChildren<Animator>(true);
            EXPECT_EQ(State(figure), rank == 1 ? "Victory" : "Fail") << "the figure on place " << rank;
        }
        const auto events = LevelEvents();
        if (c.event.empty()) {
            EXPECT_TRUE(events.empty());
        } else {
            // Guards the access to the first event. As it stands in the test's own body, a failure
            // here also ends the cases still to come.
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(events[0].event, c.event);
            EXPECT_EQ(events[0].level, 7) << "the current level number";
            EXPECT_TRUE(events[0].score.is_null()) << "no score is passed";
        }
    }
}

TEST_F(FinishUITest, TheRankingIsAStableSortByScore) {
    ScoreDictionary d;
    // The groups are entered as 1, 2, 0, 3. Among the nines 2 came before 3, and among the twos 1
    // came before 0, so a sort that broke ties by group number would put 0 ahead of 1 and fail.
    for (auto [g, s] : {std::pair{1, 2}, {2, 9}, {0, 2}, {3, 9}}) d.Set(g, s);
    EXPECT_THAT(FinishUI::Rank(d), ElementsAre(std::pair{2, 9}, std::pair{3, 9}, std::pair{1, 2}, std::pair{0, 2}));
    EXPECT_TRUE(FinishUI::Rank(ScoreDictionary()).empty());
    // AddOne returns the new score: group 0 goes from 2 to 3. An unknown group starts at 1 and
    // joins at the end of the entries, behind all who scored earlier.
    EXPECT_EQ(d.AddOne(0), 3);
    EXPECT_EQ(d.AddOne(5), 1) << "a new group's first point";
    EXPECT_EQ(d.Entries().back(), (std::pair{5, 1}));
}

TEST_F(FinishUITest, TheNextButtonRaisesTheLevelOnceWhateverTheResultAndReloadsTheMatch) {
    for (bool won : {false, true}) {
        SCOPED_TRACE(won ? "after a win" : "after a loss");
        World::Get().Reset();
        GameManager::ResetState();
        // The first pass leaves the loading flag set, so without this reset the second would find
        // it true before anything was pressed.
        LoadingScene::ResetState();
        StoredSettings::SetInt("CurLevel", 4);
        LoadMatch();
        ui = Scene()->finishUI.Get();
        ScoreDictionary dic;
        // After a win the player has 3 against 1, after a loss 1 against 3; the level must rise
        // either way.
        dic.Set(won ? 0 : 1, 3);
        dic.Set(won ? 1 : 0, 1);
        Scene()->inGameUI->gameObject()->SetActive(false);
        ui->gameObject()->SetActive(true);
        ui->InitUI(dic);
        Frames(2);  // the screen's first frame makes the button pressable
        auto corners = RectTransform::Of(ui->nextBtnGo.Get())->GetWorldCorners();
        // Corners 0 and 2 lie diagonally opposite, so their midpoint is the button's centre: (100,
        // 50) and (300, 130) give (200, 90).
        const Vector2 at((corners[0].x + corners[2].x) / 2, (corners[0].y + corners[2].y) / 2);
        // The second press falls on a button that has already done its work, and must not raise
        // the level from 5 to 6.
        for (int press = 0; press < 2; ++press) {
            Input::FeedPointerMove(at);
            Input::FeedPointerDown(0, at);
            Frames(1);
            Input::FeedPointerUp(0, at);
            Frames(1);
        }
        EXPECT_EQ(Manager()->curLevel, 5) << "one level up for two presses";
        // Reads the settings back from the store, so the next check sees what was saved and not
        // just a value held in memory.
        StoredSettings::Reload();
        EXPECT_EQ(StoredSettings::GetInt("CurLevel"), 5) << "stored at once";
        EXPECT_TRUE(LoadingScene::Loading);
        EXPECT_EQ(LoadingScene::NextScene, "GameScene");
        EXPECT_TRUE(MatchTranscript::Text().find("next: level 5") != std::string::npos);
    }
}
