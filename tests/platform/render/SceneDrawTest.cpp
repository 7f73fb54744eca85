// Drawing 3D scenes off-screen: placement, culling masks, depth, blending, outline shells, particles, lines.
#include "RenderTestSupport.h"

#include "platform/core/Serialization.h"
#include "platform/particles/ParticleSystem.h"
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <vector>

#include "platform/render/LineRenderer.h"
#include "platform/render/Mesh.h"
#include "platform/render/RenderContext.h"
#include "platform/render/RenderTexture.h"
#include "platform/ui/UI.h"

using namespace eng;
using rtest::At;
using rtest::Near;
using rtest::Rgb;
using rtest::Str;

class SceneDraw : public rtest::DrawTest {};

TEST_F(SceneDraw, BoxIsDrawnWhereTheCameraProjectsIt) {
    for (bool ortho : {false, true}) {
        Camera* cam = MakeCamera({0, 1, -10}, {5, 0, 0});
        cam->isOrthographic = ortho;
        cam->orthoSize = 4;
        MeshRenderer* box = MakeMesh("box", {1.5f, 0.5f, 0}, Color::Red());
        PixelImage img = Shot();
        ASSERT_EQ(img.width(), 200);
        ASSERT_EQ(img.height(), 300);
        EXPECT_TRUE(Near(Under(img, cam, {1.5f, 0.5f, -0.5f}), {255, 0, 0})) << "ortho=" << ortho;
        // The box's right edge is where the camera puts x = 2: just inside red, just outside background.
        Vector3 edge = cam->WorldToScreenPoint({2.0f, 0.5f, -0.5f});
        EXPECT_TRUE(Near(At(img, int(edge.x) - 3, int(edge.y)), {255, 0, 0})) << "ortho=" << ortho;
        EXPECT_TRUE(Near(At(img, int(edge.x) + 3, int(edge.y)), {0, 0, 255})) << "ortho=" << ortho;
        EXPECT_TRUE(Near(At(img, 5, 5), {0, 0, 255})) << "background, ortho=" << ortho;
        Object::DestroyImmediate(box->gameObject());
        Object::DestroyImmediate(cam->gameObject());
    }
}

TEST_F(SceneDraw, LightingFollowsTheDirectionalLightAndAmbient) {
    Camera* cam = MakeCamera();
    MeshRenderer* box = MakeMesh("box", {0, 0, 0}, Color::White(), {3, 3, 3});
    box->unlit = false;
    RenderSettings::SetAmbientLight({0.2f, 0.2f, 0.2f, 1});
    auto* lightGo = GameObject::Create("Light");
    auto* light = lightGo->AddComponent<Light>();
    // Shining straight at the face the camera sees: ambient + full light.
    lightGo->transform()->SetRotation(Quaternion::LookRotation({0, 0, 1}));
    light->intensity = 0.6f;
    Rgb lit = Under(Shot(), cam, {0, 0, -1.5f});
    EXPECT_TRUE(Near(lit, {204, 204, 204}, 6)) << Str(lit);
    // From behind: ambient only.
    lightGo->transform()->SetRotation(Quaternion::LookRotation({0, 0, -1}));
    Rgb dark = Under(Shot(), cam, {0, 0, -1.5f});
    EXPECT_TRUE(Near(dark, {51, 51, 51}, 6)) << Str(dark);
}

