// The object pool: hand-out and reuse, template cache, "@" labels and icons, delayed recycles, scene changes.
#include <gmock/gmock.h>

#include <map>

#include "TestWorld.h"
#include "framework/PlumeAtlas.h"
#include "framework/PoolManager.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "toolkit/StringTableLookup.h"

using namespace eng;
using nlohmann::json;

namespace {

/// Calls TimingRecycleObj from inside a frame (its Update), once.
class RecycleFromUpdate : public Component {
public:
    // Object to recycle; null means there is nothing to do. It is cleared after one request, so
    // later frames do not queue it again.
    GameObject* target = nullptr;
    float delay = 0.0f;
    void Update() override {
        if (!target) return;
        PoolManager::Instance()->TimingRecycleObj(delay, target);
        target = nullptr;
    }
};

/// Asks for another delayed recycle when its own object is deactivated.
class ChainOnDisable : public Component {
public:
    GameObject* next = nullptr;
    // Recycling deactivates the object, so this hook runs in the middle of the pool's own pass and
    // adds a request while that pass is under way.
    void OnDisable() override {
        if (next) PoolManager::Instance()->TimingRecycleObj(0.0f, next);
        next = nullptr;
    }
};

// Gives each test a fresh pool, a private string table, two templates and two possible parents.
// The pool and the atlas cache are static, so they are reset before and after each test.
class Pool : public test::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        PoolManager::ResetState();
        PlumeAtlas::ResetState();
        strings = {{"@coin_label", "Coins\\nleft"}, {"@icon_coin", "coin"}};
        StringTableLookup::Slot() = [this](const std::string& key) -> std::optional<std::string> {
            auto it = strings.find(key);
            if (it == strings.end()) return std::nullopt;
            return it->second;
        };
        // The template's own name differs from its key, which lets a test see which of the two a
        // copy gets. Body and the icon start inactive to show that filling reaches them too.
        Resources::AddTemplate("Coin", json::parse(R"({"name": "CoinTemplate", "children": [
            {"name": "Body", "active": false, "children": [
                {"name": "@coin_label", "components": [{"type": "Text", "text": "old"}]}]},
            {"name": "@not_in_table", "components": [{"type": "Text", "text": "keep me"}]},
            {"name": "@icon_coin", "active": false, "components": [{"type": "Image"}]}]})"));
        // Registered under the full path that PoolType::MoldFill puts before the name "Gear";
        // nothing is registered under plain "Gear".
        Resources::AddTemplate("Entities/Prefabs/MoldFill/Gear", json::parse(R"({"name": "Gear"})"));
        pool = PoolManager::Instance();
        ASSERT_NE(pool, nullptr);
        parentA = GameObject::Create("ParentA");
        parentB = GameObject::Create("ParentB");
    }
    void TearDown() override {
        StringTableLookup::Slot() = nullptr;
        PlumeAtlas::ResetState();
        WorldTest::TearDown();
        // Comes after the base teardown, so that state changed while the world is taken down is
        // forgotten as well.
        PoolManager::ResetState();
    }
    static Transform* ParentOf(GameObject* go) { return go->transform()->parent(); }

    std::map<std::string, std::string> strings;
    PoolManager* pool = nullptr;
    GameObject* parentA = nullptr;
    GameObject* parentB = nullptr;
};

TEST_F(Pool, IsOneSurvivingSingletonOnItsOwnObject) {
    EXPECT_EQ(PoolManager::Instance(), pool);
    EXPECT_EQ(pool->gameObject()->GetName(), "(singleton) PoolManager");
    EXPECT_EQ(pool->gameObject()->scene(), SceneManager::DontDestroyOnLoadScene().handle);
}

TEST_F(Pool, RecycledObjectComesBackActiveWhereItWasRecycledNotUnderTheNewParent) {
    struct Case { bool isNullParent; Transform* expectedParent; } cases[] = {
        {true, nullptr}, {false, parentA->transform()}};
    for (const Case& c : cases) {
        // Each round ends with its coin handed out, so the second round finds no idle one and gets
        // a new copy under parentA.
        GameObject* coin = pool->CreatePool("Coin", parentA->transform());
        ASSERT_NE(coin, nullptr);
        EXPECT_EQ(coin->GetName(), "Coin") << "a copy takes the requested name, so it returns to that pool";
        EXPECT_EQ(ParentOf(coin), parentA->transform());
        pool->RecycleObj(coin, c.isNullParent);
        EXPECT_FALSE(coin->activeSelf());
        EXPECT_EQ(ParentOf(coin), c.expectedParent);

        GameObject* again = pool->CreatePool("Coin", parentB->transform());
        EXPECT_EQ(again, coin);
        EXPECT_TRUE(again->activeSelf());
        // The parent argument places new copies only; a reused coin stays at the root or under
        // parentA, as the recycle left it.
        EXPECT_EQ(ParentOf(again), c.expectedParent) << "isNullParent " << c.isNullParent;
    }
}

