// The tweening facility: tweens of floats, vectors, colours and transforms, sequences, easing and tags.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Object.h"

namespace eng {

class Transform;
namespace detail { class TweenSystem; }

/// Easing curves (computed through a well-kept easing library). The default of every tween is OutQuad.
enum class Ease {
    Linear, InSine, OutSine, InOutSine, InQuad, OutQuad, InOutQuad, InCubic, OutCubic, InOutCubic,
    InQuart, OutQuart, InOutQuart, InQuint, OutQuint, InOutQuint, InExpo, OutExpo, InOutExpo,
    InCirc, OutCirc, InOutCirc, InElastic, OutElastic, InOutElastic, InBack, OutBack, InOutBack,
    InBounce, OutBounce, InOutBounce
};
/// Eased progress for t in [0, 1]; t is clamped, and the ends are exact (0 -> 0, 1 -> 1) for every curve.
/// Back and Elastic overshoot (values outside [0, 1]) between the ends.
float Evaluate(Ease ease, float t);
/// "OutQuad" etc. (the enumerator's name); "" for an out-of-range value.
const char* EaseName(Ease ease);

/// Restart: every loop runs from the start values. Yoyo: odd loops run backwards (the curve mirrored in
/// time), so an even loop count ends on the start values. Incremental: each loop continues from where
/// the previous one ended (value tweens only; sequences treat it as Restart).
enum class LoopType { Restart, Yoyo, Incremental };

class Tween;
using TweenPtr = std::shared_ptr<Tween>;

/// One running tween, owned by the tween system; handles are shared pointers that stay safe after the
/// tween ends (IsActive() turns false, and every setter or Kill on it is then harmless). Setters return
/// the tween for chaining:
///   Tweens::DoMove(t, to, 0.4f)->SetEase(Ease::OutBack)->OnComplete([]{ ... });
/// Times are seconds of game time unless SetUpdate(true) asks for unscaled time.
///
/// Contract:
/// - A new tween starts at the tween phase of the current frame; one created while the tween system is
///   stepping (from a callback of another tween) starts at the next step. "From" values are read when the
///   delay has passed, at the tween's first step, not when it is created.
/// - Configure a tween before it runs; SetDelay/SetLoops/SetEase after its first step give undefined
///   (but safe) timing.
/// - Callbacks run on the main thread inside the tween phase: OnUpdate after every step that moved the
///   value, then OnComplete once at the natural end or on Complete(), then OnKill (after OnComplete, or
///   alone on Kill without completing). A tween stopped because its target died calls none of them.
/// - Any callback may create, kill or complete any tween, itself included.
/// - Callbacks are released once the tween has ended, so lambdas that capture their own handle do not leak.
class Tween : public std::enable_shared_from_this<Tween> {
public:
    Tween() = default;
    virtual ~Tween() = default;
    Tween(const Tween&) = delete;
    Tween& operator=(const Tween&) = delete;

    TweenPtr SetEase(Ease ease);
    /// Seconds before the tween starts (and reads its start values); negative counts as 0.
    TweenPtr SetDelay(float seconds);
    /// A tag for Kill/Complete/IsTweening by tag.
    TweenPtr SetId(const std::string& tag);
    /// The object this tween animates (or belongs to); the tween stops quietly once it is destroyed.
    /// Transform tweens set their transform as target. Held as a weak control: never keeps it alive.
    TweenPtr SetTarget(Object* target);
    /// true: runs on unscaled time (ignores Time.timeScale).
    TweenPtr SetUpdate(bool unscaledTime);
    /// -1 loops forever; 0 counts as 1. Inside a sequence an infinite count counts as 1.
    TweenPtr SetLoops(int loops, LoopType type = LoopType::Restart);
    /// Interprets the end value as an offset from the start value (rotation: composed after the start).
    TweenPtr SetRelative(bool relative = true);
    TweenPtr OnComplete(std::function<void()> fn);
    TweenPtr OnUpdate(std::function<void()> fn);
    TweenPtr OnKill(std::function<void()> fn);

    /// Stops; with `complete` it first jumps to the end (and calls OnComplete), then calls OnKill.
    /// Called from one of this tween's own callbacks, the completion happens once the step that runs the
    /// callback is over. Ignored on a tween that already ended, and on a tween inside a sequence
    /// except that Kill(false) removes it from its sequence.
    void Kill(bool complete = false);
    /// Jumps to the end and calls OnComplete, then OnKill. An infinite loop ends at the end of its current loop.
    void Complete();
    void Pause();
    void Play();

    bool IsActive() const { return mActive; }
    bool IsPlaying() const { return mActive && !mPaused; }
    bool IsComplete() const { return mCompleted; }
    /// Duration of one loop, without delay.
    virtual float Duration() const { return mDuration; }
    float Delay() const { return mDelay; }
    /// Seconds advanced so far, delay included.
    float Elapsed() const { return static_cast<float>(mElapsed); }
    const std::string& Id() const { return mId; }
    int Loops() const { return mLoops; }
    Ease GetEase() const { return mEase; }
    /// The live target, or nullptr (none set, or destroyed).
    Object* Target() const;
    /// True when a target was set and it is destroyed.
    bool TargetDead() const;
    bool Unscaled() const { return mUnscaled; }
    bool InSequence() const { return mInSequence; }

