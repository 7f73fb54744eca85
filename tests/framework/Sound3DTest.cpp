// Sound3D: positional effect objects, their settings, and their removal after the end, on stop or with the scene.
#include "SoundTestSupport.h"

using namespace eng;
using soundtest::SoundTest;

namespace {

// Plays positional effects through Sound3D and follows each from its id to the source and the
// object that carries it. Unlike the 2D effects, each has an object of its own in the active
// scene, so the tests keep Ref handles, which tell when the object is gone. An id leaves the
// registry on a stop, or in the player's per-frame step after the sound or its object has ended,
// so the checks of removal let frames pass first.
class Sound3DTest : public SoundTest {};

TEST_F(Sound3DTest, AnEffectGetsItsOwnPositionalObject) {
    Scene scene = SceneManager::GetActiveScene();
    int id = Sound3D::PlayEffect(Vector3{3, 1, -2}, "Sounds/Long");
    EXPECT_EQ(id, 1);
    AudioSource* s = Sound3D::QueryEffect(id);
    ASSERT_NE(s, nullptr);
    GameObject* go = s->gameObject();
    EXPECT_EQ(go->transform()->parent(), nullptr) << "at the root";
    EXPECT_EQ(go->scene(), scene.handle) << "of the current scene";
    // The extra parentheses keep the macro from taking the commas inside the braces as argument
    // separators.
    EXPECT_EQ(go->transform()->position(), (Vector3{3, 1, -2}));
    EXPECT_EQ(s->clip(), AudioClip::Load("Sounds/Long"));
    EXPECT_FLOAT_EQ(s->spatialBlend(), 1.0f);
    EXPECT_EQ(s->rolloffMode(), AudioRolloffMode::Logarithmic);
    EXPECT_FLOAT_EQ(s->minDistance(), 5.0f);
    EXPECT_FLOAT_EQ(s->maxDistance(), 500.0f) << "the engine's default";
    EXPECT_FALSE(s->loop());
    EXPECT_FLOAT_EQ(s->volume(), 1.0f);
    EXPECT_TRUE(Sound3D::IsEffectPlaying(id));
}

// After the clip come minimum distance, loop, delay and volume. At 0.2 s the 0.3 s delay still
// runs; at 1.2 s a single 0.2 s pass would be long over, so it is the loop that keeps the effect
// playing.
TEST_F(Sound3DTest, TheLongFormTakesEveryValue) {
    int id = Sound3D::PlayEffect(Vector3{}, "Sounds/Short", 2.5f, true, 0.3f, 0.6f);
    AudioSource* s = Sound3D::QueryEffect(id);
    EXPECT_FLOAT_EQ(s->minDistance(), 2.5f);
    EXPECT_TRUE(s->loop());
    EXPECT_FLOAT_EQ(s->volume(), 0.6f);
    Seconds(0.2);
    EXPECT_TRUE(Sound3D::IsEffectPlaying(id));
    EXPECT_EQ(Sound3D::GetEffectTime(id), 0.0f) << "still waiting out the delay";
    Seconds(1.0);
    EXPECT_TRUE(Sound3D::IsEffectPlaying(id)) << "loops on";

    // In this shorter form the last number is the delay, not the volume, and loop stays false.
    int d = Sound3D::PlayEffect(Vector3{}, "Sounds/Short", 1.0f, 0.25f);
    EXPECT_FALSE(Sound3D::QueryEffect(d)->loop());
    EXPECT_EQ(Sound3D::GetEffectTime(d), 0.0f);
}

TEST_F(Sound3DTest, TheObjectIsRemovedAfterTheSoundEnds) {
    int id = Sound3D::PlayEffect(Vector3{}, "Sounds/Short");
    Ref<GameObject> go(Sound3D::QueryEffect(id)->gameObject());
    Seconds(0.1);
    EXPECT_TRUE(go.Alive());
    Seconds(0.2);
    EXPECT_FALSE(go.Alive());
    EXPECT_EQ(Sound3D::QueryEffect(id), nullptr);
    EXPECT_FALSE(Sound3D::IsEffectPlaying(id));
    EXPECT_EQ(Sound3D::GetEffectTime(id), 0.0f);
}

TEST_F(Sound3DTest, AMissingClipEndsAtTheNextStep) {
    int id = Sound3D::PlayEffect(Vector3{}, "Sounds/NoSuchClip");
    Ref<GameObject> go(Sound3D::QueryEffect(id)->gameObject());
    Frames(2);
    EXPECT_FALSE(go.Alive());
    EXPECT_EQ(Sound3D::QueryEffect(id), nullptr);
}

TEST_F(Sound3DTest, StoppingRemovesTheObjectAtOnce) {
    // This one loops, so it cannot have ended by itself when its object is found gone.
    int a = Sound3D::PlayEffect(Vector3{}, "Sounds/Long", 5.0f, true, 0.0f, 1.0f);
    int b = Sound3D::PlayEffect(Vector3{}, "Sounds/Long");
    int c = Sound3D::PlayEffect(Vector3{}, "Sounds/Long");
    Ref<GameObject> ga(Sound3D::QueryEffect(a)->gameObject());
    Ref<GameObject> gb(Sound3D::QueryEffect(b)->gameObject());
    Sound3D::StopEffect(a);
    EXPECT_EQ(Sound3D::QueryEffect(a), nullptr);
    Frames(1);
    EXPECT_FALSE(ga.Alive());
    EXPECT_TRUE(gb.Alive());
    Sound3D::StopAllEffect();
    Frames(1);
    EXPECT_FALSE(gb.Alive());
    EXPECT_TRUE(Sound3D::sAudioEffectSources.empty());
    EXPECT_FALSE(Sound3D::IsEffectPlaying(c));
    Sound3D::StopEffect(99);  // unknown ids are ignored
}

TEST_F(Sound3DTest, AnEffectGoesWithItsSceneAndIsUnregisteredAtTheNextStep) {
    SceneManager::RegisterScene("SoundA", [] { GameObject::Create("Floor"); });
    SceneManager::RegisterScene("SoundB", [] { GameObject::Create("Other"); });
    SceneManager::LoadScene("SoundA");
    Frames(1);
    ASSERT_EQ(SceneManager::GetActiveScene().name, "SoundA");
    // A looping effect does not end by itself, so its disappearance has to come from the scene
    // change.
    int id = Sound3D::PlayEffect(Vector3{}, "Sounds/Long", 5.0f, true, 0.0f, 1.0f);
    Ref<AudioSource> source(Sound3D::QueryEffect(id));

    SceneManager::LoadScene("SoundB");
    Frames(1);
    EXPECT_FALSE(source.Alive()) << "the effect object belonged to the unloaded scene";
    // The first frame swaps the scenes and takes the object; the player's step in the second finds
    // it gone and drops the id.
    Frames(1);
    EXPECT_EQ(Sound3D::sAudioEffectSources.count(id), 0u);
    EXPECT_TRUE(app->GetComponent<Sound3D>() != nullptr) << "the player survived the scene change";
}

TEST_F(Sound3DTest, PositionsAreTakenIntoTheListenerFrameOnceOneIsSet) {
    GameObject* frame = GameObject::Create("Frame");
    frame->transform()->SetPosition(Vector3{10, 0, 0});
    frame->transform()->SetEulerAngles(Vector3{0, 90, 0});
    Sound3D::SetAudioListener(frame);
    // Seen from the frame at x = 10 the point lies 4 along world z; with the frame turned 90
    // degrees about y, that becomes -4 on the frame's own x axis.
    Vector3 world{10, 0, 4};
    int id = Sound3D::PlayEffect(world, "Sounds/Short");
    Vector3 expected = frame->transform()->InverseTransformPoint(world);
    Vector3 got = Sound3D::QueryEffect(id)->transform()->position();
    EXPECT_NEAR(got.x, expected.x, 1e-4f);
    EXPECT_NEAR(got.y, expected.y, 1e-4f);
    EXPECT_NEAR(got.z, expected.z, 1e-4f);
    // The fixed number pins the direction of the turn even if InverseTransformPoint changes, since
    // expected would change along with it.
    EXPECT_NEAR(got.x, -4.0f, 1e-4f);

    Object::DestroyImmediate(frame);
    int plain = Sound3D::PlayEffect(world, "Sounds/Short");
    EXPECT_EQ(Sound3D::QueryEffect(plain)->transform()->position(), world) << "a destroyed frame means world positions";
}

}  // namespace
