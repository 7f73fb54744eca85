// The particle attractor: the per-frame pull by age, the target point in each simulation space, and when
// it leaves particles alone.
#include <gtest/gtest.h>

#include <vector>

#include "TestWorld.h"
#include "platform/particles/ParticleSystem.h"
#include "toolkit/ParticleSystemTarget.h"

using namespace eng;

namespace {

// Feeds hand-made particles to the attractor, runs one frame and checks where they end up. Aged
// gives a particle its age by shortening the remaining lifetime, as age is the start lifetime
// minus what remains. The fixture pairs a paused, silent effect in world space with a separate
// target object, and its Step method does the set, run and read-back. Other tests ask the
// attractor directly for its target point in the simulation spaces, and the last one builds the
// whole arrangement from a template.
Particle Aged(Vector3 pos, float age, float lifetime = 2.0f) {
    Particle p;
    p.position = pos;
    p.startLifetime = lifetime;
    p.remainingLifetime = lifetime - age;
    return p;
}

// An effect that emits nothing by itself and is paused, so only the attractor moves its particles.
class ParticleSystemTargetTest : public test::WorldTest {
protected:
    void SetUp() override {
        test::WorldTest::SetUp();
        effect = GameObject::Create("Effect");
        ps = effect->AddComponent<ParticleSystem>();
        ps->main().simulationSpace = ParticleSimulationSpace::World;
        ps->emission().rateOverTime = 0;
        ps->Pause();
        target = GameObject::Create("Counter");
        // The particle system is already on the object by now; the first test expects the
        // attractor to have found it without being told.
        attractor = effect->AddComponent<ParticleSystemTarget>();
    }
    // The order matters: the particles go in first, exactly one frame applies exactly one pull,
    // and then the result is copied out. A second frame would pull again from the new position.
    std::vector<Particle> Step(const std::vector<Particle>& in) {
        ps->SetParticles(in);
        Frames(1);
        std::vector<Particle> out;
        ps->GetParticles(out);
        return out;
    }
    GameObject* effect = nullptr;
    GameObject* target = nullptr;
    ParticleSystem* ps = nullptr;
    ParticleSystemTarget* attractor = nullptr;
};

TEST_F(ParticleSystemTargetTest, TakesTheEffectOnItsObjectAndHasItsDefaults) {
    EXPECT_EQ(attractor->currentParticleSystem.Get(), ps);
    EXPECT_FLOAT_EQ(attractor->Speed, 1.0f);
    EXPECT_FLOAT_EQ(attractor->SpeedSmoothness, 1.0f);
    EXPECT_TRUE(attractor->Target.IsNull());
}

struct PullCase {
    const char* name;
    float speed;
    float smoothness;
    float age;
    float expectedFraction;  // of the way to the target, this frame
};

// Combines the fixture with the parameter source, so each case starts with a fresh effect, target
// and attractor.
class ParticlePullTest : public ParticleSystemTargetTest, public ::testing::WithParamInterface<PullCase> {};

// The fraction grows with age and stops at 1. With Speed 1 it is the age to the power of
// SpeedSmoothness: 0.5 squared gives 0.25, and the square root of 0.25 gives 0.5. With smoothness
// 1 it is age times speed, so age 0.25 at speed 2 covers half the way and x becomes 2 of 4.
TEST_P(ParticlePullTest, MovesByAgeTimesSpeedOfTheWay) {
    const PullCase c = GetParam();
    target->transform()->SetPosition({4, 0, 0});
    attractor->Target = target->transform();
    attractor->Speed = c.speed;
    attractor->SpeedSmoothness = c.smoothness;
    // The second particle starts off the axis. At a fraction of 0.5 it goes from (0, 8, 0) to (2,
    // 4, 0), which shows that the pull works along the whole vector and from each particle's own
    // position.
    auto out = Step({Aged({0, 0, 0}, c.age), Aged({0, 8, 0}, c.age)});
    ASSERT_EQ(out.size(), 2u);
    EXPECT_NEAR(out[0].position.x, 4 * c.expectedFraction, 1e-4f) << c.name;
    EXPECT_NEAR(out[1].position.x, 4 * c.expectedFraction, 1e-4f);
    EXPECT_NEAR(out[1].position.y, 8 * (1 - c.expectedFraction), 1e-4f);
    EXPECT_FLOAT_EQ(out[0].remainingLifetime, 2.0f - c.age) << "only positions change";
}

// The names become part of the test names, so they have to be unique and made of letters and
// digits. An age of 1.5 seconds must still give 1, otherwise the particle would overshoot the
// target.
INSTANTIATE_TEST_SUITE_P(Cases, ParticlePullTest,
                         ::testing::Values(PullCase{"QuarterSecondOld", 1, 1, 0.25f, 0.25f},
                                           PullCase{"NewBorn", 1, 1, 0.0f, 0.0f},
                                           PullCase{"OneSecondOnTarget", 1, 1, 1.0f, 1.0f},
                                           PullCase{"OlderStaysOnTarget", 1, 1, 1.5f, 1.0f},
                                           PullCase{"DoubleSpeed", 2, 1, 0.25f, 0.5f},
                                           PullCase{"SquaredAge", 1, 2, 0.5f, 0.25f},
                                           PullCase{"SquareRootAge", 1, 0.5f, 0.25f, 0.5f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ParticleSystemTargetTest, LeavesParticlesAloneWithoutALiveTarget) {
    std::vector<Particle> in{Aged({1, 1, 1}, 0.5f)};
    EXPECT_EQ(Step(in)[0].position, (Vector3{1, 1, 1})) << "no target set";
    attractor->Target = target->transform();
    Object::Destroy(target);
    // Lets the destruction take effect before the next step. The attractor's reference was set and
    // now points at a dead object, unlike the first check, where it was never set.
    Frames(1);
    EXPECT_EQ(Step(in)[0].position, (Vector3{1, 1, 1})) << "target destroyed";
}

TEST_F(ParticleSystemTargetTest, LeavesADeadEffectAlone) {
    attractor->Target = target->transform();
    ps->Stop(true, ParticleStopBehavior::StopEmittingAndClear);
    Frames(1);
    // The target is valid here, so the cleared effect is the only reason for the list to stay
    // empty.
    EXPECT_TRUE(attractor->pps.empty());
}

TEST_F(ParticleSystemTargetTest, TargetPointInWorldSpaceIsScaledByTheEffectsScale) {
    effect->transform()->SetPosition({10, 0, 0});
    effect->transform()->SetLocalScale({2, 2, 2});
    target->transform()->SetPosition({1, 2, 3});
    attractor->Target = target->transform();
    // Each coordinate is multiplied by the scale of 2, giving (2, 4, 6) from (1, 2, 3). The
    // effect's own position of 10 on x plays no part.
    EXPECT_EQ(attractor->ConvertToTargetPosition(), (Vector3{2, 4, 6}));
    ps->main().simulationSpace = ParticleSimulationSpace::Custom;
    EXPECT_EQ(attractor->ConvertToTargetPosition(), (Vector3{2, 4, 6})) << "custom space counts as world";
}

TEST_F(ParticleSystemTargetTest, TargetPointInLocalSpaceIsRelativeToTheEffect) {
    ps->main().simulationSpace = ParticleSimulationSpace::Local;
    effect->transform()->SetPosition({10, 0, 0});
    effect->transform()->SetLocalEulerAngles({0, 90, 0});
    target->transform()->SetPosition({10, 0, 5});
    attractor->Target = target->transform();
    Vector3 p = attractor->ConvertToTargetPosition();
    Vector3 expected = effect->transform()->InverseTransformPoint({10, 0, 5});
    EXPECT_NEAR(p.x, expected.x, 1e-4f);
    EXPECT_NEAR(p.y, expected.y, 1e-4f);
    EXPECT_NEAR(p.z, expected.z, 1e-4f);
    // The target lies five units along world z from the effect. The quarter turn about y moves
    // that offset to the local x axis, and the absolute value leaves its sign to the comparison
    // above.
    EXPECT_NEAR(std::abs(p.x), 5.0f, 1e-4f) << "five metres to the effect's side";
    // A local-space particle one second old lands exactly on that point.
    auto out = Step({Aged({0, 0, 0}, 1.0f)});
    EXPECT_NEAR(out[0].position.x, expected.x, 1e-4f);
    EXPECT_NEAR(out[0].position.z, expected.z, 1e-4f);
}

TEST_F(ParticleSystemTargetTest, TargetFromATemplate) {
    Resources::AddTemplate("Test/Attract",
                           {{"name", "Fly"},
                            {"components",
                             {{{"type", "ParticleSystem"}, {"looping", true}},
                              {{"type", "ParticleSystemTarget"},
                               {"Speed", 3.5},
                               {"SpeedSmoothness", 0.5},
                               {"Target", {{"ref", "./Goal"}}}}}},
                            {"children", {{{"name", "Goal"}}}}});
    // The reference "./Goal" has to resolve to the child of this new instance, which the name
    // check below confirms.
    GameObject* go = Instantiate(*Resources::LoadTemplate("Test/Attract"));
    ASSERT_NE(go, nullptr);
    auto* t = go->GetComponent<ParticleSystemTarget>();
    EXPECT_FLOAT_EQ(t->Speed, 3.5f);
    EXPECT_FLOAT_EQ(t->SpeedSmoothness, 0.5f);
    ASSERT_TRUE(t->Target);
    EXPECT_EQ(t->Target->gameObject()->GetName(), "Goal");
    // The template gives no value for this field, so it must come from the particle system on the
    // same object.
    EXPECT_EQ(t->currentParticleSystem.Get(), go->GetComponent<ParticleSystem>());
}

}  // namespace
