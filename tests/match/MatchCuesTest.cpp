// What the real match scene makes heard: the one listener at the drawing camera, the music across levels,
// the cues of part landings, missed drops and the end, and their transcript lines.
#include <algorithm>
#include <cmath>
#include <optional>

#include "MatchSceneSupport.h"
#include "framework/SampleSound2D.h"
#include "framework/Sound2D.h"
#include "framework/Sound3D.h"
#include "framework/SoundCues.h"
#include "match/SettingsPanel.h"
#include "platform/anim/Animator.h"
#include "platform/audio/Audio.h"
#include "platform/core/Settings.h"
#include "platform/core/Screen.h"

using namespace eng;

namespace {

class MatchCuesTest : public test::MatchSceneTest {
protected:
    // The sound classes keep static state that outlives a scene. Clearing it before each test
    // makes the counts below start from nothing.
    void SetUp() override {
        MatchSceneTest::SetUp();
        Sound2D::ResetState();
        Sound3D::ResetState();
    }
    // The scene goes first and the reset comes last, so anything its teardown leaves in the static
    // sound state is cleared too.
    void TearDown() override {
        MatchSceneTest::TearDown();
        Sound2D::ResetState();
        Sound3D::ResetState();
    }
    // Checks before each frame, so a condition that already holds costs no time. The last check
    // covers the final frame: a limit of 2.0 allows about 120 frames of 1/60 s.
    bool RunUntil(const std::function<bool()>& done, double limit) {
        for (double t = 0; t < limit; t += 1.0 / 60.0) {
            if (done()) return true;
            Frames(1);
        }
        return done();
    }
    // Counts lines, not occurrences, and matches anywhere in the line, so a short fragment such as
    // "set: " covers all tables.
    static int LinesWith(const std::string& fragment) {
        const auto& lines = MatchTranscript::Lines();
        return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.find(fragment) != std::string::npos;
        }));
    }
    // The match's own ways on: the guide reported done (the countdown follows 3 s later), the clock run out.
    void ToCountdown() {
        Scene()->OnGuideSetDone();
        // The limit leaves room for the 3 s countdown. A failed assertion here leaves this helper
        // but not the test that called it.
        ASSERT_TRUE(RunUntil([&] { return Manager()->curGameState == GameState::Play; }, 5.0));
    }
    void ToResults() {
        // Leaves one unit on the clock, so the match ends by its normal path instead of having its
        // state forced.
        Scene()->_timeCount = 1;
        ASSERT_TRUE(RunUntil([&] { return Manager()->curGameState == GameState::End; }, 2.0));
    }
    static AudioListener* Ears() {
        GameObject* app = GameObject::Find("__zebapplication__");
        return app ? app->GetComponent<AudioListener>() : nullptr;
    }
};

TEST_F(MatchCuesTest, OneListenerHearsFromTheCameraThatDrawsInGuideMatchAndResults) {
    LoadMatch();
    GameScene* s = Scene();
    ASSERT_NE(Ears(), nullptr) << "the application object brings the listener";
    struct Step {
        const char* name;
        std::function<void()> go;
        Ref<GameObject> camera;
    };
    // The steps build on each other and must run in this order: the results can be reached only
    // from a running match. The cameras are taken from the scene before the first step runs.
    const std::vector<Step> steps = {{"guide", [] {}, s->startCameraGo},
                                     {"match", [this] { ToCountdown(); }, s->gameCameraGo},
                                     {"results", [this] { ToResults(); }, s->finishCameraGo}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.go();
        // Lets the camera change and the listener that follows it settle before they are compared.
        Frames(2);
        EXPECT_EQ(AudioSystem::Get().ActiveListenerCount(), 1);
        ASSERT_TRUE(step.camera);
        EXPECT_TRUE(step.camera->activeInHierarchy());
        EXPECT_EQ(Ears()->follow(), step.camera->transform()) << "the ears are at the camera of the picture";
    }
}

