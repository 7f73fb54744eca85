// The audio source's play state on the game clock, the same with a device (null backend) and silent.
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "AudioTestSupport.h"
#include "TestWorld.h"
#include "platform/audio/Audio.h"

using namespace eng;
namespace fs = std::filesystem;

namespace {

// The two outputs every play scenario runs under. The expected play state is the same for both,
// because it follows the game clock and not the device.
enum class Mode { Device, Silent };

/// Chooses the output for a test: OpenAL's null device, or silent through MOULDRUSH_AUDIO=off.
void UseOutput(Mode mode) {
    // The variable is read when an output is opened, so it has to be settled before the close
    // below lets the next open happen.
    if (mode == Mode::Silent) setenv("MOULDRUSH_AUDIO", "off", 1);
    else unsetenv("MOULDRUSH_AUDIO");
    // An output once chosen, silent included, stays until it is closed. Without this call a case
    // could keep running on the previous case's output.
    AudioSystem::Get().CloseDevice();
}

class AudioSourceTest : public test::WorldTest {
protected:
    // The clip is assigned after the component is already live on an active object, so
    // play-on-awake has nothing to start and each test begins with a stopped source.
    void SetUp() override {
        WorldTest::SetUp();
        UseOutput(Mode::Device);
        clip = AudioClip::Create("half-second", audiotest::Sine(0.5), 1, 22050);
        go = GameObject::Create("Speaker");
        src = go->AddComponent<AudioSource>();
        src->SetClip(clip);
    }
    // The world goes down first, while the output it used is still there. Going back to Device
    // then clears the variable, so a silent case does not leak into later tests in the same
    // process.
    void TearDown() override {
        WorldTest::TearDown();
        UseOutput(Mode::Device);
    }
    /// Runs 1/60 s frames until the unscaled clock reaches `t`.
    void RunTo(double t) {
        while (Time::unscaledTimeAsDouble() < t - 1e-6) World::Get().Tick(1.0 / 60.0, 1.0 / 60.0);
    }
    std::shared_ptr<AudioClip> clip;
    // Plain pointers to objects created in the world; the fixture never deletes them.
    GameObject* go = nullptr;
    AudioSource* src = nullptr;
};

// One scenario: a start, then steps at game times, each an optional action followed by the state expected.
struct Step {
    // Absolute unscaled time, not a gap since the previous step. Steps must be in ascending order
    // because the clock only runs forward; two steps at the same time run no frame between them,
    // which is how a check and an UnPause can both sit at 0.4.
    double at;
    // May be empty for a pure check. The state is compared right after the action with no frame in
    // between, so the action's effect must be visible immediately.
    std::function<void(AudioSource&)> act;
    // True while a delayed start is still waiting, false while paused.
    bool playing;
    // Position inside the clip in seconds, not time since the start: at pitch 2, 0.2 s of game
    // time gives 0.4. It is 0 during a delay and after the clip ends.
    float time;
};
struct Scenario {
    // Becomes part of the generated test name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* name;
    // Runs before the first frame, so the times in the steps count from here.
    std::function<void(AudioSource&)> start;
    std::vector<Step> steps;
};

const auto kNothing = std::function<void(AudioSource&)>();

std::vector<Scenario> Scenarios() {
    // The clip is 0.5 s long; frames are 1/60 s, so checks keep at least two frames from an edge.
    return {
        {"plays_for_the_clip_length", [](AudioSource& s) { s.Play(); },
         {{0.25, kNothing, true, 0.25f}, {0.45, kNothing, true, 0.45f}, {0.55, kNothing, false, 0.0f}}},
        {"loop_keeps_playing", [](AudioSource& s) { s.SetLoop(true); s.Play(); },
         {{1.1, kNothing, true, 0.1f}, {2.3, kNothing, true, 0.3f}}},
        {"delayed_start_waits_and_counts_as_playing", [](AudioSource& s) { s.PlayDelayed(0.3f); },
         {{0.2, kNothing, true, 0.0f}, {0.5, kNothing, true, 0.2f}, {0.85, kNothing, false, 0.0f}}},
        {"pitch_two_plays_twice_as_fast", [](AudioSource& s) { s.SetPitch(2.0f); s.Play(); },
         {{0.2, kNothing, true, 0.4f}, {0.3, kNothing, false, 0.0f}}},
        {"pitch_half_plays_twice_as_long", [](AudioSource& s) { s.SetPitch(0.5f); s.Play(); },
         {{0.9, kNothing, true, 0.45f}, {1.05, kNothing, false, 0.0f}}},
        {"pitch_changed_while_playing", [](AudioSource& s) { s.Play(); },
         {{0.2, [](AudioSource& s) { s.SetPitch(2.0f); }, true, 0.2f}, {0.3, kNothing, true, 0.4f},
          {0.4, kNothing, false, 0.0f}}},
        {"stop_ends_at_once", [](AudioSource& s) { s.Play(); },
         {{0.2, [](AudioSource& s) { s.Stop(); }, false, 0.0f}, {0.3, kNothing, false, 0.0f}}},
        {"pause_holds_the_position", [](AudioSource& s) { s.Play(); },
         {{0.2, [](AudioSource& s) { s.Pause(); }, false, 0.2f}, {0.4, kNothing, false, 0.2f},
          {0.4, [](AudioSource& s) { s.UnPause(); }, true, 0.2f}, {0.6, kNothing, true, 0.4f},
          {0.75, kNothing, false, 0.0f}}},
        {"pause_during_the_delay_holds_the_delay", [](AudioSource& s) { s.PlayDelayed(0.3f); },
         {{0.1, [](AudioSource& s) { s.Pause(); }, false, 0.0f}, {0.5, kNothing, false, 0.0f},
          {0.5, [](AudioSource& s) { s.UnPause(); }, true, 0.0f}, {0.65, kNothing, true, 0.0f},
          {0.9, kNothing, true, 0.2f}, {1.25, kNothing, false, 0.0f}}},
        {"seek_while_playing", [](AudioSource& s) { s.Play(); },
         {{0.1, [](AudioSource& s) { s.SetTime(0.4f); }, true, 0.4f}, {0.15, kNothing, true, 0.45f},
          {0.2, kNothing, false, 0.0f}}},
        {"seek_before_play_sets_the_start", [](AudioSource& s) { s.SetTime(0.3f); s.Play(); },
         {{0.1, kNothing, true, 0.4f}, {0.25, kNothing, false, 0.0f}}},
        {"play_again_restarts", [](AudioSource& s) { s.Play(); },
         {{0.4, [](AudioSource& s) { s.Play(); }, true, 0.0f}, {0.6, kNothing, true, 0.2f},
          {0.95, kNothing, false, 0.0f}}},
        {"loop_turned_off_finishes_the_pass", [](AudioSource& s) { s.SetLoop(true); s.Play(); },
         {{1.2, [](AudioSource& s) { s.SetLoop(false); }, true, 0.2f}, {1.45, kNothing, true, 0.45f},
          {1.55, kNothing, false, 0.0f}}},
        {"new_clip_stops_the_source", [](AudioSource& s) { s.Play(); },
         {{0.1, [](AudioSource& s) { s.SetClip(AudioClip::Create("other", audiotest::Sine(1.0), 1, 22050)); },
           false, 0.0f},
          {0.2, [](AudioSource& s) { s.Play(); }, true, 0.0f}, {0.9, kNothing, true, 0.7f},
          {1.25, kNothing, false, 0.0f}}},
        {"mute_keeps_the_clock_running", [](AudioSource& s) { s.SetMute(true); s.Play(); },
         {{0.3, kNothing, true, 0.3f}, {0.55, kNothing, false, 0.0f}}},
        {"no_clip_never_plays", [](AudioSource& s) { s.SetClip(nullptr); s.Play(); },
         {{0.0, kNothing, false, 0.0f}, {0.1, kNothing, false, 0.0f}}},
        {"empty_clip_never_plays",
         [](AudioSource& s) { s.SetClip(AudioClip::Create("empty", {}, 1, 22050)); s.SetLoop(true); s.Play(); },
         {{0.0, kNothing, false, 0.0f}}},
    };
}

class AudioSourcePlayTest : public AudioSourceTest, public ::testing::WithParamInterface<std::tuple<Mode, Scenario>> {};

TEST_P(AudioSourcePlayTest, FollowsTheGameClock) {
    auto [mode, sc] = GetParam();
    // Replaces the device mode that SetUp chose, and must come before the start so that the source
    // never plays on the wrong output.
    UseOutput(mode);
    sc.start(*src);
    for (const Step& st : sc.steps) {
        // Time advances first, then the action runs, then the state is checked, so an action acts
        // at its own step's time and a seek to 0.4 is expected to read back as 0.4.
        RunTo(st.at);
        if (st.act) st.act(*src);
        SCOPED_TRACE(testing::Message() << sc.name << " at t=" << Time::unscaledTimeAsDouble());
        EXPECT_EQ(src->isPlaying(), st.playing);
        // One frame plus 1 ms for rounding, about 0.018 s. At pitch 1 the position may be a frame
        // off; at pitch 2 a frame moves it by 0.033 s, so there the check is tighter than one
        // frame.
        EXPECT_NEAR(src->time(), st.time, 1.0 / 60.0 + 1e-3);
    }
    if (mode == Mode::Silent) {
        // Compared against Device and not for equality with Silent, because a scenario that never
        // plays gives no reason to open an output, which leaves it at NotOpened.
        EXPECT_NE(AudioSystem::Get().output(), AudioSystem::Output::Device);
        EXPECT_EQ(AudioSystem::Get().VoiceCount(), 0);
    }
}

// Pairs each scenario with both modes, so one new row in the table adds two tests.
INSTANTIATE_TEST_SUITE_P(Scenarios, AudioSourcePlayTest,
                         ::testing::Combine(::testing::Values(Mode::Device, Mode::Silent),
                                            ::testing::ValuesIn(Scenarios())),
                         [](const auto& info) {
                             // The prefix keeps names distinct, since each scenario appears once
                             // per mode, for example device_loop_keeps_playing and
                             // silent_loop_keeps_playing.
                             return std::string(std::get<0>(info.param) == Mode::Device ? "device_" : "silent_") +
                                    std::get<1>(info.param).name;
                         });

TEST_F(AudioSourceTest, SettersKeepValuesInRange) {
    src->SetVolume(2.0f);
    EXPECT_EQ(src->volume(), 1.0f);
    src->SetVolume(-1.0f);
    EXPECT_EQ(src->volume(), 0.0f);
    // Pitch is held between 0.05 and 3. At zero the position would stand still and a clip would
    // never reach its end.
    src->SetPitch(0.0f);
    EXPECT_EQ(src->pitch(), 0.05f);
    src->SetPitch(10.0f);
    EXPECT_EQ(src->pitch(), 3.0f);
    src->SetSpatialBlend(7.0f);
    EXPECT_EQ(src->spatialBlend(), 1.0f);
    // The distance checks build on each other: raising the minimum to 600 carries the maximum up
    // with it, and the later request for a maximum of 10 is held at that same minimum.
    src->SetMinDistance(600.0f);
    EXPECT_EQ(src->maxDistance(), 600.0f) << "the maximum distance never falls below the minimum";
    src->SetMaxDistance(10.0f);
    EXPECT_EQ(src->maxDistance(), 600.0f);
    // A negative minimum has to come out above zero; the exact floor is left open here.
    src->SetMinDistance(-3.0f);
    EXPECT_GT(src->minDistance(), 0.0f);
}

TEST_F(AudioSourceTest, ADisabledSourceRefusesToPlayAndDisablingStopsIt) {
    src->Play();
    ASSERT_TRUE(src->isPlaying());
    // Disabling stops playback within the call; no frame runs before the check.
    src->SetEnabled(false);
    EXPECT_FALSE(src->isPlaying());

    LogCapture log;
    src->Play();
    EXPECT_FALSE(src->isPlaying());
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "cannot play a disabled audio source (\"Speaker\")"));

    // Swaps the reason for refusing: the component is enabled again but its object is inactive.
    // Deactivating first means the source is never enabled on an active object in between, where
    // play-on-awake could start it.
    go->SetActive(false);
    src->SetEnabled(true);
    src->Play();
    EXPECT_FALSE(src->isPlaying()) << "a source on an inactive object does not play either";
}

