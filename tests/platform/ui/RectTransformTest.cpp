// RectTransform layout: anchors, pivot, offsets, size helpers, and reconciliation with the transform.
#include <gtest/gtest.h>

#include "UITestSupport.h"

namespace {

using namespace eng;
using uitest::UITest;

// Compares with a tolerance, since anchor and scale arithmetic in floats need not give exact
// values. The label tells which of several checks in one test failed.
void ExpectVec(Vector2 a, Vector2 b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-3f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-3f) << what;
}

void ExpectRect(Rect a, Rect b) {
    EXPECT_NEAR(a.x, b.x, 1e-3f);
    EXPECT_NEAR(a.y, b.y, 1e-3f);
    EXPECT_NEAR(a.width, b.width, 1e-3f);
    EXPECT_NEAR(a.height, b.height, 1e-3f);
}

class RectTransformTest : public UITest {
protected:
    // Builds the pair anew for each test, after the base set-up. Tests may therefore resize, move
    // or reparent both objects freely.
    void SetUp() override {
        UITest::SetUp();
        // A 400 x 200 parent with its pivot in the middle: its rect is (-200, -100, 400, 200).
        parentGo = RectTransform::CreateUIObject("Parent");
        parent = RectTransform::Of(parentGo);
        parent->SetSizeDelta({400, 200});
        child = RectTransform::Of(RectTransform::CreateUIObject("Child", parent));
    }
    GameObject* parentGo = nullptr;
    RectTransform* parent = nullptr;
    RectTransform* child = nullptr;
};

// One row of the layout table. The five vectors from anchorMin to sizeDelta are the input, the
// rest is expected. Size is the anchor span times the parent size, plus sizeDelta. The rect starts
// at minus pivot times size, as it is relative to the pivot. offsetMin is anchored minus pivot
// times sizeDelta, and offsetMax is offsetMin plus sizeDelta.
struct LayoutCase {
    const char* name;
    Vector2 anchorMin, anchorMax, pivot, anchored, sizeDelta;
    Vector2 localPosition;
    Rect rect;
    Vector2 offsetMin, offsetMax;
};

TEST_F(RectTransformTest, AnchorsAndPivotPlaceTheRectangleInTheParent) {
    // Worked through for "stretch with insets": the anchors span the whole 400 x 200 parent, so
    // the size is 400 - 20 = 380 by 200 - 40 = 160. The pivot is the lower-left corner, which puts
    // the local position at -200 + 10 = -190 and -100 + 20 = -80. offsetMax is 10 - 20 = -10 and
    // 20 - 40 = -20.
    const LayoutCase cases[] = {
        {"centre",
         {.5f, .5f},
         {.5f, .5f},
         {.5f, .5f},
         {0, 0},
         {100, 50},
         {0, 0},
         {-50, -25, 100, 50},
         {-50, -25},
         {50, 25}},
        {"lower-left corner",
         {0, 0},
         {0, 0},
         {0, 0},
         {10, 20},
         {100, 50},
         {-190, -80},
         {0, 0, 100, 50},
         {10, 20},
         {110, 70}},
        {"upper-right corner",
         {1, 1},
         {1, 1},
         {1, 1},
         {-10, -20},
         {100, 50},
         {190, 80},
         {-100, -50, 100, 50},
         {-110, -70},
         {-10, -20}},
        {"full stretch", {0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {0, 0}, {0, 0}, {-200, -100, 400, 200}, {0, 0}, {0, 0}},
        {"stretch with insets",
         {0, 0},
         {1, 1},
         {0, 0},
         {10, 20},
         {-20, -40},
         {-190, -80},
         {0, 0, 380, 160},
         {10, 20},
         {-10, -20}},
        {"horizontal stretch, top pivot",
         {0, .5f},
         {1, .5f},
         {.5f, 1},
         {0, -5},
         {-40, 30},
         {0, -5},
         {-180, -30, 360, 30},
         {20, -35},
         {-20, -5}},
        {"middle half",
         {.25f, .25f},
         {.75f, .75f},
         {.5f, .5f},
         {0, 0},
         {0, 0},
         {0, 0},
         {-100, -50, 200, 100},
         {0, 0},
         {0, 0}},
        {"pivot off centre",
         {.5f, .5f},
         {.5f, .5f},
         {.25f, .75f},
         {30, 0},
         {80, 40},
         {30, 0},
         {-20, -30, 80, 40},
         {10, -30},
         {90, 10}},
    };
    // One child serves all rows. Each row sets all five inputs, so nothing from the row before can
    // show through in its results.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        child->SetAnchorMin(c.anchorMin);
        child->SetAnchorMax(c.anchorMax);
        child->SetPivot(c.pivot);
        child->SetSizeDelta(c.sizeDelta);
        child->SetAnchoredPosition(c.anchored);
        Vector3 lp = child->localPosition();
        ExpectVec({lp.x, lp.y}, c.localPosition, "local position");
        ExpectRect(child->rect(), c.rect);
        // Read back to show that the anchored position survives the trip through the local
        // position.
        ExpectVec(child->anchoredPosition(), c.anchored, "anchored position");
        ExpectVec(child->offsetMin(), c.offsetMin, "offsetMin");
        ExpectVec(child->offsetMax(), c.offsetMax, "offsetMax");
    }
}

