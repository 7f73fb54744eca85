// Flying text and UI objects, the camera shake and the rig's Perlin-noise stage.
#include <gmock/gmock.h>

#include <cmath>

#include "TestWorld.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Text.h"
#include "toolkit/CameraRig.h"
#include "toolkit/GameHelperMedia.h"

using namespace eng;
using nlohmann::json;

namespace {

// Lets simulated time pass and checks where flying objects and a shaken camera are at chosen
// moments. The flights start from a fixture with a canvas, two end points and a coin template, and
// are followed from start to destruction. The shake tests put a virtual camera and a noise stage
// on one object, set the gains directly or through CameraShake, and measure the distance from a
// rest position. Checks are placed a little past each deadline, so a late frame does not upset
// them.
void ExpectAt(Transform* t, Vector3 want, const char* when) {
    EXPECT_NEAR(Vector3::Distance(t->position(), want), 0.0f, 1e-3f) << when;
}

class Flying : public test::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        canvas = RectTransform::CreateUIObject("Canvas");
        // Flying objects become children of this canvas, so destroying or deactivating it affects
        // them too.
        canvas->AddComponent<Canvas>()->SetRenderMode(RenderMode::WorldSpace);
        from = GameObject::Create("From")->transform();
        from->SetPosition({1, 2, 0});
        to = GameObject::Create("To")->transform();
        to->SetPosition({5, -3, 0});
        // FlyUIPrefab is given the bare name "Coin" and finds the template under this folder.
        Resources::AddTemplate("UI/Prefabs/Coin", json::parse(R"({"name": "Coin", "layer": "UI",
            "transform": {"type": "RectTransform"}})"));
    }
    GameObject* canvas = nullptr;
    Transform* from = nullptr;
    Transform* to = nullptr;
};

TEST_F(Flying, FlyTextMovesToWhereTheTargetWasThenFadesAndGoes) {
    GameObject* fly = GameHelperMedia::FlyText("+5", from, to, 0.5f);
    ASSERT_NE(fly, nullptr) << "the shipped UI/Prefabs/FlyText template";
    // Object lifetime is asked through the reference, since the raw pointer must not be used once
    // the object is destroyed.
    Ref<GameObject> ref(fly);
    EXPECT_EQ(fly->transform()->parent(), canvas->transform());
    Text* label = fly->GetComponentInChildren<Text>(true);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "+5");
    ExpectAt(fly->transform(), from->position(), "starts at the source");
    // Copied before the target moves, because the flight ends where the target stood when it
    // began.
    const Vector3 target = to->position();
    to->SetPosition({-9, -9, 0});  // later moves of the target do not count
    // The flight takes 0.5 s, so at 0.55 s it has landed and the fade has barely begun. The later
    // checks fall at 0.85 s, partly faded, and at 1.25 s, destroyed.
    Seconds(0.55);
    ExpectAt(fly->transform(), target, "arrived");
    EXPECT_GT(label->color().a, 0.7f) << "the fade follows the flight";
    Seconds(0.3);
    EXPECT_LT(label->color().a, 0.7f);
    Seconds(0.4);
    EXPECT_FALSE(ref.Alive());
}

TEST_F(Flying, FlyUIPrefabWaitsFliesAndIsDestroyedLater) {
    // The last three numbers are the wait, the flight and the time until destruction: the coin
    // starts at 0.2 s, lands at 0.7 s and goes at 1.0 s. The checks fall at 0.15, 0.75 and 1.15 s.
    GameObject* coin = GameHelperMedia::FlyUIPrefab("Coin", from, to, 0.2f, 0.5f, 0.3f);
    ASSERT_NE(coin, nullptr);
    Ref<GameObject> ref(coin);
    Seconds(0.15);
    ExpectAt(coin->transform(), from->position(), "still waiting");
    Seconds(0.6);
    ExpectAt(coin->transform(), to->position(), "arrived");
    EXPECT_TRUE(ref.Alive());
    Seconds(0.4);
    EXPECT_FALSE(ref.Alive());
}

TEST_F(Flying, MissingPiecesGiveNullWithAWarningAndNothingBreaksLater) {
    LogCapture log;
    EXPECT_EQ(GameHelperMedia::FlyText("x", nullptr, to, 0.5f), nullptr);
    EXPECT_EQ(GameHelperMedia::FlyUIPrefab("Coin", from, nullptr, 0, 0.5f, 0), nullptr);
    EXPECT_EQ(GameHelperMedia::FlyUIPrefab("NoSuchPrefab", from, to, 0, 0.5f, 0), nullptr);
    // Warnings and errors are counted together, so each of the three failed calls may report at
    // either level.
    EXPECT_GE(log.Count(LogLevel::Warning) + log.Count(LogLevel::Error), 3);
    // An inactive canvas counts as no canvas, although the object still exists.
    canvas->SetActive(false);
    EXPECT_EQ(GameHelperMedia::FlyText("x", from, to, 0.5f), nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "\"Canvas\""));
}

