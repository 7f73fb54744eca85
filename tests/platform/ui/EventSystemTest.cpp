// Event routing: which UI object gets pointer, drag, scroll and navigation events, and in what order.
#include <gtest/gtest.h>

#include "UITestSupport.h"

namespace {

using namespace eng;
using uitest::ClickRecorder;
using uitest::DragRecorder;
using uitest::OrthoTestCamera;
using uitest::UITest;
using Log_ = std::vector<std::string>;

// Sets up one canvas for the routing tests. The recorders put on images write "Name:event" into
// one shared log, so comparing that log checks both who received an event and in what order.
class EventSystemTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        canvas = MakeCanvas("Canvas");
    }
    // Puts a recorder on the image's object and hands it the address of the fixture's log. An
    // image without one can still be hit by a ray, but leaves no entries; several tests rely on
    // that.
    template <typename R = ClickRecorder>
    R* Recorded(Image* img) {
        return img->gameObject()->AddComponent<R>(&log);
    }
    Canvas* canvas = nullptr;
};

// Two overlapping images; B comes later, so it lies in front.
class OverlapTest : public EventSystemTest {
protected:
    // A spans x -100 to 100 and B spans -50 to 150. They share -50 to 100; left of that a point
    // meets only A, right of it only B.
    void SetUp() override {
        EventSystemTest::SetUp();
        a = MakeImage("A", canvas->transform(), {0, 0}, {200, 200});
        b = MakeImage("B", canvas->transform(), {50, 0}, {200, 200});
        Recorded(a);
        Recorded(b);
    }
    Image* a = nullptr;
    Image* b = nullptr;
    const Vector2 overlap = At({20, 0});
};

// The raycast reports both images, front first, while the pointer events go to the front one
// alone.
TEST_F(OverlapTest, FrontMostTakesThePress) {
    Click(overlap);
    EXPECT_EQ(log, (Log_{"B:enter", "B:down", "B:up", "B:click"}));
    EXPECT_TRUE(EventSystem::IsPointerOverUI(overlap));
    auto hits = EventSystem::RaycastAll(overlap);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].gameObject.Get(), b->gameObject());
    EXPECT_EQ(hits[1].gameObject.Get(), a->gameObject());
}

