// Panel effects: slides, fades, the pop, the blank cover, animation-driven open and close, tags and callbacks.
#include <gmock/gmock.h>

#include "TestWorld.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/RectTransform.h"
#include "toolkit/EffectWidget.h"

using namespace eng;
using nlohmann::json;

namespace {

// Counts the creation hooks and notes whether the effect fields were filled when SuperOnAwake ran,
// since a derived panel may use them in its own setup.
class TestPanel : public EffectWidget {
public:
    int awakeCalls = 0, startCalls = 0;
    bool fieldsReadyAtAwake = false;

protected:
    void SuperOnAwake() override {
        ++awakeCalls;
        fieldsReadyAtAwake = mCanvasGroup.Alive() && mCanvasScaler.Alive() && mCutScreen.Alive();
    }
    void SuperOnStart() override { ++startCalls; }
};

// A sibling of TestPanel, so a callback typed for it does not match the panels made here.
class OtherPanel : public EffectWidget {
protected:
    void SuperOnAwake() override {}
    void SuperOnStart() override {}
};

constexpr float H = 1920.0f;

// Builds the scene objects a panel takes up when it is added: the Canvas and the CutScreen group
// beneath it. Tests then start an effect, step time and compare position, alpha, recorded
// callbacks and whether the panel still lives.
class Effects : public test::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        canvas = RectTransform::CreateUIObject("Canvas");
        RectTransform::Of(canvas)->SetSizeDelta({1080, H});
        GameObject* overlay = RectTransform::CreateUIObject("Overlay", canvas->transform());
        GameObject* cover = RectTransform::CreateUIObject("CutScreen", overlay->transform());
        cutScreen = cover->AddComponent<CanvasGroup>();
    }
    TestPanel* MakePanel(bool withAnimator = false) {
        GameObject* go = RectTransform::CreateUIObject("Panel", canvas->transform());
        // Away from the origin, so the creation test can tell that the widget moves its panel to
        // zero.
        go->transform()->SetLocalPosition({30, 40, 0});
        // The animator goes on before the panel, which looks for it during creation and sets up
        // animation events when it finds one. Open lasts 1 s and Close 2 s, while Nope leads to
        // Idle, a state with no clip.
        if (withAnimator) {
            auto* anim = go->AddComponent<Animator>();
            EXPECT_TRUE(anim->SetControllerJson(json::parse(R"({"name": "Panel", "states": [
                {"name": "Idle"},
                {"name": "Open", "clip": {"name": "Open", "length": 1.0}},
                {"name": "Close", "clip": {"name": "Close", "length": 2.0}}],
                "transitions": [{"from": "any", "trigger": "Open", "to": "Open"},
                                {"from": "any", "trigger": "Close", "to": "Close"},
                                {"from": "any", "trigger": "Nope", "to": "Idle"}]})")));
        }
        return go->AddComponent<TestPanel>();
    }
    ED_1Param<TestPanel*> Record() {
        ED_1Param<TestPanel*> e;
        // Keeps the pointer as received, to show how often the callback ran and for which panel.
        // Tests compare it without dereferencing it.
        e.Add([this](TestPanel* p) { opened.push_back(p); });
        return e;
    }
    ED_Void Count() {
        ED_Void e;
        e.Add([this] { ++closed; });
        return e;
    }
    static Vector3 Pos(EffectWidget* p) { return p->transform()->localPosition(); }
    static void ExpectPos(EffectWidget* p, Vector3 want, const char* when) {
        EXPECT_NEAR(Vector3::Distance(Pos(p), want), 0.0f, 0.01f)
            << when << ": at (" << Pos(p).x << ", " << Pos(p).y << ")";
    }

    GameObject* canvas = nullptr;
    CanvasGroup* cutScreen = nullptr;
    std::vector<TestPanel*> opened;
    int closed = 0;
};

