// The 3D sound player: positional effects, each on its own short-lived scene object.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/audio/AudioSource.h"
#include "platform/core/GameObject.h"
#include "platform/core/Math.h"

/// A behaviour on the application object; everything but the per-frame scratch list is static.
///
/// Each PlayEffect creates an empty object at the root of the active scene, at the given world position (or
/// at that position taken into the listener object's local frame, once SetAudioListener has named one),
/// with a fully positional source (logarithmic rolloff from minDistance, default maximum distance). The
/// object lives while the effect plays: the per-frame step destroys it after the sound ends, and an object
/// that went with its scene is simply unregistered. Stopping an effect destroys its object at once. Ids are
/// counted apart from Sound2D's and also start at 1. Main thread only.
class Sound3D : public eng::Component {
public:
    const char* TypeName() const override { return "Sound3D"; }

    static eng::Ref<Sound3D> _instance;
    /// The frame in which positions are given; none means world positions.
    static eng::Ref<eng::GameObject> _listener;
    static std::map<std::int32_t, eng::Ref<eng::AudioSource>> sAudioEffectSources;
    static std::int32_t sAutomaticId;

    std::vector<std::int32_t> mWaitRemoveList;

    static void SetAudioListener(eng::GameObject* obj);

    /// minDistance 5, no loop, no delay, volume 1.
    static std::int32_t PlayEffect(eng::Vector3 pos, const std::string& clipResName);
    static std::int32_t PlayEffect(eng::Vector3 pos, const std::string& clipResName, float minDistance);
    static std::int32_t PlayEffect(eng::Vector3 pos, const std::string& clipResName, float minDistance, float delay);
    /// Returns the new id. The source starts with the effect mute flag (Sound2D::IsSoundEffectMute) and keeps
    /// it: later changes of the flag do not reach effects already playing.
    static std::int32_t PlayEffect(eng::Vector3 pos, const std::string& clipResName, float minDistance, bool isLoop,
                                   float delay, float volume);

    static eng::AudioSource* QueryEffect(std::int32_t id);
    static bool IsEffectPlaying(std::int32_t id);
    static float GetEffectTime(std::int32_t id);
    static void StopEffect(std::int32_t id);
    static void StopAllEffect();

    /// Back to the state of a fresh process (tests).
    static void ResetState();

    void Awake() override;
    void Update() override;
};
