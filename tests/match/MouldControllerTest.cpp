// The mould on a real table: building with pre-placed parts, parts flying in, completion once, celebration,
// clearing, the wrong-part shake, refused additions and configuration errors, with the shipped kits.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "TestWorld.h"
#include "match/ConfigManager.h"
#include "match/MouldController.h"
#include "match/MouldPart.h"
#include "match/MouldTemplate.h"
#include "match/PartPoolController.h"
#include "platform/anim/Animator.h"
#include "platform/audio/AudioSource.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/tween/Tween.h"

using namespace eng;

namespace {

// Builds a mould record in memory, so a test chooses the kit and the number of pre-placed parts
// itself. An empty wrongPrefabs falls back to the mould's own folder: Record("car", 2) draws its
// wrong parts from "car", while passing "tree" keeps them apart from the kit being built. The
// default "0,0" is for tests that need no wrong parts.
MouldTemplate::Ptr Record(const std::string& folder, int firstSet, const std::string& wrongNum = "0,0",
                          const std::string& wrongPrefabs = "") {
    auto t = std::make_shared<MouldTemplate>();
    t->key = folder + "_test";
    t->mouldPrefab = folder;
    t->firstSetNum = firstSet;
    t->wrongNum = wrongNum;
    t->wrongPrefabs = wrongPrefabs.empty() ? folder : wrongPrefabs;
    return t;
}

// Looks at direct children by their own active flag and returns the names in child order, so a
// caller comparing with another list has to sort both.
std::vector<std::string> ActiveChildNames(Transform* t) {
    std::vector<std::string> out;
    for (Transform* c : t->children())
        if (c->gameObject()->activeSelf()) out.push_back(c->gameObject()->GetName());
    return out;
}

// One table: a static top (4 x 2.5 m, top at y = 0), the mould on its back half and the pool on its front
// half (local z up); every mould event is logged with the game time it was raised at.
class MouldControllerTest : public test::WorldTest {
protected:
    // Gives each test a fresh table, mould and pool. The configuration is unloaded here and again
    // in TearDown, so tables loaded by one test do not carry over into the next.
    void SetUp() override {
        test::WorldTest::SetUp();
        ConfigManager::Unload();
        auto* table = GameObject::Create("Table");
        table->SetLayer(LayerMask::NameToLayer("Table"));
        table->transform()->SetPosition({0, -0.25f, 0});
        // The box is 0.5 m high and centred at y = -0.25, which puts its upper face at -0.25 +
        // 0.25 = 0, the height at which the mould and the pool stand.
        table->AddComponent<BoxCollider>()->SetSize({4, 0.5f, 2.5f});
        auto* mouldGo = GameObject::Create("Mould");
        mouldGo->transform()->SetPosition({0, 0, 0.6f});
        mould = mouldGo->AddComponent<MouldController>();
        auto* poolGo = GameObject::Create("Pool");
        poolGo->transform()->SetPosition({0, 0, -0.6f});
        poolGo->transform()->SetLocalEulerAngles({-90, 0, 0});
        pool = poolGo->AddComponent<PartPoolController>();
        // The mould's four events go into the log from the start, so an event raised as early as
        // InitMould is counted too. Listeners a test adds later join these and do not replace
        // them.
        mould->onSetOneDone += [this] { Note("SetOneDone"); };
        mould->onCheckComplete += [this] { Note("CheckComplete"); };
        mould->onRemoveAllDone += [this] { Note("RemoveAllDone"); };
        mould->onSetWrong += [this] { Note("SetWrong"); };
    }
    void TearDown() override {
        ConfigManager::Unload();
        test::WorldTest::TearDown();
    }
    // Pushes to both vectors together, so index i in events and in times means the same event.
    // TimeOf relies on this; clear both if a test reads times after clearing.
    void Note(const std::string& what) {
        events.push_back(what);
        times.push_back(Time::time());
    }
    int Count(const std::string& what) const {
        return static_cast<int>(std::count(events.begin(), events.end(), what));
    }
    // Game time of the nth event of that name, counted from 0. The && lowers nth on matching names
    // alone: TimeOf("SetOneDone", 3) passes over three landings and returns the fourth, whatever
    // other events lie between. With too few matches the result is -1, so tests check Count first.
    float TimeOf(const std::string& what, int nth = 0) const {
        for (std::size_t i = 0; i < events.size(); ++i)
            if (events[i] == what && nth-- == 0) return times[i];
        return -1;
    }
    // The mould comes first because the pool is handed the mould it serves, and the heap's correct
    // parts are the ones that mould still lacks: "car" with 2 of 6 pre-placed leaves 4 in the
    // heap.
    void Build(const MouldTemplate::Ptr& rec) {
        mould->InitMould(rec, 0);
        pool->InitPartPool(rec, 0, mould);
    }
    /// The pool's correct parts, each with a note on its own onSetDone.
    std::vector<MouldPart*> CorrectParts() {
        // Returns a copy because AddOnePart makes the part leave list_correct_part, which would
        // shift the list under a loop. Each call adds another listener to the parts, so call it
        // once per build or their SetDone notes are doubled. The raw pointers do not outlive the
        // clearing of the mould.
        std::vector<MouldPart*> out;
        for (auto& r : pool->list_correct_part) {
            out.push_back(r.Get());
            r->onSetDone += [this](MouldPart* p) { Note("SetDone:" + p->GetName()); };
        }
        return out;
    }
    // The part must carry a Rigidbody; the result of GetComponent is used unchecked.
    static bool Kinematic(MouldPart* p) { return p->GetComponent<Rigidbody>()->isKinematic(); }

