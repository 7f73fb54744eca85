// Particle systems: emission, lifetime and states, spaces, gravity, particle access, children and fields.
#include <gmock/gmock.h>

#include <cmath>
#include <limits>
#include <vector>

#include <nlohmann/json.hpp>

#include "TestWorld.h"
#include "platform/particles/ParticleSystem.h"

using namespace eng;
using nlohmann::json;

namespace {

/// A still, single-burst effect: particles stay where they are born unless a test asks otherwise.
json Burst(int count, float lifetime, json extra = json::object()) {
    json f = {{"type", "ParticleSystem"},
              {"duration", 1.0},
              {"looping", false},
              {"startLifetime", lifetime},
              {"startSpeed", 0},
              {"shape", {{"enabled", false}}},
              {"emission", {{"rateOverTime", 0}, {"bursts", json::array({{{"time", 0}, {"count", count}}})}}}};
    // `update` replaces top-level keys whole and does not merge nested objects. A test that passes
    // `emission` with just a rate therefore loses the default burst, and one that passes `shape`
    // also drops the `enabled: false` set above.
    f.update(extra);
    return f;
}

// Fixture for the particle tests. They step the world with `Frames(n)`, and the expected numbers
// take one frame as 1/60 s, so 30 frames are half a second.
class Particles : public test::WorldTest {
protected:
    /// Builds an object carrying a ParticleSystem with `fields` through the template loader.
    ParticleSystem* Make(const json& fields, const std::string& name = "Effect", Transform* parent = nullptr) {
        json obj = {{"name", name}, {"components", json::array({fields})}};
        // "test.json" stands in as the source file name; the malformed-field test looks for it in
        // the logged errors.
        GameObject* go = SceneLoader::BuildTemplate(obj, "test.json", parent);
        // A failed build comes back as null instead of being asserted here, because the
        // malformed-field test expects exactly that result.
        return go ? go->GetComponent<ParticleSystem>() : nullptr;
    }
};

}  // namespace

// ---------------------------------------------------------------- emission and lifetime

TEST_F(Particles, BurstsEmitTheirCountsOncePerCycle) {
    struct Case {
        const char* name;
        json fields;
        int frames;
        // Inclusive bounds on the live count after `frames` frames. They are equal where the count
        // is exact and differ for a random burst or a rate that may round.
        int minCount, maxCount;
    };
    // Lifetimes of 5 s keep deaths out of the counts. With bursts at 0 and 0.5 s, 31 frames (0.517
    // s) give 3 + 4 = 7, while 29 frames (0.483 s) still give 3. Looping for 121 frames (2.017 s)
    // passes the starts at 0, 1 and 2 s, hence 30. A rate of 20 per second over 30 frames gives
    // 10, or 9 if the last one falls just short.
    const Case cases[] = {
        {"one burst at 0", Burst(30, 5.0f), 1, 30, 30},
        {"burst of a range", Burst(0, 5.0f, {{"emission", {{"rateOverTime", 0}, {"bursts", json::array({{{"time", 0}, {"count", {5, 8}}}})}}}}), 1, 5, 8},
        {"two bursts", Burst(0, 5.0f, {{"emission", {{"rateOverTime", 0}, {"bursts", json::array({{{"time", 0}, {"count", 3}}, {{"time", 0.5}, {"count", 4}}})}}}}), 31, 7, 7},
        {"second burst not yet", Burst(0, 5.0f, {{"emission", {{"rateOverTime", 0}, {"bursts", json::array({{{"time", 0}, {"count", 3}}, {{"time", 0.5}, {"count", 4}}})}}}}), 29, 3, 3},
        {"capped by maxParticles", Burst(50, 5.0f, {{"maxParticles", 20}}), 1, 20, 20},
        {"looping repeats the burst", Burst(10, 5.0f, {{"looping", true}}), 121, 30, 30},
        {"emission disabled", Burst(10, 5.0f, {{"emission", {{"enabled", false}}}}), 10, 0, 0},
        {"rate over time", Burst(0, 5.0f, {{"emission", {{"rateOverTime", 20}}}}), 30, 9, 10},
        {"start delay", Burst(10, 5.0f, {{"startDelay", 0.5}}), 29, 0, 0},
    };
    for (const Case& c : cases) {
        // Each case begins in a reset world, so a system from an earlier case cannot affect the
        // count.
        World::Get().Reset();
        ParticleSystem* ps = Make(c.fields);
        ASSERT_TRUE(ps) << c.name;
        Frames(c.frames);
        EXPECT_GE(ps->particleCount(), c.minCount) << c.name;
        EXPECT_LE(ps->particleCount(), c.maxCount) << c.name;
    }
}

