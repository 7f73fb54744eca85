// The engine's speed figures in one run, on the real match scene played by the autoplay finger:
//   x_realtime       whole headless 60 s matches, simulated seconds per wall second;
//   overhead_pct     the share of a match frame spent outside Bullet's own step (engine, game, autoplay);
//   awake_after_2s   heap bodies still awake 2 s after their heap came to rest, summed over every heap
//                    landing of a match (of heap_bodies bodies counted);
//   drawn_frame_ms   a running match's frame drawn off-screen at 540 x 960 (tick + draw + finish).
// Targets: >= 1000x, <= 10 %, 0 awake, <= 4 ms on the software renderer.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/GameApplication.h"
#include "framework/LoadingScene.h"
#include "match/Autoplay.h"
#include "match/ConfigManager.h"
#include "match/GameManager.h"
#include "match/GameScene.h"
#include "match/LevelTemplate.h"
#include "match/MouldPart.h"
#include "match/PartPoolController.h"
#include "match/TableController.h"
#include "platform/core/Engine.h"
#include "platform/input/Input.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Renderer.h"
#include "platform/tween/Tween.h"
#include "platform/ui/UI.h"

namespace {

using namespace eng;
using Clock = std::chrono::steady_clock;

constexpr double kDt = 1.0 / 60.0;

void FreshMatch(int seconds, std::uint32_t seed) {
    static const std::string dataDir = [] {
        std::string d = std::filesystem::temp_directory_path().string() + "/mr-speed-bench";
        std::filesystem::create_directories(d);
        return d;
    }();
    Log::SetConsoleLevel(LogLevel::Error);
    Paths::SetDataDir(dataDir);
    Application::SetHeadless(true);
    RandomSeam::UseSeed(seed);
    World::Get().Reset();
    GameManager::ResetState();
    GameApplication::ResetState();
    LoadingScene::ResetState();
    GameApplication::StartupScene = "";
    StoredSettings::DeleteAll();
    Input::Install();
    Input::Reset();
    ConfigManager::Initialize();
    LevelTemplate::SetSerializeCsv("1%^%duck_a,tree_a,house_a,fish_a%^%" + std::to_string(seconds) + "%^%%^%0%^%");
    SceneManager::LoadScene("GameScene");
}

GameState State() {
    GameManager* gm = GameManager::Instance();
    return gm ? gm->curGameState : GameState::Papare;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_WholeMatchSpeed(benchmark::State& state) {
    double simulated = 0, wall = 0, bullet = 0;
    for (auto _ : state) {
        state.PauseTiming();
        FreshMatch(60, 11);
        Autoplay finger;
        const double b0 = PhysicsWorld::Get().BulletStepSeconds();
        state.ResumeTiming();
        const auto t0 = Clock::now();
        const double s0 = Time::unscaledTimeAsDouble();
        int frames = 0;
        while (State() != GameState::End && frames < 60 * 200) {
            World::Get().Tick(kDt, kDt);
            finger.Step();
            ++frames;
        }
        wall += Seconds(Clock::now() - t0);
        simulated += Time::unscaledTimeAsDouble() - s0;
        bullet += PhysicsWorld::Get().BulletStepSeconds() - b0;
    }
    state.counters["x_realtime"] = wall > 0 ? simulated / wall : 0;
    state.counters["overhead_pct"] = wall > 0 ? 100.0 * (wall - bullet) / wall : 0;
    World::Get().Reset();
    ConfigManager::Unload();
}
BENCHMARK(BM_WholeMatchSpeed)->Unit(benchmark::kMillisecond)->Iterations(5);

// Each table's heap, from the frame it comes to rest (slid in, no tween on it) until 2 s later.
struct HeapWatch {
    Ref<Transform> heap;
    double restedAt = -1;
    bool counted = false;
};

bool AtRest(Transform* heap) {
    return heap && std::fabs(heap->localPosition().x) < 1e-3f && !Tweens::IsTweeningTarget(heap);
}

void BM_HeapSleep(benchmark::State& state) {
    int awake = 0, bodies = 0, landings = 0;
    double awakeFrames = 0, kinematicFrames = 0, frameCount = 0;
    for (auto _ : state) {
        FreshMatch(60, 7);
        Autoplay finger;
        std::vector<HeapWatch> watches(3);
        int frames = 0;
        while (State() != GameState::End && frames < 60 * 200) {
            World::Get().Tick(kDt, kDt);
            finger.Step();
            ++frames;
            for (Rigidbody* rb : FindObjectsOfType<Rigidbody>()) {
                if (rb->isKinematic()) ++kinematicFrames;
                else if (!rb->IsSleeping()) ++awakeFrames;
            }
            ++frameCount;
            GameScene* scene = FindObjectOfType<GameScene>();
            if (!scene) continue;
            const Ref<TableController> tables[] = {scene->playerTableController, scene->npcATableController,
                                                   scene->npcBTableController};
            const double now = Time::timeAsDouble();
            for (int t = 0; t < 3; ++t) {
                TableController* table = tables[t].Get();
                PartPoolController* pool = table ? table->poolController.Get() : nullptr;
                Transform* heap = pool ? pool->_partParentTrans.Get() : nullptr;
                HeapWatch& w = watches[t];
                if (!(w.heap == heap)) w = HeapWatch{Ref<Transform>(heap)};
                if (!AtRest(heap)) {
                    w.restedAt = -1;
                    continue;
                }
                if (w.restedAt < 0) w.restedAt = now;
                if (w.counted || now - w.restedAt < 2.0) continue;
                w.counted = true;
                ++landings;
                // Loose parts only: one held by a finger or flying back is kinematic, moved on purpose.
                for (Rigidbody* rb : heap->GetComponentsInChildren<Rigidbody>()) {
                    if (rb->isKinematic()) continue;
                    ++bodies;
                    if (!rb->IsSleeping()) ++awake;
                }
            }
        }
    }
    state.counters["awake_after_2s"] = benchmark::Counter(awake, benchmark::Counter::kAvgIterations);
    state.counters["heap_bodies"] = benchmark::Counter(bodies, benchmark::Counter::kAvgIterations);
    state.counters["landings"] = benchmark::Counter(landings, benchmark::Counter::kAvgIterations);
    // Bodies Bullet moves in an average frame, and the kinematic ones the game moves.
    state.counters["awake_per_frame"] = frameCount > 0 ? awakeFrames / frameCount : 0;
    state.counters["kinematic_per_frame"] = frameCount > 0 ? kinematicFrames / frameCount : 0;
    World::Get().Reset();
    ConfigManager::Unload();
}
BENCHMARK(BM_HeapSleep)->Unit(benchmark::kMillisecond)->Iterations(1);

// A windowed-style frame of a running match: the frame's tick and its picture, drawn off-screen.
void BM_DrawnMatchFrame(benchmark::State& state) {
    Screen::SetSize(540, 960);
    FreshMatch(100000, 5);
    if (!Renderer::available()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    Autoplay finger;
    for (int f = 0; f < 60 * 30 && State() != GameState::Play; ++f) {
        World::Get().Tick(kDt, kDt);
        finger.Step();
    }
    for (int f = 0; f < 60 * 5; ++f) {
        World::Get().Tick(kDt, kDt);
        finger.Step();
    }
    Renderer::DrawScreen();  // warm: uploads, glyphs
    Renderer::Finish();
    double total = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        World::Get().Tick(kDt, kDt);
        finger.Step();
        Canvas::ForceUpdateCanvases();
        Renderer::DrawScreen();
        Renderer::Finish();
        total += Seconds(Clock::now() - t0);
    }
    state.counters["drawn_frame_ms"] = 1000.0 * total / static_cast<double>(std::max<std::int64_t>(1, state.iterations()));
    World::Get().Reset();
    ConfigManager::Unload();
}
BENCHMARK(BM_DrawnMatchFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
