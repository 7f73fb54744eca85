// Moulds and heaps with the shipped kits: the physics step of three tables' heaps (about 40 bodies) while
// they settle and at rest, and the cost of building one mould with its heap.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "match/ConfigManager.h"
#include "match/MouldController.h"
#include "match/MouldTemplate.h"
#include "match/PartPoolController.h"
#include "platform/core/Engine.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"

namespace {

using namespace eng;

constexpr int kTables = 3;
constexpr float kDt = 1.0f / 60.0f;

MouldTemplate::Ptr Record(const std::string& folder, int firstSet, const std::string& wrongNum,
                          const std::string& wrongPrefabs) {
    auto t = std::make_shared<MouldTemplate>();
    t->key = folder + "_bench";
    t->mouldPrefab = folder;
    t->firstSetNum = firstSet;
    t->wrongNum = wrongNum;
    t->wrongPrefabs = wrongPrefabs;
    return t;
}

struct Table {
    MouldController* mould = nullptr;
    PartPoolController* pool = nullptr;
};

void FreshWorld() {
    Log::SetConsoleLevel(LogLevel::Error);
    Application::SetHeadless(true);
    RandomSeam::UseSeed(7);
    World::Get().Reset();
    ConfigManager::Initialize();
}

// A table as the match scene has it: top 4 x 2.5 m, a strip along the heap's slide path, the mould on the
// back half and the pool on the front half; tables 6 m apart so heaps never meet.
Table BuildTable(int index) {
    const float x0 = (index - 1) * 6.0f;
    auto* top = GameObject::Create("Top");
    top->transform()->SetPosition({x0, -0.25f, 0});
    top->AddComponent<BoxCollider>()->SetSize({4, 0.5f, 2.5f});
    auto* belt = GameObject::Create("Belt");
    belt->transform()->SetPosition({x0, -0.05f, -0.6f});
    belt->AddComponent<BoxCollider>()->SetSize({19.2f, 0.1f, 1.4f});
    Table t;
    t.mould = GameObject::Create("Mould")->AddComponent<MouldController>();
    t.mould->transform()->SetPosition({x0, 0, 0.6f});
    auto* pool = GameObject::Create("Pool");
    pool->transform()->SetPosition({x0, 0, -0.6f});
    pool->transform()->SetLocalEulerAngles({-90, 0, 0});
    t.pool = pool->AddComponent<PartPoolController>();
    return t;
}

// Three heaps of 13-14 parts: what is still missing from the mould plus the wrong parts.
const char* kKits[kTables][2] = {{"car", "rocket,robot"}, {"robot", "car,castle"}, {"castle", "house,tree"}};

std::vector<Table> BuildThreeHeaps() {
    FreshWorld();
    std::vector<Table> tables;
    for (int i = 0; i < kTables; ++i) {
        tables.push_back(BuildTable(i));
        auto rec = Record(kKits[i][0], 0, "7,7", kKits[i][1]);
        tables.back().mould->InitMould(rec, i);
        tables.back().pool->InitPartPool(rec, i, tables.back().mould);
    }
    World::Get().RunFor(1.05);  // the heaps have slid in
    return tables;
}

void BM_HeapsSettling(benchmark::State& state) {
    int bodies = 0;
    for (auto _ : state) {
        state.PauseTiming();
        BuildThreeHeaps();
        bodies = PhysicsWorld::Get().RigidbodyCount();
        state.ResumeTiming();
        for (int i = 0; i < 60; ++i) PhysicsWorld::Get().Simulate(kDt);  // the first second on the table
    }
    state.counters["bodies"] = bodies;
    state.counters["steps"] = benchmark::Counter(60.0 * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["s_per_step"] = benchmark::Counter(60.0 * state.iterations(),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_HeapsSettling)->Unit(benchmark::kMillisecond)->Iterations(20);

int Awake(const std::vector<Table>& tables) {
    int n = 0;
    for (const Table& t : tables)
        for (auto* list : {&t.pool->list_correct_part, &t.pool->list_other_part})
            for (auto& p : *list)
                if (p && !p->GetComponent<Rigidbody>()->IsSleeping()) ++n;
    return n;
}

void BM_HeapsAtRest(benchmark::State& state) {
    auto tables = BuildThreeHeaps();
    World::Get().RunFor(6.0);
    for (auto _ : state) PhysicsWorld::Get().Simulate(kDt);
    state.counters["bodies"] = PhysicsWorld::Get().RigidbodyCount();
    state.counters["awake"] = Awake(tables);
}
BENCHMARK(BM_HeapsAtRest)->Unit(benchmark::kMicrosecond);

// One whole frame of the world (tweens, physics, animators) with three settled heaps and moulds.
void BM_FrameWithThreeTables(benchmark::State& state) {
    BuildThreeHeaps();
    World::Get().RunFor(6.0);
    for (auto _ : state) World::Get().Run(1, kDt);
}
BENCHMARK(BM_FrameWithThreeTables)->Unit(benchmark::kMicrosecond);

// Building a six-part mould with two pre-placed parts and its heap of four missing and two to four wrong
// parts, templates cached; the frame that follows removes the previous model and heap.
void BM_BuildMouldWithHeap(benchmark::State& state) {
    FreshWorld();
    Table t = BuildTable(1);
    auto rec = Record("car", 2, "2,5", "rocket,house");
    for (auto _ : state) {
        t.mould->InitMould(rec, 0);
        t.pool->InitPartPool(rec, 0, t.mould);
        World::Get().Run(1, kDt);
    }
    state.counters["parts"] = static_cast<double>(t.pool->list_correct_part.size() + t.pool->list_other_part.size() +
                                                  t.mould->list_part.size());
}
BENCHMARK(BM_BuildMouldWithHeap)->Unit(benchmark::kMicrosecond);

// The same without the frame: instancing and placing alone.
void BM_BuildMouldWithHeapNoFrame(benchmark::State& state) {
    FreshWorld();
    Table t = BuildTable(1);
    auto rec = Record("car", 2, "2,5", "rocket,house");
    int n = 0;
    for (auto _ : state) {
        t.mould->InitMould(rec, 0);
        t.pool->InitPartPool(rec, 0, t.mould);
        if (++n % 16 == 0) {  // let the destroyed objects go now and then, untimed
            state.PauseTiming();
            World::Get().Run(1, kDt);
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_BuildMouldWithHeapNoFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
