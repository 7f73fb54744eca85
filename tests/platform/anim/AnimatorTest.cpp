// The animator: Play, triggers, exits, event delivery, run-time event lists, failures and dying targets.
#include <gmock/gmock.h>

#include <functional>
#include <utility>

#include "AnimTestSupport.h"

using namespace eng;
using animtest::AnimWorld;
using animtest::EventRecorder;
using animtest::LinearTrack;
using ::testing::ElementsAre;
using nlohmann::json;

namespace {

/// A hand-like controller: Idle loops, Catch plays once and exits to Idle, Wave is reached by trigger.
json HandController() {
    // Each track runs as long as its clip, so expected poses are plain proportions: Idle moves
    // Model's y from 0 to 1 in 1 s, giving 0.25 at 0.25 s. The path "Model" names a child of the
    // animator's object.
    json idle = {{"wrapMode", "loop"}, {"length", 1.0}, {"tracks", json::array({LinearTrack("Model", "localPosition.y", 1.0f, 0.0f, 1.0f)})}};
    // The clip name differs from the state name "Catch" on purpose: ClipsByNameWithTheirLengths
    // uses that to show that clips are not looked up by state name.
    json catchClip = {{"name", "Hand@Catch"},
                      {"length", 0.5},
                      {"tracks", json::array({LinearTrack("Model", "localScale.x", 0.5f, 1.0f, 2.0f)})}};
    // The empty path targets the animator's own object, at 45 degrees of yaw per second. Wave has
    // no exit, so once its 2 s are over the state is held until "Done" or another Play.
    json wave = {{"length", 2.0}, {"tracks", json::array({LinearTrack("", "localRotation.y", 2.0f, 0.0f, 90.0f)})}};
    return {{"name", "Hand"},
            {"defaultState", "Idle"},
            {"states", json::array({{{"name", "Idle"}, {"clip", idle}},
                                    {{"name", "Catch"}, {"clip", catchClip}},
                                    {{"name", "Wave"}, {"clip", wave}},
                                    {{"name", "Hidden"}}})},
            {"transitions", json::array({{{"from", "any"}, {"trigger", "Wave"}, {"to", "Wave"}},
                                         {{"from", "Wave"}, {"trigger", "Done"}, {"to", "Idle"}}})},
            {"exits", json::array({{{"from", "Catch"}, {"to", "Idle"}}})}};
}

// Builds the Hand object with the child its tracks address and starts the controller, so each test
// begins in Idle at time 0. The raw pointers do not own the objects.
class AnimatorFixture : public AnimWorld {
protected:
    void SetUp() override {
        AnimWorld::SetUp();
        hand = GameObject::Create("Hand");
        // The name and the parent must match the "Model" path in HandController, or the Idle and
        // Catch tracks would have nothing to write to.
        model = GameObject::Create("Model", hand->transform());
        animator = hand->AddComponent<Animator>();
        // A fatal failure here makes the test framework skip the test body, so tests built
        // directly on this fixture can use the animator without checking it.
        ASSERT_TRUE(animator->SetControllerJson(HandController()));
    }
    GameObject* hand = nullptr;
    GameObject* model = nullptr;
    Animator* animator = nullptr;
};

/// A clip of `length` seconds with the given events, in a one-state controller.
json EventController(float length, const std::string& wrap, json events) {
    // The clip gets an explicit name because tests fetch it with GetClip("Clip"). Without one it
    // would take its state's name, "S".
    json clip = {{"name", "Clip"}, {"length", length}, {"wrapMode", wrap}, {"events", std::move(events)}};
    // There is no defaultState, and the tests rely on the first state, S, being entered. "Other"
    // has no clip, which gives a handler somewhere to go where no further events can come from.
    return {{"states", json::array({{{"name", "S"}, {"clip", clip}}, {{"name", "Other"}}})}};
}

// The default function name is the one the recorders listen for, so a test only picks the time and
// the argument it will find in Args(). Other names are for events with a special handler or with
// none.
json Ev(float t, const std::string& arg, const std::string& fn = "Hit") {
    return {{"time", t}, {"functionName", fn}, {"stringParameter", arg}};
}

}  // namespace

// ---------------------------------------------------------------- Play and sampling

using AnimatorPlay = AnimatorFixture;

TEST_F(AnimatorPlay, StartsInTheDefaultStateAndPlayRestartsFromZero) {
    EXPECT_EQ(animator->GetCurrentStateName(), "Idle");
    EXPECT_TRUE(animator->IsInState("Idle"));
    EXPECT_FALSE(animator->IsInState(""));
    // Moves the time off zero, so that the 0 read after Play shows a restart and not a clock that
    // never ran.
    Step(animator, 0.3);
    EXPECT_TRUE(animator->Play("Wave"));
    EXPECT_EQ(animator->GetCurrentStateName(), "Wave");
    EXPECT_FLOAT_EQ(animator->GetStateTime(), 0.0f);
    Step(animator, 1.0);
    EXPECT_TRUE(animator->Play("Wave"));  // the current state restarts too
    EXPECT_FLOAT_EQ(animator->GetStateTime(), 0.0f);
}

