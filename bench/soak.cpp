// Soak: back-to-back headless matches in one process, as a long session plays them (the results screen's
// next button leads to the next level). Prints matches played, stalls (no progress for 120 s of game time)
// and the growth of memory per match. Not a test: run it by hand.
//
//   bench_soak [--matches N] [--seed S] [--width W --height H]       (defaults: 1000, 12, 540 x 960)
//
// Progress is any line of the match transcript but an opponent's wrong pick: a part set, a mould completed,
// the guide done, the countdown, the results, the next level. A stall is counted, written out with the
// transcript's last lines, and the match scene is loaded afresh so the soak goes on.
// Memory: the allocator's bytes in use (mallinfo2) and the resident set, from match 20 (the caches are
// warm by then) to the last match.
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>

#include "soak_runner.h"

namespace {

long ResidentBytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * 4096;
}

long HeapInUse() { return static_cast<long>(mallinfo2().uordblks); }

bool ReadInt(int& i, int argc, char** argv, long& out) {
    if (i + 1 >= argc) return false;
    char* end = nullptr;
    out = std::strtol(argv[++i], &end, 10);
    return end && *end == 0 && out > 0;
}

}  // namespace

int main(int argc, char** argv) {
    long matches = 1000, seed = 12, width = 540, height = 960;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        long* target = a == "--matches" ? &matches : a == "--seed" ? &seed : a == "--width" ? &width
                     : a == "--height" ? &height : nullptr;
        if (!target || !ReadInt(i, argc, argv, *target)) {
            std::fprintf(stderr, "usage: bench_soak [--matches N] [--seed S] [--width W --height H] (positive)\n");
            return 2;
        }
    }

    const std::string dataDir = soak::TempDir("mr-soak");
    soak::Boot(static_cast<std::uint32_t>(seed), {static_cast<int>(width), static_cast<int>(height)}, 1, dataDir);
    Autoplay finger;

    constexpr double kStallSeconds = 120.0;
    constexpr long kWarmMatches = 20;
    long played = 0, stalls = 0, stallsInARow = 0;
    double lastProgress = 0;
    std::deque<std::string> recent;
    const int sink = MatchTranscript::AddSink([&](const std::string& line) {
        recent.push_back(line);
        if (recent.size() > 8) recent.pop_front();
        if (line.find("wrong:") != std::string::npos) return;
        lastProgress = eng::Time::timeAsDouble();
        if (line.find("countdown: time up") != std::string::npos) ++played;
    });

    long warmHeap = 0, warmResident = 0;
    long seenPlayed = 0;
    const auto wallStart = std::chrono::steady_clock::now();
    eng::World& world = eng::World::Get();
    while (played < matches && !world.QuitRequested()) {
        world.Tick(soak::kDt, soak::kDt);
        finger.Step();
        const double now = eng::Time::timeAsDouble();
        if (now - lastProgress > kStallSeconds) {
            ++stalls;
            if (++stallsInARow > 5) {
                std::fprintf(stdout, "giving up: %ld stalls without a match between them\n", stallsInARow);
                break;
            }
            std::fprintf(stdout, "stall %ld: no progress for %.0f s at %.1f s after match %ld; last lines:\n", stalls,
                         kStallSeconds, now, played);
            for (const std::string& l : recent) std::fprintf(stdout, "    %s\n", l.c_str());
            lastProgress = now;
            LoadingScene::GotoScene("GameScene", "LoadingScene");
        }
        if (played != seenPlayed) {
            seenPlayed = played;
            stallsInARow = 0;
            if (played == kWarmMatches) {
                malloc_trim(0);
                warmHeap = HeapInUse();
                warmResident = ResidentBytes();
            }
            if (played % 100 == 0) {
                const double wall =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
                std::fprintf(stderr, "soak: %ld matches, %.0f s of game in %.0f s, heap %.1f MB, resident %.1f MB\n",
                             played, now, wall, HeapInUse() / 1048576.0, ResidentBytes() / 1048576.0);
            }
        }
    }
    MatchTranscript::RemoveSink(sink);
    malloc_trim(0);
    const long heap = HeapInUse(), resident = ResidentBytes();
    const long measured = played - kWarmMatches;
    std::printf("matches played: %ld\n", played);
    std::printf("stalls: %ld\n", stalls);
    std::printf("game time: %.0f s\n", eng::Time::timeAsDouble());
    if (measured > 0) {
        std::printf("memory growth per match (heap in use, matches %ld-%ld): %.1f bytes\n", kWarmMatches, played,
                    static_cast<double>(heap - warmHeap) / static_cast<double>(measured));
        std::printf("memory growth per match (resident set): %.1f bytes\n",
                    static_cast<double>(resident - warmResident) / static_cast<double>(measured));
    }
    std::printf("target: %ld matches, 0 stalls, under 1024 bytes a match\n", matches);
    world.Reset();
    std::error_code ec;
    std::filesystem::remove_all(dataDir, ec);
    return 0;
}