    // Both point to components on objects that SetUp creates; the fixture does not delete them.
    MouldController* mould = nullptr;
    PartPoolController* pool = nullptr;
    std::vector<std::string> events;
    std::vector<float> times;
};

// A kit folder and how many of its parts stand in the mould from the start.
struct BuildCase {
    const char* folder;
    int firstSet;
};

class MouldBuildTest : public MouldControllerTest, public ::testing::WithParamInterface<BuildCase> {};

// The pre-placed parts are drawn at random, so five rounds run on the same mould. From the second
// round on, each InitMould also has to replace the model left by the one before.
TEST_P(MouldBuildTest, PlacesDistinctRandomPartsAndHidesOnlyTheirHints) {
    const BuildCase c = GetParam();
    for (int round = 0; round < 5; ++round) {
        mould->InitMould(Record(c.folder, c.firstSet), 2);
        // A frame passes before the children are counted, so that the model of the previous round
        // is gone by then.
        Frames(1);
        const int total = mould->_totalNum;
        ASSERT_GT(total, 0);
        ASSERT_EQ(static_cast<int>(mould->list_firstSetPrefabName.size()), c.firstSet);
        ASSERT_EQ(static_cast<int>(mould->list_rightPrefabName.size()), total - c.firstSet);
        // Both lists are poured into one set. Their sizes add up to the total, so a set of that
        // same size leaves no room for a repeat within a list or across the two: for "car" with 2
        // pre-placed, 2 + 4 names must give 6 different ones. The loop then checks that they are
        // exactly 1 to 6.
        std::set<std::string> all(mould->list_firstSetPrefabName.begin(), mould->list_firstSetPrefabName.end());
        all.insert(mould->list_rightPrefabName.begin(), mould->list_rightPrefabName.end());
        ASSERT_EQ(static_cast<int>(all.size()), total) << "every name once, in one list or the other";
        for (int i = 1; i <= total; ++i) EXPECT_TRUE(all.count(std::to_string(i)));
        // Compares the names as numbers, since as text "10" would come before "2".
        auto numeric = [](const std::string& a, const std::string& b) { return std::stoi(a) < std::stoi(b); };
        EXPECT_TRUE(std::is_sorted(mould->list_rightPrefabName.begin(), mould->list_rightPrefabName.end(), numeric));

        ASSERT_TRUE(mould->_partParentTrans && mould->_hintLayerTrans && mould->_mouldAnimator);
        EXPECT_EQ(mould->transform()->childCount(), 1) << "the previous model is gone";
        ASSERT_EQ(static_cast<int>(mould->list_part.size()), c.firstSet);
        EXPECT_EQ(mould->_partParentTrans->childCount(), c.firstSet);
        for (const auto& p : mould->list_part) {
            ASSERT_TRUE(p);
            EXPECT_EQ(p->GetName(), "correctPart");
            EXPECT_TRUE(p->isSet && p->isCorrect);
            EXPECT_EQ(p->groupId, 2);
            EXPECT_TRUE(Kinematic(p.Get()));
            EXPECT_EQ(p->transform()->parent(), mould->_partParentTrans.Get());
            EXPECT_EQ(p->transform()->localPosition(), Vector3::Zero());
        }
        // Hints come in child order and the missing names in numeric order. Sorting both as text
        // makes the comparison one of content alone.
        std::vector<std::string> visible = ActiveChildNames(mould->_hintLayerTrans.Get());
        std::sort(visible.begin(), visible.end());
        std::vector<std::string> expected = mould->list_rightPrefabName;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(visible, expected) << "hints of the pre-placed parts are hidden, every other one shown";
    }
}

// The cases cover an empty mould ("car" with 0), partly filled ones and a full one ("car" with 6).
INSTANTIATE_TEST_SUITE_P(Kits, MouldBuildTest,
                         ::testing::Values(BuildCase{"car", 2}, BuildCase{"car", 0}, BuildCase{"car", 6},
                                           BuildCase{"guide", 1}, BuildCase{"castle", 4}),
                         [](const auto& info) {
                             // Joins folder and count, as in car_2. The kit alone would not do,
                             // because "car" appears three times and test names must be unique.
                             return std::string(info.param.folder) + "_" + std::to_string(info.param.firstSet);
                         });

TEST_F(MouldControllerTest, PreplacedPartsStayPutInTheirSlotsUnderPhysics) {
    mould->InitMould(Record("car", 2), 0);
    Seconds(2.0);
    for (const auto& p : mould->list_part) {
        ASSERT_TRUE(p);
        EXPECT_EQ(p->transform()->localPosition(), Vector3::Zero()) << "kinematic: gravity does not move it";
    }
}

// A record that pre-places the whole kit. The parts field is the number that really ends up in the
// mould: 9 asked of "duck" is cut to its 4.
struct BuiltFullCase {
    const char* name;
    const char* folder;
    int firstSet;  // at least the kit's part count
    std::size_t parts;
};

class BuiltFullTest : public MouldControllerTest, public ::testing::WithParamInterface<BuiltFullCase> {};

// No part is left to land, so nothing else would ever test for completion: the mould would sit full.
TEST_P(BuiltFullTest, CompletesByItselfAfterTheSetUpAndSlidesItsHeapAway) {
    const BuiltFullCase& c = GetParam();
    LogCapture log;
    // Two wrong parts from "tree" keep the heap from being empty although no correct part is
    // missing, so there is something to slide away on completion.
    auto rec = Record(c.folder, c.firstSet, "2,2", "tree");
    Build(rec);
    EXPECT_EQ(mould->list_part.size(), c.parts);
    EXPECT_TRUE(mould->list_rightPrefabName.empty());
    EXPECT_EQ(Count("CheckComplete"), 0) << "not inside InitMould: the table builds the heap right after it";
    Frames(2);
    EXPECT_EQ(Count("CheckComplete"), 1);
    EXPECT_TRUE(pool->list_correct_part.empty());
    EXPECT_EQ(pool->list_other_part.size(), 2u);
    Seconds(0.6);
    EXPECT_LT(pool->_partParentTrans->localPosition().x, 0.0f) << "the heap of wrong parts slides out";
    Seconds(1.5);
    EXPECT_EQ(Count("RemoveAllDone"), 1);
    EXPECT_EQ(Count("CheckComplete"), 1) << "reported once";
    // A rebuild within the frame replaces the self-completion of the mould before it.
    events.clear();
    mould->InitMould(rec, 0);
    // This mould starts with nothing placed and cannot complete by itself, so a CheckComplete in
    // the next second could come only from the full mould it replaced.
    mould->InitMould(Record(c.folder, 0), 0);
    Seconds(1.0);
    EXPECT_EQ(Count("CheckComplete"), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, BuiltFullTest,
                         ::testing::Values(BuiltFullCase{"Exactly", "car", 6, 6u},
                                           BuiltFullCase{"TooManyClamped", "duck", 9, 4u}),
                         [](const auto& info) { return std::string(info.param.name); });

// Follows a whole fill: 2 parts pre-placed, 4 added one at a time, then the celebration and the
// clearing 1.5 s after completion.
TEST_F(MouldControllerTest, AddingTheMissingPartsRaisesEventsInOrderAndClearsLater) {
    Build(Record("car", 2));
    Seconds(1.2);  // the heap has slid in
    std::vector<MouldPart*> parts = CorrectParts();
    ASSERT_EQ(parts.size(), 4u);

    for (std::size_t i = 0; i < parts.size(); ++i) {
        MouldPart* part = parts[i];
        const float start = Time::time();
        mould->AddOnePart(part);
        EXPECT_TRUE(part->isSet);
        EXPECT_TRUE(Kinematic(part));
        EXPECT_EQ(part->transform()->parent(), mould->_partParentTrans.Get());
        EXPECT_EQ(pool->list_correct_part.size(), parts.size() - i - 1) << "onSetDone dropped it from the heap";
        // Two pre-placed parts plus the i + 1 added so far: 3 after the first addition, 6 after
        // the last.
        EXPECT_EQ(mould->list_part.size(), 3 + i) << "listed at once, before it lands";
        // The flight takes 0.4 s, so the checks at 0.3 s and 0.5 s stand on either side of the
        // landing.
        Seconds(0.3);
        EXPECT_EQ(Count("SetOneDone"), static_cast<int>(i)) << "still flying at 0.3 s";
        Seconds(0.2);
        ASSERT_EQ(Count("SetOneDone"), static_cast<int>(i) + 1);
        EXPECT_NEAR(TimeOf("SetOneDone", static_cast<int>(i)) - start, 0.4f, 0.02f);
        EXPECT_LT((part->transform()->localPosition()).Magnitude(), 1e-4f) << "in its slot";
        EXPECT_LT(Quaternion::Angle(part->transform()->localRotation(), Quaternion::Identity()), 0.1f);
        if (i + 1 < parts.size()) {
            EXPECT_EQ(Count("CheckComplete"), 0);
        }
    }

    // The last landing: onSetOneDone, then onCheckComplete in the same step, and the celebration.
    ASSERT_EQ(Count("CheckComplete"), 1);
    const std::vector<std::string> tail(events.end() - 2, events.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"SetOneDone", "CheckComplete"}));
    // Index 3 is the fourth landing. The times are compared exactly because both events are raised
    // in the same step and read the same game time.
    EXPECT_EQ(TimeOf("CheckComplete"), TimeOf("SetOneDone", 3));
    EXPECT_EQ(mould->_mouldAnimator->GetCurrentStateName(), "BlockSuccess");
    EXPECT_FALSE(mould->_hintLayerTrans->gameObject()->activeSelf());
    bool burst = false;
    // The burst is looked for among objects without a parent, as it does not hang under the mould;
    // either of the two names will do.
    for (GameObject* go : World::Get().AllGameObjects())
        if (!go->transform()->parent() && (go->GetName() == "baozha_01" || go->GetName() == "baozha_02")) {
            burst = true;
            EXPECT_LT(Vector3::Distance(go->transform()->position(), mould->transform()->position()), 1e-4f);
        }
    EXPECT_TRUE(burst) << "a completion burst at the mould";