TEST_F(RectTransformTest, OffsetsSetInsetsFromTheAnchors) {
    child->SetAnchorMin({0, 0});
    child->SetAnchorMax({1, 1});
    // With stretched anchors the two offsets determine both place and size: the width becomes 400
    // - 10 - 30 = 360 and the height 200 - 20 - 40 = 140.
    child->SetOffsetMin({10, 20});
    child->SetOffsetMax({-30, -40});
    // Corners come in the order lower-left, upper-left, upper-right, lower-right and are relative
    // to the child's pivot. Adding the local position takes them into the parent's space, which is
    // enough here because the child is neither turned nor scaled.
    auto c = child->GetLocalCorners();
    Vector3 lp = child->localPosition();
    // In the parent's space the corners sit 10/20 in from the lower-left and 30/40 in from the upper-right.
    ExpectVec({lp.x + c[0].x, lp.y + c[0].y}, {-190, -80}, "lower-left");
    ExpectVec({lp.x + c[2].x, lp.y + c[2].y}, {170, 60}, "upper-right");
    ExpectVec(child->offsetMin(), {10, 20}, "offsetMin");
    ExpectVec(child->offsetMax(), {-30, -40}, "offsetMax");
}

TEST_F(RectTransformTest, SizeHelpersWorkWithAnyAnchors) {
    child->SetAnchorMin({0, 0});
    child->SetAnchorMax({0.5f, 1});
    // The anchors stay as they are and sizeDelta makes up the difference. They span 200 x 200 of
    // the parent, so a width of 120 needs 120 - 200 = -80 and a height of 50 needs 50 - 200 =
    // -150.
    child->SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, 120);
    child->SetSizeWithCurrentAnchors(RectTransform::Axis::Vertical, 50);
    EXPECT_NEAR(child->rect().width, 120, 1e-4f);
    EXPECT_NEAR(child->rect().height, 50, 1e-4f);
    ExpectVec(child->sizeDelta(), {-80, -150}, "size delta");

    child->SetPivot({0.5f, 0.5f});
    child->SetInsetAndSizeFromParentEdge(RectTransform::Edge::Right, 10, 60);
    // The parent has not been moved, so world x equals x in the parent's space. The right side
    // lies at 200 - 10 = 190 and the left one 60 further in, at 130.
    auto w = child->GetWorldCorners();
    EXPECT_NEAR(w[2].x, 190, 1e-3f);  // 10 in from the parent's right edge at 200
    EXPECT_NEAR(w[0].x, 130, 1e-3f);
}

