// Real output: sound rendered through OpenAL Soft's wave-file backend and measured, and the no-device path.
//
// OpenAL Soft reads its configuration (ALSOFT_CONF, ALSOFT_DRIVERS) once per process, so each case runs
// its device part in a fresh child process: this binary started again with only an AudioChild case and
// MR_AUDIO_CHILD set. The parent checks the child's exit status and what it wrote.
#include <chrono>
#include <filesystem>
#include <thread>

#include "AudioTestSupport.h"
#include "TestWorld.h"
#include "platform/audio/Audio.h"

using namespace eng;
namespace fs = std::filesystem;

namespace {

constexpr int kRate = 22050;
constexpr double kMuteAt = 0.4;   // device seconds of the tone mixed before muting
constexpr double kEndAt = 0.9;    // device seconds mixed before closing (0.5 s of them muted)

class AudioOutputTest : public test::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        dir = test::MakeTempDir("mr-audio-out");
    }
    void TearDown() override {
        WorldTest::TearDown();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    int RunChild(const std::string& test, std::map<std::string, std::string> env) {
        env["MR_AUDIO_CHILD"] = "1";
        env["MR_AUDIO_CHILD_DIR"] = dir;
        int rc = audiotest::RunSelf("AudioChild." + test, env, {"ALSOFT_DRIVERS", "ALSOFT_CONF", "MOULDRUSH_AUDIO"},
                                    dir + "/child.log");
        if (rc != 0)
            ADD_FAILURE() << "child " << test << " exited with " << rc << ":\n"
                          << audiotest::ReadText(dir + "/child.log");
        return rc;
    }
    std::string dir;
};

TEST_F(AudioOutputTest, ATonePlaysIntoTheWaveFileUntilMutedThenSilence) {
    std::string wav = dir + "/out.wav";
    audiotest::WriteBytes(dir + "/alsoft.conf", "[general]\ndrivers=wave\nfrequency=" + std::to_string(kRate) +
                                                    "\nchannels=stereo\nsample-type=int16\ndither=false\n"
                                                    "[wave]\nfile=" + wav + "\n");
    ASSERT_EQ(RunChild("RenderToWave", {{"ALSOFT_CONF", dir + "/alsoft.conf"}}), 0);

    audiotest::Wav out;
    std::string err;
    ASSERT_TRUE(audiotest::ReadWav(wav, out, err)) << err;
    ASSERT_EQ(out.channels, 2);
    ASSERT_EQ(out.rate, kRate);
    ASSERT_GT(out.Frames(), size_t(kEndAt * kRate)) << "the file holds at least what the child waited for";

    // Loud 10 ms windows: the tone (a 0.5 sine, RMS 0.35 before panning) was heard for kMuteAt seconds.
    const size_t win = kRate / 100;
    size_t loud = 0, lastLoud = 0;
    for (size_t at = 0; at + win <= out.Frames(); at += win)
        if (out.Rms(at, at + win) > 0.05) {
            ++loud;
            lastLoud = at + win;
        }
    EXPECT_GE(loud * win, size_t(0.75 * kMuteAt * kRate)) << "the tone came out while the effect played";

    // Everything mixed after the mute is silent: the last 0.3 s (of the 0.5 s mixed muted) carry nothing.
    size_t tail = size_t(0.3 * kRate);
    EXPECT_LE(lastLoud, out.Frames() - tail);
    EXPECT_LT(out.Peak(out.Frames() - tail, out.Frames()), 2.0 / 32768.0) << "muted output is silence";

    // The device clock read as the mute went out is where the file falls silent: it counts the samples
    // written from the file's first one (to within the device's mixing period of 1024 samples and a window).
    const double mutedAt = std::stod("0" + audiotest::ReadText(dir + "/muted_at.txt"));
    EXPECT_GT(mutedAt, kMuteAt - 0.01);
    EXPECT_NEAR(double(lastLoud) / kRate, mutedAt, 1024.0 / kRate + 0.01) << "the device clock is the file's position";
}

TEST_F(AudioOutputTest, WithoutADeviceTheGameRunsSilentAndSaysSoOnce) {
    ASSERT_EQ(RunChild("NoDevice", {{"ALSOFT_DRIVERS", "no-such-driver"}}), 0);
}