TEST_F(MatchCuesTest, TheMusicStartsWithTheMatchFadesInAndGoesOnAcrossALevelChange) {
    LoadMatch();
    AudioSource* music = Sound2D::GetBackground();
    ASSERT_NE(music, nullptr) << "the music starts when the match scene opens";
    EXPECT_EQ(music->clip()->name(), "Sounds/BackgroundMusic");
    EXPECT_TRUE(music->loop());
    // The target is 0.5, so a value under 0.2 right after loading shows that the fade has begun
    // but is far from done.
    EXPECT_LT(music->volume(), 0.2f) << "it fades in";
    Seconds(SoundCues::kMusicFadeIn + 0.1);
    EXPECT_NEAR(music->volume(), 0.5f, 1e-3) << "the sound table's volume";
    const float before = music->time();

    // The next level reloads the match scene; the track is the same source and runs on from where it was.
    SceneManager::LoadScene("GameScene");
    Frames(3);
    ASSERT_NE(Scene(), nullptr);
    // The same pointer before and after the load means the source survived the scene change; a new
    // source would have restarted the track.
    EXPECT_EQ(Sound2D::GetBackground(), music);
    EXPECT_NEAR(music->volume(), 0.5f, 1e-3) << "no new fade";
    const float clip = music->clip()->length();
    // Adding the clip's length and taking the remainder allows for a loop in between: with a 30 s
    // clip, 29.98 before and 0.03 now give 0.05, the three frames that ran.
    EXPECT_NEAR(std::fmod(music->time() - before + clip, clip), 3.0f / 60.0f, 1e-3) << "not restarted";
}

TEST_F(MatchCuesTest, TheMusicFollowsTheStoredSwitchAtOnceAndMTurnsIt) {
    LoadMatch();
    AudioSource* music = Sound2D::GetBackground();
    ASSERT_NE(music, nullptr);
    EXPECT_TRUE(music->Audible());
    SampleSound2D::SetIsBackgroundMute(true);  // what the settings switch writes
    EXPECT_FALSE(music->Audible());
    // The fallback is the opposite of the expected value, here and in the later check, so a key
    // that was never stored fails instead of passing by default.
    EXPECT_EQ(StoredSettings::GetInt("IsBackgroundMute", 0), 1);
    // The key is held for one frame and released in the next, so it counts as a single press and
    // turns the switch once, from muted back to heard.
    Input::FeedKeyDown(KeyCode::M);
    Frames(1);
    Input::FeedKeyUp(KeyCode::M);
    Frames(1);
    EXPECT_FALSE(SampleSound2D::IsBackgroundMute());
    EXPECT_TRUE(music->Audible());
    EXPECT_EQ(StoredSettings::GetInt("IsBackgroundMute", 1), 0);
    EXPECT_TRUE(music->isPlaying()) << "muting keeps the track's place";
    // One line each: the direct write and the key press are both recorded, and neither is recorded
    // twice.
    EXPECT_EQ(LinesWith("music: off"), 1) << "the transcript says when the switch went";
    EXPECT_EQ(LinesWith("music: on"), 1);
}

TEST_F(MatchCuesTest, EachPartLandingClicksAndHasItsLineTheOpponentsAtTheirTables) {
    LoadMatchAndSettle();
    const int parts = static_cast<int>(Pool(0)->list_correct_part.size());
    ASSERT_GT(parts, 0);
    PlayGuide();
    EXPECT_EQ(LinesWith("set: table 0 (player)"), parts) << MatchTranscript::Text();
    EXPECT_EQ(SampleSound2D::sSoundKeys.count("PartSet"), 1u) << "the player's clicks are flat";
    // The counter still at 0 means no placed sound has been started so far, so the sources looked
    // at below belong to the match.
    EXPECT_EQ(Sound3D::sAutomaticId, 0) << "and not placed";

    // An opponent's landing is placed at its mould, softer than the record's volume.
    ASSERT_TRUE(RunUntil([&] { return Manager()->curGameState == GameState::Play; }, 5.0));
    // Either opponent may be first, so the wait ends with whichever table gets a part, and the
    // mould to compare with is chosen from that.
    ASSERT_TRUE(RunUntil([&] { return LinesWith("set: table 1") + LinesWith("set: table 2") > 0; }, 20.0));
    const int g = LinesWith("set: table 1") > 0 ? 1 : 2;
    ASSERT_FALSE(Sound3D::sAudioEffectSources.empty());
    // The map is ordered by id, so its last entry is the source with the highest id, taken as the
    // landing that just ended the wait.
    AudioSource* placed = Sound3D::sAudioEffectSources.rbegin()->second.Get();
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->spatialBlend(), 1.0f);
    // 0.9 is the volume in the sound's record; the factor for other players' tables is applied on
    // top of it.
    EXPECT_NEAR(placed->volume(), 0.9f * SoundCues::kOthersVolume, 1e-4);
    EXPECT_LT(Vector3::Distance(placed->transform()->position(), Mould(g)->transform()->position()), 1e-3f);
}

