// Tests of single tweens: easing, timing, delay, loops, unscaled time, callbacks and reset.
#include <cmath>
#include <string>
#include <vector>

#include "TestWorld.h"
#include "platform/tween/Tween.h"

using namespace eng;

namespace {

// Covers a single tween from its easing curve to its last callback: the pure curve function is
// checked first, then tweens are run frame by frame through the world. The tests choose durations
// that are whole numbers of steps, such as 16 steps for 0.25 s, which lets many of them compare
// results exactly. Many tweens read and write the fixture's shared value, so a test that loops
// over cases sets it anew before each one. Start values are read when a tween starts, not when it
// is created, and a tween created during a step waits for the next.
constexpr double kDt = 1.0 / 64.0;  // exact in binary, so step counts land exactly on tween times

class TweenTest : public test::WorldTest {
protected:
    void Step(int n = 1, double dt = kDt) { World::Get().Run(n, dt); }
    /// A float tween of `value` towards `to`, linear unless told.
    TweenPtr Float(float to, float duration, Ease ease = Ease::Linear) {
        // The lambdas capture the fixture, so tweens made here all move the same value; a test
        // that needs two at once uses locals.
        return Tweens::To([this] { return value; }, [this](float v) { value = v; }, to, duration)->SetEase(ease);
    }
    float value = 0;
};

// ---------------------------------------------------------------------------------------------------
// Easing

struct EaseCase {
    Ease ease;
    float t;
    float expected;  // textbook value of the curve at t
};

TEST(TweenEase, EveryCurveHasExactEnds) {
    // Walks the enum by number and stops at InOutBounce, so a curve added after that one would go
    // unchecked.
    for (int i = 0; i <= static_cast<int>(Ease::InOutBounce); ++i) {
        Ease e = static_cast<Ease>(i);
        SCOPED_TRACE(EaseName(e));
        // Exact equality matters, because tweens rely on the curve giving precisely 0 and 1 to
        // land on their end values.
        EXPECT_EQ(Evaluate(e, 0.0f), 0.0f);
        EXPECT_EQ(Evaluate(e, 1.0f), 1.0f);
        EXPECT_EQ(Evaluate(e, -0.5f), 0.0f) << "clamped below";
        EXPECT_EQ(Evaluate(e, 1.5f), 1.0f) << "clamped above";
        // NaN fails every ordered comparison, so a plain clamp could let it through; the result
        // has to be 0.
        EXPECT_EQ(Evaluate(e, std::nanf("")), 0.0f);
        EXPECT_STRNE(EaseName(e), "");
    }
}

TEST(TweenEase, CurvesMatchTheirNames) {
    // The overshoot constant of the back curves. At 0.5 InBack gives 0.25 * (2.70158 * 0.5 -
    // 1.70158), about -0.088, which is below the start.
    const float s = 1.70158f;
    // The in-out curves are sampled in both halves: InOutQuad at 0.25 is 2 * 0.0625 = 0.125 and at
    // 0.75 it mirrors to 0.875. OutBounce at 0.5 lies in its second arc and gives 0.765625;
    // InBounce is its mirror, 0.234375.
    const EaseCase cases[] = {
        {Ease::Linear, 0.3f, 0.3f},
        {Ease::InQuad, 0.5f, 0.25f},
        {Ease::OutQuad, 0.5f, 0.75f},
        {Ease::InOutQuad, 0.25f, 0.125f},
        {Ease::InOutQuad, 0.75f, 0.875f},
        {Ease::InCubic, 0.5f, 0.125f},
        {Ease::OutCubic, 0.5f, 0.875f},
        {Ease::InQuart, 0.5f, 0.0625f},
        {Ease::OutQuart, 0.5f, 0.9375f},
        {Ease::InQuint, 0.5f, 0.03125f},
        {Ease::OutQuint, 0.5f, 0.96875f},
        {Ease::InSine, 0.5f, 1.0f - std::cos(kPi / 4)},
        {Ease::OutSine, 0.5f, std::sin(kPi / 4)},
        {Ease::InOutSine, 0.5f, 0.5f},
        {Ease::InExpo, 0.5f, std::pow(2.0f, -5.0f)},
        {Ease::OutExpo, 0.5f, 1.0f - std::pow(2.0f, -5.0f)},
        {Ease::InCirc, 0.5f, 1.0f - std::sqrt(0.75f)},
        {Ease::OutCirc, 0.5f, std::sqrt(0.75f)},
        {Ease::InBack, 0.5f, 0.25f * ((s + 1) * 0.5f - s)},
        {Ease::OutBounce, 0.5f, 7.5625f * (0.5f - 1.5f / 2.75f) * (0.5f - 1.5f / 2.75f) + 0.75f},
        {Ease::InBounce, 0.5f, 1.0f - (7.5625f * (0.5f - 1.5f / 2.75f) * (0.5f - 1.5f / 2.75f) + 0.75f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(EaseName(c.ease)) + " at " + std::to_string(c.t));
        EXPECT_NEAR(Evaluate(c.ease, c.t), c.expected, 1e-5f);
    }
}

TEST(TweenEase, BackAndElasticOvershoot) {
    auto minMax = [](Ease e) {
        // Starting from the range 0 to 1 means that a curve without overshoot returns exactly that
        // pair.
        float lo = 0, hi = 1;
        for (int i = 1; i < 200; ++i) {
            float v = Evaluate(e, i / 200.0f);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        return std::pair{lo, hi};
    };
    EXPECT_LT(minMax(Ease::InBack).first, -0.05f);
    EXPECT_GT(minMax(Ease::OutBack).second, 1.05f);
    EXPECT_GT(minMax(Ease::OutElastic).second, 1.05f);
    EXPECT_LT(minMax(Ease::InElastic).first, -0.05f);
    // The plain curves never leave [0, 1] and never go back.
    for (Ease e : {Ease::Linear, Ease::InQuad, Ease::OutQuad, Ease::InOutCubic, Ease::OutExpo, Ease::InOutCirc}) {
        float prev = 0;
        for (int i = 1; i <= 200; ++i) {
            float v = Evaluate(e, i / 200.0f);
            // The small tolerance absorbs float rounding. A curve that never falls and ends at 1
            // cannot have gone above 1 either, so no separate upper check is needed.
            EXPECT_GE(v, prev - 1e-6f) << EaseName(e);
            prev = v;
        }
    }
}

TEST_F(TweenTest, EveryEaseLandsExactlyOnTheEndValue) {
    for (int i = 0; i <= static_cast<int>(Ease::InOutBounce); ++i) {
        Ease e = static_cast<Ease>(i);
        SCOPED_TRACE(EaseName(e));
        // Starts away from 0 so that an end value computed as start plus change is put to the test
        // as well.
        value = 2.0f;
        auto t = Float(7.0f, 0.25f, e);
        Step(16);
        EXPECT_FALSE(t->IsActive());
        EXPECT_EQ(value, 7.0f);
    }
}

TEST_F(TweenTest, DefaultEaseIsOutQuad) {
    auto t = Tweens::To([this] { return value; }, [this](float v) { value = v; }, 1.0f, 1.0f);
    EXPECT_EQ(t->GetEase(), Ease::OutQuad);
    Step(32);  // half way
    // OutQuad at one half: 1 - 0.5 * 0.5 = 0.75, where linear would give 0.5.
    EXPECT_FLOAT_EQ(value, 0.75f);
}

// ---------------------------------------------------------------------------------------------------
// Timing and callbacks

TEST_F(TweenTest, RunsOverItsDurationAndCompletesOnce) {
    int updates = 0, completes = 0, kills = 0;
    auto t = Float(10.0f, 0.5f)
                 ->OnUpdate([&] { ++updates; })
                 ->OnComplete([&] { ++completes; EXPECT_EQ(kills, 0) << "OnComplete before OnKill"; })
                 ->OnKill([&] { ++kills; });
    EXPECT_EQ(Tweens::ActiveCount(), 1);
    Step(16);
    EXPECT_FLOAT_EQ(value, 5.0f);
    EXPECT_TRUE(t->IsActive());
    Step(16);
    EXPECT_EQ(value, 10.0f);
    EXPECT_FALSE(t->IsActive());
    EXPECT_TRUE(t->IsComplete());
    // Runs on past the end to show that a finished tween makes no more callbacks.
    Step(10);
    // One update per frame for 0.5 s, the completing frame included.
    EXPECT_EQ(updates, 32);
    EXPECT_EQ(completes, 1);
    EXPECT_EQ(kills, 1);
    EXPECT_EQ(Tweens::ActiveCount(), 0);
}

TEST_F(TweenTest, DelayWaitsAndReadsStartValuesWhenItStarts) {
    int updates = 0;
    auto t = Float(10.0f, 0.25f)->SetDelay(0.25f)->OnUpdate([&] { ++updates; });
    Step(8);
    EXPECT_EQ(updates, 0);
    value = 6.0f;  // changed during the delay: the tween starts from here
    Step(8);       // the delay is over: the tween starts, at its start value
    EXPECT_EQ(value, 6.0f);
    Step(8);  // half of the tween
    EXPECT_FLOAT_EQ(value, 8.0f);
    Step(8);
    EXPECT_EQ(value, 10.0f);
    EXPECT_FALSE(t->IsActive());
    // Elapsed counts the delay too: 0.25 of waiting and 0.25 of movement.
    EXPECT_FLOAT_EQ(t->Elapsed(), 0.5f);
}

TEST_F(TweenTest, RelativeEndIsAnOffset) {
    value = 3.0f;
    Float(2.0f, 0.25f)->SetRelative();
    Step(16);
    // The end of 2 is added to the start of 3.
    EXPECT_EQ(value, 5.0f);
}

TEST_F(TweenTest, VectorColourAndQuaternionValues) {
    Vector2 v2{1, 1};
    Vector3 v3{};
    Color c = Color::Black();
    Quaternion q = Quaternion::Identity();
    Tweens::To([&] { return v2; }, [&](Vector2 v) { v2 = v; }, Vector2{3, 5}, 0.5f)->SetEase(Ease::Linear);
    Tweens::To([&] { return v3; }, [&](Vector3 v) { v3 = v; }, Vector3{2, 4, 6}, 0.5f)->SetEase(Ease::Linear);
    Tweens::To([&] { return c; }, [&](Color v) { c = v; }, Color{1, 0.5f, 0, 0}, 0.5f)->SetEase(Ease::Linear);
    Quaternion to = Quaternion::AngleAxis(90, Vector3::Up());
    Tweens::To([&] { return q; }, [&](Quaternion v) { q = v; }, to, 0.5f)->SetEase(Ease::Linear);
    Step(16);
    EXPECT_FLOAT_EQ(v2.x, 2.0f);
    // Half of the way from 1 to 5; the components are interpolated separately.
    EXPECT_FLOAT_EQ(v2.y, 3.0f);
    EXPECT_FLOAT_EQ(v3.z, 3.0f);
    EXPECT_FLOAT_EQ(c.g, 0.25f);
    EXPECT_FLOAT_EQ(c.a, 0.5f);
    // Half of 90 degrees. The check is on the angle between rotations with a tolerance, as
    // rotation arithmetic is not exact.
    EXPECT_NEAR(Quaternion::Angle(q, Quaternion::AngleAxis(45, Vector3::Up())), 0.0f, 0.1f);
    Step(16);
    EXPECT_EQ(v3, (Vector3{2, 4, 6}));
    EXPECT_EQ(c, (Color{1, 0.5f, 0, 0}));
    EXPECT_NEAR(Quaternion::Angle(q, to), 0.0f, 0.1f);
}

TEST_F(TweenTest, PauseHoldsAndPlayResumes) {
    auto t = Float(1.0f, 0.5f);
    Step(8);
    t->Pause();
    EXPECT_FALSE(t->IsPlaying());
    Step(20);
    // 8 steps are 0.125 of 0.5 s, so a quarter of the way; the 20 paused steps add nothing, and 8
    // more reach one half.
    EXPECT_FLOAT_EQ(value, 0.25f);
    t->Play();
    Step(8);
    EXPECT_FLOAT_EQ(value, 0.5f);
}

TEST_F(TweenTest, UnscaledTweensIgnoreTimeScaleZero) {
    float scaled = 0, unscaled = 0;
    bool delayedScaled = false, delayedUnscaled = false;
    Tweens::To([&] { return scaled; }, [&](float v) { scaled = v; }, 1.0f, 0.25f);
    auto u = Tweens::To([&] { return unscaled; }, [&](float v) { unscaled = v; }, 1.0f, 0.25f)->SetUpdate(true);
    Tweens::DelayedCall(0.25f, [&] { delayedScaled = true; });
    Tweens::DelayedCall(0.25f, [&] { delayedUnscaled = true; }, true);
    EXPECT_TRUE(u->Unscaled());
    Time::SetTimeScale(0.0f);
    // 20 steps are 0.3125 s of real time, past the 0.25 s that the unscaled pair needs, while game
    // time stands still.
    Step(20);
    EXPECT_EQ(scaled, 0.0f);
    EXPECT_EQ(unscaled, 1.0f);
    EXPECT_FALSE(delayedScaled);
    EXPECT_TRUE(delayedUnscaled);
    Time::SetTimeScale(2.0f);
    Step(8);  // 0.125 s unscaled = 0.25 s of game time
    EXPECT_EQ(scaled, 1.0f);
    EXPECT_TRUE(delayedScaled);
}

TEST_F(TweenTest, ZeroDurationTweenJumpsOnItsFirstStep) {
    int completes = 0;
    Float(4.0f, 0.0f)->OnComplete([&] { ++completes; });
    // Creating the tween writes nothing, even with no duration; the jump waits for a step.
    EXPECT_EQ(value, 0.0f);
    Step();
    EXPECT_EQ(value, 4.0f);
    EXPECT_EQ(completes, 1);
}

// ---------------------------------------------------------------------------------------------------
// Loops

struct LoopCase {
    const char* name;
    // A value of -1 means endless.
    int loops;
    LoopType type;
    int frames;      // of kDt; one loop is 16 frames (0.25 s), linear from 0 to 1
    float expected;  // value after `frames`
    bool active;
};

TEST_F(TweenTest, LoopTable) {
    // Worked rows: incremental after 24 frames has one full loop plus half of the next, 1.5.
    // Endless yoyo after 16 * 51 + 4 frames has done 51 loops, so the 52nd runs backwards and
    // stands at 1 - 0.25 = 0.75. The rows with 40 and 60 frames run past the end to show that the
    // final value holds.
    const LoopCase cases[] = {
        {"restart, inside loop 2", 3, LoopType::Restart, 20, 0.25f, true},
        {"restart, end", 3, LoopType::Restart, 48, 1.0f, false},
        {"yoyo, going back", 2, LoopType::Yoyo, 24, 0.5f, true},
        {"yoyo, even count ends at start", 2, LoopType::Yoyo, 40, 0.0f, false},
        {"yoyo, odd count ends at end", 3, LoopType::Yoyo, 48, 1.0f, false},
        {"incremental, second loop", 3, LoopType::Incremental, 24, 1.5f, true},
        {"incremental, end", 3, LoopType::Incremental, 60, 3.0f, false},
        {"infinite restart", -1, LoopType::Restart, 16 * 50 + 4, 0.25f, true},
        {"infinite yoyo", -1, LoopType::Yoyo, 16 * 51 + 4, 0.75f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Also drops the endless tweens of earlier rows, which would otherwise go on writing
        // value.
        World::Get().Reset();
        value = 0;
        int completes = 0;
        auto t = Float(1.0f, 0.25f)->SetLoops(c.loops, c.type)->OnComplete([&] { ++completes; });
        Step(c.frames);
        EXPECT_FLOAT_EQ(value, c.expected);
        EXPECT_EQ(t->IsActive(), c.active);
        EXPECT_EQ(completes, c.active ? 0 : 1);
    }
}

TEST_F(TweenTest, CompletingAnInfiniteLoopEndsItsCurrentLoop) {
    int completes = 0;
    auto t = Float(1.0f, 0.25f)->SetLoops(-1, LoopType::Yoyo)->OnComplete([&] { ++completes; });
    Step(16 + 4);  // in the second, backward loop
    t->Complete();
    // The value was 0.75 on its way down; completing goes to the end of that backward loop, which
    // is 0, and not to the tween's end value of 1.
    EXPECT_EQ(value, 0.0f);
    EXPECT_EQ(completes, 1);
    EXPECT_FALSE(t->IsActive());
}

TEST_F(TweenTest, AnEndlessLoopKeepsItsPhaseOverHours) {
    // Driven directly (the system's side of the API) to cover about 4.6 hours quickly.
    auto t = Float(1.0f, 0.75f)->SetLoops(-1);
    const float dt = 1.0f / 60.0f;
    const int steps = 1000000;
    for (int i = 0; i < steps; ++i) t->Advance(dt);
    // Widens the same float dt that Advance receives, so the reference carries the identical
    // rounding of 1/60.
    double elapsed = static_cast<double>(dt) * steps;
    double expected = std::fmod(elapsed, 0.75) / 0.75;
    // A running float sum would fail here: past 16384 s neighbouring floats are about 0.002 apart,
    // so each added step would be rounded by far more than this tolerance allows.
    EXPECT_NEAR(value, expected, 1e-4);
}

// ---------------------------------------------------------------------------------------------------
// Delayed calls and creation during a step

TEST_F(TweenTest, DelayedCallFiresOnceAtItsTime) {
    std::vector<float> firedAt;
    Tweens::DelayedCall(0.25f, [&] { firedAt.push_back(Time::time()); });
    // One step short of 0.25 s, so the call must not fire early.
    Step(15);
    EXPECT_TRUE(firedAt.empty());
    Step();
    ASSERT_EQ(firedAt.size(), 1u);
    EXPECT_FLOAT_EQ(firedAt[0], 0.25f);
    Step(30);
    EXPECT_EQ(firedAt.size(), 1u);
}

TEST_F(TweenTest, DelayedCallKillDropsItAndKillCompleteRunsItNow) {
    int a = 0, b = 0;
    auto ta = Tweens::DelayedCall(1.0f, [&] { ++a; })->SetId("a");
    auto tb = Tweens::DelayedCall(1.0f, [&] { ++b; })->SetId("b");
    Step(4);
    EXPECT_EQ(Tweens::Kill("a"), 1);
    EXPECT_EQ(Tweens::Kill("b", true), 1);
    // The callback ran inside Kill itself, before any further step.
    EXPECT_EQ(b, 1);
    // 100 steps are about 1.56 s, past the original delay of both calls, so neither the dropped
    // one nor the finished one may fire now.
    Step(100);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
}

TEST_F(TweenTest, TweensCreatedDuringAStepStartOnTheNextStep) {
    TweenPtr inner;
    int innerFired = 0;
    std::int64_t firedFrame = -1;
    Tweens::DelayedCall(0.0f, [&] {
        // Even with a delay of 0 the inner call must not run in the step that creates it;
        // otherwise a call that schedules itself again could keep one frame going forever.
        inner = Tweens::DelayedCall(0.0f, [&] {
            ++innerFired;
            firedFrame = World::Get().FrameIndex();
        });
    });
    Step();  // frame 0: the outer call fires and creates the inner one
    ASSERT_TRUE(inner);
    EXPECT_EQ(innerFired, 0);
    EXPECT_EQ(inner->Elapsed(), 0.0f);
    EXPECT_TRUE(inner->IsActive());
    Step();
    EXPECT_EQ(innerFired, 1);
    // Frames count from 0, so 1 is the second step.
    EXPECT_EQ(firedFrame, 1);
}

TEST_F(TweenTest, WorldResetDropsEveryTweenWithoutCallbacks) {
    int callbacks = 0;
    auto a = Float(1.0f, 1.0f)->OnComplete([&] { ++callbacks; })->OnKill([&] { ++callbacks; });
    auto s = Tweens::Sequence()->AppendInterval(1)->AppendCallback([&] { ++callbacks; });
    Tweens::DelayedCall(0.5f, [&] { ++callbacks; });
    Step(4);
    // The float tween, the sequence and the delayed call count one each; the interval inside the
    // sequence does not count.
    EXPECT_EQ(Tweens::ActiveCount(), 3);
    World::Get().Reset();
    EXPECT_EQ(Tweens::ActiveCount(), 0);
    EXPECT_FALSE(a->IsActive());
    EXPECT_FALSE(s->IsActive());
    a->Kill(true);  // a stale handle stays harmless
    Step(100);
    EXPECT_EQ(callbacks, 0);
    // The system is still installed: new tweens run.
    value = 0;
    // The returned handle is dropped on purpose of the check below: the system itself keeps a
    // running tween alive.
    Float(1.0f, 0.25f);
    Step(16);
    EXPECT_EQ(value, 1.0f);
}

}  // namespace