// The particles live 0.5 s but the cycle lasts 1 s, so there is a stretch with no particles in
// which the system must still count as emitting and alive.
TEST_F(Particles, ExpiredParticlesEndTheEffect) {
    ParticleSystem* ps = Make(Burst(10, 0.5f));
    EXPECT_TRUE(ps->isPlaying());
    Frames(24);  // 0.4 s
    EXPECT_EQ(ps->particleCount(), 10);
    EXPECT_TRUE(ps->IsAlive());
    Frames(12);  // 0.6 s: particles gone, the 1 s cycle still runs
    EXPECT_EQ(ps->particleCount(), 0);
    EXPECT_TRUE(ps->isEmitting());
    EXPECT_TRUE(ps->IsAlive());
    // 24 + 12 + 25 = 61 frames, one more than the 60 of the cycle.
    Frames(25);  // past 1 s
    EXPECT_FALSE(ps->IsAlive());
    EXPECT_FALSE(ps->isEmitting());
    EXPECT_TRUE(ps->isStopped());
    EXPECT_FALSE(ps->isPlaying());
}

// The reverse of the previous case: the 1 s cycle ends before the 2 s particles do. Emission being
// over is not enough for stopped; the last particle must have died too.
TEST_F(Particles, LongLivedParticlesKeepAFinishedCyclePlaying) {
    ParticleSystem* ps = Make(Burst(5, 2.0f));
    Frames(90);  // 1.5 s: emission over, particles alive
    EXPECT_FALSE(ps->isEmitting());
    EXPECT_TRUE(ps->isPlaying());
    EXPECT_FALSE(ps->isStopped());
    EXPECT_TRUE(ps->IsAlive());
    // 121 frames in total, or 2.017 s, just past the 2 s lifetime.
    Frames(31);
    EXPECT_TRUE(ps->isStopped());
    EXPECT_FALSE(ps->IsAlive());
}

TEST_F(Particles, LoopingKeepsAlive) {
    ParticleSystem* ps = Make(Burst(0, 0.2f, {{"looping", true}, {"emission", {{"rateOverTime", 30}}}}));
    // Ten cycles of 1 s, long enough for births and deaths to balance at 30 × 0.2 = 6 particles.
    Frames(600);
    EXPECT_TRUE(ps->IsAlive());
    EXPECT_TRUE(ps->isPlaying());
    EXPECT_TRUE(ps->isEmitting());
    EXPECT_NEAR(ps->particleCount(), 6, 1);  // rate × lifetime
    // The playback time wraps at the duration, so after 10 s it still lies in [0, 1).
    EXPECT_GE(ps->time(), 0.0f);
    EXPECT_LT(ps->time(), 1.0f);
}

TEST_F(Particles, StopEndsEmissionButLetsParticlesDie) {
    ParticleSystem* ps = Make(Burst(0, 1.0f, {{"looping", true}, {"emission", {{"rateOverTime", 20}}}}));
    Frames(60);
    const int before = ps->particleCount();
    EXPECT_NEAR(before, 20, 1);
    // With its default arguments `Stop` ends emission but keeps the particles. The system is then
    // stopped and alive at the same time, so neither state can be derived from the other.
    ps->Stop();
    EXPECT_TRUE(ps->isStopped());
    EXPECT_FALSE(ps->isEmitting());
    EXPECT_TRUE(ps->IsAlive());  // through its particles
    // After half of the 1 s lifetime the older half of the particles is gone, leaving about 10 of
    // 20.
    Frames(30);
    EXPECT_GT(ps->particleCount(), 0);
    EXPECT_LT(ps->particleCount(), before);
    // 61 frames since the stop outlast even a particle born in the last frame before it.
    Frames(31);
    EXPECT_EQ(ps->particleCount(), 0);
    EXPECT_FALSE(ps->IsAlive());

    // Playing again emits from an empty system: 30 frames at 20 per second give 10.
    ps->Play();
    Frames(30);
    EXPECT_NEAR(ps->particleCount(), 10, 1);
    // The clearing variant takes effect at once; no frame runs before the checks.
    ps->Stop(true, ParticleStopBehavior::StopEmittingAndClear);
    EXPECT_EQ(ps->particleCount(), 0);
    EXPECT_FALSE(ps->IsAlive());
}

