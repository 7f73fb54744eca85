// Animation clips: parsing, sampling onto objects, and the resource loaders of the animation library.
#include "platform/anim/AnimationClip.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>

#include <nlohmann/json.hpp>

#include "platform/anim/AnimatorController.h"
#include "platform/anim/ColorTarget.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/Settings.h"

namespace eng {

using nlohmann::json;

// ---------------------------------------------------------------- tracks

int AnimationTrack::Width() const {
    // Tells how many floats of a key's value count. A channel track such as color.a keeps its
    // number in slot 0, whatever the channel, and the parser, Sample and the Apply functions rely
    // on that.
    if (channel >= 0 || property == AnimatedProperty::Active) return 1;
    return property == AnimatedProperty::Color ? 4 : 3;
}

void AnimationTrack::Sample(float time, float out[4]) const {
    // Clears all four slots, so those beyond Width() and the result of a track without keys are
    // defined zeros.
    out[0] = out[1] = out[2] = out[3] = 0.0f;
    const std::size_t count = keys.size();
    if (count == 0) return;
    const int n = Width();
    const AnimationKey* k = keys.data();
    const AnimationKey* held = nullptr;
    // Outside the key range the nearest end key is held, with no extrapolation. A lone key is
    // covered by these two tests, so the interpolation below has at least two keys.
    if (time <= k[0].time) {
        held = k;
    } else if (time >= k[count - 1].time) {
        held = k + count - 1;
    } else {
        // The first key later than `time` (the upper bound); clips have a handful of keys, so a short
        // forward walk finds it, a binary search the rest. k[0].time < time < k[count - 1].time here.
        std::size_t hi = 1;
        if (count <= 8) {
            while (hi < count - 1 && !(time < k[hi].time)) ++hi;
        } else {
            hi = static_cast<std::size_t>(std::upper_bound(k, k + count, time,
                                                           [](float t, const AnimationKey& key) { return t < key.time; }) -
                                          k);
        }
        // With keys at 0, 1, 1 and 2, time 1 gives hi == 3 and a == k[2]: the later of two keys at
        // the same time wins, which makes a jump possible.
        const AnimationKey& a = k[hi - 1];
        const AnimationKey& b = k[hi];
        // A flag has no halfway state: it keeps the earlier key's value until the next key is
        // reached.
        if (property == AnimatedProperty::Active) {
            held = &a;
        } else {
            // With keys 0 at time 1 and 10 at time 3, time 1.5 gives f = 0.25 and a value of 2.5.
            const float f = (time - a.time) / (b.time - a.time);  // a.time <= time < b.time, so never 0/0
            for (int i = 0; i < n; ++i) out[i] = a.value[i] + (b.value[i] - a.value[i]) * f;
            return;
        }
    }
    for (int i = 0; i < n; ++i) out[i] = held->value[i];
}

// ---------------------------------------------------------------- clip

namespace {

// True when Sample gives the first key's values at every time. Between two equal keys the interpolation
// a + (a - a) * f gives a back exactly for a finite a other than -0 (a - a is +0, f is at least 0); the
// stepped flag and a lone key are copied as they are.
bool SamplesToFirstKey(const AnimationTrack& track) {
    if (track.keys.empty()) return false;
    const int n = track.Width();
    const AnimationKey& first = track.keys.front();
    // Compares bits, not numbers, so +0 and -0 count as different. Slots beyond the track's width
    // are ignored.
    for (const AnimationKey& k : track.keys)
        if (std::memcmp(k.value, first.value, sizeof(float) * static_cast<std::size_t>(n)) != 0) return false;
    if (track.keys.size() == 1 || track.property == AnimatedProperty::Active) return true;
    // An infinite value would interpolate to NaN (inf - inf) and -0 would become +0, so neither
    // may be replaced by a copy of the first key.
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(first.value[i]) || (first.value[i] == 0.0f && std::signbit(first.value[i]))) return false;
    return true;
}

}  // namespace