// Flat-faced meshes are lit per vertex, round ones per fragment: both must give the same light on either
// side (a pass that draws only back faces turns their normals inward), with emission added and alpha kept.
TEST_F(SceneDraw, FlatAndRoundMeshesAreLitAlikeFromEitherSide) {
    struct Case {
        const char* mesh;
        bool backFaces;
        float alpha;
        Vector3 light;  // the way the light shines
        Color emission;
        Rgb expected;
    };
    const Color none = Color::Clear();
    const Case cases[] = {
        {"box", false, 1, {0, 0, 1}, none, {204, 204, 204}},     // the near face, lit head-on
        {"sphere", false, 1, {0, 0, 1}, none, {204, 204, 204}},
        {"box", false, 1, {0, 0, -1}, none, {51, 51, 51}},       // lit from behind: ambient only
        {"sphere", false, 1, {0, 0, -1}, none, {51, 51, 51}},
        {"box", true, 1, {0, 0, 1}, none, {204, 204, 204}},      // inside of the far face, turned to the camera
        {"sphere", true, 1, {0, 0, 1}, none, {204, 204, 204}},
        {"box", true, 1, {0, 0, -1}, none, {51, 51, 51}},
        {"box", false, 1, {0, 0, -1}, {0.2f, 0.4f, 0, 1}, {102, 153, 51}},
        {"wedge", false, 1, {0, 0, 1}, {0.2f, 0.4f, 0, 1}, {210, 255, 159}},  // the slope, at 45 degrees to the light
        // Translucent: the lit inside, then the near side over it, on black.
        {"box", false, 0.5f, {0, 0, 1}, none, {153, 153, 153}},
        {"sphere", false, 0.5f, {0, 0, 1}, none, {153, 153, 153}},
        {"box", false, 0.5f, {0, 0, -1}, none, {38, 38, 38}},
    };
    RenderSettings::SetAmbientLight({0.2f, 0.2f, 0.2f, 1});
    auto* lightGo = GameObject::Create("Light");
    lightGo->AddComponent<Light>()->intensity = 0.6f;
    Camera* cam = MakeCamera({0, 0, -10}, {0, 0, 0}, Color::Black());
    for (const Case& c : cases) {
        MeshRenderer* m = MakeMesh(c.mesh, {0, 0, 0}, {1, 1, 1, c.alpha}, {3, 3, 3});
        m->unlit = false;
        m->backFaces = c.backFaces;
        m->emission = c.emission;
        lightGo->transform()->SetRotation(Quaternion::LookRotation(c.light));
        const Rgb got = Under(Shot(), cam, {0, 0, 0});
        EXPECT_TRUE(Near(got, c.expected, 4)) << c.mesh << " backFaces=" << c.backFaces << " alpha=" << c.alpha
                                              << " light.z=" << c.light.z << ": " << Str(got);
        Object::DestroyImmediate(m->gameObject());
    }
}

TEST_F(SceneDraw, CullingMaskHidesALayer) {
    Camera* cam = MakeCamera();
    MeshRenderer* box = MakeMesh("box", {0, 0, 0}, Color::Red());
    const int layer = LayerMask::NameToLayer("MouldPart");
    ASSERT_GE(layer, 0);
    box->gameObject()->SetLayer(layer);
    EXPECT_TRUE(Near(Under(Shot(), cam, {0, 0, 0}), {255, 0, 0}));
    cam->cullingMask = ~(1 << layer);
    EXPECT_TRUE(Near(Under(Shot(), cam, {0, 0, 0}), {0, 0, 255})) << "a hidden layer shows the background";
    box->gameObject()->SetLayer(0);
    EXPECT_TRUE(Near(Under(Shot(), cam, {0, 0, 0}), {255, 0, 0})) << "other layers stay visible";
}

TEST_F(SceneDraw, NearerSurfacesHideFartherOnesWhateverTheOrder) {
    for (bool nearFirst : {true, false}) {
        Camera* cam = MakeCamera();
        MeshRenderer* a = nullptr;
        MeshRenderer* b = nullptr;
        if (nearFirst) {
            a = MakeMesh("box", {0, 0, 0}, {0, 1, 0, 1});
            b = MakeMesh("box", {0, 0, 3}, Color::Red(), {3, 3, 1});
        } else {
            b = MakeMesh("box", {0, 0, 3}, Color::Red(), {3, 3, 1});
            a = MakeMesh("box", {0, 0, 0}, {0, 1, 0, 1});
        }
        PixelImage img = Shot();
        EXPECT_TRUE(Near(Under(img, cam, {0, 0, 0}), {0, 255, 0})) << "nearFirst=" << nearFirst;
        EXPECT_TRUE(Near(Under(img, cam, {1.2f, 1.2f, 3}), {255, 0, 0})) << "nearFirst=" << nearFirst;
        Object::DestroyImmediate(a->gameObject());
        Object::DestroyImmediate(b->gameObject());
        Object::DestroyImmediate(cam->gameObject());
    }
}