TEST_F(MatchCuesTest, ADropOverNothingIsHeardSoftlyAndWritten) {
    LoadMatchAndSettle();
    MouldPart* part = PickablePart(Pool(0), true);
    ASSERT_NE(part, nullptr);
    // A point of the picture whose ray meets no mould's drop area.
    std::optional<Vector2> nowhere;
    // Tries a grid of ten by ten points, from 5% to 95% of the screen each way, and stops at the
    // first one whose ray misses. On a screen 1000 wide, the first x is 50.
    for (float y = 0.05f; y < 1.0f && !nowhere; y += 0.1f)
        for (float x = 0.05f; x < 1.0f && !nowhere; x += 0.1f) {
            Vector2 p(x * Screen::width(), y * Screen::height());
            RaycastHit hit;
            if (!Physics::Raycast(Camera::main()->ScreenPointToRay(Vector3(p.x, p.y, 0)), hit, 1000.0f,
                                  LayerMask::GetMask({"CheckArea"})))
                nowhere = p;
        }
    // If drop areas covered every grid point there would be nowhere to drop, and the test stops
    // before using the empty value.
    ASSERT_TRUE(nowhere);
    Drag(ScreenOf(CentreOf(part)), *nowhere);
    EXPECT_EQ(LinesWith("miss: table 0 (player)"), 1) << MatchTranscript::Text();
    ASSERT_EQ(SampleSound2D::sSoundKeys.count("PartMiss"), 1u);
    // The fragment names no table, so this also rules out that the part was set somewhere else.
    EXPECT_EQ(LinesWith("set: "), 0);
}

// The thud comes with each shake even when the frame that starts it is long (a loaded machine): the
// shake's first sample then lies past the key that puts the thud away before re-arming it.
TEST_F(MatchCuesTest, EveryWrongShakeThudsEvenAfterALongFrame) {
    LoadMatchAndSettle();
    MouldController* mould = Mould(0);
    ASSERT_NE(mould, nullptr);
    ASSERT_TRUE(mould->_mouldAnimator);
    Transform* sfx = mould->_mouldAnimator->transform()->Find("SfxWrong");
    ASSERT_NE(sfx, nullptr);
    auto* thud = sfx->GetComponent<AudioSource>();
    ASSERT_NE(thud, nullptr);
    // Repeats because a later shake starts from what the one before left behind: a thud object put
    // away again, which has to be re-armed.
    for (int shake = 0; shake < 3; ++shake) {
        SCOPED_TRACE(shake);
        mould->WrongShake();
        // One single frame of 0.05 s, as long as three normal ones, stands for the slow machine.
        World::Get().Run(1, 0.05);
        EXPECT_TRUE(thud->isPlaying());
        // A thud begun with this shake can have played 0.05 s at most; one still running from an
        // earlier shake would be far past that.
        EXPECT_LT(thud->time(), 0.06f) << "it started with this shake";
        Seconds(0.6);
        EXPECT_FALSE(sfx->gameObject()->activeSelf()) << "put away after the shake";
    }
}

TEST_F(MatchCuesTest, TheSettingsPanelSoundsAsItOpensAndCloses) {
    LoadMatch();
    SettingsPanel* panel = SettingsPanel::Open();
    ASSERT_NE(panel, nullptr);
    Frames(2);
    EXPECT_EQ(SampleSound2D::sSoundKeys.count("PanelOpen"), 1u);
    // Checked before closing, so the close sound counted below can't have come from the opening.
    EXPECT_EQ(SampleSound2D::sSoundKeys.count("PanelClose"), 0u);
    panel->Close();
    Frames(2);
    EXPECT_EQ(SampleSound2D::sSoundKeys.count("PanelClose"), 1u);
}

TEST_F(MatchCuesTest, AtTheEndTheMusicStepsBackForTheFanfareAndReturns) {
    LoadMatch();
    // Waits out the opening fade, so the volume rests at 0.5 and the ducked value can be measured
    // against it.
    Seconds(SoundCues::kMusicFadeIn + 0.1);
    ToCountdown();
    EXPECT_EQ(SampleSound2D::sSoundKeys.count("CountdownStart"), 1u);
    ToResults();
    EXPECT_EQ(SampleSound2D::sSoundKeys.count("TimeUp"), 1u);
    // 0.3 s is past the record's delay of 0.2 s and well inside the 2 s fanfare, so the music
    // should be at its lowered level.
    Seconds(0.3);
    AudioSource* music = Sound2D::GetBackground();
    ASSERT_NE(music, nullptr);
    EXPECT_NEAR(music->volume(), 0.5f * SoundCues::kFanfareDuck, 1e-3) << "ducked under the fanfare";
    Seconds(0.2 + 2.0 + 0.6);  // the record's delay, the fanfare, the way back
    // By now 3.1 s have passed since the results began, against 2.8 s for delay, fanfare and
    // return together, so the full volume must be back.
    EXPECT_NEAR(music->volume(), 0.5f, 1e-3);
    EXPECT_TRUE(music->isPlaying()) << "the music plays on through the results";
}

}  // namespace