    // Tween system side.
    /// Advances by dt; returns false when finished or dead.
    bool Advance(float dt);
    /// Sets the animated value for a loop-local time (0..Duration); used by sequences and loops.
    /// `isStart` is true for the first application after the start values were read.
    virtual void Goto(float localTime, bool isStart);
    /// Reads the "from" values; called once, at the first step after the delay.
    virtual void OnStartValues() {}
    bool mInSequence = false;

protected:
    friend class Sequence;
    friend class Tweens;
    friend class detail::TweenSystem;

    /// Applies eased progress (0 at the start, 1 at the end; more than 1 in later Incremental loops).
    virtual void ApplyEased(float eased, bool isStart);
    /// A new loop `newLoop` (1-based count of finished loops) begins.
    virtual void OnLoopRestart(int newLoop) {}

    /// Loop count with infinite mapped to kInfiniteLoops.
    int LoopCount() const;
    /// Delay plus every loop (one loop for infinite ones): the span a sequence gives this tween.
    float FullDuration() const;
    /// Puts the tween in its state `t` seconds after its delay began, running through every loop
    /// boundary on the way; `loopCount` loops in all. True when t reaches the end.
    bool ApplyAt(double t, int loopCount);
    void ApplyLoop(int loop, float loopTime, bool isStart);
    /// Step of a tween inside a sequence: `t` seconds after the step began.
    void NestedGoto(float t);
    void DoComplete();
    /// Ends the tween: marks it inactive and runs OnComplete (when `completed`) and OnKill.
    void Finish(bool completed);
    /// Drops callbacks (and nested callbacks) once the tween has ended, breaking capture cycles.
    virtual void Release();

    static constexpr int kInfiniteLoops = 0x7fffffff;

    Ease mEase = Ease::OutQuad;
    float mDuration = 0;
    float mDelay = 0;
    double mElapsed = 0;  // includes delay; double so that endless loops stay smooth over long sessions
    int mLoops = 1;
    int mLoopsDone = 0;
    LoopType mLoopType = LoopType::Restart;
    bool mRelative = false;
    bool mUnscaled = false;
    bool mActive = true;
    bool mPaused = false;
    bool mStarted = false;
    bool mCompleted = false;
    std::string mId;
    std::shared_ptr<detail::ObjectControl> mTarget;
    bool mHasTarget = false;
    std::function<void()> mOnComplete, mOnUpdate, mOnKill;
    std::function<void(float eased, bool isStart)> mApply;  // value tweens
    float mLoopOffset = 0;            // Incremental loops: finished loops added to the eased progress
    int mBusy = 0;                    // > 0 while the tween applies itself (its callbacks may run)
    bool mCompleteRequested = false;  // Complete() asked while busy: done when the application returns
    bool mNestedDone = false;         // inside a sequence: OnComplete already ran for this pass
};

/// A timeline of tweens, intervals and callbacks.
///
/// Contract:
/// - Build it before it runs (its first step); additions after that are refused with a warning. A tween
///   added to a sequence leaves the tween system: it is driven by the sequence only, and Kill/IsTweening
///   by tag or target no longer see it. Only a fresh tween (not started, not in another sequence) can be
///   added.
/// - Steps at the same time run in the order they were added; callbacks fire when the timeline reaches
///   or passes their time going forward (also on Complete), never when a Yoyo loop runs backwards.
/// - A nested tween's delay and loops are part of its span. A nested tween whose target dies is skipped
///   quietly; the sequence goes on. The sequence's own target, when set, stops it all quietly.
/// - The default ease of a sequence is Linear (over the whole timeline); nested tweens keep their own.
class Sequence : public Tween {
public:
    Sequence() { mEase = Ease::Linear; }