TEST_F(SceneDraw, CamerasDrawByDepthAndClearAsTheirFlagsSay) {
    Camera* back = MakeCamera();
    back->depth = 0;
    Camera* front = MakeCamera({0, 0, -10}, {0, 0, 0}, {1, 1, 0, 1});
    front->depth = 5;
    front->clearFlags = CameraClearFlags::Depth;
    const int ui = LayerMask::NameToLayer("UI");
    front->cullingMask = 1 << ui;
    back->cullingMask = ~(1 << ui);
    MeshRenderer* far = MakeMesh("box", {0, 0, 4}, {0, 1, 0, 1});
    far->gameObject()->SetLayer(ui);
    MeshRenderer* near = MakeMesh("box", {0, 0, 0}, Color::Red(), {3, 3, 1});
    PixelImage img = Shot();
    // The later camera cleared only depth: its far box lies over the nearer red box of the first.
    EXPECT_TRUE(Near(Under(img, back, {0, 0, 4}), {0, 255, 0}));
    EXPECT_TRUE(Near(Under(img, back, {1.2f, 1.2f, 0}), {255, 0, 0}));
    EXPECT_TRUE(Near(At(img, 2, 2), {0, 0, 255}));
    // Swapping the depths puts the first camera last, and its solid clear hides the other's picture.
    back->depth = 10;
    img = Shot();
    EXPECT_TRUE(Near(Under(img, back, {0, 0, 4}), {255, 0, 0}));
    // A viewport rectangle limits a camera to part of the screen.
    back->rect = {0.5f, 0, 0.5f, 1};
    img = Shot();
    EXPECT_TRUE(Near(At(img, 150, 2), {0, 0, 255}));
    EXPECT_TRUE(Near(At(img, 20, 2), {0, 0, 0})) << "left of the viewport only the black of the screen";
    (void)near;
}

TEST_F(SceneDraw, TranslucentMeshesBlendBackToFront) {
    Camera* cam = MakeCamera({0, 0, -10}, {0, 0, 0}, Color::White());
    MeshRenderer* glass = MakeMesh("quad", {0, 0, 0}, {1, 0, 0, 0.5f}, {4, 4, 1});
    EXPECT_TRUE(glass->IsTranslucent());
    Rgb c = Under(Shot(), cam, {0, 0, 0});
    EXPECT_TRUE(Near(c, {255, 128, 128}, 4)) << Str(c);
    // Two panes: whichever was made first, the nearer one is blended last.
    MeshRenderer* blue = MakeMesh("quad", {0, 0, -1}, {0, 0, 1, 0.5f}, {2, 2, 1});
    Rgb two = Under(Shot(), cam, {0, 0, -1});
    EXPECT_TRUE(Near(two, {128, 64, 191}, 4)) << "blue over red over white, got " << Str(two);
    glass->transform()->SetPosition({0, 0, -2});  // now red is nearer
    Rgb swapped = Under(Shot(), cam, {0, 0, -1});
    EXPECT_TRUE(Near(swapped, {191, 64, 128}, 4)) << "red over blue over white, got " << Str(swapped);
    // An opaque mesh behind translucent ones still hides what is behind it (drawn first, writes depth).
    MakeMesh("box", {0, 0, 3}, {0, 1, 0, 1}, {6, 6, 1});
    Rgb overGreen = Under(Shot(), cam, {0, 0, -2});
    EXPECT_TRUE(Near(overGreen, {128, 64, 64}, 4)) << "red over blue over green, got " << Str(overGreen);
    (void)blue;
}

