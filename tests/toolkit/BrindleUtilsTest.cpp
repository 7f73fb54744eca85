// Random draws, the delayed action, click debouncing, search, instancing and angle helpers of BrindleUtils.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ToolkitTestSupport.h"
#include "platform/ui/Canvas.h"
#include "toolkit/BrindleUtils.h"
#include "toolkit/ZebUtils.h"

using eng::GameObject;
using eng::Vector2;
using eng::Vector3;

namespace {

// Clears the static state that `BrindleUtils` and `ZebUtils` keep between calls, so that no test
// depends on which one ran before it.
class BrindleUtilsTest : public test::WorldTest {
protected:
    void SetUp() override {
        test::WorldTest::SetUp();
        // Each class has its own map of click times. A time left under the same key could refuse a
        // click that the next test expects to pass.
        BrindleUtils::s_canClickLastTimeMap.clear();
        ZebUtils::s_canClickLastTimeMap.clear();
        // `List` caches templates by path, failed loads included, so an old entry would hide a
        // template registered by a later test.
        BrindleUtils::List.clear();
    }
    void TearDown() override {
        // Some tests install a provider that refers to a camera on their own stack. It must be
        // dropped here, because that camera is already gone.
        eng::UICameras::SetMainCameraProvider(nullptr);
        BrindleUtils::List.clear();
        test::WorldTest::TearDown();
    }
};

// ------------------------------------------------------------------------------------------- randomness

TEST_F(BrindleUtilsTest, RandomIntCoversBothEndsAndNothingElse) {
    std::set<int> seen;
    // With four possible values, the chance that 300 draws miss one is about 1 in 10^37, so the
    // exact set comparison below is dependable.
    for (int i = 0; i < 300; ++i) {
        int v = BrindleUtils::RandomInt(-1, 2);
        ASSERT_GE(v, -1);
        ASSERT_LE(v, 2);
        seen.insert(v);
    }
    EXPECT_EQ(seen, (std::set<int>{-1, 0, 1, 2}));
    EXPECT_EQ(BrindleUtils::RandomInt(5, 5), 5);
    // Both ends are inclusive. A top of `INT_MAX` rules out computing `max + 1` in int, which
    // would overflow.
    int top = BrindleUtils::RandomInt(INT_MAX - 1, INT_MAX);
    EXPECT_GE(top, INT_MAX - 1);
    EXPECT_THROW(BrindleUtils::RandomInt(3, 2), std::invalid_argument);
}

TEST_F(BrindleUtilsTest, EveryDrawTakesAFreshSeedFromTheSeam) {
    eng::RandomSeam::UseSeed(42);
    std::vector<int> first;
    for (int i = 0; i < 20; ++i) first.push_back(BrindleUtils::RandomInt(0, 1000));
    eng::RandomSeam::UseSeed(42);
    std::vector<int> again;
    for (int i = 0; i < 20; ++i) again.push_back(BrindleUtils::RandomInt(0, 1000));
    EXPECT_EQ(first, again);

    // One seed per draw: after one draw the seam has moved on by exactly one seed.
    eng::RandomSeam::UseSeed(9);
    // The draw uses up the first seed, so the next one read here is the second. Below, the first
    // is skipped by hand and the two second seeds are compared.
    BrindleUtils::RandomInt(0, 10);
    std::uint32_t afterOne = eng::RandomSeam::NextSeed();
    eng::RandomSeam::UseSeed(9);
    eng::RandomSeam::NextSeed();
    EXPECT_EQ(afterOne, eng::RandomSeam::NextSeed());
}

// Draws must stay the numbers the standard engine gives for the same seed: saved matches and transcripts
// replay on them.
TEST_F(BrindleUtilsTest, DrawsAreTheStandardEnginesNumbersForTheSameSeed) {
    for (std::uint32_t seed : {0u, 1u, 5489u, 0x80000000u, 0xffffffffu, 123456789u}) {
        std::mt19937 standard(seed);
        FreshMersenneTwister fresh(seed);
        // The engine's state is 624 words, so 700 outputs also cover the point where the whole
        // state is regenerated.
        for (int i = 0; i < 700; ++i) ASSERT_EQ(fresh(), standard()) << "seed " << seed << ", output " << i;
    }
    // The widest range holds 2^32 values, more than an int can count, and {7, 7} holds just one. 0
    // to 2^30 holds 2^30 + 1 values, which do not divide the engine's 2^32 outputs evenly.
    struct Range { int min, max; } ranges[] = {{0, 1}, {1, 2}, {-5, 5}, {0, 1000}, {7, 7}, {INT_MIN, INT_MAX},
                                               {INT_MAX - 1, INT_MAX}, {INT_MIN, 0}, {0, 1 << 30}};
    for (const Range& r : ranges) {
        eng::RandomSeam::UseSeed(77);
        // The seeds are read ahead, then the seam is rewound so that the draws below receive the
        // same 50 in the same order. This pairing relies on each `RandomInt` taking exactly one
        // seed, even for a range of one value.
        std::vector<std::uint32_t> seeds;
        for (int i = 0; i < 50; ++i) seeds.push_back(eng::RandomSeam::NextSeed());
        eng::RandomSeam::UseSeed(77);
        for (std::uint32_t seed : seeds) {
            std::mt19937 standard(seed);
            // The expected value is computed rather than written down, because the standard fixes
            // the engine's outputs but leaves the distribution's method to each library. `long
            // long` keeps the width of the full int range from overflowing.
            const int expected = static_cast<int>(std::uniform_int_distribution<long long>(r.min, r.max)(standard));
            ASSERT_EQ(BrindleUtils::RandomInt(r.min, r.max), expected) << r.min << ".." << r.max << ", seed " << seed;
        }
    }
}

TEST_F(BrindleUtilsTest, HitAndOppositeSignDraws) {
    std::set<int> seen;
    bool sawHit = false, sawMiss = false;
    for (int i = 0; i < 200; ++i) {
        // The size is drawn from 2 to 3 and the sign separately, which gives four possible
        // results. All four must turn up within the 200 draws.
        int v = BrindleUtils::RandomIntOPP(2, 3);
        ASSERT_TRUE(v == 2 || v == 3 || v == -2 || v == -3) << v;
        seen.insert(v);
        (BrindleUtils::Hit() ? sawHit : sawMiss) = true;
    }
    EXPECT_EQ(seen.size(), 4u);
    EXPECT_TRUE(sawHit && sawMiss);
}

TEST_F(BrindleUtilsTest, IsExitAddsWhatIsNew) {
    BrindleUtils::IntSet set;
    // Asks and records in one call: false means that 4 was new and has now been added, so the same
    // question then gives true and the count stays at 1.
    EXPECT_FALSE(BrindleUtils::IsExit(set, 4));
    EXPECT_TRUE(BrindleUtils::IsExit(set, 4));
    EXPECT_EQ(set.Count(), 1u);
}

TEST_F(BrindleUtilsTest, NotRepeatDrawsEachValueOncePerCycle) {
    BrindleUtils::IntSet set;
    std::set<int> cycle;
    // The caller's set is the memory of the cycle: each call returns a value not yet in it and
    // adds that value.
    for (int i = 0; i < 3; ++i) cycle.insert(BrindleUtils::RandomIntNotRepeat(1, 3, set));
    EXPECT_EQ(cycle, (std::set<int>{1, 2, 3}));
    EXPECT_EQ(set.Count(), 3u);
    // All three values are used up, so this call has to start a new cycle.
    int fourth = BrindleUtils::RandomIntNotRepeat(1, 3, set);
    EXPECT_EQ(set.Count(), 1u);  // cleared, then the new cycle's first value
    EXPECT_TRUE(set.Contains(fourth));
}

TEST_F(BrindleUtilsTest, NotRepeatEndsWhenTheSetAlsoHoldsForeignValues) {
    BrindleUtils::IntSet set;
    // The set holds three values while the range has two, so testing for a count equal to the
    // range size would never notice that 1 and 2 are both taken, and drawing again would go on
    // without end.
    for (int v : {1, 2, 9}) set.Add(v);  // the whole range plus one value outside it
    int r = BrindleUtils::RandomIntNotRepeat(1, 2, set);
    EXPECT_TRUE(r == 1 || r == 2);
    BrindleUtils::IntSet foreign;
    // The opposite case: the set is larger than the range, yet both 1 and 2 are still free.
    for (int v : {7, 8, 9}) foreign.Add(v);
    r = BrindleUtils::RandomIntNotRepeat(1, 2, foreign);
    EXPECT_TRUE(r == 1 || r == 2);
}

TEST_F(BrindleUtilsTest, NotRepeatSetIsARandomPermutation) {
    auto set = BrindleUtils::RandomIntNotRepeat(10, 19);
    std::vector<int> items = set.Items();
    std::vector<int> sorted = items;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<int>{10, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
    bool anyOther = false;
    // A fair shuffle of ten values comes out sorted once in 10! = 3,628,800 times, so five sorted
    // results in a row mean that nothing was shuffled.
    for (int i = 0; i < 5 && !anyOther; ++i) anyOther = BrindleUtils::RandomIntNotRepeat(10, 19).Items() != sorted;
    EXPECT_TRUE(anyOther);
}

TEST_F(BrindleUtilsTest, RandomListOfNothingGivesNullWithoutDrawing) {
    eng::RandomSeam::UseSeed(5);
    // An empty list gives the element type's default value: a null pointer here, an empty string
    // below.
    EXPECT_EQ(BrindleUtils::RandomList(std::vector<std::shared_ptr<int>>{}), nullptr);
    EXPECT_EQ(BrindleUtils::RandomList(std::vector<std::string>{}), "");
    // If either call had taken a seed, this would be the second seed after 5 and differ from the
    // first one read below.
    std::uint32_t next = eng::RandomSeam::NextSeed();
    eng::RandomSeam::UseSeed(5);
    EXPECT_EQ(next, eng::RandomSeam::NextSeed());
}

TEST_F(BrindleUtilsTest, RandomListPicksEveryElement) {
    std::vector<std::string> names{"1", "2", "3"};
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) seen.insert(BrindleUtils::RandomList(names));
    EXPECT_EQ(seen.size(), 3u);
}

TEST_F(BrindleUtilsTest, NotRepeatPicksAvoidTheGivenElement) {
    std::vector<std::string> list{"a", "b", "c"};
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        std::string v = BrindleUtils::RandomListNotRepeat(list, std::string("b"));
        ASSERT_NE(v, "b");
        seen.insert(v);
    }
    EXPECT_EQ(seen, (std::set<std::string>{"a", "c"}));
    // When the element to avoid is the only one, it is returned after all, because there is
    // nothing else to pick.
    EXPECT_EQ(BrindleUtils::RandomListNotRepeat(std::vector<std::string>{"only"}, std::string("only")), "only");
    EXPECT_EQ(BrindleUtils::RandomListNotRepeat(std::vector<std::string>{}, std::string("x")), "");
    // Avoiding a value that is not in the list excludes nothing, so any element will do.
    std::string any = BrindleUtils::RandomListNotRepeat(list, std::string("zz"));
    EXPECT_NE(std::find(list.begin(), list.end(), any), list.end());

