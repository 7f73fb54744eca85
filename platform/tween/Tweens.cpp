// Tween factories (values, transforms, punch, shake, delayed calls) and control by tag and target.
#include <cmath>
#include <random>

#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/tween/Tween.h"
#include "platform/tween/detail/TweenSystem.h"

namespace eng {

namespace {

// Builds the tweens handed to gameplay code and finds them again by tag or target. A factory makes
// a Tween subclass or a plain Tween and passes it through Register to TweenSystem, which runs it
// from its next step. The subclasses read their start values in OnStartValues, then ApplyEased
// blends from them with the eased progress and writes the result out. Transforms are held through
// Ref and looked up on each use, so a destroyed one turns reads and writes into no-ops. The
// control functions act on a snapshot from TweenSystem::Collect, which leaves out tweens inside
// sequences.
float Interp(float a, float b, float t) { return a + (b - a) * t; }
Vector2 Interp(Vector2 a, Vector2 b, float t) { return a + (b - a) * t; }
Vector3 Interp(Vector3 a, Vector3 b, float t) { return a + (b - a) * t; }
Color Interp(Color a, Color b, float t) { return Color::Lerp(a, b, t); }
// Unclamped, so that overshooting eases (Back, Elastic) carry on past the end rotation.
Quaternion Interp(Quaternion a, Quaternion b, float t) {
    // Spherical blend between two rotations. Progress outside 0..1 is allowed: at t = 1.1 the
    // weight of a turns negative and the result goes past b on the same arc.
    float dot = Quaternion::Dot(a, b);
    // b and -b are the same rotation, but a negative dot means b as given lies the long way round.
    // Flipping its sign keeps the turn to 180 degrees or less.
    if (dot < 0) {
        b = {-b.x, -b.y, -b.z, -b.w};
        dot = -dot;
    }
    // Nearly equal rotations make sin(theta) approach zero, and the division below would blow up.
    // Below this limit theta is at least about 0.032 radians; above it a straight blend,
    // normalized, is close enough.
    if (dot > 0.9995f) {
        Quaternion q{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
        return q.Normalized();
    }
    float theta = std::acos(std::min(dot, 1.0f));
    float sinTheta = std::sin(theta);
    // The weights follow the arc at constant speed: with theta at 90 degrees and t = 0.5, both are
    // sin(45) / sin(90), about 0.707.
    float wa = std::sin((1 - t) * theta) / sinTheta;
    float wb = std::sin(t * theta) / sinTheta;
    return Quaternion{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb}.Normalized();
}

float Offset(float from, float by) { return from + by; }
Vector2 Offset(Vector2 from, Vector2 by) { return from + by; }
Vector3 Offset(Vector3 from, Vector3 by) { return from + by; }
Color Offset(Color from, Color by) { return from + by; }
// Rotations combine by multiplication, and the order matters: the offset goes on the right of the
// start rotation, just as ShakeTween applies its own offsets.
Quaternion Offset(Quaternion from, Quaternion by) { return from * by; }

/// A value read through a getter at the start and written through a setter on every step.
template <typename T>
class ValueTween final : public Tween {
public:
    // `to` is kept as given. Whether it is a target or an offset is decided only in OnStartValues,
    // so the relative flag can still be set after construction.
    ValueTween(std::function<T()> getter, std::function<void(T)> setter, T to, float duration)
        : mGetter(std::move(getter)), mSetter(std::move(setter)), mEndValue(to) {
        mDuration = std::max(duration, 0.0f);
    }
    void OnStartValues() override {
        // Without a getter the tween starts from a default-constructed T, so a setter alone is
        // enough.
        mFrom = mGetter ? mGetter() : T{};
        // From 5 with an end value of 3, a relative tween ends at 8 and an absolute one at 3.
        mTo = mRelative ? Offset(mFrom, mEndValue) : mEndValue;
    }
    void ApplyEased(float eased, bool) override {
        if (mSetter) mSetter(Interp(mFrom, mTo, eased));
    }
    // Drops the closures along with what the base releases. Whatever they captured is freed even
    // while someone still holds the TweenPtr, and a closure that captured its own tween no longer
    // keeps it alive. ApplyEased does nothing afterwards, since it tests the setter.
    void Release() override {
        Tween::Release();
        mGetter = nullptr;
        mSetter = nullptr;
    }

private:
    std::function<T()> mGetter;
    std::function<void(T)> mSetter;
    // mEndValue is what the caller asked for; mFrom and mTo are worked out from it in
    // OnStartValues.
    T mEndValue{}, mFrom{}, mTo{};
};

enum class Space { World, Local };

/// Euler angles, each taking the short way round unless relative.
class EulerTween final : public Tween {
public:
    EulerTween(Transform* t, Vector3 to, float duration, Space space) : mTransform(t), mEndValue(to), mSpace(space) {
        mDuration = std::max(duration, 0.0f);
    }
    // Leaves mFrom and mTo untouched if the transform is gone; ApplyEased makes the same check, so
    // they are not used then.
    void OnStartValues() override {
        Transform* t = mTransform.Get();
        if (!t) return;
        mFrom = mSpace == Space::World ? t->eulerAngles() : t->localEulerAngles();
        // From 350 to 10 degrees the difference is +20, so mTo becomes 370 and the angle climbs
        // through 360 instead of running back through 180. A relative tween adds the raw value, so
        // 720 gives two full turns.
        for (int i = 0; i < 3; ++i)
            mTo[i] = mRelative ? mFrom[i] + mEndValue[i] : mFrom[i] + Mathf::DeltaAngle(mFrom[i], mEndValue[i]);
    }
    void ApplyEased(float eased, bool) override {
        Transform* t = mTransform.Get();
        if (!t) return;
        Vector3 e = Interp(mFrom, mTo, eased);
        if (mSpace == Space::World)
            t->SetEulerAngles(e);
        else
            t->SetLocalEulerAngles(e);
    }

private:
    Ref<Transform> mTransform;
    Vector3 mEndValue, mFrom, mTo;
    Space mSpace;
};

enum class PunchKind { Position, Scale };

/// Swings towards start + punch and back, the swings dying away linearly to the start value.
class PunchTween final : public Tween {
public:
    // At least one swing is enforced, and elasticity is held to 0..1 so that the return swing is
    // never larger than the forward one.
    PunchTween(Transform* t, Vector3 punch, float duration, int vibrato, float elasticity, PunchKind kind)
        : mTransform(t), mPunch(punch), mVibrato(std::max(vibrato, 1)),
          mElasticity(Mathf::Clamp01(elasticity)), mKind(kind) {
        mDuration = std::max(duration, 0.0f);
        // ApplyEased keeps only the fractional part of its progress, so an overshooting ease would
        // jump: 1.1 would be read as 0.1.
        mEase = Ease::Linear;
    }
    void OnStartValues() override {
        if (Transform* t = mTransform.Get()) mStart = mKind == PunchKind::Scale ? t->localScale() : t->localPosition();
    }
    void ApplyEased(float eased, bool) override {
        Transform* t = mTransform.Get();
        if (!t) return;
        float p = eased - std::floor(eased);  // Incremental loops make no sense for a punch
        // A whole number from 1 up is the end of a cycle, not the start of the next.
        if (eased >= 1.0f && p == 0.0f) p = 1.0f;
        float swing = 0;
        // Both ends keep swing at 0, so mStart itself is written there, without rounding error
        // from the sine.
        if (p > 0 && p < 1) {
            // vibrato counts half swings, alternately towards the punch and away from it. With
            // vibrato 10 and elasticity 0.5, p = 0.05 gives sin = 1 and swing 0.95; p = 0.15 gives
            // sin = -1 and swing -0.5 * 0.85 = -0.425. Elasticity 0 removes the swings to the far
            // side.
            float s = std::sin(kPi * static_cast<float>(mVibrato) * p);
            swing = (s >= 0 ? s : s * mElasticity) * (1.0f - p);
        }
        Vector3 v = mStart + mPunch * swing;
        if (mKind == PunchKind::Scale)
            t->SetLocalScale(v);
        else
            t->SetLocalPosition(v);
    }

private:
    Ref<Transform> mTransform;
    Vector3 mPunch, mStart;
    int mVibrato;
    float mElasticity;
    PunchKind mKind;
};

/// Walks through random offsets of decreasing size, starting and ending on the start value.
class ShakeTween final : public Tween {
public:
    // The whole path is drawn here, not while running, so looping the tween repeats the same
    // offsets.
    ShakeTween(Transform* t, float duration, Vector3 strength, int vibrato, bool rotation)
        : mTransform(t), mRotation(rotation) {
        mDuration = std::max(duration, 0.0f);
        mEase = Ease::Linear;
        // vibrato is shakes per second: 10 over 0.5 seconds gives 5. The minimum of 1 keeps the
        // decay division valid for a zero duration.
        int shakes = std::max(1, static_cast<int>(std::lround(std::max(vibrato, 1) * mDuration)));
        std::mt19937 rng(RandomSeam::NextSeed());
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        mPoints.reserve(shakes + 2);
        mPoints.push_back(Vector3::Zero());
        for (int k = 0; k < shakes; ++k) {
            // Five shakes get the factors 1, 0.8, 0.6, 0.4 and 0.2; the closing zero point then
            // brings the path home.
            float decay = 1.0f - static_cast<float>(k) / static_cast<float>(shakes);
            // Separate initializers run left to right. Drawing inside the Vector3 or function
            // arguments could leave the order open, and a seed might then give different shakes on
            // different compilers.
            float x = unit(rng), y = unit(rng), z = unit(rng);
            mPoints.push_back(Vector3::Scale(Vector3{x, y, z}, strength) * decay);
        }
        mPoints.push_back(Vector3::Zero());
    }
    // Both values are read, though ApplyEased uses just the one that mRotation selects.
    void OnStartValues() override {
        if (Transform* t = mTransform.Get()) {
            mStartPosition = t->localPosition();
            mStartRotation = t->localRotation();
        }
    }
    void ApplyEased(float eased, bool) override {
        Transform* t = mTransform.Get();
        if (!t) return;
        float p = Mathf::Clamp01(eased - std::floor(eased));
        // Keeps the end of a cycle at the last point; the fractional part alone would send it back
        // to the first.
        if (eased >= 1.0f && p == 0.0f) p = 1.0f;
        float segments = static_cast<float>(mPoints.size() - 1);
        float x = p * segments;
        // Five shakes make 7 points and 6 segments: p = 0.25 gives x = 1.5, halfway from point 1
        // to point 2. At p = 1, x is 6 and the cap holds i at 5, so that i + 1 is still a valid
        // index.
        auto i = static_cast<std::size_t>(std::min(std::floor(x), segments - 1));
        Vector3 offset = Vector3::Lerp(mPoints[i], mPoints[i + 1], x - static_cast<float>(i));
        if (p >= 1.0f) offset = Vector3::Zero();
        // For a rotation the offset is read as Euler angles, so strength is an angle per axis; for
        // a position it is a distance.
        if (mRotation)
            t->SetLocalRotation(mStartRotation * Quaternion::Euler(offset));
        else
            t->SetLocalPosition(mStartPosition + offset);
    }

private:
    Ref<Transform> mTransform;
    bool mRotation;
    // Offsets from the start value, zero at both ends, with at least one random point between
    // them.
    std::vector<Vector3> mPoints;
    Vector3 mStartPosition;
    Quaternion mStartRotation;
};

template <typename T>
TweenPtr MakeValue(std::function<T()> getter, std::function<void(T)> setter, T to, float duration) {
    // Callers that pass lambdas must name T, because it can't be deduced from a lambda for a
    // std::function parameter.
    return std::make_shared<ValueTween<T>>(std::move(getter), std::move(setter), to, duration);
}

// Transform accessors through a weak reference: a destroyed transform reads as zero and ignores writes
// (the tween stops at its next step anyway, since the transform is its target).
using Getter3 = std::function<Vector3()>;
using Setter3 = std::function<void(Vector3)>;

Getter3 WorldPos(Ref<Transform> r) { return [r] { auto* t = r.Get(); return t ? t->position() : Vector3{}; }; }
Setter3 SetWorldPos(Ref<Transform> r) { return [r](Vector3 v) { if (auto* t = r.Get()) t->SetPosition(v); }; }
Getter3 LocalPos(Ref<Transform> r) { return [r] { auto* t = r.Get(); return t ? t->localPosition() : Vector3{}; }; }
Setter3 SetLocalPos(Ref<Transform> r) { return [r](Vector3 v) { if (auto* t = r.Get()) t->SetLocalPosition(v); }; }

// Tweens one component, with axis 0, 1 or 2 for x, y or z.
TweenPtr AxisMove(Transform* tr, int axis, float to, float duration, Space space) {
    Ref<Transform> r(tr);
    bool world = space == Space::World;
    auto get = [r, axis, world]() -> float {
        auto* t = r.Get();
        return t ? (world ? t->position() : t->localPosition())[axis] : 0.0f;
    };
    auto set = [r, axis, world](float v) {
        auto* t = r.Get();
        if (!t) return;
        // The position is read afresh on each write and only one component replaced. An X tween
        // and a Y tween can therefore run on the same transform without undoing each other.
        Vector3 p = world ? t->position() : t->localPosition();
        p[axis] = v;
        if (world)
            t->SetPosition(p);
        else
            t->SetLocalPosition(p);
    };
    return MakeValue<float>(get, set, to, duration);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------

void Tweens::Install() { detail::TweenSystem::Get().Install(); }

// The system shares ownership, so the caller may ignore the returned pointer and the tween still
// runs. The first registration also installs the system in the world.
TweenPtr Tweens::Register(TweenPtr t) {
    detail::TweenSystem::Get().Add(t);
    return t;
}

// Gives callers a real object instead of null, so chained calls on the result still work. It is
// inactive and never registered, so it isn't stepped, counted or found by tag.
TweenPtr Tweens::Inert(const char* op) {
    Log::Warning(std::string("Tweens: ") + op + " on a null transform; nothing will move");
    auto t = std::make_shared<Tween>();
    t->mActive = false;
    return t;
}

// This and the other To overloads set no target. Unless the caller sets one, nothing ties the
// tween to the life of what the closures capture.
TweenPtr Tweens::To(std::function<float()> g, std::function<void(float)> s, float to, float duration) {
    return Register(MakeValue<float>(std::move(g), std::move(s), to, duration));
}
TweenPtr Tweens::To(std::function<Vector3()> g, std::function<void(Vector3)> s, Vector3 to, float duration) {
    return Register(MakeValue<Vector3>(std::move(g), std::move(s), to, duration));
}
TweenPtr Tweens::To(std::function<Vector2()> g, std::function<void(Vector2)> s, Vector2 to, float duration) {
    return Register(MakeValue<Vector2>(std::move(g), std::move(s), to, duration));
}
TweenPtr Tweens::To(std::function<Color()> g, std::function<void(Color)> s, Color to, float duration) {
    return Register(MakeValue<Color>(std::move(g), std::move(s), to, duration));
}
TweenPtr Tweens::To(std::function<Quaternion()> g, std::function<void(Quaternion)> s, Quaternion to, float duration) {
    return Register(MakeValue<Quaternion>(std::move(g), std::move(s), to, duration));
}

TweenPtr Tweens::DoMove(Transform* t, Vector3 to, float duration) {
    if (!t) return Inert("DoMove");
    Ref<Transform> r(t);
    // Making the transform the target lets KillTarget find the tween and lets it end with the
    // transform.
    return Register(MakeValue<Vector3>(WorldPos(r), SetWorldPos(r), to, duration)->SetTarget(t));
}
TweenPtr Tweens::DoMoveX(Transform* t, float to, float duration) {
    if (!t) return Inert("DoMoveX");
    return Register(AxisMove(t, 0, to, duration, Space::World)->SetTarget(t));
}
TweenPtr Tweens::DoMoveY(Transform* t, float to, float duration) {
    if (!t) return Inert("DoMoveY");
    return Register(AxisMove(t, 1, to, duration, Space::World)->SetTarget(t));
}
TweenPtr Tweens::DoMoveZ(Transform* t, float to, float duration) {
    if (!t) return Inert("DoMoveZ");
    return Register(AxisMove(t, 2, to, duration, Space::World)->SetTarget(t));
}
TweenPtr Tweens::DoLocalMove(Transform* t, Vector3 to, float duration) {
    if (!t) return Inert("DoLocalMove");
    Ref<Transform> r(t);
    return Register(MakeValue<Vector3>(LocalPos(r), SetLocalPos(r), to, duration)->SetTarget(t));
}
TweenPtr Tweens::DoLocalMoveX(Transform* t, float to, float duration) {
    if (!t) return Inert("DoLocalMoveX");
    return Register(AxisMove(t, 0, to, duration, Space::Local)->SetTarget(t));
}
TweenPtr Tweens::DoLocalMoveY(Transform* t, float to, float duration) {
    if (!t) return Inert("DoLocalMoveY");
    return Register(AxisMove(t, 1, to, duration, Space::Local)->SetTarget(t));
}
TweenPtr Tweens::DoLocalMoveZ(Transform* t, float to, float duration) {
    if (!t) return Inert("DoLocalMoveZ");
    return Register(AxisMove(t, 2, to, duration, Space::Local)->SetTarget(t));
}

TweenPtr Tweens::DoRotate(Transform* t, Vector3 toEuler, float duration) {
    if (!t) return Inert("DoRotate");
    // Blends the three angles separately, so a relative turn may exceed 360 degrees.
    // DoRotateQuaternion follows a single arc and cannot.
    return Register(std::make_shared<EulerTween>(t, toEuler, duration, Space::World)->SetTarget(t));
}
TweenPtr Tweens::DoLocalRotate(Transform* t, Vector3 toEuler, float duration) {
    if (!t) return Inert("DoLocalRotate");
    return Register(std::make_shared<EulerTween>(t, toEuler, duration, Space::Local)->SetTarget(t));
}
TweenPtr Tweens::DoRotateQuaternion(Transform* t, Quaternion to, float duration) {
    if (!t) return Inert("DoRotateQuaternion");
    Ref<Transform> r(t);
    auto get = [r] { auto* p = r.Get(); return p ? p->rotation() : Quaternion::Identity(); };
    auto set = [r](Quaternion q) { if (auto* p = r.Get()) p->SetRotation(q); };
    return Register(MakeValue<Quaternion>(get, set, to, duration)->SetTarget(t));
}
TweenPtr Tweens::DoLocalRotateQuaternion(Transform* t, Quaternion to, float duration) {
    if (!t) return Inert("DoLocalRotateQuaternion");
    Ref<Transform> r(t);
    auto get = [r] { auto* p = r.Get(); return p ? p->localRotation() : Quaternion::Identity(); };
    auto set = [r](Quaternion q) { if (auto* p = r.Get()) p->SetLocalRotation(q); };
    return Register(MakeValue<Quaternion>(get, set, to, duration)->SetTarget(t));
}

TweenPtr Tweens::DoScale(Transform* t, Vector3 to, float duration) {
    if (!t) return Inert("DoScale");
    Ref<Transform> r(t);
    // Falls back to a scale of one, the neutral value, where the position getters fall back to
    // zero.
    auto get = [r] { auto* p = r.Get(); return p ? p->localScale() : Vector3::One(); };
    auto set = [r](Vector3 v) { if (auto* p = r.Get()) p->SetLocalScale(v); };
    return Register(MakeValue<Vector3>(get, set, to, duration)->SetTarget(t));
}
TweenPtr Tweens::DoScale(Transform* t, float to, float duration) { return DoScale(t, Vector3{to, to, to}, duration); }

TweenPtr Tweens::DoPunchScale(Transform* t, Vector3 punch, float duration, int vibrato, float elasticity) {
    if (!t) return Inert("DoPunchScale");
    return Register(
        std::make_shared<PunchTween>(t, punch, duration, vibrato, elasticity, PunchKind::Scale)->SetTarget(t));
}
TweenPtr Tweens::DoPunchPosition(Transform* t, Vector3 punch, float duration, int vibrato, float elasticity) {
    if (!t) return Inert("DoPunchPosition");
    return Register(
        std::make_shared<PunchTween>(t, punch, duration, vibrato, elasticity, PunchKind::Position)->SetTarget(t));
}
TweenPtr Tweens::DoShakePosition(Transform* t, float duration, Vector3 strength, int vibrato) {
    if (!t) return Inert("DoShakePosition");
    return Register(std::make_shared<ShakeTween>(t, duration, strength, vibrato, false)->SetTarget(t));
}
TweenPtr Tweens::DoShakeRotation(Transform* t, float duration, Vector3 strength, int vibrato) {
    if (!t) return Inert("DoShakeRotation");
    return Register(std::make_shared<ShakeTween>(t, duration, strength, vibrato, true)->SetTarget(t));
}

SequencePtr Tweens::Sequence() {
    auto s = std::make_shared<eng::Sequence>();
    // Registered while still empty. Tweens placed in a sequence came through their own factories
    // and are registered too; TweenSystem::Step skips and drops them once they are marked as being
    // in a sequence.
    Register(s);
    return s;
}

// A tween with no values to move: the delay does the waiting and fn runs as its completion
// callback. With unscaled set, Step feeds it unscaled time, so it ignores the game's time scale.
TweenPtr Tweens::DelayedCall(float delay, std::function<void()> fn, bool unscaled) {
    auto t = std::make_shared<Tween>();
    t->SetDelay(delay);
    t->mUnscaled = unscaled;
    t->mOnComplete = std::move(fn);
    return Register(t);
}

int Tweens::Kill(const std::string& tag, bool complete) {
    // An empty tag would otherwise match the tweens whose Id is empty.
    if (tag.empty()) return 0;
    auto found = detail::TweenSystem::Get().Collect([&](const Tween& t) { return t.Id() == tag; });
    // The snapshot holds shared pointers, so a callback may kill or create tweens during the loop.
    // The count returned is the number found, even if a callback ended one of them first.
    for (auto& t : found) t->Kill(complete);
    return static_cast<int>(found.size());
}

int Tweens::KillTarget(const Object* target, bool complete) {
    if (!target) return 0;
    // Compares pointers exactly. The Do factories set the Transform as target, so passing its
    // GameObject does not match them.
    auto found = detail::TweenSystem::Get().Collect([&](const Tween& t) { return t.Target() == target; });
    for (auto& t : found) t->Kill(complete);
    return static_cast<int>(found.size());
}

// Tweens created by callbacks during the loop are not in the snapshot and survive.
int Tweens::KillAll(bool complete) {
    auto found = detail::TweenSystem::Get().Collect([](const Tween&) { return true; });
    for (auto& t : found) t->Kill(complete);
    return static_cast<int>(found.size());
}

int Tweens::Complete(const std::string& tag) {
    if (tag.empty()) return 0;
    auto found = detail::TweenSystem::Get().Collect([&](const Tween& t) { return t.Id() == tag; });
    for (auto& t : found) t->Complete();
    return static_cast<int>(found.size());
}

bool Tweens::IsTweening(const std::string& tag) {
    if (tag.empty()) return false;
    // Includes tweens waiting for their first step, so this is true right after the tag is set on
    // a new tween.
    return !detail::TweenSystem::Get().Collect([&](const Tween& t) { return t.Id() == tag; }).empty();
}

bool Tweens::IsTweeningTarget(const Object* target) {
    if (!target) return false;
    return !detail::TweenSystem::Get().Collect([&](const Tween& t) { return t.Target() == target; }).empty();
}

// A sequence counts as one, however many tweens it holds.
int Tweens::ActiveCount() { return detail::TweenSystem::Get().Count(); }

}  // namespace eng