TEST_F(Particles, PauseFreezesAndPlayResumes) {
    // A start speed is needed here so that a step would change positions as well as ages.
    ParticleSystem* ps = Make(Burst(3, 1.0f, {{"startSpeed", 1}}));
    Frames(6);
    std::vector<Particle> a, b;
    ps->Pause();
    EXPECT_TRUE(ps->isPaused());
    EXPECT_FALSE(ps->isPlaying());
    EXPECT_FALSE(ps->isStopped());
    EXPECT_TRUE(ps->IsAlive());
    ps->GetParticles(a);
    // Two seconds is twice the lifetime, so if pausing failed to stop ageing the particles would
    // be gone, not merely moved.
    Frames(120);
    ps->GetParticles(b);
    EXPECT_EQ(a, b);
    ps->Play();
    EXPECT_TRUE(ps->isPlaying());
    Frames(6);
    ps->GetParticles(b);
    EXPECT_NE(a, b);
}

// Whether a paused system is alive depends on what it has left: particles, or an unfinished cycle.
// The test removes these one after the other.
TEST_F(Particles, PausedWithoutParticlesOrEmissionLeftIsNotAlive) {
    ParticleSystem* ps = Make(Burst(3, 0.1f, {{"duration", 0.2}}));
    Frames(6);
    ps->Pause();
    EXPECT_TRUE(ps->IsAlive());  // particles and emission time left
    ps->Clear();
    EXPECT_TRUE(ps->IsAlive());  // the cycle has not ended
    ps->Play();
    // 18 frames in total, 0.3 s, which is past the 0.2 s cycle.
    Frames(12);
    EXPECT_TRUE(ps->isStopped());
    // Pausing a system that has already stopped leaves nothing to resume, so it must not be
    // reported as alive.
    ps->Pause();
    EXPECT_FALSE(ps->IsAlive());
    ps->Play();  // paused from stopped: starts over
    Frames(1);
    EXPECT_EQ(ps->particleCount(), 3);
}

TEST_F(Particles, SimulateFastForwardsAndPauses) {
    ParticleSystem* ps = Make(Burst(0, 10.0f, {{"looping", true}, {"emission", {{"rateOverTime", 10}}}}));
    // Runs 2 s within the call, giving 10 × 2 = 20 particles, and leaves the system paused.
    ps->Simulate(2.0f);
    EXPECT_NEAR(ps->particleCount(), 20, 1);
    EXPECT_TRUE(ps->isPaused());
    // If it were not paused, these 30 frames would add 5 particles, well outside the tolerance of
    // 1.
    Frames(30);
    EXPECT_NEAR(ps->particleCount(), 20, 1);
    // The last argument, false, continues from the current state instead of restarting: 20 + 10 =
    // 30, where a restart would give 10. The 10 s lifetime means none have died by then.
    ps->Simulate(1.0f, true, false);
    EXPECT_NEAR(ps->particleCount(), 30, 1);
}

TEST_F(Particles, PlayOnAwakeOffWaitsForPlayAndDeactivationClears) {
    ParticleSystem* ps = Make(Burst(4, 5.0f, {{"playOnAwake", false}}));
    EXPECT_TRUE(ps->isStopped());
    Frames(10);
    EXPECT_EQ(ps->particleCount(), 0);
    ps->Play();
    Frames(1);
    EXPECT_EQ(ps->particleCount(), 4);
    // Deactivation clears the particles immediately, without waiting for a frame.
    ps->gameObject()->SetActive(false);
    EXPECT_EQ(ps->particleCount(), 0);
    EXPECT_TRUE(ps->isStopped());
    ps->gameObject()->SetActive(true);  // playOnAwake is off: stays stopped
    EXPECT_TRUE(ps->isStopped());
}

// ---------------------------------------------------------------- space and motion

TEST_F(Particles, WorldSpaceParticlesStayBehindWhenTheObjectMoves) {
    ParticleSystem* local = Make(Burst(1, 5.0f, {{"simulationSpace", "Local"}}), "Local");
    ParticleSystem* world = Make(Burst(1, 5.0f, {{"simulationSpace", "World"}}), "World");
    // Both objects move before the first frame, so both particles are born at x = 1; the second
    // move then tells the two spaces apart.
    local->transform()->SetPosition({1, 0, 0});
    world->transform()->SetPosition({1, 0, 0});
    Frames(1);
    local->transform()->SetPosition({6, 2, 0});
    world->transform()->SetPosition({6, 2, 0});
    Frames(5);
    ASSERT_EQ(local->particleCount(), 1);
    ASSERT_EQ(world->particleCount(), 1);
    // Stored positions are in simulation space, which differs between the two systems, so they
    // must be converted to world space before they can be compared.
    const Vector3 lp = local->SimulationToWorld().MultiplyPoint3x4(local->particles()[0].position);
    const Vector3 wp = world->SimulationToWorld().MultiplyPoint3x4(world->particles()[0].position);
    // The local particle was carried along to (6, 2, 0), while the world one stays at its
    // birthplace (1, 0, 0).
    EXPECT_NEAR(lp.x, 6.0f, 1e-4);
    EXPECT_NEAR(lp.y, 2.0f, 1e-4);
    EXPECT_NEAR(wp.x, 1.0f, 1e-4);
    EXPECT_NEAR(wp.y, 0.0f, 1e-4);
    EXPECT_EQ(local->EffectiveSimulationSpace(), ParticleSimulationSpace::Local);
    EXPECT_EQ(world->EffectiveSimulationSpace(), ParticleSimulationSpace::World);
}

