// Test support for the match: the real match scene loaded headless, and a player's finger made of pointer events.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "TestWorld.h"
#include "framework/GameApplication.h"
#include "framework/LoadingScene.h"
#include "match/GameManager.h"
#include "match/GameScene.h"
#include "match/InputController.h"
#include "match/MatchTranscript.h"
#include "match/MouldController.h"
#include "match/NpcAI.h"
#include "match/PartPoolController.h"
#include "match/TableController.h"
#include "platform/input/Input.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/render/Camera.h"

namespace test {

/// A fresh world with the shipped "GameScene" loaded and started (its first frame has run). Singletons
/// and the scene switcher are reset around every test; the start-up scene is off, so that creating the
/// application object does not reload the match (tests that want it set it back).
class MatchSceneTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        GameManager::ResetState();
        GameApplication::ResetState();
        LoadingScene::ResetState();
        GameApplication::StartupScene = "";
        eng::Input::Install();
        eng::Input::Reset();
        MatchTranscript::Clear();
        MatchTranscript::SetRecording(true);
    }
    void TearDown() override {
        MatchTranscript::SetRecording(false);
        MatchTranscript::Clear();
        WorldTest::TearDown();
        GameManager::ResetState();
        GameApplication::ResetState();
        LoadingScene::ResetState();
        GameApplication::StartupScene = "GameScene";
    }

    /// Loads the match scene and runs its first frame (the guide is set up).
    void LoadMatch() {
        eng::SceneManager::LoadScene("GameScene");
        Frames(2);
        ASSERT_NE(Scene(), nullptr) << "the match scene did not load";
    }
    /// Loads the match and lets the guide's heap slide in and settle.
    void LoadMatchAndSettle() {
        LoadMatch();
        Seconds(2.0);
    }

    GameScene* Scene() const { return eng::FindObjectOfType<GameScene>(); }
    GameManager* Manager() const { return GameManager::Instance(); }
    TableController* Table(int g) const {
        GameScene* s = Scene();
        if (!s) return nullptr;
        return (g == 0 ? s->playerTableController : g == 1 ? s->npcATableController : s->npcBTableController).Get();
    }
    MouldController* Mould(int g) const { return Table(g) ? Table(g)->mouldController.Get() : nullptr; }
    PartPoolController* Pool(int g) const { return Table(g) ? Table(g)->poolController.Get() : nullptr; }
    NpcAI* Npc(int g) const { return Table(g) ? Table(g)->GetComponent<NpcAI>() : nullptr; }

    /// Where a world point is on the screen through the main camera (pixels, origin bottom-left).
    static eng::Vector2 ScreenOf(eng::Vector3 world) {
        eng::Camera* cam = eng::Camera::main();
        if (!cam) return {};
        eng::Vector3 s = cam->WorldToScreenPoint(world);
        return {s.x, s.y};
    }
    /// The visible centre of a part (its collider's bounds; the part's origin is its slot's).
    static eng::Vector3 CentreOf(MouldPart* part) {
        auto* c = part->GetComponent<eng::Collider>();
        return c ? c->bounds().center : part->transform()->position();
    }
    /// True when a touch at the part's centre finds that very part.
    static bool Pickable(MouldPart* part) {
        eng::Camera* cam = eng::Camera::main();
        if (!cam || !part) return false;
        eng::Vector2 p = ScreenOf(CentreOf(part));
        eng::RaycastHit hit;
        if (!eng::Physics::Raycast(cam->ScreenPointToRay(eng::Vector3(p.x, p.y, 0)), hit, 1000.0f,
                                   eng::LayerMask::GetMask({"MouldPart"})))
            return false;
        return hit.gameObject() && hit.gameObject()->GetComponent<MouldPart>() == part;
    }
    /// A loose part of the pool's list that a touch would find; nullptr when none.
    static MouldPart* PickablePart(PartPoolController* pool, bool correct) {
        if (!pool) return nullptr;
        for (auto& r : correct ? pool->list_correct_part : pool->list_other_part)
            if (r && !r->isSet && Pickable(r.Get())) return r.Get();
        return nullptr;
    }

    /// A drag with the primary pointer: down at `from`, `steps` frames of moves to `to`, up at `to`,
    /// then `settleFrames` frames.
    void Drag(eng::Vector2 from, eng::Vector2 to, int steps = 12, int settleFrames = 2) {
        eng::Input::FeedPointerMove(from);
        eng::Input::FeedPointerDown(0, from);
        Frames(1);
        for (int i = 1; i <= steps; ++i) {
            float t = static_cast<float>(i) / static_cast<float>(steps);
            eng::Input::FeedPointerMove(from + (to - from) * t);
            Frames(1);
        }
        eng::Input::FeedPointerUp(0, to);
        Frames(1 + settleFrames);
    }
    /// Drags `part` from its centre to the screen point of the mould of table `g`.
    void DragPartToMould(MouldPart* part, int g, int steps = 12) {
        ASSERT_NE(part, nullptr);
        Drag(ScreenOf(CentreOf(part)), ScreenOf(Mould(g)->transform()->position()), steps);
    }
    /// Fills the guide mould with the player's own finger and returns the frames it took.
    int PlayGuide() {
        int drags = 0;
        while (Pool(0) && !Pool(0)->list_correct_part.empty() && drags < 20) {
            MouldPart* p = PickablePart(Pool(0), true);
            if (!p) {
                Frames(10);
                ++drags;
                continue;
            }
            DragPartToMould(p, 0);
            Seconds(0.5);
            ++drags;
        }
        return drags;
    }
};

}  // namespace test