TEST_F(SceneDraw, OutlineShellShowsAroundTheObjectOnly) {
    // Non-uniform scale on purpose: the rim must be the same width on every side.
    for (Vector3 scale : {Vector3{1, 1, 1}, Vector3{3, 1, 1.5f}}) {
        Camera* cam = MakeCamera({0, 0, -10});
        cam->isOrthographic = true;
        cam->orthoSize = 3;
        MeshRenderer* part = MakeMesh("box", {0, 0, 0}, {0, 1, 0, 1}, scale);
        MeshRenderer* shell = MakeMesh("box", {0, 0, 0}, {1, 1, 0, 1}, {1, 1, 1}, part->transform());
        shell->transform()->SetLocalPosition({0, 0, 0});
        shell->backFaces = true;
        shell->inflate = 0.2f;
        PixelImage img = Shot();
        const float hx = scale.x * 0.5f, hy = 0.5f;
        EXPECT_TRUE(Near(Under(img, cam, {0, 0, 0}), {0, 255, 0})) << "the part itself in front of its shell";
        for (Vector3 p : {Vector3{hx + 0.1f, 0, 0}, Vector3{-hx - 0.1f, 0, 0}, Vector3{0, hy + 0.1f, 0},
                          Vector3{0, -hy - 0.1f, 0}, Vector3{hx + 0.1f, hy + 0.1f, 0}})
            EXPECT_TRUE(Near(Under(img, cam, p), {255, 255, 0})) << "rim at " << p.x << "," << p.y << " scale.x=" << scale.x;
        for (Vector3 p : {Vector3{hx + 0.3f, 0, 0}, Vector3{0, hy + 0.3f, 0}})
            EXPECT_TRUE(Near(Under(img, cam, p), {0, 0, 255})) << "beyond the rim at " << p.x << "," << p.y;
        Object::DestroyImmediate(part->gameObject());
        Object::DestroyImmediate(cam->gameObject());
    }
}

TEST_F(SceneDraw, ShellsAndPlainMeshesGetEachCamerasViewAndTheLight) {
    // Shells have a program of their own: switching to it and back within a camera, and again for the
    // next camera, must keep the view, the light and the ambient of the camera being drawn.
    auto* lightGo = GameObject::Create("Light");
    lightGo->AddComponent<Light>()->intensity = 0.6f;
    lightGo->transform()->SetRotation(Quaternion::LookRotation({0.3f, -0.2f, 1}));
    Camera* left = MakeCamera({0, 0, -10});
    left->rect = {0, 0, 0.5f, 1};
    Camera* right = MakeCamera({1, 0.5f, -9}, {0, -5, 0});
    right->rect = {0.5f, 0, 0.5f, 1};
    right->depth = 1;
    // Far lit wall, drawn after the nearer shelled part in each camera (opaque meshes go near to far).
    MeshRenderer* wall = MakeMesh("box", {0, 0, 4}, Color::White(), {8, 8, 1});
    wall->unlit = false;
    MeshRenderer* part = MakeMesh("box", {0.6f, 0.4f, 0}, {0.2f, 0.8f, 0.3f, 1}, {0.8f, 0.8f, 0.8f});
    part->unlit = false;
    MeshRenderer* shell = MakeMesh("box", {0, 0, 0}, {1, 1, 0, 1}, {1, 1, 1}, part->transform());
    shell->transform()->SetLocalPosition({0, 0, 0});
    shell->backFaces = true;
    shell->inflate = 0.15f;
    shell->gameObject()->SetActive(false);
    const PixelImage before = Shot();
    shell->gameObject()->SetActive(true);
    const PixelImage with = Shot();
    for (Camera* cam : {left, right}) {
        const char* which = cam == left ? "left" : "right";
        for (Vector3 p : {Vector3{-1.5f, -1.5f, 3.5f}, Vector3{-0.8f, 1.2f, 3.5f}}) {
            const Rgb a = Under(before, cam, p), b = Under(with, cam, p);
            EXPECT_TRUE(Near(a, b, 1)) << which << " wall without shell " << Str(a) << ", with " << Str(b);
            EXPECT_FALSE(Near(a, {0, 0, 255}, 8)) << which << " the wall is drawn";
        }
        const Rgb partBefore = Under(before, cam, {0.6f, 0.4f, -0.4f}), partWith = Under(with, cam, {0.6f, 0.4f, -0.4f});
        EXPECT_TRUE(Near(partBefore, partWith, 1)) << which << " part " << Str(partBefore) << " vs " << Str(partWith);
        EXPECT_TRUE(Near(Under(with, cam, {0.6f + 0.4f + 0.07f, 0.4f, -0.4f}), {255, 255, 0}, 4))
            << which << " rim right of the part";
        EXPECT_TRUE(Near(Under(with, cam, {0.6f, 0.4f - 0.4f - 0.07f, -0.4f}), {255, 255, 0}, 4))
            << which << " rim below the part";
    }
}