    // These references turn false once their object is destroyed, which a raw pointer could not
    // show.
    Ref<Transform> root = mould->_partParentTrans;
    Ref<MouldPart> placed = parts.back();
    // Runs up to 1.45 s after completion, less the time already gone: the loop stopped about 0.1 s
    // after the last landing, so about 1.35 s remain. The next 0.1 s then crosses the 1.5 s mark.
    Seconds(TimeOf("CheckComplete") + 1.45 - Time::time());
    EXPECT_EQ(Count("RemoveAllDone"), 0);
    EXPECT_TRUE(root);
    Seconds(0.1);
    ASSERT_EQ(Count("RemoveAllDone"), 1);
    EXPECT_NEAR(TimeOf("RemoveAllDone") - TimeOf("CheckComplete"), 1.5f, 0.03f);
    EXPECT_FALSE(root) << "\"Root\" destroyed with every part in it";
    EXPECT_FALSE(placed);
    EXPECT_TRUE(mould->_partParentTrans.IsNull());
    EXPECT_TRUE(mould->list_part.empty());
    EXPECT_EQ(mould->transform()->childCount(), 1) << "the cleared model stays until the next InitMould";
    EXPECT_EQ(Count("CheckComplete"), 1);
}

// Parts are listed when added, not when they land, so with the second one sent 0.1 s later the
// list already holds all 6 while one is still flying. Completion must wait for that landing and
// must not be reported for both.
TEST_F(MouldControllerTest, TwoPartsLandingCloseTogetherReportCompletionOnce) {
    // The table's habit: a cleared mould is replaced at once by the next one.
    int rebuilt = 0;
    // Rebuilds from inside the clearing event, so InitMould has to work while that event is still
    // being raised.
    mould->onRemoveAllDone += [this, &rebuilt] {
        ++rebuilt;
        mould->InitMould(Record("duck", 2), 0);
    };
    Build(Record("car", 4));
    Seconds(1.2);
    std::vector<MouldPart*> parts = CorrectParts();
    ASSERT_EQ(parts.size(), 2u);
    mould->AddOnePart(parts[0]);
    Seconds(0.1);
    const float second = Time::time();
    mould->AddOnePart(parts[1]);
    Seconds(0.6);
    EXPECT_EQ(Count("SetOneDone"), 2);
    ASSERT_EQ(Count("CheckComplete"), 1);
    EXPECT_NEAR(TimeOf("CheckComplete") - second, 0.4f, 0.02f) << "reported when the last part has landed";

    Seconds(1.6);
    ASSERT_EQ(Count("RemoveAllDone"), 1);
    ASSERT_EQ(rebuilt, 1);
    Ref<Transform> nextRoot = mould->_partParentTrans;
    ASSERT_TRUE(nextRoot);
    // Long enough for a second clearing to show up, had the first landing started one of its own;
    // it would have emptied the new "duck".
    Seconds(2.0);
    EXPECT_EQ(Count("CheckComplete"), 1);
    EXPECT_EQ(Count("RemoveAllDone"), 1) << "no second clearing falls on the next mould";
    EXPECT_TRUE(nextRoot);
    EXPECT_EQ(mould->list_part.size(), 2u);
    EXPECT_EQ(mould->mouldTemplate->mouldPrefab, "duck");
}