TEST_F(Particles, CustomSpaceFollowsItsTransformAndFallsBackToWorld) {
    GameObject* anchor = GameObject::Create("Anchor");
    ParticleSystem* ps = Make(Burst(1, 5.0f, {{"simulationSpace", "Custom"}}));
    // The JSON names the custom space but not its transform, which is set here on the built
    // component. The clearing stop and the replay make the burst start afresh in that space.
    ps->main().customSimulationSpace = anchor->transform();
    ps->Stop(true, ParticleStopBehavior::StopEmittingAndClear);
    ps->Play();
    Frames(1);
    anchor->transform()->SetPosition({0, 0, 3});
    Frames(1);
    EXPECT_NEAR(ps->SimulationToWorld().MultiplyPoint3x4(ps->particles()[0].position).z, 3.0f, 1e-4);
    // Destroying the anchor switches the effective space to World without a restart, and the
    // system must still be able to step afterwards.
    Object::DestroyImmediate(anchor);
    EXPECT_EQ(ps->EffectiveSimulationSpace(), ParticleSimulationSpace::World);
    Frames(1);
}

TEST_F(Particles, GravityPullsParticlesDownInEverySpace) {
    for (const char* space : {"World", "Local"}) {
        World::Get().Reset();
        ParticleSystem* ps = Make(Burst(1, 5.0f, {{"gravityModifier", 1.0}, {"simulationSpace", space}}));
        ps->transform()->SetRotation(Quaternion::Euler(0, 0, 180));  // upside down: gravity is still world down
        Frames(60);
        ASSERT_EQ(ps->particleCount(), 1) << space;
        const Vector3 p = ps->SimulationToWorld().MultiplyPoint3x4(ps->particles()[0].position);
        // Half of 9.81 is 4.905. Stepping velocity before position overshoots this slightly: 60
        // steps give 9.81 × (60 × 61 / 2) / 3600 ≈ 4.987, which the tolerance of 0.15 covers.
        EXPECT_NEAR(p.y, -0.5f * 9.81f, 0.15f) << space;  // free fall for 1 s
        EXPECT_NEAR(p.x, 0.0f, 1e-3) << space;
        // A velocity is a direction, so it is converted with `MultiplyVector`, which leaves out
        // the translation.
        const Vector3 v = ps->SimulationToWorld().MultiplyVector(ps->particles()[0].velocity);
        EXPECT_NEAR(v.y, -9.81f, 0.2f) << space;
    }
}

TEST_F(Particles, SpeedAndShapeSetTheDirection) {
    struct Case {
        const char* name;
        json shape;
        float maxAngleFromZ;  // degrees
        float maxRadius;
    };
    // A box with sides of 2 reaches √3 ≈ 1.7321 from its centre at the corners, and its particles
    // fly along z. The sphere's 180 degrees allows any direction, so its directions are checked
    // separately below.
    const Case cases[] = {
        {"cone", {{"type", "Cone"}, {"angle", 30}, {"radius", 0.5}}, 30.01f, 0.5001f},
        {"narrow cone", {{"type", "Cone"}, {"angle", 0}, {"radius", 0}}, 0.01f, 0.0001f},
        {"box", {{"type", "Box"}, {"box", {2, 2, 2}}}, 0.01f, 1.7321f},
        {"sphere", {{"type", "Sphere"}, {"radius", 2}}, 180.0f, 2.0001f},
    };
    for (const Case& c : cases) {
        World::Get().Reset();
        ParticleSystem* ps = Make(Burst(200, 5.0f, {{"startSpeed", 3}, {"shape", c.shape}}));
        Frames(1);
        ASSERT_EQ(ps->particleCount(), 200) << c.name;
        for (const Particle& p : ps->particles()) {
            EXPECT_NEAR(p.velocity.Magnitude(), 3.0f, 1e-3) << c.name;
            // The z component divided by the speed is the cosine of the angle from z. Rounding can
            // push it just past 1, where `acos` would return NaN, hence the clamp.
            const float angle = std::acos(Mathf::Clamp(p.velocity.z / 3.0f, -1.0f, 1.0f)) * kRad2Deg;
            EXPECT_LE(angle, c.maxAngleFromZ) << c.name;
            // Born at the start of the frame, so one frame of flight is added.
            const Vector3 born = p.position - p.velocity * (1.0f / 60.0f);
            EXPECT_LE(born.Magnitude(), c.maxRadius + 1e-3f) << c.name;
            // Very near the centre the outward direction is poorly defined once rounding enters,
            // so those particles are skipped.
            if (std::string(c.name) == "sphere" && born.Magnitude() > 0.1f) {
                EXPECT_GT(Vector3::Dot(born.Normalized(), p.velocity.Normalized()), 0.999f);  // outward
            }
        }
    }
}