void AnimationClip::AddTrack(AnimationTrack track) {
    // Sample needs ascending times. The stable sort keeps keys of equal time in the order given,
    // which decides the value before and after a jump.
    std::stable_sort(track.keys.begin(), track.keys.end(),
                     [](const AnimationKey& a, const AnimationKey& b) { return a.time < b.time; });
    HeldTrack held;
    // Must follow the sort, since the first key in time is the one compared and stored. The time
    // passed to Sample is then of no account.
    held.held = SamplesToFirstKey(track);
    if (held.held) track.Sample(0.0f, held.value);
    // Pushed once per track, so mHeldTracks[i] belongs to mTracks[i]; SampleAnimation indexes both
    // with the same i.
    mHeldTracks.push_back(held);
    if (track.property == AnimatedProperty::Color || track.property == AnimatedProperty::Active) mRunsOutsideCode = true;
    mTracks.push_back(std::move(track));
    // A fresh id makes bindings filled from the earlier set of tracks stale, so the next sampling
    // finds its targets anew.
    mTracksId = NextTracksId();
}

void AnimationClip::SetEvents(std::vector<AnimationEvent> events) {
    mEvents = std::move(events);
    // The version goes up on every call here and in AddEvent. FromJson fills the list of a clip it
    // has just made directly, without counting.
    ++mEventsVersion;
}

void AnimationClip::AddEvent(AnimationEvent event) {
    mEvents.push_back(std::move(event));
    ++mEventsVersion;
}

namespace {

void ApplyVector(const AnimationTrack& tr, const float v[4], Vector3 current, Vector3& out) {
    // Starts from the current vector so that a channel track leaves the other two axes alone:
    // channel 1 with v[0] = 5 turns (1, 2, 3) into (1, 5, 3).
    out = current;
    if (tr.channel < 0)
        out = {v[0], v[1], v[2]};
    else
        out[tr.channel] = v[0];
}

void ApplyColor(GameObject* go, const AnimationTrack& tr, const float v[4]) {
    // Copy first: a colour setter is outside code and must not invalidate our walk.
    std::vector<Ref<Component>> comps;
    for (auto& c : go->components())
        if (c && c->Control()->ptr && dynamic_cast<IColorTarget*>(c.get())) comps.emplace_back(c.get());
    for (auto& r : comps) {
        // Looked up again because the setter of an earlier component may have destroyed this one;
        // dynamic_cast of a null pointer gives null, and the component is skipped.
        auto* target = dynamic_cast<IColorTarget*>(r.Get());
        if (!target) continue;
        // Read right before the write, so a single channel such as color.a changes alpha and keeps
        // the red, green and blue the target has now.
        Color col = target->GetColor();
        if (tr.channel < 0) {
            col = {v[0], v[1], v[2], v[3]};
        } else {
            float* ch[4] = {&col.r, &col.g, &col.b, &col.a};
            *ch[tr.channel] = v[0];
        }
        target->SetColor(col);
    }
}

}  // namespace

void AnimationClip::SampleAnimation(GameObject* root, float time) const {
    // Temporary bindings start empty, so this form searches for every target on each call.
    // Repeated sampling is cheaper with bindings the caller keeps.
    AnimationBindings once;
    SampleAnimation(root, time, once);
}