// Completion is reported once per fill, so whatever holds back a second report has to be reset by
// the next InitMould. Each 2.5 s wait covers the 0.4 s flight and the 1.5 s before clearing.
TEST_F(MouldControllerTest, CompletionIsTestedAgainForEachFill) {
    Build(Record("duck", 3));
    Seconds(1.2);
    auto first = CorrectParts();
    ASSERT_EQ(first.size(), 1u);
    mould->AddOnePart(first[0]);
    Seconds(2.5);
    ASSERT_EQ(Count("RemoveAllDone"), 1);
    Build(Record("duck", 3));
    Seconds(1.2);
    auto second = CorrectParts();
    ASSERT_EQ(second.size(), 1u);
    mould->AddOnePart(second[0]);
    Seconds(2.5);
    EXPECT_EQ(Count("CheckComplete"), 2);
    EXPECT_EQ(Count("RemoveAllDone"), 2);
}

TEST_F(MouldControllerTest, WrongShakePlaysTheShakeAndChangesNothing) {
    Build(Record("car", 2, "2,3", "tree"));
    Seconds(1.2);
    // Copies, taken before the shake, to compare with the lists afterwards.
    const auto firstSet = mould->list_firstSetPrefabName;
    const auto right = mould->list_rightPrefabName;
    const std::size_t placed = mould->list_part.size();
    mould->WrongShake();
    // Checked before a frame runs: the event is raised inside WrongShake itself, and building the
    // table has logged nothing.
    EXPECT_EQ(events, std::vector<std::string>{"SetWrong"});
    Frames(3);
    EXPECT_EQ(mould->_mouldAnimator->GetCurrentStateName(), "BlockWrong");
    GameObject* sfx = mould->_mouldAnimator->gameObject()->transform()->Find("SfxWrong")->gameObject();
    EXPECT_TRUE(sfx->activeSelf()) << "the shake arms the thud";
    EXPECT_TRUE(sfx->GetComponent<AudioSource>()->isPlaying());
    Seconds(0.6);
    EXPECT_EQ(mould->_mouldAnimator->GetCurrentStateName(), "Idle");
    EXPECT_EQ(mould->_mouldAnimator->transform()->localPosition(), Vector3::Zero()) << "the model shook back";
    EXPECT_EQ(mould->list_firstSetPrefabName, firstSet);
    EXPECT_EQ(mould->list_rightPrefabName, right);
    EXPECT_EQ(mould->list_part.size(), placed);
    EXPECT_EQ(Count("SetWrong"), 1);
    // By now the model is back in Idle, so this shows that a second shake starts the sound anew
    // and not just the first.
    mould->WrongShake();
    Frames(3);
    EXPECT_TRUE(sfx->GetComponent<AudioSource>()->isPlaying()) << "every shake plays it again";
}

