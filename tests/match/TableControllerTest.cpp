// A table of the real match scene: the walk through the level's moulds, the opponent's part moves, the guide.
#include <gmock/gmock.h>

#include <cmath>

#include "MatchSceneSupport.h"
#include "match/LevelTemplate.h"
#include "platform/anim/Animator.h"
#include "platform/physics/Rigidbody.h"

using namespace eng;
using ::testing::ElementsAre;

namespace {
// Drives the tables of the loaded match scene by calling their controllers directly and stepping
// frames. Most tests assign a level record built here, with a comma-separated mould list, before
// they call RefreshTable or ask for the next mould record. The fixture collects the set-done
// events of tables 0 to 2 and counts the guide completions of table 0. Tests then compare those
// events with the state of the table, its mould and its heap.
std::shared_ptr<const LevelTemplate> Level(const std::string& moulds, int time = 60) {
    auto l = std::make_shared<LevelTemplate>();
    l->key = "test";
    l->mouldPrefab = moulds;
    l->time = time;
    return l;
}
}  // namespace

class TableControllerTest : public test::MatchSceneTest {
protected:
    void SetUp() override {
        MatchSceneTest::SetUp();
        // The listeners below attach to tables of the match scene, so the scene has to be loaded
        // first.
        LoadMatch();
        for (int g = 0; g < 3; ++g)
            Table(g)->onSetDone.Add([this](bool ok, std::int32_t group) { events.emplace_back(ok, group); });
        Table(0)->onGuideSetDone.Add([this] { ++guideDone; });
    }
    /// Moves correct parts whenever the table is idle until it reports a completed mould (or gives up).
    bool CompleteMould(TableController* t, double limit = 30.0) {
        // Counting before the first move makes the wait relative: after one earlier completion it
        // ends when the count reaches 2.
        const std::size_t before = Completions(t->groupId);
        return MoveUntil(t, [&] { return Completions(t->groupId) > before; }, limit);
    }
    // Advances one frame of 1/60 s per turn and starts a correct move only while the table is
    // neither moving a part nor being set up. The condition is asked after the frame, so a result
    // reached in that frame ends the loop at once. The limit is in seconds, so 20.0 allows about
    // 1200 frames before it gives up and returns false.
    bool MoveUntil(TableController* t, const std::function<bool()>& done, double limit) {
        for (double elapsed = 0; elapsed < limit; elapsed += 1.0 / 60.0) {
            if (!t->inSetting && !t->inInit) t->MoveSetOnePart(true);
            Frames(1);
            if (done()) return true;
        }
        return false;
    }
    std::size_t Completions(int g) const {
        std::size_t n = 0;
        // Each event adds 0 or 1: failed moves and events of other groups add nothing.
        for (auto& [ok, group] : events) n += ok && group == g;
        return n;
    }
    // Success flag and group id in the order raised; a wrong move on table 2 adds (false, 2).
    std::vector<std::pair<bool, std::int32_t>> events;
    int guideDone = 0;
};

TEST_F(TableControllerTest, WalksTheLevelsMouldsInListOrderAndStartsAgainAfterTheLast) {
    Manager()->curLevelTem = Level("duck_a,tree_a,house_a");
    TableController* t = Table(1);
    std::vector<std::string> shown;
    t->RefreshTable();
    shown.push_back(Mould(1)->mouldTemplate->key);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(CompleteMould(t)) << "mould " << shown.back() << " was not completed";
        Seconds(1.6);  // cleared 1.5 s after it was full, then the next mould is set up
        shown.push_back(Mould(1)->mouldTemplate->key);
    }
    EXPECT_THAT(shown, ElementsAre("duck_a", "tree_a", "house_a", "duck_a"));
    EXPECT_EQ(Completions(1), 3u);
    EXPECT_EQ(Completions(2), 0u) << "the other tables advance on their own";
    EXPECT_EQ(guideDone, 0);
}