void AnimationClip::SampleAnimation(GameObject* root, float time, AnimationBindings& b) const {
    if (!root || !root->Control()->ptr) return;
    // Times past the end stay on the last pose; wrapping for a looping clip has to happen before
    // this call. Keys later than mLength are not reached.
    time = std::clamp(time, 0.0f, mLength);
    // Only colour targets and the active flag run outside code (setters, activation hooks), which may
    // deactivate, destroy, rename or re-parent things: the root and the targets are looked at again before
    // the first track and after each of those. Transform writes run none, so a clip of transform tracks
    // alone needs no reference to the root to see whether it survived.
    Ref<GameObject> rootRef;
    if (mRunsOutsideCode) rootRef = Ref<GameObject>(root);
    bool recheck = true;
    for (std::size_t i = 0; i < mTracks.size(); ++i) {
        const AnimationTrack& tr = mTracks[i];
        if (recheck) {
            GameObject* r = mRunsOutsideCode ? rootRef.Get() : root;
            if (!r) return;
            // Finding a target has no side effects, so finding them all at once when something structural
            // changed (also in a hook of an earlier track) gives what finding each in its turn would.
            if (b.tracksId != mTracksId || b.root != r || b.structure != detail::gStructureEpoch) {
                b.targets.clear();
                for (const AnimationTrack& each : mTracks)
                    b.targets.push_back(each.path.empty() ? r->transform() : r->transform()->Find(each.path));
                // Stored rotations depend on key values and not on targets, so they survive a new
                // root or structure and are dropped only when the tracks differ.
                if (b.tracksId != mTracksId) b.turns.assign(mTracks.size(), {});
                b.tracksId = mTracksId;
                b.root = r;
                b.structure = detail::gStructureEpoch;
            }
            recheck = false;
        }
        Transform* t = b.targets[i];
        // A track whose target is missing is skipped and the others still play; its empty entry
        // stays in the list to keep the indexes in step.
        if (!t || !t->Control()->ptr) continue;
        float v[4];
        if (const HeldTrack& held = mHeldTracks[i]; held.held)
            std::copy(held.value, held.value + 4, v);
        else
            tr.Sample(time, v);
        Vector3 out;
        switch (tr.property) {
        case AnimatedProperty::LocalPosition:
            ApplyVector(tr, v, t->localPosition(), out);
            t->SetLocalPosition(out);
            break;
        case AnimatedProperty::LocalRotation:
            if (tr.channel < 0) {
                // A held or constant rotation key turns into the same rotation: turn it once.
                AnimationBindings::Turn& turn = b.turns[i];
                // Exact comparison is intended: a rotation that moves even slightly is converted
                // again, while a constant one skips the conversion from Euler angles at every
                // further sample.
                if (!turn.valid || !std::equal(v, v + 3, turn.euler)) {
                    std::copy(v, v + 3, turn.euler);
                    turn.stored = Quaternion::Euler(v[0], v[1], v[2]).Normalized();
                    turn.valid = true;
                }
                t->SetNormalizedLocalRotation(turn.stored);
            } else {
                // One angle cannot be replaced inside a quaternion, so the current rotation is
                // read as Euler angles, one of them is exchanged and all three are written back.
                ApplyVector(tr, v, t->localEulerAngles(), out);
                t->SetLocalEulerAngles(out);
            }
            break;
        case AnimatedProperty::LocalScale:
            ApplyVector(tr, v, t->localScale(), out);
            t->SetLocalScale(out);
            break;
        case AnimatedProperty::Color:
            ApplyColor(t->gameObject(), tr, v);
            // Set without looking at what the setters did, since any of them may have changed the
            // root or the targets; the next track checks both first.
            recheck = true;
            break;
        case AnimatedProperty::Active: {
            const bool on = v[0] >= 0.5f;
            // Writing only on a change keeps activation hooks from running at every sample, and
            // spares the recheck when nothing happened.
            if (t->gameObject()->activeSelf() != on) {
                t->gameObject()->SetActive(on);
                recheck = true;
            }
            break;
        }
        }
    }
}

// ---------------------------------------------------------------- parsing