TEST_F(AnimatorPlay, AppliesKeysAtTheRightTimes) {
    ASSERT_TRUE(animator->Play("Wave"));
    // The advance is relative to the row before, while yaw and normalized describe the state after
    // that advance.
    struct Row {
        double advance;
        float yaw;
        float normalized;
    };
    // State times add up to 0, 0.5, 1, 1.75, 2 and 3 s. Yaw is 45 times that until it stays at 90,
    // and normalized time is the state time over 2 s. It is not clamped: 3 s gives 1.5.
    const Row rows[] = {{0.0, 0.0f, 0.0f}, {0.5, 22.5f, 0.25f}, {0.5, 45.0f, 0.5f}, {0.75, 78.75f, 0.875f},
                        {0.25, 90.0f, 1.0f}, {1.0, 90.0f, 1.5f}};
    for (const Row& r : rows) {
        // The advance is the total for the row, split over five smaller steps, so rounding adds up
        // as it would over frames. The checks therefore use a tolerance.
        Step(animator, r.advance, 5);
        EXPECT_NEAR(hand->transform()->localEulerAngles().y, r.yaw, 1e-2) << "after " << animator->GetStateTime();
        EXPECT_NEAR(animator->GetNormalizedTime(), r.normalized, 1e-5);
    }
    EXPECT_TRUE(animator->IsInState("Wave"));  // a once clip without exit stays in its state
}

// State time is 1.25 s after the second step, one full cycle plus 0.25, so the pose repeats while
// normalized time keeps counting cycles.
TEST_F(AnimatorPlay, LoopingClipWrapsAndKeepsWriting) {
    Step(animator, 0.25);
    EXPECT_NEAR(model->transform()->localPosition().y, 0.25f, 1e-4);
    Step(animator, 1.0);
    EXPECT_NEAR(model->transform()->localPosition().y, 0.25f, 1e-4);
    EXPECT_NEAR(animator->GetNormalizedTime(), 1.25f, 1e-5);
    // A looping clip owns its property: the 7 set here is overwritten by the next step, which
    // reaches 1.5 s and writes 0.5. A finished once clip behaves differently, as the next test
    // shows.
    model->transform()->SetLocalPosition({0, 7, 0});
    Step(animator, 0.25);
    EXPECT_NEAR(model->transform()->localPosition().y, 0.5f, 1e-4);
}

TEST_F(AnimatorPlay, FinishedOnceClipLeavesTheObjectToCode) {
    ASSERT_TRUE(animator->Play("Wave"));
    // Steps past the 2 s end in one go. The last key must still be written, even though no step
    // lands on it.
    Step(animator, 2.5);
    EXPECT_NEAR(hand->transform()->localEulerAngles().y, 90.0f, 1e-2);
    hand->transform()->SetLocalEulerAngles({0, 10, 0});
    // Later steps must not write the last pose again, or code could never move an object whose
    // clip is over. The 10 degrees set above would jump back to 90.
    Step(animator, 0.5);
    EXPECT_NEAR(hand->transform()->localEulerAngles().y, 10.0f, 1e-2);
}

// Goes through the component's own update and not through Step, so the time scale, the enabled
// flag and the speed all take part. The expected times build on each other, so the order of the
// blocks matters.
TEST_F(AnimatorPlay, RunsInTheFrameLoopWithSpeedAndTimeModes) {
    ASSERT_TRUE(animator->Play("Wave"));
    Frames(30);  // 0.5 s
    EXPECT_NEAR(animator->GetStateTime(), 0.5f, 1e-4);
    animator->SetSpeed(2.0f);
    Frames(15);  // 0.25 s at double speed
    EXPECT_NEAR(animator->GetStateTime(), 1.0f, 1e-4);

    // With scaled time stopped the state must hold at 1.0 s. The scale stays at 0 for the next
    // block, so the movement seen there can only come from unscaled time.
    Time::SetTimeScale(0.0f);
    Frames(10);
    EXPECT_NEAR(animator->GetStateTime(), 1.0f, 1e-4);
    animator->SetUnscaledTime(true);
    Frames(6);  // 0.1 s of unscaled time at double speed
    EXPECT_NEAR(animator->GetStateTime(), 1.2f, 1e-4);

    // A disabled animator is not updated, even in unscaled time, and it keeps the state time it
    // had.
    animator->SetEnabled(false);
    Frames(10);
    EXPECT_NEAR(animator->GetStateTime(), 1.2f, 1e-4);
    // Negative speeds become 0, so a clip is never played backwards.
    animator->SetSpeed(-3.0f);
    EXPECT_FLOAT_EQ(animator->speed(), 0.0f);
}

// ---------------------------------------------------------------- triggers and exits

using AnimatorTransitions = AnimatorFixture;

// SetTrigger only records the request and the next step acts on it. The move happens before time
// is added, so the whole 0.1 s belongs to Wave and the trigger is used up.
TEST_F(AnimatorTransitions, TriggersMoveBetweenStatesAtTheNextStep) {
    animator->SetTrigger("Wave");
    EXPECT_TRUE(animator->IsInState("Idle"));
    Step(animator, 0.1);
    EXPECT_TRUE(animator->IsInState("Wave"));
    EXPECT_NEAR(animator->GetStateTime(), 0.1f, 1e-6);
    EXPECT_FALSE(animator->IsTriggerSet("Wave"));  // consumed

    animator->SetTrigger("Done");
    Step(animator, 0.1);
    EXPECT_TRUE(animator->IsInState("Idle"));
}