    BrindleUtils::IntSet set;
    std::set<std::string> cycle;
    // This overload takes a set as memory instead of one element to avoid, so three picks from
    // three elements give each of them once.
    for (int i = 0; i < 3; ++i) cycle.insert(BrindleUtils::RandomListNotRepeat(list, set));
    EXPECT_EQ(cycle.size(), 3u);
}

TEST_F(BrindleUtilsTest, ReshuffleKeepsTheElements) {
    std::vector<int> v{1, 2, 3, 4, 5, 6, 7, 8};
    bool moved = false;
    // Eight elements keep their order once in 8! = 40,320 shuffles, so over five rounds at least
    // one should move something. Sorting afterwards shows that no element was lost or doubled.
    for (int i = 0; i < 5; ++i) {
        std::vector<int> w = v;
        BrindleUtils::Reshuffle(w);
        moved = moved || w != v;
        std::sort(w.begin(), w.end());
        EXPECT_EQ(w, v);
    }
    EXPECT_TRUE(moved);
    std::vector<int> empty;
    BrindleUtils::Reshuffle(empty);
    EXPECT_TRUE(empty.empty());
}

TEST_F(BrindleUtilsTest, RandomNumberListDrawsDistinctValues) {
    auto three = BrindleUtils::GetRandomNumberList(1, 5, 3);
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(std::set<int>(three.begin(), three.end()).size(), 3u);
    for (int v : three) EXPECT_TRUE(v >= 1 && v <= 5);
    // Asking for as many values as the range holds must return the whole range.
    auto all = BrindleUtils::GetRandomNumberList(1, 5, 5);
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_TRUE(BrindleUtils::GetRandomNumberList(1, 5, 0).empty());
    // A negative count is treated like zero, whereas asking for six distinct values out of five
    // cannot be met and throws.
    EXPECT_TRUE(BrindleUtils::GetRandomNumberList(1, 5, -2).empty());
    EXPECT_THROW(BrindleUtils::GetRandomNumberList(1, 5, 6), std::invalid_argument);
}

