// Frame time, unscaled time, real time since start-up and the time scale.
#pragma once

#include <cstdint>

namespace eng {

/// Read-only for game code except the time scale; the frame loop advances it.
class Time {
public:
    /// Seconds of game time of this frame (unscaled delta times the time scale).
    static float deltaTime();
    static float unscaledDeltaTime();
    /// Seconds of game time since start-up.
    static float time();
    static double timeAsDouble();
    static float unscaledTime();
    static double unscaledTimeAsDouble();
    /// Seconds of real time since start-up. Headless runs with a fixed frame time advance it by that
    /// frame time, so that runs are reproducible.
    static float realtimeSinceStartup();
    static float timeScale();
    /// Negative values are clamped to 0.
    static void SetTimeScale(float scale);
    static std::int64_t frameCount();
    /// The fixed physics step, 1/60 s.
    static float fixedDeltaTime() { return 1.0f / 60.0f; }

    // Engine side.
    static void Reset();
    static void Advance(double unscaledDelta, double realDelta);
};

}  // namespace eng
