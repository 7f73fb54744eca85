// SoundCues and the background's duck: flat and placed cues, the music under a fanfare, the ears at the camera.
#include <functional>
#include <map>
#include <memory>

#include "SoundTestSupport.h"
#include "framework/SoundCues.h"
#include "platform/core/Time.h"
#include "platform/render/Camera.h"

using namespace eng;
using soundtest::SoundTest;

namespace {

std::map<std::string, SoundRecord>& Rows() {
    static std::map<std::string, SoundRecord> rows;
    return rows;
}

class SoundCuesTest : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        Rows() = {{SoundCues::kMusic, {"Sounds/Music", 0.0f, 0.5f, true}},
                  {SoundCues::kPartSet, {"Sounds/Short", 0.0f, 0.8f, false}},
                  {SoundCues::kFanfare, {"Sounds/Long", 0.2f, 1.0f, false}}};
        Sound2DKey2AudioProxy::SetSoundTable([](const std::string& key) -> std::optional<SoundRecord> {
            auto it = Rows().find(key);
            if (it == Rows().end()) return std::nullopt;
            return it->second;
        });
        SampleSound2D::OnKey2Audio = &Sound2DKey2AudioProxy::OnKey2Audio;
        SampleSound2D::OnKey2AudioNoParam = &Sound2DKey2AudioProxy::OnKey2AudioNoParam;
    }
    void TearDown() override {
        Time::SetTimeScale(1.0f);
        SoundTest::TearDown();
    }
};

