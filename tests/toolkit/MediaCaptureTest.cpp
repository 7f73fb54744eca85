// Screen capture, photos and camera snapshots: kept targets and textures, masks restored, real pixels off-screen.
#include <gmock/gmock.h>

#include <filesystem>

#include "TestWorld.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Renderer.h"
#include "platform/ui/RectTransform.h"
#include "toolkit/BrindleUtilsMedia.h"
#include "toolkit/ZebUtilsMedia.h"

using namespace eng;

namespace {

// Draws small scenes off-screen and checks the textures that the capture helpers hand back, by
// size, format and centre pixel. BrindleUtilsMedia keeps its render target, capture texture and
// last photo in statics, so the fixture clears them before and after each test. Tests usually make
// a camera with a plain background, add a box where something must be seen, capture, and compare
// colours. Others check that the camera's mask and target are put back and that a failed drawing
// yields null.
class Capturing : public test::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        // The centre of this screen is pixel (32, 48), which the colour checks below read.
        Screen::SetSize(64, 96);
        // A texture kept from an earlier test would be reused if its size matched, which would
        // hide whether this test made its own.
        BrindleUtilsMedia::s_lastCSRender.reset();
        BrindleUtilsMedia::s_lastCSTexture.reset();
        BrindleUtilsMedia::lastTakePhotoTexture.reset();
    }
    void TearDown() override {
        BrindleUtilsMedia::s_lastCSRender.reset();
        BrindleUtilsMedia::s_lastCSTexture.reset();
        BrindleUtilsMedia::lastTakePhotoTexture.reset();
        Screen::SetSize(540, 960);
        WorldTest::TearDown();
    }
    /// A main camera at z = -10 looking along +z, clearing to `bg`.
    Camera* MakeCamera(Color bg) {
        auto* go = GameObject::Create("Main Camera");
        // DoSnapshot and TakePhoto take no camera argument, so the test camera has to be found as
        // the main camera.
        go->SetTag("MainCamera");
        go->transform()->SetPosition({0, 0, -10});
        auto* cam = go->AddComponent<Camera>();
        cam->backgroundColor = bg;
        cam->clearFlags = CameraClearFlags::SolidColor;
        return cam;
    }
    /// An unlit box in front of the camera on `layer`.
    GameObject* MakeBox(Color c, const char* layer) {
        auto* go = GameObject::Create("Box");
        go->SetLayer(LayerMask::NameToLayer(layer));
        go->transform()->SetLocalScale({20, 20, 1});
        auto* mr = go->AddComponent<MeshRenderer>();
        mr->mesh = "box";
        mr->color = c;
        // Without lighting, the pixel colour can be compared directly with the colour set on the
        // box.
        mr->unlit = true;
        return go;
    }
    static void RequireDrawing() {
        if (!Renderer::available())
            GTEST_SKIP() << "no OpenGL context could be made (EGL surfaceless with Mesa's llvmpipe is expected)";
    }
    // Alpha is not compared. The tolerance of 0.05 is about 13 steps of an 8-bit channel.
    static void ExpectNear(Color got, Color want, const char* what) {
        EXPECT_NEAR(got.r, want.r, 0.05f) << what;
        EXPECT_NEAR(got.g, want.g, 0.05f) << what;
        EXPECT_NEAR(got.b, want.b, 0.05f) << what;
    }
};

TEST_F(Capturing, CaptureScreenKeepsItsTextureWhileTheScreenSizeStays) {
    RequireDrawing();
    Camera* cam = MakeCamera(Color::Black());
    auto first = BrindleUtilsMedia::CaptureScreen(cam, false, -1);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->width(), 64);
    EXPECT_EQ(first->height(), 96);
    EXPECT_EQ(first->format(), TextureFormat::RGB24);
    EXPECT_EQ(first->wrapMode, TextureWrapMode::Clamp);
    // The flag differs from the first call, yet the RGB24 texture comes back. The flag takes
    // effect when a texture is created, as the ARGB32 result after the resize shows.
    EXPECT_EQ(BrindleUtilsMedia::CaptureScreen(cam, true, -1), first) << "same size: the same texture object";
    // Held across the resize so that the check below compares the new target with the one of the
    // old size.
    auto target = BrindleUtilsMedia::s_lastCSRender;

    Screen::SetSize(80, 60);
    auto resized = BrindleUtilsMedia::CaptureScreen(cam, true, -1);
    EXPECT_NE(resized, first);
    EXPECT_EQ(resized->width(), 80);
    EXPECT_EQ(resized->format(), TextureFormat::ARGB32);
    EXPECT_EQ(BrindleUtilsMedia::s_lastCSRender->width(), 80) << "the render target follows the new size too";
    EXPECT_NE(BrindleUtilsMedia::s_lastCSRender, target);
}