TEST_F(SceneDraw, MeshesWhollyOutOfViewAreSkippedAnythingReachingItIsDrawn) {
    Camera* cam = MakeCamera({0, 0, -10});
    MakeMesh("box", {0, 0, 0}, Color::Red());
    MakeMesh("box", {0, 0, -20}, Color(0, 1, 0, 1));  // behind the camera
    MakeMesh("sphere", {60, 0, 0}, Color(0, 1, 0, 1));  // far right
    MakeMesh("box", {0, 0, 1500}, Color(0, 1, 0, 1));  // beyond the far plane
    // Every corner out of view, but never all past the same side: these cross the picture.
    MeshRenderer* bar = MakeMesh("box", {0, 2, 0}, Color::White(), {400, 0.5f, 0.5f});
    MeshRenderer* floor = MakeMesh("plane", {0, -3, 0}, {1, 1, 0, 1}, {100, 1, 100});
    const PixelImage img = Shot();
    const RenderStats st = Renderer::lastStats();
    EXPECT_EQ(st.culled, 3);
    EXPECT_EQ(st.meshes, 3);
    EXPECT_TRUE(Near(Under(img, cam, {0, 0, -0.5f}), {255, 0, 0}));
    EXPECT_TRUE(Near(Under(img, cam, {0, 2, -0.25f}), {255, 255, 255})) << "the long bar";
    EXPECT_TRUE(Near(Under(img, cam, {0, -3, 5}), {255, 255, 0})) << "the floor, reaching behind the camera";
    // Another camera looking the other way sees what this one skipped.
    cam->gameObject()->SetActive(false);
    Camera* back = MakeCamera({0, 0, -10}, {0, 180, 0});
    const PixelImage other = Shot();
    EXPECT_TRUE(Near(Under(other, back, {0, 0, -19.5f}), {0, 255, 0})) << "the box behind the first camera";
    (void)bar;
    (void)floor;
}

