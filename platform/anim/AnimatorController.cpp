// Animator controllers: lookups and the JSON reader.
#include "platform/anim/AnimatorController.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "platform/core/Log.h"

namespace eng {

using nlohmann::json;

// Builds a controller from JSON as states, transitions and exits tied together by state name, and
// answers the lookups an animator makes while it steps. The reader stores the states first,
// because the default state, the transitions and the exits are then checked against them. The
// lookups are linear scans in stored order, so where several entries match, the earliest one wins.
// Returned state and exit pointers point into the controller's own vectors and stop being valid
// when those vectors grow or are replaced.
const AnimatorState* AnimatorController::FindState(const std::string& stateName) const {
    int i = FindStateIndex(stateName);
    return i < 0 ? nullptr : &states[static_cast<std::size_t>(i)];
}

// Returns -1 for an unknown name. The animator keeps the index rather than the name, so reordering
// the states under a running animator makes it continue in a different state.
int AnimatorController::FindStateIndex(const std::string& stateName) const {
    for (std::size_t i = 0; i < states.size(); ++i)
        if (states[i].name == stateName) return static_cast<int>(i);
    return -1;
}

// Only the first exit listed for a state counts: with exits from "A" at 1.0 and then at 0.5, the
// second is never reached. Null means the state has no timed way out.
const AnimatorExit* AnimatorController::FindExit(const std::string& stateName) const {
    for (const AnimatorExit& e : exits)
        if (e.from == stateName) return &e;
    return nullptr;
}

// Looks at every transition whatever its source state, so true does not mean the trigger can fire
// from the current state.
bool AnimatorController::HasTrigger(const std::string& trigger) const {
    return std::any_of(transitions.begin(), transitions.end(),
                       [&](const AnimatorTransition& t) { return t.trigger == trigger; });
}

// Matches the clip's own name, not the state's, and skips states that have no clip.
std::shared_ptr<AnimationClip> AnimatorController::FindClip(const std::string& clipName) const {
    for (const AnimatorState& s : states)
        if (s.clip && s.clip->name() == clipName) return s.clip;
    return nullptr;
}

// Duplicates are recognised by object, not by name: a clip shared by two states is listed once,
// while two separate clips with equal names both appear. The order is that of first use.
std::vector<std::shared_ptr<AnimationClip>> AnimatorController::animationClips() const {
    std::vector<std::shared_ptr<AnimationClip>> out;
    for (const AnimatorState& s : states)
        if (s.clip && std::find(out.begin(), out.end(), s.clip) == out.end()) out.push_back(s.clip);
    return out;
}

namespace {

// A missing optional key succeeds and leaves `out` untouched, so callers put the default there
// beforehand. A key that is present must hold a non-empty string even when optional; null is
// rejected too.
bool ReadString(const json& obj, const char* key, std::string& out, bool required, const std::string& where,
                std::string& error) {
    auto it = obj.find(key);
    if (it == obj.end()) {
        if (required) error = where + ": '" + key + "' is missing";
        return !required;
    }
    if (!it->is_string() || it->get<std::string>().empty()) {
        error = where + ": '" + key + "' must be a non-empty string";
        return false;
    }
    out = it->get<std::string>();
    return true;
}

}  // namespace

std::shared_ptr<AnimatorController> AnimatorController::FromJson(const json& j, const std::string& defaultName,
                                                                 const std::string& source, std::string& error) {
    if (!j.is_object()) { error = "a controller must be a JSON object"; return nullptr; }
    auto c = std::make_shared<AnimatorController>();
    c->name = defaultName;
    if (!ReadString(j, "name", c->name, false, "controller", error)) return nullptr;
    auto states = j.find("states");
    if (states == j.end() || !states->is_array() || states->empty()) {
        error = "'states' must be a non-empty array";
        return nullptr;
    }
    for (std::size_t i = 0; i < states->size(); ++i) {
        const json& sj = (*states)[i];
        const std::string where = "states[" + std::to_string(i) + "]";
        if (!sj.is_object()) { error = where + " must be an object"; return nullptr; }
        AnimatorState st;
        if (!ReadString(sj, "name", st.name, true, where, error)) return nullptr;
        // Names are the only link from transitions and exits to states, so a second state of the
        // same name could never be reached by them.
        if (c->FindState(st.name)) { error = where + ": duplicate state '" + st.name + "'"; return nullptr; }
        if (auto sp = sj.find("speed"); sp != sj.end()) {
            if (!sp->is_number()) { error = where + ": 'speed' must be a number"; return nullptr; }
            // A negative speed becomes 0, which stops the state's time instead of playing it
            // backwards.
            st.speed = std::max(0.0f, sp->get<float>());
        }
        if (auto cj = sj.find("clip"); cj != sj.end() && !cj->is_null()) {
            if (cj->is_string()) {
                st.clipPath = cj->get<std::string>();
                st.clip = AnimationClip::Load(st.clipPath);
                // A missing clip is a content slip, not a broken controller: keep the state playable.
                if (!st.clip)
                    Log::Error("Anim: " + source + ": state '" + st.name + "': clip '" + st.clipPath +
                               "' not found; the state plays nothing");
            } else if (cj->is_object()) {
                std::string clipError;
                // An inline clip without a name takes the state's name. Unlike a path that fails
                // to load, a malformed inline clip rejects the whole controller.
                st.clip = AnimationClip::FromJson(*cj, st.name, clipError);
                if (!st.clip) { error = where + ".clip: " + clipError; return nullptr; }
            } else {
                error = where + ": 'clip' must be a resource path or a clip object";
                return nullptr;
            }
        }
        c->states.push_back(std::move(st));
    }
    // The array was checked to be non-empty and each pass above either stores a state or returns,
    // so there is a first state to default to.
    c->defaultState = c->states.front().name;
    if (!ReadString(j, "defaultState", c->defaultState, false, "controller", error)) return nullptr;
    if (!c->FindState(c->defaultState)) { error = "'defaultState' names no state: " + c->defaultState; return nullptr; }

    // The any-state marker is accepted only as the source of a transition; targets and both ends
    // of an exit must name real states.
    auto checkState = [&](const std::string& s, const std::string& where, bool allowAny) {
        if ((allowAny && s == kAnyState) || c->FindState(s)) return true;
        error = where + ": no state '" + s + "'";
        return false;
    };
    if (auto tr = j.find("transitions"); tr != j.end()) {
        if (!tr->is_array()) { error = "'transitions' must be an array"; return nullptr; }
        for (std::size_t i = 0; i < tr->size(); ++i) {
            const json& tj = (*tr)[i];
            const std::string where = "transitions[" + std::to_string(i) + "]";
            if (!tj.is_object()) { error = where + " must be an object"; return nullptr; }
            AnimatorTransition t;
            // The chain stops at the first failure, so `error` keeps the message for that field
            // and names are checked only after all three were read.
            if (!ReadString(tj, "from", t.from, true, where, error) ||
                !ReadString(tj, "trigger", t.trigger, true, where, error) ||
                !ReadString(tj, "to", t.to, true, where, error) || !checkState(t.from, where, true) ||
                !checkState(t.to, where, false))
                return nullptr;
            c->transitions.push_back(std::move(t));
        }
    }
    if (auto ex = j.find("exits"); ex != j.end()) {
        if (!ex->is_array()) { error = "'exits' must be an array"; return nullptr; }
        for (std::size_t i = 0; i < ex->size(); ++i) {
            const json& ej = (*ex)[i];
            const std::string where = "exits[" + std::to_string(i) + "]";
            if (!ej.is_object()) { error = where + " must be an object"; return nullptr; }
            AnimatorExit e;
            if (!ReadString(ej, "from", e.from, true, where, error) || !ReadString(ej, "to", e.to, true, where, error) ||
                !checkState(e.from, where, false) || !checkState(e.to, where, false))
                return nullptr;
            if (auto et = ej.find("exitTime"); et != ej.end()) {
                // The exit time is a multiple of the clip's length and has no upper limit: 2 on a
                // looping 0.5 s clip leaves at 1.0 s, after two cycles. In a state without a clip
                // the length counts as 0, so any value leaves on the first step.
                if (!et->is_number() || et->get<double>() < 0.0) { error = where + ": 'exitTime' must be a number >= 0"; return nullptr; }
                e.exitTime = et->get<float>();
            }
            c->exits.push_back(std::move(e));
        }
    }
    return c;
}

std::shared_ptr<AnimatorController> AnimatorController::Load(const std::string& path) {
    // Must come before the load, which depends on the controller loader being registered.
    RegisterAnimationLoaders();
    return Resources::Load<AnimatorController>(path);
}

}  // namespace eng