TEST_F(SoundCuesTest, BeforeTheResolversAreInstalledEveryCueIsSilentAndQuiet) {
    SampleSound2D::ResetState();
    LogCapture log;
    SoundCues::StartMusic();
    SoundCues::Play(SoundCues::kPartSet);
    SoundCues::PlayAt(SoundCues::kPartSet, Vector3(1, 0, 1), false);
    SoundCues::DuckMusicFor(SoundCues::kFanfare);
    Frames(2);
    EXPECT_EQ(Sound2D::GetBackground(), nullptr);
    EXPECT_TRUE(Sound2D::sAudioEffectSources.empty());
    EXPECT_TRUE(Sound3D::sAudioEffectSources.empty());
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(SoundCuesTest, WithoutThePlayersEveryCueIsSilentAndQuiet) {
    Object::Destroy(app);
    Frames(1);
    LogCapture log;
    SoundCues::StartMusic();
    SoundCues::PlayAt(SoundCues::kPartSet, Vector3(1, 0, 1), true);
    SoundCues::PlayAt(SoundCues::kPartSet, Vector3(1, 0, 1), false);
    Frames(1);
    EXPECT_TRUE(Sound2D::sAudioEffectSources.empty());
    EXPECT_TRUE(Sound3D::sAudioEffectSources.empty());
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(SoundCuesTest, OwnCuesAreFlatAndOthersArePlacedAndSofter) {
    SoundCues::PlayAt(SoundCues::kPartSet, Vector3(5, 0, 7), true);
    AudioSource* own = SampleSound2D::QueryEffect(SoundCues::kPartSet);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->spatialBlend(), 0.0f);
    EXPECT_FLOAT_EQ(own->volume(), 0.8f);
    EXPECT_EQ(own->gameObject(), app);

    SoundCues::PlayAt(SoundCues::kPartSet, Vector3(5, 0, 7), false);
    ASSERT_EQ(Sound3D::sAudioEffectSources.size(), 1u);
    AudioSource* placed = Sound3D::sAudioEffectSources.begin()->second.Get();
    EXPECT_EQ(placed->spatialBlend(), 1.0f);
    EXPECT_FLOAT_EQ(placed->volume(), 0.8f * SoundCues::kOthersVolume);
    EXPECT_FLOAT_EQ(placed->minDistance(), SoundCues::kOthersMinDistance);
    EXPECT_EQ(placed->transform()->position(), Vector3(5, 0, 7));
}

// The duck multiplies the fade-in: a fanfare during the fade holds the music down without breaking the
// fade, and the music comes back to the record's volume afterwards, on real time even while paused.
TEST_F(SoundCuesTest, TheMusicDucksUnderAFanfareAndComesBackEvenWhilePaused) {
    SoundCues::StartMusic();
    AudioSource* music = Sound2D::GetBackground();
    ASSERT_NE(music, nullptr);
    Seconds(0.5);
    const float fading = music->volume();
    EXPECT_GT(fading, 0.0f);
    EXPECT_LT(fading, 0.5f);
    SoundCues::DuckMusicFor(SoundCues::kFanfare);  // 0.2 s delay + 1 s clip
    Time::SetTimeScale(0.0f);  // a paused match: the fade stands still, the duck does not
    Seconds(0.3);
    EXPECT_NEAR(Sound2D::BackgroundDuck(), SoundCues::kFanfareDuck, 1e-4);
    EXPECT_NEAR(music->volume(), fading * SoundCues::kFanfareDuck, 0.02f);
    Time::SetTimeScale(1.0f);
    Seconds(SoundCues::kMusicFadeIn);
    EXPECT_NEAR(Sound2D::BackgroundDuck(), 1.0f, 1e-4) << "back after the fanfare";
    EXPECT_NEAR(music->volume(), 0.5f, 1e-3);
    // A second start (the next level's scene) leaves the playing track and its volume alone.
    const float t = music->time();
    SoundCues::StartMusic();
    Frames(1);
    EXPECT_EQ(Sound2D::GetBackground(), music);
    EXPECT_NEAR(music->volume(), 0.5f, 1e-3);
    EXPECT_GT(music->time(), t);
}

TEST_F(SoundCuesTest, TheEarsFollowTheCameraThatDraws) {
    auto* ears = app->GetComponent<AudioListener>();
    ASSERT_NE(ears, nullptr);
    Frames(1);
    EXPECT_EQ(ears->follow(), nullptr) << "no camera: the application object's own pose";
    auto* side = GameObject::Create("Side")->AddComponent<Camera>();
    Frames(1);
    EXPECT_EQ(ears->follow(), side->transform()) << "an untagged camera drawing the screen";
    GameObject* mainGo = GameObject::Create("Main");
    mainGo->SetTag("MainCamera");
    auto* main = mainGo->AddComponent<Camera>();
    Frames(1);
    EXPECT_EQ(ears->follow(), main->transform()) << "the main camera first";
    Object::Destroy(mainGo);
    Object::Destroy(side->gameObject());
    Frames(2);
    EXPECT_EQ(ears->follow(), nullptr);
    EXPECT_EQ(ears->Ears(), app->transform());
}

// The player keeps its object's listener between frames: one that replaces it, or comes back after being
// switched off, is the one that follows the camera from the next frame on.
TEST_F(SoundCuesTest, AListenerThatReplacesTheEarsOrIsSwitchedBackOnFollowsTheCamera) {
    GameObject* mainGo = GameObject::Create("Main");
    mainGo->SetTag("MainCamera");
    auto* main = mainGo->AddComponent<Camera>();
    Frames(1);
    auto* ears = app->GetComponent<AudioListener>();
    ASSERT_NE(ears, nullptr);
    EXPECT_EQ(ears->follow(), main->transform());
    Object::Destroy(ears);
    Frames(1);
    auto* fresh = app->AddComponent<AudioListener>();
    EXPECT_EQ(fresh->follow(), nullptr);
    Frames(1);
    EXPECT_EQ(fresh->follow(), main->transform()) << "the replacement";
    fresh->SetEnabled(false);
    Frames(1);
    fresh->SetFollow(nullptr);
    fresh->SetEnabled(true);
    Frames(1);
    EXPECT_EQ(fresh->follow(), main->transform()) << "switched off and on again";
}

}  // namespace