// A round primitive small on screen is drawn with fewer triangles; lit, it must cover and shade the
// pixels the full mesh would (a copy of the full mesh under another name is always drawn whole).
TEST_F(SceneDraw, SmallRoundMeshesDrawFewerTrianglesAndLookTheSame) {
    struct Case {
        const char* mesh;
        float radiusPixels;  // of the cross-section, on the 300 px high screen: about 26 px a unit at 10 units
        float stretch;       // the scale along the axis (y) over the scale across
        bool coarser;
    };
    const Case cases[] = {
        {"sphere", 1.5f, 1, true},   {"sphere", 5, 1, true},     {"sphere", 12, 1, true},  {"sphere", 40, 1, false},
        {"sphere", 4, 3, true},      {"capsule", 3, 1, true},    {"capsule", 10, 1, true}, {"capsule", 40, 1, false},
        {"capsule", 2, 5, true},     {"capsule", 4, 3, true},    {"cylinder", 6, 1, true}, {"cylinder", 20, 1, true},
        {"cylinder", 40, 1, false},  {"cylinder", 3, 4, true},   {"cone", 2.5f, 1, true},  {"cone", 25, 1, true},
    };
    RenderSettings::SetAmbientLight({0.3f, 0.3f, 0.3f, 1});
    auto* lightGo = GameObject::Create("Light");
    lightGo->AddComponent<Light>()->intensity = 0.7f;
    lightGo->transform()->SetEulerAngles({40, 30, 0});
    Camera* cam = MakeCamera({0, 0, -10}, {0, 0, 0}, Color::Black());
    const float pixelsPerUnit = 150.0f / (10.0f * std::tan(cam->fieldOfView * 0.5f * kPi / 180.0f));
    auto draw = [&](const std::string& mesh, Vector3 scale, int& triangles) {
        MeshRenderer* m = MakeMesh(mesh, {0.2f, 0.1f, 0}, {0.9f, 0.6f, 0.3f, 1}, scale);
        m->unlit = false;
        m->transform()->SetEulerAngles({20, 35, 10});
        PixelImage img = Shot();
        triangles = Renderer::lastStats().meshTriangles;
        Object::DestroyImmediate(m->gameObject());
        return img;
    };
    for (const Case& c : cases) {
        const auto full = Meshes::Get(c.mesh);
        ASSERT_NE(full, nullptr);
        Meshes::Add(std::string("whole ") + c.mesh, std::make_shared<MeshData>(*full));
        const float across = 2 * c.radiusPixels / pixelsPerUnit;
        const Vector3 scale{across, across * c.stretch, across};
        int coarseTriangles = 0, fullTriangles = 0;
        const PixelImage coarse = draw(c.mesh, scale, coarseTriangles);
        const PixelImage whole = draw(std::string("whole ") + c.mesh, scale, fullTriangles);
        const std::string what = std::string(c.mesh) + " of " + std::to_string(c.radiusPixels) + " px stretched " +
                                 std::to_string(c.stretch);
        EXPECT_EQ(fullTriangles, full->triangleCount()) << what;
        EXPECT_EQ(coarseTriangles < fullTriangles, c.coarser) << what << ": " << coarseTriangles << " triangles";
        auto lit = [&](int x, int y) {
            if (x < 0 || y < 0 || x >= whole.width() || y >= whole.height()) return false;
            const Rgb a = At(whole, x, y);
            return a.r + a.g + a.b > 0;
        };
        int covered = 0, edge = 0, differing = 0;
        for (int y = 0; y < whole.height(); ++y)
            for (int x = 0; x < whole.width(); ++x) {
                covered += lit(x, y);
                edge += lit(x, y) && !(lit(x - 1, y) && lit(x + 1, y) && lit(x, y - 1) && lit(x, y + 1));
                differing += !Near(At(whole, x, y), At(coarse, x, y), 24);
            }
        EXPECT_GT(covered, 0) << what;
        // Only edge pixels may change, a few of them: the outline is within a quarter pixel of the full mesh's.
        EXPECT_LE(differing, 2 + edge / 5) << what << ": " << differing << " of " << covered << " pixels differ, "
                                           << edge << " on the edge";
    }
    // Outline shells keep the mesh their push was made for.
    MeshRenderer* shell = MakeMesh("sphere", {0, 0, 0}, Color::White(), {0.1f, 0.1f, 0.1f});
    shell->backFaces = true;
    shell->inflate = 0.02f;
    Shot();
    EXPECT_EQ(Renderer::lastStats().meshTriangles, Meshes::Get("sphere")->triangleCount());
}

TEST_F(SceneDraw, EveryPrimitiveShowsItsOutsideToTheCamera) {
    // Back-face culling would drop a primitive wound the wrong way; each one must cover its centre.
    for (const char* mesh : {"box", "sphere", "cylinder", "capsule", "cone", "wedge", "torus", "quad"}) {
        Camera* cam = MakeCamera({0, 3, -6}, {25, 0, 0});
        MeshRenderer* m = MakeMesh(mesh, {0, 0, 0}, Color::Red(), {2, 2, 2});
        Vector3 probe = std::string(mesh) == "torus" ? Vector3{0.7f, 0, -0.05f} : Vector3{0, 0, 0};
        EXPECT_TRUE(Near(Under(Shot(), cam, probe), {255, 0, 0})) << mesh;
        Object::DestroyImmediate(m->gameObject());
        Object::DestroyImmediate(cam->gameObject());
    }
}

