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

/// Easing curves (computed through a well-kept easing library). The default of every tween is OutQuad.
enum class Ease {
    Linear, InSine, OutSine, InOutSine, InQuad, OutQuad, InOutQuad, InCubic, OutCubic, InOutCubic,
    InQuart, OutQuart, InOutQuart, InQuint, OutQuint, InOutQuint, InExpo, OutExpo, InOutExpo,
    InCirc, OutCirc, InOutCirc, InElastic, OutElastic, InOutElastic, InBack, OutBack, InOutBack,
    InBounce, OutBounce, InOutBounce
};
/// Eased progress for t in [0, 1].
float Evaluate(Ease ease, float t);

enum class LoopType { Restart, Yoyo, Incremental };

class Tween;
using TweenPtr = std::shared_ptr<Tween>;

/// One running tween, owned by the tween system; handles are shared pointers that stay safe after the
/// tween ends (IsActive() turns false). Setters return the tween for chaining:
///   Tweens::DoMove(t, to, 0.4f)->SetEase(Ease::OutBack)->OnComplete([]{ ... });
/// Times are seconds of game time unless SetUpdate(true) asks for unscaled time.
class Tween : public std::enable_shared_from_this<Tween> {
public:
    virtual ~Tween() = default;

    TweenPtr SetEase(Ease ease);
    TweenPtr SetDelay(float seconds);
    /// A tag for Kill/Complete/IsTweening by tag.
    TweenPtr SetId(const std::string& tag);
    /// The object this tween animates (or belongs to); the tween stops quietly once it is destroyed.
    TweenPtr SetTarget(Object* target);
    /// true: runs on unscaled time (ignores Time.timeScale).
    TweenPtr SetUpdate(bool unscaledTime);
    /// -1 loops forever.
    TweenPtr SetLoops(int loops, LoopType type = LoopType::Restart);
    /// Interprets the end value as an offset from the start value.
    TweenPtr SetRelative(bool relative = true);
    TweenPtr OnComplete(std::function<void()> fn);
    TweenPtr OnUpdate(std::function<void()> fn);
    TweenPtr OnKill(std::function<void()> fn);

    /// Stops; with `complete` it first jumps to the end (and calls OnComplete).
    void Kill(bool complete = false);
    /// Jumps to the end and calls OnComplete.
    void Complete();
    void Pause();
    void Play();

    bool IsActive() const { return mActive; }
    bool IsPlaying() const { return mActive && !mPaused; }
    bool IsComplete() const { return mCompleted; }
    /// Duration of one loop, without delay.
    virtual float Duration() const { return mDuration; }
    float Delay() const { return mDelay; }
    float Elapsed() const { return mElapsed; }
    const std::string& Id() const { return mId; }
    Object* Target() const;
    bool TargetDead() const;
    bool Unscaled() const { return mUnscaled; }

    // Tween system side.
    /// Advances by dt; returns false when finished or dead.
    bool Advance(float dt);
    /// Sets the animated value for a loop-local time (0..Duration); used by sequences.
    virtual void Goto(float localTime, bool isStart);
    virtual void OnStartValues() {}  // capture "from" values at the first step after the delay
    bool mInSequence = false;

protected:
    friend class Sequence;
    friend class Tweens;
    Ease mEase = Ease::OutQuad;
    float mDuration = 0;
    float mDelay = 0;
    float mElapsed = 0;  // includes delay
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
};

/// A timeline of tweens, intervals and callbacks.
class Sequence : public Tween {
public:
    /// Adds at the end of the timeline.
    std::shared_ptr<Sequence> Append(TweenPtr t);
    /// Starts together with the most recently appended (or inserted) step.
    std::shared_ptr<Sequence> Join(TweenPtr t);
    std::shared_ptr<Sequence> Insert(float atTime, TweenPtr t);
    std::shared_ptr<Sequence> AppendInterval(float seconds);
    std::shared_ptr<Sequence> PrependInterval(float seconds);
    std::shared_ptr<Sequence> AppendCallback(std::function<void()> fn);
    std::shared_ptr<Sequence> InsertCallback(float atTime, std::function<void()> fn);
    float Duration() const override;
    void Goto(float localTime, bool isStart) override;

private:
    struct Step { float start; TweenPtr tween; std::function<void()> callback; bool fired = false; };
    std::vector<Step> mSteps;
    float mLastStart = 0;
    float mEnd = 0;
    float mPrev = -1;
};
using SequencePtr = std::shared_ptr<Sequence>;

/// Factory functions and global control.
class Tweens {
public:
    /// Any float through a getter and a setter.
    static TweenPtr To(std::function<float()> getter, std::function<void(float)> setter, float to, float duration);
    static TweenPtr To(std::function<Vector3()> getter, std::function<void(Vector3)> setter, Vector3 to, float duration);
    static TweenPtr To(std::function<Vector2()> getter, std::function<void(Vector2)> setter, Vector2 to, float duration);
    static TweenPtr To(std::function<Color()> getter, std::function<void(Color)> setter, Color to, float duration);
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
    /// Euler degrees.
    static TweenPtr DoRotate(Transform* t, Vector3 toEuler, float duration);
    static TweenPtr DoLocalRotate(Transform* t, Vector3 toEuler, float duration);
    static TweenPtr DoRotateQuaternion(Transform* t, Quaternion to, float duration);
    static TweenPtr DoLocalRotateQuaternion(Transform* t, Quaternion to, float duration);
    static TweenPtr DoScale(Transform* t, Vector3 to, float duration);
    static TweenPtr DoScale(Transform* t, float to, float duration);
    /// Punch: moves towards start + punch and springs back, `vibrato` oscillations.
    static TweenPtr DoPunchScale(Transform* t, Vector3 punch, float duration, int vibrato = 10, float elasticity = 1.0f);
    static TweenPtr DoPunchPosition(Transform* t, Vector3 punch, float duration, int vibrato = 10, float elasticity = 1.0f);
    /// Shakes the local position (or rotation, degrees) with decreasing random offsets; returns to start.
    static TweenPtr DoShakePosition(Transform* t, float duration, Vector3 strength, int vibrato = 10);
    static TweenPtr DoShakeRotation(Transform* t, float duration, Vector3 strength, int vibrato = 10);

    static SequencePtr Sequence();
    /// Calls `fn` after `delay` seconds on the tween clock (game time, or unscaled).
    static TweenPtr DelayedCall(float delay, std::function<void()> fn, bool unscaled = false);

    /// Kills tweens by tag / by target; returns how many. With `complete` they jump to their end first.
    static int Kill(const std::string& tag, bool complete = false);
    static int KillTarget(const Object* target, bool complete = false);
    static int KillAll(bool complete = false);
    static int Complete(const std::string& tag);
    static bool IsTweening(const std::string& tag);
    static bool IsTweeningTarget(const Object* target);
    static int ActiveCount();

    /// Registers the tween system with the world (idempotent; the world's first tween does it too).
    static void Install();
};

}  // namespace eng