// ------------------------------------------------------------------------------------------- timing

TEST_F(BrindleUtilsTest, DelayActionRunsOnceAfterItsDelayOnGameTime) {
    int calls = 0;
    BrindleUtils::DelayAction([&] { ++calls; }, 0.5f);
    BrindleUtils::DelayAction(nullptr, 0.1f);  // no action: nothing to run, nothing breaks
    // 0.4 s is before the delay of 0.5 s and 0.6 s is after it. The extra second further down
    // shows that the action does not repeat.
    Seconds(0.4);
    EXPECT_EQ(calls, 0);
    Seconds(0.2);
    EXPECT_EQ(calls, 1);
    Seconds(1.0);
    EXPECT_EQ(calls, 1);
}

TEST_F(BrindleUtilsTest, DelayActionWaitsWhileGameTimeStands) {
    int calls = 0;
    eng::Time::SetTimeScale(0.0f);
    BrindleUtils::DelayAction([&] { ++calls; }, 0.2f);
    // Frames go by here while game time stands at scale 0, so the delay makes no progress.
    Seconds(1.0);
    EXPECT_EQ(calls, 0);
    eng::Time::SetTimeScale(1.0f);
    // The full 0.2 s is still to be waited once time moves again, and 0.3 s covers it.
    Seconds(0.3);
    EXPECT_EQ(calls, 1);
}

