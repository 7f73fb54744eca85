// Particle systems: emission, shapes, gravity and over-lifetime modules, simulated headless each frame.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/core/GameObject.h"
#include "platform/core/Math.h"

namespace eng {

/// A constant (min == max) or a uniform draw between two values.
struct ParticleRange {
    float min = 0.0f;
    float max = 0.0f;
    ParticleRange() = default;
    ParticleRange(float constant) : min(constant), max(constant) {}
    ParticleRange(float lo, float hi) : min(lo), max(hi) {}
    bool IsConstant() const { return min == max; }
};

/// A constant colour or a uniform blend between two.
struct ParticleColorRange {
    Color min = Color::White();
    Color max = Color::White();
    ParticleColorRange() = default;
    ParticleColorRange(Color constant) : min(constant), max(constant) {}
    ParticleColorRange(Color a, Color b) : min(a), max(b) {}
};

/// A colour gradient over 0..1 (normalized age); linear between keys, held before the first and after the
/// last. No keys means white.
struct ParticleGradient {
    struct Key { float time; Color color; };
    std::vector<Key> keys;  ///< sorted by time
    Color Evaluate(float t) const;
};

/// A float curve over 0..1 (normalized age); linear between keys. No keys means 1.
struct ParticleCurve {
    struct Key { float time; float value; };
    std::vector<Key> keys;  ///< sorted by time
    float Evaluate(float t) const;
};

/// Where live particle positions are kept. Local: relative to the system's object (particles follow it);
/// World: in world space (they stay behind when it moves); Custom: relative to another transform
/// (`customSimulationSpace`; World when that is unset or gone).
enum class ParticleSimulationSpace { Local, World, Custom };

enum class ParticleShapeType { Sphere, Cone, Box };

/// One live particle. `size` and `color` are the particle's start values; the drawn values are
/// CurrentSize / CurrentColor (the over-lifetime modules applied). Positions and velocities are in the
/// simulation space (see SimulationToWorld).
struct Particle {
    Vector3 position;
    Vector3 velocity;
    float remainingLifetime = 0.0f;  ///< seconds left; a particle at or below 0 is removed at the next step
    float startLifetime = 0.0f;      ///< seconds it was born with
    float size = 1.0f;
    Color color = Color::White();
    bool operator==(const Particle&) const = default;
};

/// The main module: durations, start values, space and limits.
struct ParticleMainSettings {
    float duration = 5.0f;  ///< seconds of one emission cycle; at least 0.05
    bool looping = true;
    bool playOnAwake = true;  ///< plays whenever the component becomes enabled while stopped
    float startDelay = 0.0f;  ///< seconds between Play and the first emission
    ParticleRange startLifetime{5.0f};
    ParticleRange startSpeed{5.0f};
    ParticleRange startSize{1.0f};
    ParticleColorRange startColor;
    float gravityModifier = 0.0f;  ///< times 9.81 m/s² toward world -y
    ParticleSimulationSpace simulationSpace = ParticleSimulationSpace::Local;
    Ref<Transform> customSimulationSpace;
    int maxParticles = 1000;
    bool useUnscaledTime = false;
    bool useAutoRandomSeed = true;  ///< a fresh seed from RandomSeam at every restart, else `randomSeed`
    std::uint32_t randomSeed = 0;
};

/// `count` particles when the cycle's time passes `time` (once per cycle of a looping system).
struct ParticleBurst {
    float time = 0.0f;
    int minCount = 0;
    int maxCount = 0;  ///< a uniform draw in [minCount, maxCount]
};

struct ParticleEmissionSettings {
    bool enabled = true;
    float rateOverTime = 10.0f;  ///< particles per second while emitting
    std::vector<ParticleBurst> bursts;
};

/// Where particles start and which way they go, in the system's local space (then the simulation's).
/// Sphere: inside a ball of `radius`, moving outward. Cone: from a disc of `radius` in the local XY plane,
/// moving along +z, spread up to `angle` degrees at the rim. Box: inside a box of `boxSize`, moving
/// along +z. `position` and `rotation` (Euler degrees) place the shape on the object. Disabled: from the
/// origin along +z.
struct ParticleShapeSettings {
    bool enabled = true;
    ParticleShapeType type = ParticleShapeType::Cone;
    float radius = 1.0f;
    float angle = 25.0f;
    Vector3 boxSize{1, 1, 1};
    Vector3 position;
    Vector3 rotation;
};

struct ParticleColorOverLifetime {
    bool enabled = false;
    ParticleGradient color;  ///< multiplies the start colour
};

struct ParticleSizeOverLifetime {
    bool enabled = false;
    ParticleCurve size;  ///< multiplies the start size
};

enum class ParticleStopBehavior { StopEmitting, StopEmittingAndClear };

/// Scene/template fields (every one optional; defaults as in the settings structs):
///   { "type": "ParticleSystem",
///     "duration": 1.0, "looping": false, "playOnAwake": true, "startDelay": 0,
///     "startLifetime": 1.2 | [0.8, 1.5],  "startSpeed": 4 | [2, 6],  "startSize": 0.2 | [0.1, 0.3],
///     "startColor": "#FFD040" | [1, 0.8, 0.2, 1] | { "min": "#FF0000", "max": "#FFFF00" },
///     "gravityModifier": 1.0, "simulationSpace": "Local" | "World" | "Custom",
///     "customSimulationSpace": { "ref": "../Anchor" }, "maxParticles": 200, "useUnscaledTime": false,
///     "useAutoRandomSeed": true, "randomSeed": 7, "enabled": true,
///     "emission": { "enabled": true, "rateOverTime": 0, "bursts": [ { "time": 0, "count": 30 | [20, 40] } ] },
///     "shape": { "enabled": true, "type": "Sphere" | "Cone" | "Box", "radius": 0.5, "angle": 25,
///                "box": [1, 1, 1], "position": [0, 0, 0], "rotation": [-90, 0, 0] },
///     "colorOverLifetime": [ { "t": 0, "color": "#FFFFFF" }, { "t": 1, "color": [1, 1, 1, 0] } ],
///     "sizeOverLifetime": [ { "t": 0, "v": 1 }, { "t": 1, "v": 0 } ] }
/// A malformed field is reported through the load context (an error naming the file and object, as every
/// field reader does); the field keeps its default.
///
/// States: stopped, playing, paused. Playing emits while the cycle's time is below `duration` (always
/// when looping); a non-looping system that has finished emitting stays playing until its last particle
/// dies, then stops by itself. Stopped and playing systems simulate their live particles every step;
/// paused ones are frozen. Stepping happens in Update (so only while enabled and active), by
/// Time::deltaTime or the unscaled delta. Disabling the component or its object stops and clears it.
/// Child systems are those on descendant objects active in the hierarchy.
class ParticleSystem : public Component {
public:
    ParticleSystem() = default;
    const char* TypeName() const override { return "ParticleSystem"; }
    void Deserialize(const nlohmann::json& fields, LoadContext& ctx) override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

