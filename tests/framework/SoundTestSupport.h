// Fixture of the sound-player tests: fresh player state, an application object with both players, test clips.
#pragma once

#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "TestWorld.h"
#include "framework/SampleSound2D.h"
#include "framework/Sound2D.h"
#include "framework/Sound2DKey2AudioProxy.h"
#include "framework/Sound3D.h"
#include "framework/SoundPlayers.h"
#include "platform/audio/Audio.h"

namespace soundtest {

/// Writes a mono 16-bit 22050 Hz sine of `seconds` to `file`.
inline bool WriteTone(const std::string& file, double seconds) {
    SF_INFO info{};
    info.channels = 1;
    info.samplerate = 22050;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    std::vector<short> s(static_cast<size_t>(seconds * 22050));
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<short>(8000 * std::sin(i * 0.125));
    SNDFILE* f = sf_open(file.c_str(), SFM_WRITE, &info);
    if (!f) return false;
    bool ok = sf_writef_short(f, s.data(), static_cast<sf_count_t>(s.size())) == static_cast<sf_count_t>(s.size());
    sf_close(f);
    return ok;
}

/// Clips "Sounds/Short" (0.2 s), "Sounds/Long" (1 s) and "Sounds/Music" (2 s) in a private asset folder, and
/// the application object "__zebapplication__" with Sound2D and Sound3D, kept across scene loads.
class SoundTest : public test::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        ResetSound();
        assets = test::MakeTempDir("mr-sound-assets");
        std::filesystem::create_directories(assets + "/Resources/Sounds");
        ASSERT_TRUE(WriteTone(assets + "/Resources/Sounds/Short.wav", 0.2));
        ASSERT_TRUE(WriteTone(assets + "/Resources/Sounds/Long.wav", 1.0));
        ASSERT_TRUE(WriteTone(assets + "/Resources/Sounds/Music.wav", 2.0));
        eng::Paths::SetAssetsDir(assets);
        // Opened up front, so that its one info line never lands in a test's log capture.
        eng::AudioSystem::Get().OpenDevice();
        app = eng::GameObject::Create("__zebapplication__");
        SoundPlayers::AttachTo(*app);
        eng::SceneManager::DontDestroyOnLoad(app);
    }
    void TearDown() override {
        WorldTest::TearDown();
        ResetSound();
        eng::Paths::SetAssetsDir("");
        std::error_code ec;
        std::filesystem::remove_all(assets, ec);
    }
    static void ResetSound() {
        Sound2D::ResetState();
        Sound3D::ResetState();
        SampleSound2D::ResetState();
        Sound2DKey2AudioProxy::SetSoundTable(nullptr);
    }
    /// Audio sources on the application object (the background's included once it exists).
    int SourcesOnApp() const { return static_cast<int>(app->GetComponents<eng::AudioSource>().size()); }

    std::string assets;
    eng::GameObject* app = nullptr;
};

}  // namespace soundtest
