// Particle systems: the state machine, emission and the headless simulation step.
#include "platform/particles/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/core/Serialization.h"
#include "platform/core/Time.h"

namespace eng {

// Simulates particles under a state machine of stopped, playing and paused. JSON fields fill the
// settings, and Update passes the frame time through Advance to Step, where the work happens. Step
// ages and moves the living particles, then, only while playing, finds the bursts and rate-driven
// particles that fall due in the elapsed time window and has Emit create them. Positions and
// velocities are kept in simulation space, so emitter pose and gravity are converted into it
// first. Random values come from a per-system generator seeded in Restart, which makes the order
// of draws part of the result for a fixed seed.
MR_REGISTER_COMPONENT(ParticleSystem)

namespace {
constexpr float kGravity = 9.81f;
// Lower bound for the cycle length; it keeps the divisions and the fmod by duration away from
// zero.
constexpr float kMinDuration = 0.05f;
// Step boundaries are sums of float frame times; the tolerance keeps a burst authored at 0.5 s in the
// frame that reaches 0.5 s. Windows stay half-open, so nothing fires twice.
constexpr double kEps = 1e-5;
// Caps the loop cycles checked per burst in one step, so a huge frame time with a short duration
// can't stall the frame.
constexpr int kMaxCyclesPerStep = 1000;
constexpr double kSimulateStep = 1.0 / 60.0;

// Index of the first key later than t. The keys must be sorted by time.
template <typename Key>
std::size_t UpperKey(const std::vector<Key>& keys, float t) {
    return static_cast<std::size_t>(
        std::upper_bound(keys.begin(), keys.end(), t, [](float v, const Key& k) { return v < k.time; }) - keys.begin());
}
}  // namespace

// ---------------------------------------------------------------- curves

Color ParticleGradient::Evaluate(float t) const {
    if (keys.empty()) return Color::White();
    if (t <= keys.front().time) return keys.front().color;
    if (t >= keys.back().time) return keys.back().color;
    // Here t lies strictly between the first and last key, so both neighbours exist, and a.time <=
    // t < b.time rules out a zero divisor even when keys share a time.
    std::size_t hi = UpperKey(keys, t);
    const Key& a = keys[hi - 1];
    const Key& b = keys[hi];
    return Color::Lerp(a.color, b.color, (t - a.time) / (b.time - a.time));
}

// Interpolates like the gradient, but an empty curve gives 1, which leaves a multiplied size
// unchanged. Keys (0, 1) and (1, 0) at t = 0.25 give 0.75.
float ParticleCurve::Evaluate(float t) const {
    if (keys.empty()) return 1.0f;
    if (t <= keys.front().time) return keys.front().value;
    if (t >= keys.back().time) return keys.back().value;
    std::size_t hi = UpperKey(keys, t);
    const Key& a = keys[hi - 1];
    const Key& b = keys[hi];
    return a.value + (b.value - a.value) * (t - a.time) / (b.time - a.time);
}

// ---------------------------------------------------------------- fields

namespace {

// Accepts three notations and puts the two ends in order, so [5, 2] becomes 2 to 5. An absent or
// malformed key returns false and leaves `out` unchanged; only the malformed one is reported.
bool ReadRange(const nlohmann::json& f, const char* key, ParticleRange& out, LoadContext& ctx) {
    auto it = f.find(key);
    if (it == f.end()) return false;
    const nlohmann::json& v = *it;
    if (v.is_number()) {
        out = ParticleRange(v.get<float>());
        return true;
    }
    if (v.is_array() && v.size() == 2 && v[0].is_number() && v[1].is_number()) {
        out = ParticleRange(std::min(v[0].get<float>(), v[1].get<float>()), std::max(v[0].get<float>(), v[1].get<float>()));
        return true;
    }
    if (v.is_object() && v.contains("min") && v.contains("max") && v["min"].is_number() && v["max"].is_number()) {
        out = ParticleRange(std::min(v["min"].get<float>(), v["max"].get<float>()),
                            std::max(v["min"].get<float>(), v["max"].get<float>()));
        return true;
    }
    ctx.Error(std::string("ParticleSystem: '") + key + "' must be a number, [min, max] or {\"min\", \"max\"}");
    return false;
}

// Parses into a temporary list and replaces `out` only when every key is good, so one bad key
// keeps the old list as a whole. The caller's readValue fills the value part; the time is handled
// here.
template <typename Key, typename ReadValue>
bool ReadKeys(const nlohmann::json& f, const char* key, std::vector<Key>& out, LoadContext& ctx, ReadValue readValue) {
    auto it = f.find(key);
    if (it == f.end()) return false;
    if (!it->is_array() || it->empty()) {
        ctx.Error(std::string("ParticleSystem: '") + key + "' must be a non-empty array of keys");
        return false;
    }
    std::vector<Key> keys;
    for (const auto& k : *it) {
        Key parsed{};
        if (!k.is_object() || !k.contains("t") || !k["t"].is_number() || !readValue(k, parsed)) {
            ctx.Error(std::string("ParticleSystem: '") + key + "' has a malformed key: " + k.dump());
            return false;
        }
        parsed.time = Mathf::Clamp01(k["t"].get<float>());
        keys.push_back(parsed);
    }
    // Evaluate depends on this order. The sort is stable so that keys with the same time keep
    // their authored order, which gives a hard step between them.
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.time < b.time; });
    out = std::move(keys);
    return true;
}

