// The audio system: lazy device opening, the silent mode's single report, and device voices following sources.
#include <cstdlib>

#include "AudioTestSupport.h"
#include "TestWorld.h"
#include "platform/audio/Audio.h"

using namespace eng;

namespace {

// The in-process device cases play on OpenAL's null device; they skip where the caller's ALSOFT settings give none.
#define REQUIRE_DEVICE()                                                                          \
    if (!AudioSystem::Get().OpenDevice()) GTEST_SKIP() << "no OpenAL device in this environment"

// Counts information messages that begin with "Audio:". Searching backwards from position 0 can
// match only at the start, so the same text later in a message does not count.
int AudioInfoLines(const LogCapture& log) {
    int n = 0;
    for (auto& m : log.Messages(LogLevel::Info)) n += m.rfind("Audio:", 0) == 0 ? 1 : 0;
    return n;
}

class AudioSystemTest : public test::WorldTest {
protected:
    // The audio system is shared by the whole process, so each test starts by clearing the switch
    // and closing whatever output an earlier test left open.
    void SetUp() override {
        WorldTest::SetUp();
        unsetenv("MOULDRUSH_AUDIO");
        AudioSystem::Get().CloseDevice();
        clip = AudioClip::Create("tone", audiotest::Sine(0.5), 1, 22050);
    }
    // The variable is cleared here and not in the tests, so it is also cleared when a failed
    // assertion ends a test early.
    void TearDown() override {
        WorldTest::TearDown();
        unsetenv("MOULDRUSH_AUDIO");
        AudioSystem::Get().CloseDevice();
    }
    // Makes a stopped source on its own object, sharing the fixture's clip. The clip arrives after
    // the component is added, so play-on-awake does not start it and the caller decides when it
    // plays.
    AudioSource* NewSource(const std::string& name, bool loop = false) {
        auto* s = GameObject::Create(name)->AddComponent<AudioSource>();
        s->SetClip(clip);
        s->SetLoop(loop);
        return s;
    }
    std::shared_ptr<AudioClip> clip;
};

TEST_F(AudioSystemTest, TheDeviceOpensOnlyWhenSomethingPlays) {
    AudioSource* s = NewSource("A");
    // Frames with an idle source present must not open anything; existing is not enough, playing
    // is.
    Frames(3);
    EXPECT_EQ(AudioSystem::Get().output(), AudioSystem::Output::NotOpened);
    s->Play();
    Frames(1);
    // Either result is accepted, a device or silence, so the test also holds on a machine with no
    // sound device.
    EXPECT_NE(AudioSystem::Get().output(), AudioSystem::Output::NotOpened);
}

TEST_F(AudioSystemTest, SilentModeSaysSoOnceAndEverythingStillBehaves) {
    setenv("MOULDRUSH_AUDIO", "off", 1);
    LogCapture log;
    AudioSource* a = NewSource("A");
    AudioSource* b = NewSource("B", true);
    AudioSource* c = NewSource("C");
    a->Play();
    b->Play();
    c->PlayDelayed(0.2f);
    c->PlayOneShot(clip);
    // Six frames are 0.1 s, so the third source is still inside its 0.2 s delay and already has to
    // count as playing.
    Frames(6);
    EXPECT_EQ(AudioSystem::Get().output(), AudioSystem::Output::Silent);
    EXPECT_TRUE(a->isPlaying() && b->isPlaying() && c->isPlaying());
    Seconds(0.6);
    EXPECT_FALSE(a->isPlaying());
    EXPECT_TRUE(b->isPlaying()) << "loops stay playing";
    EXPECT_TRUE(c->isPlaying()) << "the delayed start waited 0.2 s";
    // Starting again after silence was reported must not report it again; the count below still
    // expects one line for the whole run.
    a->Play();
    Seconds(1.0);
    EXPECT_FALSE(c->isPlaying());
    // Silent mode creates no voices at all, even though the looping source is still playing at
    // this point.
    EXPECT_EQ(AudioSystem::Get().VoiceCount(), 0);
    EXPECT_EQ(AudioInfoLines(log), 1);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "MOULDRUSH_AUDIO=off"));
    EXPECT_EQ(log.Count(LogLevel::Warning) + log.Count(LogLevel::Error), 0);
}

