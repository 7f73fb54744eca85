// Content sounds marked as effects follow the game's effect switch; others do not.
#include "TestWorld.h"
#include "platform/audio/AudioSource.h"

using namespace eng;

// Checks that a source marked as an effect falls silent with a callback held by the class, while
// an unmarked source obeys only its own mute. The callback outlives a test body and refers to its
// locals, so TearDown clears it before the world goes down.
class EffectSwitch : public test::WorldTest {
protected:
    void TearDown() override {
        AudioSource::SetEffectsMutedProvider(nullptr);
        WorldTest::TearDown();
    }
};

TEST_F(EffectSwitch, EffectSourcesFallSilentWithTheSwitch) {
    auto* fx = GameObject::Create("Fx")->AddComponent<AudioSource>();
    fx->SetIsEffect(true);
    auto* music = GameObject::Create("Music")->AddComponent<AudioSource>();
    bool muted = false;
    int asked = 0;
    // `muted` is captured by reference, so flipping it changes the answer without registering
    // again.
    AudioSource::SetEffectsMutedProvider([&] { ++asked; return muted; });
    EXPECT_TRUE(fx->Audible());
    muted = true;
    EXPECT_FALSE(fx->Audible());
    EXPECT_TRUE(music->Audible()) << "only sources marked as effects follow the switch";
    fx->SetMute(false);
    music->SetMute(true);
    EXPECT_FALSE(music->Audible());
    EXPECT_GT(asked, 0);
    AudioSource::SetEffectsMutedProvider(nullptr);
    EXPECT_TRUE(fx->Audible()) << "without a switch nothing is muted";
}