TEST_F(AudioSourceTest, PlayOnAwakeStartsOnEnable) {
    GameObject* other = GameObject::Create("Later");
    // The object is made inactive before the component is added, so the clip is in place by the
    // time the source is first enabled. Activation alone then has to start it, within the call.
    other->SetActive(false);
    auto* s = other->AddComponent<AudioSource>();
    s->SetClip(clip);
    EXPECT_FALSE(s->isPlaying());
    other->SetActive(true);
    EXPECT_TRUE(s->isPlaying());

    GameObject* quiet = GameObject::Create("Quiet");
    quiet->SetActive(false);
    auto* q = quiet->AddComponent<AudioSource>();
    q->SetClip(clip);
    // Must be turned off before activation, because activation is the moment the flag is acted on.
    q->SetPlayOnAwake(false);
    quiet->SetActive(true);
    EXPECT_FALSE(q->isPlaying());
}

class AudioSourceFileTest : public AudioSourceTest {
protected:
    // Adds a temporary assets directory with one real sound file to the base fixture, so clips can
    // be loaded by path.
    void SetUp() override {
        AudioSourceTest::SetUp();
        assets = test::MakeTempDir("mr-audio-assets");
        fs::create_directories(assets + "/Resources/Sounds");
        ASSERT_TRUE(audiotest::WriteSound(assets + "/Resources/Sounds/Tone.wav", audiotest::Sine(0.5), 1, 22050));
        Paths::SetAssetsDir(assets);
    }
    // Undoes the setup in reverse: the assets path is cleared before its directory is deleted, so
    // it never names a removed directory. The error_code overload keeps a failed removal from
    // throwing out of the teardown.
    void TearDown() override {
        Paths::SetAssetsDir("");
        AudioSourceTest::TearDown();
        std::error_code ec;
        fs::remove_all(assets, ec);
    }
    std::string assets;
};