TEST_F(Flying, AFlightWhoseObjectIsDestroyedEndsQuietly) {
    GameObject* fly = GameHelperMedia::FlyText("+1", from, to, 0.5f);
    ASSERT_NE(fly, nullptr);
    // The text is a child of the canvas and goes with it while its flight is still running.
    Object::Destroy(canvas);
    LogCapture log;
    // Longer than the flight and the fade together, so each delayed step has had its turn to find
    // the object gone.
    Seconds(1.5);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

// ---------------------------------------------------------------- camera shake and noise

class Shake : public test::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        cam = GameObject::Create("CameraRig");
        cam->transform()->SetPosition(base);
        rig = cam->AddComponent<VirtualCamera>();
        noise = cam->AddComponent<CameraNoise>();
        noise->positionAmplitude = {0.5f, 0.5f, 0.5f};
        noise->rotationAmplitude = {2, 2, 2};
        // The amplitudes are set but both gains are zero, so the camera rests at base until a test
        // raises them.
        noise->amplitudeGain = 0.0f;
        noise->frequencyGain = 0.0f;
    }
    // Returns the largest distance from base over the period, sampled after each frame at 60
    // frames per second, so 0.4 s is 24 samples. A single sample could fall where the noise
    // crosses zero.
    float MaxDeviation(double seconds) {
        float worst = 0.0f;
        for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
            Frames(1);
            worst = std::max(worst, Vector3::Distance(cam->transform()->position(), base));
        }
        return worst;
    }
    Vector3 base{0, 5, -10};
    GameObject* cam = nullptr;
    VirtualCamera* rig = nullptr;
    CameraNoise* noise = nullptr;
};

TEST_F(Shake, CameraShakeSetsTheGainsAndZeroesThemAfterTheShakeTime) {
    EXPECT_EQ(MaxDeviation(0.3), 0.0f) << "no gain, no shake";
    // The arguments are the shake time, the amplitude gain and the frequency gain.
    GameHelperMedia::CameraShake(cam, 0.5f, 2.0f, 3.0f);
    EXPECT_EQ(noise->amplitudeGain, 2.0f);
    EXPECT_EQ(noise->frequencyGain, 3.0f);
    EXPECT_GT(MaxDeviation(0.4), 0.05f);
    // Brings the total to 0.6 s, past the shake time of 0.5 s, so the delayed reset has run.
    Seconds(0.2);
    EXPECT_EQ(noise->amplitudeGain, 0.0f);
    EXPECT_EQ(noise->frequencyGain, 0.0f);
    // The reset changes the gains alone; the noise stage needs a frame to move the camera back.
    Frames(1);
    ExpectAt(cam->transform(), base, "back at rest once the gain is 0");
    EXPECT_NEAR(Quaternion::Angle(cam->transform()->rotation(), Quaternion::Identity()), 0.0f, 1e-3f);
}

TEST_F(Shake, ShakeWithoutARigDoesNothingAndAGoneCameraIsFine) {
    GameObject* plain = GameObject::Create("Plain");
    GameHelperMedia::CameraShake(plain, 0.5f, 2.0f, 3.0f);
    GameHelperMedia::CameraShake(nullptr, 0.5f, 2.0f, 3.0f);
    Object::Destroy(rig);
    Frames(1);
    GameHelperMedia::CameraShake(cam, 0.5f, 2.0f, 3.0f);
    EXPECT_EQ(noise->amplitudeGain, 0.0f) << "a noise stage without its virtual camera is not a rig";
    // The object is a complete rig again, so the next shake starts and leaves a delayed reset
    // pending when the camera is destroyed.
    cam->AddComponent<VirtualCamera>();
    GameHelperMedia::CameraShake(cam, 0.2f, 1.0f, 1.0f);
    Object::Destroy(cam);
    Seconds(0.5);  // the delayed reset finds the camera gone
}

TEST_F(Shake, NoiseSitsOnTopOfWhateverElseMovesTheCamera) {
    noise->amplitudeGain = 1.0f;
    noise->frequencyGain = 1.0f;
    Seconds(0.3);
    const Vector3 moved{3, 3, 3};
    // The current offset is included because the noise stage takes its last offset off before it
    // adds the next. Writing plain "moved" would leave the camera short by that offset.
    cam->transform()->SetPosition(moved + noise->positionOffset());  // another mover puts it elsewhere
    Seconds(0.3);
    noise->amplitudeGain = 0.0f;
    Frames(1);
    ExpectAt(cam->transform(), moved, "the other mover's place, without the noise");
}

TEST_F(Shake, DisablingTheRigTakesItsOffsetAway) {
    noise->amplitudeGain = 1.0f;
    noise->frequencyGain = 2.0f;
    Seconds(0.4);
    // Makes sure there is an offset to remove; otherwise the check after disabling would pass
    // without proving anything.
    ASSERT_GT(Vector3::Distance(cam->transform()->position(), base), 1e-4f);
    // No frame runs between this and the check, so the offset has to go at the moment of
    // disabling.
    rig->SetEnabled(false);
    ExpectAt(cam->transform(), base, "offset removed");
}

TEST(CameraNoise, PerlinIsZeroOnTheLatticeBoundedAndSmooth) {
    EXPECT_EQ(CameraNoise::Perlin(3, 7, 11), 0.0f);
    float worst = 0, jump = 0, prev = CameraNoise::Perlin(0.0f, 0.37f, 0.71f);
    // Walks x from 0 to almost 50 in steps of 0.01. The other two coordinates stay between lattice
    // points, so the line does not run through the zeros alone.
    for (int i = 1; i < 5000; ++i) {
        float v = CameraNoise::Perlin(i * 0.01f, 0.37f, 0.71f);
        worst = std::max(worst, std::abs(v));
        jump = std::max(jump, std::abs(v - prev));
        prev = v;
    }
    EXPECT_LE(worst, 1.1f);
    // A lower bound as well, since a function that returned 0 everywhere would pass the other
    // limits.
    EXPECT_GT(worst, 0.2f);
    EXPECT_LT(jump, 0.05f) << "steps of 0.01 move the value a little";
    EXPECT_TRUE(std::isfinite(CameraNoise::Perlin(1e9f, -1e9f, 3.5f)));
    // Both x values are exact in a float, so the results can be compared for equality.
    EXPECT_EQ(CameraNoise::Perlin(0.25f, 0.4f, 0.5f), CameraNoise::Perlin(256.25f, 0.4f, 0.5f)) << "period 256";
}

}  // namespace
