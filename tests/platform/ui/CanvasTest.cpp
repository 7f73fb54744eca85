// Canvases: scale factors, root rectangles for each render mode, draw order, and canvas groups.
#include <gtest/gtest.h>

#include <cmath>

#include "UITestSupport.h"

namespace {

using namespace eng;
using uitest::OrthoTestCamera;
using uitest::UITest;

// One row of the table below. The name goes into the failure trace, match weighs width at 0
// against height at 1, and expected is the number of screen pixels per canvas unit.
struct ScaleCase {
    const char* name;
    Vector2 screen;
    ScreenMatchMode mode;
    float match;
    float expected;
};

// Calls the scale function directly, with no canvas or layout involved, so a failure here points
// at the arithmetic and not at when a canvas applies it.
TEST(CanvasScalerTest, ScaleFactorForScreenSizes) {
    const Vector2 ref{1080, 1920};
    // For the 1536 x 2048 tablet the width ratio is 1.4222 and the height ratio 1.0667. Their
    // geometric mean is about 1.2317 and their plain average 1.2444, so the halfway row fails if
    // the two are averaged linearly. For the 1920 x 1080 window the ratios are 1.7778 and 0.5625:
    // Expand takes the smaller and Shrink the larger. A screen with no width must give 1, not 0.
    const ScaleCase cases[] = {
        {"reference size", {1080, 1920}, ScreenMatchMode::MatchWidthOrHeight, 0.0f, 1.0f},
        {"half size", {540, 960}, ScreenMatchMode::MatchWidthOrHeight, 0.5f, 0.5f},
        {"tall phone, width", {1080, 2340}, ScreenMatchMode::MatchWidthOrHeight, 0.0f, 1.0f},
        {"tall phone, height", {1080, 2340}, ScreenMatchMode::MatchWidthOrHeight, 1.0f, 2340.0f / 1920.0f},
        {"tablet 3:4, width", {1536, 2048}, ScreenMatchMode::MatchWidthOrHeight, 0.0f, 1536.0f / 1080.0f},
        {"tablet 3:4, height", {1536, 2048}, ScreenMatchMode::MatchWidthOrHeight, 1.0f, 2048.0f / 1920.0f},
        {"tablet 3:4, halfway (geometric mean)",
         {1536, 2048},
         ScreenMatchMode::MatchWidthOrHeight,
         0.5f,
         std::sqrt((1536.0f / 1080.0f) * (2048.0f / 1920.0f))},
        {"landscape window, expand", {1920, 1080}, ScreenMatchMode::Expand, 0.0f, 1080.0f / 1920.0f},
        {"landscape window, shrink", {1920, 1080}, ScreenMatchMode::Shrink, 0.0f, 1920.0f / 1080.0f},
        {"match clamped above 1", {1080, 2340}, ScreenMatchMode::MatchWidthOrHeight, 3.0f, 2340.0f / 1920.0f},
        {"empty screen", {0, 1920}, ScreenMatchMode::MatchWidthOrHeight, 0.0f, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The tolerance leaves room for float rounding in the halfway case, yet is far below the
        // 0.0127 gap between the geometric and the linear mean.
        EXPECT_NEAR(CanvasScaler::ScaleWithScreenSize(c.screen, ref, c.mode, c.match), c.expected, 1e-4f);
    }
}

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class CanvasTest : public UITest {};

// 540 x 960 is half of 1080 x 1920 on both axes, so the factor is 0.5 whatever the match setting.
// The root must then measure 1080 x 1920 units, while a child filling it spans 540 x 960 pixels in
// world space.
TEST_F(CanvasTest, OverlayRootCoversTheScreenInCanvasUnits) {
    Screen::SetSize(540, 960);
    Canvas* canvas = MakeCanvas("Canvas", 0, /*scaler=*/true);
    GameObject* panel = RectTransform::CreateUIObject("Panel", canvas->transform());
    auto* rt = RectTransform::Of(panel);
    // Anchors on opposite corners with a zero size delta make the panel exactly as large as its
    // parent, so its corners show where the root's corners lie.
    rt->SetAnchorMin({0, 0});
    rt->SetAnchorMax({1, 1});
    rt->SetSizeDelta({0, 0});
    Frames(1);

    EXPECT_FLOAT_EQ(canvas->scaleFactor(), 0.5f);
    EXPECT_EQ(canvas->rectTransform()->sizeDelta(), Vector2(1080, 1920));
    auto c = rt->GetWorldCorners();  // overlay world space is screen pixels
    EXPECT_NEAR(c[0].x, 0, 1e-3f);
    EXPECT_NEAR(c[0].y, 0, 1e-3f);
    EXPECT_NEAR(c[2].x, 540, 1e-3f);
    EXPECT_NEAR(c[2].y, 960, 1e-3f);
}

// The canvas keeps which scaler its object has: one added, one with another setting in its place, or none
// left must each be seen by the next layout.
TEST_F(CanvasTest, TheScaleFactorFollowsScalersAddedAndRemoved) {
    // Half the size that gives a default scaler a factor of 1, so having a scaler (0.5) and having
    // none (1) can be told apart.
    Screen::SetSize(540, 960);
    Canvas* canvas = MakeCanvas("Canvas", 0, /*scaler=*/false);
    Frames(1);
    EXPECT_FLOAT_EQ(canvas->scaleFactor(), 1.0f);
    auto* scaler = canvas->gameObject()->AddComponent<CanvasScaler>();
    Frames(1);
    EXPECT_FLOAT_EQ(canvas->scaleFactor(), 0.5f) << "a scaler added after the first layout";
    // Destroyed at once and not at the end of a frame, so the old scaler is already gone when its
    // replacement is added and no layout runs in between.
    Object::DestroyImmediate(scaler);
    auto* wide = canvas->gameObject()->AddComponent<CanvasScaler>();
    // 540 / 270 and 960 / 480 are both 2, so the result doesn't depend on how width and height are
    // weighed.
    wide->referenceResolution = {270, 480};
    Frames(1);
    EXPECT_FLOAT_EQ(canvas->scaleFactor(), 2.0f) << "another scaler in its place";
    // Disabled before the resize on purpose: an enabled scaler would now give 1080 / 270 = 4, so a
    // factor still at 2 shows that the disabled one was not applied.
    wide->SetEnabled(false);
    Screen::SetSize(1080, 1920);
    Frames(1);
    EXPECT_FLOAT_EQ(canvas->scaleFactor(), 2.0f) << "a disabled scaler leaves the factor as it was";
    // The screen size doesn't change again here; enabling the scaler has to be enough for the next
    // layout to reach 4.
    wide->SetEnabled(true);
    Frames(1);
    EXPECT_FLOAT_EQ(canvas->scaleFactor(), 4.0f);
}

// Anchor and pivot both sit in the top right corner, so the badge's own top right corner lies at
// the screen's corner plus the anchored position: 1080 - 20 = 1060 before the resize, 720 - 20 =
// 700 and 1280 - 20 = 1260 after it. The offset stays 20 whole pixels, which holds because this
// canvas isn't scaled.
TEST_F(CanvasTest, ScreenResizeMovesCornerAnchoredElements) {
    Canvas* canvas = MakeCanvas("Canvas");
    auto* badge = RectTransform::Of(RectTransform::CreateUIObject("Badge", canvas->transform()));
    badge->SetAnchorMin({1, 1});
    badge->SetAnchorMax({1, 1});
    badge->SetPivot({1, 1});
    badge->SetSizeDelta({100, 50});
    badge->SetAnchoredPosition({-20, -20});
    Frames(1);
    EXPECT_NEAR(badge->GetWorldCorners()[2].x, 1060, 1e-3f);

    Screen::SetSize(720, 1280);
    // Lays out at once, without running a frame.
    Canvas::ForceUpdateCanvases();
    auto c = badge->GetWorldCorners();
    EXPECT_NEAR(c[2].x, 700, 1e-3f);
    EXPECT_NEAR(c[2].y, 1260, 1e-3f);
    // The layout may move the badge in the world, but the anchored position is its input and must
    // come through unchanged.
    EXPECT_EQ(badge->anchoredPosition(), Vector2(-20, -20));
}

// A layout walk may be skipped only when nothing it reads changed: each change between two walks, made
// without asking the moved object anything (its getters would reconcile it on their own), must reach it.
TEST_F(CanvasTest, EveryLayoutWalkSeesWhatChangedSinceTheLastOne) {
    Canvas* canvas = MakeCanvas("Canvas");
    auto* panel = RectTransform::Of(RectTransform::CreateUIObject("Panel", canvas->transform()));
    panel->SetSizeDelta({400, 400});
    auto* badge = RectTransform::Of(RectTransform::CreateUIObject("Badge", panel));
    badge->SetAnchorMin({1, 1});
    badge->SetAnchorMax({1, 1});
    badge->SetAnchoredPosition({-10, -10});
    Frames(1);
    auto badgeX = [&] { return badge->localPosition().x; };  // the plain transform's value: no reconciling
    // The panel is 400 wide around its centre, so its right edge is at local x 200; the anchored
    // offset of -10 puts the badge at 190. The next steps use the same sum with other widths.
    EXPECT_FLOAT_EQ(badgeX(), 190);
    Canvas::ForceUpdateCanvases();
    EXPECT_FLOAT_EQ(badgeX(), 190) << "a walk with nothing changed leaves it";

    // Only the parent is touched. Half of 600 less 10 gives 290, although nothing was set on the
    // badge itself.
    panel->SetSizeDelta({600, 400});
    Canvas::ForceUpdateCanvases();
    EXPECT_FLOAT_EQ(badgeX(), 290) << "the parent resized";

    GameObject* wide = RectTransform::CreateUIObject("Wide", canvas->transform());
    RectTransform::Of(wide)->SetSizeDelta({1000, 10});
    // With false the badge keeps its anchored offset of -10 and not its place in the world, so
    // under the 1000 wide parent it lands at 500 - 10 = 490.
    badge->SetParent(wide->transform(), false);
    Canvas::ForceUpdateCanvases();
    EXPECT_FLOAT_EQ(badgeX(), 490) << "a new parent";

    badge->SetLocalPosition({0, 0, 0});  // moved as a tween moves it: the anchored position follows
    // This walk must run while the parent is still 1000 wide: local x 0 is then 500 left of the
    // right edge, so the anchored offset becomes -500. With the parent at 800 the edge is at 400,
    // and 400 - 500 gives the -100 expected below.
    Canvas::ForceUpdateCanvases();
    RectTransform::Of(wide)->SetSizeDelta({800, 10});
    Canvas::ForceUpdateCanvases();
    EXPECT_FLOAT_EQ(badgeX(), -100) << "moved, then its parent resized";
}

// The canvas must fill the camera's view exactly. Its corners are sent back through the camera and
// compared in pixels, so the test needs no world size of its own.
TEST_F(CanvasTest, CameraCanvasCoversTheCameraViewAtItsPlaneDistance) {
    GameObject* camGo = GameObject::Create("Cam");
    camGo->transform()->SetPosition({0, 0, -10});
    auto* cam = camGo->AddComponent<OrthoTestCamera>();
    // Half the height of the view: the camera sees 16 world units from bottom to top.
    cam->size = 8;
    Canvas* canvas = MakeCanvas("Canvas", 0, true);
    canvas->SetRenderMode(RenderMode::ScreenSpaceCamera);
    canvas->SetWorldCamera(cam);
    canvas->SetPlaneDistance(5);
    Canvas::ForceUpdateCanvases();

    auto* rt = canvas->rectTransform();
    // The camera stands at z -10 and the plane lies 5 in front of it, hence -5.
    EXPECT_NEAR(rt->position().z, -5, 1e-4f);
    auto corners = rt->GetWorldCorners();
    Vector3 ll = cam->WorldToScreenPoint(corners[0]);
    Vector3 ur = cam->WorldToScreenPoint(corners[2]);
    EXPECT_NEAR(ll.x, 0, 1e-2f);
    EXPECT_NEAR(ll.y, 0, 1e-2f);
    EXPECT_NEAR(ur.x, 1080, 1e-2f);
    EXPECT_NEAR(ur.y, 1920, 1e-2f);
    EXPECT_EQ(canvas->EventCamera(), cam);

    // The camera destroyed: the canvas falls back to overlay behaviour instead of dangling.
    Object::DestroyImmediate(camGo);
    EXPECT_EQ(canvas->worldCamera(), nullptr);
    EXPECT_EQ(canvas->EventCamera(), nullptr);
}

// The sorted list runs from back to front, so its last entry is drawn on top of the others. Render
// mode counts before sorting order, and sorting order before hierarchy.
TEST_F(CanvasTest, DrawOrderFollowsRenderModeSortingOrderAndHierarchy) {
    // Made first but with the highest order among the overlays, so that creation order alone can't
    // put it in its expected last place.
    Canvas* front = MakeCanvas("Front", 5);
    Canvas* back = MakeCanvas("Back", 0);
    Canvas* later = MakeCanvas("Later", 0);  // same order as Back, later in the hierarchy: in front of it
    GameObject* worldGo = RectTransform::CreateUIObject("World");
    Canvas* world = worldGo->AddComponent<Canvas>();
    world->SetRenderMode(RenderMode::WorldSpace);
    world->SetSortingOrder(100);  // still behind every overlay
    auto sorted = Canvas::SortedCanvases();
    ASSERT_EQ(sorted.size(), 4u);
    EXPECT_EQ(sorted[0], world);
    EXPECT_EQ(sorted[1], back);
    EXPECT_EQ(sorted[2], later);
    EXPECT_EQ(sorted[3], front);

    // A nested canvas that overrides sorting takes its own place; one that does not is drawn inline.
    GameObject* nestedGo = RectTransform::CreateUIObject("Nested", back->transform());
    Canvas* nested = nestedGo->AddComponent<Canvas>();
    nested->SetOverrideSorting(true);
    nested->SetSortingOrder(10);
    // Order 10 beats the 5 of Front, even though the parent canvas Back has order 0.
    EXPECT_EQ(Canvas::SortedCanvases().back(), nested);
    nested->SetOverrideSorting(false);
    // Back to the four root canvases: without the override the nested canvas has no entry of its
    // own and belongs to Back.
    EXPECT_EQ(Canvas::SortedCanvases().size(), 4u);
    EXPECT_FALSE(nested->isRootCanvas());
    EXPECT_EQ(nested->rootCanvas(), back);

    back->gameObject()->SetActive(false);
    // Deactivating the object takes Back out of the list, leaving World, Later and Front.
    EXPECT_EQ(Canvas::SortedCanvases().size(), 3u);
}

// Expects a depth-first walk: A, then its child A1, then A's sibling B. All the images overlap at
// the same place, so hierarchy alone decides.
TEST_F(CanvasTest, GraphicsAreCollectedParentsFirstLaterSiblingsInFront) {
    Canvas* canvas = MakeCanvas("Canvas");
    Image* a = MakeImage("A", canvas->transform(), {0, 0}, {10, 10});
    Image* a1 = MakeImage("A1", a->transform(), {0, 0}, {10, 10});
    Image* b = MakeImage("B", canvas->transform(), {0, 0}, {10, 10});
    Image* hidden = MakeImage("Hidden", canvas->transform(), {0, 0}, {10, 10});
    // An inactive object and a disabled component are separate ways to drop out of the list, so
    // both are tried.
    hidden->gameObject()->SetActive(false);
    Image* off = MakeImage("Off", canvas->transform(), {0, 0}, {10, 10});
    off->SetEnabled(false);
    auto g = canvas->CollectGraphics();
    // Stops the test here on a wrong count, since the lines below index the list.
    ASSERT_EQ(g.size(), 3u);
    EXPECT_EQ(g[0], a);
    EXPECT_EQ(g[1], a1);
    EXPECT_EQ(g[2], b);
}

// The graphics of a canvas and the draw order are kept between changes: each change that could alter them
// must show in the next answer, asked after a first answer was kept.
TEST_F(CanvasTest, KeptGraphicsAndDrawOrderFollowEveryChange) {
    Canvas* canvas = MakeCanvas("Canvas");
    Image* a = MakeImage("A", canvas->transform(), {0, 0}, {10, 10});
    Image* b = MakeImage("B", canvas->transform(), {0, 0}, {10, 10});
    GameObject* holder = RectTransform::CreateUIObject("Holder", canvas->transform());
    // The nested canvas starts without its own sorting, so N counts among the graphics of the
    // outer canvas until a step changes that.
    Canvas* nested = holder->AddComponent<Canvas>();
    MakeImage("N", holder->transform(), {0, 0}, {10, 10});
    Canvas* other = MakeCanvas("Other");
    // Joins the names into one string, each followed by a space, so a single comparison checks
    // both which graphics are listed and their order.
    auto names = [](const std::vector<Graphic*>& list) {
        std::string out;
        for (Graphic* g : list) out += g->GetName() + " ";
        return out;
    };
    auto order = [] {
        std::string out;
        for (Canvas* c : Canvas::SortedCanvases()) out += c->GetName() + " ";
        return out;
    };
    // A change and what both lists must read after it. Both are checked at each step, so a change
    // meant for one list can't disturb the other unnoticed.
    struct Step {
        const char* name;
        std::function<void()> change;
        const char* graphics;
        const char* canvases;
    };
    // The steps share one scene and build on each other, so their order matters: B stays before A
    // once it was moved first. When Holder overrides sorting, it and N leave the graphics of
    // Canvas, and Holder enters the draw order between Canvas and Other, all at order 0. Order 3
    // moves it behind Other in the list. Disabling the nested canvas gives both graphics back to
    // Canvas.
    const Step steps[] = {
        {"as made", [] {}, "A B N ", "Canvas Other "},
        {"an image disabled", [&] { a->SetEnabled(false); }, "B N ", "Canvas Other "},
        {"enabled again", [&] { a->SetEnabled(true); }, "A B N ", "Canvas Other "},
        {"an object deactivated", [&] { b->gameObject()->SetActive(false); }, "A N ", "Canvas Other "},
        {"activated again", [&] { b->gameObject()->SetActive(true); }, "A B N ", "Canvas Other "},
        {"siblings reordered", [&] { b->transform()->SetAsFirstSibling(); }, "B A N ", "Canvas Other "},
        {"an image added to an object", [&] { holder->AddComponent<Image>(); }, "B A Holder N ", "Canvas Other "},
        {"the nested canvas sorts on its own", [&] { nested->SetOverrideSorting(true); }, "B A ",
         "Canvas Holder Other "},
        {"it takes a higher order", [&] { nested->SetSortingOrder(3); }, "B A ", "Canvas Other Holder "},
        {"the nested canvas disabled", [&] { nested->SetEnabled(false); }, "B A Holder N ", "Canvas Other "},
        {"an image destroyed", [&] { Object::DestroyImmediate(b->gameObject()); }, "A Holder N ", "Canvas Other "},
        {"an image moved to the other canvas", [&] { a->transform()->SetParent(other->transform()); }, "Holder N ",
         "Canvas Other "},
        {"the other canvas goes behind", [&] { other->SetSortingOrder(-1); }, "Holder N ", "Other Canvas "},
        {"renamed child", [&] { holder->SetName("Box"); }, "Box N ", "Other Canvas "},
        {"a new object with an image", [&] { MakeImage("New", canvas->transform(), {0, 0}, {5, 5}); },
         "Box N New ", "Other Canvas "},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.change();
        EXPECT_EQ(names(canvas->CollectGraphics()), s.graphics);
        EXPECT_EQ(order(), s.canvases);
    }
}

// A graphic keeps the groups above it between frames; their settings are read at each call, and changes
// of components or parents find them again.
TEST_F(CanvasTest, KeptGroupsOfAGraphicFollowSettingsComponentsAndParents) {
    Canvas* canvas = MakeCanvas("Canvas");
    GameObject* outer = RectTransform::CreateUIObject("Outer", canvas->transform());
    GameObject* inner = RectTransform::CreateUIObject("Inner", outer->transform());
    GameObject* other = RectTransform::CreateUIObject("Other", canvas->transform());
    Image* img = MakeImage("Leaf", inner->transform(), {0, 0}, {10, 10});
    auto* og = outer->AddComponent<CanvasGroup>();
    og->SetAlpha(0.5f);
    // Filled in by the steps below, whose lambdas capture by reference; a step using one of these
    // pointers must come after the step that creates the group.
    CanvasGroup* ig = nullptr;
    CanvasGroup* twin = nullptr;
    struct Step {
        const char* name;
        std::function<void()> change;
        float alpha;
        bool blocks;
    };
    // Alphas multiply up the chain: 0.5 x 0.5 = 0.25, then 0.5 x 0.8 = 0.4. Ignoring parents
    // leaves 0.8 and drops the outer group's ray setting; the twin makes it 0.8 x 0.5 = 0.4.
    // Disabling the inner group also ends its ignoring, so the twin and the outer group give 0.25
    // and rays stop again. Under the new parent the twin alone gives 0.5, and that parent's group
    // brings it to 0.25.
    const Step steps[] = {
        {"as made", [] {}, 0.5f, true},
        {"a group added between", [&] { ig = inner->AddComponent<CanvasGroup>(); ig->SetAlpha(0.5f); }, 0.25f, true},
        {"its alpha set", [&] { ig->SetAlpha(0.8f); }, 0.4f, true},
        {"the outer one stops rays", [&] { og->SetBlocksRaycasts(false); }, 0.4f, false},
        {"the inner one ignores its parents", [&] { ig->SetIgnoreParentGroups(true); }, 0.8f, true},
        {"a second group on the same object still counts", [&] { twin = inner->AddComponent<CanvasGroup>(); twin->SetAlpha(0.5f); },
         0.4f, true},
        {"the inner one disabled", [&] { ig->SetEnabled(false); }, 0.25f, false},
        {"the inner one destroyed", [&] { Object::DestroyImmediate(ig); }, 0.25f, false},
        {"moved out from under the outer group", [&] { inner->transform()->SetParent(other->transform(), false); }, 0.5f,
         true},
        {"a group on the new parent", [&] { other->AddComponent<CanvasGroup>()->SetAlpha(0.5f); }, 0.25f, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.change();
        EXPECT_FLOAT_EQ(img->GroupEffect().alpha, s.alpha);
        EXPECT_EQ(img->GroupEffect().blocksRaycasts, s.blocks);
        // The image's own colour is opaque here, so the alpha it draws with equals that of its
        // groups.
        EXPECT_FLOAT_EQ(img->DrawColor().a, s.alpha);
        // Asks from the object and not through the graphic, so a kept list that went stale would
        // show up as a difference.
        EXPECT_FLOAT_EQ(CanvasGroup::Combined(img->gameObject()).alpha, s.alpha) << "the same as a fresh walk";
    }
}

TEST_F(CanvasTest, CanvasGroupsCombineDownTheHierarchy) {
    Canvas* canvas = MakeCanvas("Canvas");
    GameObject* outer = RectTransform::CreateUIObject("Outer", canvas->transform());
    GameObject* inner = RectTransform::CreateUIObject("Inner", outer->transform());
    GameObject* leaf = RectTransform::CreateUIObject("Leaf", inner->transform());
    auto* og = outer->AddComponent<CanvasGroup>();
    auto* ig = inner->AddComponent<CanvasGroup>();
    og->SetAlpha(0.5f);
    ig->SetAlpha(0.5f);
    og->SetBlocksRaycasts(false);
    // The alphas multiply to 0.25, one group refusing rays is enough to stop them, and
    // interactable stays true because neither group changed it.
    auto e = CanvasGroup::Combined(leaf);
    EXPECT_FLOAT_EQ(e.alpha, 0.25f);
    EXPECT_FALSE(e.blocksRaycasts);
    EXPECT_TRUE(e.interactable);

    // The outer group no longer counts: alpha is the inner 0.5 alone, and the outer ray setting is
    // dropped too.
    ig->SetIgnoreParentGroups(true);
    e = CanvasGroup::Combined(leaf);
    EXPECT_FLOAT_EQ(e.alpha, 0.5f);
    EXPECT_TRUE(e.blocksRaycasts);

    ig->SetEnabled(false);  // a disabled group has no effect; the outer one applies again
    e = CanvasGroup::Combined(leaf);
    EXPECT_FLOAT_EQ(e.alpha, 0.5f);
    // Both groups have alpha 0.5, so the alpha can't tell which of them applied; rays being
    // stopped shows that it is the outer one.
    EXPECT_FALSE(e.blocksRaycasts);

    // Alpha is held within its range when set: 3 reads back as 1.
    og->SetAlpha(3.0f);
    EXPECT_FLOAT_EQ(og->alpha(), 1.0f);

    Image* img = leaf->AddComponent<Image>();
    img->SetColor(Color(1, 0, 0, 0.8f));
    // The inner group is still disabled, so the image's 0.8 is multiplied by the outer 0.5 alone,
    // giving 0.4.
    og->SetAlpha(0.5f);
    EXPECT_NEAR(img->DrawColor().a, 0.4f, 1e-6f);
}

}  // namespace