TEST_F(AudioSourceFileTest, ReadsItsFieldsFromATemplate) {
    nlohmann::json tmpl = {
        {"name", "Chime"},
        {"components",
         {{{"type", "AudioSource"}, {"clip", "Sounds/Tone"}, {"loop", true}, {"volume", 0.5}, {"pitch", 1.5},
           {"spatialBlend", 1.0}, {"minDistance", 5.0}, {"maxDistance", 50.0}, {"rolloffMode", "Logarithmic"},
           {"mute", true}}}}};
    Resources::AddTemplate("Test/Chime", tmpl);
    auto t = Resources::LoadTemplate("Test/Chime");
    ASSERT_TRUE(t);
    // Capturing starts after the template is loaded, so the final check covers what instantiating
    // it logs.
    LogCapture log;
    GameObject* g = Instantiate(*t);
    ASSERT_TRUE(g);
    auto* s = g->GetComponent<AudioSource>();
    ASSERT_TRUE(s);
    // Compares handles, not samples: loading the path again must give the very clip the template
    // received. Two null handles would also match, but the isPlaying check further down rules that
    // out, as a source without a clip never plays.
    EXPECT_EQ(s->clip(), AudioClip::Load("Sounds/Tone"));
    EXPECT_TRUE(s->loop());
    EXPECT_TRUE(s->mute());
    EXPECT_FLOAT_EQ(s->volume(), 0.5f);
    EXPECT_FLOAT_EQ(s->pitch(), 1.5f);
    EXPECT_FLOAT_EQ(s->spatialBlend(), 1.0f);
    EXPECT_FLOAT_EQ(s->minDistance(), 5.0f);
    EXPECT_FLOAT_EQ(s->maxDistance(), 50.0f);
    EXPECT_TRUE(s->isPlaying()) << "playOnAwake is on by default";
    // Information lines are allowed; only warnings and errors fail the test.
    EXPECT_TRUE(log.Entries().empty() || log.Count(LogLevel::Warning) + log.Count(LogLevel::Error) == 0);
}

