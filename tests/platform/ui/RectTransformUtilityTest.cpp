// Screen point <-> rectangle conversions for overlay and camera canvases.
#include <gtest/gtest.h>

#include "UITestSupport.h"

namespace {

using namespace eng;
using uitest::OrthoTestCamera;
using uitest::UITest;

class ConversionTest : public UITest {};

// At half a pixel per unit the panel's lower-left corner lands on pixel (50, 100) and its size is
// 150 x 50 pixels. It therefore covers x from 50 to 200 and y from 100 to 150, which the points
// below probe.
TEST_F(ConversionTest, OverlayScreenPointsMapIntoScaledRectangles) {
    Screen::SetSize(540, 960);
    Canvas* canvas = MakeCanvas("Canvas", 0, /*scaler=*/true);  // 0.5 pixels per canvas unit
    auto* panel = RectTransform::Of(RectTransform::CreateUIObject("Panel", canvas->transform()));
    panel->SetAnchorMin({0, 0});
    panel->SetAnchorMax({0, 0});
    panel->SetPivot({0, 0});
    panel->SetAnchoredPosition({100, 200});
    panel->SetSizeDelta({300, 100});
    // No frame runs in this test, so the canvas is brought up to date by hand before points are
    // converted.
    Canvas::ForceUpdateCanvases();

    Vector2 local;
    // The point lies on the top edge, which the containment test below counts as outside. The
    // conversion still succeeds, because it works on the rectangle's plane and not on its bounds.
    ASSERT_TRUE(RectTransformUtility::ScreenPointToLocalPointInRectangle(panel, {100, 150}, nullptr, local));
    EXPECT_NEAR(local.x, 100, 1e-3f);  // (100 px - 50 px) / 0.5
    EXPECT_NEAR(local.y, 100, 1e-3f);
    EXPECT_TRUE(RectTransformUtility::RectangleContainsScreenPoint(panel, {100, 140}, nullptr));
    EXPECT_FALSE(RectTransformUtility::RectangleContainsScreenPoint(panel, {100, 150}, nullptr))
        << "the top edge is outside";
    EXPECT_FALSE(RectTransformUtility::RectangleContainsScreenPoint(panel, {40, 150}, nullptr));
    Rect screen = RectTransformUtility::GetScreenRect(panel, nullptr);
    EXPECT_NEAR(screen.x, 50, 1e-3f);
    EXPECT_NEAR(screen.y, 100, 1e-3f);
    EXPECT_NEAR(screen.width, 150, 1e-3f);
    EXPECT_NEAR(screen.height, 50, 1e-3f);
    EXPECT_FALSE(RectTransformUtility::ScreenPointToLocalPointInRectangle(nullptr, {0, 0}, nullptr, local));

    // A rectangle turned edge-on to the screen cannot be hit.
    panel->SetLocalEulerAngles({0, 90, 0});
    // A recognisable value shows that a failed conversion leaves the output alone.
    Vector2 untouched{7, 7};
    EXPECT_FALSE(RectTransformUtility::ScreenPointToLocalPointInRectangle(panel, {100, 150}, nullptr, untouched));
    EXPECT_EQ(untouched, Vector2(7, 7));
}

TEST_F(ConversionTest, CameraCanvasPointsRoundTripThroughTheCamera) {
    GameObject* camGo = GameObject::Create("Cam");
    camGo->transform()->SetPosition({3, 1, -20});
    auto* cam = camGo->AddComponent<OrthoTestCamera>();
    cam->size = 6;
    Canvas* canvas = MakeCanvas("Canvas", 0, true);
    canvas->SetRenderMode(RenderMode::ScreenSpaceCamera);
    canvas->SetWorldCamera(cam);
    // Puts the canvas 10 in front of the camera, whose own position is off the origin, so a
    // conversion that ignored the camera would give wrong points.
    canvas->SetPlaneDistance(10);
    auto* panel = RectTransform::Of(RectTransform::CreateUIObject("Panel", canvas->transform()));
    panel->SetAnchoredPosition({-200, 300});
    panel->SetSizeDelta({100, 100});
    Canvas::ForceUpdateCanvases();

    // The panel's centre is 200 units left of and 300 above the screen centre (scale 1 at 1080 x 1920).
    Vector2 centre(540 - 200, 960 + 300);
    Vector2 local;
    ASSERT_TRUE(RectTransformUtility::ScreenPointToLocalPointInRectangle(panel, centre, cam, local));
    EXPECT_NEAR(local.x, 0, 1e-2f);
    EXPECT_NEAR(local.y, 0, 1e-2f);
    // The way back: the panel's world position must give the very screen point that mapped to its
    // centre.
    Vector2 back = RectTransformUtility::WorldToScreenPoint(cam, panel->position());
    EXPECT_NEAR(back.x, centre.x, 1e-2f);
    EXPECT_NEAR(back.y, centre.y, 1e-2f);
    auto corners = RectTransformUtility::WorldCornersToScreen(panel, cam);
    // At scale 1 the corners lie half of the 100 unit size, 50 pixels, from the centre.
    EXPECT_NEAR(corners[0].x, centre.x - 50, 1e-2f);
    EXPECT_NEAR(corners[2].y, centre.y + 50, 1e-2f);

    // Behind the camera nothing is hit.
    camGo->transform()->SetPosition({3, 1, 0});
    EXPECT_FALSE(RectTransformUtility::RectangleContainsScreenPoint(panel, centre, cam));
}

}  // namespace
