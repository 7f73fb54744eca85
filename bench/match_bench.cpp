// Whole headless matches on the real match scene: a 60 s level played by the autoplay finger against the two
// opponents, measured against real time, and the cost of one frame of a running match.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "framework/GameApplication.h"
#include "framework/LoadingScene.h"
#include "match/Autoplay.h"
#include "match/ConfigManager.h"
#include "match/GameManager.h"
#include "match/GameScene.h"
#include "match/LevelTemplate.h"
#include "platform/core/Engine.h"
#include "platform/input/Input.h"

namespace {

using namespace eng;

constexpr double kDt = 1.0 / 60.0;

/// A fresh world holding the match scene (no application object's scene change), levels of `seconds`.
void FreshMatch(int seconds, std::uint32_t seed) {
    static const std::string dataDir = [] {
        std::string d = std::filesystem::temp_directory_path().string() + "/mr-match-bench";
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

// The guide, the 3 s wait and a 60 s countdown with three tables racing, until the results are laid out.
void BM_WholeMatch60s(benchmark::State& state) {
    double simulated = 0, wall = 0;
    int moulds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        FreshMatch(60, 11);
        Autoplay finger;
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        const double s0 = Time::unscaledTimeAsDouble();
        int frames = 0;
        while (State() != GameState::End && frames < 60 * 200) {
            World::Get().Tick(kDt, kDt);
            finger.Step();
            ++frames;
        }
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        simulated += Time::unscaledTimeAsDouble() - s0;
        if (auto* scene = FindObjectOfType<GameScene>())
            for (const auto& [g, s] : scene->scoreDic.Entries()) moulds += s;
    }
    state.counters["x_realtime"] = wall > 0 ? simulated / wall : 0;
    state.counters["sim_s"] = benchmark::Counter(simulated, benchmark::Counter::kAvgIterations);
    state.counters["moulds"] = benchmark::Counter(moulds, benchmark::Counter::kAvgIterations);
    World::Get().Reset();
    ConfigManager::Unload();
}
BENCHMARK(BM_WholeMatch60s)->Unit(benchmark::kMillisecond)->Iterations(3);

// One frame of a running match: three tables with their heaps, both opponents moving, the finger dragging.
void BM_MatchFrame(benchmark::State& state) {
    FreshMatch(100000, 5);
    Autoplay finger;
    for (int f = 0; f < 60 * 30 && State() != GameState::Play; ++f) {
        World::Get().Tick(kDt, kDt);
        finger.Step();
    }
    for (int f = 0; f < 60 * 5; ++f) {  // into the race: heaps in, opponents under way
        World::Get().Tick(kDt, kDt);
        finger.Step();
    }
    for (auto _ : state) {
        World::Get().Tick(kDt, kDt);
        finger.Step();
    }
    state.counters["frames_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    World::Get().Reset();
    ConfigManager::Unload();
}
BENCHMARK(BM_MatchFrame)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
