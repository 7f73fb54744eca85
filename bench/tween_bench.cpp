// Cost of stepping running tweens: floats, transform moves and sequences, against an empty frame.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/core/Engine.h"
#include "platform/tween/Tween.h"

namespace {

constexpr double kDt = 1.0 / 60.0;

void Frame() { eng::World::Get().Tick(kDt, kDt); }

void Prepare() {
    eng::Log::SetConsoleLevel(eng::LogLevel::Error);
    eng::World::Get().Reset();
    eng::Tweens::Install();
}

// The frame loop with no tween, so the figures below can be read as the tween phase's share.
void BM_EmptyFrame(benchmark::State& state) {
    Prepare();
    Frame();
    for (auto _ : state) Frame();
    eng::World::Get().Reset();
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMicrosecond);

// Float tweens through a getter and a setter, looping forever so that all stay running.
void BM_StepFloatTweens(benchmark::State& state) {
    Prepare();
    const int n = static_cast<int>(state.range(0));
    std::vector<float> values(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        float* v = &values[static_cast<std::size_t>(i)];
        eng::Tweens::To([v] { return *v; }, [v](float x) { *v = x; }, 1.0f, 0.5f + 0.001f * i)
            ->SetLoops(-1, eng::LoopType::Yoyo);
    }
    Frame();
    for (auto _ : state) Frame();
    benchmark::DoNotOptimize(values.data());
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["running"] = eng::Tweens::ActiveCount();
    eng::World::Get().Reset();
}
BENCHMARK(BM_StepFloatTweens)->Arg(1000)->Unit(benchmark::kMicrosecond);

// World-position moves of separate objects (liveness check, transform read and write per tween).
void BM_StepTransformMoves(benchmark::State& state) {
    Prepare();
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) {
        auto* go = eng::GameObject::Create("t");
        eng::Tweens::DoMove(go->transform(), eng::Vector3{1.0f * i, 2, 3}, 0.75f)
            ->SetEase(eng::Ease::InOutBack)
            ->SetLoops(-1, eng::LoopType::Yoyo)
            ->SetId("move");
    }
    Frame();
    for (auto _ : state) Frame();
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["running"] = eng::Tweens::ActiveCount();
    eng::World::Get().Reset();
}
BENCHMARK(BM_StepTransformMoves)->Arg(1000)->Unit(benchmark::kMicrosecond);

// 250 looping sequences of four steps each (two tweens, an interval and a callback): 1,000 steps.
void BM_StepSequences(benchmark::State& state) {
    Prepare();
    const int n = static_cast<int>(state.range(0)) / 4;
    std::vector<float> values(static_cast<std::size_t>(n) * 2);
    int calls = 0;
    for (int i = 0; i < n; ++i) {
        float* a = &values[static_cast<std::size_t>(i) * 2];
        float* b = a + 1;
        eng::Tweens::Sequence()
            ->Append(eng::Tweens::To([a] { return *a; }, [a](float x) { *a = x; }, 1.0f, 0.2f))
            ->Join(eng::Tweens::To([b] { return *b; }, [b](float x) { *b = x; }, 2.0f, 0.3f))
            ->AppendInterval(0.1f)
            ->AppendCallback([&calls] { ++calls; })
            ->SetLoops(-1);
    }
    Frame();
    for (auto _ : state) Frame();
    benchmark::DoNotOptimize(calls);
    state.SetItemsProcessed(state.iterations() * n * 4);
    eng::World::Get().Reset();
}
BENCHMARK(BM_StepSequences)->Arg(1000)->Unit(benchmark::kMicrosecond);

// Creating and finishing short tweens every frame (the system's list churn).
void BM_CreateAndFinish(benchmark::State& state) {
    Prepare();
    const int n = static_cast<int>(state.range(0));
    float v = 0;
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) eng::Tweens::To([&v] { return v; }, [&v](float x) { v = x; }, 1.0f, 0.0f);
        Frame();
    }
    state.SetItemsProcessed(state.iterations() * n);
    eng::World::Get().Reset();
}
BENCHMARK(BM_CreateAndFinish)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