// Needs no drawing context, because the camera's state must be put back whether or not the drawing
// worked.
TEST_F(Capturing, CaptureScreenRestoresTheCamerasMaskAndTarget) {
    Camera* cam = MakeCamera(Color::Black());
    // Differs from the mask passed to the capture (0x01), so a mask left behind would show.
    cam->cullingMask = 0x0F;
    // A capture from a camera clears the remembered file name, so it starts with a value here.
    BrindleUtilsMedia::s_lastCSFromFileName = "old";
    BrindleUtilsMedia::CaptureScreen(cam, false, 0x01);
    EXPECT_EQ(cam->cullingMask, 0x0F);
    EXPECT_FALSE(cam->targetTexture);
    EXPECT_FALSE(BrindleUtilsMedia::s_lastCSFromFileName.has_value());
}

TEST_F(Capturing, NothingToCaptureWithoutACamera) {
    // Four calls follow with no camera to use, and at least three of them have to leave a warning.
    LogCapture log;
    EXPECT_FALSE(BrindleUtilsMedia::CaptureScreen(nullptr, false, -1));
    EXPECT_FALSE(BrindleUtilsMedia::DoSnapshot()) << "no main camera";
    BrindleUtilsMedia::TakePhoto();
    EXPECT_FALSE(BrindleUtilsMedia::lastTakePhotoTexture);
    EXPECT_FALSE(ZebUtilsMedia::Snapshoot(nullptr, 8, 8));
    EXPECT_GE(log.Count(LogLevel::Warning), 3);
}

TEST_F(Capturing, CaptureScreenCopiesWhatTheCameraDrew) {
    RequireDrawing();
    Camera* cam = MakeCamera({1, 0, 0, 1});
    auto tex = BrindleUtilsMedia::DoSnapshot();
    ASSERT_TRUE(tex);
    ExpectNear(tex->GetPixel(32, 48), {1, 0, 0, 1}, "background");
    // Added after the first shot, so the change from red to green at the same pixel comes from the
    // box.
    MakeBox({0, 1, 0, 1}, "Default");
    auto again = BrindleUtilsMedia::CaptureScreen(cam, false, -1);
    ExpectNear(again->GetPixel(32, 48), {0, 1, 0, 1}, "a box fills the view");
    // The result is not needed: the size is unchanged, so this call draws into the texture that
    // "again" already holds. Mask 0 selects no layer, which leaves the red background.
    BrindleUtilsMedia::CaptureScreen(cam, false, 0);
    ExpectNear(again->GetPixel(32, 48), {1, 0, 0, 1}, "culled by the mask of the call");
}

TEST_F(Capturing, TakePhotoLeavesOutTheUiLayerAndSavesTheShot) {
    RequireDrawing();
    Camera* cam = MakeCamera({0, 0, 1, 1});
    // All layers are visible to the camera itself, so it is TakePhoto that leaves the UI layer
    // out.
    cam->cullingMask = -1;
    GameObject* box = MakeBox({1, 1, 0, 1}, "UI");
    BrindleUtilsMedia::TakePhoto();
    auto photo = BrindleUtilsMedia::lastTakePhotoTexture;
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->width(), 64);
    ExpectNear(photo->GetPixel(32, 48), {0, 0, 1, 1}, "the box on the UI layer is not in the photo");
    EXPECT_EQ(cam->cullingMask, -1);
    EXPECT_TRUE(std::filesystem::exists(dataDir + "/screenShot.png"));
    // The same box on another layer must now appear, which shows that the layer, and not its
    // place, kept it out of the first photo.
    box->SetLayer(LayerMask::NameToLayer("Default"));
    BrindleUtilsMedia::TakePhoto();
    // Unlike the kept texture of CaptureScreen, a photo of the same size is a new object, so the
    // earlier one stays valid for its holder.
    EXPECT_NE(BrindleUtilsMedia::lastTakePhotoTexture, photo) << "each photo replaces the last";
    ExpectNear(BrindleUtilsMedia::lastTakePhotoTexture->GetPixel(32, 48), {1, 1, 0, 1}, "other layers are in it");
}