bool ParseShapeType(const std::string& s, ParticleShapeType& out) {
    if (s == "Sphere" || s == "sphere") out = ParticleShapeType::Sphere;
    else if (s == "Cone" || s == "cone") out = ParticleShapeType::Cone;
    else if (s == "Box" || s == "box") out = ParticleShapeType::Box;
    else return false;
    return true;
}

}  // namespace

void ParticleSystem::Deserialize(const nlohmann::json& fields, LoadContext& ctx) { ReadFields(fields, ctx); }

// Overwrites only the settings present in the JSON, apart from clamping; the others keep their
// current values. Errors go to ctx and reading goes on with the next field.
void ParticleSystem::ReadFields(const nlohmann::json& f, LoadContext& ctx) {
    ParticleMainSettings& m = mMain;
    bool on = enabled();
    if (ReadField(f, "enabled", on, &ctx)) SetEnabled(on);
    ReadField(f, "duration", m.duration, &ctx);
    m.duration = std::max(kMinDuration, m.duration);
    ReadField(f, "looping", m.looping, &ctx);
    ReadField(f, "playOnAwake", m.playOnAwake, &ctx);
    ReadField(f, "startDelay", m.startDelay, &ctx);
    m.startDelay = std::max(0.0f, m.startDelay);
    ReadRange(f, "startLifetime", m.startLifetime, ctx);
    ReadRange(f, "startSpeed", m.startSpeed, ctx);
    ReadRange(f, "startSize", m.startSize, ctx);
    if (auto it = f.find("startColor"); it != f.end()) {
        if (it->is_object()) {
            Color a = m.startColor.min, b = m.startColor.max;
            if (!ReadField(*it, "min", a, &ctx) || !ReadField(*it, "max", b, &ctx))
                ctx.Error("ParticleSystem: 'startColor' as an object needs \"min\" and \"max\" colours");
            m.startColor = ParticleColorRange(a, b);
        } else {
            Color c;
            if (ReadField(f, "startColor", c, &ctx)) m.startColor = ParticleColorRange(c);
        }
    }
    ReadField(f, "gravityModifier", m.gravityModifier, &ctx);
    std::string space;
    if (ReadField(f, "simulationSpace", space, &ctx)) {
        if (space == "Local") m.simulationSpace = ParticleSimulationSpace::Local;
        else if (space == "World") m.simulationSpace = ParticleSimulationSpace::World;
        else if (space == "Custom") m.simulationSpace = ParticleSimulationSpace::Custom;
        else ctx.Error("ParticleSystem: 'simulationSpace' must be \"Local\", \"World\" or \"Custom\"");
    }
    ctx.ReadRef(f, "customSimulationSpace", m.customSimulationSpace);
    if (ReadField(f, "maxParticles", m.maxParticles, &ctx) && m.maxParticles < 0) {
        ctx.Error("ParticleSystem: 'maxParticles' must be >= 0");
        m.maxParticles = 0;
    }
    ReadField(f, "useUnscaledTime", m.useUnscaledTime, &ctx);
    ReadField(f, "useAutoRandomSeed", m.useAutoRandomSeed, &ctx);
    if (auto it = f.find("randomSeed"); it != f.end()) {
        // The cast keeps the low 32 bits, so -1 becomes 4294967295.
        if (it->is_number_integer()) m.randomSeed = static_cast<std::uint32_t>(it->get<std::int64_t>());
        else ctx.Error("ParticleSystem: 'randomSeed' must be an integer");
    }

    if (auto it = f.find("emission"); it != f.end()) {
        const nlohmann::json& e = *it;
        if (!e.is_object()) {
            ctx.Error("ParticleSystem: 'emission' must be an object");
        } else {
            ReadField(e, "enabled", mEmission.enabled, &ctx);
            ReadField(e, "rateOverTime", mEmission.rateOverTime, &ctx);
            mEmission.rateOverTime = std::max(0.0f, mEmission.rateOverTime);
            if (auto b = e.find("bursts"); b != e.end()) {
                if (!b->is_array()) ctx.Error("ParticleSystem: 'emission.bursts' must be an array");
                else {
                    // The list is replaced, not extended. A malformed entry is reported and
                    // skipped while the others still load.
                    mEmission.bursts.clear();
                    for (const auto& bj : *b) {
                        ParticleBurst burst;
                        bool ok = bj.is_object() && bj.contains("count");
                        if (ok) {
                            ReadField(bj, "time", burst.time, &ctx);
                            const auto& c = bj["count"];
                            if (c.is_number_integer()) burst.minCount = burst.maxCount = c.get<int>();
                            else if (c.is_array() && c.size() == 2 && c[0].is_number_integer() && c[1].is_number_integer()) {
                                burst.minCount = std::min(c[0].get<int>(), c[1].get<int>());
                                burst.maxCount = std::max(c[0].get<int>(), c[1].get<int>());
                            } else ok = false;
                        }
                        if (!ok || burst.minCount < 0 || burst.time < 0) {
                            ctx.Error("ParticleSystem: malformed burst (want {\"time\": s >= 0, \"count\": n | [min, max]}): " +
                                      bj.dump());
                            continue;
                        }
                        mEmission.bursts.push_back(burst);
                    }
                }
            }
        }
    }

    if (auto it = f.find("shape"); it != f.end()) {
        const nlohmann::json& s = *it;
        if (!s.is_object()) {
            ctx.Error("ParticleSystem: 'shape' must be an object");
        } else {
            ReadField(s, "enabled", mShape.enabled, &ctx);
            std::string type;
            if (ReadField(s, "type", type, &ctx) && !ParseShapeType(type, mShape.type))
                ctx.Error("ParticleSystem: 'shape.type' must be \"Sphere\", \"Cone\" or \"Box\"");
            ReadField(s, "radius", mShape.radius, &ctx);
            mShape.radius = std::max(0.0f, mShape.radius);
            ReadField(s, "angle", mShape.angle, &ctx);
            mShape.angle = Mathf::Clamp(mShape.angle, 0.0f, 90.0f);
            ReadField(s, "box", mShape.boxSize, &ctx);
            ReadField(s, "position", mShape.position, &ctx);
            ReadField(s, "rotation", mShape.rotation, &ctx);
        }
    }

    // A key list that parsed switches the module on; a missing or rejected list leaves its enabled
    // flag as it was.
    if (ReadKeys(f, "colorOverLifetime", mColorOverLifetime.color.keys, ctx,
                 [&](const nlohmann::json& k, ParticleGradient::Key& out) {
                     return k.contains("color") && ReadField(k, "color", out.color, &ctx);
                 }))
        mColorOverLifetime.enabled = true;
    if (ReadKeys(f, "sizeOverLifetime", mSizeOverLifetime.size.keys, ctx,
                 [](const nlohmann::json& k, ParticleCurve::Key& out) {
                     if (!k.contains("v") || !k["v"].is_number()) return false;
                     out.value = k["v"].get<float>();
                     return true;
                 }))
        mSizeOverLifetime.enabled = true;
}

