// Sound2D: effect ids, source reuse, the background track and the stored mute flags.
#include <fstream>

#include "SoundTestSupport.h"

using namespace eng;
using soundtest::SoundTest;

namespace {

// Runs the static Sound2D calls and checks them through the sources they leave behind. PlayEffect
// gives back an id, QueryEffect leads from the id to its AudioSource, and the player's per-frame
// step drops the id once the sound has ended, so the tests let time pass with Seconds or Frames
// between a call and its check. Sources stay in a buffer after their ids are gone and are handed
// to later effects. The background has a source of its own, and each mute flag acts on its own
// group. Tests that expect id 1 need the counters to start afresh.
class Sound2DTest : public SoundTest {};

TEST_F(Sound2DTest, ThePlayerBringsTheListener) {
    EXPECT_EQ(Sound2D::_instance.Get(), app->GetComponent<Sound2D>());
    EXPECT_NE(app->GetComponent<AudioListener>(), nullptr);
    EXPECT_EQ(app->GetComponents<AudioListener>().size(), 1u);
}

// An id is given at the call, not when the sound begins: the delayed effect gets 3 at once. The
// two 3D calls in between get 1 and 2, so they neither use up nor follow the 2D numbers.
TEST_F(Sound2DTest, IdsStartAtOneForEachPlayer) {
    EXPECT_EQ(Sound2D::PlayEffect("Sounds/Short"), 1);
    EXPECT_EQ(Sound2D::PlayEffect("Sounds/Short"), 2);
    EXPECT_EQ(Sound3D::PlayEffect(Vector3{1, 0, 0}, "Sounds/Short"), 1) << "3D ids are counted apart";
    EXPECT_EQ(Sound2D::PlayEffect("Sounds/Short", 0.1f), 3);
    EXPECT_EQ(Sound3D::PlayEffect(Vector3{}, "Sounds/Short"), 2);
}

// Short lasts 0.2 s and Long 1 s. Three overlapping effects need three sources; after 0.3 s two
// are free, so two more effects fit and the third new one needs a fourth source.
TEST_F(Sound2DTest, SourcesAreReusedAndOnlyAddedWhenAllPlay) {
    int a = Sound2D::PlayEffect("Sounds/Short");
    int b = Sound2D::PlayEffect("Sounds/Short");
    int c = Sound2D::PlayEffect("Sounds/Long");
    EXPECT_EQ(SourcesOnApp(), 3);
    EXPECT_EQ(Sound2D::sAudioEffectSourceBuffer.size(), 3u);
    EXPECT_NE(Sound2D::QueryEffect(a), Sound2D::QueryEffect(b));

    Seconds(0.3);  // both short ones ended; the long one plays on
    EXPECT_EQ(Sound2D::QueryEffect(a), nullptr) << "the per-frame step unregistered the ended effect";
    EXPECT_TRUE(Sound2D::IsEffectPlaying(c));
    Sound2D::PlayEffect("Sounds/Short");
    Sound2D::PlayEffect("Sounds/Short");
    EXPECT_EQ(SourcesOnApp(), 3) << "the two free sources were taken";
    Sound2D::PlayEffect("Sounds/Short");
    EXPECT_EQ(SourcesOnApp(), 4) << "a source is added only when every one plays";

    Seconds(1.0);
    EXPECT_TRUE(Sound2D::sAudioEffectSources.empty());
    for (int i = 0; i < 4; ++i) Sound2D::PlayEffect("Sounds/Long");
    EXPECT_EQ(SourcesOnApp(), 4) << "sources are never destroyed, and all four are reused";
}

TEST_F(Sound2DTest, TheNewSourceTakesTheEffectsSettings) {
    int id = Sound2D::PlayEffect("Sounds/Long", true, 0.0f, 0.4f);
    AudioSource* s = Sound2D::QueryEffect(id);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->clip(), AudioClip::Load("Sounds/Long"));
    EXPECT_TRUE(s->loop());
    EXPECT_FLOAT_EQ(s->volume(), 0.4f);
    EXPECT_FALSE(s->mute());
    EXPECT_FLOAT_EQ(s->spatialBlend(), 0.0f);
    // 2.5 s into a looping 1 s clip is halfway through the third pass, so the time reads 0.5.
    Seconds(2.5);
    EXPECT_TRUE(Sound2D::IsEffectPlaying(id)) << "a looping effect stays registered";
    EXPECT_NEAR(Sound2D::GetEffectTime(id), 0.5f, 0.02f);
}