// A trigger with no transition out of the current state is kept, not dropped. Here "Done" waits
// through a step in Idle, survives Play("Wave") and then takes the next step straight back to
// Idle.
TEST_F(AnimatorTransitions, AnUnmatchedTriggerWaitsForItsStateAndResetClearsIt) {
    animator->SetTrigger("Done");  // only leaves Wave
    Step(animator, 0.2);
    EXPECT_TRUE(animator->IsInState("Idle"));
    EXPECT_TRUE(animator->IsTriggerSet("Done"));
    animator->Play("Wave");
    Step(animator, 0.1);
    EXPECT_TRUE(animator->IsInState("Idle"));

    animator->SetTrigger("Wave");
    // Both calls come before a step, so the reset must remove the pending request. Otherwise the
    // "any" transition would lead to Wave.
    animator->ResetTrigger("Wave");
    Step(animator, 0.1);
    EXPECT_TRUE(animator->IsInState("Idle"));
}

// "any" includes the target itself. If the transition were ignored because Wave is already
// playing, the time would read 1.1 s and not 0.1 s.
TEST_F(AnimatorTransitions, AnyStateTransitionRestartsItsOwnTarget) {
    animator->Play("Wave");
    Step(animator, 1.0);
    animator->SetTrigger("Wave");
    Step(animator, 0.1);
    EXPECT_TRUE(animator->IsInState("Wave"));
    EXPECT_NEAR(animator->GetStateTime(), 0.1f, 1e-6);
}

// The warning must name both the trigger and where it was set, so that a misspelt trigger can be
// traced. No transition in HandController uses "Jump".
TEST_F(AnimatorTransitions, UnknownTriggerWarns) {
    LogCapture log;
    animator->SetTrigger("Jump");
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "'Jump'"));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "Hand"));
}

TEST_F(AnimatorTransitions, ExitsAfterTheClipEndsAndCarriesTheRestOfTheStep) {
    animator->Play("Catch");
    // 0.4 s of the 0.5 s clip is 80 percent, so the scale going from 1 to 2 stands at 1.8.
    Step(animator, 0.4, 4);
    EXPECT_TRUE(animator->IsInState("Catch"));
    EXPECT_NEAR(model->transform()->localScale().x, 1.8f, 1e-4);
    // Of this 0.2 s step, 0.1 s finishes Catch and the other 0.1 s is played in Idle. Dropping the
    // rest would make chained states lag by up to a step at each exit.
    Step(animator, 0.2);
    EXPECT_TRUE(animator->IsInState("Idle"));
    EXPECT_NEAR(animator->GetStateTime(), 0.1f, 1e-5);
    EXPECT_NEAR(model->transform()->localScale().x, 2.0f, 1e-4);  // Catch ended on its last pose
    EXPECT_NEAR(model->transform()->localPosition().y, 0.1f, 1e-4);  // and Idle took over
}

// Two states without clips exit into each other, and neither uses up any of the step's time.
// Carrying the rest of the step along must be bounded, or Advance would never return. Returning at
// all is the real check, so the final state is left open.
TEST_F(AnimatorTransitions, ChainedZeroLengthExitsDoNotSpin) {
    json c = {{"states", json::array({{{"name", "A"}}, {{"name", "B"}}})},
              {"exits", json::array({{{"from", "A"}, {"to", "B"}}, {{"from", "B"}, {"to", "A"}}})}};
    ASSERT_TRUE(animator->SetControllerJson(c));
    Step(animator, 0.1);
    EXPECT_THAT(animator->GetCurrentStateName(), ::testing::AnyOf("A", "B"));
}

// ---------------------------------------------------------------- states at rest

// A state without a clip, or one held at its once clip's end, takes a shorter step that only moves its time
// on: everything else that could change it must still be seen.
struct RestCase {
    // The state name also becomes the test's name suffix, so it must be unique and made of
    // letters, digits or underscores.
    const char* state;
    double settle;        // seconds stepped to reach rest
    const char* trigger;  // a trigger that leaves it
    const char* next;     // where that trigger goes
};

// Brings the animator to rest before each test: 0.5 s past the end of Wave, or 0.3 s into Hidden,
// which has no clip. Tests compare with restTime, because the two cases rest at different times.
class AnimatorAtRest : public AnimatorFixture, public ::testing::WithParamInterface<RestCase> {
protected:
    void SetUp() override {
        AnimatorFixture::SetUp();
        animator->Play(GetParam().state);
        // Ten small steps, so that several of them already run at rest before the test begins.
        Step(animator, GetParam().settle, 10);
        restTime = animator->GetStateTime();
    }
    float restTime = 0;
};

TEST_P(AnimatorAtRest, TimeRunsOnAndThePoseIsLeftToCode) {
    // Wave's track writes the y rotation of this same object, so a pose written again would
    // disturb the value. It is read back and compared exactly, because nothing at all may touch
    // it.
    hand->transform()->SetLocalRotation(Quaternion::Euler(0, 0, 33));
    const Quaternion placed = hand->transform()->localRotation();
    Step(animator, 1.0, 4);
    EXPECT_TRUE(animator->IsInState(GetParam().state));
    EXPECT_NEAR(animator->GetStateTime(), restTime + 1.0f, 1e-5);
    EXPECT_EQ(hand->transform()->localRotation(), placed);
    // Slower state speed: the state's time runs at its own pace.
    animator->controller()->states[static_cast<std::size_t>(animator->controller()->FindStateIndex(GetParam().state))]
        .speed = 0.5f;
    // At half speed a 1 s step adds 0.5 s to the 1.0 s already passed, giving restTime + 1.5. The
    // speed was changed in the controller's own data, so the short step must read it each time and
    // not remember it from the state's start.
    Step(animator, 1.0);
    EXPECT_NEAR(animator->GetStateTime(), restTime + 1.5f, 1e-5);
}