// ---------------------------------------------------------------- state

namespace {
// Collects depth first, an object's systems before those of its children. Skipping an inactive
// object also skips its whole subtree.
void CollectChildSystems(const Transform* t, std::vector<ParticleSystem*>& out) {
    for (Transform* ch : t->children()) {
        GameObject* go = ch->gameObject();
        if (!go || !go->Control()->ptr || !go->activeInHierarchy()) continue;
        for (ParticleSystem* ps : go->GetComponents<ParticleSystem>()) out.push_back(ps);
        CollectChildSystems(ch, out);
    }
}
}  // namespace

template <typename Fn>
void ParticleSystem::ForEachSystem(bool withChildren, Fn fn) {
    std::vector<ParticleSystem*> all{this};
    if (withChildren && gameObject()) CollectChildSystems(transform(), all);
    for (ParticleSystem* ps : all) fn(*ps);
}

void ParticleSystem::OnEnable() {
    if (mMain.playOnAwake && mState == State::Stopped) Play(false);
}

// Ends in Stopped, so a later enable starts over if playOnAwake is set.
void ParticleSystem::OnDisable() { Stop(false, ParticleStopBehavior::StopEmittingAndClear); }

// Starts a run from the beginning without removing live particles; Simulate clears them itself
// first. With a startDelay of 2 the clock begins at -2 and emission waits until it reaches 0.
void ParticleSystem::Restart() {
    mState = State::Playing;
    mResumeRestarts = false;
    mTime = -static_cast<double>(std::max(0.0f, mMain.startDelay));
    // Makes the first window include its lower edge, so a burst at time 0 isn't missed when there
    // is no delay.
    mFirstStep = true;
    mRateCarry = 0.0;
    mRng.seed(mMain.useAutoRandomSeed ? RandomSeam::NextSeed() : mMain.randomSeed);
}

