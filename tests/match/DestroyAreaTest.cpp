// The kill volume under a table: whatever falls in is destroyed, and the heap, the mould and a hand that
// still refer to a destroyed part see it as gone.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "TestWorld.h"
#include "match/ConfigManager.h"
#include "match/DestroyArea.h"
#include "match/MouldController.h"
#include "match/MouldPart.h"
#include "match/PartPoolController.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"

using namespace eng;

namespace {

class DestroyAreaTest : public test::WorldTest {
protected:
    void SetUp() override {
        test::WorldTest::SetUp();
        ConfigManager::Unload();
        auto* table = GameObject::Create("Table");
        table->transform()->SetPosition({0, -0.25f, 0});
        table->AddComponent<BoxCollider>()->SetSize({4, 0.5f, 2.5f});
        auto* shelf = GameObject::Create("SlideShelf");
        shelf->transform()->SetPosition({6.5f, -0.25f, -0.625f});
        shelf->AddComponent<BoxCollider>()->SetSize({9, 0.5f, 1.25f});
        // The kill volume: well below the table, wide enough for anything that drops off.
        auto* kill = GameObject::Create("DestroyArea");
        kill->SetLayer(LayerMask::NameToLayer("Ignore Raycast"));
        kill->transform()->SetPosition({0, -3, 0});
        auto* box = kill->AddComponent<BoxCollider>();
        box->SetSize({30, 2, 30});
        box->SetIsTrigger(true);
        kill->AddComponent<DestroyArea>();

        mould = GameObject::Create("Mould")->AddComponent<MouldController>();
        mould->transform()->SetPosition({0, 0, 0.6f});
        auto* poolGo = GameObject::Create("Pool");
        poolGo->transform()->SetPosition({0, 0, -0.6f});
        poolGo->transform()->SetLocalEulerAngles({-90, 0, 0});
        pool = poolGo->AddComponent<PartPoolController>();
    }
    void TearDown() override {
        ConfigManager::Unload();
        test::WorldTest::TearDown();
    }
    /// Drops `go` beside the table, from where it falls into the kill volume.
    static void PushOff(GameObject* go) {
        go->transform()->SetPosition({3.0f, 0.5f, 1.0f});  // beside the back half, clear of the slide shelf
        if (auto* rb = go->GetComponent<Rigidbody>()) rb->SetVelocity({2, 0, 0});
    }

    MouldController* mould = nullptr;
    PartPoolController* pool = nullptr;
};

TEST_F(DestroyAreaTest, WhateverFallsInIsDestroyed) {
    auto* crate = GameObject::Create("Crate");
    crate->AddComponent<BoxCollider>()->SetSize({0.3f, 0.3f, 0.3f});
    crate->AddComponent<Rigidbody>();
    auto* ball = GameObject::Create("Ball");
    ball->AddComponent<SphereCollider>()->SetRadius(0.1f);
    ball->AddComponent<Rigidbody>();
    auto* child = GameObject::Create("Child", ball->transform());
    Ref<GameObject> crateRef(crate), ballRef(ball), childRef(child);
    crate->transform()->SetPosition({0, 0.5f, 0});  // on the table: stays
    PushOff(ball);
    Seconds(2.0);
    EXPECT_TRUE(crateRef);
    EXPECT_FALSE(ballRef);
    EXPECT_FALSE(childRef) << "the object goes with its children";
}

TEST_F(DestroyAreaTest, StaticCollidersInsideItAreLeftAlone) {
    auto* rock = GameObject::Create("Rock");
    rock->transform()->SetPosition({0, -3, 0});
    rock->AddComponent<BoxCollider>();
    Ref<GameObject> rockRef(rock);
    Seconds(1.0);
    EXPECT_TRUE(rockRef) << "a trigger needs a body on one side";
}

TEST_F(DestroyAreaTest, FallenCorrectPartIsReplacedOnTheHeapAndTheMouldStillFills) {
    auto rec = std::make_shared<MouldTemplate>();
    rec->key = "duck_kill";
    rec->mouldPrefab = "duck";
    rec->firstSetNum = 3;
    rec->wrongNum = "1,1";
    rec->wrongPrefabs = "tree";
    mould->InitMould(rec, 0);
    pool->InitPartPool(rec, 0, mould);
    int completions = 0;
    mould->onCheckComplete.Add([&] { ++completions; });
    Seconds(2.0);
    ASSERT_EQ(pool->list_correct_part.size(), 1u);
    ASSERT_EQ(pool->list_other_part.size(), 1u);

    // A hand holds the only correct part, as the table's opponent move and the player's input do.
    Ref<MouldPart> held = pool->GetOnePart(true);
    ASSERT_TRUE(held);
    const std::string name = held->GetName();
    const std::string prefab = held->prefabPath;
    EXPECT_EQ(prefab, "Entities/Prefabs/duck/" + mould->list_rightPrefabName.front());
    Ref<Transform> handPoint = held->transform()->Find("handPoint");
    ASSERT_TRUE(handPoint);
    Ref<MouldPart> wrong = pool->list_other_part.front();
    PushOff(held->gameObject());
    PushOff(wrong->gameObject());
    Seconds(2.0);

    EXPECT_FALSE(held) << "destroyed by the kill volume";
    EXPECT_FALSE(handPoint);
    EXPECT_FALSE(wrong);
    EXPECT_TRUE(pool->list_other_part.empty()) << "a lost wrong part is not missed";
    // The mould still lacks the part, so a fresh copy of it lies on the heap.
    ASSERT_EQ(pool->list_correct_part.size(), 1u);
    Ref<MouldPart> copy = pool->list_correct_part.front();
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.Get(), held.Get());
    EXPECT_EQ(copy->GetName(), name);
    EXPECT_EQ(copy->prefabPath, prefab);
    EXPECT_TRUE(copy->isCorrect);
    EXPECT_FALSE(copy->isSet);
    EXPECT_EQ(copy->transform()->parent(), pool->_partParentTrans.Get());
    const Vector3 local = pool->transform()->InverseTransformPoint(copy->transform()->position());
    EXPECT_LE(std::abs(local.x), 1.6f) << "dropped onto the heap";
    EXPECT_LT(local.z, 1.0f) << "fallen onto the strip from above";
    EXPECT_EQ(pool->GetOnePart(true), copy);
    // The refused dead part and the fresh copy: only the copy goes in, and it fills the mould.
    LogCapture log;
    mould->AddOnePart(held.Get());
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "without a live part"));
    mould->AddOnePart(copy.Get());
    Seconds(1.0);
    EXPECT_EQ(mould->list_part.size(), 4u);
    EXPECT_EQ(completions, 1);
}

TEST_F(DestroyAreaTest, ARebuiltHeapDoesNotReplaceThePartsOfTheOldOne) {
    auto rec = std::make_shared<MouldTemplate>();
    rec->key = "duck_rebuild";
    rec->mouldPrefab = "duck";
    rec->firstSetNum = 1;
    rec->wrongNum = "0,0";
    rec->wrongPrefabs = "duck";
    mould->InitMould(rec, 0);
    pool->InitPartPool(rec, 0, mould);
    Seconds(1.5);
    ASSERT_EQ(pool->list_correct_part.size(), 3u);
    // The old heap's parts die at the end of this frame, after the new heap is listed.
    pool->InitPartPool(rec, 0, mould);
    Seconds(1.0);
    EXPECT_EQ(pool->PendingReplacements(), 0u);
    EXPECT_EQ(pool->list_correct_part.size(), 3u);
    EXPECT_EQ(pool->_partParentTrans->childCount(), 3);
}

}  // namespace
