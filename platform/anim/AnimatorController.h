// Animator controllers: named states playing clips, trigger transitions and exits at a clip's end.
//
// File format ("<path>.json" under assets/Resources, or inline in an Animator's "controller" field):
//   {
//     "name": "Panel",                     // optional; default: the last segment of the resource path
//     "defaultState": "Idle",              // optional; default: the first state
//     "states": [
//       { "name": "Idle", "clip": "Anim/Hand/Idle" },          // clip by resource path
//       { "name": "Catch", "clip": { ...clip JSON... }, "speed": 1.5 },  // or inline (AnimationClip.h)
//       { "name": "Empty" }                                    // a state without a clip (length 0)
//     ],
//     "transitions": [ { "from": "any", "trigger": "Panel@Close", "to": "Close" } ],
//     "exits": [ { "from": "Catch", "to": "Idle", "exitTime": 1.0 } ]   // exitTime: normalized, default 1
//   }
// Transitions are tried in file order; "any" matches every state (also the target state itself, which
// then restarts). A state's clip that cannot be loaded is an error line; the state stays, without clip.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/anim/AnimationClip.h"
#include "platform/core/Resources.h"

namespace eng {

struct AnimatorState {
    std::string name;
    std::string clipPath;                 ///< "" for an inline clip or none
    std::shared_ptr<AnimationClip> clip;  ///< may be null: the state then has length 0
    float speed = 1.0f;                   ///< multiplies the animator's speed; negative counts as 0
};

/// Fires when `trigger` is set while the current state is `from` (or any state, with from "any").
struct AnimatorTransition {
    std::string from;
    std::string trigger;
    std::string to;
};

/// Leaves `from` for `to` once the state's time reaches exitTime × clip length (first pass of a loop).
struct AnimatorExit {
    std::string from;
    std::string to;
    float exitTime = 1.0f;
};

/// A state machine asset shared by every animator that uses it; per-animator play state lives in the
/// Animator. Changing the lists while animators run is allowed between frames.
class AnimatorController : public Asset {
public:
    std::string name;
    std::string defaultState;
    std::vector<AnimatorState> states;
    std::vector<AnimatorTransition> transitions;
    std::vector<AnimatorExit> exits;

    static constexpr const char* kAnyState = "any";

    /// nullptr when there is no state of that name.
    const AnimatorState* FindState(const std::string& stateName) const;
    int FindStateIndex(const std::string& stateName) const;  ///< -1 when absent
    /// The first exit leaving `stateName`, or nullptr.
    const AnimatorExit* FindExit(const std::string& stateName) const;
    bool HasTrigger(const std::string& trigger) const;

    /// The clip of that name used by some state, or nullptr.
    std::shared_ptr<AnimationClip> FindClip(const std::string& clipName) const;
    /// Every distinct clip the states use, in state order.
    std::vector<std::shared_ptr<AnimationClip>> animationClips() const;

    /// Builds a controller from JSON; clip paths are loaded through Resources. nullptr and `error` on
    /// malformed input (a missing clip is not malformed: it is logged and the state kept without clip).
    /// `source` names the file or object for log lines.
    static std::shared_ptr<AnimatorController> FromJson(const nlohmann::json& json, const std::string& defaultName,
                                                        const std::string& source, std::string& error);
    /// Loads (and caches) the controller at a resource path; nullptr when absent (no log) or malformed
    /// (an error line naming the file).
    static std::shared_ptr<AnimatorController> Load(const std::string& path);
};

}  // namespace eng
