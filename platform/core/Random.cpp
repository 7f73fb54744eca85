// Seed sources: OS entropy by default, a deterministic stream when seeded.
#include "platform/core/Random.h"

#include <mutex>

namespace eng {
namespace {
// Keeps two separate generators: a mutex-guarded source of seeds, either the OS device or a seeded
// stream, and a general stream that ranges are drawn from.
struct SeamState {
    std::mutex mutex;
    bool seeded = false;
    std::mt19937 stream;
    std::random_device device;
};
SeamState& S() {
    static SeamState s;
    return s;
}
std::mt19937& GeneralStream() {
    static std::mt19937 g(12345);
    return g;
}
}  // namespace

std::uint32_t RandomSeam::NextSeed() {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    if (s.seeded) return s.stream();
    return s.device();
}

void RandomSeam::UseSeed(std::uint32_t seed) {
    auto& s = S();
    {
        std::lock_guard lock(s.mutex);
        s.seeded = true;
        s.stream.seed(seed);
    }
    // The seed is altered so that the general stream does not repeat the numbers NextSeed hands
    // out.
    Random::InitState(seed ^ 0x9e3779b9u);
}

void RandomSeam::UseSystemEntropy() {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    s.seeded = false;
}

bool RandomSeam::IsSeeded() {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    return s.seeded;
}

int Random::Range(int lo, int hi) {
    if (hi <= lo) return lo;
    // The distribution includes both ends, hence hi - 1: Range(0, 3) gives 0, 1 or 2. The test
    // above also keeps hi - 1 from overflowing at the lowest int.
    std::uniform_int_distribution<int> d(lo, hi - 1);
    return d(GeneralStream());
}

float Random::Range(float lo, float hi) {
    if (hi <= lo) return lo;
    std::uniform_real_distribution<float> d(lo, hi);
    return d(GeneralStream());
}

float Random::value() { return Range(0.0f, 1.0f); }
void Random::InitState(std::uint32_t seed) { GeneralStream().seed(seed); }
std::mt19937& Random::Engine() { return GeneralStream(); }

}  // namespace eng