TEST_F(Particles, ShapeRotationTurnsTheConeUp) {
    // Turning by -90 degrees about x takes the cone's z axis to y. At its 10 degree edge the
    // upward speed is 2 × cos 10° ≈ 1.97, above the 1.9 checked below.
    ParticleSystem* ps = Make(Burst(50, 5.0f, {{"startSpeed", 2}, {"shape", {{"type", "Cone"}, {"angle", 10}, {"radius", 0}, {"rotation", {-90, 0, 0}}}}}));
    Frames(1);
    for (const Particle& p : ps->particles()) EXPECT_GT(p.velocity.y, 1.9f);
}

// ---------------------------------------------------------------- particles, start values, modules

TEST_F(Particles, GetAndSetParticlesRoundTrip) {
    ParticleSystem* ps = Make(Burst(5, 3.0f, {{"maxParticles", 8}}));
    Frames(1);
    std::vector<Particle> buf;
    ASSERT_EQ(ps->GetParticles(buf), 5);
    for (Particle& p : buf) {
        p.position = {1, 2, 3};
        // With no velocity the survivors stay at (1, 2, 3) through the step, so their position can
        // be checked exactly afterwards.
        p.velocity = {};
        p.color = Color::Red();
    }
    buf[4].remainingLifetime = 0.0f;  // removed at the next step
    ps->SetParticles(buf);
    std::vector<Particle> back;
    ps->GetParticles(back);
    // `SetParticles` stores the expired particle as given; it is still there when read back and
    // goes away in the next step.
    EXPECT_EQ(back, buf);

    Particle few[2];
    // The pointer overload copies at most the given number from the front and returns how many it
    // copied; a null buffer yields 0.
    EXPECT_EQ(ps->GetParticles(few, 2), 2);
    EXPECT_EQ(few[1], buf[1]);
    EXPECT_EQ(ps->GetParticles(nullptr, 3), 0);

    Frames(1);
    EXPECT_EQ(ps->particleCount(), 4);
    EXPECT_EQ(ps->particles()[0].position, (Vector3{1, 2, 3}));

    std::vector<Particle> many(12, buf[0]);
    ps->SetParticles(many);
    EXPECT_EQ(ps->particleCount(), 8);  // maxParticles
    // A null source empties the system even though the count says 4.
    ps->SetParticles(nullptr, 4);
    EXPECT_EQ(ps->particleCount(), 0);
}