TEST_F(AudioSystemTest, TheOffSwitchIsReadWhenTheDeviceIsOpened) {
    setenv("MOULDRUSH_AUDIO", "OFF", 1);
    EXPECT_FALSE(AudioSystem::Get().OpenDevice()) << "the value is read without regard to case";
    // Removing the switch does not revive the output by itself. The earlier decision is kept until
    // CloseDevice puts the state back to NotOpened, after which the switch would be read again.
    unsetenv("MOULDRUSH_AUDIO");
    EXPECT_FALSE(AudioSystem::Get().OpenDevice()) << "silent stays silent until the device is closed";
    AudioSystem::Get().CloseDevice();
    EXPECT_EQ(AudioSystem::Get().output(), AudioSystem::Output::NotOpened);
}

// A headless host's runs stay silent unless sound is asked for, by the game's switch or OpenAL's own output.
struct AskCase {
    const char* name;
    const char* audio;    // MOULDRUSH_AUDIO, or nullptr
    const char* drivers;  // ALSOFT_DRIVERS, or nullptr
    const char* conf;     // ALSOFT_CONF, or nullptr
    bool asked;           // false: the headless refusal is the one line, and the run is silent
};

// Runs each case with its own environment and puts the caller's OpenAL settings back afterwards.
class HeadlessAudio : public AudioSystemTest, public ::testing::WithParamInterface<AskCase> {
protected:
    void SetUp() override {
        // Saved before anything is changed. A variable that was not set is not recorded, which is
        // how the teardown knows to leave it unset.
        for (const char* name : {"ALSOFT_DRIVERS", "ALSOFT_CONF"})
            if (const char* v = std::getenv(name)) saved.emplace_back(name, v);
        AudioSystemTest::SetUp();
    }
    void TearDown() override {
        // The flag lives in the shared audio system, so it has to be switched off again or later
        // tests would be refused a device.
        AudioSystem::Get().SetSilentUnlessAsked(false);
        AudioSystemTest::TearDown();
        // Both are removed first and then only the saved ones are set again, so a variable the
        // caller never had does not remain.
        unsetenv("ALSOFT_DRIVERS");
        unsetenv("ALSOFT_CONF");
        for (auto& [name, value] : saved) setenv(name.c_str(), value.c_str(), 1);
    }
    // Null removes the variable, while an empty string sets it to empty. The two are separate
    // cases here: an empty driver list exists but still does not count as asking for sound.
    static void Set(const char* name, const char* value) {
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    // Holds copies as strings, because the pointer getenv returns may stop being valid once the
    // environment is changed.
    std::vector<std::pair<std::string, std::string>> saved;
};

TEST_P(HeadlessAudio, OpensTheDeviceOnlyWhenAsked) {
    const AskCase& c = GetParam();
    Set("MOULDRUSH_AUDIO", c.audio);
    Set("ALSOFT_DRIVERS", c.drivers);
    Set("ALSOFT_CONF", c.conf);
    // The environment and this flag must both be in place before the source plays, since that is
    // what leads to the output being opened.
    AudioSystem::Get().SetSilentUnlessAsked(true);
    LogCapture log;
    NewSource("A")->Play();
    Frames(1);
    // Looks for the headless refusal itself and not just silence, because a run can also be silent
    // for other reasons, such as the switch being off or no device opening.
    const bool refused = log.Contains(LogLevel::Info, "a headless run plays sound only when asked");
    std::string lines;
    for (const std::string& m : log.Messages(LogLevel::Info)) lines += m + "\n";
    EXPECT_EQ(refused, !c.asked) << lines;
    // The output is checked only for refused cases. When sound was asked for, whether a device
    // really opens depends on the machine and its OpenAL settings.
    if (!c.asked) {
        EXPECT_EQ(AudioSystem::Get().output(), AudioSystem::Output::Silent);
        EXPECT_EQ(AudioInfoLines(log), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeadlessAudio,
    ::testing::Values(AskCase{"NothingSet", nullptr, nullptr, nullptr, false},
                      AskCase{"EmptyDrivers", nullptr, "", nullptr, false},
                      AskCase{"AutoIsNotAsking", "auto", nullptr, nullptr, false},
                      AskCase{"SwitchOn", "on", "null", nullptr, true},
                      AskCase{"SwitchOnAnyCase", "ON", "null", nullptr, true},
                      AskCase{"DriversNamed", nullptr, "null", nullptr, true},
                      AskCase{"ConfigurationNamed", nullptr, nullptr, "/nonexistent/alsoft.conf", true},
                      // Off is its own answer, with its own line.
                      AskCase{"OffWinsOverDrivers", "off", "null", nullptr, true}),
    [](const ::testing::TestParamInfo<AskCase>& i) { return std::string(i.param.name); });

TEST_F(AudioSystemTest, DeviceVoicesFollowTheSources) {
    // Opens the device straight away, or skips. The skip returns from the function it is written
    // in, so this has to stand in the test body itself.
    REQUIRE_DEVICE();
    auto& sys = AudioSystem::Get();
    EXPECT_FALSE(sys.deviceName().empty());
    AudioSource* s = NewSource("A", true);
    s->Play();
    // Changes to a source reach its voice during a frame, so each step below runs one before
    // asking the device.
    Frames(1);
    EXPECT_EQ(sys.VoiceCount(), 1);
    EXPECT_TRUE(sys.DeviceIsPlaying(*s));

    s->Pause();
    Frames(1);
    EXPECT_FALSE(sys.DeviceIsPlaying(*s));
    EXPECT_GE(sys.DevicePlaybackTime(*s), 0.0f) << "a paused voice keeps its place";
    s->UnPause();
    Frames(1);
    EXPECT_TRUE(sys.DeviceIsPlaying(*s));

    s->SetMute(true);
    Frames(1);
    EXPECT_TRUE(sys.DeviceIsPlaying(*s)) << "muting silences the voice without stopping it";

    s->Stop();
    Frames(1);
    EXPECT_FALSE(sys.DeviceIsPlaying(*s));
    // -1 means the source has no position on the device, unlike a paused voice, which still
    // reports zero or more.
    EXPECT_EQ(sys.DevicePlaybackTime(*s), -1.0f);

    s->PlayDelayed(0.5f);
    // Six frames use 0.1 s of the 0.5 s delay. The further half second brings the total to 0.6 s,
    // past the start and well before the looping clip is stopped by anything.
    Frames(6);
    EXPECT_FALSE(sys.DeviceIsPlaying(*s)) << "the voice waits out the delay";
    Seconds(0.5);
    EXPECT_TRUE(sys.DeviceIsPlaying(*s));

    Object::Destroy(s->gameObject());
    // The voice is given back in the frame after the destroy call, so the count is read only then.
    Frames(1);
    EXPECT_EQ(sys.VoiceCount(), 0) << "a destroyed source gives its voice back";
}

TEST_F(AudioSystemTest, AFinishedClipStopsItsVoiceOnTheGameClock) {
    REQUIRE_DEVICE();
    AudioSource* s = NewSource("A");
    s->Play();
    Frames(1);
    ASSERT_TRUE(AudioSystem::Get().DeviceIsPlaying(*s));
    Seconds(0.6);  // game time runs far ahead of the device here; the game clock decides
    EXPECT_FALSE(s->isPlaying());
    EXPECT_FALSE(AudioSystem::Get().DeviceIsPlaying(*s));
}

TEST_F(AudioSystemTest, OneShotsPlayBesideTheClipAndStopWithTheSource) {
    REQUIRE_DEVICE();
    AudioSource* s = NewSource("A", true);
    s->Play();
    s->PlayOneShot(clip, 0.5f);
    s->PlayOneShot(clip);
    Frames(1);
    // One voice for the looping clip and one for each of the two one-shots.
    EXPECT_EQ(AudioSystem::Get().VoiceCount(), 3);
    s->Stop();
    // No frame runs between Stop and this check. The one-shot voices are gone already, and the one
    // left is the source's own, which stays allocated after stopping.
    EXPECT_EQ(AudioSystem::Get().VoiceCount(), 1) << "Stop ends the one-shots at once";
    EXPECT_FALSE(s->isPlaying());

    AudioSource* quiet = NewSource("B");
    quiet->PlayOneShot(clip);
    EXPECT_FALSE(quiet->isPlaying()) << "a one-shot does not make the source count as playing";
    // Lets the one-shot reach the device before its object is destroyed, so the test covers a
    // voice in use. The single voice counted at the end is the first source's.
    Frames(1);
    Object::Destroy(quiet->gameObject());
    Frames(1);
    EXPECT_EQ(AudioSystem::Get().VoiceCount(), 1) << "one-shots go with their source";
}

TEST_F(AudioSystemTest, ClosingTheDeviceLetsPlayingSourcesResumeOnTheNextOne) {
    REQUIRE_DEVICE();
    AudioSource* s = NewSource("A", true);
    s->Play();
    Frames(1);
    // Closing takes the voices away but leaves the play state alone, since that is kept on the
    // game clock. The next frame finds a source still playing, opens the device again and gives it
    // a new voice.
    AudioSystem::Get().CloseDevice();
    EXPECT_FALSE(AudioSystem::Get().DeviceIsPlaying(*s));
    EXPECT_TRUE(s->isPlaying());
    Frames(1);
    EXPECT_EQ(AudioSystem::Get().output(), AudioSystem::Output::Device);
    EXPECT_TRUE(AudioSystem::Get().DeviceIsPlaying(*s));
}

TEST_F(AudioSystemTest, ClipsAndSourcesMayGoInAnyOrder) {
    REQUIRE_DEVICE();
    {
        // 44100 values over two channels are 22050 frames, one second at this rate.
        auto stereo = AudioClip::Create("stereo", std::vector<std::int16_t>(44100, 1000), 2, 22050);
        AudioSource* s = NewSource("A", true);
        s->SetSpatialBlend(1.0f);  // a stereo clip is mixed down for positional play
        s->SetClip(stereo);
        s->Play();
        Frames(1);
        EXPECT_TRUE(AudioSystem::Get().DeviceIsPlaying(*s));
        s->SetClip(clip);  // the stereo clip is now held by the device voice only
    }
    // The local handle to the stereo clip has just gone out of scope, so this frame handles the
    // clip change after the test has let go of the old clip.
    Frames(1);
    World::Get().Reset();
    Frames(1);
    EXPECT_EQ(AudioSystem::Get().VoiceCount(), 0);
    // Releases the fixture's handle while the device is still open, after the sources and their
    // voices are gone; the teardown closes the device later.
    clip.reset();
}

TEST_F(AudioSystemTest, SeveralListenersGetOneWarning) {
    REQUIRE_DEVICE();
    GameObject::Create("Ears1")->AddComponent<AudioListener>();
    GameObject::Create("Ears2")->AddComponent<AudioListener>();
    LogCapture log;
    NewSource("A")->Play();
    // Several frames run with both listeners active, so a warning repeated per frame would show up
    // as a count above one.
    Frames(5);
    EXPECT_EQ(log.Count(LogLevel::Warning), 1);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "2 audio listeners are active"));
}

TEST_F(AudioSystemTest, MasterVolumeIsClampedAndSurvivesResets) {
    AudioListener::SetVolume(3.0f);
    EXPECT_EQ(AudioListener::volume(), 1.0f);
    AudioListener::SetVolume(0.25f);
    World::Get().Reset();
    EXPECT_EQ(AudioListener::volume(), 0.25f);
    // The master volume is static and survives a world reset, as just checked, so it is put back
    // by hand to keep later tests at full volume.
    AudioListener::SetVolume(1.0f);
}

}  // namespace
