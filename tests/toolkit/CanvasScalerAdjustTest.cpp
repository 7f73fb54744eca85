// CanvasScalerAdjust: the camera size and canvas rectangle that keep the design area in view.
#include <gtest/gtest.h>

#include "platform/render/Camera.h"
#include "platform/ui/UITestSupport.h"
#include "toolkit/CanvasScalerAdjust.h"

namespace {

using namespace eng;
using uitest::UITest;

// Each test makes a camera and a world-space canvas, then adds the fitter, which does its work
// while being added. Screen size and camera are therefore set up beforehand, or ResetCamera is
// called after a change.
class CanvasScalerAdjustTest : public UITest {
protected:
    Camera* MakeCamera(float orthoSize) {
        GameObject* go = GameObject::Create("UICamera");
        go->transform()->SetPosition({0, 0, -10});
        Camera* cam = go->AddComponent<Camera>();
        cam->isOrthographic = true;
        cam->orthoSize = orthoSize;
        return cam;
    }
    // A world-space canvas using `cam`, with the fitter added last (it fits on creation).
    CanvasScalerAdjust* MakeFitted(Camera* cam) {
        GameObject* go = RectTransform::CreateUIObject("WorldCanvas");
        Canvas* canvas = go->AddComponent<Canvas>();
        canvas->SetRenderMode(RenderMode::WorldSpace);
        canvas->SetWorldCamera(cam);
        return go->AddComponent<CanvasScalerAdjust>();
    }
};

struct FitCase {
    const char* name;
    int width, height;
    // Differs from the expected orthoSize in every row, so an untouched camera cannot pass.
    float startSize;
    Vector2 canvasSize;
    // Half the view height in world units: 1280 * 0.01 / 2 = 6.4, or 768 * 16/9 * 0.01 / 2 = 768 /
    // 112.5 = 6.8267. The unrounded height is used; 1365 would give 6.825 and miss the tolerance.
    float orthoSize;
};

TEST_F(CanvasScalerAdjustTest, WidthOrHeightDecidesByAspect) {
    // The rows imply a design area of 768 x 1280. At 9:16 the aspect 0.5625 is below 768/1280 =
    // 0.6, so the width stays 768 and the height becomes 1365.33, stored as 1365. At 1920 x 1080
    // the width becomes 2275.56, stored as 2276, so sizes are rounded, not cut off.
    const FitCase cases[] = {
        {"9:16, width decides", 1080, 1920, 5.0f, {768, 1365}, 768.0f / 112.5f},
        {"9:16 from another start size", 540, 960, 20.0f, {768, 1365}, 768.0f / 112.5f},
        {"3:4, height decides", 1536, 2048, 5.0f, {960, 1280}, 6.4f},
        {"landscape, height decides", 1920, 1080, 1.0f, {2276, 1280}, 6.4f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        World::Get().Reset();
        Screen::SetSize(c.width, c.height);
        Camera* cam = MakeCamera(c.startSize);
        CanvasScalerAdjust* fit = MakeFitted(cam);
        auto* rt = RectTransform::Of(fit->gameObject());
        EXPECT_EQ(rt->sizeDelta(), c.canvasSize);
        EXPECT_NEAR(cam->orthoSize, c.orthoSize, 1e-4f);
        EXPECT_EQ(rt->localScale(), Vector3(0.01f, 0.01f, 0.01f));
    }
}

TEST_F(CanvasScalerAdjustTest, ResetCameraFollowsANewScreenAndOwnSettings) {
    Screen::SetSize(1080, 1920);
    Camera* cam = MakeCamera(5);
    CanvasScalerAdjust* fit = MakeFitted(cam);
    fit->Scale = 0.02f;
    fit->MinWidth = 400;
    fit->MinHeight = 400;
    Screen::SetSize(1000, 1000);
    // At aspect 1 a 400 x 400 minimum fits on both sides, and the camera size is 400 * 0.02 / 2 =
    // 4.
    fit->ResetCamera();
    auto* rt = RectTransform::Of(fit->gameObject());
    EXPECT_EQ(rt->sizeDelta(), Vector2(400, 400));
    EXPECT_NEAR(cam->orthoSize, 4.0f, 1e-4f);
    EXPECT_EQ(rt->localScale(), Vector3(0.02f, 0.02f, 0.02f));
}

TEST_F(CanvasScalerAdjustTest, WithoutAUsableCameraNothingChanges) {
    // Capturing starts before the fitter is added, since the error is logged during creation.
    LogCapture capture;
    GameObject* go = RectTransform::CreateUIObject("NoCamera");
    go->AddComponent<Canvas>()->SetRenderMode(RenderMode::WorldSpace);
    Vector3 scale = go->transform()->localScale();
    go->AddComponent<CanvasScalerAdjust>();
    EXPECT_EQ(go->transform()->localScale(), scale);
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "no canvas with a camera"));

    Camera* persp = MakeCamera(5);
    persp->isOrthographic = false;
    CanvasScalerAdjust* fit = MakeFitted(persp);
    EXPECT_EQ(fit->transform()->localScale(), Vector3(1, 1, 1));
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "not orthographic"));
}

TEST_F(CanvasScalerAdjustTest, ReadsItsFieldsAndCameraFromTheScene) {
    Screen::SetSize(1080, 1920);
    SceneManager::RegisterSceneJson("Fit", nlohmann::json::parse(R"({"objects": [
      {"name": "UICamera", "transform": {"position": [0, 0, -10]},
       "components": [{"type": "Camera", "orthographic": true, "orthographicSize": 3}]},
      {"name": "WorldCanvas", "transform": {"type": "RectTransform"},
       "components": [{"type": "Canvas", "renderMode": "WorldSpace", "worldCamera": {"ref": "UICamera"}},
                      {"type": "CanvasScalerAdjust", "Scale": 0.01, "MinWidth": 720, "MinHeight": 1280}]}]})"));
    SceneManager::LoadScene("Fit");
    Frames(1);
    GameObject* go = GameObject::Find("WorldCanvas");
    ASSERT_NE(go, nullptr);
    auto* fit = go->GetComponent<CanvasScalerAdjust>();
    // An unconfigured fitter works with 768, which would give 768 x 1365 below, so these checks
    // show that the scene values were in place before the fit ran.
    EXPECT_FLOAT_EQ(fit->MinWidth, 720);
    // 9:16 with 720 x 1280: both sides fit exactly.
    EXPECT_EQ(RectTransform::Of(go)->sizeDelta(), Vector2(720, 1280));
}

}  // namespace