namespace {

// Splits "localPosition.y" at the first dot into a property and channel 1; without a dot the
// channel is -1, meaning the whole value. On failure `prop` may already be changed, so the caller
// must drop the track.
bool ParseProperty(const std::string& text, AnimatedProperty& prop, int& channel) {
    std::string base = text;
    std::string suffix;
    if (auto dot = text.find('.'); dot != std::string::npos) {
        base = text.substr(0, dot);
        suffix = text.substr(dot + 1);
    }
    if (base == "localPosition") prop = AnimatedProperty::LocalPosition;
    else if (base == "localRotation") prop = AnimatedProperty::LocalRotation;
    else if (base == "localScale") prop = AnimatedProperty::LocalScale;
    else if (base == "color") prop = AnimatedProperty::Color;
    else if (base == "active") prop = AnimatedProperty::Active;
    else return false;
    channel = -1;
    // Asks for the dot and not for an empty suffix, so "localPosition." is refused instead of
    // being read as the whole vector.
    if (text.find('.') == std::string::npos) return true;
    static const std::string kVec = "xyz";
    static const std::string kCol = "rgba";
    const std::string& names = prop == AnimatedProperty::Color ? kCol : kVec;
    // The active flag has no channels. The size test also turns down longer suffixes such as
    // "x.y".
    if (prop == AnimatedProperty::Active || suffix.size() != 1 || names.find(suffix[0]) == std::string::npos)
        return false;
    // The position in the letters is the index that ApplyVector and ApplyColor use: z is 2, a is
    // 3.
    channel = static_cast<int>(names.find(suffix[0]));
    return true;
}

bool ParseKeyValue(const json& v, const AnimationTrack& tr, AnimationKey& key, std::string& why) {
    const int width = tr.Width();
    // Comes before the width test, because an active track is also one float wide but accepts
    // booleans.
    if (tr.property == AnimatedProperty::Active) {
        if (v.is_boolean()) { key.value[0] = v.get<bool>() ? 1.0f : 0.0f; return true; }
        // Any nonzero number means on. Storing exactly 0 or 1 matters, as SampleAnimation switches
        // at 0.5 and a raw 0.3 would read as off.
        if (v.is_number()) { key.value[0] = v.get<double>() != 0.0 ? 1.0f : 0.0f; return true; }
        why = "'v' must be true or false";
        return false;
    }
    if (width == 1) {
        if (!v.is_number()) { why = "'v' must be a number"; return false; }
        key.value[0] = v.get<float>();
        return true;
    }
    if (tr.property == AnimatedProperty::Color) {
        if (v.is_string()) {
            Color c;
            if (!Color::FromHex(v.get<std::string>(), c)) { why = "'v' is not a #RRGGBB(AA) colour"; return false; }
            key.value[0] = c.r; key.value[1] = c.g; key.value[2] = c.b; key.value[3] = c.a;
            return true;
        }
        if (!v.is_array() || (v.size() != 3 && v.size() != 4)) { why = "'v' must be [r,g,b(,a)] or \"#hex\""; return false; }
        // Default for a colour of three numbers; a fourth number overwrites it in the loop below.
        key.value[3] = 1.0f;
    } else if (!v.is_array() || v.size() != 3) {
        why = "'v' must be 3 numbers";
        return false;
    }
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (!v[i].is_number()) { why = "'v' must hold numbers only"; return false; }
        key.value[i] = v[i].get<float>();
    }
    return true;
}

// Looks up `a` first and the alternative spelling `b` only if that is absent, so "t" wins over
// "time". A member that is present but null is still returned, and the caller's type check then
// reports it. The pointer refers into `obj`.
const json* Member(const json& obj, const char* a, const char* b = nullptr) {
    if (auto it = obj.find(a); it != obj.end()) return &*it;
    if (b)
        if (auto it = obj.find(b); it != obj.end()) return &*it;
    return nullptr;
}

}  // namespace