// Resumes a paused run where it stood, restarts a stopped one and ignores one already playing.
// mResumeRestarts marks a pause that began while stopped: there is no run to resume, so it
// restarts.
void ParticleSystem::Play(bool withChildren) {
    ForEachSystem(withChildren, [](ParticleSystem& ps) {
        if (ps.mState == State::Playing) return;
        if (ps.mState == State::Paused && !ps.mResumeRestarts) {
            ps.mState = State::Playing;
            return;
        }
        ps.Restart();
    });
}

// Without clearing, live particles go on ageing in Step until they expire; just the emission ends.
void ParticleSystem::Stop(bool withChildren, ParticleStopBehavior behavior) {
    ForEachSystem(withChildren, [behavior](ParticleSystem& ps) {
        ps.mState = State::Stopped;
        ps.mResumeRestarts = false;
        if (behavior == ParticleStopBehavior::StopEmittingAndClear) ps.mParticles.clear();
    });
}

// The early return protects mResumeRestarts: a second Pause would otherwise set it to false and
// turn the pending restart into a resume.
void ParticleSystem::Pause(bool withChildren) {
    ForEachSystem(withChildren, [](ParticleSystem& ps) {
        if (ps.mState == State::Paused) return;
        ps.mResumeRestarts = ps.mState == State::Stopped;
        ps.mState = State::Paused;
    });
}

void ParticleSystem::Clear(bool withChildren) {
    ForEachSystem(withChildren, [](ParticleSystem& ps) { ps.mParticles.clear(); });
}