// Three additions are refused with a warning each: null before a mould is built, the same part
// twice, and a part already marked for destruction. The list stays at 4 pre-placed + 1 = 5 of 6,
// so completion is not reported.
TEST_F(MouldControllerTest, RefusesDeadDuplicateAndLateParts) {
    LogCapture log;
    mould->AddOnePart(nullptr);
    Build(Record("car", 4));
    Seconds(1.2);
    auto parts = CorrectParts();
    ASSERT_EQ(parts.size(), 2u);
    Ref<MouldPart> doomed = parts[1];
    mould->AddOnePart(parts[0]);
    mould->AddOnePart(parts[0]);
    EXPECT_EQ(mould->list_part.size(), 5u) << "the same part counts once";
    // The object goes away later, not within this call, which is why the part can still be offered
    // to the mould on the next line.
    Object::Destroy(doomed->gameObject());
    mould->AddOnePart(doomed.Get());
    EXPECT_EQ(mould->list_part.size(), 5u) << "a part being destroyed is refused";
    Seconds(0.5);
    EXPECT_FALSE(doomed);
    EXPECT_EQ(Count("CheckComplete"), 0);
    EXPECT_GE(log.Count(LogLevel::Warning), 3);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(MouldControllerTest, PartAddedToAClearedMouldIsRefused) {
    Build(Record("duck", 3, "1,1", "tree"));
    Seconds(1.2);
    auto parts = CorrectParts();
    mould->AddOnePart(parts[0]);
    Seconds(2.5);
    ASSERT_EQ(Count("RemoveAllDone"), 1);
    // A wrong part serves as the stray because the one correct part was destroyed together with
    // "Root".
    Ref<MouldPart> stray = pool->list_other_part.front();
    ASSERT_TRUE(stray);
    // Capturing starts here, so the warning found below belongs to this addition and not to the
    // build before it.
    LogCapture log;
    mould->AddOnePart(stray.Get());
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "without \"Root\""));
    EXPECT_FALSE(stray->isSet);
    EXPECT_TRUE(mould->list_part.empty());
}

