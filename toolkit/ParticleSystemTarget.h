// Pulls the live particles of an effect toward a target object, harder as each particle ages.
#pragma once

#include <vector>

#include "platform/core/GameObject.h"
#include "platform/core/Math.h"
#include "platform/particles/ParticleSystem.h"

/// Every frame while enabled, when `Target` is alive and the effect on this object is alive: each particle
/// moves to lerp(position, T, clamp01(age ^ SpeedSmoothness * Speed)), age = start lifetime - remaining
/// lifetime in seconds and T = ConvertToTargetPosition(). So with Speed 1 and SpeedSmoothness 1 a particle
/// 0.25 s old moves a quarter of the way that frame, and from 1 s of age on it sits on the target.
/// Fields in files: "Speed" (1), "SpeedSmoothness" (1), "Target" ({ "ref": ... }).
class ParticleSystemTarget : public eng::Component {
public:
    const char* TypeName() const override { return "ParticleSystemTarget"; }
    void Awake() override;
    void Update() override;
    void Deserialize(const nlohmann::json& fields, eng::LoadContext& ctx) override;

    /// Multiplier of the per-frame pull.
    float Speed = 1.0f;
    /// Exponent applied to a particle's age.
    float SpeedSmoothness = 1.0f;
    /// Where the particles go; set in the scene or by code.
    eng::Ref<eng::Transform> Target;
    /// The effect on the same object, taken on creation.
    eng::Ref<eng::ParticleSystem> currentParticleSystem;
    /// The live particles, read afresh every frame.
    std::vector<eng::Particle> pps;

    /// The target's world position in the effect's simulation space (this object's local space for a
    /// local-space effect, else world space), multiplied component-wise by this object's lossy scale.
    /// This object's position when there is no live target.
    eng::Vector3 ConvertToTargetPosition() const;
};