    /// Adds at the end of the timeline.
    std::shared_ptr<Sequence> Append(TweenPtr t);
    /// Starts together with the most recently added step (tween, callback or interval).
    std::shared_ptr<Sequence> Join(TweenPtr t);
    /// Adds at `atTime` seconds from the start of the timeline (the end grows as needed).
    std::shared_ptr<Sequence> Insert(float atTime, TweenPtr t);
    std::shared_ptr<Sequence> AppendInterval(float seconds);
    /// Shifts everything added so far by `seconds`.
    std::shared_ptr<Sequence> PrependInterval(float seconds);
    std::shared_ptr<Sequence> AppendCallback(std::function<void()> fn);
    std::shared_ptr<Sequence> InsertCallback(float atTime, std::function<void()> fn);
    float Duration() const override;
    void Goto(float localTime, bool isStart) override;
    int StepCount() const { return static_cast<int>(mSteps.size()); }

protected:
    void OnLoopRestart(int newLoop) override;
    void Release() override;

private:
    struct Step { float start; TweenPtr tween; std::function<void()> callback; bool fired = false; float end = 0; };
    bool CanAdd(const TweenPtr& t, const char* op);
    bool CanChange(const char* op);
    void AddStep(Step s);
    std::shared_ptr<Sequence> Self();
    std::vector<Step> mSteps;  // sorted by start; equal starts keep the order they were added in
    float mLastStart = 0;
    float mEnd = 0;
    float mPrev = -1;  // timeline position of the previous application; -1 before the first
};
using SequencePtr = std::shared_ptr<Sequence>;

/// Factory functions and global control.
///
/// Contract: every factory registers the tween with the tween system (installing it with the world on
/// first use) and returns a running tween. A null transform gives an inactive tween (and a warning), so
/// chained setters stay safe. The system steps in FramePhase::Tweens with Time::deltaTime() (or
/// unscaledDeltaTime() for SetUpdate(true)) and drops every tween, without callbacks, when the world
/// resets. Kill, Complete and the queries see running tweens and sequences, not tweens inside sequences.
class Tweens {
public:
    /// Any float through a getter and a setter. The getter is read once, when the tween starts.
    static TweenPtr To(std::function<float()> getter, std::function<void(float)> setter, float to, float duration);
    static TweenPtr To(std::function<Vector3()> getter, std::function<void(Vector3)> setter, Vector3 to, float duration);
    static TweenPtr To(std::function<Vector2()> getter, std::function<void(Vector2)> setter, Vector2 to, float duration);
    static TweenPtr To(std::function<Color()> getter, std::function<void(Color)> setter, Color to, float duration);
    /// Spherical interpolation (shortest way).
    static TweenPtr To(std::function<Quaternion()> getter, std::function<void(Quaternion)> setter, Quaternion to, float duration);

    // Transforms (target set to the transform).
    static TweenPtr DoMove(Transform* t, Vector3 to, float duration);
    static TweenPtr DoMoveX(Transform* t, float to, float duration);
    static TweenPtr DoMoveY(Transform* t, float to, float duration);
    static TweenPtr DoMoveZ(Transform* t, float to, float duration);
    static TweenPtr DoLocalMove(Transform* t, Vector3 to, float duration);
    static TweenPtr DoLocalMoveX(Transform* t, float to, float duration);
    static TweenPtr DoLocalMoveY(Transform* t, float to, float duration);
    static TweenPtr DoLocalMoveZ(Transform* t, float to, float duration);
    /// Euler degrees; each angle takes the short way (at most 180 degrees) unless SetRelative is asked for.
    static TweenPtr DoRotate(Transform* t, Vector3 toEuler, float duration);
    static TweenPtr DoLocalRotate(Transform* t, Vector3 toEuler, float duration);
    static TweenPtr DoRotateQuaternion(Transform* t, Quaternion to, float duration);
    static TweenPtr DoLocalRotateQuaternion(Transform* t, Quaternion to, float duration);
    /// Local scale.
    static TweenPtr DoScale(Transform* t, Vector3 to, float duration);
    static TweenPtr DoScale(Transform* t, float to, float duration);
    /// Punch: moves towards start + punch and springs back, `vibrato` oscillations, decaying to the start
    /// value at the end. `elasticity` (0..1) scales the swings past the start. Local scale / local position.
    /// Punch and shake tweens default to Linear ease (the curve is their own).
    static TweenPtr DoPunchScale(Transform* t, Vector3 punch, float duration, int vibrato = 10, float elasticity = 1.0f);
    static TweenPtr DoPunchPosition(Transform* t, Vector3 punch, float duration, int vibrato = 10, float elasticity = 1.0f);
    /// Shakes the local position (or rotation, degrees) with decreasing random offsets; returns to start.
    /// `vibrato` is shakes per second; offsets come from a stream seeded through RandomSeam.
    static TweenPtr DoShakePosition(Transform* t, float duration, Vector3 strength, int vibrato = 10);
    static TweenPtr DoShakeRotation(Transform* t, float duration, Vector3 strength, int vibrato = 10);

    static SequencePtr Sequence();
    /// Calls `fn` after `delay` seconds on the tween clock (game time, or unscaled). `fn` is the tween's
    /// OnComplete: Kill(true) calls it at once, Kill() drops it.
    static TweenPtr DelayedCall(float delay, std::function<void()> fn, bool unscaled = false);

    /// Kills tweens by tag / by target; returns how many. With `complete` they jump to their end first.
    /// KillTarget matches the exact object given (a transform's tweens are not the game object's).
    static int Kill(const std::string& tag, bool complete = false);
    static int KillTarget(const Object* target, bool complete = false);
    static int KillAll(bool complete = false);
    static int Complete(const std::string& tag);
    /// True while a tween of that tag (or target) is active, paused or waiting for its delay included.
    static bool IsTweening(const std::string& tag);
    static bool IsTweeningTarget(const Object* target);
    static int ActiveCount();

    /// Registers the tween system with the world (idempotent; the world's first tween does it too).
    static void Install();

private:
    static TweenPtr Register(TweenPtr t);
    /// An already ended tween for a call that cannot run (null transform), so chained setters stay safe.
    static TweenPtr Inert(const char* op);
};

}  // namespace eng
