// The engine's speed figures in one run, on the real match scene played by the autoplay finger:
//   x_realtime       whole headless 60 s matches, simulated seconds per wall second;
//   overhead_pct     the share of a match frame spent outside Bullet's own step (engine, game, autoplay);
//   awake_after_2s   heap bodies that did not fall asleep within 2 s of their heap coming to rest, summed
//                    over every heap landing of a match (of heap_bodies loose bodies counted); bodies that
//                    slept and were woken again by play in that time (a neighbour picked out) are counted
//                    apart as rewoken, bodies a finger or a fly-back moved in that time as handled, and
//                    bodies knocked off the table (half a metre below the heap, falling) as fallen;
//   drawn_frame_ms   a running match's frame drawn off-screen at 540 x 960 (tick + draw + finish).
// Targets: >= 1000x, <= 10 %, 0 awake, <= 4 ms on the software renderer.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <set>
#include <vector>

#include "match/MouldPart.h"
#include "match/PartPoolController.h"
#include "match/TableController.h"
#include "match_driver.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Renderer.h"
#include "platform/tween/Tween.h"
#include "platform/ui/UI.h"

namespace {

using namespace eng;
using namespace bench;
using Clock = std::chrono::steady_clock;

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
        PlayToEnd(finger);
        wall += Seconds(Clock::now() - t0);
        simulated += Time::unscaledTimeAsDouble() - s0;
        bullet += PhysicsWorld::Get().BulletStepSeconds() - b0;
    }
    state.counters["x_realtime"] = wall > 0 ? simulated / wall : 0;
    state.counters["overhead_pct"] = wall > 0 ? 100.0 * (wall - bullet) / wall : 0;
    TearDown();
}
BENCHMARK(BM_WholeMatchSpeed)->Unit(benchmark::kMillisecond)->Iterations(5);

// Each table's heap, from the frame it comes to rest (slid in, no tween on it) until 2 s later, with the
// bodies seen asleep and the bodies seen moved by the game (kinematic) in that time.
struct HeapWatch {
    Ref<Transform> heap;
    double restedAt = -1;
    bool counted = false;
    std::set<const Rigidbody*> slept, handled;
};

bool AtRest(Transform* heap) {
    return heap && std::fabs(heap->localPosition().x) < 1e-3f && !Tweens::IsTweeningTarget(heap);
}

Transform* HeapOf(const Ref<TableController>& table) {
    PartPoolController* pool = table ? table->poolController.Get() : nullptr;
    return pool ? pool->_partParentTrans.Get() : nullptr;
}

void BM_HeapSleep(benchmark::State& state) {
    int awake = 0, rewoken = 0, handled = 0, fallen = 0, bodies = 0, landings = 0;
    double awakeFrames = 0, kinematicFrames = 0, frameCount = 0;
    for (auto _ : state) {
        FreshMatch(60, 7);
        Autoplay finger;
        std::vector<HeapWatch> watches(3);
        PlayToEnd(finger, [&] {
            for (Rigidbody* rb : FindObjectsOfType<Rigidbody>()) {
                if (rb->isKinematic()) ++kinematicFrames;
                else if (!rb->IsSleeping()) ++awakeFrames;
            }
            ++frameCount;
            GameScene* scene = FindObjectOfType<GameScene>();
            if (!scene) return;
            const Ref<TableController> tables[] = {scene->playerTableController, scene->npcATableController,
                                                   scene->npcBTableController};
            const double now = Time::timeAsDouble();
            for (int t = 0; t < 3; ++t) {
                Transform* heap = HeapOf(tables[t]);
                HeapWatch& w = watches[t];
                if (!(w.heap == heap)) w = HeapWatch{Ref<Transform>(heap)};
                if (!AtRest(heap)) {
                    w.restedAt = -1;
                    w.slept.clear();
                    w.handled.clear();
                    continue;
                }
                if (w.restedAt < 0) w.restedAt = now;
                if (w.counted) continue;
                const auto loose = heap->GetComponentsInChildren<Rigidbody>();
                for (Rigidbody* rb : loose) {
                    if (rb->isKinematic()) w.handled.insert(rb);
                    else if (rb->IsSleeping()) w.slept.insert(rb);
                }
                if (now - w.restedAt < 2.0) continue;
                w.counted = true;
                ++landings;
                for (Rigidbody* rb : loose) {
                    if (rb->isKinematic() || w.handled.count(rb)) {
                        ++handled;  // held by a finger or flying back: moved on purpose
                        continue;
                    }
                    if (rb->transform()->position().y < heap->position().y - 0.5f) {
                        ++fallen;  // off the table's edge, on its way to the kill area
                        continue;
                    }
                    ++bodies;
                    if (!w.slept.count(rb)) ++awake;
                    else if (!rb->IsSleeping()) ++rewoken;
                }
            }
        });
    }
    auto avg = [](double v) { return benchmark::Counter(v, benchmark::Counter::kAvgIterations); };
    state.counters["awake_after_2s"] = avg(awake);
    state.counters["rewoken"] = avg(rewoken);
    state.counters["handled"] = avg(handled);
    state.counters["fallen"] = avg(fallen);
    state.counters["heap_bodies"] = avg(bodies);
    state.counters["landings"] = avg(landings);
    // Bodies Bullet moves in an average frame, and the kinematic ones the game moves.
    state.counters["awake_per_frame"] = frameCount > 0 ? awakeFrames / frameCount : 0;
    state.counters["kinematic_per_frame"] = frameCount > 0 ? kinematicFrames / frameCount : 0;
    TearDown();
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
    PlayIntoRace(finger, 5.0);
    Renderer::DrawScreen();  // warm: uploads, glyphs
    Renderer::Finish();
    double total = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        Frame(finger);
        Canvas::ForceUpdateCanvases();
        Renderer::DrawScreen();
        Renderer::Finish();
        total += Seconds(Clock::now() - t0);
    }
    state.counters["drawn_frame_ms"] = 1000.0 * total / static_cast<double>(std::max<std::int64_t>(1, state.iterations()));
    TearDown();
}
BENCHMARK(BM_DrawnMatchFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
