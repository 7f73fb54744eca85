// The animator component: state stepping, trigger transitions, exits and event delivery.
#include "platform/anim/Animator.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "platform/core/Log.h"
#include "platform/core/Serialization.h"
#include "platform/core/Time.h"

namespace eng {

MR_REGISTER_COMPONENT(Animator)

namespace {
// Resources::Load<AnimationClip> works from the start, not only after the first animator loads something.
const bool kLoadersRegistered = (RegisterAnimationLoaders(), true);
}  // namespace

namespace {
// Frame times are sums of float steps: without a tolerance an event authored at 0.5 s could slip to the
// frame after the one that reaches 0.5. Windows stay half-open, so nothing fires twice.
constexpr double kEps = 1e-5;
// Zero-length states that exit into each other must not spin forever within one step.
constexpr int kMaxStatesPerStep = 8;
// A tiny looping clip stepped by a huge delta: deliver a bounded number of cycles.
constexpr int kMaxCyclesPerStep = 1000;
}  // namespace

void Animator::Deserialize(const nlohmann::json& fields, LoadContext& ctx) {
    float speed = mSpeed;
    if (ReadField(fields, "speed", speed, &ctx)) SetSpeed(speed);
    ReadField(fields, "unscaledTime", mUnscaledTime, &ctx);
    bool on = enabled();
    if (ReadField(fields, "enabled", on, &ctx)) SetEnabled(on);
    auto it = fields.find("controller");
    if (it == fields.end() || it->is_null()) return;
    // A broken controller is logged but does not fail the whole scene: the object simply does not animate.
    if (it->is_string()) {
        if (!SetControllerPath(it->get<std::string>()))
            Log::Error("Anim: " + ctx.File() + ": " + ctx.ObjectPath() + ": controller '" + it->get<std::string>() +
                       "' could not be loaded");
    } else if (it->is_object()) {
        std::string error;
        auto c = AnimatorController::FromJson(*it, ctx.Self() ? ctx.Self()->GetName() : "", ctx.File(), error);
        if (!c) Log::Error("Anim: " + ctx.File() + ": " + ctx.ObjectPath() + ": inline controller is malformed: " + error);
        SetController(c);
    } else {
        Log::Error("Anim: " + ctx.File() + ": " + ctx.ObjectPath() +
                   ": 'controller' must be a resource path or a controller object");
    }
}

bool Animator::SetControllerPath(const std::string& path) {
    mControllerPath = path;
    auto c = AnimatorController::Load(path);
    if (!c) Log::Error("Anim: " + Describe() + ": controller '" + path + "' not found or malformed");
    SetController(c);
    return c != nullptr;
}

void Animator::SetController(std::shared_ptr<AnimatorController> controller) {
    mController = std::move(controller);
    mTriggers.clear();
    mWarnedEvents.clear();
    mState = -1;
    if (!mController || mController->states.empty()) return;
    int idx = mController->FindStateIndex(mController->defaultState);
    EnterState(idx < 0 ? 0 : idx);
}

bool Animator::SetControllerJson(const nlohmann::json& json) {
    std::string error;
    auto c = AnimatorController::FromJson(json, gameObject() ? gameObject()->GetName() : "", Describe(), error);
    if (!c) Log::Error("Anim: " + Describe() + ": controller is malformed: " + error);
    mControllerPath.clear();
    SetController(c);
    return c != nullptr;
}

std::string Animator::Describe() const {
    if (!gameObject()) return "Animator";
    return "Animator on '" + transform()->GetPath() + "'";
}

void Animator::EnterState(int index) {
    mState = index;
    mTime = 0.0;
    mFirstStep = true;
    mHeldAtEnd = false;
    mStepped = false;
    ++mGeneration;
}

bool Animator::Play(const std::string& stateName) {
    if (!mController) {
        Log::Error("Anim: " + Describe() + ": Play(\"" + stateName + "\") without a controller");
        return false;
    }
    int idx = mController->FindStateIndex(stateName);
    if (idx < 0) {
        Log::Error("Anim: " + Describe() + ": no state '" + stateName + "' in controller '" + mController->name + "'");
        return false;
    }
    EnterState(idx);
    return true;
}

void Animator::SetTrigger(const std::string& name) {
    if (!mController)
        Log::Warning("Anim: " + Describe() + ": trigger '" + name + "' set without a controller");
    else if (!mController->HasTrigger(name))
        Log::Warning("Anim: " + Describe() + ": no transition of controller '" + mController->name +
                     "' uses trigger '" + name + "'");
    mTriggers.insert(name);
}

void Animator::ResetTrigger(const std::string& name) { mTriggers.erase(name); }

std::string Animator::GetCurrentStateName() const {
    if (!mController || mState < 0 || static_cast<std::size_t>(mState) >= mController->states.size()) return "";
    return mController->states[static_cast<std::size_t>(mState)].name;
}

bool Animator::IsInState(const std::string& stateName) const {
    return !stateName.empty() && GetCurrentStateName() == stateName;
}

std::shared_ptr<AnimationClip> Animator::GetCurrentClip() const {
    if (!mController || mState < 0 || static_cast<std::size_t>(mState) >= mController->states.size()) return nullptr;
    return mController->states[static_cast<std::size_t>(mState)].clip;
}

float Animator::GetNormalizedTime() const {
    auto clip = GetCurrentClip();
    if (clip && clip->length() > 0.0f) return static_cast<float>(mTime / clip->length());
    return mStepped ? 1.0f : 0.0f;
}

std::shared_ptr<AnimationClip> Animator::GetClip(const std::string& clipName) const {
    return mController ? mController->FindClip(clipName) : nullptr;
}

std::vector<std::shared_ptr<AnimationClip>> Animator::GetClips() const {
    return mController ? mController->animationClips() : std::vector<std::shared_ptr<AnimationClip>>{};
}

void Animator::Update() { Advance(mUnscaledTime ? Time::unscaledDeltaTime() : Time::deltaTime()); }

bool Animator::ConsumeTrigger() {
    if (mTriggers.empty()) return false;
    const std::string current = GetCurrentStateName();
    for (const AnimatorTransition& t : mController->transitions) {
        if (t.from != AnimatorController::kAnyState && t.from != current) continue;
        auto it = mTriggers.find(t.trigger);
        if (it == mTriggers.end()) continue;
        int idx = mController->FindStateIndex(t.to);
        if (idx < 0) continue;
        mTriggers.erase(it);
        EnterState(idx);
        return true;
    }
    return false;
}

bool Animator::AdvanceIdle(double stepDt) {
    // A state without a clip, or held at a once clip's end, with no trigger waiting and no exit from it,
    // only lets its time run on: the step below would sample nothing and change state never. A held clip
    // still has to look for events lying after its end that this step passes (the list may have changed).
    if (!mTriggers.empty() || static_cast<std::size_t>(mState) >= mController->states.size()) return false;
    const AnimatorState& st = mController->states[static_cast<std::size_t>(mState)];
    const AnimationClip* clip = st.clip.get();
    if (clip && (!mHeldAtEnd || mFirstStep || (clip->isLooping() && clip->length() > 0.0f))) return false;
    if (mController->FindExit(st.name)) return false;
    const double t0 = mTime;
    const double t1 = t0 + stepDt * st.speed;
    if (clip)
        for (const AnimationEvent& e : clip->events()) {
            const double at = std::max(0.0, static_cast<double>(e.time));
            if (at > t0 + kEps && at <= t1 + kEps) return false;
        }
    mTime = t1;
    mFirstStep = false;
    mStepped = true;
    return true;
}

void Animator::Advance(float deltaSeconds) {
    if (!mController || mState < 0) return;
    if (AdvanceIdle(std::max(0.0f, deltaSeconds) * static_cast<double>(mSpeed))) return;
    ConsumeTrigger();
    double remaining = std::max(0.0f, deltaSeconds) * static_cast<double>(mSpeed);
    for (int guard = 0; guard < kMaxStatesPerStep; ++guard) {
        if (static_cast<std::size_t>(mState) >= mController->states.size()) return;  // controller edited
        const AnimatorState& st = mController->states[static_cast<std::size_t>(mState)];
        // Handlers (events, colour setters, activation hooks) may edit the controller or destroy us: then the
        // clip is kept alive and the animator watched. Transform tracks alone run no outside code.
        const bool outside = st.clip && (st.clip->runsOutsideCode() || !st.clip->events().empty());
        std::shared_ptr<AnimationClip> kept;
        if (outside) kept = st.clip;
        AnimationClip* const clip = st.clip.get();
        const double len = clip ? clip->length() : 0.0;
        const bool loop = clip && clip->isLooping() && len > 0.0;
        const double stateSpeed = st.speed;

        const double t0 = mTime;
        const double stateDt = remaining * stateSpeed;
        double t1 = t0 + stateDt;
        bool leaving = false;
        std::string exitTo;
        if (const AnimatorExit* exit = mController->FindExit(st.name)) {
            const double at = exit->exitTime * len;
            if (t1 + kEps >= at) {
                leaving = true;
                exitTo = exit->to;
                const double used = std::clamp(at - t0, 0.0, stateDt);
                t1 = t0 + used;
                remaining = stateSpeed > 0.0 ? remaining - used / stateSpeed : remaining;
            }
        }
        if (!leaving) remaining = 0.0;

        if (clip && (loop || !mHeldAtEnd)) {
            double s = std::min(t1, len);
            if (loop) {
                s = std::fmod(t1, len);
                if (leaving && s < kEps && t1 > kEps) s = len;  // leaving at a loop's end shows its end pose
            }
            if (clip->runsOutsideCode()) {
                Ref<Animator> self(this);
                clip->SampleAnimation(gameObject(), static_cast<float>(s), mBindings);
                if (!self.Alive()) return;
            } else {
                clip->SampleAnimation(gameObject(), static_cast<float>(s), mBindings);
            }
            if (!loop && t1 + kEps >= len) mHeldAtEnd = true;
        }
        mTime = t1;
        const bool first = mFirstStep;
        mFirstStep = false;
        mStepped = true;
        if (clip && !DeliverEvents(*clip, t0, t1, first)) return;
        if (!leaving) return;
        const int to = mController->FindStateIndex(exitTo);
        if (to < 0) return;
        EnterState(to);
    }
}

bool Animator::DeliverEvents(const AnimationClip& clip, double t0, double t1, bool first) {
    if (clip.events().empty()) return true;
    // A copy: handlers commonly replace the clip's event list while it is being delivered.
    const std::vector<AnimationEvent> events = clip.events();
    const double len = clip.length();
    const bool loop = clip.isLooping() && len > 0.0;
    const double lo = first ? t0 - kEps : t0 + kEps;
    const double hi = t1 + kEps;
    auto inWindow = [&](double t) { return (first ? t >= lo : t > lo) && t <= hi; };

    struct Occurrence { double time; std::size_t index; };
    std::vector<Occurrence> due;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const double e = std::max(0.0, static_cast<double>(events[i].time));
        if (!loop) {
            if (inWindow(e)) due.push_back({e, i});
            continue;
        }
        if (e > len + kEps) continue;
        double k = std::max(0.0, std::floor((lo - e) / len));
        const double kLast = std::floor((hi - e) / len);
        for (int n = 0; k <= kLast && n < kMaxCyclesPerStep; k += 1.0, ++n)
            if (inWindow(e + k * len)) due.push_back({e + k * len, i});
    }
    if (due.empty()) return true;
    std::stable_sort(due.begin(), due.end(), [](const Occurrence& a, const Occurrence& b) { return a.time < b.time; });

    Ref<Animator> self(this);
    const std::uint64_t generation = mGeneration;
    for (const Occurrence& o : due) {
        const AnimationEvent& ev = events[o.index];
        GameObject* go = gameObject();
        const bool handled = go->SendMessage(ev.functionName, ev.stringParameter);
        if (!self.Alive()) return false;
        if (!handled && mWarnedEvents.insert(ev.functionName).second)
            Log::Warning("Anim: " + Describe() + ": event '" + ev.functionName + "' of clip '" + clip.name() +
                         "' has no receiver");
        if (generation != mGeneration) return false;
    }
    return true;
}

}  // namespace eng