TEST_F(Pool, IdleObjectsAreHandedOutOldestFirst) {
    GameObject* a = pool->CreatePool("Coin");
    GameObject* b = pool->CreatePool("Coin");
    pool->RecycleObj(a);
    pool->RecycleObj(b);
    // The idle list is a queue: a went in first and comes out first, then b.
    EXPECT_EQ(pool->CreatePool("Coin"), a);
    EXPECT_EQ(pool->CreatePool("Coin"), b);
}

TEST_F(Pool, DestroyedIdleObjectsAreDiscardedAndANewCopyIsMadeUnderTheParent) {
    GameObject* a = pool->CreatePool("Coin");
    GameObject* b = pool->CreatePool("Coin");
    // Handles can still be asked about an object after it is destroyed, when the raw pointers may
    // no longer be used.
    Ref<GameObject> ra(a), rb(b);
    pool->RecycleObj(a);
    pool->RecycleObj(b);
    Object::Destroy(a);
    Object::Destroy(b);
    Frames(1);
    ASSERT_FALSE(ra.Alive());
    GameObject* fresh = pool->CreatePool("Coin", parentB->transform());
    ASSERT_NE(fresh, nullptr);
    // Compares handles because a new object may be given the memory address of a destroyed one.
    EXPECT_FALSE(Ref<GameObject>(fresh) == ra);
    EXPECT_EQ(ParentOf(fresh), parentB->transform());
    // Both dead entries were dropped by the single CreatePool call, while the list itself stays
    // under its key.
    EXPECT_TRUE(pool->poolDic().at("Coin").empty());
}

TEST_F(Pool, AnObjectWhoseDestructionIsQueuedIsNotHandedOut) {
    GameObject* a = pool->CreatePool("Coin");
    pool->RecycleObj(a);
    Object::Destroy(a);  // takes effect at the end of the frame
    GameObject* got = pool->CreatePool("Coin");
    EXPECT_NE(got, a);
}

TEST_F(Pool, TemplateCacheIsKeyedByNameAlone) {
    // This load finds the template by its full path and caches it under "Gear", without the pool
    // type.
    ASSERT_NE(pool->CreatePool("Gear", PoolType::MoldFill), nullptr);
    LogCapture log;
    GameObject* again = pool->CreatePool("Gear", PoolType::None);
    ASSERT_NE(again, nullptr) << "no template \"Gear\" exists at the bare path; the cached one serves";
    EXPECT_EQ(again->GetName(), "Gear");
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(Pool, MissingTemplateLogsThePathAndIsTriedAgainLater) {
    // The expected line holds the path that was tried: the bare name for None, the prefixed one
    // for MoldFill.
    struct Case { PoolType type; const char* line; } cases[] = {
        {PoolType::None, "创建  <Nope>  物体失败"},
        {PoolType::MoldFill, "创建  <Entities/Prefabs/MoldFill/Nope>  物体失败"}};
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_EQ(pool->CreatePool("Nope", c.type, parentA->transform()), nullptr);
        EXPECT_THAT(log.Messages(LogLevel::Error), ::testing::Contains(c.line));
    }
    Resources::AddTemplate("Nope", json::parse(R"({"name": "Nope"})"));
    EXPECT_NE(pool->CreatePool("Nope"), nullptr) << "a failed load is not cached";
}