TEST_P(AnimatorAtRest, ATriggerSetLaterStillLeavesIt) {
    animator->SetTrigger(GetParam().trigger);
    Step(animator, 0.1);
    EXPECT_TRUE(animator->IsInState(GetParam().next));
    EXPECT_NEAR(animator->GetStateTime(), 0.1f, 1e-5);
}

// The exit is added directly to the live controller after the state has rested for some steps.
// Remembering on entry that the state has no exits would leave the animator stuck here.
TEST_P(AnimatorAtRest, AnExitAddedLaterStillLeavesIt) {
    Step(animator, 0.5);
    animator->controller()->exits.push_back({GetParam().state, "Catch", 1.0f});
    Step(animator, 0.1);
    EXPECT_TRUE(animator->IsInState("Catch"));
}

INSTANTIATE_TEST_SUITE_P(Animator, AnimatorAtRest,
                         ::testing::Values(RestCase{"Wave", 2.5, "Done", "Idle"},  // held at its end (2 s)
                                           RestCase{"Hidden", 0.3, "Wave", "Wave"}),  // no clip
                         [](const auto& info) { return std::string(info.param.state); });

// Wave rests at 2.5 s, so the two events fall at 2.3 s and 2.8 s, both beyond the clip's 2 s.
// Events are compared with the state's running time: the first counts as passed, and the second
// arrives when the time reaches it.
TEST_F(AnimatorTransitions, EventsLaterThanAHeldClipStillArriveOnce) {
    animator->Play("Wave");
    Step(animator, 2.5, 10);
    const float rest = animator->GetStateTime();
    auto* recorder = hand->AddComponent<EventRecorder>();
    recorder->animator = animator;
    recorder->Listen("Hit");
    auto clip = animator->GetCurrentClip();
    ASSERT_TRUE(clip);
    clip->AddEvent({rest - 0.2f, "Hit", "passed"});
    clip->AddEvent({rest + 0.3f, "Hit", "ahead"});
    // Twenty steps of 0.05 s. The event is reported at the end of the step that passes it, hence
    // the tolerance of just over one step below.
    Step(animator, 1.0, 20);
    ASSERT_THAT(recorder->Args(), ElementsAre("ahead"));
    EXPECT_NEAR(recorder->hits[0].stateTime, rest + 0.3f, 0.051f);
}

// ---------------------------------------------------------------- events

class AnimatorEvents : public AnimWorld {
protected:
    // The recorder listens before the controller is set, so it is ready for events at time 0. An
    // ASSERT in here returns from Build only; a caller that must stop as well wraps the call in
    // ASSERT_NO_FATAL_FAILURE.
    void Build(const json& controller) {
        go = GameObject::Create("Panel");
        animator = go->AddComponent<Animator>();
        recorder = go->AddComponent<EventRecorder>();
        // The recorder notes the state time at each hit, and it needs the animator for that.
        // Recorders that are only counted go without it.
        recorder->animator = animator;
        recorder->Listen("Hit");
        ASSERT_TRUE(animator->SetControllerJson(controller));
    }
    GameObject* go = nullptr;
    Animator* animator = nullptr;
    EventRecorder* recorder = nullptr;
};

// The events are listed out of order, with one before the clip and one after its end. The steps
// walk over each time in turn, and Args() holds the full history, so a repeated delivery would
// show up at once.
TEST_F(AnimatorEvents, DeliveredOnceWhenPlaybackPassesTheirTime) {
    Build(EventController(1.0f, "once", json::array({Ev(0.5f, "mid"), Ev(0.0f, "start"), Ev(1.0f, "end"),
                                                     Ev(1.25f, "after"), Ev(-1.0f, "negative")})));
    Step(animator, 0.0);  // the first step includes time 0
    // A negative time counts as 0, and equal times keep their list order. Sorting by the raw times
    // would put "negative" first.
    EXPECT_THAT(recorder->Args(), ElementsAre("start", "negative"));
    Step(animator, 0.49, 49);
    EXPECT_EQ(recorder->hits.size(), 2u);
    Step(animator, 0.02);
    EXPECT_THAT(recorder->Args(), ElementsAre("start", "negative", "mid"));
    // A handler sees the state time at the end of the step, 0.51, and not the event's own 0.5.
    EXPECT_NEAR(recorder->hits.back().stateTime, 0.51f, 1e-5);
    Step(animator, 0.49, 49);  // reaches 1.0 exactly through 49 float steps
    EXPECT_THAT(recorder->Args(), ElementsAre("start", "negative", "mid", "end"));
    // A once clip's pass goes on after its end: the time runs from 1.0 to 1.5 s and picks up the
    // event at 1.25 s.
    Step(animator, 0.5, 3);
    EXPECT_THAT(recorder->Args(), ElementsAre("start", "negative", "mid", "end", "after"));
    Step(animator, 5.0, 10);
    EXPECT_EQ(recorder->hits.size(), 5u);
}

// The step covers the whole clip and more, so all three are due together. They must come by time,
// not in the order they were listed.
TEST_F(AnimatorEvents, OneBigStepDeliversInTimeOrder) {
    Build(EventController(1.0f, "once", json::array({Ev(0.9f, "c"), Ev(0.1f, "a"), Ev(0.5f, "b")})));
    Step(animator, 2.0);
    EXPECT_THAT(recorder->Args(), ElementsAre("a", "b", "c"));
}

