// The part heap on a real table: its contents per mould record, hand-out, hand-over, the slides, the
// scatter, configuration errors, and the shipped parts settling under real physics.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "TestWorld.h"
#include "match/ConfigManager.h"
#include "match/MouldController.h"
#include "match/MouldPart.h"
#include "match/MouldTemplate.h"
#include "match/PartPoolController.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"

using namespace eng;

namespace {

// Makes the mould record that drives most cases below. Build gives it to the mould, which
// pre-places firstSet parts, and then to the pool, which lays out the missing parts among wrong
// ones. wrongNum holds two counts as text, the second exclusive unless both are equal, and
// wrongPrefabs is a comma-separated list of folders to draw from.
MouldTemplate::Ptr Record(const std::string& folder, int firstSet, const std::string& wrongNum,
                          const std::string& wrongPrefabs) {
    auto t = std::make_shared<MouldTemplate>();
    t->key = folder + "_pool";
    t->mouldPrefab = folder;
    t->firstSetNum = firstSet;
    t->wrongNum = wrongNum;
    t->wrongPrefabs = wrongPrefabs;
    return t;
}

/// "car_3" -> {"car", "3"}: loose parts keep their template's object name.
std::pair<std::string, std::string> KitAndNumber(const std::string& name) {
    // Splits at the last underscore. A name without one comes back whole in both halves, because
    // npos + 1 wraps to 0, and then fails the comparison with a kit name.
    auto us = name.rfind('_');
    return {name.substr(0, us), name.substr(us + 1)};
}

// One table as the match builds it: a static top (y = 0) as long and deep as the heap's strip, with a shelf
// of the same depth along the heap's slide path, the pool (local z up) along its middle and the mould behind.
class PartPoolTest : public test::WorldTest {
protected:
    void SetUp() override {
        test::WorldTest::SetUp();
        // Configuration is dropped before and after each case, so nothing one case loaded carries
        // over into the next.
        ConfigManager::Unload();
        const int tableLayer = LayerMask::NameToLayer("Table");
        auto* table = GameObject::Create("Table");
        table->SetLayer(tableLayer);
        // The box is 0.5 high and centred at -0.25, which puts its top at y = 0, the height
        // ExpectOnTable measures from.
        table->transform()->SetPosition({0, -0.25f, 0});
        table->AddComponent<BoxCollider>()->SetSize({kTableW, 0.5f, kTableD});
        // Where the heap waits and slides (local x from 8 to 0): the scene gives it a surface.
        auto* shelf = GameObject::Create("SlideShelf");
        shelf->SetLayer(tableLayer);
        // Nine metres centred on 6.5 cover x from 2 to 11. That overlaps the table, which ends at
        // 3, so parts sliding in cross no gap, and it still carries a part reaching 2.9 m beyond
        // the waiting heap at 8.
        shelf->transform()->SetPosition({6.5f, -0.25f, 0});
        shelf->AddComponent<BoxCollider>()->SetSize({9, 0.5f, kTableD});
        auto* mouldGo = GameObject::Create("Mould");
        mouldGo->transform()->SetPosition({0, 0, kTableD / 2 + 0.8f});
        mould = mouldGo->AddComponent<MouldController>();
        auto* poolGo = GameObject::Create("Pool");
        poolGo->transform()->SetPosition({0, 0, 0});
        poolGo->transform()->SetLocalEulerAngles({-90, 0, 0});
        pool = poolGo->AddComponent<PartPoolController>();
    }
    void TearDown() override {
        ConfigManager::Unload();
        test::WorldTest::TearDown();
    }
    // The mould comes first because the heap is made from its lists: the missing names become the
    // correct parts, and the pre-placed names are the source for own-folder wrong parts.
    void Build(const MouldTemplate::Ptr& rec, int group = 0) {
        mould->InitMould(rec, group);
        pool->InitPartPool(rec, group, mould);
    }
    // Wrong parts come first, then correct ones, and references whose part is gone are skipped.
    // The raw pointers are good only until the heap is rebuilt.
    std::vector<MouldPart*> AllLoose() const {
        std::vector<MouldPart*> out;
        for (auto* l : {&pool->list_other_part, &pool->list_correct_part})
            for (auto& r : *l)
                if (r) out.push_back(r.Get());
        return out;
    }
    // The slide moves the common parent, not the single parts: 8 is the waiting place, 0 is on the
    // table and -8 is gone.
    float HeapX() const { return pool->_partParentTrans->localPosition().x; }