// ---- the child halves (they skip unless started by the cases above) ----

class AudioChild : public test::WorldTest {
protected:
    void SetUp() override {
        if (!audiotest::ChildMode()) GTEST_SKIP() << "runs only as a child of AudioOutputTest";
        WorldTest::SetUp();
    }
    void TearDown() override {
        if (audiotest::ChildMode()) WorldTest::TearDown();
    }
};

TEST_F(AudioChild, RenderToWave) {
    std::string dir = std::getenv("MR_AUDIO_CHILD_DIR");
    fs::create_directories(dir + "/assets/Resources/Sounds");
    std::string tone = dir + "/assets/Resources/Sounds/Tone.wav";
    ASSERT_TRUE(audiotest::WriteSound(tone, audiotest::Sine(3.0, kRate), 1, kRate));
    Paths::SetAssetsDir(dir + "/assets");

    GameObject::Create("Ears")->AddComponent<AudioListener>();
    auto* src = GameObject::Create("Speaker")->AddComponent<AudioSource>();
    src->SetClip(AudioClip::Load("Sounds/Tone"));
    ASSERT_TRUE(src->clip());
    src->Play();

    // Frames of real time until the device has mixed `seconds` of the clip. The limit only stops a hung run.
    auto runUntilMixed = [&](double seconds) {
        auto last = std::chrono::steady_clock::now();
        auto giveUp = last + std::chrono::seconds(30);
        while (AudioSystem::Get().DevicePlaybackTime(*src) < seconds) {
            if (std::chrono::steady_clock::now() > giveUp) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            auto now = std::chrono::steady_clock::now();
            double dt = std::chrono::duration<double>(now - last).count();
            last = now;
            World::Get().Tick(dt, dt);
        }
        return true;
    };
    World::Get().Tick(0.0, 0.0);
    ASSERT_EQ(AudioSystem::Get().output(), AudioSystem::Output::Device) << "the wave backend opens as a device";
    ASSERT_TRUE(runUntilMixed(kMuteAt));
    src->SetMute(true);
    World::Get().Tick(0.0, 0.0);  // the mute reaches the device in this frame's audio step
    audiotest::WriteBytes(dir + "/muted_at.txt", std::to_string(AudioSystem::Get().DeviceClock()));
    ASSERT_TRUE(runUntilMixed(kEndAt));
    ASSERT_TRUE(src->isPlaying());
    ASSERT_TRUE(AudioSystem::Get().DeviceIsPlaying(*src)) << "the silence is the mute's, the voice still plays";
    AudioSystem::Get().CloseDevice();  // finishes the file
    Paths::SetAssetsDir("");
}

TEST_F(AudioChild, NoDevice) {
    Log::SetConsoleLevel(LogLevel::Info);
    LogCapture log(true);
    auto clip = AudioClip::Create("tone", audiotest::Sine(0.5), 1, kRate);
    auto* a = GameObject::Create("A")->AddComponent<AudioSource>();
    auto* b = GameObject::Create("B")->AddComponent<AudioSource>();
    a->SetClip(clip);
    b->SetClip(clip);
    b->SetLoop(true);
    a->Play();
    b->PlayDelayed(0.25f);
    Frames(10);
    EXPECT_EQ(AudioSystem::Get().output(), AudioSystem::Output::Silent);
    EXPECT_TRUE(a->isPlaying());
    EXPECT_TRUE(b->isPlaying());
    Seconds(0.5);
    EXPECT_FALSE(a->isPlaying()) << "the clip ended on the game clock";
    EXPECT_NEAR(b->time(), 0.5 + 10 / 60.0 - 0.25, 1.0 / 60.0 + 1e-3);
    a->Play();
    Frames(40);

    int info = 0;
    for (auto& m : log.Messages(LogLevel::Info)) info += m.rfind("Audio:", 0) == 0 ? 1 : 0;
    EXPECT_EQ(info, 1);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "no sound device could be opened"));
    EXPECT_EQ(log.Count(LogLevel::Warning) + log.Count(LogLevel::Error), 0);
}

}  // namespace