TEST_F(TableControllerTest, NextMouldRecordCyclesAndAMissingKeyIsReported) {
    struct Case {
        std::string list;
        std::vector<std::string> keys;  // "" where the record is missing
    };
    const std::vector<Case> cases = {
        {"duck_a", {"duck_a", "duck_a", "duck_a"}},
        {"car_a,boat_a", {"car_a", "boat_a", "car_a", "boat_a"}},
        {"car_a,no_such_mould", {"car_a", "", "car_a"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        Manager()->curLevelTem = Level(c.list);
        TableController* t = Table(2);
        // The cases share table 2, so the count left by the case before is cleared and each list
        // starts at its head.
        t->mouldRefreshTimes = 0;
        LogCapture cap;
        std::vector<std::string> got;
        for (std::size_t i = 0; i < c.keys.size(); ++i) {
            // A missing key still uses up its turn: "car_a,no_such_mould" gives car_a, then null,
            // then car_a again.
            auto rec = t->GetCurMouldTemplate();
            got.push_back(rec ? rec->key : "");
        }
        EXPECT_EQ(got, c.keys);
        // For lists without the unknown key the same comparison checks that no such error was
        // logged.
        const bool missing = std::find(c.keys.begin(), c.keys.end(), "") != c.keys.end();
        EXPECT_EQ(cap.Contains(LogLevel::Error, "no_such_mould"), missing);
    }
    // Without a level there is no list to walk, so the call returns null and logs an error.
    Manager()->curLevelTem = nullptr;
    LogCapture cap;
    EXPECT_EQ(Table(1)->GetCurMouldTemplate(), nullptr);
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "curLevelTem"));
}

TEST_F(TableControllerTest, SetUpKeepsTheTableBusyForHalfASecond) {
    Manager()->curLevelTem = Level("car_a");
    TableController* t = Table(1);
    t->RefreshTable();
    EXPECT_TRUE(t->inInit);
    EXPECT_FALSE(t->_inGuideTable);
    Seconds(0.45);
    EXPECT_TRUE(t->inInit);
    // The two checks fall at 0.45 s and 0.55 s, on either side of the half second.
    Seconds(0.1);
    EXPECT_FALSE(t->inInit);
}

TEST_F(TableControllerTest, ACorrectMoveCarriesThePartIntoTheMouldWithTheHandOnIt) {
    Manager()->curLevelTem = Level("robot_a");
    TableController* t = Table(1);
    t->RefreshTable();
    Seconds(1.5);
    ASSERT_FALSE(Pool(1)->list_correct_part.empty());
    // The mould may already hold parts after set-up, so the test looks for one more than this
    // count and not for a fixed number.
    const std::size_t inMould = Mould(1)->list_part.size();
    t->MoveSetOnePart(true);
    ASSERT_TRUE(t->inSetting);
    Ref<MouldPart> part = t->_curMovePart;
    ASSERT_TRUE(part);
    auto* anim = t->handTrans->gameObject()->GetComponentInChildren<Animator>(true);
    int frames = 0;
    bool handOnPart = true;
    // The cap of 120 frames, 2 s, turns a move that never ends into a failed check instead of an
    // endless loop.
    while (t->inSetting && frames < 120) {
        Frames(1);
        ++frames;
        // The part reference is empty once the move has ended, and the first frame is left out of
        // the comparison.
        if (t->_curMovePart && t->_handPointTrans && frames > 1)
            handOnPart &= Vector3::Distance(t->handTrans->position(), t->_handPointTrans->position()) < 0.05f;
        if (frames == 10) {
            EXPECT_TRUE(anim->IsInState("Catch"));
        }
    }
    EXPECT_TRUE(handOnPart) << "the hand follows the part's handPoint while it moves";
    // The expected 0.9 s is 54 frames; the tolerance of 2.5 frames accepts 52 to 56.
    EXPECT_NEAR(frames / 60.0, 0.9, 2.5 / 60.0) << "0.5 s to the mould, then 0.4 s into the slot";
    EXPECT_TRUE(part->isSet);
    EXPECT_EQ(Mould(1)->list_part.size(), inMould + 1);
    EXPECT_TRUE(anim->IsInState("Idle"));
    EXPECT_FALSE(t->_curMovePart);
    EXPECT_TRUE(events.empty()) << "the mould is not full yet";
}