TEST_F(Effects, CreationTakesTheSceneObjectsAddsTheGroupAndCallsTheHooks) {
    TestPanel* p = MakePanel();
    EXPECT_EQ(p->awakeCalls, 1);
    EXPECT_TRUE(p->fieldsReadyAtAwake) << "the panel's own creation work comes after the effect fields";
    EXPECT_EQ(p->mCanvasGroup.Get(), p->GetComponent<CanvasGroup>()) << "added when missing";
    EXPECT_EQ(p->mCanvasScaler.Get(), RectTransform::Of(canvas));
    EXPECT_EQ(p->mCutScreen.Get(), cutScreen);
    EXPECT_EQ(Pos(p), Vector3::Zero());
    EXPECT_FALSE(p->mAnimator.Alive());
    EXPECT_FALSE(p->mPlumeAnimationEvent.Alive()) << "only a panel with an animator gets animation events";
    // The awake hook runs inside AddComponent, while the start hook waits for the next frame.
    EXPECT_EQ(p->startCalls, 0);
    Frames(1);
    EXPECT_EQ(p->startCalls, 1);
    TestPanel* animated = MakePanel(true);
    EXPECT_TRUE(animated->mPlumeAnimationEvent.Alive());
}

TEST_F(Effects, PlaceToSideUsesTheCanvasHeight) {
    TestPanel* p = MakePanel();
    struct Case { int side; float y; } cases[] = {{1, H}, {-1, -H}, {0, 0}};
    for (auto& c : cases) {
        p->PlaceToSide(c.side);
        EXPECT_EQ(Pos(p), (Vector3{0, c.y, 0}));
    }
    p->SetBlocksRaycasts(false);
    EXPECT_FALSE(p->mCanvasGroup->blocksRaycasts());
}

TEST_F(Effects, MoveInForUpJumpsAboveAndArrivesAfterDurationPlusDelay) {
    TestPanel* p = MakePanel();
    p->MoveInForUp<TestPanel>(0.5f, Ease::OutQuad, Record(), 0.2f);
    EXPECT_EQ(Pos(p), (Vector3{0, H, 0}));
    // With the 0.2 s delay the slide ends at 0.7 s. At 0.6 s it is 80 percent through, and OutQuad
    // leaves 0.2 * 0.2 = 4 percent of 1920, about 77 units, to go.
    Seconds(0.6);
    EXPECT_GT(Pos(p).y, 1.0f);
    EXPECT_TRUE(opened.empty());
    Seconds(0.15);
    ExpectPos(p, Vector3::Zero(), "arrived");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], p) << "the callback receives the panel as its own type";
}

TEST_F(Effects, MoveInForDownStartsBelow) {
    TestPanel* p = MakePanel();
    p->MoveInForDown<TestPanel>(0.3f, Ease::Linear);
    EXPECT_EQ(Pos(p), (Vector3{0, -H, 0}));
    Seconds(0.4);
    ExpectPos(p, Vector3::Zero(), "arrived");
}

TEST_F(Effects, SlideOutKeepsXStopsTakingRaysCallsBackThenDestroys) {
    struct Case { bool up; float y; } cases[] = {{false, -H}, {true, H}};
    for (auto& c : cases) {
        TestPanel* p = MakePanel();
        // The panel pointer must not be used after the close, but the Ref can still be asked
        // whether the object lives.
        Ref<GameObject> go(p->gameObject());
        p->transform()->SetLocalPosition({120, 0, 0});
        closed = 0;
        Vector3 atCallback;
        ED_Void done;
        done.Add([&, p] {
            ++closed;
            atCallback = Pos(p);  // the panel still exists when the callback runs
        });
        if (c.up) p->MoveOutToUpAndDestroy(done, 0.4f, Ease::Linear);
        else p->MoveOutToDownAndDestroy(done, 0.4f, Ease::Linear);
        EXPECT_FALSE(p->mCanvasGroup->blocksRaycasts()) << "rays pass during the slide";
        // A frame is 1/60 s here, so 0.4 s takes 24 frames. After 12 the panel is 960 units away,
        // after 23 it is 1840, and the 24th ends the slide, runs the callback and then destroys
        // the panel.
        Frames(12);  // 0.2 s of 0.4 s
        EXPECT_NEAR(Pos(p).x, 120, 0.01f);
        EXPECT_NEAR(Pos(p).y, c.y / 2, 1.0f) << "half-way (linear)";
        Frames(11);
        EXPECT_NEAR(Pos(p).y, c.y * 23 / 24, 1.0f);
        EXPECT_EQ(closed, 0);
        Frames(1);
        EXPECT_EQ(closed, 1);
        EXPECT_NEAR(Vector3::Distance(atCallback, {120, c.y, 0}), 0.0f, 0.01f) << "x kept, y one screen height away";
        EXPECT_FALSE(go.Alive()) << (c.up ? "up" : "down");
    }
}