// The part brings "duck" from 3 to its full 4 and is destroyed on the way. The landing must still
// be counted, or the mould would wait for completion for good.
TEST_F(MouldControllerTest, PartDestroyedInFlightStillLands) {
    Build(Record("duck", 3));
    Seconds(1.2);
    auto parts = CorrectParts();
    mould->AddOnePart(parts[0]);
    Frames(6);
    Object::Destroy(parts[0]->gameObject());
    Seconds(0.5);
    EXPECT_EQ(Count("SetOneDone"), 1) << "the landing step is the mould's, not the part's";
    EXPECT_EQ(Count("CheckComplete"), 1);
}

TEST_F(MouldControllerTest, RebuildingBeforeTheClearingKeepsTheNewMould) {
    Build(Record("duck", 3));
    Seconds(1.2);
    mould->AddOnePart(CorrectParts()[0]);
    Seconds(0.5);
    ASSERT_EQ(Count("CheckComplete"), 1);
    // The part landed at 0.4 s and the rebuild comes at 0.5 s, while the clearing was due at about
    // 1.9 s. Waiting 2 s more passes that moment, when a leftover clearing would destroy the new
    // "Root".
    mould->InitMould(Record("tree", 1), 0);  // before the 1.5 s clearing of the duck
    Ref<Transform> root = mould->_partParentTrans;
    Seconds(2.0);
    EXPECT_EQ(Count("RemoveAllDone"), 0) << "the old clearing is dropped";
    EXPECT_TRUE(root);
    EXPECT_EQ(mould->list_part.size(), 1u);
}

