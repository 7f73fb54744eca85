// The animator component: plays the states of a controller on its object, with triggers and clip events.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/anim/AnimationClip.h"
#include "platform/anim/AnimatorController.h"
#include "platform/core/GameObject.h"

namespace eng {

/// Scene/template fields:
///   { "type": "Animator",
///     "controller": "Anim/Hand" | { ...inline controller JSON (AnimatorController.h)... },
///     "speed": 1.0, "unscaledTime": false, "enabled": true }
///
/// Stepping: in its own Update (so only while enabled and its object is active), by Time::deltaTime (or
/// the unscaled delta) × speed × the state's speed. Each step: a set trigger with a matching transition
/// switches state (restart from 0); the state's time advances; the clip is sampled (a finished once clip
/// is written one last time at its end and then left alone, so code may move the object afterwards; a
/// looping clip is written every step); events whose time the step passed are delivered in time order,
/// each at most once per pass (per loop cycle), including events at 0 (on the first step of a state) and
/// at the clip's end. An event on a once clip may lie after its end: the state's time keeps running, so
/// it is delivered that many seconds after the end unless an exit or Play leaves the state first. Events
/// of a looping clip beyond its length are never delivered. When the time reaches an exit's point the
/// state is left for the exit's target and the rest of the step goes to it.
///
/// Disabling the component or deactivating its object pauses it where it is; it goes on from there.
///
/// Events go to every component of this object that registered a handler under the event's function
/// name (Component::RegisterMessage); an event nobody handles logs one warning per name and animator.
/// A handler may Play another state, destroy the object or change the clip's events: delivery of the
/// rest of that step stops when the state changed or the animator died.
class Animator : public Component {
public:
    Animator() = default;
    const char* TypeName() const override { return "Animator"; }
    void Deserialize(const nlohmann::json& fields, LoadContext& ctx) override;
    void Update() override;

    /// Loads the controller at a resource path and enters its default state. On failure (error line)
    /// the animator keeps no controller and returns false.
    bool SetControllerPath(const std::string& path);
    /// Uses `controller` (may be null) and enters its default state.
    void SetController(std::shared_ptr<AnimatorController> controller);
    /// Builds a controller private to this animator from JSON (errors logged; false on failure).
    bool SetControllerJson(const nlohmann::json& json);
    const std::shared_ptr<AnimatorController>& controller() const { return mController; }
    /// The resource path the controller came from ("" for inline or code-built ones).
    const std::string& controllerPath() const { return mControllerPath; }

    float speed() const { return mSpeed; }
    /// Negative values are clamped to 0 (no reverse playback).
    void SetSpeed(float speed) { mSpeed = speed < 0.0f ? 0.0f : speed; }
    bool unscaledTime() const { return mUnscaledTime; }
    void SetUnscaledTime(bool unscaled) { mUnscaledTime = unscaled; }

    /// Switches to `stateName` and restarts it from time 0 (also when it is the current state). The
    /// pose and the events at 0 follow at the next step. Unknown state or no controller: error line,
    /// nothing changes, false.
    bool Play(const std::string& stateName);
    /// Sets a trigger; it stays set until a transition consumes it or ResetTrigger. A name no transition
    /// of the controller uses logs a warning (it is still set).
    void SetTrigger(const std::string& name);
    void ResetTrigger(const std::string& name);
    bool IsTriggerSet(const std::string& name) const { return mTriggers.count(name) > 0; }

    /// "" when there is no controller or no state.
    std::string GetCurrentStateName() const;
    bool IsInState(const std::string& stateName) const;
    /// Seconds since the current state started (keeps growing after a once clip's end).
    float GetStateTime() const { return static_cast<float>(mTime); }
    /// State time / clip length: 1 at the end of a once clip (and beyond it while it stays), the loop
    /// count plus the fraction for a looping clip; 1 for a state of length 0 once it has stepped.
    float GetNormalizedTime() const;
    /// The current state's clip, or nullptr.
    std::shared_ptr<AnimationClip> GetCurrentClip() const;

    /// A clip of the controller by clip name (not state name), or nullptr.
    std::shared_ptr<AnimationClip> GetClip(const std::string& clipName) const;
    /// Every distinct clip of the controller (empty without one).
    std::vector<std::shared_ptr<AnimationClip>> GetClips() const;

    /// Runs one step of `deltaSeconds` (before speed) now, as Update does with the frame's delta.
    void Advance(float deltaSeconds);

private:
    void EnterState(int index);
    bool ConsumeTrigger();
    /// The whole step of `stepDt` (before the state's speed) when the state has no clip or is held at a
    /// once clip's end and nothing but its time would change; false (nothing done) otherwise.
    bool AdvanceIdle(double stepDt);
    /// false when delivery had to stop (state changed or animator gone).
    bool DeliverEvents(const AnimationClip& clip, double t0, double t1, bool first);
    std::string Describe() const;

    std::shared_ptr<AnimatorController> mController;
    std::string mControllerPath;
    float mSpeed = 1.0f;
    bool mUnscaledTime = false;

    int mState = -1;          // index into the controller's states
    double mTime = 0.0;       // seconds since the state started
    bool mFirstStep = true;   // the next step includes time 0 itself
    bool mHeldAtEnd = false;  // a once clip was written at its end
    bool mStepped = false;    // the current state has stepped at least once
    std::uint64_t mGeneration = 0;  // bumped on every state entry
    std::set<std::string> mTriggers;
    std::set<std::string> mWarnedEvents;
    AnimationBindings mBindings;  // of the clip sampled last
};

}  // namespace eng