TEST_F(Effects, StartingAFadeStopsARunningSlideWithoutItsCallback) {
    TestPanel* p = MakePanel();
    p->MoveInForUp<TestPanel>(1.0f, Ease::Linear, Record());
    Seconds(0.5);
    const Vector3 stopped = Pos(p);
    ASSERT_GT(stopped.y, 100.0f);
    // The slide is about 960 units up at this point. Starting the fade kills it, so the panel
    // stays there and the slide's callback is dropped, not called early.
    p->FadeIn<TestPanel>(0.2f, Ease::Linear);
    Seconds(1.0);
    EXPECT_EQ(Pos(p), stopped) << "the slide stopped where it was";
    EXPECT_TRUE(opened.empty()) << "and its callback never ran";
    EXPECT_EQ(p->mCanvasGroup->alpha(), 1.0f);
}

TEST_F(Effects, ASlideDoesNotStopTheCoverFade) {
    TestPanel* p = MakePanel();
    p->BlankCutScreenIn<TestPanel>(0.5f, Ease::Linear, Record());
    EXPECT_EQ(cutScreen->alpha(), 1.0f);
    Seconds(0.1);
    // The cover fade still has 0.4 s to run. If this slide stopped it, the cover would stay active
    // over the screen and its callback would never come.
    p->MoveInForDown<TestPanel>(0.2f, Ease::Linear);
    Seconds(0.5);
    EXPECT_EQ(cutScreen->alpha(), 0.0f);
    EXPECT_FALSE(cutScreen->gameObject()->activeSelf()) << "the cover is put away at the end";
    ASSERT_EQ(opened.size(), 1u);
}