// One step ages every particle, moves those still alive and drops the dead, keeping the order of the rest:
// lifetimes that end exactly, that had ended, that are NaN (moved, then dropped) and that go on.
TEST_F(Particles, AStepMovesTheLivingAndDropsTheDeadInOrder) {
    ParticleSystem* ps = Make(Burst(1, 3.0f, {{"maxParticles", 16}, {"gravityModifier", 0.5}}));
    // The burst has to be out before the particles are replaced, or it would join them in the
    // measured step.
    Frames(1);
    const float dt = 1.0f / 60.0f;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Index 1 ends at exactly 0 and is dropped, whereas index 6 starts one float above `dt`, keeps
    // a tiny positive rest and survives. With 0, 3 and 8 that makes the survivors 0, 3, 6, 8.
    const float lifetimes[] = {2.0f, dt, 0.0f, 0.5f, nan, -1.0f, std::nextafter(dt, 1.0f), 1e-9f, 4.0f};
    std::vector<Particle> set;
    for (std::size_t i = 0; i < std::size(lifetimes); ++i) {
        Particle p;
        p.remainingLifetime = lifetimes[i];
        p.position = {static_cast<float>(i), 1.0f, -2.0f};
        p.velocity = {0.25f * static_cast<float>(i), 3.0f, 0.0f};
        p.size = static_cast<float>(i);  // names the particle
        set.push_back(p);
    }
    ps->SetParticles(set);
    Frames(1);
    const Vector3 g{0.0f, -9.81f * 0.5f, 0.0f};
    std::vector<Particle> expected;
    for (Particle p : set) {
        p.remainingLifetime -= dt;
        // Written as a negated comparison so that NaN is dropped too: any comparison with NaN is
        // false, and `<= 0` would let it through.
        if (!(p.remainingLifetime > 0.0f)) continue;
        // The order matters: position uses the velocity already changed by gravity. Swapping the
        // two lines would shift each result by g × dt².
        p.velocity += g * dt;
        p.position += p.velocity * dt;
        expected.push_back(p);
    }
    std::vector<float> names;
    for (const Particle& p : expected) names.push_back(p.size);
    ASSERT_EQ(names, (std::vector<float>{0, 3, 6, 8})) << "the survivors, in their order";
    std::vector<Particle> got;
    ps->GetParticles(got);
    EXPECT_EQ(got, expected);
}

TEST_F(Particles, StartValuesComeFromTheirRanges) {
    // The range in the fields overrides the lifetime of 0 passed to `Burst`.
    ParticleSystem* ps = Make(Burst(100, 0.0f, {{"startLifetime", {1.0, 2.0}},
                                                {"startSize", {{"min", 0.2}, {"max", 0.4}}},
                                                {"startColor", {{"min", "#FF0000"}, {"max", "#0000FF"}}}}));
    // A simulation of zero length emits the burst at time 0 without ageing it, which is why
    // remaining and start lifetime can be compared for equality below.
    ps->Simulate(0.0f);
    ASSERT_EQ(ps->particleCount(), 100);
    float lo = 10, hi = 0;
    for (const Particle& p : ps->particles()) {
        EXPECT_EQ(p.remainingLifetime, p.startLifetime);
        lo = std::min(lo, p.startLifetime);
        hi = std::max(hi, p.startLifetime);
        EXPECT_GE(p.size, 0.2f);
        EXPECT_LE(p.size, 0.4f);
        // Red to blue has to be mixed with one factor for the whole colour: a quarter of the way
        // gives 0.75 + 0.25 = 1. Separate draws for each channel would break the sum.
        EXPECT_NEAR(p.color.r + p.color.b, 1.0f, 1e-4);
    }
    EXPECT_GE(lo, 1.0f);
    EXPECT_LE(hi, 2.0f);
    EXPECT_GT(hi - lo, 0.5f);  // really drawn, not constant
}

TEST_F(Particles, OverLifetimeModulesScaleSizeAndColour) {
    ParticleSystem* ps = Make(Burst(1, 2.0f, {{"startSize", 0.5}, {"startColor", {1, 0.5, 1, 1}},
                                              {"sizeOverLifetime", json::array({{{"t", 0}, {"v", 1}}, {{"t", 1}, {"v", 0}}})},
                                              {"colorOverLifetime", json::array({{{"t", 0}, {"color", "#FFFFFF"}}, {{"t", 1}, {"color", {1, 1, 1, 0}}}})}}));
    // 1 s of a 2 s lifetime puts the particle halfway along both curves: size 0.5 × 0.5 = 0.25 and
    // alpha 1 × 0.5 = 0.5, while green keeps its start value of 0.5.
    ps->Simulate(1.0f);
    ASSERT_EQ(ps->particleCount(), 1);
    const Particle& p = ps->particles()[0];
    // The particle keeps its start size; the curve is applied when `CurrentSize` is asked, so
    // switching the module off below shows without another step.
    EXPECT_FLOAT_EQ(p.size, 0.5f);
    EXPECT_NEAR(ps->CurrentSize(p), 0.25f, 1e-3);
    EXPECT_NEAR(ps->CurrentColor(p).a, 0.5f, 1e-3);
    EXPECT_NEAR(ps->CurrentColor(p).g, 0.5f, 1e-4);
    ps->sizeOverLifetime().enabled = false;
    EXPECT_FLOAT_EQ(ps->CurrentSize(p), 0.5f);
}

