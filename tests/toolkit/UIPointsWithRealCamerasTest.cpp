// World, screen and canvas conversions of the toolkit against the engine's own cameras and canvases,
// and (when OpenGL is available) against what is actually drawn.
#include <gtest/gtest.h>

#include "TestWorld.h"
#include "platform/render/Camera.h"
#include "platform/render/Capture.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Renderer.h"
#include "platform/ui/UI.h"
#include "toolkit/BrindleUtils.h"
#include "toolkit/GameHelper.h"
#include "toolkit/ZebUtils.h"

using namespace eng;

namespace {

// Sets up a small portrait screen and a main camera that is raised, tilted and turned. With such a
// view a conversion that skipped the camera's rotation or perspective would miss the expected
// points.
class UIPointsWithCameras : public test::WorldTest {
protected:
    void SetUp() override {
        test::WorldTest::SetUp();
        Screen::SetSize(300, 500);
        auto* go = GameObject::Create("Main Camera");
        go->SetTag("MainCamera");
        go->transform()->SetPosition({0, 4, -8});
        go->transform()->SetEulerAngles({25, 10, 0});
        cam = go->AddComponent<Camera>();
        cam->backgroundColor = Color::Black();
    }
    // The screen size and safe area are global, so they are put back here; otherwise later tests
    // would run with this fixture's 300 x 500 screen or a leftover notch.
    void TearDown() override {
        Screen::SetSize(540, 960);
        Screen::SetSafeArea({});
        test::WorldTest::TearDown();
    }
    Canvas* MakeCanvas(const std::string& name, RenderMode mode) {
        GameObject* go = RectTransform::CreateUIObject(name);
        auto* c = go->AddComponent<Canvas>();
        c->SetRenderMode(mode);
        // No frame runs before the conversions, so the layout is brought up to date by hand once
        // the mode is set.
        c->UpdateLayout();
        return c;
    }
    Camera* cam = nullptr;
};

TEST_F(UIPointsWithCameras, OverlayPointIsTheMainCamerasScreenPoint) {
    ASSERT_EQ(UICameras::Main(), cam) << "the engine's main camera serves the UI";
    Canvas* canvas = MakeCanvas("Canvas", RenderMode::ScreenSpaceOverlay);
    const Vector3 world{1.2f, 0.5f, 2};
    const Vector3 screen = cam->WorldToScreenPoint(world);
    const Vector3 p = BrindleUtils::WorldToUIPoint(canvas, world);
    EXPECT_FLOAT_EQ(p.x, screen.x);
    EXPECT_FLOAT_EQ(p.y, screen.y);
    // The depth along the camera's view is dropped: z comes from the canvas itself, so the point
    // stays in the canvas plane.
    EXPECT_FLOAT_EQ(p.z, canvas->rectTransform()->anchoredPosition3D().z);
    GameObject* thing = GameObject::Create("Thing");
    thing->transform()->SetPosition(world);
    // The object overload must give exactly the same result as passing the object's position.
    EXPECT_EQ(BrindleUtils::WorldToUIPoint(canvas, thing), p);
}

TEST_F(UIPointsWithCameras, CameraCanvasPointLiesOnTheRayThroughTheScreenPoint) {
    // A second camera takes part here. The main camera turns the world point into a screen point,
    // and this one turns that screen point into a place on the canvas. The two differ in position
    // and projection, so mixing them up would show.
    auto* uiGo = GameObject::Create("UI Camera");
    uiGo->transform()->SetPosition({0, 0, -20});
    auto* uiCam = uiGo->AddComponent<Camera>();
    uiCam->isOrthographic = true;
    Canvas* canvas = MakeCanvas("Canvas", RenderMode::ScreenSpaceCamera);
    canvas->SetWorldCamera(uiCam);
    canvas->SetPlaneDistance(10);
    // Needed again because the camera and plane distance were set after the layout made in
    // MakeCanvas.
    canvas->UpdateLayout();
    const Vector3 world{-0.7f, 1.1f, 3};
    const Vector3 screen = cam->WorldToScreenPoint(world);
    const Vector3 p = BrindleUtils::WorldToUIPoint(canvas, world);
    // Turned back by the UI camera, the point shows at the same screen place.
    const Vector3 again = uiCam->WorldToScreenPoint({p.x, p.y, uiCam->ScreenToWorldPoint(screen).z});
    // The returned z is the canvas's own, so the line above supplies the depth of the unprojected
    // point before projecting back. The tolerance is a hundredth of a pixel.
    EXPECT_NEAR(again.x, screen.x, 1e-2);
    EXPECT_NEAR(again.y, screen.y, 1e-2);
    EXPECT_FLOAT_EQ(p.z, canvas->rectTransform()->anchoredPosition3D().z);
    // This starts from a screen point, so the main camera has no part in it and the UI camera
    // alone decides x and y.
    const Vector3 s = BrindleUtils::ScreenPointToUIPoint(canvas, {100, 200, 10});
    const Vector3 w = uiCam->ScreenToWorldPoint({100, 200, 10});
    EXPECT_NEAR(s.x, w.x, 1e-4);
    EXPECT_NEAR(s.y, w.y, 1e-4);
}

TEST_F(UIPointsWithCameras, WorldCanvasWithoutItsOwnCameraUsesTheMainCamera) {
    Canvas* canvas = MakeCanvas("Board", RenderMode::WorldSpace);
    // Under a perspective camera z matters: it says how far in front of the camera the point lies,
    // and so changes the resulting x and y.
    const Vector3 s{120, 260, 6};
    const Vector3 p = BrindleUtils::ScreenPointToUIPoint(canvas, s);
    const Vector3 w = cam->ScreenToWorldPoint(s);
    EXPECT_NEAR(p.x, w.x, 1e-4);
    EXPECT_NEAR(p.y, w.y, 1e-4);
}

TEST_F(UIPointsWithCameras, TouchPointStaysAtTheReferenceDepth) {
    GameObject* ref = GameObject::Create("Hand");
    ref->transform()->SetPosition({0.5f, 0.8f, 1.5f});
    // The depth is measured along the camera's view direction, not as the straight distance to the
    // camera. That is the value each converted point has to share.
    const float depth = cam->WorldToScreenPoint(ref->transform()->position()).z;
    // The centre alone would not be enough. Near the corners a point at equal straight distance
    // has a smaller view depth, so these samples tell the two measures apart.
    for (Vector2 mouse : {Vector2{150, 250}, Vector2{10, 480}, Vector2{290, 5}}) {
        const Vector3 p = GameHelper::GetMouseTouchWorldPoint(ref, {mouse.x, mouse.y, 0});
        // Projecting the result back checks everything at once: x and y must return to the
        // pointer, and z to the reference's depth.
        const Vector3 back = cam->WorldToScreenPoint(p);
        EXPECT_NEAR(back.x, mouse.x, 1e-2);
        EXPECT_NEAR(back.y, mouse.y, 1e-2);
        EXPECT_NEAR(back.z, depth, 1e-3);
    }
    // A screen point's own z is ignored: the reference decides the depth.
    const Vector3 a = GameHelper::GetMouseTouchWorldPoint(ref, {150, 250, 0});
    const Vector3 b = GameHelper::GetMouseTouchWorldPoint(ref, {150, 250, 40});
    EXPECT_NEAR(Vector3::Distance(a, b), 0, 1e-4);
}

TEST_F(UIPointsWithCameras, RootCanvasAndSafeAreaFollowTheScreen) {
    Canvas* hud = MakeCanvas("HUD", RenderMode::ScreenSpaceOverlay);
    // A canvas with another name does not count, even when it is the only one in the scene.
    EXPECT_EQ(ZebUtils::RootCanvas(), nullptr);
    Canvas* canvas = MakeCanvas("Canvas", RenderMode::ScreenSpaceOverlay);
    EXPECT_EQ(ZebUtils::RootCanvas(), canvas);
    canvas->gameObject()->SetActive(false);
    EXPECT_EQ(ZebUtils::RootCanvas(), nullptr) << "an inactive object is not found";
    (void)hud;
    // A notch of 40 pixels at the top and 20 at the bottom of a 300 x 500 screen.
    Screen::SetSafeArea({0, 20, 300, 440});
    EXPECT_FLOAT_EQ(ZebUtils::safeAreaLeft(), 0);
    EXPECT_FLOAT_EQ(ZebUtils::safeAreaTop(), 20.0f / 500);
    EXPECT_FLOAT_EQ(ZebUtils::safeAreaRight(), 0);
    EXPECT_FLOAT_EQ(ZebUtils::safeAreaBottom(), 1 - 460.0f / 500);
    Screen::SetSafeArea({});
    // The size changes after the insets are cleared, so values kept from the 300 x 500 screen
    // would show up as a non-zero margin.
    Screen::SetSize(600, 1000);
    EXPECT_FLOAT_EQ(ZebUtils::safeAreaTop(), 0) << "without insets the safe area is the whole screen";
    EXPECT_FLOAT_EQ(ZebUtils::safeAreaBottom(), 0);
}

TEST_F(UIPointsWithCameras, HudMarkerPlacedByWorldToUIPointIsDrawnOverTheObject) {
    // Drawing needs a graphics context, so on a machine without one the test is skipped rather
    // than failed.
    if (!Renderer::available()) GTEST_SKIP() << "no OpenGL context could be made";
    GameObject* boxGo = GameObject::Create("Box");
    boxGo->transform()->SetPosition({1.5f, 0.2f, 2});
    boxGo->transform()->SetLocalScale({0.6f, 0.6f, 0.6f});
    auto* box = boxGo->AddComponent<MeshRenderer>();
    box->color = Color::Red();
    // Without lighting the box is drawn in its plain colour, which lets the pixel check below
    // compare exact values.
    box->unlit = true;
    Canvas* canvas = MakeCanvas("Canvas", RenderMode::ScreenSpaceOverlay);
    GameObject* marker = RectTransform::CreateUIObject("Marker", canvas->transform());
    // The marker reaches 4 pixels from its centre. That is small enough for the second sample, 10
    // pixels to the right, to fall beside it and on the box.
    RectTransform::Of(marker)->SetSizeDelta({8, 8});
    marker->AddComponent<Image>()->SetColor({0, 1, 0, 1});
    const Vector3 p = BrindleUtils::WorldToUIPoint(canvas, boxGo);
    // Only x and y are taken from the conversion; z is set to 0.
    marker->transform()->SetPosition({p.x, p.y, 0});
    PixelImage img;
    // This must be an ASSERT, because the pixel reads below need a captured image.
    ASSERT_TRUE(Capture::ScreenNow(img));
    const Vector3 s = cam->WorldToScreenPoint(boxGo->transform()->position());
    // Pixels are packed as red, green, blue, alpha from the highest byte down, so this value is
    // opaque green and the next one opaque red.
    EXPECT_EQ(img.GetPixel(int(s.x), int(s.y)), 0x00FF00FFu) << "the marker covers the box's centre";
    EXPECT_EQ(img.GetPixel(int(s.x) + 10, int(s.y)), 0xFF0000FFu) << "the box around it";
}

}  // namespace