TEST_F(RectTransformTest, ParentResizeKeepsTheAnchoredPosition) {
    child->SetAnchorMin({1, 1});
    child->SetAnchorMax({1, 1});
    child->SetAnchoredPosition({-10, -10});
    // The anchored position is the value that is kept, and the local position is worked out again
    // from it. The parent's upper-right corner moves from (200, 100) to (400, 200), and 10 in from
    // there is (390, 190).
    parent->SetSizeDelta({800, 400});
    ExpectVec(child->anchoredPosition(), {-10, -10}, "anchored after resize");
    Vector3 lp = child->localPosition();
    ExpectVec({lp.x, lp.y}, {390, 190}, "follows the corner");
}

TEST_F(RectTransformTest, MovingThroughTheTransformMovesTheAnchoredPosition) {
    child->SetAnchorMin({0, 0});
    child->SetAnchorMax({0, 0});
    child->SetAnchoredPosition({5, 5});
    child->SetLocalPosition({0, 0, 3});  // what a position tween does
    // The anchor point is the parent's lower-left corner at (-200, -100), so the parent's centre
    // lies (200, 100) away from it. Writing the local position must update the anchored one, or
    // the next layout would put the child back at (5, 5).
    ExpectVec(child->anchoredPosition(), {200, 100}, "anchored from local");
    EXPECT_FLOAT_EQ(child->anchoredPosition3D().z, 3);
    parent->SetSizeDelta({200, 100});
    ExpectVec(child->anchoredPosition(), {200, 100}, "kept through the parent resize");
    Vector3 lp = child->localPosition();
    // The smaller parent has its lower-left corner at (-100, -50); adding the kept (200, 100)
    // gives (100, 50).
    ExpectVec({lp.x, lp.y}, {100, 50}, "then follows the parent");
}

TEST_F(RectTransformTest, ReparentingKeepsAnchoredOrWorldPlaceAsAsked) {
    GameObject* other = RectTransform::CreateUIObject("Other");
    auto* otherRt = RectTransform::Of(other);
    otherRt->SetSizeDelta({100, 100});
    // This object has no parent, so its local position is also its world position.
    otherRt->SetLocalPosition({1000, 0, 0});
    child->SetAnchorMin({0, 0});
    child->SetAnchorMax({0, 0});
    child->SetAnchoredPosition({10, 10});

    child->SetParent(otherRt, false);
    ExpectVec(child->anchoredPosition(), {10, 10}, "local values kept");
    Vector3 lp = child->localPosition();
    // With false as the second argument the anchored values stay and the place changes. The new
    // parent's lower-left corner is at (-50, -50) in its own space, and 10 further in is -40.
    ExpectVec({lp.x, lp.y}, {-40, -40}, "placed in the new parent");

    Vector3 world = child->position();
    // With true the world place stays and the anchored position has to give way: world (960, -40)
    // measured from the corner at (-200, -100) is (1160, 60).
    child->SetParent(parent, true);
    EXPECT_NEAR(child->position().x, world.x, 1e-3f);
    ExpectVec(child->anchoredPosition(), {1000 - 40 + 200, -40 + 100}, "anchored from the kept world place");
}

TEST_F(RectTransformTest, WorldCornersFollowParentTransform) {
    parent->SetLocalPosition({100, 50, 0});
    parent->SetLocalScale({2, 2, 1});
    // The child sits centred in its parent. Doubled by the parent's scale it is 20 x 40 around
    // (100, 50), hence x from 90 to 110 and y from 30 to 70.
    child->SetSizeDelta({10, 20});
    Vector3 c[4];
    child->GetWorldCorners(c);
    EXPECT_NEAR(c[0].x, 90, 1e-3f);
    EXPECT_NEAR(c[0].y, 30, 1e-3f);
    EXPECT_NEAR(c[1].y, 70, 1e-3f);
    EXPECT_NEAR(c[2].x, 110, 1e-3f);
    EXPECT_NEAR(c[3].y, 30, 1e-3f);
}