TEST_F(Pool, NewCopyFillsAtLabelsAndIconsInactiveOnesIncluded) {
    GameObject* coin = pool->CreatePool("Coin");
    ASSERT_NE(coin, nullptr);
    auto* label = coin->transform()->Find("Body/@coin_label")->gameObject()->GetComponent<Text>();
    EXPECT_EQ(label->text(), "Coins\nleft") << "set through VornTools::SetText, backslash-n becoming a line break";
    auto* kept = coin->transform()->Find("@not_in_table")->gameObject()->GetComponent<Text>();
    EXPECT_EQ(kept->text(), "keep me");
    auto* icon = coin->transform()->Find("@icon_coin")->gameObject()->GetComponent<Image>();
    ASSERT_TRUE(icon->sprite()) << "the record's text names a sprite of the shipped Game atlas";
    // The table turns "@icon_coin" into "coin", and that text is then used as the sprite name in
    // the Game atlas.
    EXPECT_EQ(icon->sprite(), PlumeAtlas::GetSprite(PlumeAtlas::AtlasType::Game, "coin"));

    // A reused object is handed out as it is: no second filling.
    label->SetText("changed");
    // Recycling and reuse leave component state alone, so whoever takes a reused object must set
    // again what an earlier user changed.
    pool->RecycleObj(coin);
    EXPECT_EQ(pool->CreatePool("Coin"), coin);
    EXPECT_EQ(label->text(), "changed");
}

TEST_F(Pool, RecyclingTwiceKeepsTheObjectOnceSoItIsNeverHandedOutTwice) {
    GameObject* a = pool->CreatePool("Coin");
    pool->RecycleObj(a);
    LogCapture log;
    pool->RecycleObj(a);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "already idle"));
    EXPECT_EQ(pool->CreatePool("Coin"), a);
    // Had the second recycle added another entry, this call would return a again while it is
    // already in use.
    EXPECT_NE(pool->CreatePool("Coin"), a);
}

TEST_F(Pool, RecycleIgnoresNullAndDestroyedObjects) {
    pool->RecycleObj(nullptr);
    GameObject* a = pool->CreatePool("Coin");
    Object::DestroyImmediate(a);
    pool->RecycleObj(a);  // the handle-based check sees it is gone
    // Neither handing out a new copy nor a refused recycle creates a list for the name.
    EXPECT_EQ(pool->poolDic().count("Coin"), 0u);
}

TEST_F(Pool, DelayedRecycleWithZeroDelayWaitsForALaterCheck) {
    GameObject* a = pool->CreatePool("Coin", parentA->transform());
    auto* driver = GameObject::Create("Driver")->AddComponent<RecycleFromUpdate>();
    driver->target = a;
    Frames(1);  // the request and the first check run in the same frame, at the same game time
    EXPECT_TRUE(a->activeSelf());
    EXPECT_TRUE(pool->IsInvoking(PoolManager::kCheckName));
    // Checks come about 0.1 s apart, so 0.12 s is long enough for one more, now at a later game
    // time than the request.
    Seconds(0.12);
    EXPECT_FALSE(a->activeSelf());
    EXPECT_EQ(ParentOf(a), nullptr) << "isNullParent defaults to true";
    EXPECT_FALSE(pool->IsInvoking(PoolManager::kCheckName));
}

TEST_F(Pool, DueRecyclesOfOnePassAreHandledInRequestOrderAndTheCheckStops) {
    GameObject* a = pool->CreatePool("Coin");
    GameObject* b = pool->CreatePool("Coin");
    GameObject* late = pool->CreatePool("Coin");
    // Passing false keeps the parent; the delays are chosen so that a and b fall due in the same
    // check and late in a much later one.
    pool->TimingRecycleObj(0.25f, a, false);
    pool->TimingRecycleObj(0.25f, b, false);
    pool->TimingRecycleObj(1.0f, late, false);
    Seconds(0.2);
    EXPECT_TRUE(a->activeSelf());
    Seconds(0.2);  // one check between 0.25 s and 0.35 s takes both
    EXPECT_FALSE(a->activeSelf());
    EXPECT_FALSE(b->activeSelf());
    EXPECT_TRUE(late->activeSelf());
    ASSERT_EQ(pool->awaitRecycles().size(), 1u);
    EXPECT_TRUE(pool->IsInvoking(PoolManager::kCheckName)) << "still pending: the late one";
    // Brings the total to 1.2 s, past the 1.0 s delay plus one check interval.
    Seconds(0.8);
    EXPECT_FALSE(late->activeSelf());
    EXPECT_FALSE(pool->IsInvoking(PoolManager::kCheckName));
    // The idle list shows the order of the pass: a was requested first, so it was recycled first
    // and is handed out first.
    EXPECT_EQ(pool->CreatePool("Coin"), a);
    EXPECT_EQ(pool->CreatePool("Coin"), b);
}

