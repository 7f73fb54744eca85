// Host loop: engine set-up from the options, the first scene, and the headless frame loop.
#include "app/GameHost.h"

#include <cstdio>
#include <filesystem>

#include "platform/audio/AudioSystem.h"
#include "platform/core/Engine.h"
#include "platform/input/Input.h"
#include "platform/input/InputScript.h"
#include "platform/render/Capture.h"

using namespace eng;

HostHooks& Hooks() {
    static HostHooks h;
    return h;
}

namespace {
// The first scene holds the application object; without game content an empty scene stands in.
std::string FirstScene(const HostOptions& o) {
    if (!o.firstScene.empty()) return o.firstScene;
    for (const char* s : {"Launch", "GameScene"})
        if (SceneManager::SceneExists(s)) return s;
    SceneManager::RegisterScene("Empty", [] {});
    return "Empty";
}

std::string Absolute(const std::string& path) {
    std::error_code ec;
    const auto abs = std::filesystem::absolute(path, ec);
    return ec ? path : abs.lexically_normal().string();
}

// The run's log file lives in "<data dir>/logs"; an unwritable data folder means settings in memory and the
// terminal log only, said once.
void StartLogging(const HostOptions& o) {
    if (o.verbose) {
        Log::SetDebugEnabled(true);
        if (!o.quiet) Log::SetConsoleLevel(LogLevel::Debug);
    }
    const std::string data = Paths::persistentDataPath();
    std::string why;
    if (!Paths::CanWrite(data, &why)) {
        Log::Warning("Settings: the data folder " + data + " cannot be written (" + why +
                     "); settings and progress are kept in memory for this run only, the log goes to the terminal");
        return;
    }
    Log::OpenFile(data + "/logs");
}

struct LogFileCloser {
    ~LogFileCloser() { Log::CloseFile(); }
};
}  // namespace

int RunGame(const HostOptions& o) {
    if (o.quiet) Log::SetConsoleLevel(LogLevel::Warning);
    if (!o.dataDir.empty()) Paths::SetDataDir(o.dataDir);
    StartLogging(o);
    LogFileCloser closeLogAtEnd;
    if (!Paths::assetsPresent()) {
        Log::Error("Assets: no game assets in " + Absolute(Paths::assetsPath()) +
                   " (the folder is missing or empty); set MOULDRUSH_ASSETS to the game's assets folder");
        return 1;
    }
    if (!o.firstScene.empty() && !SceneManager::SceneExists(o.firstScene)) {
        std::fprintf(stderr, "mouldrush: --scene: no scene named \"%s\" in %s/Scenes\n", o.firstScene.c_str(),
                     Absolute(Paths::assetsPath()).c_str());
        return 2;
    }
    if (!o.language.empty()) Application::SetSystemLanguage(o.language);
    Log::Info("Mould Rush " + Application::version() + ": data in " + Paths::persistentDataPath() + ", assets in " +
              Absolute(Paths::assetsPath()));
    Log::Debug("Host: log file " + (Log::filePath().empty() ? std::string("none") : Log::filePath()) + ", language " +
               Application::systemLanguage() + (o.headless ? ", headless" : ", windowed"));
    if (o.seed) RandomSeam::UseSeed(*o.seed);
    Application::SetHeadless(o.headless);
    // Asked for headless (not a window that could not open): tools and tests, silent unless sound is asked for.
    AudioSystem::Get().SetSilentUnlessAsked(o.headless);
    Screen::SetSize(o.width, o.height);
    Screen::SetFullScreen(o.fullscreen);
    Screenshots::SetDirectory(o.screenshotDir);  // headless runs draw the frames captured there
    World& world = World::Get();
    world.Reset();
    Input::Install();

    // Replay and recording ride on the input layer, whichever host feeds it.
    InputScriptPlayer player;
    if (!o.inputScript.empty()) {
        if (!player.Load(o.inputScript)) return 2;
        player.Start();
    }
    InputRecorder recorder;
    if (!o.recordFile.empty()) recorder.Start();
    auto saveRecording = [&] {
        if (!o.recordFile.empty() && !recorder.Save(o.recordFile))
            Log::Error("Host: could not write the input recording to " + o.recordFile);
    };

    SceneManager::LoadScene(FirstScene(o));

    if (!o.headless && Hooks().runWindowed) {
        if (auto rc = Hooks().runWindowed(o)) {
            saveRecording();
            world.Reset();  // tear the scenes down, so routines and objects end before the process does
            return *rc;
        }
        Log::Warning("Host: no window could be opened, running headless");
    }
    Application::SetHeadless(true);
    if (Hooks().beforeFirstFrame) Hooks().beforeFirstFrame(o);

    // Headless: a fixed frame time, so that a seed and an input script reproduce a run exactly.
    const double dt = 1.0 / 60.0;
    const double maxSeconds = o.seconds ? *o.seconds : (o.frames ? 1e12 : 600.0);
    const long maxFrames = o.frames ? *o.frames : -1;
    long frame = 0;
    while (!world.QuitRequested()) {
        if (maxFrames >= 0 && frame >= maxFrames) break;
        if (Time::unscaledTimeAsDouble() >= maxSeconds - 1e-9) break;
        world.Tick(dt, dt);
        if (Hooks().afterFrame) Hooks().afterFrame(o);
        ++frame;
    }
    world.SendApplicationQuit();
    saveRecording();
    StoredSettings::Save();
    std::printf("mouldrush: stopped after %ld frames (%.2f s)\n", frame, Time::unscaledTimeAsDouble());
    std::fflush(stdout);
    world.Reset();  // tear the scenes down, so routines and objects end before the process does
    return 0;
}