// One click at an absolute real time. The steps of a case share one key, so each outcome depends
// on the clicks accepted before it.
struct ClickStep { double at; bool accepted; };
class CanClickCases : public BrindleUtilsTest, public ::testing::WithParamInterface<std::vector<ClickStep>> {};

TEST_P(CanClickCases, AcceptsOnlyAfterTheIntervalSinceTheLastAcceptedClick) {
    for (const ClickStep& s : GetParam()) {
        toolkit_test::RealTimeTo(s.at);
        EXPECT_EQ(BrindleUtils::CanClick("k", 0.5f), s.accepted) << "at " << s.at;
    }
}

// The first click on a key passes even at time 0, so a missing entry must not be read as a click
// at 0. In the first case 1.0 is refused, being only 0.4 s after the click accepted at 0.6. In the
// third, 0.5 is exactly the interval and is refused, so it must be exceeded; 0.75 then passes
// although 0.5 was refused just before, because refused clicks do not restart the wait.
INSTANTIATE_TEST_SUITE_P(Cases, CanClickCases, ::testing::Values(
    std::vector<ClickStep>{{0, true}, {0.3, false}, {0.6, true}, {1.0, false}},
    std::vector<ClickStep>{{0.5, true}, {1.0, false}, {1.25, true}},
    std::vector<ClickStep>{{0, true}, {0.25, false}, {0.5, false}, {0.75, true}}));

TEST_F(BrindleUtilsTest, ClickKeysAndClassesAreIndependent) {
    toolkit_test::RealTimeTo(1.0);
    EXPECT_TRUE(BrindleUtils::CanClick("a", 1.0f));
    EXPECT_TRUE(BrindleUtils::CanClick("b", 1.0f));
    // The overload without a key stores its time under "_default_", which is why the same key
    // given by name is refused next.
    EXPECT_TRUE(BrindleUtils::CanClick(1.0f));
    EXPECT_FALSE(BrindleUtils::CanClick("_default_", 1.0f));
    // `ZebUtils` keeps its own times, so the click accepted by `BrindleUtils` does not block this
    // one.
    EXPECT_TRUE(ZebUtils::CanClick("a", 1.0f));
    EXPECT_FALSE(ZebUtils::CanClick("a", 1.0f));
    EXPECT_FALSE(BrindleUtils::CanClick("a", 1.0f));
}

// ------------------------------------------------------------------------------------------- scene tree

GameObject* Child(GameObject* parent, const std::string& name) {
    // A null parent makes the object a root of the scene.
    return GameObject::Create(name, parent ? parent->transform() : nullptr);
}