// The 0.5 s delay and the 0.2 s clip are over at 0.7 s. The checks fall at 0.4 s (waiting), 0.6 s
// (about 0.1 s into the clip) and 0.8 s (ended).
TEST_F(Sound2DTest, ADelayedEffectIsRegisteredWhileItWaits) {
    int id = Sound2D::PlayEffect("Sounds/Short", 0.5f);
    Seconds(0.4);
    EXPECT_TRUE(Sound2D::IsEffectPlaying(id));
    EXPECT_EQ(Sound2D::GetEffectTime(id), 0.0f);
    Seconds(0.2);
    EXPECT_GT(Sound2D::GetEffectTime(id), 0.05f);
    Seconds(0.2);
    EXPECT_FALSE(Sound2D::IsEffectPlaying(id));
}

TEST_F(Sound2DTest, AMissingClipStillGetsAnIdAndIsSilent) {
    LogCapture log;
    int id = Sound2D::PlayEffect("Sounds/NoSuchClip");
    EXPECT_EQ(id, 1);
    ASSERT_NE(Sound2D::QueryEffect(id), nullptr);
    EXPECT_EQ(Sound2D::QueryEffect(id)->clip(), nullptr);
    // The id is registered but its source does not play, so a non-null QueryEffect is no proof of
    // sound. The next step drops the id.
    EXPECT_FALSE(Sound2D::IsEffectPlaying(id));
    Frames(1);
    EXPECT_EQ(Sound2D::QueryEffect(id), nullptr);
    ASSERT_EQ(log.Count(LogLevel::Warning), 1);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "\"Sounds/NoSuchClip\""));
}

// A broken clip, missing or not decodable, is named once for the whole run, whichever player asks for it,
// and everything else keeps playing.
TEST_F(Sound2DTest, ABrokenClipIsNamedOnceAndTheRestPlays) {
    // The temporary stream closes at the end of the statement, so the whole file is written before
    // a call loads it. It holds 300 letters and no WAV header, so it can be found but not decoded.
    std::ofstream(assets + "/Resources/Sounds/Broken.wav", std::ios::binary) << std::string(300, 'Z');
    for (const char* name : {"Sounds/NoSuchClip", "Sounds/Broken"}) {
        SCOPED_TRACE(name);
        LogCapture log;
        // Each name is asked for seven times, once as background and three times by each effect
        // player, and still just one warning may appear.
        Sound2D::PlayBackground(name, 1.0f, 0.0f);
        Sound2D::StopBackground();
        for (int i = 0; i < 3; ++i) {
            Sound2D::PlayEffect(name);
            Sound3D::PlayEffect(Vector3{}, name);
        }
        int good = Sound2D::PlayEffect("Sounds/Short");
        Frames(2);
        EXPECT_TRUE(Sound2D::IsEffectPlaying(good)) << "the other sounds play";
        EXPECT_EQ(log.Count(LogLevel::Error), 0);
        ASSERT_EQ(log.Count(LogLevel::Warning), 1);
        EXPECT_TRUE(log.Contains(LogLevel::Warning, std::string(name).substr(7))) << "the warning names the clip";
    }
}

TEST_F(Sound2DTest, UnknownIdsAreIgnored) {
    EXPECT_EQ(Sound2D::QueryEffect(42), nullptr);
    EXPECT_FALSE(Sound2D::IsEffectPlaying(42));
    EXPECT_EQ(Sound2D::GetEffectTime(42), 0.0f);
    // These two calls have no check after them: they pass by returning with nothing to stop.
    Sound2D::StopEffect(42);
    Sound2D::StopAllEffect();
}

TEST_F(Sound2DTest, StopEffectAndStopAll) {
    int a = Sound2D::PlayEffect("Sounds/Long");
    int b = Sound2D::PlayEffect("Sounds/Long");
    int c = Sound2D::PlayEffect("Sounds/Long");
    // The source has to be fetched before the stop, because the id no longer leads to it
    // afterwards.
    AudioSource* sa = Sound2D::QueryEffect(a);
    Sound2D::StopEffect(a);
    EXPECT_FALSE(sa->isPlaying());
    EXPECT_EQ(Sound2D::QueryEffect(a), nullptr);
    AudioSource* sb = Sound2D::QueryEffect(b);
    Sound2D::StopAllEffect();
    EXPECT_FALSE(sb->isPlaying());
    EXPECT_TRUE(Sound2D::sAudioEffectSources.empty());
    EXPECT_FALSE(Sound2D::IsEffectPlaying(c));
}

