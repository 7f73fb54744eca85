// Game, unscaled and real clocks, advanced once a frame by the world.
#include "platform/core/Time.h"

#include <algorithm>

namespace eng {
namespace {
struct Clock {
    double unscaled = 0, game = 0, real = 0;
    float dt = 0, udt = 0;
    float scale = 1;
    std::int64_t frames = 0;
};
Clock& C() {
    static Clock c;
    return c;
}
}  // namespace

float Time::deltaTime() { return C().dt; }
float Time::unscaledDeltaTime() { return C().udt; }
float Time::time() { return static_cast<float>(C().game); }
double Time::timeAsDouble() { return C().game; }
float Time::unscaledTime() { return static_cast<float>(C().unscaled); }
double Time::unscaledTimeAsDouble() { return C().unscaled; }
float Time::realtimeSinceStartup() { return static_cast<float>(C().real); }
float Time::timeScale() { return C().scale; }
void Time::SetTimeScale(float s) { C().scale = std::max(0.0f, s); }
std::int64_t Time::frameCount() { return C().frames; }

void Time::Reset() { C() = Clock{}; }

void Time::Advance(double unscaledDelta, double realDelta) {
    Clock& c = C();
    // A long stall (debugger, window drag) must not make the game jump: cap one frame at 1/3 s.
    double u = std::clamp(unscaledDelta, 0.0, 1.0 / 3.0);
    c.udt = static_cast<float>(u);
    c.dt = static_cast<float>(u * c.scale);
    c.unscaled += u;
    c.game += u * c.scale;
    c.real += std::max(0.0, realDelta);
    ++c.frames;
}

}  // namespace eng
