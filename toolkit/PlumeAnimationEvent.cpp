// Run-time clip events and the fixed event targets.
#include "toolkit/PlumeAnimationEvent.h"

#include <set>

#include "platform/core/Serialization.h"

using namespace eng;

// Binds code callbacks to moments in animation clips through string keys. AddAnimatorEvent stores
// the callback under its key and inserts a clip event that carries the same key; when the clip
// reaches it, the message registered in Awake looks the key up and runs the callback. Inserted
// events are also recorded per clip, so that OnDestroy can strip them from clip objects that may
// outlive this component. A second component offers fixed messages that need no key.
MR_REGISTER_COMPONENT(PlumeAnimationEvent);
MR_REGISTER_COMPONENT(AnimationEventCallback);

void PlumeAnimationEvent::Awake() {
    An_Self = Ref<Animator>(GetComponent<Animator>());
    // The controller is read once here. Until then, or without an animator, FindClip yields null
    // and adding or removing events does nothing.
    if (An_Self) An_OverrideController = An_Self->controller();
    // The message name must match the functionName that AddAnimatorEvent writes into its events,
    // or inserted events would not reach the table.
    RegisterMessage("DoCallBackEvent", [this](const std::string& k) { DoCallBackEvent(k); });
    RegisterMessage("DoCallBackEvents", [this](const std::string& k) { DoCallBackEvents(k); });
    RegisterMessage("PlayEndDestroySelf", [this](const std::string&) { PlayEndDestroySelf(); });
}

void PlumeAnimationEvent::SetCallBackEvent(const std::string& key, const ED_Void& callback) {
    mDic_CallBackEvent[key] = callback;
}

void PlumeAnimationEvent::DoCallBackEvent(const std::string& key) {
    auto it = mDic_CallBackEvent.find(key);
    if (it == mDic_CallBackEvent.end() || it->second.Empty()) return;
    ED_Void cb = it->second;  // the callback may clear the table
    cb.Invoke();
}

// Empty pieces are looked up like any other key: "a;;b" runs "a", then "", then "b", and a
// trailing ";" adds one last empty key.
void PlumeAnimationEvent::DoCallBackEvents(const std::string& key) {
    size_t start = 0;
    for (;;) {
        size_t semi = key.find(';', start);
        DoCallBackEvent(key.substr(start, semi == std::string::npos ? std::string::npos : semi - start));
        if (semi == std::string::npos) break;
        start = semi + 1;
    }
}

void PlumeAnimationEvent::ClearCallBackEvent() { mDic_CallBackEvent.clear(); }

std::shared_ptr<AnimationClip> PlumeAnimationEvent::FindClip(const std::string& name) const {
    if (!An_Self || !An_OverrideController) return nullptr;
    return An_OverrideController->FindClip(name);
}

float PlumeAnimationEvent::AddAnimatorEvent(const std::string& clipname, const std::string& key,
                                            const ED_Void& callback, float time, TimeAdd addtype) {
    auto clip = FindClip(clipname);
    if (!clip) return 0.0f;
    // The table holds one callback per key, so adding a second event under a used key makes the
    // earlier event run the new callback too.
    SetCallBackEvent(key, callback);
    AnimationEvent ev;
    ev.stringParameter = key;
    ev.functionName = "DoCallBackEvent";
    // For a 2 s clip, LaterAdd with -0.5 gives 1.5 s, Percent with 0.5 gives 1 s and Fixation with
    // 0.5 stays at 0.5 s. The result is not clamped to the clip.
    switch (addtype) {
        case TimeAdd::LaterAdd: ev.time = clip->length() + time; break;
        case TimeAdd::Percent: ev.time = clip->length() * time; break;
        case TimeAdd::Fixation: ev.time = time; break;
        default: ev.time = 0.0f; break;
    }
    auto events = clip->events();
    events.push_back(ev);
    clip->SetEvents(std::move(events));
    // Restore reads this record to learn which keys to strip from which clip.
    Dic_AnimationEvent[clip].push_back(ev);
    return clip->length();
}

namespace {
// Builds names such as "Hero@Run" from controller "Hero" and clip "Run"; without a controller the
// result is "@Run".
std::string ControllerClipName(const std::shared_ptr<AnimatorController>& c, const std::string& clip) {
    return (c ? c->name : std::string()) + "@" + clip;
}
}  // namespace

float PlumeAnimationEvent::AddAnimatorEventByControllerName(const std::string& clipname, const std::string& key,
                                                            const ED_Void& callback, float time, TimeAdd addtype) {
    return AddAnimatorEvent(ControllerClipName(An_OverrideController, clipname), key, callback, time, addtype);
}

// Only the clip's event list changes. The callback stays in the table and can still be run through
// DoCallBackEvent.
void PlumeAnimationEvent::RemoveAnimatorEvent(const std::string& clipname, const std::string& key) {
    auto clip = FindClip(clipname);
    if (!clip) return;
    std::vector<AnimationEvent> kept;
    for (auto& e : clip->events())
        if (e.stringParameter != key) kept.push_back(e);
    clip->SetEvents(std::move(kept));
}

void PlumeAnimationEvent::RemoveAnimatorEventByControllerName(const std::string& clipname, const std::string& key) {
    RemoveAnimatorEvent(ControllerClipName(An_OverrideController, clipname), key);
}

void PlumeAnimationEvent::PlayEndDestroySelf() { Object::Destroy(gameObject()); }

void PlumeAnimationEvent::Restore() {
    mDic_CallBackEvent.clear();
    for (auto& [clip, inserted] : Dic_AnimationEvent) {
        if (!clip) continue;
        std::set<std::string> keys;
        // Events are matched by key, not by identity, so an authored event in the same clip with
        // an equal string parameter is dropped as well. Keys should therefore differ from authored
        // parameters.
        for (auto& e : inserted) keys.insert(e.stringParameter);
        std::vector<AnimationEvent> kept;
        for (auto& e : clip->events())
            if (!keys.count(e.stringParameter)) kept.push_back(e);
        clip->SetEvents(std::move(kept));
    }
}

void PlumeAnimationEvent::OnDestroy() { Restore(); }

void AnimationEventCallback::Awake() {
    // Authored clip events have to use these exact strings, including the spelling
    // "AminationEventCallback".
    RegisterMessage("AminationEventCallback", [this](const std::string&) { AminationEventCallback(); });
    RegisterMessage("DisableSelf", [this](const std::string&) { DisableSelf(); });
    RegisterMessage("DisableAnimator", [this](const std::string&) { DisableAnimator(); });
    RegisterMessage("DestroySelf", [this](const std::string&) { DestroySelf(); });
}

void AnimationEventCallback::AminationEventCallback() {
    // Calling an empty std::function throws, hence the test.
    if (onAnimationEventCallback) onAnimationEventCallback();
}

void AnimationEventCallback::DisableSelf() { gameObject()->SetActive(false); }

void AnimationEventCallback::DisableAnimator() {
    if (auto* a = GetComponent<Animator>()) a->SetEnabled(false);
}

void AnimationEventCallback::DestroySelf() { Object::Destroy(gameObject()); }
