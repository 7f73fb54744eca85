// Whole headless matches on the real match scene: a 60 s level played by the autoplay finger against the two
// opponents, measured against real time, and the cost of one frame of a running match.
#include <benchmark/benchmark.h>

#include <chrono>

#include "match_driver.h"

namespace {

using namespace eng;
using namespace bench;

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
        PlayToEnd(finger);
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        simulated += Time::unscaledTimeAsDouble() - s0;
        if (auto* scene = FindObjectOfType<GameScene>())
            for (const auto& [g, s] : scene->scoreDic.Entries()) moulds += s;
    }
    state.counters["x_realtime"] = wall > 0 ? simulated / wall : 0;
    state.counters["sim_s"] = benchmark::Counter(simulated, benchmark::Counter::kAvgIterations);
    state.counters["moulds"] = benchmark::Counter(moulds, benchmark::Counter::kAvgIterations);
    TearDown();
}
BENCHMARK(BM_WholeMatch60s)->Unit(benchmark::kMillisecond)->Iterations(3);

// One frame of a running match: three tables with their heaps, both opponents moving, the finger dragging.
void BM_MatchFrame(benchmark::State& state) {
    FreshMatch(100000, 5);
    Autoplay finger;
    PlayIntoRace(finger, 5.0);
    for (auto _ : state) Frame(finger);
    state.counters["frames_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    TearDown();
}
BENCHMARK(BM_MatchFrame)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