TEST_F(RectTransformTest, EnsureSwapsInARectTransformKeepingPoseAndChildren) {
    GameObject* go = GameObject::Create("Plain");
    go->transform()->SetLocalPosition({1, 2, 3});
    GameObject* kid = GameObject::Create("Kid", go->transform());
    // Ensure puts a new transform component in place of the plain one, so a Transform pointer
    // taken before the call must not be used after it. The checks below fetch the transform from
    // the object again.
    RectTransform* rt = RectTransform::Ensure(go);
    ASSERT_NE(rt, nullptr);
    EXPECT_EQ(go->transform(), rt);
    // Calling it on an object that already has a RectTransform changes nothing and returns the
    // same one.
    EXPECT_EQ(RectTransform::Ensure(go), rt);
    EXPECT_EQ(kid->transform()->parent(), rt);
    EXPECT_EQ(rt->localPosition(), Vector3(1, 2, 3));
    // There is no parent rectangle to add an anchor offset, so the anchored position equals x and
    // y of the local one.
    ExpectVec(rt->anchoredPosition(), {1, 2}, "anchored from the kept pose");
}

// Rectangles are remembered between changes: a stretched grandchild must still see every change above it,
// two levels up, made by each way there is of changing a rectangle or a parent.
TEST_F(RectTransformTest, AStretchedGrandchildFollowsEveryChangeAboveIt) {
    auto* grand = RectTransform::Of(RectTransform::CreateUIObject("Grand", child));
    for (RectTransform* rt : {child, grand}) {  // both fill their parents
        rt->SetAnchorMin({0, 0});
        rt->SetAnchorMax({1, 1});
        rt->SetSizeDelta({0, 0});
    }
    // Asking for the width after each change matters twice: it checks the result, and it makes the
    // grandchild remember a rectangle that the next change must then make invalid.
    auto width = [&] { return grand->rect().width; };
    EXPECT_FLOAT_EQ(width(), 400);
    parent->SetSizeDelta({300, 200});
    EXPECT_FLOAT_EQ(width(), 300) << "size";
    parent->SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, 250);
    EXPECT_FLOAT_EQ(width(), 250) << "size along an axis";
    // Moving the upper-right offset while the lower-left one stays widens the parent from 250 to
    // 300.
    parent->SetOffsetMax(parent->offsetMax() + Vector2(50, 0));
    EXPECT_FLOAT_EQ(width(), 300) << "offsets";
    // The change is now on the middle level: the child spans half of 300, and the grandchild fills
    // it.
    child->SetAnchorMax({0.5f, 1});
    EXPECT_FLOAT_EQ(width(), 150) << "anchors in between";
    child->SetInsetAndSizeFromParentEdge(RectTransform::Edge::Left, 0, 40);
    EXPECT_FLOAT_EQ(width(), 40) << "edge inset";

    GameObject* wide = RectTransform::CreateUIObject("Wide");
    RectTransform::Of(wide)->SetSizeDelta({1000, 10});
    // The edge inset left the child with a fixed width, so it is stretched again before it moves.
    // Otherwise the new parent's width could not reach the grandchild.
    child->SetAnchorMax({1, 1});
    child->SetSizeDelta({0, 0});
    child->SetParent(wide->transform(), false);
    EXPECT_FLOAT_EQ(width(), 1000) << "a new parent";

    // A plain parent counts as a zero rectangle, until it is given a RectTransform of its own.
    GameObject* plain = GameObject::Create("Plain");
    child->SetParent(plain->transform(), false);
    EXPECT_FLOAT_EQ(width(), 0) << "under a plain transform";
    // The child's parent transform is replaced underneath it here, without any SetParent call on
    // the child. The remembered zero width must be dropped all the same.
    RectTransform::Ensure(plain)->SetSizeDelta({70, 10});
    EXPECT_FLOAT_EQ(width(), 70) << "the plain parent made a RectTransform";
}

}  // namespace
