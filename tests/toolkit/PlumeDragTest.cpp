// PlumeDrag: the element follows the pointer in its parent's space and reports press, drag and click.
#include <gtest/gtest.h>

#include "platform/ui/UITestSupport.h"
#include "toolkit/PlumeDrag.h"

namespace {

using namespace eng;
using uitest::UITest;

// Plays pointer input against a draggable piece and checks both its movement and the events it
// reports. Input is given in screen pixels, while positions and event points are in the parent's
// canvas units, two to a pixel at this screen size. The fixture puts the piece with its relay and
// drag component on a board, then runs a frame, because the drag subscribes to the relay only
// then. The tests vary the anchors, compare a press in place with a real drag, and cover a missing
// relay and a destroyed drag.
struct Anchors {
    const char* name;
    Vector2 min, max, pivot;
};

class PlumeDragTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        Screen::SetSize(540, 960);  // half the reference resolution: 2 canvas units per pixel
        canvas = MakeCanvas("Canvas", 0, /*scaler=*/true);
        auto* board = RectTransform::Of(RectTransform::CreateUIObject("Board", canvas->transform()));
        board->SetSizeDelta({800, 800});
        // The board is off the canvas centre, so a mix-up of the board's space with the canvas's
        // would shift the reported points by 100.
        board->SetAnchoredPosition({100, 0});
        Image* img = MakeImage("Piece", board, {0, 0}, {200, 200});
        piece = img->gameObject();
        piece->AddComponent<PlumeEvent>();
        drag = piece->AddComponent<PlumeDrag>();
        Frames(1);  // the first frame wires the drag to its relay
    }
    // Screen position of the piece's centre.
    Vector2 PieceCentre() {
        Canvas::ForceUpdateCanvases();
        auto c = RectTransform::Of(piece)->GetWorldCorners();
        return {(c[0].x + c[2].x) / 2, (c[0].y + c[2].y) / 2};
    }
    Canvas* canvas = nullptr;
    GameObject* piece = nullptr;
    PlumeDrag* drag = nullptr;
};

TEST_F(PlumeDragTest, DraggedFiftyUnitsEndsFiftyUnitsFurtherWhateverTheAnchors) {
    const Anchors cases[] = {{"centre", {.5f, .5f}, {.5f, .5f}, {.5f, .5f}},
                             {"lower-left corner", {0, 0}, {0, 0}, {0, 0}},
                             {"upper-right corner", {1, 1}, {1, 1}, {1, 1}},
                             {"stretched", {.1f, .1f}, {.9f, .3f}, {.5f, .5f}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* rt = RectTransform::Of(piece);
        rt->SetAnchorMin(c.min);
        rt->SetAnchorMax(c.max);
        rt->SetPivot(c.pivot);
        rt->SetAnchoredPosition({10, 20});
        // Movement is measured from here, since the same anchored position means a different place
        // on the board under each set of anchors.
        Vector2 start = rt->anchoredPosition();
        int steps = 0;
        auto id = drag->Event_Draging.Add([&](RectTransform* r, Vector2) {
            EXPECT_EQ(r, rt);
            ++steps;
        });
        Vector2 p = PieceCentre();
        Down(p);
        for (int i = 1; i <= 5; ++i) Move(p + Vector2(5.0f * i, 0));  // 25 pixels = 50 canvas units
        Up(p + Vector2(25, 0));
        // The handler refers to variables of this loop round, so it has to go before they do. Left
        // in place it would also count the steps of the next case.
        drag->Event_Draging.Remove(id);
        EXPECT_NEAR(rt->anchoredPosition().x - start.x, 50, 1e-3f);
        EXPECT_NEAR(rt->anchoredPosition().y - start.y, 0, 1e-3f);
        // The first 5-pixel step stays under the drag threshold; the drag then begins and every
        // further step is one drag step.
        EXPECT_EQ(steps, 4);
    }
}

TEST_F(PlumeDragTest, PressAndReleaseInPlaceReportsDownDragEndAndClick) {
    std::vector<std::string> got;
    std::vector<Vector2> points;
    drag->Event_PointerDown += [&](RectTransform*, Vector2 p) {
        got.push_back("down");
        points.push_back(p);
    };
    drag->Event_BeginDraging += [&](RectTransform*, Vector2) { got.push_back("begin"); };
    drag->Event_DragEnd += [&](RectTransform*, Vector2 p) {
        got.push_back("end");
        points.push_back(p);
    };
    drag->Event_Click += [&](RectTransform* r) {
        got.push_back("click");
        EXPECT_EQ(r, RectTransform::Of(piece));
    };
    Vector2 p = PieceCentre();
    Click(p);
    // No begin is reported because the pointer never passed the drag threshold, yet the end still
    // comes, and it comes before the click.
    EXPECT_EQ(got, (std::vector<std::string>{"down", "end", "click"}));
    // DownPos is kept in screen pixels, unlike the points passed to the events.
    EXPECT_EQ(drag->DownPos, p);
    // The points are in the board's local space, where the piece's centre sits at (0, 0).
    ASSERT_EQ(points.size(), 2u);
    EXPECT_NEAR(points[0].x, 0, 1e-3f);
    EXPECT_NEAR(points[0].y, 0, 1e-3f);
    EXPECT_NEAR(points[1].x, 0, 1e-3f);
}

TEST_F(PlumeDragTest, ReleaseAfterMovingIsNoClick) {
    int clicks = 0, ends = 0;
    Vector2 lastEnd;
    drag->Event_Click += [&](RectTransform*) { ++clicks; };
    drag->Event_DragEnd += [&](RectTransform*, Vector2 p) {
        ++ends;
        lastEnd = p;
    };
    Vector2 p = PieceCentre();
    Down(p);
    Move(p + Vector2(0, 30));
    Up(p + Vector2(0, 30));
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(ends, 1);
    EXPECT_NEAR(lastEnd.y, 60, 1e-3f);  // 30 pixels up, in canvas units
    // StartPos does not stay at the press point, which was 0 here; after the drag it holds the
    // latest one.
    EXPECT_NEAR(drag->StartPos.y, 60, 1e-3f);
}

TEST_F(PlumeDragTest, WithoutARelayItSaysSoAndStaysPut) {
    // Has to exist before the frame below, in which the component looks for its relay and logs the
    // error.
    LogCapture capture;
    Image* lone = MakeImage("Lone", canvas->transform(), {-300, 0}, {100, 100});
    lone->gameObject()->AddComponent<PlumeDrag>();
    Frames(1);
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "has no PlumeEvent"));
    // The centre of the element in pixels: the screen centre is (270, 480), and 300 canvas units
    // to the left are 150 pixels. The press therefore does hit the element, and its staying put is
    // due to the missing relay.
    Vector2 p(270 - 150, 480);
    Down(p);
    Move(p + Vector2(30, 0));
    Up(p + Vector2(30, 0));
    EXPECT_EQ(RectTransform::Of(lone->gameObject())->anchoredPosition(), Vector2(-300, 0));
}

TEST_F(PlumeDragTest, DestroyedDragLeavesNoSubscriberBehind) {
    auto* relay = piece->GetComponent<PlumeEvent>();
    // Confirms that the fixture's frame made the subscription, without which the empty lists below
    // would prove nothing.
    EXPECT_EQ(relay->onDrag.Count(), 1u);
    // Destroys at once, so the lists can be checked without running a frame.
    Object::DestroyImmediate(drag);
    EXPECT_TRUE(relay->onDrag.Empty());
    EXPECT_TRUE(relay->onPointerDown.Empty());
    Click(PieceCentre());  // nothing left to call
}

}  // namespace