TEST_F(Effects, PopupIgnoresItsDurationAndItsSecondStageIsUntagged) {
    TestPanel* p = MakePanel();
    // The 3 s are ignored. After the 0.1 s delay the scale goes from 1.1 to 1.2 in 0.07 s and then
    // back to 1, all within 0.29 s.
    p->Popup<TestPanel>(3.0f, Ease::Linear, Record(), 0.1f);
    EXPECT_EQ(p->transform()->localScale(), (Vector3{1.1f, 1.1f, 1.1f}));
    Seconds(0.1 + 0.07 + 0.01);
    EXPECT_NEAR(p->transform()->localScale().x, 1.2f, 0.02f);
    // At 0.18 s the second stage has begun. It does not carry the tag, so the kill misses it; the
    // scale still returns to 1 and the callback runs.
    Tweens::Kill(p->CanvasGroupTag());  // the second stage runs on
    Seconds(0.11);
    EXPECT_NEAR(p->transform()->localScale().x, 1.0f, 1e-4f);
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(Effects, FadeInRunsWhileTimeStandsAndSlidesDoNot) {
    TestPanel* p = MakePanel();
    TestPanel* q = MakePanel();
    // The fade-in counts unscaled time and the slide scaled time, so at scale zero one finishes
    // while the other holds at its start above the canvas.
    Time::SetTimeScale(0.0f);
    p->FadeIn<TestPanel>(0.5f, Ease::Linear, Record());
    q->MoveInForUp<TestPanel>(0.5f, Ease::Linear);
    EXPECT_EQ(p->mCanvasGroup->alpha(), 0.0f);
    Seconds(0.6);
    EXPECT_EQ(p->mCanvasGroup->alpha(), 1.0f);
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_EQ(Pos(q), (Vector3{0, H, 0}));
}

TEST_F(Effects, FadeOutJumpsToFullOpacityFirst) {
    TestPanel* p = MakePanel();
    Ref<GameObject> go(p->gameObject());
    // The fade does not start from the current alpha: it jumps from 0.3 to 1, so halfway through
    // it stands at 0.5 rather than 0.15.
    p->mCanvasGroup->SetAlpha(0.3f);
    p->FadeOutAndDestroy(Count(), 0.5f, Ease::Linear);
    EXPECT_EQ(p->mCanvasGroup->alpha(), 1.0f);
    EXPECT_FALSE(p->mCanvasGroup->blocksRaycasts());
    Seconds(0.25);
    EXPECT_NEAR(p->mCanvasGroup->alpha(), 0.5f, 0.05f);
    Seconds(0.3);
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(go.Alive());
}

TEST_F(Effects, FadeAndCoverClosesStillCallBackWhenThePanelIsGone) {
    TestPanel* a = MakePanel();
    TestPanel* b = MakePanel();
    a->FadeOutAndDestroy(Count(), 0.3f, Ease::Linear);
    b->BlankCutScreenDestroy(Count(), 0.3f, Ease::Linear);
    // Both panels go before their 0.3 s effects end, and the callbacks still arrive. A callback
    // for these closes therefore cannot count on the panel being there.
    a->DirectDestroy();
    b->DirectDestroy();
    Frames(1);
    Seconds(0.4);
    EXPECT_EQ(closed, 2);
}

TEST_F(Effects, TheCoverOutlivesOnePanelAndIsTakenAwayByTheNext) {
    // Closing has to switch an inactive cover on. It starts at alpha 0 and is opaque after 0.1 +
    // 0.3 = 0.4 s.
    cutScreen->gameObject()->SetActive(false);
    TestPanel* first = MakePanel();
    Ref<GameObject> firstGo(first->gameObject());
    first->BlankCutScreenDestroy(Count(), 0.3f, Ease::Linear, 0.1f);
    EXPECT_TRUE(cutScreen->gameObject()->activeSelf());
    EXPECT_EQ(cutScreen->alpha(), 0.0f);
    EXPECT_FALSE(first->mCanvasGroup->blocksRaycasts());
    Seconds(0.45);
    EXPECT_FALSE(firstGo.Alive());
    EXPECT_EQ(cutScreen->alpha(), 1.0f);
    EXPECT_TRUE(cutScreen->gameObject()->activeSelf()) << "the cover stays over the screen";

    TestPanel* next = MakePanel();
    // The cover belongs to the scene, not to the first panel, so it is still opaque here. The next
    // panel fades the same group from 1 to 0 and deactivates it; without this step the screen
    // would stay covered.
    next->BlankCutScreenIn<TestPanel>(0.3f, Ease::Linear, Record());
    Seconds(0.35);
    EXPECT_EQ(cutScreen->alpha(), 0.0f);
    EXPECT_FALSE(cutScreen->gameObject()->activeSelf());
    EXPECT_THAT(opened, ::testing::ElementsAre(next));
}

TEST_F(Effects, ACallbackForAnotherPanelTypeIsReportedAndNotRun) {
    TestPanel* p = MakePanel();
    bool ran = false;
    ED_1Param<OtherPanel*> wrong;
    wrong.Add([&](OtherPanel*) { ran = true; });
    LogCapture log;
    // Compiles although p is a TestPanel, because the type argument is checked against the real
    // panel when the callback is due.
    p->FadeIn<OtherPanel>(0.1f, Ease::Linear, wrong);
    EXPECT_EQ(log.Count(LogLevel::Error), 0) << "reported when the callback would run, not before";
    Seconds(0.2);
    EXPECT_FALSE(ran);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "is not a"));
}

TEST_F(Effects, DirectDestroyTakesThePanelAway) {
    TestPanel* p = MakePanel();
    Ref<GameObject> go(p->gameObject());
    p->DirectDestroy();
    // Destruction waits for the frame, so p is still valid for this repeated call.
    p->DirectDestroy();
    Frames(1);
    EXPECT_FALSE(go.Alive());
}

