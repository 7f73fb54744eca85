// The host loop: sets the engine up from the command line and runs frames headless or in a window.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

struct HostOptions {
    bool headless = false;
    std::optional<std::uint32_t> seed;
    bool autoplay = false;
    std::string autoplayProfile;  ///< the --autoplay value: a profile name or settings (empty: expert)
    std::string inputScript;
    std::string recordFile;
    std::optional<double> seconds;
    std::optional<long> frames;
    std::string screenshotDir;
    std::string dataDir;
    int width = 540;
    int height = 960;
    bool fullscreen = false;
    std::string firstScene;
    std::string language;
    bool quiet = false;
    bool verbose = false;
    bool vsync = true;
    bool sizeGiven = false;        ///< --width/--height given: they win over the remembered window size
    bool fullscreenGiven = false;  ///< --fullscreen given: wins over the remembered full-screen state
};

/// Runs the game to the end (window closed, quit requested, or the frame/time bound); returns the exit code.
int RunGame(const HostOptions& options);

/// Hooks that other parts of the program install before RunGame (kept here so the host knows nothing of
/// the game's classes): the windowed loop, autoplay, and screenshots.
struct HostHooks {
    /// Runs the windowed loop; returns the exit code, or nullopt if no window could be opened.
    std::function<std::optional<int>(const HostOptions&)> runWindowed;
    /// Called once a frame in headless runs after the world's frame (autoplay driver, screenshots).
    std::function<void(const HostOptions&)> afterFrame;
    /// Called once before the first frame.
    std::function<void(const HostOptions&)> beforeFirstFrame;
};
HostHooks& Hooks();
