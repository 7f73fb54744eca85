// Frame time of drawing with software OpenGL (three tables' worth of objects, at two resolutions) and the
// time from start to the first drawn frame. Set MR_BENCH_PNG=<folder> to keep a picture of each scene.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "framework/GameApplication.h"
#include "framework/LoadingScene.h"
#include "match/GameManager.h"
#include "platform/core/Engine.h"
#include "platform/input/Input.h"
#include "platform/particles/ParticleSystem.h"
#include "platform/render/Camera.h"
#include "platform/render/Capture.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Png.h"
#include "platform/render/RenderContext.h"
#include "platform/render/Renderer.h"
#include "platform/ui/UI.h"

using namespace eng;

namespace {

using Clock = std::chrono::steady_clock;
// Set during static initialisation, before main runs, so the start-up figure also covers the rest
// of static initialisation and main's own set-up.
const Clock::time_point kStart = Clock::now();

// Position and scale are local to the parent; with a null parent the object is a root and they are
// world values. The renderer is returned so that the caller can turn it into a ghost or an outline
// shell.
MeshRenderer* Mesh(const char* mesh, Transform* parent, Vector3 pos, Vector3 scale, Color c) {
    GameObject* go = GameObject::Create(mesh, parent);
    go->transform()->SetLocalPosition(pos);
    go->transform()->SetLocalScale(scale);
    auto* m = go->AddComponent<MeshRenderer>();
    m->mesh = mesh;
    m->color = c;
    return m;
}

// Three tables as the match shows them: table, mould tray, hint ghosts, placed parts, a heap of loose
// parts, a character; a HUD with the time and three scores; a confetti burst.
void BuildThreeTables() {
    World::Get().Reset();
    auto* camGo = GameObject::Create("Main Camera");
    camGo->SetTag("MainCamera");
    camGo->transform()->SetPosition({0, 9, -9});
    camGo->transform()->SetEulerAngles({42, 0, 0});
    auto* cam = camGo->AddComponent<Camera>();
    cam->backgroundColor = {0.55f, 0.75f, 0.95f, 1};
    auto* light = GameObject::Create("Light");
    light->AddComponent<Light>();
    light->transform()->SetEulerAngles({50, -30, 0});
    const char* shapes[] = {"box", "cylinder", "sphere", "capsule", "wedge", "cone"};
    const Vector3 tables[] = {{0, 0, 0}, {-4.5f, 0.6f, 5}, {4.5f, 0.6f, 5}};
    // Each table gets 34 meshes: 2 for top and tray, 9 hints, 5 placed parts, 16 loose parts and 2
    // for the character. Three tables plus the held part and its shell make 104 renderers, a
    // figure to hold against the meshes and culled counters.
    for (int t = 0; t < 3; ++t) {
        Transform* root = GameObject::Create("Table")->transform();
        root->SetPosition(tables[t]);
        Mesh("box", root, {0, -0.4f, 0}, {4, 0.8f, 2.5f}, {0.75f, 0.55f, 0.35f, 1});
        Mesh("box", root, {0, 0.05f, 0.6f}, {2.6f, 0.1f, 1.0f}, {0.9f, 0.9f, 0.85f, 1});
        // Nine slots run from x = -1 to x = 1 in steps of 0.25. The first five also hold a part,
        // which takes the next shape in the list: slot 4, at x = 0, has a wedge hint and a cone on
        // it.
        for (int i = 0; i < 9; ++i) {
            Vector3 slot{-1.0f + 0.25f * i, 0.2f, 0.6f};
            auto* hint = Mesh(shapes[i % 6], root, slot, {0.22f, 0.22f, 0.22f}, {1, 1, 1, 0.35f});
            hint->unlit = true;
            if (i < 5) Mesh(shapes[(i + 1) % 6], root, slot + Vector3{0, 0.02f, 0}, {0.2f, 0.2f, 0.2f}, {0.2f + 0.08f * i, 0.5f, 0.9f, 1});
        }
        // The row spans x = -1.5 to 1.5 while z cycles through -0.6, -0.5 and -0.4, which staggers
        // the parts over the front half of the table.
        for (int i = 0; i < 16; ++i)
            Mesh(shapes[i % 6], root, {-1.5f + 0.2f * i, 0.15f, -0.6f + 0.1f * (i % 3)}, {0.25f, 0.25f, 0.25f},
                 {0.9f, 0.3f + 0.04f * i, 0.2f, 1});
        Mesh("capsule", root, {0, 0.8f, 1.8f}, {0.6f, 0.6f, 0.6f}, {0.95f, 0.8f, 0.6f, 1});
        Mesh("sphere", root, {0, 1.6f, 1.8f}, {0.5f, 0.5f, 0.5f}, {0.95f, 0.8f, 0.6f, 1});
    }
    // The held part with its outline shell.
    auto* held = Mesh("box", nullptr, {0, 0.8f, -0.4f}, {0.35f, 0.25f, 0.3f}, {1, 0.3f, 0.3f, 1});
    // As a child with no offset and unit scale, the shell takes its pose and size from the held
    // part; only the inflation makes it larger, so it shows as a rim.
    auto* shell = Mesh("box", held->transform(), {0, 0, 0}, {1, 1, 1}, {1, 1, 0.3f, 1});
    shell->backFaces = true;
    shell->unlit = true;
    shell->inflate = 0.03f;
    auto* ps = GameObject::Create("Confetti")->AddComponent<ParticleSystem>();
    ps->main().simulationSpace = ParticleSimulationSpace::World;
    std::vector<Particle> parts;
    for (int i = 0; i < 60; ++i) {
        Particle p;
        p.position = {-1.5f + 0.05f * i, 1.5f + 0.1f * (i % 7), 0.5f};
        p.size = 0.08f;
        // The comparisons give 0 or 1, so the particles cycle through pure red, green and blue.
        p.color = {float(i % 3 == 0), float(i % 3 == 1), float(i % 3 == 2), 1};
        // The particles are placed by hand, with a lifetime far longer than the scene needs, so
        // the burst is there without simulating any frames first.
        p.remainingLifetime = p.startLifetime = 100;
        parts.push_back(p);
    }
    ps->SetParticles(parts);
    GameObject* canvasGo = RectTransform::CreateUIObject("Canvas");
    auto* canvas = canvasGo->AddComponent<Canvas>();
    canvasGo->AddComponent<CanvasScaler>();
    auto label = [&](const char* text, Vector2 pos, int size) {
        GameObject* go = RectTransform::CreateUIObject("Label", canvasGo->transform());
        auto* rt = RectTransform::Of(go);
        // Both anchors sit at the top centre, so pos is an offset from there and a negative y
        // moves down the screen.
        rt->SetAnchorMin({0.5f, 1});
        rt->SetAnchorMax({0.5f, 1});
        rt->SetAnchoredPosition(pos);
        rt->SetSizeDelta({500, 160});
        auto* t = go->AddComponent<Text>();
        t->SetText(text);
        t->SetFontSize(size);
        t->SetAlignment(TextAnchor::MiddleCenter);
        GameObject* badge = RectTransform::CreateUIObject("Badge", canvasGo->transform());
        auto* br = RectTransform::Of(badge);
        br->SetAnchorMin({0.5f, 1});
        br->SetAnchorMax({0.5f, 1});
        br->SetAnchoredPosition(pos);
        br->SetSizeDelta({420, 120});
        badge->AddComponent<Image>()->SetColor({0, 0, 0, 0.3f});
        // The badge is created after its text and would cover it; as first sibling it is drawn
        // behind. After all four calls every badge precedes every text.
        badge->transform()->SetAsFirstSibling();
    };
    label("00:59", {0, -120}, 110);
    label("3", {-320, -300}, 80);
    label("2", {0, -300}, 80);
    label("1 得分", {320, -300}, 80);
    canvas->UpdateLayout();
}

// Does nothing when the variable is unset or empty, and skips the file when the capture fails.
// Draw calls it ahead of the timed loop, so saving never counts towards the frame time.
void KeepPicture(const std::string& name) {
    const char* dir = std::getenv("MR_BENCH_PNG");
    if (!dir || !*dir) return;
    PixelImage img;
    if (Capture::ScreenNow(img)) SavePng(std::string(dir) + "/" + name + ".png", img);
}

// Times frames of whatever scene the caller has built, at the screen size already set. The world
// is not advanced between frames, so each iteration draws the same moment.
void Draw(benchmark::State& state, const std::string& name) {
    if (!Renderer::available()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    Canvas::ForceUpdateCanvases();
    Renderer::DrawScreen();  // warm: uploads, glyphs
    Renderer::Finish();
    KeepPicture(name + "_" + std::to_string(Screen::width()) + "x" + std::to_string(Screen::height()));
    double cpu = 0;
    for (auto _ : state) {
        Renderer::DrawScreen();
        // Finishing inside the loop charges each frame's drawing to its own iteration; issue_ms
        // reports the renderer's CPU figure separately.
        Renderer::Finish();
        cpu += Renderer::lastStats().cpuMilliseconds;
    }
    // Only the last frame's counts are kept, which is enough because the scene does not change
    // during the loop.
    const RenderStats st = Renderer::lastStats();
    state.counters["meshes"] = st.meshes;
    state.counters["culled"] = st.culled;
    state.counters["drawCalls"] = st.drawCalls;
    state.counters["triangles"] = st.meshTriangles;
    // The lower bound of 1 avoids dividing by zero if no iteration ran.
    state.counters["issue_ms"] = cpu / static_cast<double>(std::max<std::int64_t>(1, state.iterations()));
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_DrawThreeTables(benchmark::State& state) {
    // The size is set before the scene is built because the canvas layout depends on it; the two
    // arguments are width and height.
    Screen::SetSize(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    BuildThreeTables();
    Draw(state, "three_tables");
    World::Get().Reset();
}
// Wall time is used because rasterising may run on threads other than the benchmark's, whose work
// CPU time would miss.
BENCHMARK(BM_DrawThreeTables)->Args({540, 960})->Args({1080, 1920})->Unit(benchmark::kMillisecond)->UseRealTime();

// The shipped match scene, started as the game starts it and run into the match (when its content exists).
void BM_DrawGameScene(benchmark::State& state) {
    Screen::SetSize(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    if (!SceneManager::SceneExists("Launch") && !SceneManager::SceneExists("GameScene")) {
        state.SkipWithError("no game scene in the assets");
        return;
    }
    World::Get().Reset();
    // The game's singletons outlive a world reset: without this, a second run of the benchmark would find
    // the first run's destroyed managers and start a match without its guide mould.
    GameManager::ResetState();
    GameApplication::ResetState();
    LoadingScene::ResetState();
    Input::Install();
    // Launch is preferred, being the normal way in; GameScene is loaded directly only when Launch
    // is absent.
    SceneManager::LoadScene(SceneManager::SceneExists("Launch") ? "Launch" : "GameScene");
    World::Get().Run(600);  // ten seconds: the loading cover is gone, the guide is on the table
    Draw(state, "game_scene");
    World::Get().Reset();
}
BENCHMARK(BM_DrawGameScene)->Args({540, 960})->Args({1080, 1920})->Unit(benchmark::kMillisecond)->UseRealTime();

// Start-up: process start to the first frame drawn off-screen (context, shaders, scene, glyphs), once.
void MeasureStartUp() {
    Screen::SetSize(540, 960);
    // Splits the two printed figures: the first counts from kStart, the second only from here,
    // leaving out what ran before the scene was built.
    const Clock::time_point t0 = Clock::now();
    BuildThreeTables();
    const bool ok = Renderer::DrawScreen();
    Renderer::Finish();
    const Clock::time_point t1 = Clock::now();
    auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    if (ok)
        std::printf("start-up: first frame drawn %.1f ms after process start (%.1f ms of it building and drawing; %s)\n",
                    ms(t1 - kStart), ms(t1 - t0), RenderContext::rendererName().c_str());
    else
        std::printf("start-up: no OpenGL context, nothing drawn\n");
    World::Get().Reset();
}

}  // namespace

int main(int argc, char** argv) {
    Log::SetConsoleLevel(LogLevel::Error);
    const std::string data = (std::filesystem::temp_directory_path() / "mr-render-bench").string();
    Paths::SetDataDir(data);
    Application::SetHeadless(true);
    // Must come before the benchmarks: once one of them has drawn, the context and shaders exist
    // and the first-frame cost could no longer be measured.
    MeasureStartUp();
    benchmark::Initialize(&argc, argv);
    // An argument the library does not know ends the program before any benchmark runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // With an error code the removal does not throw, so a folder that was never created or cannot
    // be deleted does not affect the exit status.
    std::error_code ec;
    std::filesystem::remove_all(data, ec);
    return 0;
}