TEST_F(BrindleUtilsTest, SearchPrefersADirectChildOverADeeperMatch) {
    GameObject* root = Child(nullptr, "root");
    // "first" is created before the direct "target" and holds another one, so a plain depth-first
    // walk would meet the deeper match first. The direct children have to be compared before any
    // of them is entered.
    GameObject* first = Child(root, "first");
    GameObject* deep = Child(first, "target");
    GameObject* direct = Child(root, "target");
    EXPECT_EQ(BrindleUtils::FindGameObjectByNameInAllChildren(root, "target"), direct);
    EXPECT_EQ(ZebUtils::FindGameObjectByNameInAllChildren(root, "target"), direct);
    EXPECT_EQ(BrindleUtils::FindGameObjectByNameInAllChildren(first, "target"), deep);
    EXPECT_EQ(BrindleUtils::FindGameObjectByName(root, "first"), first);
    // The whole name has to match; a shared beginning is not enough.
    EXPECT_EQ(BrindleUtils::FindGameObjectByName(root, "targetx"), nullptr);
    EXPECT_EQ(BrindleUtils::FindGameObjectByName(nullptr, "first"), nullptr);
    EXPECT_EQ(BrindleUtils::FindGameObjectByNameInAllChildren(nullptr, "target"), nullptr);
    EXPECT_EQ(BrindleUtils::FindGameObjectByNameInAllChildren(root, "root"), nullptr);  // not itself
}

TEST_F(BrindleUtilsTest, SearchDescendsSubtreesInChildOrder) {
    GameObject* root = Child(nullptr, "root");
    GameObject* a = Child(root, "a");
    GameObject* b = Child(root, "b");
    // This "x" is two levels below "a", while the other is only one below "b". Finding this one
    // shows that the whole subtree of "a" is searched before "b"; a search level by level would
    // return the other.
    GameObject* inA = Child(Child(a, "a1"), "x");
    Child(b, "x");
    EXPECT_EQ(BrindleUtils::FindGameObjectByNameInAllChildren(root, "x"), inA);
    EXPECT_EQ(BrindleUtils::FindGameObject("root", "x"), inA);
    EXPECT_EQ(BrindleUtils::FindGameObject("nobody", "x"), nullptr);
    EXPECT_EQ(BrindleUtils::FindGameObject(static_cast<GameObject*>(nullptr), "x"), nullptr);
}

// An empty component whose only use is to be found by its type.
struct Marker : public eng::Component {};

TEST_F(BrindleUtilsTest, FindAndAddComponents) {
    GameObject* root = Child(nullptr, "root");
    GameObject* leaf = Child(Child(root, "mid"), "leaf");
    // The object is found but carries no `Marker`, which gives null just as a missing object does
    // further down.
    EXPECT_EQ(BrindleUtils::FindComponent<Marker>(root, "leaf"), nullptr);
    Marker* m = BrindleUtils::AddMissingComponent<Marker>(leaf);
    ASSERT_NE(m, nullptr);
    // The second call returns the component already there instead of adding another.
    EXPECT_EQ(BrindleUtils::AddMissingComponent<Marker>(leaf), m);
    EXPECT_EQ(leaf->GetComponents<Marker>().size(), 1u);
    EXPECT_EQ(BrindleUtils::FindComponent<Marker>(root, "leaf"), m);
    EXPECT_EQ(ZebUtils::FindComponent<Marker>(root, "leaf"), m);
    EXPECT_EQ(BrindleUtils::FindComponent<Marker>(root, "none"), nullptr);
    EXPECT_EQ(BrindleUtils::AddMissingComponent<Marker>(nullptr), nullptr);
}

TEST_F(BrindleUtilsTest, AddChildResetsThePoseAndMayTakeTheLayer) {
    GameObject* parent = Child(nullptr, "parent");
    parent->SetLayer(8);
    parent->transform()->SetPosition({5, 0, 0});
    // Both settings are tried on a child that starts with its own layer, position, scale and
    // rotation, so each reset has something to undo. Only the layer depends on the flag.
    for (bool follow : {true, false}) {
        GameObject* child = Child(nullptr, "child");
        child->SetLayer(3);
        child->transform()->SetPosition({1, 2, 3});
        child->transform()->SetLocalScale({2, 2, 2});
        child->transform()->SetLocalEulerAngles({0, 45, 0});
        EXPECT_EQ(BrindleUtils::AddChild(parent, child, follow), child);
        EXPECT_EQ(child->transform()->parent(), parent->transform());
        EXPECT_EQ(child->layer(), follow ? 8 : 3);
        // Local zero moves the child to the parent's place, (5, 0, 0) in the world, instead of
        // keeping it at (1, 2, 3).
        EXPECT_EQ(child->transform()->localPosition(), Vector3::Zero());
        EXPECT_EQ(child->transform()->localScale(), Vector3::One());
        EXPECT_EQ(child->transform()->localRotation(), eng::Quaternion::Identity());
    }
}