    // As long and deep as the heap's strip in the match (the kits' largest parts reach 2.9 m from its middle).
    static constexpr float kTableW = 6.0f;
    static constexpr float kTableD = 3.4f;
    MouldController* mould = nullptr;
    PartPoolController* pool = nullptr;
};

struct HeapCase {
    const char* name;
    const char* folder;
    int firstSet;
    // The second count is exclusive, so "2,5" goes with minWrong 2 and maxWrong 4. Two equal
    // counts mean exactly that number.
    const char* wrongNum;
    const char* wrongPrefabs;
    int minWrong;
    int maxWrong;  // inclusive
};

class HeapContentTest : public PartPoolTest, public ::testing::WithParamInterface<HeapCase> {};

TEST_P(HeapContentTest, HoldsTheMissingPartsOnceAndTheDrawnWrongOnes) {
    const HeapCase c = GetParam();
    const auto rec = Record(c.folder, c.firstSet, c.wrongNum, c.wrongPrefabs);
    std::set<int> wrongCounts;
    // Repeated because the count is random. With three possible counts drawn evenly, the chance of
    // missing a given one in 40 rounds is (2/3)^40, about one in ten million.
    for (int round = 0; round < 40; ++round) {
        // Group 1 rather than Build's default of 0, so the groupId check can tell a value that was
        // passed on from one that was left unset.
        Build(rec, 1);
        // Correct parts: exactly the mould's missing names, each once, in its order.
        std::vector<std::string> names;
        for (auto& p : pool->list_correct_part) {
            ASSERT_TRUE(p);
            auto [kit, n] = KitAndNumber(p->GetName());
            EXPECT_EQ(kit, c.folder);
            names.push_back(n);
            EXPECT_TRUE(p->isCorrect);
            EXPECT_FALSE(p->isSet);
            EXPECT_EQ(p->groupId, 1);
        }
        ASSERT_EQ(names, mould->list_rightPrefabName);
        // Wrong parts: their number in range, each from a named folder; own-folder ones copy a pre-placed part.
        const int wrong = static_cast<int>(pool->list_other_part.size());
        wrongCounts.insert(wrong);
        ASSERT_GE(wrong, c.minWrong);
        ASSERT_LE(wrong, c.maxWrong);
        // Commas on both ends let the search below match whole folder names only, first and last
        // entries included.
        const std::string folders = std::string(",") + c.wrongPrefabs + ",";
        for (auto& p : pool->list_other_part) {
            ASSERT_TRUE(p);
            EXPECT_FALSE(p->isCorrect);
            auto [kit, n] = KitAndNumber(p->GetName());
            EXPECT_NE(folders.find("," + kit + ","), std::string::npos) << p->GetName();
            // A wrong part from the mould's own folder must copy one already in place. A copy of a
            // missing part would look exactly like a correct one.
            if (kit == c.folder) {
                const auto& first = mould->list_firstSetPrefabName;
                EXPECT_NE(std::find(first.begin(), first.end(), n), first.end()) << "a copy of a pre-placed part";
            }
        }
        // Wrong parts first, then the correct ones, all under "partParent".
        const auto& kids = pool->_partParentTrans->children();
        ASSERT_EQ(kids.size(), static_cast<std::size_t>(wrong) + names.size());
        for (int i = 0; i < wrong; ++i) EXPECT_FALSE(kids[i]->gameObject()->GetComponent<MouldPart>()->isCorrect);
        Frames(1);
    }
    // The set is ordered, so its first and last entries are the smallest and largest counts seen
    // over all rounds.
    EXPECT_EQ(*wrongCounts.begin(), c.minWrong);
    EXPECT_EQ(*wrongCounts.rbegin(), c.maxWrong) << "every count of the range is drawn";
    // Forty builds must leave a single "partParent" under the pool, or old heaps would pile up
    // beside the new one.
    EXPECT_EQ(pool->transform()->childCount(), 1) << "each build replaces the previous heap";
}

// The suite covers a plain range, equal counts, no wrong parts at all, and wrong parts drawn
// wholly or partly from the mould's own folder. Those last two need a firstSet above 0, since only
// pre-placed parts may be copied.
INSTANTIATE_TEST_SUITE_P(
    Records, HeapContentTest,
    ::testing::Values(HeapCase{"SixPartsTwoSetTwoToFive", "car", 2, "2,5", "rocket,house", 2, 4},
                      HeapCase{"ExactlyThree", "car", 2, "3,3", "robot", 3, 3},
                      HeapCase{"None", "tree", 1, "0,0", "house", 0, 0},
                      HeapCase{"OwnFolderOnly", "duck", 2, "2,4", "duck", 2, 3},
                      HeapCase{"MixedWithOwn", "castle", 2, "4,7", "castle,house,tree", 4, 6}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PartPoolTest, ShippedRecordsBuildTheirHeaps) {
    // Created before the first build, so the check at the end covers errors logged for any record.
    LogCapture log;
    for (const auto& [key, rec] : MouldTemplate::Dic()) {
        Build(rec);
        int a = 0, b = 0;
        ASSERT_TRUE(PartPoolController::ParseWrongNum(rec->wrongNum, a, b)) << key;
        EXPECT_EQ(pool->list_correct_part.size(), mould->list_rightPrefabName.size()) << key;
        EXPECT_GE(static_cast<int>(pool->list_other_part.size()), a) << key;
        // The max handles both forms: "2,5" gives max(2, 4) = 4, while "3,3" gives max(3, 2) = 3.
        EXPECT_LE(static_cast<int>(pool->list_other_part.size()), std::max(a, b - 1)) << key;
        Frames(1);
    }
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(PartPoolTest, ScatterPosesAreDrawnInTheirRanges) {
    // Nothing is pre-placed, so every robot part is loose and joins the sample along with the
    // wrong ones.
    Build(Record("robot", 0, "4,5", "car"));
    for (MouldPart* p : AllLoose()) {
        // Read straight after the build with no frame in between, before gravity or contacts can
        // move a part.
        Vector3 pos = p->transform()->localPosition();
        EXPECT_GE(pos.x, -1.5f);
        EXPECT_LE(pos.x, 1.5f);
        EXPECT_GE(pos.y, -0.2f);
        EXPECT_LE(pos.y, 0.2f);
        // Local z points up, so parts start as much as 1 m above the table and drop into a heap.
        EXPECT_GE(pos.z, 0.0f);
        EXPECT_LE(pos.z, 1.0f);
        // Only a turn about local z leaves the z axis where it was; any tilt would bring the z
        // component below 1.
        Vector3 up = p->transform()->localRotation() * Vector3::Forward();
        EXPECT_NEAR(up.z, 1.0f, 1e-4f) << "turned about the heap's up axis only";
        EXPECT_FALSE(p->GetComponent<Rigidbody>()->isKinematic());
    }
}

TEST_F(PartPoolTest, GetOnePartDrawsWithoutRemoving) {
    Build(Record("car", 3, "2,2", "tree"));
    std::set<MouldPart*> seen;
    // Sixty even draws miss one of three parts with a chance below one in a billion, so finding
    // all three in the set is a dependable check.
    for (int i = 0; i < 60; ++i) {
        Ref<MouldPart> p = pool->GetOnePart(true);
        ASSERT_TRUE(p);
        EXPECT_TRUE(p->isCorrect);
        seen.insert(p.Get());
        Ref<MouldPart> w = pool->GetOnePart(false);
        ASSERT_TRUE(w);
        EXPECT_FALSE(w->isCorrect);
    }
    EXPECT_EQ(seen.size(), 3u) << "uniform over the list";
    EXPECT_EQ(pool->list_correct_part.size(), 3u);
    EXPECT_EQ(pool->list_other_part.size(), 2u);
}

TEST_F(PartPoolTest, NoWrongPartsMeansNothingToDrawOfThatKind) {
    Build(Record("car", 3, "0,0", "tree"));
    EXPECT_FALSE(pool->GetOnePart(false));
    EXPECT_TRUE(pool->GetOnePart(false).IsNull());
    // An empty wrong list does not block the correct one. The reverse does not hold, as the next
    // case shows.
    EXPECT_TRUE(pool->GetOnePart(true));
}

TEST_F(PartPoolTest, OnceEveryCorrectPartIsTakenNothingIsHandedOut) {
    Build(Record("duck", 2, "3,3", "fish"));
    // Long enough for the heap to finish sliding in, which takes 1.0 s.
    Seconds(1.2);
    // The loop ends only because each AddOnePart takes the drawn part off the list. Two of the
    // duck's four parts are pre-placed, so the list goes from 2 to 1 to 0 and the next draw is
    // null.
    while (Ref<MouldPart> p = pool->GetOnePart(true)) {
        const std::size_t before = pool->list_correct_part.size();
        mould->AddOnePart(p.Get());
        EXPECT_EQ(pool->list_correct_part.size(), before - 1) << "the hand-over drops it from the heap";
        EXPECT_EQ(pool->list_other_part.size(), 3u);
    }
    EXPECT_TRUE(pool->list_correct_part.empty());
    EXPECT_EQ(pool->list_other_part.size(), 3u);
    EXPECT_FALSE(pool->GetOnePart(false)) << "wrong parts remain, but the heap gives out nothing";
}

TEST_F(PartPoolTest, HandOverOfAWrongPartDropsItFromTheWrongList) {
    Build(Record("duck", 2, "2,2", "fish"));
    // The pointer is taken out first because the hand-over removes the list entry, and the second
    // call needs the same part again.
    MouldPart* wrong = pool->list_other_part.front().Get();
    pool->OnPartSetDone(wrong);
    EXPECT_EQ(pool->list_other_part.size(), 1u);
    EXPECT_EQ(pool->list_correct_part.size(), 2u);
    pool->OnPartSetDone(wrong);  // not listed any more: nothing changes
    pool->OnPartSetDone(nullptr);
    EXPECT_EQ(pool->list_other_part.size(), 1u);
}

TEST_F(PartPoolTest, HeapSlidesInFromTheSideAndOutWhenTheMouldIsFull) {
    // Three of the duck's four parts are pre-placed, so the single part added later fills the
    // mould and starts the slide out.
    Build(Record("duck", 3, "1,1", "fish"));
    EXPECT_FLOAT_EQ(HeapX(), 8.0f);
    EXPECT_EQ(pool->_partParentTrans->gameObject()->GetName(), "partParent");
    EXPECT_EQ(pool->_partParentTrans->localRotation(), Quaternion::Identity());
    // The readings bracket the slide in: still waiting at 0.49 s, under way at 0.59 s and in place
    // at 1.04 s.
    Seconds(0.49);
    EXPECT_FLOAT_EQ(HeapX(), 8.0f) << "waits half a second";
    Seconds(0.1);
    EXPECT_LT(HeapX(), 8.0f);
    EXPECT_GT(HeapX(), 0.0f);
    Seconds(0.45);
    EXPECT_FLOAT_EQ(HeapX(), 0.0f) << "in by 1.0 s";

    mould->AddOnePart(pool->GetOnePart(true).Get());
    Seconds(0.45);  // the part lands at 0.4 s: the mould is full and the heap leaves
    EXPECT_LT(HeapX(), 0.0f);
    EXPECT_GT(HeapX(), -8.0f);
    // The slide out starts when the part lands at 0.4 s and takes up to half a second, so it is
    // over by this reading at 0.95 s.
    Seconds(0.5);
    EXPECT_FLOAT_EQ(HeapX(), -8.0f);
}

TEST_F(PartPoolTest, SlideOutIsSubscribedOncePerMould) {
    for (int i = 0; i < 4; ++i) {
        Build(Record("duck", 3, "0,0", "fish"));
        Frames(1);
    }
    // A subscription added by every build would run the slide out four times for one full mould.
    EXPECT_EQ(mould->onCheckComplete.Count(), 1u);
    auto* other = GameObject::Create("OtherMould")->AddComponent<MouldController>();
    other->InitMould(Record("duck", 3, "0,0", "fish"), 0);
    pool->InitPartPool(Record("duck", 3, "0,0", "fish"), 0, other);
    // The pool has to let go of its former mould, or that one filling up would still send this
    // heap away.
    EXPECT_EQ(mould->onCheckComplete.Count(), 0u) << "moved to the new mould";
    EXPECT_EQ(other->onCheckComplete.Count(), 1u);
}

TEST_F(PartPoolTest, ARebuildWithinHalfASecondSlidesOnlyTheNewHeap) {
    Build(Record("duck", 3, "0,0", "fish"));
    Seconds(0.3);
    // The first heap's slide was due at 0.5 s. The reading at 0.6 s falls after that but only 0.3
    // s into the second heap's wait, so a leftover slide would show as movement.
    Build(Record("tree", 3, "0,0", "fish"));
    Seconds(0.3);
    EXPECT_FLOAT_EQ(HeapX(), 8.0f) << "the first heap's slide does not move the second";
    // The second heap is now 1.05 s old, just past the 1.0 s it needs to arrive.
    Seconds(0.75);
    EXPECT_FLOAT_EQ(HeapX(), 0.0f);
}

struct PoolErrorCase {
    const char* name;
    const char* wrongNum;
    const char* wrongPrefabs;
    int firstSet;
    // Part of the expected error text, which ties each case to its own kind of error and not just
    // to any failure.
    const char* logFragment;
};

class PoolConfigErrorTest : public PartPoolTest, public ::testing::WithParamInterface<PoolErrorCase> {};

TEST_P(PoolConfigErrorTest, IsLoggedAndEndsTheBuild) {
    const PoolErrorCase c = GetParam();
    LogCapture log;
    Build(Record("car", c.firstSet, c.wrongNum, c.wrongPrefabs));
    EXPECT_TRUE(log.Contains(LogLevel::Error, c.logFragment)) << c.name;
    // Wrong parts are laid out before the correct ones, so an error in either wrong-part field
    // leaves no correct part, and with that list empty nothing is handed out.
    EXPECT_TRUE(pool->list_correct_part.empty()) << "the build stops at the error";
    EXPECT_FALSE(pool->GetOnePart(true));
    Seconds(1.2);  // the slide of the empty heap is harmless
}

// The first seven cases fail on the text of wrongNum. The other three have valid counts but
// nothing to draw from: an unknown folder, a list holding only empty names, and the mould's own
// folder with no pre-placed part to copy.
INSTANTIATE_TEST_SUITE_P(
    Cases, PoolConfigErrorTest,
    ::testing::Values(PoolErrorCase{"Empty", "", "tree", 2, "wrongNum"},
                      PoolErrorCase{"OneNumber", "3", "tree", 2, "wrongNum"},
                      PoolErrorCase{"Letters", "a,b", "tree", 2, "wrongNum"},
                      PoolErrorCase{"Spaces", " 2,5", "tree", 2, "wrongNum"},
                      PoolErrorCase{"ThreeItems", "1,2,3", "tree", 2, "wrongNum"},
                      PoolErrorCase{"Reversed", "5,2", "tree", 2, "wrongNum"},
                      PoolErrorCase{"Negative", "-1,2", "tree", 2, "wrongNum"},
                      PoolErrorCase{"UnknownFolder", "2,2", "spaceship", 2, "no PartTemplate record"},
                      PoolErrorCase{"EmptyFolderItems", "2,2", ",", 2, "no PartTemplate record"},
                      PoolErrorCase{"OwnFolderNothingPreplaced", "2,2", "car", 0, "pre-places none"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PartPoolTest, MissingTemplateOrMouldIsAnError) {
    LogCapture log;
    pool->InitPartPool(Record("car", 2, "0,0", "car"), 0, nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "needs a mould record"));
    // A path without a template gives null and adds no entry, so the lists never gain an empty
    // reference this way.
    EXPECT_EQ(pool->AddOnePart("Entities/Prefabs/car/99", true), nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "car/99"));
    EXPECT_TRUE(pool->list_correct_part.empty());
}

struct WrongNumCase {
    const char* text;
    bool ok;
    int a, b;
};

// The parser is static and works on text alone, so this suite needs no world.
class WrongNumTest : public ::testing::TestWithParam<WrongNumCase> {};

TEST_P(WrongNumTest, ParsesTwoCountsStrictly) {
    const WrongNumCase c = GetParam();
    // A value no accepted text here yields. If "2," were refused only after its first number had
    // been stored, a would read 2 instead.
    int a = -7, b = -7;
    EXPECT_EQ(PartPoolController::ParseWrongNum(c.text, a, b), c.ok) << c.text;
    if (c.ok) {
        EXPECT_EQ(a, c.a);
        EXPECT_EQ(b, c.b);
    } else {
        EXPECT_EQ(a, -7) << "left untouched";
    }
}

// Accepted text is digits, one comma and digits, with the first count not above the second. Signs,
// spaces and other separators are refused, and so is 99999999999, which does not fit a 32-bit int.
INSTANTIATE_TEST_SUITE_P(Texts, WrongNumTest,
                         ::testing::Values(WrongNumCase{"2,5", true, 2, 5}, WrongNumCase{"0,0", true, 0, 0},
                                           WrongNumCase{"12,40", true, 12, 40}, WrongNumCase{"3,3", true, 3, 3},
                                           WrongNumCase{"5,2", false, 0, 0}, WrongNumCase{"2;5", false, 0, 0},
                                           WrongNumCase{"2,", false, 0, 0}, WrongNumCase{",5", false, 0, 0},
                                           WrongNumCase{"2,5 ", false, 0, 0}, WrongNumCase{"+2,5", false, 0, 0},
                                           WrongNumCase{"99999999999,1", false, 0, 0}));

// Every shipped kit's parts, scattered by the real heap, slide in, fall and come to rest on the table.
// Leaning stacks may still creep by a few centimetres (Bullet's contact jitter), so "at rest" allows that,
// while a part that rolls, skids away, sinks or falls off fails.
class HeapSettleTest : public PartPoolTest, public ::testing::WithParamInterface<const char*> {
protected:
    // Judges by the centre of mass, so a part may overhang an edge as long as its weight is over
    // the table. The table is centred on the origin, which lets world coordinates be compared with
    // half its size: 3.0 m sideways and 1.7 m in depth.
    void ExpectOnTable(MouldPart* p) {
        const Vector3 c = p->GetComponent<Rigidbody>()->worldCenterOfMass();
        EXPECT_LT(std::abs(c.x), kTableW / 2) << p->GetName() << " off the table's side";
        EXPECT_LT(std::abs(c.z), kTableD / 2) << p->GetName() << " off the table's front or back";
        EXPECT_GT(c.y, 0.0f) << p->GetName() << " sank into the table";
        EXPECT_LT(c.y, 0.45f) << p->GetName() << " is not lying on the table or the heap";
    }
};

TEST_P(HeapSettleTest, ScatteredHeapSettlesOnItsTableAndStays) {
    const std::string kit = GetParam();
    // The car gets other folders so that its heap is not mixed with copies of itself. The castle
    // may still draw copies of its one pre-placed part.
    const std::string others = kit == "car" ? "rocket,robot" : "car,castle";
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Build(Record(kit, 1, "4,4", others));
        std::vector<MouldPart*> parts = AllLoose();
        // Four wrong parts plus at least three missing ones, as the duck has four parts and one is
        // pre-placed.
        ASSERT_GE(parts.size(), 7u);
        Seconds(1.0 + 4.0);  // in by 1.0 s, then time to settle
        std::map<MouldPart*, Vector3> rest;
        for (MouldPart* p : parts) {
            ASSERT_TRUE(Ref<MouldPart>(p)) << "nothing was lost";
            ExpectOnTable(p);
            EXPECT_LT(p->GetComponent<Rigidbody>()->velocity().Magnitude(), 0.1f) << p->GetName();
            rest[p] = p->GetComponent<Rigidbody>()->worldCenterOfMass();
        }
        // A second look after two more seconds catches slow creep that the single speed reading
        // above would let through.
        Seconds(2.0);
        int still = 0;
        for (MouldPart* p : parts) {
            ExpectOnTable(p);
            const float moved = Vector3::Distance(p->GetComponent<Rigidbody>()->worldCenterOfMass(), rest[p]);
            EXPECT_LT(moved, 0.1f) << p->GetName() << " keeps moving";
            still += moved < 0.01f;
        }
        // At least half of the parts must have moved less than 1 cm. With seven parts, four are
        // enough (8 >= 7) and three are not (6 < 7).
        EXPECT_GE(still * 2, static_cast<int>(parts.size())) << "most of the heap lies still";
        Frames(1);
    }
}

INSTANTIATE_TEST_SUITE_P(Kits, HeapSettleTest,
                         ::testing::Values("guide", "duck", "tree", "house", "fish", "car", "rocket", "boat",
                                           "robot", "castle"));

TEST_F(PartPoolTest, RaysFindLoosePartsOnTheirLayerAndTheMouldOnItsOwn) {
    Build(Record("car", 2, "3,3", "tree"));
    // The heap is in after 1.0 s, which leaves three seconds for the parts to fall and settle
    // before rays are cast at them.
    Seconds(4.0);
    const int partMask = LayerMask::GetMask({"MouldPart"});
    const int checkMask = LayerMask::GetMask({"CheckArea"});
    for (MouldPart* p : AllLoose()) {
        // Straight down onto the part's grip point.
        Vector3 grip = p->transform()->Find("handPoint")->position();
        RaycastHit hit;
        // Parts may lie on top of each other, so the first hit can be a neighbour. The checks
        // therefore ask for some loose part, not for this very one.
        ASSERT_TRUE(Physics::Raycast(grip + Vector3{0, 3, 0}, Vector3::Down(), hit, 10, partMask)) << p->GetName();
        MouldPart* found = hit.gameObject()->GetComponent<MouldPart>();
        ASSERT_NE(found, nullptr) << "the part is on the object the ray hits";
        EXPECT_FALSE(found->isSet);
    }
    // The mould: found on its own layer, through the model the mould built.
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(mould->transform()->position() + Vector3{0.05f, 3, 0.05f}, Vector3::Down(), hit, 10,
                                 checkMask));
    EXPECT_EQ(hit.gameObject()->layer(), LayerMask::NameToLayer("CheckArea"));
    // The collider sits on the model below the controller, so the mould is found by searching
    // upwards from the object that was hit.
    EXPECT_EQ(hit.gameObject()->GetComponentInParent<MouldController>(), mould);
    // On the part layer the mould shows only its placed parts, which cannot be picked up.
    for (float x = -0.3f; x <= 0.3f; x += 0.05f)
        if (Physics::Raycast(Vector3{x, 3, 0.6f}, Vector3::Down(), hit, 10, partMask)) {
            ASSERT_NE(hit.gameObject()->GetComponent<MouldPart>(), nullptr);
            EXPECT_TRUE(hit.gameObject()->GetComponent<MouldPart>()->isSet);
        }
    // Bare table: nothing on either layer.
    EXPECT_FALSE(Physics::Raycast(Vector3{1.9f, 3, 1.2f}, Vector3::Down(), 10, partMask | checkMask));
    // From the front at the height of the heap, the drop-zone layer sees no loose part.
    for (MouldPart* p : AllLoose()) {
        Vector3 c = p->GetComponent<Rigidbody>()->worldCenterOfMass();
        if (Physics::Raycast(Vector3{c.x, c.y, -5}, Vector3::Forward(), hit, 4.5f, checkMask)) {
            EXPECT_EQ(hit.gameObject()->GetComponent<MouldPart>(), nullptr);
        }
    }
}

}  // namespace