TEST_F(Particles, SeedsComeFromTheSeamOrTheFixedSeed) {
    auto positions = [&](json extra) {
        // A shape with random birth points is needed, since without one the positions would be the
        // same whatever the seed.
        extra["shape"] = {{"type", "Sphere"}};
        ParticleSystem* ps = Make(Burst(20, 5.0f, extra));
        ps->Simulate(0.1f);
        std::vector<Vector3> out;
        for (auto& p : ps->particles()) out.push_back(p.position);
        // Each run removes its object, so the next one is built in the same surroundings.
        Object::DestroyImmediate(ps->gameObject());
        return out;
    };
    const json fixed = {{"useAutoRandomSeed", false}, {"randomSeed", 99}};
    EXPECT_EQ(positions(fixed), positions(fixed));
    EXPECT_NE(positions(json::object()), positions(json::object()));  // two fresh seeds

    RandomSeam::UseSeed(5);
    auto first = positions(json::object());
    // The seam is seeded again because the first run has already drawn from it; two runs in a row
    // without this differ, as checked above.
    RandomSeam::UseSeed(5);
    EXPECT_EQ(positions(json::object()), first);  // a seeded seam reproduces the effect
}

// ---------------------------------------------------------------- children

TEST_F(Particles, ChildrenAreCountedByIsAliveAndFollowPlayAndStop) {
    ParticleSystem* parent = Make(Burst(0, 1.0f, {{"duration", 0.1}}), "Burst");
    ParticleSystem* child = Make(Burst(3, 2.0f), "Sparks", parent->transform());
    // "Holder" carries no particle system itself, so the calls on the parent must look through it
    // to reach the smoke.
    ParticleSystem* grandchild = Make(Burst(2, 4.0f), "Smoke", GameObject::Create("Holder", child->transform())->transform());
    Frames(30);
    // The parent emits nothing and its 0.1 s cycle is over, so it is alive purely through its
    // descendants, which are counted by default.
    EXPECT_FALSE(parent->IsAlive(false));
    EXPECT_TRUE(parent->IsAlive(true));
    EXPECT_TRUE(parent->IsAlive());
    Frames(120);  // 2.5 s: the child's sparks are gone, the smoke is not
    EXPECT_FALSE(child->IsAlive(false));
    EXPECT_TRUE(parent->IsAlive());
    // This is "Holder"; deactivating it takes the smoke below it along.
    grandchild->gameObject()->transform()->parent()->gameObject()->SetActive(false);  // deactivation clears it
    EXPECT_FALSE(parent->IsAlive());

    grandchild->gameObject()->transform()->parent()->gameObject()->SetActive(true);
    parent->Play();  // from stopped: restarts the whole tree
    EXPECT_TRUE(child->isPlaying());
    Frames(1);
    EXPECT_EQ(child->particleCount(), 3);
    parent->Stop(true, ParticleStopBehavior::StopEmittingAndClear);
    EXPECT_TRUE(child->isStopped());
    EXPECT_EQ(child->particleCount(), 0);
    EXPECT_FALSE(parent->IsAlive());

    // With false, `Play` and `Pause` act on the one system alone, so pausing the parent leaves the
    // child playing.
    child->Play(false);
    parent->Pause(false);
    EXPECT_TRUE(child->isPlaying());
    parent->Clear();
    EXPECT_EQ(child->particleCount(), 0);
}

// ---------------------------------------------------------------- fields