TEST_F(BrindleUtilsTest, ChildrenHelpers) {
    GameObject* parent = Child(nullptr, "parent");
    GameObject* a = Child(parent, "a");
    GameObject* b = Child(parent, "b");
    BrindleUtils::DisableAllChildren(parent);
    EXPECT_FALSE(a->activeSelf());
    EXPECT_FALSE(b->activeSelf());
    BrindleUtils::SetActive(a, true);
    EXPECT_TRUE(a->activeSelf());
    // A null object is ignored, as it is by `DestoryAllChildren` at the end.
    BrindleUtils::SetActive(nullptr, true);
    a->transform()->SetLocalPosition({1, 1, 1});
    BrindleUtils::ResetTransform(a);
    EXPECT_EQ(a->transform()->localPosition(), Vector3::Zero());
    // The references are taken while the children live, so their end can be observed without
    // touching the raw pointers.
    eng::Ref<GameObject> ra(a), rb(b);
    BrindleUtils::DestoryAllChildren(parent);
    // A frame runs before the checks, so callers should not count on the children being gone the
    // moment the call returns.
    Frames(1);
    EXPECT_FALSE(ra.Alive());
    EXPECT_FALSE(rb.Alive());
    EXPECT_EQ(parent->transform()->childCount(), 0);
    BrindleUtils::DestoryAllChildren(nullptr);
}

// ------------------------------------------------------------------------------------------- instancing

nlohmann::json BoxTemplate(const std::string& name) {
    return {{"name", name}, {"transform", {{"position", {1, 2, 3}}}}, {"children", {{{"name", "handPoint"}}}}};
}

TEST_F(BrindleUtilsTest, InstantiatePrefabCachesTheTemplateEvenAFailedLoad) {
    eng::Resources::AddTemplate("Test/Box", BoxTemplate("Box"));
    GameObject* a = BrindleUtils::InstantiatePrefab("Test/Box");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetName(), "Box");
    EXPECT_NE(BrindleUtils::FindGameObjectByName(a, "handPoint"), nullptr);
    EXPECT_EQ(BrindleUtils::List.count("Test/Box"), 1u);

    eng::LogCapture log;
    EXPECT_EQ(BrindleUtils::InstantiatePrefab("Test/Missing"), nullptr);
    EXPECT_TRUE(log.Contains(eng::LogLevel::Error, "Test/Missing"));
    ASSERT_EQ(BrindleUtils::List.count("Test/Missing"), 1u);
    // A failed load leaves an entry with a null template. The entry's presence, not its value,
    // marks the path as already tried.
    EXPECT_EQ(BrindleUtils::List["Test/Missing"], nullptr);
    eng::Resources::AddTemplate("Test/Missing", BoxTemplate("Late"));
    EXPECT_EQ(BrindleUtils::InstantiatePrefab("Test/Missing"), nullptr);  // the failed load is kept
    // The cast picks the overload that takes a parent. It finds the template registered later, so
    // the null entry binds only the overload without a parent.
    EXPECT_NE(BrindleUtils::InstantiatePrefab("Test/Missing", static_cast<eng::Transform*>(nullptr)), nullptr);
}

TEST_F(BrindleUtilsTest, InstantiatePrefabUnderAParentAndAtAPose) {
    eng::Resources::AddTemplate("Test/Box", BoxTemplate("Box"));
    GameObject* parent = Child(nullptr, "parent");
    parent->transform()->SetPosition({10, 0, 0});
    GameObject* kept = BrindleUtils::InstantiatePrefab("Test/Box", parent->transform());
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->transform()->parent(), parent->transform());
    // This overload keeps the template's own position as a local one, so the object stands at x =
    // 11 in the world.
    EXPECT_EQ(kept->transform()->localPosition(), (Vector3{1, 2, 3}));
    GameObject* placed = BrindleUtils::InstantiatePrefab("Test/Box", {0, 5, 0}, eng::Quaternion::Identity(), parent->transform());
    ASSERT_NE(placed, nullptr);
    EXPECT_NEAR(placed->transform()->position().y, 5.0f, 1e-5f);
    // Here the given position is in world space: taken as local, it would put the object at x = 10
    // because of the parent.
    EXPECT_NEAR(placed->transform()->position().x, 0.0f, 1e-5f);
    eng::LogCapture log;
    EXPECT_EQ(BrindleUtils::InstantiatePrefab("Test/None", {0, 0, 0}, eng::Quaternion::Identity(), nullptr), nullptr);
}