// An effect ends and a new one takes its source in the same frame, before the player's per-frame step:
// the old id stays registered for that source, so stopping it stops the new sound.
TEST_F(Sound2DTest, AnOldIdNamesItsReusedSourceUntilTheNextStep) {
    int first = Sound2D::PlayEffect("Sounds/Short");
    int second = 0;
    // The hook falls between the end of the sound and the step that would drop its id, which is
    // why QueryEffect(first) still finds the source. The test on second keeps it from starting
    // more than one new effect.
    int hook = World::Get().AddFrameHook(FramePhase::Input, [&] {  // runs after the clock moved, before Update
        if (second == 0 && !Sound2D::QueryEffect(first)->isPlaying()) second = Sound2D::PlayEffect("Sounds/Long");
    });
    for (int i = 0; i < 30 && second == 0; ++i) Frames(1);
    // The hook refers to local variables and must not outlive them.
    World::Get().RemoveFrameHook(hook);
    ASSERT_NE(second, 0);
    EXPECT_EQ(Sound2D::QueryEffect(first), Sound2D::QueryEffect(second));
    EXPECT_TRUE(Sound2D::IsEffectPlaying(first));

    Sound2D::StopEffect(first);
    EXPECT_FALSE(Sound2D::IsEffectPlaying(second)) << "stopping the old id stopped the new effect";
    Frames(1);
    EXPECT_EQ(Sound2D::QueryEffect(second), nullptr);
}

TEST_F(Sound2DTest, TheBackgroundFadesInAndTheSameTrackIsNotRestarted) {
    Sound2D::PlayBackground("Sounds/Music", 0.8f, 1.0f);
    AudioSource* bg = Sound2D::GetBackground();
    ASSERT_NE(bg, nullptr);
    EXPECT_TRUE(bg->loop());
    EXPECT_EQ(bg->volume(), 0.0f);
    Seconds(0.5);
    EXPECT_GT(bg->volume(), 0.0f);
    EXPECT_LT(bg->volume(), 0.8f);
    Seconds(0.6);
    EXPECT_FLOAT_EQ(bg->volume(), 0.8f);

    float before = bg->time();
    Sound2D::PlayBackground("Sounds/Music", 0.3f, 1.0f);
    Seconds(0.5);
    EXPECT_FLOAT_EQ(bg->volume(), 0.8f) << "the same track playing is left alone, volume included";
    EXPECT_NEAR(bg->time(), before + 0.5f, 0.02f) << "and not restarted";
    EXPECT_EQ(SourcesOnApp(), 1);

    // GetBackground gives null after a stop although the source itself lives on, so bg stays valid
    // for the comparison below.
    Sound2D::StopBackground();
    EXPECT_EQ(Sound2D::GetBackground(), nullptr);
    EXPECT_EQ(Sound2D::sLastClipResName, "");
    Sound2D::PlayBackground("Sounds/Music", 0.3f, 1.0f);
    EXPECT_EQ(Sound2D::GetBackground(), bg) << "the background source is kept for the run";
    EXPECT_EQ(bg->volume(), 0.0f) << "after a stop the same call restarts from volume 0";
    Seconds(1.1);
    EXPECT_FLOAT_EQ(bg->volume(), 0.3f);

    Sound2D::PlayBackground("Sounds/Long", 0.5f, 0.0f);
    EXPECT_EQ(bg->clip(), AudioClip::Load("Sounds/Long")) << "another track replaces the playing one";
    Frames(2);
    EXPECT_FLOAT_EQ(bg->volume(), 0.5f);
}

// 1.5 s after the first call its 2 s fade towards 1.0 would still be running, while the second,
// 0.5 s long, is done. Had both gone on, the volume would not rest at 0.2.
TEST_F(Sound2DTest, AFadeInterruptedByANewTrackDoesNotFightIt) {
    Sound2D::PlayBackground("Sounds/Music", 1.0f, 2.0f);
    Seconds(0.5);
    Sound2D::PlayBackground("Sounds/Long", 0.2f, 0.5f);
    Seconds(1.0);
    EXPECT_FLOAT_EQ(Sound2D::sAudioBackgroundSource->volume(), 0.2f) << "the first fade was killed";
}

TEST_F(Sound2DTest, StopBackgroundWithoutBackgroundDoesNothing) {
    Sound2D::StopBackground();
    EXPECT_EQ(Sound2D::GetBackground(), nullptr);
    EXPECT_EQ(SourcesOnApp(), 0);
}

struct StoredFlagCase {
    const char* name;
    // When false, nothing is written and value is not used, which tests the default for a missing
    // entry.
    bool stored;
    int value;
    bool muted;
};

class Sound2DMuteReadTest : public Sound2DTest, public ::testing::WithParamInterface<StoredFlagCase> {};

// Exactly 1 means muted; 0, 2 and -1 do not, and neither does a missing entry. The value is stored
// before the first read because later changes to the store are no longer seen.
TEST_P(Sound2DMuteReadTest, BothFlagsReadTheStoredInteger) {
    const StoredFlagCase& c = GetParam();
    if (c.stored) {
        StoredSettings::SetInt("IsSoundEffectMute", c.value);
        StoredSettings::SetInt("IsBackgroundMute", c.value);
    }
    EXPECT_EQ(Sound2D::IsSoundEffectMute(), c.muted);
    EXPECT_EQ(Sound2D::IsBackgroundMute(), c.muted);
}