TEST_F(Effects, WithoutCanvasAndCoverTheEffectsKeepTheirTimingAndCallbacks) {
    // Takes the cover away too, since it is a descendant of the canvas, so the panel below is
    // created with neither.
    Object::DestroyImmediate(canvas);
    GameObject* go = RectTransform::CreateUIObject("Loose");
    LogCapture log;
    auto* p = go->AddComponent<TestPanel>();
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "no \"Canvas\" object"));
    Ref<GameObject> ref(go);
    p->MoveInForUp<TestPanel>(0.2f, Ease::Linear, Record());
    EXPECT_EQ(Pos(p), Vector3::Zero()) << "a slide distance of 0";
    Seconds(0.3);
    EXPECT_EQ(opened.size(), 1u);
    // With no cover to fade, the close still runs its time, calls back and destroys the panel.
    p->BlankCutScreenDestroy(Count(), 0.2f, Ease::Linear);
    Seconds(0.3);
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(ref.Alive());
}

// ---------------------------------------------------------------- animation-driven

TEST_F(Effects, OpenForAnimationWithoutCallbackOnlySetsTheTrigger) {
    TestPanel* p = MakePanel(true);
    auto clip = p->mAnimator->GetClip("Open");
    const std::size_t events = clip->events().size();
    // With an empty callback no event goes on the clip, and the return value is the 0.5 passed in,
    // not the clip length of 1.
    EXPECT_FLOAT_EQ(p->OpenForAnimation<TestPanel>("Open", 0.5f, {}), 0.5f);
    EXPECT_EQ(clip->events().size(), events);
    EXPECT_TRUE(p->mAnimator->IsTriggerSet("Open"));
}

TEST_F(Effects, OpenForAnimationCallsBackAtItsPointOfTheClipOnce) {
    TestPanel* p = MakePanel(true);
    EXPECT_FLOAT_EQ(p->OpenForAnimation<TestPanel>("Open", 0.5f, Record()), 1.0f) << "the clip's length";
    Seconds(0.4);
    EXPECT_TRUE(opened.empty());
    Seconds(0.3);
    EXPECT_THAT(opened, ::testing::ElementsAre(p));
    EXPECT_TRUE(p->mAnimator->GetClip("Open")->events().empty()) << "the event takes itself out";
    // Plays the clip past its halfway point again; an event left on it would call back a second
    // time.
    p->mAnimator->Play("Open");
    Seconds(1.2);
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(Effects, CloseForAnimationCallsBackThenDestroysThePanel) {
    TestPanel* p = MakePanel(true);
    Ref<GameObject> go(p->gameObject());
    // The 0.5 is a share of the clip, not seconds: Close lasts 2 s, so the callback is due at 1 s,
    // between the checks at 0.9 s and 1.1 s. The full 2 s are returned, although the panel is gone
    // halfway.
    EXPECT_FLOAT_EQ(p->CloseForAnimation("Close", 0.5f, Count()), 2.0f);
    Seconds(0.9);
    EXPECT_EQ(closed, 0);
    Seconds(0.2);
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(go.Alive());
}

TEST_F(Effects, AnimationOperationsWithoutAClipOrAnAnimator) {
    TestPanel* animated = MakePanel(true);
    Ref<GameObject> go(animated->gameObject());
    LogCapture log;
    // The trigger exists but no clip has that name, so the callback has nothing to hang on. The
    // result is 0, and the panel is neither reported closed nor destroyed.
    EXPECT_FLOAT_EQ(animated->CloseForAnimation("Nope", 0.5f, Count()), 0.0f);
    EXPECT_FLOAT_EQ(animated->OpenForAnimation<TestPanel>("Nope", 0.5f, Record()), 0.0f);
    EXPECT_TRUE(animated->mAnimator->IsTriggerSet("Nope")) << "the trigger is set all the same";
    Seconds(1.0);
    EXPECT_TRUE(go.Alive());
    EXPECT_EQ(closed, 0);

    TestPanel* plain = MakePanel(false);
    Ref<GameObject> plainGo(plain->gameObject());
    // Without an animator the given number comes back unchanged, and again nothing is called or
    // destroyed.
    EXPECT_FLOAT_EQ(plain->CloseForAnimation("Close", 0.25f, Count()), 0.25f);
    EXPECT_FLOAT_EQ(plain->OpenForAnimation<TestPanel>("Open", 0.75f, Record()), 0.75f);
    Seconds(1.0);
    EXPECT_TRUE(plainGo.Alive());
    EXPECT_TRUE(opened.empty());
}

}  // namespace