    ParticleMainSettings& main() { return mMain; }
    const ParticleMainSettings& main() const { return mMain; }
    ParticleEmissionSettings& emission() { return mEmission; }
    const ParticleEmissionSettings& emission() const { return mEmission; }
    ParticleShapeSettings& shape() { return mShape; }
    const ParticleShapeSettings& shape() const { return mShape; }
    ParticleColorOverLifetime& colorOverLifetime() { return mColorOverLifetime; }
    const ParticleColorOverLifetime& colorOverLifetime() const { return mColorOverLifetime; }
    ParticleSizeOverLifetime& sizeOverLifetime() { return mSizeOverLifetime; }
    const ParticleSizeOverLifetime& sizeOverLifetime() const { return mSizeOverLifetime; }

    /// From stopped: restarts the cycle (time -startDelay, bursts re-armed, a new seed); live particles
    /// are kept. From paused: resumes. While playing: nothing.
    void Play(bool withChildren = true);
    /// Ends emission. StopEmitting lets live particles finish their lives; StopEmittingAndClear removes them.
    void Stop(bool withChildren = true, ParticleStopBehavior behavior = ParticleStopBehavior::StopEmitting);
    /// Freezes emission and particles until Play.
    void Pause(bool withChildren = true);
    /// Removes every live particle; the state does not change.
    void Clear(bool withChildren = true);
    /// Fast-forwards by `seconds` (in steps of at most 1/60 s) and leaves the system paused. With
    /// `restart` it first clears and starts over from the beginning of the cycle.
    void Simulate(float seconds, bool withChildren = true, bool restart = true);
    /// True while this system (and with `withChildren`, any child system) has live particles or will
    /// still emit: a paused system with emission left is alive, a stopped one only through its particles.
    bool IsAlive(bool withChildren = true) const;

    bool isPlaying() const { return mState == State::Playing; }
    bool isStopped() const { return mState == State::Stopped; }
    bool isPaused() const { return mState == State::Paused; }
    /// Playing and not yet through the emission of the (last) cycle.
    bool isEmitting() const;
    int particleCount() const { return static_cast<int>(mParticles.size()); }
    /// Seconds into the current cycle (negative during the start delay).
    float time() const;

    /// Copies the live particles into `out` (resized to particleCount); returns the count.
    int GetParticles(std::vector<Particle>& out) const;
    /// Copies up to `capacity` live particles; returns how many were copied.
    int GetParticles(Particle* out, int capacity) const;
    /// Replaces the live particles with `particles` (at most maxParticles are kept).
    void SetParticles(const std::vector<Particle>& particles);
    void SetParticles(const Particle* particles, int count);
    /// Read-only view of the live particles (drawing).
    const std::vector<Particle>& particles() const { return mParticles; }

    /// Size and colour to draw a particle with: start values times the over-lifetime modules.
    float CurrentSize(const Particle& p) const;
    Color CurrentColor(const Particle& p) const;
    /// Maps simulation-space positions to world space (identity for World).
    Matrix4x4 SimulationToWorld() const;
    /// The effective space (Custom without a live transform counts as World).
    ParticleSimulationSpace EffectiveSimulationSpace() const;

    /// One simulation step of `deltaSeconds`, as Update does with the frame's delta (paused: nothing).
    void Advance(float deltaSeconds);

private:
    enum class State { Stopped, Playing, Paused };
    template <typename Fn> void ForEachSystem(bool withChildren, Fn fn);
    void Restart();
    void Step(double dt);
    void Emit(int count, double emitTime, double stepEnd, const Matrix4x4& toSim, const Quaternion& toSimRot);
    void ReadFields(const nlohmann::json& fields, LoadContext& ctx);
    float Draw(const ParticleRange& r);
    float Draw01();
    Matrix4x4 LocalToSimulation() const;
    Vector3 GravityInSimulation() const;

    ParticleMainSettings mMain;
    ParticleEmissionSettings mEmission;
    ParticleShapeSettings mShape;
    ParticleColorOverLifetime mColorOverLifetime;
    ParticleSizeOverLifetime mSizeOverLifetime;

    State mState = State::Stopped;
    bool mResumeRestarts = false;  // paused from stopped: Play starts over
    double mTime = 0.0;            // seconds into the cycle timeline (cycles laid end to end)
    bool mFirstStep = true;        // the next step includes the cycle's time 0 itself
    double mRateCarry = 0.0;       // fractional particles owed by the rate
    std::vector<Particle> mParticles;
    std::mt19937 mRng{0u};
};

}  // namespace eng
