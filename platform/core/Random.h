// The randomness seam: where seeds come from, and the engine's own stream.
#pragma once

#include <cstdint>
#include <optional>
#include <random>

namespace eng {

/// Seeds are cryptographically strong (from the OS) by default. `UseSeed(n)` (--seed N, tests) replaces
/// the source with a deterministic stream, so a seed plus an input script reproduces a match exactly.
class RandomSeam {
public:
    /// A fresh seed from the current source.
    static std::uint32_t NextSeed();
    static void UseSeed(std::uint32_t seed);
    static void UseSystemEntropy();
    static bool IsSeeded();
};

/// The engine's general stream (Random.Range and friends), seeded from the seam at reset.
class Random {
public:
    /// Integer in [minInclusive, maxExclusive); returns minInclusive when the range is empty.
    static int Range(int minInclusive, int maxExclusive);
    /// Float in [minInclusive, maxInclusive].
    static float Range(float minInclusive, float maxInclusive);
    /// Float in [0, 1].
    static float value();
    static void InitState(std::uint32_t seed);
    static std::mt19937& Engine();
};

}  // namespace eng
