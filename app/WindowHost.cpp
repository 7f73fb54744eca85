// The windowed host loop: opens the window, runs frames on real time, draws and presents each one.
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>
#include <set>
#include <thread>

#include "app/GameHost.h"
#include "platform/core/Engine.h"
#include "platform/render/Capture.h"
#include "platform/render/Renderer.h"
#include "platform/render/Window.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

using namespace eng;

namespace {

// ---------------------------------------------------------------- remembered window geometry

constexpr int kMinSide = 64, kMaxSide = 8192;

// A stored whole number, or nothing (absent, or stored as another kind: then with a warning).
std::optional<int> StoredWindowInt(const std::string& key) {
    if (!StoredSettings::HasKey(key)) return std::nullopt;
    const int a = StoredSettings::GetInt(key, INT_MIN), b = StoredSettings::GetInt(key, INT_MAX);
    if (a != b) {
        Log::Warning("Window: the stored " + key + " is not a whole number, ignored");
        return std::nullopt;
    }
    return a;
}

// The command line wins over what was stored; what was stored wins over the defaults.
void RestoreGeometry(const HostOptions& o, WindowOptions& wo) {
    const auto w = StoredWindowInt("WindowWidth"), h = StoredWindowInt("WindowHeight");
    if (!o.sizeGiven && w && h) {
        if (*w >= kMinSide && *w <= kMaxSide && *h >= kMinSide && *h <= kMaxSide) {
            wo.width = *w;
            wo.height = *h;
        } else {
            Log::Warning("Window: the stored size " + std::to_string(*w) + " x " + std::to_string(*h) +
                         " is out of range (" + std::to_string(kMinSide) + " to " + std::to_string(kMaxSide) + "), ignored");
        }
    }
    const auto x = StoredWindowInt("WindowX"), y = StoredWindowInt("WindowY");
    if (x && y) {
        wo.positioned = true;  // the window checks it against the displays it finds
        wo.x = *x;
        wo.y = *y;
    }
    if (const auto full = StoredWindowInt("WindowFullScreen"); full && !o.fullscreenGiven) {
        if (*full == 0 || *full == 1) wo.fullscreen = *full == 1;
        else Log::Warning("Window: the stored WindowFullScreen " + std::to_string(*full) + " is neither 0 nor 1, ignored");
    }
}

void StoreGeometry(const Window& window) {
    const WindowGeometry g = window.windowedGeometry();
    if (g.width < kMinSide || g.height < kMinSide) return;
    StoredSettings::SetInt("WindowX", g.x);
    StoredSettings::SetInt("WindowY", g.y);
    StoredSettings::SetInt("WindowWidth", g.width);
    StoredSettings::SetInt("WindowHeight", g.height);
    StoredSettings::SetInt("WindowFullScreen", window.fullScreen() ? 1 : 0);
}

// ---------------------------------------------------------------- F12 screenshots

// "<data dir>/screenshots/mouldrush-YYYYMMDD-HHMMSS.png", with "-2", "-3", ... when the second is taken.
std::string NextScreenshotPath() {
    static std::set<std::string> reserved;  // shots asked for and not yet on disk count as taken
    const std::string dir = Paths::persistentDataPath() + "/screenshots";
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    const std::string base = dir + "/mouldrush-" + stamp;
    std::string path = base + ".png";
    std::error_code ec;
    for (int k = 2; reserved.count(path) || std::filesystem::exists(path, ec); ++k) path = base + "-" + std::to_string(k) + ".png";
    reserved.insert(path);
    return path;
}

// A short note at the bottom of the window, over everything, gone after two seconds.
void ShowNote(const std::string& message) {
    GameObject* root = RectTransform::CreateUIObject("ScreenshotNote");
    auto* canvas = root->AddComponent<Canvas>();
    canvas->SetSortingOrder(32000);
    root->AddComponent<CanvasScaler>();
    GameObject* bar = RectTransform::CreateUIObject("Bar", root->transform());
    auto* bt = RectTransform::Of(bar);
    bt->SetAnchorMin({0.0f, 0.0f});
    bt->SetAnchorMax({1.0f, 0.0f});
    bt->SetPivot({0.5f, 0.0f});
    bt->SetSizeDelta({0.0f, 110.0f});
    bt->SetAnchoredPosition({0.0f, 0.0f});
    bar->AddComponent<Image>()->SetColor({0.08f, 0.1f, 0.14f, 0.8f});
    GameObject* label = RectTransform::CreateUIObject("Text", bar->transform());
    auto* lt = RectTransform::Of(label);
    lt->SetAnchorMin({0.0f, 0.0f});
    lt->SetAnchorMax({1.0f, 1.0f});
    lt->SetSizeDelta({-40.0f, 0.0f});
    auto* text = label->AddComponent<Text>();
    text->SetText(message);
    text->SetFontSize(36);
    text->SetAlignment(TextAnchor::MiddleCenter);
    text->SetColor({1, 1, 1, 1});
    Object::Destroy(root, 2.0f);
}

void TakeScreenshot() {
    const std::string path = NextScreenshotPath();
    Capture::NextFrameToFile(path, [path](bool ok) {
        if (ok) {
            Log::Info("Screenshot: " + path);
            ShowNote("Screenshot saved: " + std::filesystem::path(path).filename().string());
        } else {
            Log::Warning("Screenshot: could not be written to " + path);
            ShowNote("Screenshot could not be saved");
        }
    });
}

using Clock = std::chrono::steady_clock;
// Close to the start of the process: static initialisers of the program run before main.
const Clock::time_point kProcessStart = Clock::now();

std::optional<int> RunWindowed(const HostOptions& o) {
    Window window;
    WindowOptions wo;
    wo.width = o.width;
    wo.height = o.height;
    wo.fullscreen = o.fullscreen;
    wo.vsync = o.vsync;
    wo.iconFile = Paths::assetsPath() + "/Icons/mouldrush-128.png";
    RestoreGeometry(o, wo);
    if (!window.Open(wo)) return std::nullopt;
    window.onScreenshotKey = &TakeScreenshot;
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
    StoreGeometry(window);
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