TEST_F(AnimatorEvents, LoopingClipDeliversOncePerCycle) {
    Build(EventController(1.0f, "loop", json::array({Ev(0.0f, "zero"), Ev(0.5f, "half"), Ev(3.0f, "never")})));
    // 165 steps of 1/60 s. "zero" falls at 0, 1 and 2 s and "half" at 0.5, 1.5 and 2.5 s. "never"
    // lies beyond the 1 s cycle, which a looping clip does not reach.
    Step(animator, 2.75, 165);
    EXPECT_THAT(recorder->Args(), ElementsAre("zero", "half", "zero", "half", "zero", "half"));
    recorder->hits.clear();
    // Runs from 2.75 to 4.75 s, passing 3, 3.5, 4 and 4.5 s. A step longer than the clip must
    // deliver each cycle's events, not just those of the last one.
    Step(animator, 2.0);  // two whole cycles in one step
    EXPECT_THAT(recorder->Args(), ElementsAre("zero", "half", "zero", "half"));
}

// Two passes over the event at 0.2 s and two recorders: each must count two hits. Stopping at the
// first receiver would leave the second one empty.
TEST_F(AnimatorEvents, PlayRestartsThePassAndEveryHandlerHears) {
    Build(EventController(1.0f, "once", json::array({Ev(0.2f, "x")})));
    auto* second = go->AddComponent<EventRecorder>();
    second->Listen("Hit");
    Step(animator, 0.5);
    animator->Play("S");
    Step(animator, 0.5);
    EXPECT_EQ(recorder->hits.size(), 2u);
    EXPECT_EQ(second->hits.size(), 2u);
}

TEST_F(AnimatorEvents, FrameLoopDeliversThroughUpdate) {
    Build(EventController(1.0f, "once", json::array({Ev(0.5f, "mid")})));
    Frames(29);
    EXPECT_TRUE(recorder->hits.empty());
    Frames(1);  // 30 frames of 1/60 s reach 0.5 s
    EXPECT_THAT(recorder->Args(), ElementsAre("mid"));
}

// The event comes due three times in 3 s, at 0.5, 1.5 and 2.5 s, but the missing receiver is
// reported once, so a looping clip does not flood the log.
TEST_F(AnimatorEvents, EventWithoutReceiverWarnsOnce) {
    Build(EventController(1.0f, "loop", json::array({Ev(0.5f, "", "Nobody")})));
    LogCapture log;
    Step(animator, 3.0, 30);
    EXPECT_EQ(log.Count(LogLevel::Warning), 1);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "'Nobody'"));
}

TEST_F(AnimatorEvents, ReplacedEventListTakesEffectWhilePlaying) {
    Build(EventController(1.0f, "once", json::array({Ev(0.5f, "old")})));
    Step(animator, 0.25);
    auto clip = animator->GetClip("Clip");
    ASSERT_TRUE(clip);
    // This is a copy, so changing it has no effect on the clip until SetEvents puts the new list
    // in place.
    std::vector<AnimationEvent> events = clip->events();
    ASSERT_EQ(events.size(), 1u);
    events.clear();
    events.push_back({0.1f, "Hit", "past"});  // already passed in this pass: not delivered
    events.push_back({0.75f, "Hit", "new"});
    clip->SetEvents(events);
    // Moves from 0.25 to 1.25 s. Only what the new list holds after 0.25 s is due, so "new" at
    // 0.75 s arrives and "old" is gone.
    Step(animator, 1.0);
    EXPECT_THAT(recorder->Args(), ElementsAre("new"));

    // Added behind later events in the list, yet delivered by time in the next pass: 0.1, 0.6,
    // then 0.75. Play starts that pass, so "past" is now heard too.
    clip->AddEvent({0.6f, "Hit", "added"});
    animator->Play("S");
    Step(animator, 1.0);
    EXPECT_THAT(recorder->Args(), ElementsAre("new", "past", "added", "new"));
}

TEST_F(AnimatorEvents, HandlerMayEditTheListItIsCalledFrom) {
    Build(EventController(1.0f, "once", json::array({Ev(0.2f, "a"), Ev(0.4f, "b")})));
    auto clip = animator->GetClip("Clip");
    // The second EventRecorder only serves as a host for a message handler. The lambda holds its
    // own reference to the clip, so the clip stays alive while its events are being replaced.
    go->AddComponent<EventRecorder>()->RegisterMessage("Hit", [clip](const std::string& arg) {
        if (arg == "a") clip->SetEvents({});  // a callback that takes its own events out of the clip
    });
    Step(animator, 1.0);  // both were due in this step: the step's list was fixed when it began
    EXPECT_THAT(recorder->Args(), ElementsAre("a", "b"));
    // The edit shows in the next pass: the clip now has no events, so the count stays at two.
    animator->Play("S");
    Step(animator, 1.0);
    EXPECT_EQ(recorder->hits.size(), 2u);
}

// Both events are due in the same step, but leaving the state ends the delivery after "a". Compare
// the test above, where only the list changed, the state stayed and "b" still arrived.
TEST_F(AnimatorEvents, HandlerThatPlaysAnotherStateEndsTheOldPass) {
    Build(EventController(1.0f, "once", json::array({Ev(0.2f, "a"), Ev(0.4f, "b")})));
    // A lambda cannot capture a member by name, so the pointer goes through a local variable.
    Animator* a = animator;
    go->AddComponent<EventRecorder>()->RegisterMessage("Hit", [a](const std::string& arg) {
        if (arg == "a") a->Play("Other");
    });
    Step(animator, 1.0);
    EXPECT_THAT(recorder->Args(), ElementsAre("a"));
    EXPECT_TRUE(animator->IsInState("Other"));
}