// Builds a clip or returns null with `error` naming the first bad element, for example
// "tracks[0].keys[2]: 'v' is missing". A clip that fails halfway is discarded whole. Unknown
// members are ignored.
std::shared_ptr<AnimationClip> AnimationClip::FromJson(const json& j, const std::string& defaultName,
                                                       std::string& error) {
    if (!j.is_object()) { error = "a clip must be a JSON object"; return nullptr; }
    auto clip = std::make_shared<AnimationClip>();
    clip->mName = defaultName;
    if (auto* n = Member(j, "name")) {
        if (!n->is_string()) { error = "'name' must be a string"; return nullptr; }
        clip->mName = n->get<std::string>();
    }
    if (auto* w = Member(j, "wrapMode")) {
        // A value that is not a string becomes empty text and so ends in the error branch below.
        const std::string mode = w->is_string() ? w->get<std::string>() : "";
        if (mode == "once" || mode == "Once") clip->mWrapMode = WrapMode::Once;
        else if (mode == "loop" || mode == "Loop") clip->mWrapMode = WrapMode::Loop;
        else { error = "'wrapMode' must be \"once\" or \"loop\""; return nullptr; }
    }
    float lastKey = 0.0f;
    if (auto* tracks = Member(j, "tracks")) {
        if (!tracks->is_array()) { error = "'tracks' must be an array"; return nullptr; }
        for (std::size_t i = 0; i < tracks->size(); ++i) {
            const json& tj = (*tracks)[i];
            const std::string where = "tracks[" + std::to_string(i) + "]";
            if (!tj.is_object()) { error = where + " must be an object"; return nullptr; }
            AnimationTrack tr;
            if (auto* p = Member(tj, "path")) {
                if (!p->is_string()) { error = where + ": 'path' must be a string"; return nullptr; }
                tr.path = p->get<std::string>();
            }
            auto* prop = Member(tj, "property");
            // Must run before the keys are read: the property and channel decide what
            // ParseKeyValue accepts as a value.
            if (!prop || !prop->is_string() || !ParseProperty(prop->get<std::string>(), tr.property, tr.channel)) {
                error = where + ": 'property' must be one of localPosition, localRotation, localScale, color, "
                                "active (or a channel such as localPosition.y, color.a)";
                return nullptr;
            }
            auto* keys = Member(tj, "keys");
            if (!keys || !keys->is_array() || keys->empty()) { error = where + ": 'keys' must be a non-empty array"; return nullptr; }
            for (std::size_t k = 0; k < keys->size(); ++k) {
                const json& kj = (*keys)[k];
                const std::string kw = where + ".keys[" + std::to_string(k) + "]";
                if (!kj.is_object()) { error = kw + " must be an object"; return nullptr; }
                AnimationKey key;
                auto* t = Member(kj, "t", "time");
                if (!t || !t->is_number() || t->get<double>() < 0.0) { error = kw + ": 't' must be a number >= 0"; return nullptr; }
                key.time = t->get<float>();
                auto* v = Member(kj, "v", "value");
                // Message for an absent value; ParseKeyValue replaces it when a value is there but
                // has the wrong form.
                std::string why = "'v' is missing";
                if (!v || !ParseKeyValue(*v, tr, key, why)) { error = kw + ": " + why; return nullptr; }
                // Takes the maximum, since keys may stand in any order in the file and are sorted
                // only in AddTrack.
                lastKey = std::max(lastKey, key.time);
                tr.keys.push_back(key);
            }
            clip->AddTrack(std::move(tr));
        }
    }
    clip->mLength = lastKey;
    // A given length replaces the time of the last key. With the last key at 1.5 and a length of
    // 2, the final pose is held for the last 0.5; a length of 1 cuts the keys after it off.
    if (auto* len = Member(j, "length")) {
        if (!len->is_number() || len->get<double>() < 0.0) { error = "'length' must be a number >= 0"; return nullptr; }
        clip->mLength = len->get<float>();
    }
    if (auto* evs = Member(j, "events")) {
        if (!evs->is_array()) { error = "'events' must be an array"; return nullptr; }
        for (std::size_t i = 0; i < evs->size(); ++i) {
            const json& ej = (*evs)[i];
            const std::string where = "events[" + std::to_string(i) + "]";
            if (!ej.is_object()) { error = where + " must be an object"; return nullptr; }
            AnimationEvent ev;
            if (auto* t = Member(ej, "time")) {
                if (!t->is_number()) { error = where + ": 'time' must be a number"; return nullptr; }
                ev.time = t->get<float>();
            }
            auto* fn = Member(ej, "functionName");
            if (!fn || !fn->is_string() || fn->get<std::string>().empty()) {
                error = where + ": 'functionName' must be a non-empty string";
                return nullptr;
            }
            ev.functionName = fn->get<std::string>();
            if (auto* sp = Member(ej, "stringParameter")) {
                if (!sp->is_string()) { error = where + ": 'stringParameter' must be a string"; return nullptr; }
                ev.stringParameter = sp->get<std::string>();
            }
            // Events keep the order of the file; they are not sorted by time.
            clip->mEvents.push_back(std::move(ev));
        }
    }
    return clip;
}

