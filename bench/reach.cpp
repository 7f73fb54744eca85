// Reach check: many seeded headless guides and matches, each in its own process (at most --jobs at once),
// counting loose parts that lie still where the player cannot reach them (out of the camera's picture, or
// off their table) and stalls (a table that needs parts and takes none for 30 s of game time), and of those
// the ones that never ended before the run did. Not a test: run it by hand; the target is 0 and 0.
//
//   bench_reach [--guides N] [--matches N] [--jobs J] [--first-seed S] [--profile NAME]
//               (defaults: 2000, 500, 5, 1, casual)
//
// Run i uses seed n = S + i, window shape n mod 5 (540x960, 1080x1920, 960x540, 1920x1080, 800x800) and stored
// level 1 + (7 n mod 26), so one finding is rerun alone with --first-seed n. Matches come first, then the
// guide-only runs (the guide and the 3 s after it).
// Every finding is printed with its seed; a run whose process dies is counted and reported.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "soak_runner.h"

namespace {

struct Options {
    long guides = 2000, matches = 500, jobs = 5, firstSeed = 1;
    std::string profile = "casual";
};

struct Result {
    int stalls = 0, outOfView = 0, offTable = 0, locked = 0;
    bool finished = false;
    std::vector<std::string> notes;
};

/// One run in this (child) process; its findings go to `path`.
int RunOne(const Options& o, long index, const std::string& path) {
    const bool match = index < o.matches;
    const auto seed = static_cast<std::uint32_t>(o.firstSeed + index);
    const soak::Shape shape = soak::kShapes[seed % 5];
    const int level = 1 + static_cast<int>((7 * seed) % 26);
    const std::string dataDir = soak::TempDir("mr-reach");
    const std::string name = std::string(match ? "match" : "guide") + " seed " + std::to_string(seed) + " " +
                             std::to_string(shape.width) + "x" + std::to_string(shape.height) + " level " +
                             std::to_string(level);
    soak::Boot(seed, shape, level, dataDir);
    auto profile = AutoplayProfile::Named(o.profile);
    Autoplay finger(*profile, seed);
    soak::TableWatch watch(30.0);
    eng::World& world = eng::World::Get();
    bool finished = false;
    bool sawGuide = false;
    const double limit = match ? 400.0 : 120.0;
    while (eng::Time::timeAsDouble() < limit && !world.QuitRequested()) {
        world.Tick(soak::kDt, soak::kDt);
        finger.Step();
        GameScene* scene = eng::FindObjectOfType<GameScene>();
        watch.Step(scene, name);
        GameManager* gm = eng::FindObjectOfType<GameManager>();
        if (!scene || !gm) continue;
        sawGuide = true;
        if ((!match && gm->curGameState == GameState::Play) || (match && gm->curGameState == GameState::End)) {
            finished = true;
            break;
        }
    }
    if (!finished)
        watch.notes.push_back(name + ": did not finish within " + std::to_string(static_cast<int>(limit)) + " s" +
                              (sawGuide ? "" : " (no match scene)"));
    std::ofstream out(path);
    out << watch.stalls << " " << watch.outOfView << " " << watch.offTable << " " << (finished ? 1 : 0) << " "
        << watch.Locked() << "\n";
    for (const std::string& n : watch.notes) out << n << "\n";
    out.close();
    world.Reset();
    std::error_code ec;
    std::filesystem::remove_all(dataDir, ec);
    return 0;
}

Result Read(const std::string& path) {
    Result r;
    std::ifstream in(path);
    int fin = 0;
    if (!(in >> r.stalls >> r.outOfView >> r.offTable >> fin >> r.locked)) {
        r.notes.push_back("(no result written)");
        return r;
    }
    r.finished = fin == 1;
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line))
        if (!line.empty()) r.notes.push_back(line);
    return r;
}

bool ParseArgs(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) return false;
        const std::string v = argv[++i];
        if (a == "--profile") {
            if (!AutoplayProfile::Named(v)) return false;
            o.profile = v;
            continue;
        }
        char* end = nullptr;
        const long n = std::strtol(v.c_str(), &end, 10);
        if (!end || *end != 0 || n < 0) return false;
        if (a == "--guides") o.guides = n;
        else if (a == "--matches") o.matches = n;
        else if (a == "--jobs" && n >= 1) o.jobs = n;
        else if (a == "--first-seed") o.firstSeed = n;
        else return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!ParseArgs(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: bench_reach [--guides N] [--matches N] [--jobs J>=1] [--first-seed S] "
                     "[--profile expert|casual|novice]\n");
        return 2;
    }
    const long total = o.guides + o.matches;
    const std::string dir = soak::TempDir("mr-reach-results");
    std::map<pid_t, long> running;
    long next = 0, done = 0, crashed = 0, unfinished = 0;
    Result sum[2];  // [0] matches, [1] guides
    std::vector<std::string> notes;
    const auto start = std::chrono::steady_clock::now();
    auto path = [&](long i) { return dir + "/run-" + std::to_string(i) + ".txt"; };

    while (done < total) {
        while (next < total && static_cast<long>(running.size()) < o.jobs) {
            std::fflush(nullptr);
            const pid_t pid = fork();
            if (pid == 0) _exit(RunOne(o, next, path(next)));
            if (pid < 0) {
                std::perror("bench_reach: fork");
                return 1;
            }
            running[pid] = next++;
        }
        int status = 0;
        const pid_t pid = wait(&status);
        if (pid < 0) break;
        auto it = running.find(pid);
        if (it == running.end()) continue;
        const long i = it->second;
        running.erase(it);
        ++done;
        Result r = Read(path(i));
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            ++crashed;
            notes.push_back("run " + std::to_string(i) + " (seed " + std::to_string(o.firstSeed + i) +
                            "): the process died (status " + std::to_string(status) + ")");
        }
        Result& s = sum[i < o.matches ? 0 : 1];
        s.stalls += r.stalls;
        s.outOfView += r.outOfView;
        s.offTable += r.offTable;
        s.locked += r.locked;
        unfinished += !r.finished;
        for (auto& n : r.notes) notes.push_back(n);
        std::remove(path(i).c_str());
        if (done % 100 == 0 || done == total) {
            const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::fprintf(stderr, "bench_reach: %ld/%ld runs in %.0f s\n", done, total, wall);
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    for (const std::string& n : notes) std::printf("  %s\n", n.c_str());
    std::printf("profile %s, seeds %ld-%ld, %ld jobs\n", o.profile.c_str(), o.firstSeed, o.firstSeed + total - 1, o.jobs);
    std::printf("matches: %ld, parts at rest out of view: %d, off their table: %d, stalls: %d (never ended: %d)\n",
                o.matches, sum[0].outOfView, sum[0].offTable, sum[0].stalls, sum[0].locked);
    std::printf("guides:  %ld, parts at rest out of view: %d, off their table: %d, stalls: %d (never ended: %d)\n",
                o.guides, sum[1].outOfView, sum[1].offTable, sum[1].stalls, sum[1].locked);
    std::printf("runs not finished: %ld, processes died: %ld\n", unfinished, crashed);
    std::printf("target: 0 parts out of reach, 0 stalls\n");
    return 0;
}
