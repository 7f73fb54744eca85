// Tween timing (delay, loops, completion, kill) and sequences.
#include "platform/tween/Tween.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Log.h"
#include "platform/tween/detail/TweenSystem.h"

namespace eng {

namespace {
// A huge step over a short infinite loop would otherwise walk millions of loop boundaries; the
// boundaries beyond this many are skipped (their callbacks would all fire in the same frame anyway).
constexpr int kMaxLoopBoundariesPerStep = 1000;
}  // namespace

// ---------------------------------------------------------------------------------------------------
// Tween

TweenPtr Tween::SetEase(Ease ease) {
    mEase = ease;
    return shared_from_this();
}

TweenPtr Tween::SetDelay(float seconds) {
    // Written so that NaN, which fails the comparison, also ends up as 0.
    mDelay = seconds > 0 ? seconds : 0;
    return shared_from_this();
}

TweenPtr Tween::SetId(const std::string& tag) {
    mId = tag;
    return shared_from_this();
}

TweenPtr Tween::SetTarget(Object* target) {
    // Holds the target's control block, not the object. mHasTarget is kept apart so that
    // TargetDead can tell a tween that never had a target from one whose target is gone.
    mTarget = target ? target->Control() : nullptr;
    mHasTarget = target != nullptr;
    return shared_from_this();
}

TweenPtr Tween::SetUpdate(bool unscaledTime) {
    mUnscaled = unscaledTime;
    return shared_from_this();
}

TweenPtr Tween::SetLoops(int loops, LoopType type) {
    // Any negative count becomes -1, the one value for endless; 0 becomes 1.
    mLoops = loops < 0 ? -1 : std::max(loops, 1);
    mLoopType = type;
    return shared_from_this();
}

TweenPtr Tween::SetRelative(bool relative) {
    mRelative = relative;
    return shared_from_this();
}

TweenPtr Tween::OnComplete(std::function<void()> fn) {
    // An ended tween has already run Release, so a callback stored now would never be dropped and
    // could keep its own handle alive. OnUpdate and OnKill follow the same rule.
    if (mActive) mOnComplete = std::move(fn);
    return shared_from_this();
}

TweenPtr Tween::OnUpdate(std::function<void()> fn) {
    if (mActive) mOnUpdate = std::move(fn);
    return shared_from_this();
}

TweenPtr Tween::OnKill(std::function<void()> fn) {
    if (mActive) mOnKill = std::move(fn);
    return shared_from_this();
}

Object* Tween::Target() const { return mTarget ? mTarget->ptr : nullptr; }

bool Tween::TargetDead() const { return mHasTarget && (!mTarget || !mTarget->ptr); }

int Tween::LoopCount() const { return mLoops < 0 ? kInfiniteLoops : std::max(mLoops, 1); }

// With a delay of 0.5, a duration of 2 and 3 loops this is 6.5. AddStep uses it to place the end
// of a nested tween.
float Tween::FullDuration() const {
    int loops = mLoops < 0 ? 1 : std::max(mLoops, 1);
    return mDelay + Duration() * static_cast<float>(loops);
}

void Tween::Kill(bool complete) {
    if (!mActive) return;
    if (TargetDead()) {  // its object is gone: it ends quietly, whatever was asked
        mActive = false;
        Release();
        return;
    }
    if (complete) {
        Complete();
        return;
    }
    // For a tween inside a sequence the step stays in the timeline and keeps its span; NestedGoto
    // just returns at once for it.
    Finish(false);
}

void Tween::Complete() {
    if (!mActive || mInSequence) return;
    // The tween is in the middle of ApplyAt, and completing here would enter it again. The request
    // is picked up by Advance once the application has returned.
    if (mBusy > 0) {
        mCompleteRequested = true;
        return;
    }
    DoComplete();
}

void Tween::Pause() { mPaused = true; }
void Tween::Play() { mPaused = false; }

void Tween::DoComplete() {
    mCompleteRequested = false;
    if (!mActive) return;
    if (TargetDead()) {
        mActive = false;
        Release();
        return;
    }
    // An endless tween is given just enough loops to end the current one: with a delay of 1, a
    // duration of 2 and 3 loops done, loops is 4 and end is 9.
    int loops = mLoops < 0 ? mLoopsDone + 1 : LoopCount();
    double end = static_cast<double>(mDelay) + static_cast<double>(Duration()) * loops;
    mElapsed = std::max(mElapsed, end);
    // A callback may drop the last outside handle, so this one keeps the tween alive until the
    // method returns.
    auto self = shared_from_this();
    ++mBusy;
    ApplyAt(end, loops);
    --mBusy;
    // A Complete() asked for by a callback during this application is already being carried out.
    mCompleteRequested = false;
    if (!mActive) return;
    if (TargetDead()) {
        mActive = false;
        Release();
        return;
    }
    Finish(true);
}

void Tween::Finish(bool completed) {
    if (!mActive) return;
    auto self = shared_from_this();
    // Cleared before the callbacks run, so a Kill or Complete from inside them returns at once and
    // neither callback can run twice.
    mActive = false;
    mCompleted = completed;
    // Local copies: a callback may replace or drop them, and Release clears the members.
    auto onComplete = std::move(mOnComplete);
    auto onKill = std::move(mOnKill);
    mOnComplete = nullptr;
    mOnKill = nullptr;
    if (completed && onComplete) onComplete();
    if (onKill) onKill();
    Release();
}

void Tween::Release() {
    mOnComplete = nullptr;
    mOnUpdate = nullptr;
    mOnKill = nullptr;
    mApply = nullptr;
}

bool Tween::Advance(float dt) {
    if (!mActive) return false;
    if (TargetDead()) {
        mActive = false;
        Release();
        return false;
    }
    if (mPaused) return true;
    // Negative and NaN steps count as 0; the tween is still applied at its present time.
    if (!(dt > 0)) dt = 0;
    mElapsed += dt;
    ++mBusy;
    bool finished = ApplyAt(mElapsed, LoopCount());
    --mBusy;
    // Runs after each stretch that may have called user code, since that code can kill the tween,
    // destroy its target or ask for completion.
    auto settle = [&]() -> bool {  // false when the tween ended meanwhile
        if (!mActive) return false;
        if (TargetDead()) {
            mActive = false;
            Release();
            return false;
        }
        if (mCompleteRequested) {
            DoComplete();
            return false;
        }
        return true;
    };
    if (!settle()) return false;
    if (!mStarted) return true;  // still waiting for the delay
    if (mOnUpdate) {
        // Calls a copy, because the callback may replace mOnUpdate or end the tween, and Release
        // would then destroy the function while it runs.
        auto onUpdate = mOnUpdate;
        onUpdate();
        if (!settle()) return false;
    }
    if (finished) {
        Finish(true);
        return false;
    }
    return true;
}

// With a delay of 0.5, a duration of 2 and 3 loops, t = 5 gives local 4.5, so loop 2 at time 0.5.
// At t = 6.5, q is 3, past the last loop, and the result is pinned to loop 2 at time 2 and
// reported as finished.
bool Tween::ApplyAt(double t, int loopCount) {
    if (t < mDelay) {
        if (mStarted) {  // rewound by a sequence
            // The start values are kept, as mStarted stays true; only the position goes back to
            // the start of the first loop.
            mLoopsDone = 0;
            ApplyLoop(0, 0, false);
        }
        return false;
    }
    bool first = false;
    if (!mStarted) {
        mStarted = true;
        OnStartValues();
        first = true;
        if (!mActive) return false;
    }
    const float d = Duration();
    const double local = t - mDelay;
    int loop;
    float loopTime;
    bool finished;
    if (d <= 0) {
        // Zero-length tweens end on their first step (an infinite loop of nothing counts as one).
        loop = loopCount == kInfiniteLoops ? 0 : loopCount - 1;
        loopTime = 0;
        finished = true;
    } else {
        double q = std::floor(local / d);
        if (loopCount != kInfiniteLoops && q >= loopCount) {
            loop = loopCount - 1;
            loopTime = d;
            finished = true;
        } else {
            // Capped before the cast, because a double beyond the int range has no defined
            // conversion.
            loop = static_cast<int>(std::min(q, static_cast<double>(kInfiniteLoops - 1)));
            loopTime = std::clamp(static_cast<float>(local - static_cast<double>(loop) * d), 0.0f, d);
            finished = false;
        }
    }
    if (loop < mLoopsDone) mLoopsDone = loop;  // rewound (inside a Yoyo or Restart sequence)
    if (loop - mLoopsDone > kMaxLoopBoundariesPerStep) mLoopsDone = loop - kMaxLoopBoundariesPerStep;
    // Each finished loop is applied at its very end before the next begins, so a sequence still
    // reaches its late steps when one step of time jumps over them. Only the first application
    // after reading the start values gets isStart.
    while (mLoopsDone < loop) {
        ApplyLoop(mLoopsDone, d, first);
        first = false;
        ++mLoopsDone;
        OnLoopRestart(mLoopsDone);
        if (!mActive) return false;
    }
    ApplyLoop(loop, loopTime, first);
    return finished;
}

void Tween::ApplyLoop(int loop, float loopTime, bool isStart) {
    mLoopOffset = mLoopType == LoopType::Incremental ? static_cast<float>(loop) : 0.0f;
    // Odd Yoyo loops mirror the time: with a duration of 2, loop 1 at 0.5 shows the state of 1.5.
    float x = (mLoopType == LoopType::Yoyo && (loop & 1)) ? Duration() - loopTime : loopTime;
    Goto(x, isStart);
}

void Tween::Goto(float localTime, bool isStart) {
    const float d = Duration();
    // A tween without length counts as fully progressed, which also avoids 0 / 0.
    const float p = d > 0 ? localTime / d : 1.0f;
    ApplyEased(mLoopOffset + Evaluate(mEase, p), isStart);
}

void Tween::ApplyEased(float eased, bool isStart) {
    if (mApply) mApply(eased, isStart);
}

// Works from a position instead of a time step, so a sequence can move the tween both ways. It
// does not go through Finish: the tween stays active at its end and can be rewound and played
// again.
void Tween::NestedGoto(float t) {
    if (!mActive) return;
    if (TargetDead()) {
        mActive = false;
        Release();
        return;
    }
    bool done = ApplyAt(t, LoopCount());
    if (!mActive || !mStarted) return;
    if (mOnUpdate) {
        auto onUpdate = mOnUpdate;
        onUpdate();
    }
    if (!mActive) return;
    // mNestedDone limits OnComplete to one call per pass; moving back before the end clears it, so
    // the next loop of the sequence calls it again.
    if (done && !mNestedDone) {
        mNestedDone = true;
        if (mOnComplete) {
            auto onComplete = mOnComplete;
            onComplete();
        }
    } else if (!done) {
        mNestedDone = false;
    }
}

// ---------------------------------------------------------------------------------------------------
// Sequence

std::shared_ptr<Sequence> Sequence::Self() { return std::static_pointer_cast<Sequence>(shared_from_this()); }

bool Sequence::CanChange(const char* op) {
    if (!mActive) return false;
    if (mStarted) {
        Log::Warning(std::string("Tweens: Sequence.") + op + " after the sequence started; ignored");
        return false;
    }
    return true;
}

bool Sequence::CanAdd(const TweenPtr& t, const char* op) {
    if (!CanChange(op)) return false;
    if (!t) {
        Log::Warning(std::string("Tweens: Sequence.") + op + " with a null tween; ignored");
        return false;
    }
    // A started tween has already read its start values, and one already in a sequence would be
    // driven from two places.
    if (t.get() == this || !t->mActive || t->mStarted || t->mInSequence) {
        Log::Warning(std::string("Tweens: Sequence.") + op +
                     " needs a fresh tween (not started, not in a sequence, not this one); ignored");
        return false;
    }
    return true;
}

void Sequence::AddStep(Step s) {
    if (s.tween) {
        s.tween->mInSequence = true;
        if (s.tween->mLoops < 0) s.tween->mLoops = 1;
        // The span is fixed at this point, so delay and loops have to be set on a tween before it
        // is added.
        s.end = s.start + s.tween->FullDuration();
    } else {
        s.end = s.start;
    }
    mEnd = std::max(mEnd, s.end);
    mLastStart = s.start;
    // Inserts after every step with an equal start: adding a start of 1 to 0, 1, 1, 2 puts it
    // before the 2. Goto depends on this order.
    auto at = std::upper_bound(mSteps.begin(), mSteps.end(), s.start,
                               [](float v, const Step& x) { return v < x.start; });
    mSteps.insert(at, std::move(s));
}

std::shared_ptr<Sequence> Sequence::Append(TweenPtr t) {
    if (CanAdd(t, "Append")) AddStep({mEnd, std::move(t), nullptr});
    return Self();
}

// After Append of a 1 second tween and Join of a 3 second one, both start at 0 and the next Append
// starts at 3.
std::shared_ptr<Sequence> Sequence::Join(TweenPtr t) {
    if (CanAdd(t, "Join")) AddStep({mLastStart, std::move(t), nullptr});
    return Self();
}

std::shared_ptr<Sequence> Sequence::Insert(float atTime, TweenPtr t) {
    if (CanAdd(t, "Insert")) AddStep({std::max(atTime, 0.0f), std::move(t), nullptr});
    return Self();
}

std::shared_ptr<Sequence> Sequence::AppendInterval(float seconds) {
    if (CanChange("AppendInterval")) {
        // An interval is no step, only a later end. With an end of 2, AppendInterval(1) makes a
        // following Join start at 2 and a following Append at 3.
        mLastStart = mEnd;
        mEnd += std::max(seconds, 0.0f);
    }
    return Self();
}

std::shared_ptr<Sequence> Sequence::PrependInterval(float seconds) {
    if (CanChange("PrependInterval")) {
        float s = std::max(seconds, 0.0f);
        // All steps move by the same amount, so their sorted order holds.
        for (auto& step : mSteps) {
            step.start += s;
            step.end += s;
        }
        mEnd += s;
        mLastStart += s;
    }
    return Self();
}

std::shared_ptr<Sequence> Sequence::AppendCallback(std::function<void()> fn) {
    if (CanChange("AppendCallback")) AddStep({mEnd, nullptr, std::move(fn)});
    return Self();
}

std::shared_ptr<Sequence> Sequence::InsertCallback(float atTime, std::function<void()> fn) {
    if (CanChange("InsertCallback")) AddStep({std::max(atTime, 0.0f), nullptr, std::move(fn)});
    return Self();
}

float Sequence::Duration() const { return mEnd; }

void Sequence::Goto(float localTime, bool) {
    const float d = Duration();
    float time = localTime;
    if (mEase != Ease::Linear && d > 0) time = Evaluate(mEase, localTime / d) * d;
    // Steps are applied in timeline order going forward and in reverse going backward, so that steps
    // chained on the same value leave the one that belongs to `time` in place, and later steps read
    // their start values from what earlier ones left.
    if (time >= mPrev) {
        for (std::size_t i = 0; i < mSteps.size(); ++i) {
            Step& s = mSteps[i];
            if (s.tween) {
                // Includes a step that ended since the last application: for a step from 0 to 1,
                // moving from 0.9 to 1.2 passes 1.2 on, ApplyAt pins it to its end, and later
                // calls skip it.
                if (time >= s.start && mPrev < s.end) {
                    TweenPtr nested = s.tween;
                    nested->NestedGoto(time - s.start);
                }
            } else if (s.callback && s.start <= time && s.start > mPrev) {
                auto fn = s.callback;
                fn();
            }
            if (!mActive || TargetDead()) return;
        }
    } else {
        for (std::size_t i = mSteps.size(); i-- > 0;) {
            Step& s = mSteps[i];
            // Going back touches the steps that had begun, except those that still lie wholly
            // before the new time. The clamp below returns a step to its start when time falls
            // before it.
            if (s.tween && mPrev > s.start && time < s.end) {
                TweenPtr nested = s.tween;
                nested->NestedGoto(std::max(time - s.start, 0.0f));
            }
            if (!mActive || TargetDead()) return;
        }
    }
    mPrev = time;
}

void Sequence::OnLoopRestart(int newLoop) {
    if (mLoopType == LoopType::Yoyo) {
        // Back at the start after a backward loop: the next forward pass fires the callbacks again.
        if ((newLoop & 1) == 0) mPrev = -1;
        return;
    }
    Goto(0, false);  // rewinds every step that moved, latest first
    // With 0 here a callback at the very start would not pass the start > mPrev test in the next
    // loop.
    mPrev = -1;
}

void Sequence::Release() {
    Tween::Release();
    // Nested tweens lose their callbacks without OnKill being called. The steps themselves stay,
    // because Goto may still be walking them when a callback ends the sequence.
    for (auto& s : mSteps) {
        s.callback = nullptr;
        if (s.tween) s.tween->Release();
    }
}

}  // namespace eng
