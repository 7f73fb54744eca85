// Animation clips: key-framed tracks of transforms, colour and the active flag, plus timed events.
//
// File format ("<path>.json" under assets/Resources, loaded with AnimationClip::Load or
// Resources::Load<AnimationClip>):
//   {
//     "name": "Panel@Close",          // optional; default: the last segment of the resource path
//     "length": 0.5,                  // seconds, optional; default: the time of the last key
//     "wrapMode": "once" | "loop",    // optional; default "once"
//     "tracks": [
//       { "path": "",                 // child path relative to the animated object ("" = itself, "a/b")
//         "property": "localPosition",// localPosition | localRotation (Euler degrees) | localScale |
//                                     // color | active, or one channel: "localPosition.y", "localScale.x",
//                                     // "localRotation.z", "color.a" (channels x y z / r g b a)
//         "keys": [ { "t": 0, "v": [0, 0, 0] }, { "t": 0.5, "v": [0, 1, 0] } ] }
//     ],                              // "v": 3 numbers for vectors, [r,g,b(,a)] or "#RRGGBB(AA)" for
//                                     // colour, a number for one channel, true/false for active
//     "events": [ { "time": 0.5, "functionName": "DoCallBackEvent", "stringParameter": "Close" } ]
//   }
// Values between keys are interpolated linearly (Euler angles component by component); the active flag
// steps (the last key at or before the time wins). Before the first key a track holds the first value,
// after the last key the last value.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/core/Math.h"
#include "platform/core/Resources.h"

namespace eng {

class GameObject;
class Transform;
class AnimationClip;

/// Where each track of one clip finds its target under one root object. Kept by an animator from step to
/// step and resolved again only after objects were renamed, re-parented, made or destroyed, or the clip got
/// tracks (see detail::gStructureEpoch).
struct AnimationBindings {
    std::uint64_t tracksId = 0;  ///< AnimationClip::tracksId() they were found for
    const GameObject* root = nullptr;
    std::uint64_t structure = 0;
    std::vector<Transform*> targets;  ///< per track; null where the path finds nothing
    /// Per track: the last Euler angles a whole-rotation track turned into a rotation, and that rotation
    /// as the transform stores it (normalised once more, as SetLocalRotation does).
    struct Turn {
        bool valid = false;
        float euler[3] = {0, 0, 0};
        Quaternion stored;
    };
    std::vector<Turn> turns;
};

/// A call by name at a point of a clip: delivered to every component of the animated object that
/// registered a handler for `functionName` (Component::RegisterMessage), with `stringParameter`.
struct AnimationEvent {
    float time = 0.0f;  ///< seconds from the clip's start; negative times count as 0
    std::string functionName;
    std::string stringParameter;
    bool operator==(const AnimationEvent&) const = default;
};

enum class WrapMode { Once, Loop };

/// What a track drives on its target.
enum class AnimatedProperty { LocalPosition, LocalRotation, LocalScale, Color, Active };

struct AnimationKey {
    float time = 0.0f;
    float value[4] = {0, 0, 0, 0};  ///< x y z (w) / r g b a; one channel or the flag (0/1) in value[0]
};

/// One animated property of one object under the animated root.
struct AnimationTrack {
    std::string path;  ///< "" = the animated object itself
    AnimatedProperty property = AnimatedProperty::LocalPosition;
    int channel = -1;  ///< -1: the whole value; 0..3: only that channel (x y z / r g b a)
    std::vector<AnimationKey> keys;  ///< sorted by time

    /// The interpolated (or stepped) value at `time` seconds; all zero when the track has no keys.
    void Sample(float time, float out[4]) const;
    /// How many values a key holds: 1 for a channel or the flag, 3 for vectors, 4 for colour.
    int Width() const;
};

/// An animation asset. Clips are shared: every animator whose controller uses a clip sees the same
/// object, so events added or replaced at run time take effect for all of them at their next step.
class AnimationClip : public Asset {
public:
    const std::string& name() const { return mName; }
    void SetName(const std::string& name) { mName = name; }
    /// Seconds.
    float length() const { return mLength; }
    void SetLength(float seconds) { mLength = seconds < 0.0f ? 0.0f : seconds; }
    WrapMode wrapMode() const { return mWrapMode; }
    void SetWrapMode(WrapMode mode) { mWrapMode = mode; }
    bool isLooping() const { return mWrapMode == WrapMode::Loop; }

    const std::vector<AnimationTrack>& tracks() const { return mTracks; }
    /// Adds a track (its keys are sorted by time here). The length is not changed: set it too.
    void AddTrack(AnimationTrack track);
    /// Unique among all clips of the process and renewed by AddTrack (bindings check it).
    std::uint64_t tracksId() const { return mTracksId; }
    /// Whether sampling may run components' code: colour tracks call colour setters, active tracks
    /// activation hooks. Transform writes run none.
    bool runsOutsideCode() const { return mRunsOutsideCode; }

    /// The events in the order they were set or added (not sorted by time).
    const std::vector<AnimationEvent>& events() const { return mEvents; }
    /// Replaces the whole list; a clip playing right now uses the new list from its next step on.
    void SetEvents(std::vector<AnimationEvent> events);
    void AddEvent(AnimationEvent event);
    /// Bumped on every change of the event list.
    std::uint64_t eventsVersion() const { return mEventsVersion; }

    /// Applies every track at `time` seconds (clamped to 0..length) to `root` and its descendants.
    /// Tracks whose path finds no object are skipped. Colour goes through IColorTarget components.
    void SampleAnimation(GameObject* root, float time) const;
    /// The same, finding targets through `bindings` (filled or renewed here as needed).
    void SampleAnimation(GameObject* root, float time, AnimationBindings& bindings) const;

    /// Builds a clip from file JSON. On malformed input returns nullptr and sets `error` to what is
    /// wrong (naming the field); `defaultName` is used when the JSON has no "name".
    static std::shared_ptr<AnimationClip> FromJson(const nlohmann::json& json, const std::string& defaultName,
                                                   std::string& error);
    /// Loads (and caches) the clip at a resource path; nullptr when absent (no log) or malformed (an
    /// error line naming the file).
    static std::shared_ptr<AnimationClip> Load(const std::string& path);

private:
    static std::uint64_t NextTracksId() {
        static std::uint64_t next = 0;
        return ++next;
    }
    std::string mName;
    float mLength = 0.0f;
    WrapMode mWrapMode = WrapMode::Once;
    std::vector<AnimationTrack> mTracks;
    // Per track: every time samples to the same values (one key, or keys that all hold one value that
    // interpolation gives back to the bit), kept here so the sampling reads them directly.
    struct HeldTrack {
        bool held = false;
        float value[4] = {0, 0, 0, 0};
    };
    std::vector<HeldTrack> mHeldTracks;
    std::uint64_t mTracksId = NextTracksId();
    bool mRunsOutsideCode = false;
    std::vector<AnimationEvent> mEvents;
    std::uint64_t mEventsVersion = 0;
};

/// Registers the loaders of AnimationClip and AnimatorController with Resources. Idempotent; the
/// animation library calls it itself before its first load, so game code rarely needs it.
void RegisterAnimationLoaders();

namespace detail {
/// The last '/'-separated segment of a resource path ("Anim/Panel@Close" -> "Panel@Close").
std::string LastPathSegment(const std::string& path);
/// Reads "<path>.json" under the resources folder (or an in-memory text asset of that path).
/// Returns false with no log when there is neither; `file` names where it came from, for error lines.
bool ReadResourceJson(const std::string& path, nlohmann::json& out, std::string& file, std::string& error);
}  // namespace detail

}  // namespace eng