// Moves time forward in steps of at most 1/60 s and leaves a run that is still going paused, so
// Play continues from there. 0.04 s takes two full steps and one of about 0.0067 s.
void ParticleSystem::Simulate(float seconds, bool withChildren, bool restart) {
    ForEachSystem(withChildren, [seconds, restart](ParticleSystem& ps) {
        if (restart) {
            ps.mParticles.clear();
            ps.Restart();
        } else if (ps.mState == State::Paused) {
            // Step emits only in the Playing state, so the pause is lifted for the loop below. A
            // pause made while stopped goes back to Stopped, and its particles just age.
            ps.mState = ps.mResumeRestarts ? State::Stopped : State::Playing;
        }
        // At least one step, so that Simulate(0) still fires what is due at time 0.
        double left = std::max(0.0f, seconds);
        // The tolerance in the loop condition keeps a tiny rounding remainder from costing an
        // extra step.
        do {
            const double dt = std::min(left, kSimulateStep);
            ps.Step(dt);
            left -= dt;
        } while (left > 1e-9);
        if (ps.mState == State::Playing) {
            ps.mState = State::Paused;
            ps.mResumeRestarts = false;
        }
    });
}

// Also true during the start delay, when mTime is negative.
bool ParticleSystem::isEmitting() const {
    return mState == State::Playing && (mMain.looping || mTime < std::max(kMinDuration, mMain.duration));
}

// Alive means having particles or a run that hasn't reached its end; a pause made while stopped
// has no such run. Children are asked without their own children because the collected list
// already holds the deeper levels.
bool ParticleSystem::IsAlive(bool withChildren) const {
    const bool emissionLeft = (mState == State::Playing || (mState == State::Paused && !mResumeRestarts)) &&
                              (mMain.looping || mTime < std::max(kMinDuration, mMain.duration));
    if (!mParticles.empty() || emissionLeft) return true;
    if (!withChildren || !gameObject()) return false;
    std::vector<ParticleSystem*> children;
    CollectChildSystems(transform(), children);
    return std::any_of(children.begin(), children.end(), [](const ParticleSystem* ps) { return ps->IsAlive(false); });
}

// Position within the current cycle when looping: duration 2 and mTime 5 give 1. During the start
// delay the value is negative, and without looping it isn't wrapped.
float ParticleSystem::time() const {
    if (mTime < 0.0 || !mMain.looping) return static_cast<float>(mTime);
    return static_cast<float>(std::fmod(mTime, std::max(kMinDuration, mMain.duration)));
}

// ---------------------------------------------------------------- particles

int ParticleSystem::GetParticles(std::vector<Particle>& out) const {
    out = mParticles;
    return static_cast<int>(out.size());
}

int ParticleSystem::GetParticles(Particle* out, int capacity) const {
    if (!out || capacity <= 0) return 0;
    const int n = std::min(capacity, particleCount());
    std::copy(mParticles.begin(), mParticles.begin() + n, out);
    return n;
}

void ParticleSystem::SetParticles(const std::vector<Particle>& particles) {
    SetParticles(particles.data(), static_cast<int>(particles.size()));
}

// Replaces the particles, dropping those beyond maxParticles. A null pointer counts as an empty
// list.
void ParticleSystem::SetParticles(const Particle* particles, int count) {
    count = std::clamp(count, 0, std::max(0, mMain.maxParticles));
    if (!particles) count = 0;
    mParticles.assign(particles, particles + count);
}

// The fraction of life used runs from 0 at birth to 1 at death: startLifetime 4 with 1 left gives
// 0.75. A zero startLifetime takes the end of the curve rather than dividing by zero.
float ParticleSystem::CurrentSize(const Particle& p) const {
    if (!mSizeOverLifetime.enabled) return p.size;
    return p.size * mSizeOverLifetime.size.Evaluate(p.startLifetime > 0.0f ? 1.0f - p.remainingLifetime / p.startLifetime : 1.0f);
}

// Multiplies per channel, alpha included, so the gradient tints the start colour and can fade it.
Color ParticleSystem::CurrentColor(const Particle& p) const {
    if (!mColorOverLifetime.enabled) return p.color;
    const Color g =
        mColorOverLifetime.color.Evaluate(p.startLifetime > 0.0f ? 1.0f - p.remainingLifetime / p.startLifetime : 1.0f);
    return {p.color.r * g.r, p.color.g * g.g, p.color.b * g.b, p.color.a * g.a};
}