// ------------------------------------------------------------------------------------------- angles

TEST(BrindleAngles, AngleToVector2) {
    // Angles are in degrees, counted from +X towards +Y, and the result has length 1.
    Vector2 up = BrindleUtils::AngleToVector2(90);
    EXPECT_NEAR(up.x, 0, 1e-6);
    EXPECT_NEAR(up.y, 1, 1e-6);
    Vector2 v = BrindleUtils::AngleToVector2(-135);
    EXPECT_NEAR(v.x, -std::sqrt(0.5f), 1e-6);
    EXPECT_NEAR(v.y, -std::sqrt(0.5f), 1e-6);
    EXPECT_NEAR(v.Magnitude(), 1.0f, 1e-6);
}

struct DirCase { Vector2 dir; float angle; };
class Vector2ToAngleCases : public ::testing::TestWithParam<DirCase> {};
// The angle runs from the direction to +X, so its sign is opposite to that of `AngleToVector2`: 90
// degrees gives (0, 1), and (0, 1) gives -90. Turning one result back with the other needs a
// change of sign.
TEST_P(Vector2ToAngleCases, SignedAngleToPlusX) {
    EXPECT_NEAR(BrindleUtils::Vector2ToAngle(GetParam().dir), GetParam().angle, 1e-4);
}
// The direction opposite to +X gives +180, not -180. The zero vector gives 0 instead of a NaN, and
// length plays no part, as (0, 5) shows.
INSTANTIATE_TEST_SUITE_P(Cases, Vector2ToAngleCases, ::testing::Values(
    DirCase{{1, 0}, 0}, DirCase{{0, 1}, -90}, DirCase{{0, -1}, 90}, DirCase{{-1, 0}, 180},
    DirCase{{1, 1}, -45}, DirCase{{-1, -1}, 135}, DirCase{{0, 0}, 0}, DirCase{{0, 5}, -90}));

struct AngleCase { float in; float out; };
class AngleTo180Cases : public ::testing::TestWithParam<AngleCase> {};
TEST_P(AngleTo180Cases, FoldsByWholeTurns) {
    EXPECT_FLOAT_EQ(BrindleUtils::AngleTo180Angle(GetParam().in), GetParam().out) << GetParam().in;
}
// Whole turns are added or taken away until the angle fits: 900.5 - 1080 = -179.5 and -721 + 720 =
// -1. Both 180 and -180 count as inside, so 540 ends at 180 but -540 at -180. The lowest float is
// returned unchanged.
INSTANTIATE_TEST_SUITE_P(Cases, AngleTo180Cases, ::testing::Values(
    AngleCase{540, 180}, AngleCase{-190, 170}, AngleCase{180, 180}, AngleCase{-180, -180}, AngleCase{190, -170},
    AngleCase{0, 0}, AngleCase{900.5f, -179.5f}, AngleCase{-540, -180}, AngleCase{360, 0}, AngleCase{-721, -1},
    AngleCase{std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest()}));

TEST(BrindleAngles, HugeAndNonFiniteAnglesReturn) {
    // Neighbouring floats near 1e30 are about 7.6e22 apart, so subtracting 360 changes nothing and
    // a loop of such steps would never end.
    float huge = BrindleUtils::AngleTo180Angle(1e30f);
    EXPECT_GE(huge, -180.0f);
    EXPECT_LE(huge, 180.0f);
    EXPECT_EQ(BrindleUtils::AngleTo180Angle(INFINITY), INFINITY);
    // NaN is not equal even to itself, so it needs `isnan` where infinity can be compared
    // directly.
    EXPECT_TRUE(std::isnan(BrindleUtils::AngleTo180Angle(NAN)));
}

// ------------------------------------------------------------------------------------------- conversions

