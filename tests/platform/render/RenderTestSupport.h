// Shared fixture of the drawing tests: an off-screen context, a small screen and pixel probes.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "TestWorld.h"
#include "platform/render/Camera.h"
#include "platform/render/Capture.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Sprite.h"

namespace rtest {

struct Rgb {
    int r, g, b;
};

inline Rgb At(const eng::PixelImage& img, int x, int y) {
    std::uint32_t p = img.GetPixel(x, y);
    return {int(p >> 24), int((p >> 16) & 255), int((p >> 8) & 255)};
}

inline bool Near(Rgb a, Rgb b, int tol = 12) {
    return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}

inline std::string Str(Rgb c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

/// Skips (with the reason) when no OpenGL context can be made; sets a 200 x 300 screen.
class DrawTest : public test::WorldTest {
protected:
    void SetUp() override {
        test::WorldTest::SetUp();
        if (!eng::Renderer::available())
            GTEST_SKIP() << "no OpenGL context could be made (EGL surfaceless with Mesa's llvmpipe is expected; "
                            "Debian packages libegl1 and libgl1-mesa-dri)";
        eng::Screen::SetSize(200, 300);
        eng::RenderSettings::SetAmbientLight({0.45f, 0.45f, 0.5f, 1});
    }
    void TearDown() override {
        eng::Screen::SetSize(540, 960);
        test::WorldTest::TearDown();
    }

    /// A camera at `pos` looking along +z (rotated by `euler`), clearing to `bg`.
    eng::Camera* MakeCamera(eng::Vector3 pos = {0, 0, -10}, eng::Vector3 euler = {0, 0, 0},
                            eng::Color bg = {0, 0, 1, 1}) {
        auto* go = eng::GameObject::Create("Camera");
        go->SetTag("MainCamera");
        go->transform()->SetPosition(pos);
        go->transform()->SetEulerAngles(euler);
        auto* cam = go->AddComponent<eng::Camera>();
        cam->backgroundColor = bg;
        cam->clearFlags = eng::CameraClearFlags::SolidColor;
        return cam;
    }

    /// An unlit primitive, so its pixels are exactly its colour.
    eng::MeshRenderer* MakeMesh(const std::string& mesh, eng::Vector3 pos, eng::Color color, eng::Vector3 scale = {1, 1, 1},
                                eng::Transform* parent = nullptr) {
        auto* go = eng::GameObject::Create(mesh, parent);
        go->transform()->SetPosition(pos);
        go->transform()->SetLocalScale(scale);
        auto* mr = go->AddComponent<eng::MeshRenderer>();
        mr->mesh = mesh;
        mr->color = color;
        mr->unlit = true;
        return mr;
    }

    eng::PixelImage Shot() {
        eng::PixelImage img;
        EXPECT_TRUE(eng::Capture::ScreenNow(img));
        return img;
    }

    /// The pixel under a world point as `cam` projects it.
    Rgb Under(const eng::PixelImage& img, const eng::Camera* cam, eng::Vector3 world) {
        eng::Vector3 s = cam->WorldToScreenPoint(world);
        return At(img, int(std::floor(s.x)), int(std::floor(s.y)));
    }
};

}  // namespace rtest
