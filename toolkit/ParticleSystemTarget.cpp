// The particle attractor.
#include "toolkit/ParticleSystemTarget.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Serialization.h"

using namespace eng;

// Each Update copies the live particles into a buffer, moves every copy toward one shared goal
// point and hands the buffer back to the particle system. The goal is computed once per frame, in
// whichever space the effect simulates. Awake has to find the particle system first, since Update
// does nothing without it.
MR_REGISTER_COMPONENT(ParticleSystemTarget);

void ParticleSystemTarget::Awake() { currentParticleSystem = GetComponent<ParticleSystem>(); }

void ParticleSystemTarget::Deserialize(const nlohmann::json& fields, LoadContext& ctx) {
    ReadField(fields, "Speed", Speed, &ctx);
    ReadField(fields, "SpeedSmoothness", SpeedSmoothness, &ctx);
    ctx.ReadRef(fields, "Target", Target);
}

Vector3 ParticleSystemTarget::ConvertToTargetPosition() const {
    Transform* self = transform();
    if (!Target) return self->position();
    Vector3 p = Target->position();
    if (currentParticleSystem && currentParticleSystem->main().simulationSpace == ParticleSimulationSpace::Local)
        p = self->worldToLocalMatrix().MultiplyPoint3x4(p);
    // The scale is applied on both paths, so even a world-space goal is multiplied by this
    // object's lossy scale.
    return Vector3::Scale(p, self->lossyScale());
}

void ParticleSystemTarget::Update() {
    if (!Target || !currentParticleSystem || !currentParticleSystem->IsAlive(true)) return;
    ParticleSystem* ps = currentParticleSystem.Get();
    pps.assign(static_cast<std::size_t>(ps->particleCount()), Particle{});
    ps->GetParticles(pps.data(), static_cast<int>(pps.size()));
    const Vector3 to = ConvertToTargetPosition();
    for (Particle& p : pps) {
        const float age = p.startLifetime - p.remainingLifetime;
        // Negative ages are cut to 0 because a fractional power of a negative number is NaN.
        const float f = std::pow(std::max(age, 0.0f), SpeedSmoothness);
        p.position = Vector3::Lerp(p.position, to, Mathf::Clamp01(f * Speed));
    }
    ps->SetParticles(pps);
}