// Falls back to World once the custom transform is gone. The Custom branches below dereference it
// without a check of their own and depend on going through here.
ParticleSimulationSpace ParticleSystem::EffectiveSimulationSpace() const {
    if (mMain.simulationSpace == ParticleSimulationSpace::Custom && !mMain.customSimulationSpace.Alive())
        return ParticleSimulationSpace::World;
    return mMain.simulationSpace;
}

Matrix4x4 ParticleSystem::SimulationToWorld() const {
    switch (EffectiveSimulationSpace()) {
    case ParticleSimulationSpace::Local: return gameObject() ? transform()->localToWorldMatrix() : Matrix4x4::Identity();
    case ParticleSimulationSpace::Custom: return mMain.customSimulationSpace->localToWorldMatrix();
    case ParticleSimulationSpace::World: break;
    }
    return Matrix4x4::Identity();
}

// Maps positions from the emitter's local space into simulation space. For Custom the right-hand
// matrix applies first: local to world, then world to the custom transform.
Matrix4x4 ParticleSystem::LocalToSimulation() const {
    switch (EffectiveSimulationSpace()) {
    case ParticleSimulationSpace::Local: return Matrix4x4::Identity();
    case ParticleSimulationSpace::World: return transform()->localToWorldMatrix();
    case ParticleSimulationSpace::Custom:
        return mMain.customSimulationSpace->worldToLocalMatrix() * transform()->localToWorldMatrix();
    }
    return Matrix4x4::Identity();
}

// Gravity points down world Y whatever the simulation space, so it is turned into that space. A
// gravityModifier of 2 gives an acceleration of 19.62.
Vector3 ParticleSystem::GravityInSimulation() const {
    const Vector3 g{0.0f, -kGravity * mMain.gravityModifier, 0.0f};
    switch (EffectiveSimulationSpace()) {
    case ParticleSimulationSpace::Local: return transform()->InverseTransformDirection(g);
    case ParticleSimulationSpace::Custom: return mMain.customSimulationSpace->InverseTransformDirection(g);
    case ParticleSimulationSpace::World: break;
    }
    return g;
}

// ---------------------------------------------------------------- simulation

float ParticleSystem::Draw01() {
    return static_cast<float>(mRng() >> 8) * (1.0f / 16777216.0f);  // 24 bits: exact in a float, same everywhere
}

float ParticleSystem::Draw(const ParticleRange& r) {
    const float u = Draw01();  // drawn even for constants, so changing one range does not shift the others
    return r.min + (r.max - r.min) * u;
}

void ParticleSystem::Update() { Advance(mMain.useUnscaledTime ? Time::unscaledDeltaTime() : Time::deltaTime()); }

// Does nothing while paused, but steps a stopped system too, so leftover particles can finish.
// Negative times count as 0.
void ParticleSystem::Advance(float deltaSeconds) {
    if (mState == State::Paused || !gameObject()) return;
    Step(std::max(0.0f, deltaSeconds));
}