TEST_F(TableControllerTest, AWrongMoveShakesAtOnceReturnsThePartAndEndsAtOnePointTwoSeconds) {
    Manager()->curLevelTem = Level("rocket_a");  // wrongNum 2,4: there are wrong parts
    TableController* t = Table(2);
    t->RefreshTable();
    Seconds(1.5);
    ASSERT_FALSE(Pool(2)->list_other_part.empty());
    t->MoveSetOnePart(false);
    ASSERT_TRUE(t->_curMovePart);
    Ref<MouldPart> part = t->_curMovePart;
    EXPECT_THAT(events, ElementsAre(std::make_pair(false, 2))) << "raised at the start of the move";
    Frames(2);
    EXPECT_TRUE(Mould(2)->_mouldAnimator->IsInState("BlockWrong"));
    Seconds(0.69);
    // Just before the sequence lets go: 0.2 above where the part was picked up.
    const Vector3 held = part->transform()->position();

    Seconds(0.3);
    EXPECT_TRUE(t->inSetting);
    // The previous check was about 1.02 s into the move and this wait ends at about 1.27 s, so the
    // two enclose the end at 1.2 s.
    Seconds(0.25);
    EXPECT_FALSE(t->inSetting);
    EXPECT_FALSE(part->isSet);
    EXPECT_FALSE(part->GetComponent<Rigidbody>()->isKinematic()) << "it drops under physics";
    EXPECT_LT(part->transform()->position().y, held.y) << "after 0.7 s it falls back onto the heap";
    Seconds(1.5);
    ASSERT_TRUE(part) << "it lands on the table, not through it";
    EXPECT_NEAR(part->transform()->position().y, Table(2)->transform()->position().y, 0.3f);
    // An exact count of 1 catches a part that was lost from the heap as well as one that was
    // listed twice.
    EXPECT_EQ(std::count_if(Pool(2)->list_other_part.begin(), Pool(2)->list_other_part.end(),
                            [&](const Ref<MouldPart>& r) { return r == part; }),
              1)
        << "a wrong part stays in the heap";
    // The move raised its event at the start and must not raise another when it ends.
    EXPECT_EQ(events.size(), 1u);
}

TEST_F(TableControllerTest, NothingToMoveSetsAndClearsTheFlagInTheSameCall) {
    Manager()->curLevelTem = Level("car_a");
    TableController* t = Table(1);
    t->RefreshTable();
    Seconds(1.5);
    // Destroyed parts leave the heap at once (their copies arrive on the next frame): nothing to draw now.
    const std::vector<Ref<MouldPart>> correct = Pool(1)->list_correct_part;
    ASSERT_FALSE(correct.empty());
    // The loop runs over a copy because destroying a part removes it from the heap's own list.
    for (const auto& r : correct) Object::DestroyImmediate(r->gameObject());
    EXPECT_TRUE(Pool(1)->list_correct_part.empty());
    EXPECT_EQ(Pool(1)->PendingReplacements(), correct.size());
    ASSERT_FALSE(Pool(1)->list_other_part.empty());
    // The heap still holds wrong parts, as checked just above, so the refusal of a wrong move
    // comes from the lack of correct ones.
    for (bool isCorrect : {true, false}) {
        t->MoveSetOnePart(isCorrect);
        EXPECT_FALSE(t->inSetting);
        EXPECT_FALSE(t->_curMovePart) << "no correct part left: the heap gives out nothing, wrong parts included";
    }
    // These frames give the replacement copies time to arrive before the heap is counted again.
    Frames(5);
    EXPECT_TRUE(events.empty()) << "nothing moved, nothing shook";
    EXPECT_EQ(Pool(1)->list_correct_part.size(), correct.size()) << "every lost part came back";
}

TEST_F(TableControllerTest, TheGuideReportsItsOwnCompletionAndItsMouldMovesBack) {
    TableController* t = Table(0);
    ASSERT_TRUE(t->_inGuideTable);
    Mould(0)->WrongShake();
    EXPECT_THAT(events, ElementsAre(std::make_pair(false, 0))) << "a shake in the guide is reported as wrong";
    events.clear();
    Seconds(1.2);
    const float z0 = Mould(0)->transform()->position().z;
    // CompleteMould would run into its limit here: the guide adds no success event, so the wait
    // has to watch guideDone.
    ASSERT_TRUE(MoveUntil(t, [&] { return guideDone > 0; }, 20.0));
    EXPECT_EQ(guideDone, 1);
    EXPECT_TRUE(events.empty()) << "the guide never scores";
    Seconds(1.45);
    EXPECT_NEAR(Mould(0)->transform()->position().z, z0, 1e-4) << "still in place until it is cleared";
    // The checks fall 1.45 s and 1.75 s after completion; between them the mould is cleared and
    // ends 1.5 further along z.
    Seconds(0.3);
    EXPECT_NEAR(Mould(0)->transform()->position().z, z0 + 1.5f, 1e-3);
    EXPECT_FALSE(Mould(0)->_partParentTrans) << "cleared, and nothing new is set up";
    EXPECT_TRUE(Pool(0)->list_correct_part.empty());
}
