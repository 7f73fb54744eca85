// Tests of sequences: append, join, insert, intervals, callback order and timing, loops.
#include <string>
#include <vector>

#include "TestWorld.h"
#include "platform/tween/Tween.h"

using namespace eng;

namespace {

// Builds sequences of tweens, intervals and callbacks, then drives them by running the world in
// fixed steps and compares values and logged labels with the expected timeline. The step of 1/64 s
// is exact in binary, as are the durations used, so a step count lands precisely on a boundary: 16
// steps are 0.25 s. Tweens write to local variables through captured references, and callbacks
// made by Mark append to the fixture's log. A sequence has to be fully built before the first
// step, because it takes no more steps once started.
constexpr double kDt = 1.0 / 64.0;

class SequenceTest : public test::WorldTest {
protected:
    void Step(int n = 1) { World::Get().Run(n, kDt); }
    TweenPtr Float(float& v, float to, float duration) {
        // Both lambdas hold a reference to v, so the variable must outlive any stepping of the
        // tween.
        return Tweens::To([&v] { return v; }, [&v](float x) { v = x; }, to, duration)->SetEase(Ease::Linear);
    }
    /// A callback that logs its label and the game time it ran at.
    std::function<void()> Mark(const std::string& label) {
        // Label and time go into one string, so a single vector comparison checks order and timing
        // together; At builds the same text for the expected side.
        return [this, label] { log.push_back(label + "@" + std::to_string(Time::time())); };
    }
    static std::string At(const std::string& label, float t) { return label + "@" + std::to_string(t); }
    std::vector<std::string> log;
};

TEST_F(SequenceTest, AppendedTweensRunOneAfterAnotherFromWhereThePreviousEnded) {
    float x = 0;
    auto s = Tweens::Sequence()->Append(Float(x, 1.0f, 0.25f))->Append(Float(x, 3.0f, 0.25f));
    EXPECT_FLOAT_EQ(s->Duration(), 0.5f);
    EXPECT_EQ(Tweens::ActiveCount(), 1) << "nested tweens belong to the sequence";
    Step(8);
    EXPECT_FLOAT_EQ(x, 0.5f);
    Step(16);  // 0.375: half of the second tween, which started from 1
    EXPECT_FLOAT_EQ(x, 2.0f);
    Step(8);
    // An exact comparison: the last step must write the end value itself, not a rounded
    // interpolation.
    EXPECT_EQ(x, 3.0f);
    EXPECT_FALSE(s->IsActive());
}

TEST_F(SequenceTest, JoinRunsWithThePreviousStepAndInsertAtItsTime) {
    float a = 0, b = 0, c = 0;
    // Resulting timeline: the interval covers 0 to 0.125, a 0 to 0.25, b 0.25 to 0.5, the joined c
    // 0.25 to 0.375 and the inserted c 0 to 0.0625. The latest end gives the duration of 0.5.
    auto s = Tweens::Sequence()
                 ->AppendInterval(0.125f)
                 ->Join(Float(a, 1.0f, 0.25f))   // joins the interval: starts at 0
                 ->Append(Float(b, 1.0f, 0.25f))  // after the longest so far: 0.25
                 ->Join(Float(c, 2.0f, 0.125f))   // with b
                 ->Insert(0.0f, Float(c, -1.0f, 0.0625f));
    EXPECT_FLOAT_EQ(s->Duration(), 0.5f);
    Step(4);  // 0.0625
    EXPECT_FLOAT_EQ(a, 0.25f);
    EXPECT_EQ(c, -1.0f);
    EXPECT_EQ(b, 0.0f);
    Step(20);  // 0.375
    EXPECT_EQ(a, 1.0f);
    EXPECT_FLOAT_EQ(b, 0.5f);
    EXPECT_EQ(c, 2.0f) << "joined tween started from the inserted tween's end and finished";
}

TEST_F(SequenceTest, CallbacksFireInTimelineOrderAtTheirTimes) {
    float x = 0;
    int completes = 0;
    auto s = Tweens::Sequence();
    // Before the prepend the tween ends at 0.25 and the last callback sits at 0.375.
    // PrependInterval shifts everything by 0.0625, inserted entries included, so 0.125 becomes
    // 0.1875 and the total becomes 0.4375.
    s->AppendCallback(Mark("start"))
        ->Append(Float(x, 1.0f, 0.25f)->OnComplete(Mark("tweenDone")))
        ->AppendCallback(Mark("afterTween"))
        ->AppendInterval(0.125f)
        ->AppendCallback(Mark("afterInterval"))
        ->InsertCallback(0.125f, Mark("inserted"))
        ->InsertCallback(0.25f, Mark("sameTimeAsAfterTween"))
        ->PrependInterval(0.0625f)
        ->OnComplete([&] {
            ++completes;
            log.push_back("complete");
        });
    EXPECT_FLOAT_EQ(s->Duration(), 0.4375f);
    Step(64);
    // Three entries share 0.3125: the nested tween's own completion comes first, then the
    // callbacks in the order they were added.
    const std::vector<std::string> expected = {
        At("start", 0.0625f),      At("inserted", 0.1875f),
        At("tweenDone", 0.3125f),  At("afterTween", 0.3125f),
        At("sameTimeAsAfterTween", 0.3125f), At("afterInterval", 0.4375f),
        "complete",
    };
    EXPECT_EQ(log, expected);
    EXPECT_EQ(completes, 1);
}

TEST_F(SequenceTest, ABigStepStillRunsEveryStepInOrder) {
    float x = 0;
    Tweens::Sequence()
        ->AppendCallback(Mark("a"))
        ->Append(Float(x, 1.0f, 0.125f))
        ->AppendCallback([&] { log.push_back("x=" + std::to_string(x)); })
        ->Append(Float(x, 5.0f, 0.125f))
        ->AppendCallback([&] { log.push_back("x=" + std::to_string(x)); });
    World::Get().Run(1, 0.3125);  // one frame over the whole timeline
    // The logged x values show that each tween reached its end before the callback behind it ran.
    // The label carries the time of the frame, 0.3125, not the callback's place at 0.
    EXPECT_EQ(log, (std::vector<std::string>{At("a", 0.3125f), "x=" + std::to_string(1.0f), "x=" + std::to_string(5.0f)}));
    EXPECT_EQ(x, 5.0f);
}

TEST_F(SequenceTest, RestartLoopsReplayStepsAndCallbacks) {
    float x = 0;
    int ticks = 0, completes = 0;
    auto s = Tweens::Sequence()
                 ->AppendCallback([&] { ++ticks; })
                 ->Append(Float(x, 1.0f, 0.25f));
    s->SetLoops(3)->OnComplete([&] { ++completes; });
    Step(16 + 8);  // half way through loop 2
    EXPECT_EQ(ticks, 2);
    EXPECT_FLOAT_EQ(x, 0.5f) << "the nested tween restarted from its start value";
    // 48 steps in all are 0.75 s, exactly three loops of 0.25 s, and OnComplete fires for the
    // whole run rather than per loop.
    Step(24);
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(x, 1.0f);
    EXPECT_EQ(completes, 1);
}

TEST_F(SequenceTest, YoyoLoopsRunTheTimelineBackwards) {
    float a = 0, b = 0;
    auto s = Tweens::Sequence()->Append(Float(a, 1.0f, 0.25f))->Append(Float(b, 1.0f, 0.25f));
    s->SetLoops(2, LoopType::Yoyo);
    // 40 steps are 0.625 s: 0.5 forward and 0.125 back, which is place 0.375 on the timeline, half
    // way through b.
    Step(32 + 8);  // 0.125 into the backward loop: b rewinding
    EXPECT_EQ(a, 1.0f);
    EXPECT_FLOAT_EQ(b, 0.5f);
    Step(16);  // 0.375 back: a rewinding
    EXPECT_FLOAT_EQ(a, 0.5f);
    EXPECT_EQ(b, 0.0f);
    Step(8);
    EXPECT_EQ(a, 0.0f);
    EXPECT_FALSE(s->IsActive());
}

TEST_F(SequenceTest, NestedSequenceAndDelayedNestedTween) {
    float x = 0, y = 0;
    auto inner = Tweens::Sequence()->Append(Float(x, 1.0f, 0.125f))->AppendCallback(Mark("innerEnd"));
    auto outer = Tweens::Sequence()->Append(inner)->Append(Float(y, 1.0f, 0.125f)->SetDelay(0.125f));
    // The nested delay takes up room in the timeline: 0.125 for inner, 0.125 of delay and 0.125
    // for y.
    EXPECT_FLOAT_EQ(outer->Duration(), 0.375f);
    EXPECT_EQ(Tweens::ActiveCount(), 1);
    Step(12);  // 0.1875: inner done, y's delay running
    EXPECT_EQ(x, 1.0f);
    EXPECT_EQ(y, 0.0f);
    EXPECT_EQ(log, (std::vector<std::string>{At("innerEnd", 0.125f)}));
    Step(8);  // 0.3125: y half way
    EXPECT_FLOAT_EQ(y, 0.5f);
    Step(4);
    EXPECT_EQ(y, 1.0f);
    EXPECT_FALSE(outer->IsActive());
}

TEST_F(SequenceTest, RefusesWhatItCannotHold) {
    LogCapture logs;
    float x = 0;
    auto running = Float(x, 1.0f, 1.0f);
    Step(2);  // started
    auto s = Tweens::Sequence();
    // Three refusals in a row: a null tween, one that is already running, and the sequence itself.
    // The chain goes on after each, so a refusal must still return the sequence.
    s->Append(nullptr)->Append(running)->Join(s);
    auto fresh = Float(x, 1.0f, 0.25f);
    s->Append(fresh);
    auto other = Tweens::Sequence()->Append(fresh);  // already in s
    EXPECT_EQ(s->StepCount(), 1);
    EXPECT_EQ(other->StepCount(), 0);
    // The fourth warning comes from adding fresh to a second sequence; a tween has one owner at
    // most.
    EXPECT_EQ(logs.Count(LogLevel::Warning), 4);
    Step();
    s->AppendCallback([] {});  // too late
    EXPECT_EQ(s->StepCount(), 1);
    EXPECT_TRUE(logs.Contains(LogLevel::Warning, "after the sequence started"));
}

}  // namespace