TEST_F(Capturing, SnapshootDrawsIntoATextureOfTheAskedSize) {
    RequireDrawing();
    Camera* cam = MakeCamera({0, 1, 1, 1});
    // Width and height come from the arguments: 16 x 8 has nothing in common with the 64 x 96
    // screen.
    auto shot = ZebUtilsMedia::Snapshoot(cam, 16, 8);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->width(), 16);
    EXPECT_EQ(shot->height(), 8);
    EXPECT_EQ(shot->format(), TextureFormat::ARGB32);
    EXPECT_FALSE(cam->targetTexture) << "the camera's own target is restored";
    if (Renderer::available()) ExpectNear(shot->GetPixel(8, 4), {0, 1, 1, 1}, "drawn");
}

TEST_F(Capturing, CanvasSnapshootReadsTheCentreAndScales) {
    RequireDrawing();
    Camera* cam = MakeCamera({1, 0, 1, 1});
    LogCapture log;
    // The five-argument form needs an object named "Canvas" and returns null with a warning when
    // there is none.
    EXPECT_FALSE(ZebUtilsMedia::Snapshoot(cam, 10, 10, 0, 0));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "\"Canvas\""));

    GameObject* canvas = RectTransform::CreateUIObject("Canvas");
    // The sides are fractional on purpose, while the picture must still have the whole-number size
    // that was asked for.
    RectTransform::Of(canvas)->SetSizeDelta({40.7f, 30.2f});
    auto window = ZebUtilsMedia::Snapshoot(cam, 10, 6, 0, 0);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->width(), 10);
    EXPECT_EQ(window->height(), 6);
    // The first pair of numbers is the window read and the second the size of the result, so 10 x
    // 6 is halved to 5 x 3.
    auto scaled = ZebUtilsMedia::Snapshoot(cam, 10, 6, 5, 3);
    ASSERT_TRUE(scaled);
    EXPECT_EQ(scaled->width(), 5);
    EXPECT_EQ(scaled->height(), 3);
    auto unscaled = ZebUtilsMedia::Snapshoot(cam, 10, 6, 5, 0);
    EXPECT_EQ(unscaled->width(), 10) << "both target sides must be non-zero to scale";
    // Pixel (2, 1) is the middle of the 5 x 3 picture.
    if (Renderer::available()) ExpectNear(scaled->GetPixel(2, 1), {1, 0, 1, 1}, "drawn");
}

TEST_F(Capturing, ADrawingThatFailsIsReportedAsNoPicture) {
    // A target wider than any driver takes (or no drawing context at all): nothing is drawn, so nothing is
    // handed back, not a blank texture nor the previous capture.
    Camera* cam = MakeCamera({1, 0, 0, 1});
    std::shared_ptr<Texture2D> earlier;
    if (Renderer::available()) {
        // Fills the statics with a good capture, so that the failing call below has an old picture
        // it could wrongly return.
        earlier = BrindleUtilsMedia::CaptureScreen(cam, false, -1);
        ASSERT_TRUE(earlier);
    }
    LogCapture log;
    EXPECT_FALSE(ZebUtilsMedia::Snapshoot(cam, 100000, 1));
    // CaptureScreen takes its size from the screen, so this is how it is given a target too wide
    // to draw.
    Screen::SetSize(100000, 1);
    EXPECT_FALSE(BrindleUtilsMedia::CaptureScreen(cam, false, -1));
    // The normal size has to return before the next capture, which proves that a failure leaves
    // nothing behind that blocks later drawing.
    Screen::SetSize(64, 96);
    if (earlier) {
        EXPECT_EQ(BrindleUtilsMedia::CaptureScreen(cam, false, -1)->width(), 64) << "drawing works again";
    }
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "Snapshoot: the camera could not be drawn"));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "CaptureScreen: the camera could not be drawn"));
    EXPECT_FALSE(cam->targetTexture) << "the camera's own target is restored";
}

}  // namespace
