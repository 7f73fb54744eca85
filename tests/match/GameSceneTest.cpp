// The match scene file and the match flow: guide, countdown ticks, scores, cameras and the end of the match.
#include <gmock/gmock.h>

#include "MatchSceneSupport.h"
#include "match/LevelTemplate.h"
#include "match/MouldTemplate.h"
#include "platform/anim/Animator.h"
#include "platform/ui/Text.h"

using namespace eng;

// Loads the real match scene and checks the state it starts in, then puts every mould record on
// all three tables to see that the heaps land whole. MatchSceneTest supplies the loading and the
// access to each group's table, mould and part pool, by group numbers 0 to 2 with the player as 0.
// Time passes only through the helpers, so each check follows a fixed stretch of simulated play.
class GameSceneTest : public test::MatchSceneTest {};

TEST_F(GameSceneTest, TheSceneLoadsWithoutErrorsAndStartsTheGuideOnThePlayersTableOnly) {
    // Created before the load so that errors logged while the scene is being built are caught.
    LogCapture cap;
    LoadMatch();
    const auto errors = cap.Messages(LogLevel::Error);
    // The message is only evaluated when the check fails, that is when there is at least one
    // error, so front() has an element to return.
    EXPECT_TRUE(errors.empty()) << errors.front();
    GameScene* s = Scene();
    // A missing reference ends the test here, before the lines below dereference it.
    ASSERT_TRUE(s->inGameUI && s->finishUI && s->startCameraGo && s->gameCameraGo && s->finishCameraGo);
    ASSERT_EQ(s->roleAnimatorList.size(), 3u);
    EXPECT_TRUE(Table(0)->_inGuideTable);
    EXPECT_EQ(Mould(0)->mouldTemplate, Manager()->firstGuideMouldTemp);
    EXPECT_FALSE(Mould(1)->mouldTemplate) << "the opponents' tables stay empty during the guide";
    EXPECT_FALSE(Mould(2)->mouldTemplate);
    EXPECT_EQ(Manager()->curGameState, GameState::Papare);
    EXPECT_TRUE(s->startCameraGo->activeSelf());
    EXPECT_FALSE(s->gameCameraGo->activeSelf());
    EXPECT_FALSE(s->finishCameraGo->activeSelf());
    // The main camera follows from which camera objects are active: of the three, only the start
    // camera's is.
    EXPECT_EQ(Camera::main(), s->startCameraGo->GetComponent<Camera>());
    EXPECT_TRUE(s->inGameUI->gameObject()->activeSelf());
    EXPECT_FALSE(s->finishUI->gameObject()->activeSelf());
    EXPECT_TRUE(s->scoreDic.Entries().empty());
}

TEST_F(GameSceneTest, EveryHeapArrivesWholeOnEveryTable) {
    LoadMatch();
    const auto records = MouldTemplate::Lis();
    ASSERT_GE(records.size(), 10u);
    int checked = 0;
    for (const auto& rec : records) {
        for (int g = 0; g < 3; ++g) {
            Mould(g)->InitMould(rec, g);
            // The mould comes first, because the pool is filled for the mould that is passed to
            // it.
            Pool(g)->InitPartPool(rec, g, Mould(g));
        }
        // All three tables are filled before the wait, so one settling time serves the three heaps
        // of a record.
        Seconds(2.0);
        for (int g = 0; g < 3; ++g) {
            SCOPED_TRACE(rec->key + " on table " + std::to_string(g));
            Transform* table = Table(g)->transform();
            for (auto* list : {&Pool(g)->list_correct_part, &Pool(g)->list_other_part})
                for (auto& r : *list) {
                    ASSERT_TRUE(r) << "a part fell off on its way in";
                    // Measured in the table's own space, so the same limits hold for each table
                    // wherever it stands and however it is turned.
                    const Vector3 local = table->InverseTransformPoint(CentreOf(r.Get()));
                    EXPECT_LT(std::abs(local.x), 2.3f) << r->GetName();
                    // Allows heights from -0.2 to 0.4 around the table's origin: a part below has
                    // sunk or fallen, one above has not come down.
                    EXPECT_NEAR(local.y, 0.1f, 0.3f) << r->GetName();
                    ++checked;
                }
        }
    }
    // Empty heaps would pass the loops without a single check. With ten records on three tables
    // there are 30 heaps, so this asks for more than three parts in each on average.
    EXPECT_GT(checked, 100);
}