// The case name becomes part of the test name, where GoogleTest takes letters, digits and
// underscores, hence minus_one.
INSTANTIATE_TEST_SUITE_P(StoredValues, Sound2DMuteReadTest,
                         ::testing::Values(StoredFlagCase{"absent", false, 0, false},
                                           StoredFlagCase{"zero", true, 0, false},
                                           StoredFlagCase{"one", true, 1, true},
                                           StoredFlagCase{"two", true, 2, false},
                                           StoredFlagCase{"minus_one", true, -1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Sound2DTest, MuteFlagsAreReadOnceAndWrittenThrough) {
    StoredSettings::SetInt("IsSoundEffectMute", 1);
    EXPECT_TRUE(Sound2D::IsSoundEffectMute());
    StoredSettings::SetInt("IsSoundEffectMute", 0);
    EXPECT_TRUE(Sound2D::IsSoundEffectMute()) << "from the first read on, memory rules";

    Sound2D::SetIsSoundEffectMute(false);
    Sound2D::SetIsBackgroundMute(true);
    EXPECT_FALSE(Sound2D::IsSoundEffectMute());
    EXPECT_TRUE(Sound2D::IsBackgroundMute());
    // Without the reload the reads below could be answered from memory and would not show that the
    // setters saved to disk.
    StoredSettings::Reload();  // what is on disk
    // The default -1 tells a missing entry from a stored 0.
    EXPECT_EQ(StoredSettings::GetInt("IsSoundEffectMute", -1), 0);
    EXPECT_EQ(StoredSettings::GetInt("IsBackgroundMute", -1), 1);
}

TEST_F(Sound2DTest, MutingEffectsReachesEvery2DSourceAndLaterEffectsButNotPlaying3DOnes) {
    int playing = Sound2D::PlayEffect("Sounds/Long");
    int ended = Sound2D::PlayEffect("Sounds/Short");
    AudioSource* endedSource = Sound2D::QueryEffect(ended);
    int early3d = Sound3D::PlayEffect(Vector3{}, "Sounds/Long");
    Seconds(0.3);

    Sound2D::SetIsSoundEffectMute(true);
    EXPECT_TRUE(Sound2D::QueryEffect(playing)->mute());
    EXPECT_TRUE(endedSource->mute()) << "every source of the buffer, playing or not";
    EXPECT_FALSE(Sound3D::QueryEffect(early3d)->mute()) << "a 3D effect keeps the state it started with";

    int later = Sound2D::PlayEffect("Sounds/Long");
    int later3d = Sound3D::PlayEffect(Vector3{}, "Sounds/Long");
    EXPECT_TRUE(Sound2D::QueryEffect(later)->mute());
    EXPECT_TRUE(Sound3D::QueryEffect(later3d)->mute());

    Sound2D::SetIsSoundEffectMute(false);
    EXPECT_FALSE(Sound2D::QueryEffect(later)->mute());
    EXPECT_TRUE(Sound3D::QueryEffect(later3d)->mute());
}

TEST_F(Sound2DTest, MutingTheBackgroundReachesItsSource) {
    // The flag is set while no background source exists, so it has to be applied when
    // PlayBackground sets one up.
    Sound2D::SetIsBackgroundMute(true);
    Sound2D::PlayBackground("Sounds/Music", 1.0f, 0.0f);
    EXPECT_TRUE(Sound2D::GetBackground()->mute()) << "a new track starts muted";
    Sound2D::SetIsBackgroundMute(false);
    EXPECT_FALSE(Sound2D::GetBackground()->mute());
    int fx = Sound2D::PlayEffect("Sounds/Long");
    Sound2D::SetIsBackgroundMute(true);
    EXPECT_FALSE(Sound2D::QueryEffect(fx)->mute()) << "the two flags are separate";
}

TEST_F(Sound2DTest, WithoutAPlayerNothingPlaysAndAnErrorSaysWhy) {
    Object::DestroyImmediate(app);
    LogCapture log;
    int id = Sound2D::PlayEffect("Sounds/Short");
    // The id counter moves on even without a player, so a returned id does not prove that a source
    // exists.
    EXPECT_EQ(id, 1);
    EXPECT_EQ(Sound2D::QueryEffect(id), nullptr);
    Sound2D::PlayBackground("Sounds/Music", 1.0f, 0.0f);
    EXPECT_EQ(Sound2D::GetBackground(), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error), 2);
}

}  // namespace
