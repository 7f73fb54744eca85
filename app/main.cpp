// mouldrush: parses the command line, picks the window or the headless host, and runs the loop.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>

#include "app/AutoplayHost.h"
#include "app/GameHost.h"
#include "platform/core/Engine.h"

int main(int argc, char** argv) {
    HostOptions o;
    CLI::App app{"Mould Rush: a three-way racing puzzle game. Drag the right parts into your mould faster than "
                 "the two opponents.",
                 "mouldrush"};
    app.add_flag("--headless", o.headless, "Run without a window (tests, demos, replays)");
    app.add_option("--seed", o.seed, "Seed all randomness (reproducible runs)");
    app.add_option("--autoplay", o.autoplayProfile,
                   "Let the computer play the player's table through the input path: expert (the default), "
                   "casual, novice, or key=value settings (see the README)")
        ->expected(0, 1);
    app.add_option("--input-script", o.inputScript, "Replay pointer and key events from a JSON input script");
    app.add_option("--record", o.recordFile, "Record this session's input to a JSON input script");
    auto* secs = app.add_option("--seconds", o.seconds, "Stop after this many seconds of game-loop time");
    auto* frames = app.add_option("--frames", o.frames, "Stop after this many frames");
    secs->excludes(frames);
    app.add_option("--screenshot-dir", o.screenshotDir, "Write screenshots of the guide, the match and the results here");
    app.add_option("--data-dir", o.dataDir, "Folder for stored settings and files (default: the user's data folder)");
    app.add_option("--width", o.width, "Window or frame width in pixels")->check(CLI::Range(64, 8192));
    app.add_option("--height", o.height, "Window or frame height in pixels")->check(CLI::Range(64, 8192));
    app.add_flag("--fullscreen", o.fullscreen, "Start in full screen (F11 toggles)");
    app.add_option("--scene", o.firstScene, "First scene to open (default: the launch scene)");
    app.add_option("--lang", o.language, "Language to report as the device's (English, Chinese)");
    app.add_flag("--quiet", o.quiet, "Print only warnings and errors of the log");
    bool version = false;
    app.add_flag("--version", version, "Print the version and exit");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    }
    if (version) {
        std::printf("mouldrush %s\n", eng::Application::version().c_str());
        return 0;
    }
    if (!ResolveAutoplay(app.count("--autoplay") > 0, o)) return 2;
    int code = RunGame(o);
    // Progress that could not be saved fails the run even when the game played to its end.
    if (code == 0 && eng::StoredSettings::LastSaveFailed()) {
        std::fprintf(stderr, "mouldrush: the last save failed; this run's progress was not saved\n");
        code = 3;
    }
    return code;
}