// A template whose clip is missing or unreadable still makes its objects, silent; the clip is named in one
// warning however many objects the template makes.
TEST_F(AudioSourceFileTest, ABrokenClipInATemplateIsNamedOnceAndTheObjectsStaySilent) {
    struct Case {
        const char* name;
        const char* bytes;  // the clip file's content; nullptr: no file
        const char* warning;
    };
    // Both passes use the same clip path, so the second one passes only if the earlier "not found"
    // result does not hide the file that has since been written.
    for (const Case& c : {Case{"missing", nullptr, "audio clip \"Sounds/Nope\" not found"},
                          Case{"unreadable", "not a sound at all", "Nope.wav"}}) {
        SCOPED_TRACE(c.name);
        const std::string file = assets + "/Resources/Sounds/Nope.wav";
        fs::remove(file);
        if (c.bytes) audiotest::WriteBytes(file, c.bytes);
        // Each pass registers its own template name, so the second does not reuse the template
        // from the first.
        Resources::AddTemplate(std::string("Test/Broken-") + c.name,
                               {{"name", "Broken"}, {"components", {{{"type", "AudioSource"}, {"clip", "Sounds/Nope"}}}}});
        // A fresh capture per pass makes the count of one apply to that pass's three objects
        // together.
        LogCapture log;
        for (int i = 0; i < 3; ++i) {
            GameObject* g = Instantiate(*Resources::LoadTemplate(std::string("Test/Broken-") + c.name));
            ASSERT_TRUE(g) << "the object is still made";
            EXPECT_FALSE(g->GetComponent<AudioSource>()->isPlaying());
        }
        EXPECT_EQ(log.Count(LogLevel::Warning), 1) << ::testing::PrintToString(log.Messages(LogLevel::Warning));
        EXPECT_TRUE(log.Contains(LogLevel::Warning, c.warning));
        EXPECT_EQ(log.Count(LogLevel::Error), 0);
    }
}

}  // namespace