TEST_F(BrindleUtilsTest, UIPointsOnAnOverlayCanvas) {
    GameObject* go = eng::RectTransform::CreateUIObject("Canvas");
    auto* canvas = go->AddComponent<eng::Canvas>();
    // No main camera: the world x, y stand for the screen point; the overlay keeps it as is.
    EXPECT_EQ(BrindleUtils::ScreenPointToUIPoint(canvas, {30, 40, 7}), (Vector3{30, 40, canvas->rectTransform()->anchoredPosition3D().z}));
    EXPECT_EQ(BrindleUtils::WorldToUIPoint(canvas, Vector3{3, 4, 5}).x, 3.0f);

    toolkit_test::FakeCamera cam;
    eng::UICameras::SetMainCameraProvider([&] { return &cam; });
    GameObject* thing = Child(nullptr, "thing");
    thing->transform()->SetPosition({1, 2, 3});
    Vector3 p = BrindleUtils::WorldToUIPoint(canvas, thing);
    // The expected values fit a camera that maps each world unit to 100 pixels around 500: 500 +
    // 100 * 1 = 600 and 500 + 100 * 2 = 700.
    EXPECT_FLOAT_EQ(p.x, 600);
    EXPECT_FLOAT_EQ(p.y, 700);
    // Passing the object must give the same point as passing its world position.
    EXPECT_EQ(BrindleUtils::WorldToUIPoint(canvas, Vector3{1, 2, 3}), p);
}

TEST_F(BrindleUtilsTest, UIPointsOnACameraCanvasGoBackThroughItsCamera) {
    GameObject* go = eng::RectTransform::CreateUIObject("Canvas");
    auto* canvas = go->AddComponent<eng::Canvas>();
    // Two cameras take part: the main one projects the world point to the screen, and the canvas's
    // own turns the screen point back into the canvas.
    toolkit_test::FakeCamera main, uiCam;
    canvas->SetRenderMode(eng::RenderMode::ScreenSpaceCamera);
    canvas->SetWorldCamera(&uiCam);
    eng::UICameras::SetMainCameraProvider([&] { return &main; });
    Vector3 p = BrindleUtils::WorldToUIPoint(canvas, Vector3{1, 2, 3});
    EXPECT_NEAR(p.x, 1.0f, 1e-4);  // projected by the main camera, turned back by the canvas's
    EXPECT_NEAR(p.y, 2.0f, 1e-4);
    // The depth comes from the canvas, not from the world point's 3.
    EXPECT_FLOAT_EQ(p.z, canvas->rectTransform()->anchoredPosition3D().z);
    Vector3 s = BrindleUtils::ScreenPointToUIPoint(canvas, {600, 300, 10});
    // The same mapping read backwards: (600 - 500) / 100 = 1 and (300 - 500) / 100 = -2.
    EXPECT_NEAR(s.x, 1.0f, 1e-4);
    EXPECT_NEAR(s.y, -2.0f, 1e-4);
    // The canvas belongs to the world and outlives this function, while `uiCam` does not, so the
    // pointer is taken back before it dangles.
    canvas->SetWorldCamera(nullptr);
}

struct LanguageCase { const char* system; const char* want; };
class LanguageCases : public test::WorldTest, public ::testing::WithParamInterface<LanguageCase> {
protected:
    void TearDown() override {
        // The system language is set on the application as a whole, so each case undoes its own
        // change.
        eng::Application::SetSystemLanguage("");
        test::WorldTest::TearDown();
    }
};
TEST_P(LanguageCases, LowerCaseWithSimplifiedChineseAsChinese) {
    eng::Application::SetSystemLanguage(GetParam().system);
    EXPECT_EQ(ZebUtils::GetLanguage(), GetParam().want);
    EXPECT_EQ(BrindleUtils::GetLanguage(), GetParam().want);
}
// Only "ChineseSimplified" is renamed; the others are just put in lower case. Matching on the
// beginning "Chinese" would wrongly fold the traditional variant into "chinese" as well.
INSTANTIATE_TEST_SUITE_P(Cases, LanguageCases, ::testing::Values(
    LanguageCase{"English", "english"}, LanguageCase{"ChineseSimplified", "chinese"},
    LanguageCase{"ChineseTraditional", "chinesetraditional"}, LanguageCase{"Chinese", "chinese"},
    LanguageCase{"Japanese", "japanese"}));

}  // namespace