void ParticleSystem::Step(double dt) {
    // Existing particles first, so the ones born in this step are not aged twice.
    const Vector3 g = GravityInSimulation();
    const float fdt = static_cast<float>(dt);
    for (Particle& p : mParticles) {
        p.remainingLifetime -= fdt;
        if (p.remainingLifetime <= 0.0f) continue;
        // Velocity changes before position, so the new velocity is what moves the particle; Emit
        // follows the same order.
        p.velocity += g * fdt;
        p.position += p.velocity * fdt;
    }
    mParticles.erase(std::remove_if(mParticles.begin(), mParticles.end(),
                                    [](const Particle& p) { return !(p.remainingLifetime > 0.0f); }),
                     mParticles.end());
    const std::size_t cap = static_cast<std::size_t>(std::max(0, mMain.maxParticles));
    // Emit appends at the end, so after maxParticles is lowered the most recently emitted
    // particles go first.
    if (mParticles.size() > cap) mParticles.resize(cap);

    if (mState != State::Playing) return;
    const double duration = std::max(kMinDuration, mMain.duration);
    const bool loop = mMain.looping;
    const double t0 = mTime;
    const double t1 = mTime + dt;
    const bool first = mFirstStep;
    mTime = t1;
    mFirstStep = false;

    if (mEmission.enabled) {
        // Bursts and rate emission are gathered as (time, count) and emitted in time order.
        struct Spawn { double time; int count; const ParticleBurst* burst; };  // a burst's count is drawn when it fires
        std::vector<Spawn> spawns;
        // The window is (t0, t1] shifted by kEps, with the lower edge included on the first step.
        // One step's upper limit is the next one's lower limit: if a frame ends at 0.499995, a
        // burst at 0.5 fires in it, and the next window opens after 0.500005, past the burst.
        const double lo = first ? t0 - kEps : t0 + kEps;
        const double hi = t1 + kEps;
        auto inWindow = [&](double t) { return (first ? t >= lo : t > lo) && t <= hi; };
        for (const ParticleBurst& b : mEmission.bursts) {
            const double bt = b.time;
            if (!loop) {
                if (bt <= duration + kEps && inWindow(bt)) spawns.push_back({bt, 0, &b});
                continue;
            }
            if (bt >= duration) continue;  // a looping cycle never reaches it
            // k counts cycles. Duration 2, a burst at 0.5 and a step from 4.4 to 4.6 give k from 1
            // to 2: 2.5 falls outside the window and 4.5 fires. The lower limit of 0 rules out
            // cycles before the run began.
            double k = std::max(0.0, std::floor((lo - bt) / duration));
            const double kLast = std::floor((hi - bt) / duration);
            for (int n = 0; k <= kLast && n < kMaxCyclesPerStep; k += 1.0, ++n)
                if (inWindow(bt + k * duration))
                    spawns.push_back({bt + k * duration, 0, &b});
        }
        // Rate emission starts at time 0, after any delay, and a non-looping run ends it at its
        // duration, even in mid-step.
        const double rlo = std::max(t0, 0.0);
        const double rhi = loop ? t1 : std::min(t1, duration);
        if (mEmission.rateOverTime > 0.0f && rhi > rlo) {
            const double span = rhi - rlo;
            // Fractions carry over, so the rate holds at varying frame times: 10 per second over
            // 0.25 s adds 2.5, emits 2 and keeps 0.5; the next such step reaches 3.0 and emits 3.
            mRateCarry += mEmission.rateOverTime * span;
            const int n = static_cast<int>(std::floor(mRateCarry));
            mRateCarry -= n;
            // Spreads the particles evenly over the span, the last one at its end: two over 0.25 s
            // from 0 get 0.125 and 0.25.
            for (int i = 0; i < n; ++i) spawns.push_back({rlo + span * (i + 1) / n, 1, nullptr});
        }
        // Stable, so a burst comes before a rate particle of the same time and bursts keep their
        // list order. That fixes both the random draws and who gets the last places under
        // maxParticles.
        std::stable_sort(spawns.begin(), spawns.end(), [](const Spawn& a, const Spawn& b) { return a.time < b.time; });
        if (!spawns.empty()) {
            const Matrix4x4 toSim = LocalToSimulation();
            // Kept apart from the matrix so that the emitter's scale affects start positions but
            // not speeds.
            Quaternion rot = Quaternion::Identity();
            switch (EffectiveSimulationSpace()) {
            case ParticleSimulationSpace::Local: break;
            case ParticleSimulationSpace::World: rot = transform()->rotation(); break;
            case ParticleSimulationSpace::Custom:
                rot = Quaternion::Inverse(mMain.customSimulationSpace->rotation()) * transform()->rotation();
                break;
            }
            for (const Spawn& s : spawns) {
                int count = s.count;
                if (s.burst) {
                    const ParticleBurst& b = *s.burst;
                    // Draw01 stays below 1, so the counts share the range evenly: 2 to 4 with a
                    // draw of 0.9 gives floor(2.7) = 2, hence 4. The std::min below catches float
                    // rounding at the top.
                    count = b.minCount + static_cast<int>(std::floor(Draw01() * (b.maxCount - b.minCount + 1)));
                    count = std::min(count, b.maxCount);
                }
                Emit(count, s.time, t1, toSim, rot);
            }
        }
    }
    // A finite run stops by itself only after its duration has passed and its last particle is
    // gone.
    if (!loop && mTime >= duration && mParticles.empty()) mState = State::Stopped;
}