TEST_F(SceneDraw, ParticlesAndLinesAreDrawn) {
    Camera* cam = MakeCamera({0, 0, -10}, {0, 0, 0}, Color::Black());
    auto* psGo = GameObject::Create("Burst");
    auto* ps = psGo->AddComponent<ParticleSystem>();
    ps->main().simulationSpace = ParticleSimulationSpace::World;
    Particle p;
    p.position = {-1, 1, 0};
    p.size = 0.8f;
    p.color = {0, 1, 0, 1};
    p.remainingLifetime = p.startLifetime = 5;
    ps->SetParticles({p});
    auto* lineGo = GameObject::Create("Line");
    auto* line = lineGo->AddComponent<LineRenderer>();
    line->useWorldSpace = true;
    line->SetPositions({{-2, -1, 0}, {2, -1, 0}});
    line->startWidth = line->endWidth = 0.3f;
    line->color = {1, 0, 1, 1};
    PixelImage img = Shot();
    EXPECT_TRUE(Near(Under(img, cam, {-1, 1, 0}), {0, 255, 0}));
    EXPECT_TRUE(Near(Under(img, cam, {0, -1, 0}), {255, 0, 255}));
    EXPECT_TRUE(Near(Under(img, cam, {0, -1.4f, 0}), {0, 0, 0}));
    RenderStats st = Renderer::lastStats();
    EXPECT_EQ(st.particles, 1);
    EXPECT_EQ(st.lines, 1);
}

