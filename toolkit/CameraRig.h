// The camera rig: a virtual camera that owns its object's pose and a Perlin-noise stage that shakes it.
#pragma once

#include "platform/core/GameObject.h"
#include "platform/core/Math.h"

class CameraNoise;

/// Put on the camera's object (or on the object that carries it). Each LateUpdate it hands its transform
/// to the noise stage on the same object, which adds its offset on top of wherever other code has put
/// the object. Without a noise stage it does nothing.
class VirtualCamera : public eng::Component {
public:
    const char* TypeName() const override { return "VirtualCamera"; }
    /// Higher wins when several virtual cameras compete (kept for content; one camera per rig here).
    int priority = 10;

    /// The noise stage on the same object, or nullptr.
    CameraNoise* Noise() const;

    void LateUpdate() override;
    void OnDisable() override;
    /// Fields: "priority".
    void Deserialize(const nlohmann::json& fields, eng::LoadContext& ctx) override;
};

/// Smooth random shake from Perlin noise. Per axis, offset = amplitude × amplitudeGain × noise(phase),
/// where the phase runs at frequency × frequencyGain cycles per second of game time (changing the gain
/// changes the speed without a jump). Position offsets are local units, rotation offsets degrees. With
/// amplitudeGain 0 the object is back at the pose it would have without noise. Deterministic: the noise
/// depends only on the phase and `seed`.
class CameraNoise : public eng::Component {
public:
    const char* TypeName() const override { return "CameraNoise"; }

    float amplitudeGain = 1.0f;
    float frequencyGain = 1.0f;
    eng::Vector3 positionAmplitude{0.0f, 0.0f, 0.0f};
    eng::Vector3 rotationAmplitude{1.0f, 1.0f, 1.0f};
    /// Cycles per second at gain 1.
    float frequency = 1.0f;
    int seed = 0;

    /// Advances the phase by `deltaTime` and moves `target` from its last offset to the new one.
    void Apply(eng::Transform& target, float deltaTime);
    /// Takes the current offset off `target` (the rig stops shaking it).
    void Remove(eng::Transform& target);
    eng::Vector3 positionOffset() const { return mPosOffset; }
    eng::Vector3 rotationOffset() const { return mRotOffset; }

    /// Improved Perlin noise in 3D, in about [-1, 1]; 0 at every lattice point.
    static float Perlin(float x, float y, float z);

    /// Fields: "amplitudeGain", "frequencyGain", "positionAmplitude", "rotationAmplitude", "frequency", "seed".
    void Deserialize(const nlohmann::json& fields, eng::LoadContext& ctx) override;

private:
    double mPhase = 0.0;
    eng::Vector3 mPosOffset{};
    eng::Vector3 mRotOffset{};
};