// Creates up to `count` particles as of emitTime, stopping at maxParticles. The draws follow a
// fixed order (shape, lifetime, speed, size, colour); reordering them changes what a given seed
// produces.
void ParticleSystem::Emit(int count, double emitTime, double stepEnd, const Matrix4x4& toSim, const Quaternion& toSimRot) {
    const std::size_t cap = static_cast<std::size_t>(std::max(0, mMain.maxParticles));
    const Vector3 g = GravityInSimulation();
    const Quaternion shapeRot = Quaternion::Euler(mShape.rotation);
    for (int i = 0; i < count && mParticles.size() < cap; ++i) {
        Vector3 pos, dir{0, 0, 1};
        if (mShape.enabled) {
            switch (mShape.type) {
            case ParticleShapeType::Sphere: {
                // An even z and an even angle give evenly spread directions. The cube root fills
                // the volume evenly, since half the radius holds an eighth of it: a draw of 0.125
                // lands at 0.5.
                const float z = Draw01() * 2.0f - 1.0f;
                const float phi = Draw01() * 2.0f * kPi;
                const float rxy = std::sqrt(std::max(0.0f, 1.0f - z * z));
                dir = {rxy * std::cos(phi), rxy * std::sin(phi), z};
                pos = dir * (mShape.radius * std::cbrt(Draw01()));
                break;
            }
            case ParticleShapeType::Cone: {
                // The square root spreads the points evenly over the base disc. The same u sets
                // the tilt, so directions fan out from straight at the centre to the full angle at
                // the rim: angle 30 and a draw of 0.25 give u = 0.5 and 15 degrees.
                const float u = std::sqrt(Draw01());
                const float phi = Draw01() * 2.0f * kPi;
                const float tilt = mShape.angle * kDeg2Rad * u;
                pos = {mShape.radius * u * std::cos(phi), mShape.radius * u * std::sin(phi), 0.0f};
                dir = {std::sin(tilt) * std::cos(phi), std::sin(tilt) * std::sin(phi), std::cos(tilt)};
                break;
            }
            case ParticleShapeType::Box: {
                // Offsets from -0.5 to just below 0.5 centre the box on its origin; the direction
                // stays +Z.
                const float x = Draw01() - 0.5f, y = Draw01() - 0.5f, z = Draw01() - 0.5f;
                pos = {x * mShape.boxSize.x, y * mShape.boxSize.y, z * mShape.boxSize.z};
                break;
            }
            }
            // Rotation comes first, so the shape's position offset isn't turned by it.
            pos = shapeRot * pos + mShape.position;
            dir = shapeRot * dir;
        }
        Particle p;
        p.startLifetime = Draw(mMain.startLifetime);
        const float speed = Draw(mMain.startSpeed);
        p.size = Draw(mMain.startSize);
        p.color = Color::Lerp(mMain.startColor.min, mMain.startColor.max, Draw01());
        // Time left in the step after birth. The limit of 0 covers a burst that kEps let in
        // slightly before its time.
        const float age = static_cast<float>(std::max(0.0, stepEnd - emitTime));
        if (!(p.startLifetime > age)) continue;  // born and dead within this step
        p.remainingLifetime = p.startLifetime - age;
        p.position = toSim.MultiplyPoint3x4(pos);
        p.velocity = toSimRot * dir * speed;
        // Catch up with the part of the step after its birth.
        p.velocity += g * age;
        p.position += p.velocity * age;
        mParticles.push_back(p);
    }
}

}  // namespace eng