TEST_F(Pool, NoDelayedRecycleCompletesWhileTimeStands) {
    GameObject* a = pool->CreatePool("Coin");
    Time::SetTimeScale(0.0f);
    pool->TimingRecycleObj(0.0f, a);
    // Frames go by but game time does not, so even a zero delay is not yet over.
    Seconds(1.0);
    EXPECT_TRUE(a->activeSelf());
    Time::SetTimeScale(1.0f);
    Seconds(0.2);
    EXPECT_FALSE(a->activeSelf());
}

TEST_F(Pool, ARequestMadeByARecycledObjectsHookStillCompletes) {
    GameObject* a = pool->CreatePool("Coin");
    GameObject* b = pool->CreatePool("Coin");
    // Deactivating a makes its hook request b, at a moment when a was the last pending entry.
    a->AddComponent<ChainOnDisable>()->next = b;
    pool->TimingRecycleObj(0.0f, a);
    Seconds(0.5);
    EXPECT_FALSE(a->activeSelf());
    EXPECT_FALSE(b->activeSelf()) << "the check must not stop while a request made during its pass is pending";
    EXPECT_FALSE(pool->IsInvoking(PoolManager::kCheckName));
}

TEST_F(Pool, DelayedRecycleOfAnObjectDestroyedMeanwhileIsDropped) {
    GameObject* a = pool->CreatePool("Coin");
    pool->TimingRecycleObj(0.05f, a);
    // The object is gone at the end of the frame, before the 0.05 s are over, so the check meets a
    // dead target and must discard the request.
    Object::Destroy(a);
    Seconds(0.3);
    EXPECT_TRUE(pool->awaitRecycles().empty());
    EXPECT_FALSE(pool->IsInvoking(PoolManager::kCheckName));
    EXPECT_NE(pool->CreatePool("Coin"), nullptr);
}

TEST_F(Pool, DestroyAllObjDestroysIdleObjectsOnlyAndKeepsTemplatesAndRequests) {
    GameObject* idle = pool->CreatePool("Coin");
    GameObject* out = pool->CreatePool("Coin");
    // Three states side by side: idle is in the pool, out is in use, and pending is in use until
    // its delay ends.
    GameObject* pending = pool->CreatePool("Gear", PoolType::MoldFill);
    Ref<GameObject> ri(idle), ro(out);
    pool->RecycleObj(idle);
    pool->TimingRecycleObj(0.05f, pending, false);
    pool->DestroyAllObj();
    Frames(1);
    EXPECT_FALSE(ri.Alive());
    EXPECT_TRUE(ro.Alive());
    // The lists are removed with their keys, not just emptied.
    EXPECT_TRUE(pool->poolDic().empty());
    EXPECT_EQ(pool->awaitRecycles().size(), 1u);
    Seconds(0.3);
    EXPECT_FALSE(pending->activeSelf());
    // The request outlived the clearing and put the object into a new "Gear" list, from which it
    // is now reused.
    EXPECT_EQ(pool->CreatePool("Gear"), pending);
}

TEST_F(Pool, DestroyObjTakesTheObjectOutOfItsListAndDestroysIt) {
    GameObject* a = pool->CreatePool("Coin");
    GameObject* b = pool->CreatePool("Coin");
    Ref<GameObject> ra(a);
    pool->RecycleObj(a);
    pool->RecycleObj(b);
    // With a taken out of the queue, b becomes the oldest idle object and is the next one handed
    // out.
    pool->DestroyObj(a);
    pool->DestroyObj(nullptr);
    Frames(1);
    EXPECT_FALSE(ra.Alive());
    EXPECT_EQ(pool->CreatePool("Coin"), b);
}

TEST_F(Pool, ObjectsGoWithTheirSceneWhileThePoolStays) {
    SceneManager::RegisterSceneJson("Next", json::parse(R"({"name": "Next", "objects": []})"));
    GameObject* a = pool->CreatePool("Coin");
    Ref<GameObject> ra(a);
    pool->RecycleObj(a);
    SceneManager::LoadScene("Next");
    // The recycled coin belongs to the scene being replaced, while the pool's object lives in the
    // scene that survives loads. The pool's list may therefore hold dead entries, which the next
    // CreatePool has to skip.
    Frames(2);
    EXPECT_FALSE(ra.Alive());
    EXPECT_EQ(PoolManager::Instance(), pool);
    GameObject* fresh = pool->CreatePool("Coin");
    ASSERT_NE(fresh, nullptr);
    EXPECT_FALSE(Ref<GameObject>(fresh) == ra);
}

}  // namespace