TEST_F(AnimatorEvents, ClipsByNameWithTheirLengths) {
    ASSERT_NO_FATAL_FAILURE(Build(HandController()));
    auto clips = animator->GetClips();
    // Four states but three clips, since Hidden has none.
    ASSERT_EQ(clips.size(), 3u);
    ASSERT_TRUE(animator->GetClip("Hand@Catch"));
    EXPECT_FLOAT_EQ(animator->GetClip("Hand@Catch")->length(), 0.5f);
    EXPECT_FLOAT_EQ(animator->GetClip("Idle")->length(), 1.0f);  // inline clips are named after their state
    EXPECT_EQ(animator->GetClip("Catch"), nullptr);               // state names are not clip names
    EXPECT_EQ(animator->controller()->name, "Hand");
}

// ---------------------------------------------------------------- failures and dying objects

using AnimatorFailures = AnimWorld;

// The same animator goes through a missing controller, a missing file, a missing clip and a
// missing state. Each must log something that names what was asked for, and leave the animator
// usable for the next part.
TEST_F(AnimatorFailures, MissingStateClipOrControllerLogsAndDoesNotCrash) {
    auto* go = GameObject::Create("Mould");
    auto* animator = go->AddComponent<Animator>();
    LogCapture log;
    EXPECT_FALSE(animator->Play("BlockSuccess"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "without a controller"));
    // Stepping without a controller does nothing, and the getters below answer with empty values.
    animator->Advance(0.1f);
    EXPECT_EQ(animator->GetCurrentStateName(), "");
    EXPECT_EQ(animator->GetClip("X"), nullptr);
    EXPECT_TRUE(animator->GetClips().empty());

    EXPECT_FALSE(animator->SetControllerPath("Anim/NoSuchController"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Anim/NoSuchController"));

    WriteResource("Anim/Mould", json{{"states", json::array({{{"name", "BlockSuccess"}, {"clip", "Anim/Gone"}},
                                                              {{"name", "BlockWrong"}}})}});
    // Drops the earlier messages, so the checks below can only match what loading this controller
    // logs.
    log.Clear();
    ASSERT_TRUE(animator->SetControllerPath("Anim/Mould"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Anim/Gone"));
    // The file gives no name, so the controller takes the last part of its path.
    EXPECT_EQ(animator->controller()->name, "Mould");
    EXPECT_TRUE(animator->Play("BlockSuccess"));  // the state exists; it just plays nothing
    Step(animator, 0.5);
    EXPECT_FALSE(animator->Play("Celebrate"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "no state 'Celebrate' in controller 'Mould'"));
    // A refused Play leaves the current state as it was.
    EXPECT_TRUE(animator->IsInState("BlockSuccess"));
}

TEST_F(AnimatorFailures, MalformedControllersAreRefused) {
    struct Case {
        const char* json;
        const char* fragment;
    };
    // Each text is valid JSON, since json::parse throws on anything else; only its meaning as a
    // controller is wrong. The fragment is the part of the message that points to the mistake.
    // Note that "any" is accepted in transitions but not in exits.
    const Case cases[] = {
        {R"({"states": []})", "'states'"},
        {R"({"states": [ {"clip": "A"} ]})", "states[0]: 'name'"},
        {R"({"states": [ {"name": "A"}, {"name": "A"} ]})", "duplicate"},
        {R"({"states": [ {"name": "A"} ], "defaultState": "B"})", "defaultState"},
        {R"({"states": [ {"name": "A", "clip": 3} ]})", "'clip'"},
        {R"({"states": [ {"name": "A", "clip": {"wrapMode": 1}} ]})", "states[0].clip"},
        {R"({"states": [ {"name": "A"} ], "transitions": [ {"from": "A", "trigger": "t", "to": "B"} ]})", "no state 'B'"},
        {R"({"states": [ {"name": "A"} ], "transitions": [ {"from": "A", "to": "A"} ]})", "'trigger'"},
        {R"({"states": [ {"name": "A"} ], "exits": [ {"from": "any", "to": "A"} ]})", "no state 'any'"},
        {R"({"states": [ {"name": "A"} ], "exits": [ {"from": "A", "to": "A", "exitTime": -1} ]})", "exitTime"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(AnimatorController::FromJson(json::parse(c.json), "C", "test", error), nullptr) << c.json;
        EXPECT_THAT(error, ::testing::HasSubstr(c.fragment)) << c.json;
    }
    auto* animator = GameObject::Create("A")->AddComponent<Animator>();
    LogCapture log;
    // The same refusal through the animator: the reason goes to the log and no half-built
    // controller is left behind.
    EXPECT_FALSE(animator->SetControllerJson(json::parse(cases[0].json)));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "'states'"));
    EXPECT_EQ(animator->controller(), nullptr);
}

// One track animates a child that disappears, the other the object itself. Losing the first target
// must not stop the second, which moves x from 0 to 1 in 1 s and so acts as a clock.
TEST_F(AnimatorFailures, AnimatedChildDestroyedMidPlay) {
    json clip = {{"length", 1.0},
                 {"tracks", json::array({LinearTrack("Root", "localScale.y", 1.0f, 1.0f, 0.0f),
                                         LinearTrack("", "localPosition.x", 1.0f, 0.0f, 1.0f)})}};
    auto* mould = GameObject::Create("Mould");
    auto* root = GameObject::Create("Root", mould->transform());
    auto* animator = mould->AddComponent<Animator>();
    ASSERT_TRUE(animator->SetControllerJson({{"states", json::array({{{"name", "BlockSuccess"}, {"clip", clip}}})}}));
    Frames(15);
    Object::Destroy(root);
    Frames(15);
    EXPECT_NEAR(mould->transform()->localPosition().x, 0.5f, 1e-3);
    // A new object under the same name is picked up by the same track.
    auto* fresh = GameObject::Create("Root", mould->transform());
    // 36 frames make 0.6 s, so the scale falling from 1 to 0 stands at 0.4. This shows that the
    // target is looked up again after the old one was lost.
    Frames(6);
    EXPECT_NEAR(fresh->transform()->localScale().y, 0.4f, 1e-3);
    Object::DestroyImmediate(fresh);
    // 66 frames make 1.1 s, past the end of the clip, so x rests on its last key. The child is
    // missing again in this stretch.
    Frames(30);
    EXPECT_NEAR(mould->transform()->localPosition().x, 1.0f, 1e-3);
}

TEST_F(AnimatorFailures, AnimatedObjectDestroyedByItsOwnEvent) {
    auto* go = GameObject::Create("Effect");
    auto* animator = go->AddComponent<Animator>();
    auto* recorder = go->AddComponent<EventRecorder>();
    recorder->Listen("Hit");
    // The handler sits on the very object it destroys, so the animator dies inside its own event
    // delivery, with "after" still ahead in the clip.
    go->AddComponent<EventRecorder>()->RegisterMessage("DestroySelf", [go](const std::string&) {
        Object::DestroyImmediate(go);
    });
    ASSERT_TRUE(animator->SetControllerJson(EventController(
        1.0f, "once", json::array({Ev(0.1f, "before"), Ev(0.3f, "", "DestroySelf"), Ev(0.5f, "after")}))));
    // Taken while the animator is alive. Afterwards the raw pointers must not be used, and only
    // this reference can tell that the object is gone.
    Ref<Animator> ref(animator);
    Frames(60);
    EXPECT_FALSE(ref.Alive());
    EXPECT_TRUE(GameObject::Find("Effect") == nullptr);
}

// The track switches the object off at 0.5 s, and an inactive object is no longer updated. The
// clock stops there, although 40 frames would reach about 0.67 s; the tolerance is a little over
// one frame.
TEST_F(AnimatorFailures, DeactivatingTrackStopsItsOwnAnimator) {
    json clip = {{"length", 1.0},
                 {"tracks", json::array({{{"path", ""},
                                          {"property", "active"},
                                          {"keys", json::array({{{"t", 0}, {"v", true}}, {{"t", 0.5}, {"v", false}}})}}})}};
    auto* go = GameObject::Create("Popup");
    auto* animator = go->AddComponent<Animator>();
    ASSERT_TRUE(animator->SetControllerJson({{"states", json::array({{{"name", "Hide"}, {"clip", clip}}})}}));
    Frames(40);
    EXPECT_FALSE(go->activeSelf());
    EXPECT_NEAR(animator->GetStateTime(), 0.5f, 0.02f);
}

namespace {
// A colour target whose setter runs a test's code in the middle of the animator's step.
struct HookColor : Component, IColorTarget {
    std::function<void()> hook;
    Color GetColor() const override { return Color::White(); }
    void SetColor(const Color&) override {
        // The hook is emptied before it runs, so it fires once. The local copy keeps the function
        // alive during the call, even if that call destroys this component.
        if (auto h = std::exchange(hook, nullptr)) h();
    }
};
}  // namespace

// Only clips with colour or active tracks, or with events, run outside code during a step; that code may
// free the clip being played (a new controller, a state given another clip) or destroy the animator. The
// rest of the step must then stop or go on safely, and later steps play what is there now.
TEST_F(AnimatorFailures, CodeRunInAStepMayFreeTheClipOrTheAnimator) {
    enum class Hook { DestroyObject, NewController, NewClipForTheState };
    struct Case {
        const char* name;
        bool byEvent;  // the hook runs from an event handler; else from a colour setter
        Hook hook;
    };
    const Case cases[] = {
        {"colour setter destroys the object", false, Hook::DestroyObject},
        {"colour setter gives a new controller", false, Hook::NewController},
        {"colour setter gives the state another clip", false, Hook::NewClipForTheState},
        {"event destroys the object", true, Hook::DestroyObject},
        {"event gives a new controller", true, Hook::NewController},
        {"event gives the state another clip", true, Hook::NewClipForTheState},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The position track comes first in the list, and the colour track, when used, follows it.
        // Old writes only x and New only y, which tells their work apart at the end.
        json tracks = json::array({LinearTrack("", "localPosition.x", 1.0f, 0.0f, 1.0f)});
        if (!k.byEvent) tracks.push_back(LinearTrack("", "color.a", 1.0f, 1.0f, 0.0f));
        json events = json::array();
        // "Nobody" is due at the same time and listed after the hook. It has no receiver, so its
        // warning shows whether delivery went on after the hook had run.
        if (k.byEvent) events = json::array({Ev(0.2f, "", "Hook"), Ev(0.2f, "", "Nobody")});
        json clip = {{"name", "Old"}, {"length", 1.0}, {"tracks", tracks}, {"events", events}};
        json other = {{"name", "New"}, {"length", 1.0},
                      {"tracks", json::array({LinearTrack("", "localPosition.y", 1.0f, 0.0f, 2.0f)})}};
        auto* go = GameObject::Create("Mould");
        auto* animator = go->AddComponent<Animator>();
        ASSERT_TRUE(animator->SetControllerJson({{"states", json::array({{{"name", "S"}, {"clip", clip}}})}}));
        // The objects are captured by value and the rest by reference. That is enough because the
        // hook runs only within this pass of the loop.
        std::function<void()> hook = [&, go, animator] {
            switch (k.hook) {
            case Hook::DestroyObject: Object::DestroyImmediate(go); break;
            case Hook::NewController:
                animator->SetControllerJson({{"states", json::array({{{"name", "T"}, {"clip", other}}})}});
                break;
            case Hook::NewClipForTheState: {
                std::string error;
                // Replaces the controller's reference to the clip that is playing right now. The
                // step must hold its own reference, or it would go on with freed data.
                animator->controller()->states[0].clip = AnimationClip::FromJson(other, "New", error);
                break;
            }
            }
        };
        auto* color = go->AddComponent<HookColor>();
        if (k.byEvent)
            go->AddComponent<EventRecorder>()->RegisterMessage("Hook", [&hook](const std::string&) {
                if (auto h = std::exchange(hook, nullptr)) h();
            });
        Ref<Animator> ref(animator);
        LogCapture log;
        // One plain step first, with no colour hook set yet, so the hook strikes in the middle of
        // playback and not at the start.
        animator->Advance(0.1f);
        if (!k.byEvent) color->hook = hook;
        // Moves from 0.1 to 0.3 s, which passes the events at 0.2 s or calls the colour setter
        // with its hook in place.
        animator->Advance(0.2f);
        if (k.hook == Hook::DestroyObject) {
            EXPECT_FALSE(ref.Alive());
            // The object and its components are gone, so nothing below may be touched in these
            // cases.
            continue;
        }
        ASSERT_TRUE(ref.Alive());
        // A new state ends the pass; a clip swapped under the same state leaves it to go on with the old one.
        if (k.byEvent)
            EXPECT_EQ(log.Contains(LogLevel::Warning, "event 'Nobody' of clip 'Old'"), k.hook == Hook::NewClipForTheState);
        // A step after the change must use the clip that is there now. A positive y can only come
        // from New, since Old never writes it.
        animator->Advance(0.25f);
        EXPECT_EQ(animator->GetCurrentClip()->name(), "New");
        EXPECT_GT(go->transform()->localPosition().y, 0.0f) << "the new clip plays";
        // Each case makes its own "Mould", so the old one goes before the next begins.
        Object::DestroyImmediate(go);
    }
}

// ---------------------------------------------------------------- scene files

using AnimatorFromTemplate = AnimWorld;

// Two instances of one template share the controller and its clips by pointer, while each animator
// keeps its own state and time. Changing the controller through one of them would therefore show
// in the other.
TEST_F(AnimatorFromTemplate, ReadsItsFieldsAndSharesFileControllers) {
    WriteResource("Anim/Hand", HandController());
    json tmpl = json::parse(R"({
        "name": "Hand",
        "components": [ { "type": "Animator", "controller": "Anim/Hand", "speed": 0.5, "unscaledTime": true } ],
        "children": [ { "name": "Model" } ]
    })");
    Resources::AddTemplate("Entities/Prefabs/Hand", tmpl);
    auto t = Resources::LoadTemplate("Entities/Prefabs/Hand");
    ASSERT_TRUE(t);
    GameObject* a = Instantiate(*t);
    GameObject* b = Instantiate(*t);
    ASSERT_TRUE(a && b);
    auto* animA = a->GetComponent<Animator>();
    auto* animB = b->GetComponent<Animator>();
    ASSERT_TRUE(animA && animB);
    EXPECT_EQ(animA->controllerPath(), "Anim/Hand");
    EXPECT_FLOAT_EQ(animA->speed(), 0.5f);
    EXPECT_TRUE(animA->unscaledTime());
    EXPECT_EQ(animA->controller(), animB->controller());
    EXPECT_EQ(animA->GetClip("Hand@Catch"), animB->GetClip("Hand@Catch"));  // clips are shared assets
    animA->Play("Catch");
    // Six frames make 0.1 s, and the template's speed of 0.5 halves that to the 0.05 s checked
    // below.
    Frames(6);
    EXPECT_TRUE(animA->IsInState("Catch"));
    EXPECT_TRUE(animB->IsInState("Idle"));
    EXPECT_NEAR(animA->GetStateTime(), 0.05f, 1e-4);
}

// The field must be a path, and 42 is not a string. The object and its Animator are still created,
// just without a controller, so one bad field does not lose a whole scene object.
TEST_F(AnimatorFromTemplate, BrokenControllerFieldIsLoggedAndTheObjectStillLoads) {
    LogCapture log;
    Resources::AddTemplate("Entities/Prefabs/Odd",
                           json::parse(R"({ "name": "Odd", "components": [ { "type": "Animator", "controller": 42 } ] })"));
    GameObject* go = Instantiate(*Resources::LoadTemplate("Entities/Prefabs/Odd"));
    ASSERT_TRUE(go);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "'controller'"));
    EXPECT_EQ(go->GetComponent<Animator>()->controller(), nullptr);
}