// A fresh context links its programs on the first frame that draws more than its clears; whichever kind of
// thing that frame holds first, it is drawn, and the frames of clears before it show the camera's colour.
TEST_F(SceneDraw, TheFirstFrameDrawingMoreThanClearsDrawsWhateverItHolds) {
    struct Case {
        const char* what;
        std::function<void()> add;  // a magenta thing over the screen's centre
    };
    const Color magenta{1, 0, 1, 1};
    const std::vector<Case> cases = {
        {"a mesh", [&] { MakeMesh("box", {0, 0, 0}, magenta, {2, 2, 2}); }},
        {"a line",
         [&] {
             auto* line = GameObject::Create("Line")->AddComponent<LineRenderer>();
             line->useWorldSpace = true;
             line->SetPositions({{-2, 0, 0}, {2, 0, 0}});
             line->startWidth = line->endWidth = 1.0f;
             line->color = magenta;
         }},
        {"an overlay image",
         [&] {
             GameObject* root = RectTransform::CreateUIObject("Canvas");
             root->AddComponent<Canvas>();
             GameObject* go = RectTransform::CreateUIObject("Image", root->transform());
             RectTransform::Of(go)->SetSizeDelta({60, 60});
             go->AddComponent<Image>()->SetColor(magenta);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World::Get().Reset();
        RenderContext::DropOffscreen();  // the next frame makes a new context, its programs not yet linked
        MakeCamera({0, 0, -10}, {0, 0, 0}, {0, 0, 1, 1});
        PixelImage img = Shot();
        EXPECT_TRUE(Near(At(img, 100, 150), {0, 0, 255})) << Str(At(img, 100, 150));
        c.add();
        img = Shot();
        EXPECT_TRUE(Near(At(img, 100, 150), {255, 0, 255})) << Str(At(img, 100, 150));
        img = Shot();
        EXPECT_TRUE(Near(At(img, 100, 150), {255, 0, 255})) << "the next frame as well: " << Str(At(img, 100, 150));
        EXPECT_TRUE(Near(At(img, 2, 2), {0, 0, 255})) << Str(At(img, 2, 2));
    }
}

TEST_F(SceneDraw, CameraDrawsIntoARenderTexture) {
    Camera* cam = MakeCamera({0, 0, -10}, {0, 0, 0}, {0, 0, 1, 1});
    MakeMesh("box", {0, 0, 0}, Color::Red(), {2, 2, 2});
    RenderTexture rt(64, 32);
    ASSERT_TRUE(Capture::CameraNow(*cam, rt));
    ASSERT_EQ(rt.pixels.size(), 64u * 32u * 4u);
    auto px = [&](int x, int y) { const std::uint8_t* q = &rt.pixels[(y * 64 + x) * 4]; return Rgb{q[0], q[1], q[2]}; };
    EXPECT_TRUE(Near(px(32, 16), {255, 0, 0}));
    EXPECT_TRUE(Near(px(1, 1), {0, 0, 255}));
    EXPECT_EQ(cam->targetTexture, nullptr) << "the camera's own target is restored";
    // A camera that keeps a target draws there each drawn frame and leaves the screen alone.
    auto target = std::make_shared<RenderTexture>(16, 16);
    cam->targetTexture = target;
    PixelImage screen = Shot();
    EXPECT_TRUE(Near(At(screen, 100, 150), {0, 0, 0}));
    ASSERT_EQ(target->pixels.size(), 16u * 16u * 4u);
    EXPECT_EQ(target->pixels[(8 * 16 + 8) * 4], 255);
    EXPECT_GE(target->pixelsVersion, 1u);
}

TEST_F(SceneDraw, CameraWithATargetConvertsAgainstTheTarget) {
    Camera* cam = MakeCamera({0, 0, -10}, {0, 0, 0}, {0, 0, 1, 1});
    MakeMesh("box", {0, 0, 0}, Color::Red(), {2, 2, 2});
    auto target = std::make_shared<RenderTexture>(64, 32);
    cam->targetTexture = target;
    EXPECT_EQ(cam->pixelRect(), (Rect{0, 0, 64, 32}));
    EXPECT_FLOAT_EQ(cam->aspect(), 2.0f);
    Shot();
    // The box's right edge, where the camera says it is in the target, is where it was drawn.
    const Vector3 edge = cam->WorldToScreenPoint({1, 0, -1});
    auto px = [&](int x, int y) { const std::uint8_t* q = &target->pixels[(y * 64 + x) * 4]; return Rgb{q[0], q[1], q[2]}; };
    EXPECT_TRUE(Near(px(int(edge.x) - 1, int(edge.y)), {255, 0, 0}));
    EXPECT_TRUE(Near(px(int(edge.x) + 1, int(edge.y)), {0, 0, 255}));
    cam->targetTexture = nullptr;
    EXPECT_EQ(cam->pixelRect(), (Rect{0, 0, 200, 300})) << "back on the screen";
}

// The software renderer frees its frame's bins after every frame; the heap's top must stay with the process
// rather than go back to the kernel and be faulted in again for the next frame.
TEST_F(SceneDraw, OnTheSoftwareRendererFreedFrameMemoryStaysMapped) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator stands in for the C library's heap";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    GTEST_SKIP() << "the sanitizer's allocator stands in for the C library's heap";
#endif
#endif
    if (!RenderContext::IsSoftwareRenderer(RenderContext::rendererName()))
        GTEST_SKIP() << "not a software renderer: " << RenderContext::rendererName();
    Camera* cam = MakeCamera();
    MakeMesh("box", {0, 0, 0}, Color::Red());
    Shot();
    (void)cam;
    // Blocks under the mapping threshold come from the heap's top; freed together they leave a few MB
    // free there, well past the C library's default trim threshold (128 kB).
    const char* before = static_cast<char*>(sbrk(0));
    std::vector<void*> blocks;
    for (int i = 0; i < 64; ++i) blocks.push_back(std::malloc(60 * 1024));
    const char* grown = static_cast<char*>(sbrk(0));
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) std::free(*it);
    ASSERT_GT(grown, before) << "the blocks came from free space inside the heap; nothing to trim";
    EXPECT_EQ(static_cast<char*>(sbrk(0)), grown);
}
