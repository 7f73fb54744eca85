// Cost of one frame of the loop with many objects carrying an empty Update.
#include <benchmark/benchmark.h>

#include "platform/core/Engine.h"

namespace {
// The empty body adds next to no work of its own, so the time measured is mostly the loop's cost
// of reaching each component.
struct Empty : eng::Component {
    void Update() override {}
};

void BM_FrameWithObjects(benchmark::State& state) {
    eng::Log::SetConsoleLevel(eng::LogLevel::Error);
    eng::World::Get().Reset();
    for (int i = 0; i < state.range(0); ++i) eng::GameObject::Create("o")->AddComponent<Empty>();
    // One frame runs untimed, so whatever the first frame after creation costs stays out of the
    // result.
    eng::World::Get().Tick(1.0 / 60.0, 1.0 / 60.0);
    for (auto _ : state) eng::World::Get().Tick(1.0 / 60.0, 1.0 / 60.0);
    // Counts one item per object and frame: 10 iterations over 1000 objects make 10000 items.
    state.SetItemsProcessed(state.iterations() * state.range(0));
    eng::World::Get().Reset();
}
BENCHMARK(BM_FrameWithObjects)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_SceneBuild(benchmark::State& state) {
    eng::Log::SetConsoleLevel(eng::LogLevel::Error);
    // Builds 200 top-level objects with one child each, 400 in all, before timing starts.
    nlohmann::json scene = {{"objects", nlohmann::json::array()}};
    for (int i = 0; i < 200; ++i)
        scene["objects"].push_back({{"name", "o" + std::to_string(i)},
                                    {"transform", {{"position", {i, 0, 0}}}},
                                    {"children", {{{"name", "c"}}}}});
    eng::SceneManager::RegisterSceneJson("BenchScene", scene);
    // Each round times the load together with one frame of the loaded scene.
    for (auto _ : state) {
        eng::SceneManager::LoadScene("BenchScene");
        eng::World::Get().Tick(1.0 / 60.0, 1.0 / 60.0);
    }
    eng::World::Get().Reset();
}
BENCHMARK(BM_SceneBuild)->Unit(benchmark::kMicrosecond);
}  // namespace

BENCHMARK_MAIN();
