// The windowed host loop: opens the window, runs frames on real time, draws and presents each one.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "app/GameHost.h"
#include "platform/core/Engine.h"
#include "platform/render/Capture.h"
#include "platform/render/Renderer.h"
#include "platform/render/Window.h"

using namespace eng;

namespace {

using Clock = std::chrono::steady_clock;
// Close to the start of the process: static initialisers of the program run before main.
const Clock::time_point kProcessStart = Clock::now();

std::optional<int> RunWindowed(const HostOptions& o) {
    Window window;
    WindowOptions wo;
    wo.width = o.width;
    wo.height = o.height;
    wo.fullscreen = o.fullscreen;
    if (!window.Open(wo)) return std::nullopt;
    Application::SetHeadless(false);
    Renderer::SetDrawEveryFrame(true);
    if (!o.screenshotDir.empty()) Screenshots::SetDirectory(o.screenshotDir);
    World& world = World::Get();
    if (Hooks().beforeFirstFrame) Hooks().beforeFirstFrame(o);

    const double maxSeconds = o.seconds ? *o.seconds : 1e12;
    const long maxFrames = o.frames ? *o.frames : -1;
    long frame = 0;
    const Clock::time_point loopStart = Clock::now();
    Clock::time_point last = loopStart;
    Clock::time_point nextDue = last;
    while (!world.QuitRequested()) {
        if (maxFrames >= 0 && frame >= maxFrames) break;
        if (Time::unscaledTimeAsDouble() >= maxSeconds - 1e-9) break;
        if (!window.PumpEvents()) break;
        const Clock::time_point now = Clock::now();
        const double real = std::chrono::duration<double>(now - last).count();
        last = now;
        // Game time follows the clock, but a stall (a drag of the window, a breakpoint) is not replayed
        // as one huge step.
        // Replaying a script steps a fixed 1/60 s, so the replay is the recorded session frame for frame.
        const bool fixedStep = !o.inputScript.empty();
        const double dt = (frame == 0 || fixedStep) ? 1.0 / 60.0 : std::clamp(real, 0.0, 0.1);
        world.Tick(dt, frame == 0 ? dt : real);
        if (Hooks().afterFrame) Hooks().afterFrame(o);
        window.Present();
        if (frame == 0)
            Log::Info("Window: first frame shown " +
                      std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - kProcessStart).count()) +
                      " ms after start");
        ++frame;
        // Keep to the target frame rate when swaps do not wait for the display (no vsync, Xvfb).
        const int fps = Application::targetFrameRate() > 0 ? Application::targetFrameRate() : 60;
        const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps));
        nextDue += period;
        const Clock::time_point after = Clock::now();
        if (nextDue > after) {
            if (!window.vsyncActive() || nextDue - after > period / 4) std::this_thread::sleep_until(nextDue);
        } else if (after - nextDue > period * 4) {
            nextDue = after;  // far behind: do not try to catch up
        }
    }
    world.SendApplicationQuit();
    StoredSettings::Save();
    window.Close();
    const double wall = std::chrono::duration<double>(Clock::now() - loopStart).count();
    std::printf("mouldrush: window closed after %ld frames (%.2f s, %.1f frames a second)\n", frame,
                Time::unscaledTimeAsDouble(), wall > 0 ? frame / wall : 0.0);
    std::fflush(stdout);
    return 0;
}

}  // namespace

/// Installs the windowed loop into the host (also done by this file's static initialiser).
void InstallWindowHost() { Hooks().runWindowed = &RunWindowed; }

namespace {
const bool kWindowHostInstalled = (InstallWindowHost(), true);
}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// The system's D-Bus library, which SDL's video uses, keeps a read buffer to the end of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
#endif