// Each change is made to B, the front image, and A must then get the whole click as if B weren't
// there.
TEST_F(OverlapTest, WhatLetsRaysPassToTheElementBehind) {
    struct Case {
        const char* name;
        std::function<void(Image*)> change;
    };
    const Case cases[] = {
        {"raycastTarget off", [](Image* img) { img->SetRaycastTarget(false); }},
        {"group not blocking rays",
         [](Image* img) { img->gameObject()->AddComponent<CanvasGroup>()->SetBlocksRaycasts(false); }},
        {"group fully transparent", [](Image* img) { img->gameObject()->AddComponent<CanvasGroup>()->SetAlpha(0); }},
        {"object inactive", [](Image* img) { img->gameObject()->SetActive(false); }},
        {"image disabled", [](Image* img) { img->SetEnabled(false); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty world. The reset takes the objects made in SetUp with it,
        // so the fixture's pointers must all be assigned anew before use, and input and log are
        // cleared so that no hover, press or entry carries over from the case before.
        World::Get().Reset();
        Input::Reset();
        log.clear();
        eventSystem = GameObject::Create("EventSystem")->AddComponent<EventSystem>();
        canvas = MakeCanvas("Canvas");
        a = MakeImage("A", canvas->transform(), {0, 0}, {200, 200});
        b = MakeImage("B", canvas->transform(), {50, 0}, {200, 200});
        Recorded(a);
        Recorded(b);
        c.change(b);
        Click(overlap);
        EXPECT_EQ(log, (Log_{"A:enter", "A:down", "A:up", "A:click"}));
    }
}

// The event system keeps what it walks (graphics, draw order) from frame to frame: the UI changing under
// a pointer that rests must still move the hover and take the press, step by step.
TEST_F(OverlapTest, UIChangingUnderARestingPointerMovesTheHoverAndTakesThePress) {
    // Starts with B hidden and the pointer resting on A. The resulting A:enter isn't part of any
    // step, because the loop clears the log first.
    b->gameObject()->SetActive(false);
    Move(overlap);
    struct Step {
        const char* name;
        std::function<void()> change;
        Log_ expected;
    };
    // The steps build on each other. At x 400 B spans 300 to 500 and no longer covers the pointer
    // at 20; returning to 50 it does. The unnamed step is the release for the press before it. C
    // spans 5 to 35 and so covers the pointer, but has no recorder: B's exit is all that can be
    // logged.
    const Step steps[] = {
        {"nothing changed", [] {}, {}},
        {"the front image shows up", [&] { b->gameObject()->SetActive(true); }, {"A:exit", "B:enter"}},
        {"it moves away as a tween moves it", [&] { b->transform()->SetLocalPosition({400, 0, 0}); },
         {"B:exit", "A:enter"}},
        {"it comes back through its anchored position", [&] { RectTransform::Of(b->gameObject())->SetAnchoredPosition({50, 0}); },
         {"A:exit", "B:enter"}},
        {"it goes behind its sibling", [&] { b->transform()->SetAsFirstSibling(); }, {"B:exit", "A:enter"}},
        {"a press and release without motion", [&] { Input::FeedPointerDown(0, overlap); }, {"A:down"}},
        {"", [&] { Input::FeedPointerUp(0, overlap); }, {"A:up", "A:click"}},
        {"the front image disabled", [&] { a->SetEnabled(false); }, {"A:exit", "B:enter"}},
        {"a new image on top, made this frame", [&] { MakeImage("C", canvas->transform(), {20, 0}, {30, 30}); },
         {"B:exit"}},
        {"the top one destroyed", [&] { Object::DestroyImmediate(GameObject::Find("C")); }, {"B:enter"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        log.clear();
        s.change();
        // No motion is fed here, so the frame itself has to look again at what lies under the
        // pointer.
        Frames(1);
        EXPECT_EQ(log, s.expected);
    }
}

// T and L both span x -5 to 45 and cover the point. L is in front of A and B through its later
// canvas, so T gets the click only if order 1 outranks hierarchy.
TEST_F(OverlapTest, HigherSortingOrderWinsOverHierarchy) {
    Canvas* top = MakeCanvas("Top", 1);
    Canvas* low = MakeCanvas("Low", 0);  // later in the hierarchy but lower order
    Image* t = MakeImage("T", top->transform(), {20, 0}, {50, 50});
    Image* l = MakeImage("L", low->transform(), {20, 0}, {50, 50});
    Recorded(t);
    Recorded(l);
    Click(overlap);
    EXPECT_EQ(log, (Log_{"T:enter", "T:down", "T:up", "T:click"}));
}

// The release is over B, but the up event still goes to A, which took the press. Neither gets a
// click, since press and release met different objects.
TEST_F(OverlapTest, ClickNeedsDownAndUpOnTheSameObject) {
    Down(At({-80, 0}));  // only A there
    Move(At({130, 0}));  // only B there
    Up(At({130, 0}));
    EXPECT_EQ(log, (Log_{"A:enter", "A:down", "A:exit", "B:enter", "A:up"}));
}

// Icon spans x -90 to -70, inside A and clear of B. The pointer data keeps the two roles apart:
// lastPress is the object that handled the press, pointerEnter the one the ray really hit.
TEST_F(OverlapTest, EventsBubbleToTheNearestHandler) {
    Image* icon = MakeImage("Icon", a->transform(), {-80, 0}, {20, 20});  // no handler of its own
    Click(At({-80, 0}));
    EXPECT_EQ(log, (Log_{"A:enter", "A:down", "A:up", "A:click"}));
    EXPECT_EQ(eventSystem->pointerData().lastPress.Get(), a->gameObject());
    EXPECT_EQ(eventSystem->pointerData().pointerEnter.Get(), icon->gameObject());
}

// Left spans -150 to -50 and Right 50 to 150, both inside Panel. Going from one to the other
// leaves their shared parent entered, and x 0 hits Panel itself without a second enter. Panel's
// exit comes only at y 500, beyond its edge at 200.
TEST_F(EventSystemTest, EnterAndExitFollowTheHoveredChain) {
    Image* panel = MakeImage("Panel", canvas->transform(), {0, 0}, {400, 400});
    Image* left = MakeImage("Left", panel->transform(), {-100, 0}, {100, 100});
    Image* right = MakeImage("Right", panel->transform(), {100, 0}, {100, 100});
    Recorded(panel);
    Recorded(left);
    Recorded(right);
    Move(At({-100, 0}));
    Move(At({100, 0}));
    Move(At({0, 0}));
    Move(At({0, 500}));
    EXPECT_EQ(log, (Log_{"Left:enter", "Panel:enter", "Left:exit", "Right:enter", "Right:exit", "Panel:exit"}));
}

// The press alone already sends init; begin waits until the threshold is passed. The click still
// comes after the drag, because the same object handles both and the release at (40, 10) is within
// its 50 unit half size.
TEST_F(EventSystemTest, DragSequenceGoesToTheDragHandler) {
    Image* knob = MakeImage("Knob", canvas->transform(), {0, 0}, {100, 100});
    auto* rec = Recorded<DragRecorder>(knob);
    Down(At({0, 0}));
    Move(At({5, 0}));  // under the 10 px threshold: no drag yet
    Move(At({30, 0}));
    Move(At({30, 0}));  // no movement: no drag step
    Move(At({40, 10}));
    Up(At({40, 10}));
    EXPECT_EQ(log, (Log_{"Knob:enter", "Knob:down", "Knob:init", "Knob:begin", "Knob:drag", "Knob:drag", "Knob:up",
                         "Knob:click", "Knob:drop", "Knob:end"}));
    // One position from the begin and one from each of the two drag steps; the move that went
    // nowhere adds none.
    ASSERT_EQ(rec->positions.size(), 3u);
    EXPECT_EQ(rec->positions[0], At({0, 0}));  // the drag begins where the press was
    EXPECT_EQ(rec->positions[1], At({30, 0}));
    EXPECT_EQ(rec->positions[2], At({40, 10}));
    // Steps of (30, 0) and (10, 10). Movement made below the threshold is included, so a dragged
    // object doesn't lag behind the pointer.
    EXPECT_EQ(rec->deltaSum, Vector2(40, 10));  // drag deltas add up to the whole movement
}

// Item handles the press and List the drag. When the drag begins, Item gets its up early and never
// a click. The release at y 40 is still inside Item, which reaches to 50, so the missing click
// comes from the drag and not from leaving the object.
TEST_F(EventSystemTest, DragTakenByAnEnclosingHandlerCancelsTheClick) {
    Image* list = MakeImage("List", canvas->transform(), {0, 0}, {400, 400});
    Image* item = MakeImage("Item", list->transform(), {0, 0}, {100, 100});
    Recorded<DragRecorder>(list);
    Recorded(item);
    Down(At({0, 0}));
    Move(At({0, 40}));
    Up(At({0, 40}));
    EXPECT_EQ(log, (Log_{"Item:enter", "List:enter", "Item:down", "List:init", "List:begin", "Item:up", "List:drag",
                         "List:drop", "List:end"}));
}

// Row lies under the pointer but handles nothing, so the scroll goes up to its parent List.
TEST_F(EventSystemTest, ScrollBubblesFromTheObjectUnderThePointer) {
    Image* list = MakeImage("List", canvas->transform(), {0, 0}, {400, 400});
    MakeImage("Row", list->transform(), {0, 0}, {100, 100});
    Recorded<DragRecorder>(list);
    Move(At({0, 0}));
    Input::FeedScroll({0, 1});
    Frames(1);
    EXPECT_EQ(log, (Log_{"List:enter", "List:scroll"}));
}

TEST_F(EventSystemTest, PressedObjectDestroyedBeforeReleaseIsHarmless) {
    Image* a = MakeImage("A", canvas->transform(), {0, 0}, {100, 100});
    Recorded<DragRecorder>(a);
    Down(At({0, 0}));
    Move(At({30, 0}));
    // The object goes away in the middle of a drag. A frame passes before the pointer moves on, so
    // the later move and release meet a target that no longer exists, and no exit, up or end is
    // logged.
    Object::Destroy(a->gameObject());
    Frames(1);
    Move(At({40, 0}));
    Up(At({40, 0}));
    EXPECT_EQ(log, (Log_{"A:enter", "A:down", "A:init", "A:begin", "A:drag"}));
    // The pointer data refers to the drag target through a handle that can tell the object is
    // gone, so check it before using the target.
    EXPECT_FALSE(eventSystem->pointerData().pointerDrag.Alive());
}

// The image spans -50 to 50: 49 is inside, while exactly 50 on the right is not, so two images
// side by side wouldn't both claim the shared edge.
TEST_F(EventSystemTest, NothingUnderThePointerIsNotOverUI) {
    MakeImage("A", canvas->transform(), {0, 0}, {100, 100});
    EXPECT_FALSE(EventSystem::IsPointerOverUI(At({300, 300})));
    EXPECT_TRUE(EventSystem::IsPointerOverUI(At({49, 49})));
    EXPECT_FALSE(EventSystem::IsPointerOverUI(At({50, 0})));  // the right edge is outside
    Input::FeedPointerMove(At({10, 10}));
    Frames(1);
    // Without an argument the call uses the pointer's own position, which is why a move and a
    // frame come first.
    EXPECT_TRUE(EventSystem::IsPointerOverUI());
}

TEST_F(EventSystemTest, OnlyTheFirstEnabledEventSystemProcesses) {
    Image* a = MakeImage("A", canvas->transform(), {0, 0}, {100, 100});
    Recorded(a);
    auto* second = GameObject::Create("Second")->AddComponent<EventSystem>();
    EXPECT_EQ(EventSystem::current(), eventSystem);
    Click(At({0, 0}));
    // If both event systems handled the same input, the entries would appear twice.
    EXPECT_EQ(log, (Log_{"A:enter", "A:down", "A:up", "A:click"}));
    eventSystem->SetEnabled(false);  // the hover ends with it
    // The second one takes over as soon as the first is disabled, with no frame needed.
    EXPECT_EQ(EventSystem::current(), second);
    EXPECT_EQ(log.back(), "A:exit");
}

TEST_F(EventSystemTest, WorldSpaceCanvasIsHitThroughItsCamera) {
    GameObject* camGo = GameObject::Create("Cam");
    camGo->transform()->SetPosition({0, 0, -10});
    auto* cam = camGo->AddComponent<OrthoTestCamera>();
    cam->size = 10;  // 20 world units over 1920 pixels
    GameObject* worldGo = RectTransform::CreateUIObject("WorldCanvas");
    Canvas* world = worldGo->AddComponent<Canvas>();
    world->SetRenderMode(RenderMode::WorldSpace);
    auto* wrt = RectTransform::Of(worldGo);
    wrt->SetSizeDelta({400, 400});
    wrt->SetLocalScale({0.01f, 0.01f, 0.01f});  // 4 x 4 world units around the origin
    wrt->SetLocalPosition({0, 0, 0});  // it was an overlay until now, placed at the screen centre
    Image* sign = MakeImage("Sign", worldGo->transform(), {100, 0}, {100, 100});  // world x 0.5..1.5
    Recorded(sign);

    // Sign sits 100 units right of the centre at scale 0.01, so at world x 1. The camera looks at
    // x 0, which is pixel 540, and 1920 / 20 gives 96 pixels per unit, so the point is at pixel
    // 636.
    Vector2 onSign(540 + 1.0f * 96, 960);  // 96 pixels per world unit
    EXPECT_FALSE(EventSystem::IsPointerOverUI(onSign)) << "no camera to look through";
    world->SetWorldCamera(cam);
    EXPECT_TRUE(EventSystem::IsPointerOverUI(onSign));
    // The screen centre is world x 0, inside the canvas but left of Sign, which starts at 0.5. A
    // canvas without a graphic at the point doesn't count as a hit.
    EXPECT_FALSE(EventSystem::IsPointerOverUI(Vector2(540, 960)));
    Click(onSign);
    EXPECT_EQ(log, (Log_{"Sign:enter", "Sign:down", "Sign:up", "Sign:click"}));
    auto hit = EventSystem::RaycastAll(onSign).at(0);
    // Measured from the camera at z -10 to the canvas plane at z 0.
    EXPECT_NEAR(hit.distance, 10, 1e-3f);
    EXPECT_NEAR(hit.worldPosition.x, 1.0f, 1e-3f);
}

// Logs selection and key events in the same "Name:event" form as the pointer recorders. It
// implements no pointer handler, so presses leave no entries of their own and the log shows just
// what they do to the selection.
class SelectRecorder : public Component,
                       public ISelectHandler,
                       public IDeselectHandler,
                       public ISubmitHandler,
                       public ICancelHandler,
                       public IMoveHandler {
public:
    // Keeps the pointer without owning it; the handlers use it unchecked, so the log must exist
    // and outlive the component.
    explicit SelectRecorder(std::vector<std::string>* log) : mLog(log) {}
    void OnSelect(BaseEventData&) override { mLog->push_back(GetName() + ":select"); }
    void OnDeselect(BaseEventData&) override { mLog->push_back(GetName() + ":deselect"); }
    void OnSubmit(BaseEventData&) override { mLog->push_back(GetName() + ":submit"); }
    void OnCancel(BaseEventData&) override { mLog->push_back(GetName() + ":cancel"); }
    void OnMove(AxisEventData& e) override {
        // Writes the direction as its enum number, so the Right key shows up as "move2" and
        // reordering that enum would change the expected log.
        mLog->push_back(GetName() + ":move" + std::to_string(static_cast<int>(e.moveDir)));
    }
    std::vector<std::string>* mLog;
};

// Selection follows the press, and keys go to whatever is selected. A move is only reported to A
// here: B lies to its right, yet the submit that follows still goes to A.
TEST_F(EventSystemTest, PressSelectsAndKeysNavigateTheSelection) {
    Image* a = MakeImage("A", canvas->transform(), {-100, 0}, {100, 100});
    Image* b = MakeImage("B", canvas->transform(), {100, 0}, {100, 100});
    a->gameObject()->AddComponent<SelectRecorder>(&log);
    b->gameObject()->AddComponent<SelectRecorder>(&log);
    Click(At({-100, 0}));
    Input::FeedKeyDown(KeyCode::Right);
    Frames(1);
    // Right is released before Return goes down, so the next frame carries the submit alone and no
    // further move.
    Input::FeedKeyUp(KeyCode::Right);
    Input::FeedKeyDown(KeyCode::Return);
    Frames(1);
    // Pressing B deselects A before selecting B, so at no time are both told they are selected.
    Click(At({100, 0}));
    Input::FeedKeyDown(KeyCode::Escape);
    Frames(1);
    Click(At({400, 400}));  // empty space clears the selection
    EXPECT_EQ(log, (Log_{"A:select", "A:move2", "A:submit", "A:deselect", "B:select", "B:cancel", "B:deselect"}));
    EXPECT_EQ(eventSystem->currentSelectedGameObject(), nullptr);
}

}  // namespace
