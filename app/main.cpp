// mouldrush: parses the command line, picks the window or the headless host, and runs the loop.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <iostream>

#include "app/AutoplayHost.h"
#include "app/GameHost.h"
#include "platform/core/Engine.h"

namespace {
// Every refused command line ends the same way: one line on stderr and the usage-error exit code.
int Refuse(const std::string& what) {
    std::fprintf(stderr, "mouldrush: %s (see --help)\n", what.c_str());
    return 2;
}

// Takes its own copy, so the caller's string keeps its letters. The cast matters because tolower
// is undefined for negative values, which non-ASCII bytes have where char is signed.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Languages the string tables exist for, as --lang accepts them (any letter case), and the name handed on.
struct LanguageName {
    const char* accepted;
    const char* reported;
};
// Several accepted spellings may share one reported name: "chinesesimplified" goes on as
// "Chinese". The list in the error text below is separate and has to be kept in step by hand.
constexpr LanguageName kLanguages[] = {{"English", "English"}, {"Chinese", "Chinese"}, {"ChineseSimplified", "Chinese"}};
constexpr const char* kLanguagesListed = "English, Chinese";

// A scene is named as in the scene list (letters, digits, '_' and '-'); never a path.
bool IsSceneName(const std::string& s) {
    // The unsigned char parameter keeps isalnum defined for bytes above 127. A name such as
    // "../Menu" fails at its first dot.
    return !s.empty() && s.size() <= 64 && std::all_of(s.begin(), s.end(), [](unsigned char c) {
               return std::isalnum(c) || c == '_' || c == '-';
           });
}

// Returns the message for Refuse, or an empty string when the options are acceptable. The options
// are not const because an accepted language is rewritten to its reported name.
std::string CheckOptions(HostOptions& o) {
    // Infinity and NaN are refused too: no elapsed time compares as reaching a NaN limit, so the
    // host loops would never stop on it.
    if (o.seconds && !(std::isfinite(*o.seconds) && *o.seconds > 0))
        return "--seconds must be a finite number of seconds above 0, not " + std::to_string(*o.seconds);
    // The host loops read a negative maximum as no frame limit, so -1 must not get through.
    if (o.frames && *o.frames <= 0) return "--frames must be a count above 0, not " + std::to_string(*o.frames);
    if (!o.firstScene.empty() && !IsSceneName(o.firstScene))
        return "--scene takes a scene name (letters, digits, '_', '-'), not \"" + o.firstScene + "\"";
    if (!o.language.empty()) {
        for (const LanguageName& l : kLanguages) {
            if (Lower(o.language) == Lower(l.accepted)) {
                o.language = l.reported;
                // A match ends all checking, so a new check belongs above the language block.
                return "";
            }
        }
        return "--lang: unknown language \"" + o.language + "\" (accepted: " + kLanguagesListed + ")";
    }
    return "";
}
}  // namespace

int main(int argc, char** argv) {
    HostOptions o;
    CLI::App app{"Mould Rush: a three-way racing puzzle game. Drag the right parts into your mould faster than "
                 "the two opponents.",
                 "mouldrush"};
    app.add_flag("--headless", o.headless, "Run without a window (tests, demos, replays)");
    app.add_option("--seed", o.seed, "Seed all randomness (reproducible runs)");
    // The value is optional: a bare --autoplay leaves the profile empty, which stands for the
    // expert.
    app.add_option("--autoplay", o.autoplayProfile,
                   "Let the computer play the player's table through the input path: expert (the default), "
                   "casual, novice, or key=value settings (see the README)")
        ->expected(0, 1);
    app.add_option("--input-script", o.inputScript, "Replay pointer and key events from a JSON input script");
    app.add_option("--record", o.recordFile, "Record this session's input to a JSON input script");
    auto* secs = app.add_option("--seconds", o.seconds, "Stop after this many seconds of game-loop time (above 0)");
    auto* frames = app.add_option("--frames", o.frames, "Stop after this many frames (above 0)");
    // Giving both limits is a parse error, so the run ends with code 2.
    secs->excludes(frames);
    app.add_option("--screenshot-dir", o.screenshotDir, "Write screenshots of the guide, the match and the results here");
    app.add_option("--data-dir", o.dataDir, "Folder for stored settings and files (default: the user's data folder)");
    auto* width = app.add_option("--width", o.width, "Window or frame width in pixels")->check(CLI::Range(64, 8192));
    auto* height = app.add_option("--height", o.height, "Window or frame height in pixels")->check(CLI::Range(64, 8192));
    app.add_flag("--fullscreen", o.fullscreen, "Start in full screen (F11 toggles)");
    app.add_option("--scene", o.firstScene, "First scene to open, by name (default: the launch scene)");
    app.add_option("--lang", o.language, "Language of the texts: English or Chinese (default: from LC_ALL, LC_MESSAGES, LANG)");
    app.add_flag("--quiet", o.quiet, "Print only warnings and errors of the log");
    app.add_flag("--verbose", o.verbose, "Add debug lines to the log (terminal and log file)");
    bool noVsync = false;
    app.add_flag("--no-vsync", noVsync, "Do not wait for the display's refresh (measurements; the frame cap stays)");
    bool version = false;
    app.add_flag("--version", version, "Print the version and exit");
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        // The help exceptions derive from ParseError, so they must be caught before it or help
        // could be treated like an error.
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) return app.exit(e);
        // Replaces the library's own error codes with 2, the code for every refused command line.
        return Refuse(e.what());
    }
    // Comes after parsing but before the value checks: "--version --frames 0" prints the version
    // and returns 0.
    if (version) {
        std::printf("mouldrush %s\n", eng::Application::version().c_str());
        return 0;
    }
    if (const std::string bad = CheckOptions(o); !bad.empty()) return Refuse(bad);
    // The count tells a bare --autoplay from none, as the profile is empty in both cases. The
    // callee prints its own error line, so Refuse is not used.
    if (!ResolveAutoplay(app.count("--autoplay") > 0, o)) return 2;
    o.vsync = !noVsync;
    // One side is enough: "--width 800" alone opens 800 x 960, with the default height and not the
    // remembered one.
    o.sizeGiven = width->count() > 0 || height->count() > 0;
    o.fullscreenGiven = o.fullscreen;
    // The hosts save settings as they finish, so the save result is asked for only after this
    // returns.
    int code = RunGame(o);
    // Progress that could not be saved fails the run even when the game played to its end.
    if (code == 0 && eng::StoredSettings::LastSaveFailed()) {
        std::fprintf(stderr, "mouldrush: the last save failed; this run's progress was not saved\n");
        code = 3;
    }
    return code;
}