std::shared_ptr<AnimationClip> AnimationClip::Load(const std::string& path) {
    // Resources can load a clip only once its loader is known. Repeating the call is harmless
    // because registration runs a single time.
    RegisterAnimationLoaders();
    return Resources::Load<AnimationClip>(path);
}

// ---------------------------------------------------------------- loaders

namespace detail {

// "ui/fade" gives "fade", the name of a clip whose JSON has none; a path without a slash is
// returned whole.
std::string LastPathSegment(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Has three outcomes: false when nothing is found under the path, true with `error` set when
// something is there but unusable, and true with `error` left as passed when `out` holds the
// document. `file` names the source for messages.
bool ReadResourceJson(const std::string& path, json& out, std::string& file, std::string& error) {
    std::string text;
    file = Resources::FindFile(path, {".json"});
    if (!file.empty()) {
        // A file takes precedence over a text asset of the same path, and one that cannot be read
        // is reported instead of falling back to the asset.
        if (!ReadFile(file, text)) {
            error = "cannot be read";
            return true;
        }
    } else if (auto asset = Resources::LoadText(path)) {
        file = path + " (text asset)";
        text = asset->text;
    } else {
        return false;
    }
    try {
        out = json::parse(text);
    } catch (const json::parse_error& e) {
        error = std::string("is not valid JSON: ") + e.what();
    }
    return true;
}

}  // namespace detail

namespace {

template <typename T>
std::shared_ptr<T> LoadAsset(const std::string& path, const char* kind,
                             const std::function<std::shared_ptr<T>(const json&, const std::string& file,
                                                                    std::string& error)>& build) {
    json j;
    std::string file, error;
    // Nothing found gives null without a log line; an error is logged only for a source that
    // exists but does not yield an asset.
    if (!detail::ReadResourceJson(path, j, file, error)) return nullptr;
    std::shared_ptr<T> asset;
    // `build` is skipped after a read or parse error, so that error reaches the log line
    // unchanged.
    if (error.empty()) asset = build(j, file, error);
    if (!asset) {
        Log::Error(std::string("Anim: ") + file + ": " + kind + " '" + path + "' not loaded: " + error);
        return nullptr;
    }
    asset->path = path;
    return asset;
}

}  // namespace

void RegisterAnimationLoaders() {
    static std::once_flag once;
    std::call_once(once, [] {
        Resources::RegisterLoader<AnimationClip>([](const std::string& path) {
            // Capturing `path` by reference is fine here: LoadAsset calls the builder before it
            // returns, while the outer loader's argument is still alive.
            return LoadAsset<AnimationClip>(path, "clip", [&path](const json& j, const std::string&, std::string& err) {
                return AnimationClip::FromJson(j, detail::LastPathSegment(path), err);
            });
        });
        Resources::RegisterLoader<AnimatorController>([](const std::string& path) {
            return LoadAsset<AnimatorController>(
                path, "controller", [&path](const json& j, const std::string& file, std::string& err) {
                    return AnimatorController::FromJson(j, detail::LastPathSegment(path), file, err);
                });
        });
    });
}

}  // namespace eng