TEST_F(Particles, ReadsEveryFieldFromJson) {
    ParticleSystem* ps = Make(json::parse(R"({
        "type": "ParticleSystem", "duration": 2.5, "looping": false, "playOnAwake": false, "startDelay": 0.25,
        "startLifetime": [0.5, 1.5], "startSpeed": 4, "startSize": {"min": 0.1, "max": 0.3}, "startColor": "#FF8000",
        "gravityModifier": 0.5, "simulationSpace": "World", "maxParticles": 64, "useUnscaledTime": true,
        "useAutoRandomSeed": false, "randomSeed": 42,
        "emission": {"rateOverTime": 12, "bursts": [ {"time": 0.5, "count": [2, 4]} ]},
        "shape": {"type": "Sphere", "radius": 0.75, "angle": 10, "box": [1, 2, 3], "position": [0, 1, 0], "rotation": [-90, 0, 0]},
        "sizeOverLifetime": [ {"t": 1, "v": 0}, {"t": 0, "v": 1} ]
    })"));
    ASSERT_TRUE(ps);
    const auto& m = ps->main();
    EXPECT_FLOAT_EQ(m.duration, 2.5f);
    EXPECT_FALSE(m.looping);
    EXPECT_FALSE(m.playOnAwake);
    EXPECT_FLOAT_EQ(m.startDelay, 0.25f);
    EXPECT_FLOAT_EQ(m.startLifetime.min, 0.5f);
    EXPECT_FLOAT_EQ(m.startLifetime.max, 1.5f);
    // A single number is read as a constant, where `[0.5, 1.5]` above becomes a minimum and a
    // maximum.
    EXPECT_TRUE(m.startSpeed.IsConstant());
    EXPECT_FLOAT_EQ(m.startSize.max, 0.3f);
    // The green byte 80 in hexadecimal is 128, so the channel is 128 / 255 ≈ 0.502.
    EXPECT_NEAR(m.startColor.min.g, 128.0f / 255.0f, 1e-4);
    EXPECT_FLOAT_EQ(m.gravityModifier, 0.5f);
    EXPECT_EQ(m.simulationSpace, ParticleSimulationSpace::World);
    EXPECT_EQ(m.maxParticles, 64);
    EXPECT_TRUE(m.useUnscaledTime);
    EXPECT_FALSE(m.useAutoRandomSeed);
    EXPECT_EQ(m.randomSeed, 42u);
    EXPECT_FLOAT_EQ(ps->emission().rateOverTime, 12.0f);
    ASSERT_EQ(ps->emission().bursts.size(), 1u);
    EXPECT_EQ(ps->emission().bursts[0].minCount, 2);
    EXPECT_EQ(ps->emission().bursts[0].maxCount, 4);
    EXPECT_EQ(ps->shape().type, ParticleShapeType::Sphere);
    EXPECT_FLOAT_EQ(ps->shape().radius, 0.75f);
    EXPECT_EQ(ps->shape().boxSize, (Vector3{1, 2, 3}));
    EXPECT_EQ(ps->shape().position, (Vector3{0, 1, 0}));
    // Giving keys for a module switches it on; `colorOverLifetime` is absent from the JSON and
    // stays off.
    EXPECT_TRUE(ps->sizeOverLifetime().enabled);
    // The JSON lists the key at t = 1 first, so this fails if the keys keep their file order.
    EXPECT_FLOAT_EQ(ps->sizeOverLifetime().size.keys.front().time, 0.0f);  // keys sorted
    EXPECT_FALSE(ps->colorOverLifetime().enabled);
    EXPECT_TRUE(ps->isStopped());
    EXPECT_TRUE(ComponentRegistry::Has("ParticleSystem"));
}

// Each case holds one bad field, and that is enough for the whole object to be refused. The
// fragment is the text that the logged error must contain so that the field can be found.
TEST_F(Particles, MalformedFieldsAreReportedWithFileAndObject) {
    struct Case {
        json fields;
        const char* fragment;
    };
    const Case cases[] = {
        {{{"startLifetime", "long"}}, "startLifetime"},
        {{{"startSpeed", {1, 2, 3}}}, "startSpeed"},
        {{{"simulationSpace", "Screen"}}, "simulationSpace"},
        {{{"maxParticles", -5}}, "maxParticles"},
        {{{"emission", {{"bursts", json::array({{{"time", 0}}})}}}}, "burst"},
        {{{"emission", {{"bursts", json::array({{{"time", -1}, {"count", 3}}})}}}}, "burst"},
        {{{"shape", {{"type", "Donut"}}}}, "shape.type"},
        {{{"colorOverLifetime", json::array({{{"t", 0}}})}}, "colorOverLifetime"},
        {{{"sizeOverLifetime", json::object()}}, "sizeOverLifetime"},
        {{{"startColor", {{"min", "#FF0000"}}}}, "startColor"},
        {{{"duration", "forever"}}, "duration"},
    };
    for (const Case& c : cases) {
        // A new capture for each case keeps an earlier case's message from satisfying this one's
        // checks.
        LogCapture log;
        json fields = c.fields;
        fields["type"] = "ParticleSystem";
        EXPECT_EQ(Make(fields, "Broken"), nullptr) << fields.dump();
        EXPECT_TRUE(log.Contains(LogLevel::Error, c.fragment)) << fields.dump();
        EXPECT_TRUE(log.Contains(LogLevel::Error, "test.json")) << fields.dump();
    }
}

TEST_F(Particles, ShortDurationIsRaisedToTheMinimum) {
    // A duration of 0 is accepted and raised to 0.05, unlike the non-numeric duration above, which
    // is refused with an error.
    ParticleSystem* ps = Make(Burst(1, 1.0f, {{"duration", 0}}));
    EXPECT_FLOAT_EQ(ps->main().duration, 0.05f);
}