// A faulty record and a piece of the error text expected for it.
struct ConfigErrorCase {
    const char* name;
    const char* folder;
    int firstSet;
    const char* logFragment;
};

class MouldConfigErrorTest : public MouldControllerTest, public ::testing::WithParamInterface<ConfigErrorCase> {};

// The cases end differently: "spaceship" has no part record, while 9 parts for "duck" is logged as
// an error and still gives a mould, cut to 4 parts. What they share is the logged error and that
// later calls do no harm.
TEST_P(MouldConfigErrorTest, IsLoggedAndEndsTheBuild) {
    const ConfigErrorCase c = GetParam();
    LogCapture log;
    mould->InitMould(Record(c.folder, c.firstSet), 0);
    // Two frames also let a mould that was built full report its own completion, before the calls
    // below are tried on it.
    Frames(2);
    EXPECT_TRUE(log.Contains(LogLevel::Error, c.logFragment)) << c.name;
    // Nothing half-built is left to crash on: adding and shaking are harmless.
    mould->WrongShake();
    mould->AddOnePart(nullptr);
    Frames(2);
}

INSTANTIATE_TEST_SUITE_P(Cases, MouldConfigErrorTest,
                         ::testing::Values(ConfigErrorCase{"NoPartRecord", "spaceship", 1, "no PartTemplate record"},
                                           ConfigErrorCase{"TooManyPreplaced", "duck", 9, "pre-places 9 of 4"},
                                           ConfigErrorCase{"NegativePreplaced", "duck", -1, "pre-places -1"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MouldControllerTest, TooManyPreplacedBuildsAFullMould) {
    LogCapture log;
    mould->InitMould(Record("duck", 9), 0);
    EXPECT_EQ(mould->list_part.size(), 4u);
    EXPECT_TRUE(mould->list_rightPrefabName.empty());
}

// With no record there is nothing to build from, so calling SetFixedPart directly afterwards must
// also leave the mould without children.
TEST_F(MouldControllerTest, NullRecordIsAnError) {
    LogCapture log;
    mould->InitMould(nullptr, 0);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "without a mould record"));
    mould->SetFixedPart();
    EXPECT_EQ(mould->transform()->childCount(), 0);
}

// The part hands itself to its listeners, which is how a heap learns which part to drop. Raising
// the event with no listener is allowed.
TEST_F(MouldControllerTest, OnSetToMouldRaisesTheHandOver) {
    auto* go = GameObject::Create("Loose");
    auto* part = go->AddComponent<MouldPart>();
    part->OnSetToMould();  // no listeners: nothing happens
    MouldPart* heard = nullptr;
    part->onSetDone += [&heard](MouldPart* p) { heard = p; };
    part->OnSetToMould();
    EXPECT_EQ(heard, part);
}

}  // namespace
