// The match benchmarks' driver: a fresh world holding the real match scene, played frame by frame by the
// autoplay finger against the two opponents.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "framework/GameApplication.h"
#include "framework/LoadingScene.h"
#include "match/Autoplay.h"
#include "match/ConfigManager.h"
#include "match/GameManager.h"
#include "match/GameScene.h"
#include "match/LevelTemplate.h"
#include "platform/core/Engine.h"
#include "platform/input/Input.h"

namespace bench {

inline constexpr double kDt = 1.0 / 60.0;

/// A fresh world holding the match scene (no application object's scene change), levels of `seconds`,
/// stored settings in a temporary folder of its own.
inline void FreshMatch(int seconds, std::uint32_t seed) {
    using namespace eng;
    static const std::string dataDir = [] {
        std::string d = std::filesystem::temp_directory_path().string() + "/mr-match-bench";
        std::filesystem::create_directories(d);
        return d;
    }();
    Log::SetConsoleLevel(LogLevel::Error);
    Paths::SetDataDir(dataDir);
    Application::SetHeadless(true);
    RandomSeam::UseSeed(seed);
    World::Get().Reset();
    GameManager::ResetState();
    GameApplication::ResetState();
    LoadingScene::ResetState();
    GameApplication::StartupScene = "";
    StoredSettings::DeleteAll();
    Input::Install();
    Input::Reset();
    ConfigManager::Initialize();
    LevelTemplate::SetSerializeCsv("1%^%duck_a,tree_a,house_a,fish_a%^%" + std::to_string(seconds) + "%^%%^%0%^%");
    SceneManager::LoadScene("GameScene");
}

inline GameState State() {
    GameManager* gm = GameManager::Instance();
    return gm ? gm->curGameState : GameState::Papare;
}

/// One frame of the match and one of the finger.
inline void Frame(Autoplay& finger) {
    eng::World::Get().Tick(kDt, kDt);
    finger.Step();
}

/// Plays until the results are laid out (at most 200 s of frames); `perFrame` runs after each frame.
template <typename F>
int PlayToEnd(Autoplay& finger, F&& perFrame) {
    int frames = 0;
    while (State() != GameState::End && frames < 60 * 200) {
        Frame(finger);
        ++frames;
        perFrame();
    }
    return frames;
}
inline int PlayToEnd(Autoplay& finger) {
    return PlayToEnd(finger, [] {});
}

/// Plays through the guide into the race, then `seconds` more: heaps in, opponents under way.
inline void PlayIntoRace(Autoplay& finger, double seconds) {
    for (int f = 0; f < 60 * 30 && State() != GameState::Play; ++f) Frame(finger);
    for (int f = 0; f < static_cast<int>(seconds * 60); ++f) Frame(finger);
}

/// Drops the world and the loaded tables after a benchmark.
inline void TearDown() {
    eng::World::Get().Reset();
    ConfigManager::Unload();
}

}  // namespace bench
