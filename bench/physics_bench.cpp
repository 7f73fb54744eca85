// Physics step cost for three tables with a heap of parts each (about 40 bodies), falling and at rest.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/core/Engine.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"

namespace {

using namespace eng;

constexpr int kTables = 3;
constexpr int kPartsPerTable = 13;
constexpr float kDt = 1.0f / 60.0f;

struct Heap {
    std::vector<Rigidbody*> bodies;
    std::vector<Vector3> start;

    /// Puts every part back at its start pose, at rest.
    void Restart() {
        for (std::size_t i = 0; i < bodies.size(); ++i) {
            bodies[i]->transform()->SetPosition(start[i]);
            bodies[i]->transform()->SetRotation(Quaternion::Euler(float(i * 37 % 90), float(i * 53 % 180), 0));
            bodies[i]->SetVelocity({});
            bodies[i]->SetAngularVelocity({});
            bodies[i]->WakeUp();
        }
    }
};

// Three tables side by side; on each a heap of mixed parts (boxes, spheres, capsules, hulls) dropped
// from a small grid, as the match lays them out.
Heap BuildTables() {
    Log::SetConsoleLevel(LogLevel::Error);
    World::Get().Reset();
    Heap heap;
    const int partLayer = LayerMask::NameToLayer("MouldPart");
    // A floor under the tables catches whatever rolls off, so that the scene comes to rest.
    auto* floor = GameObject::Create("Floor");
    floor->transform()->SetPosition({0, -2.0f, 0});
    floor->AddComponent<BoxCollider>()->SetSize({30, 1, 20});
    for (int t = 0; t < kTables; ++t) {
        float x0 = (t - 1) * 5.0f;
        auto* table = GameObject::Create("Table" + std::to_string(t));
        table->transform()->SetPosition({x0, 0, 0});
        table->AddComponent<BoxCollider>()->SetSize({4, 1, 3});
        for (int i = 0; i < kPartsPerTable; ++i) {
            auto* part = GameObject::Create("Part");
            part->SetLayer(partLayer);
            Vector3 p{x0 - 0.8f + 0.4f * (i % 5), 1.2f + 0.45f * (i / 5), -0.3f + 0.3f * (i % 3)};
            part->transform()->SetPosition(p);
            switch (i % 4) {
                case 0: part->AddComponent<BoxCollider>()->SetSize({0.3f, 0.2f, 0.3f}); break;
                case 1: part->AddComponent<SphereCollider>()->SetRadius(0.15f); break;
                case 2: {
                    auto* c = part->AddComponent<CapsuleCollider>();
                    c->SetRadius(0.08f);
                    c->SetHeight(0.4f);
                    c->SetDirection(0);
                    break;
                }
                default:
                    part->AddComponent<MeshCollider>()->SetPoints(
                        {{-0.15f, 0, -0.15f}, {0.15f, 0, -0.15f}, {0.15f, 0, 0.15f}, {-0.15f, 0, 0.15f}, {0, 0.25f, 0}});
            }
            heap.bodies.push_back(part->AddComponent<Rigidbody>());
            heap.start.push_back(p);
        }
    }
    heap.Restart();
    return heap;
}

int Sleeping(const Heap& heap) {
    int n = 0;
    for (Rigidbody* rb : heap.bodies) n += rb->IsSleeping() ? 1 : 0;
    return n;
}

// One fixed step while the heaps fall and tumble (restarted every 1.5 s of simulated time).
void BM_PhysicsStepFalling(benchmark::State& state) {
    Heap heap = BuildTables();
    int steps = 0;
    for (auto _ : state) {
        if (steps++ % 90 == 0) {
            state.PauseTiming();
            heap.Restart();
            PhysicsWorld::Get().SyncTransforms();
            state.ResumeTiming();
        }
        PhysicsWorld::Get().Simulate(kDt);
    }
    state.counters["bodies"] = static_cast<double>(heap.bodies.size());
    World::Get().Reset();
}
BENCHMARK(BM_PhysicsStepFalling)->Unit(benchmark::kMicrosecond);

// One fixed step once everything has settled (bodies asleep).
void BM_PhysicsStepAtRest(benchmark::State& state) {
    Heap heap = BuildTables();
    for (int i = 0; i < 900 && Sleeping(heap) < static_cast<int>(heap.bodies.size()); ++i)
        PhysicsWorld::Get().Simulate(kDt);
    for (auto _ : state) PhysicsWorld::Get().Simulate(kDt);
    state.counters["bodies"] = static_cast<double>(heap.bodies.size());
    state.counters["sleeping"] = Sleeping(heap);
    World::Get().Reset();
}
BENCHMARK(BM_PhysicsStepAtRest)->Unit(benchmark::kMicrosecond);

// One step at rest while a kinematic part is dragged across a table (the hand), waking what it touches.
void BM_PhysicsStepDragging(benchmark::State& state) {
    Heap heap = BuildTables();
    for (int i = 0; i < 900; ++i) PhysicsWorld::Get().Simulate(kDt);
    Rigidbody* held = heap.bodies.front();
    held->SetIsKinematic(true);
    int frame = 0;
    for (auto _ : state) {
        float s = static_cast<float>(frame++ % 120) / 120.0f;
        held->transform()->SetPosition({-6.2f + 2.4f * s, 0.65f, 0});  // through the heap
        PhysicsWorld::Get().Simulate(kDt);
    }
    World::Get().Reset();
}
BENCHMARK(BM_PhysicsStepDragging)->Unit(benchmark::kMicrosecond);

// A pick ray onto a table against the part layer (the input controller's query).
void BM_RaycastOnPartLayer(benchmark::State& state) {
    Heap heap = BuildTables();
    for (int i = 0; i < 900; ++i) PhysicsWorld::Get().Simulate(kDt);
    const int mask = LayerMask::GetMask({"MouldPart"});
    int hits = 0, i = 0;
    for (auto _ : state) {
        RaycastHit hit;
        float x = -1.0f + 0.1f * static_cast<float>(i++ % 20);
        hits += Physics::Raycast(Ray{{x, 8, -6}, Vector3{0, -8, 6}.Normalized() * 1.0f}, hit, 20.0f, mask) ? 1 : 0;
        benchmark::DoNotOptimize(hit);
    }
    state.counters["hit_ratio"] = static_cast<double>(hits) / static_cast<double>(std::max<std::int64_t>(1, state.iterations()));
    World::Get().Reset();
}
BENCHMARK(BM_RaycastOnPartLayer)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
