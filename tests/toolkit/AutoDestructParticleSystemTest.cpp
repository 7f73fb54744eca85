// Effect spawning from templates and the half-second lifetime check that removes finished effects.
#include <gtest/gtest.h>

#include <string>

#include "TestWorld.h"
#include "platform/particles/ParticleSystem.h"
#include "toolkit/AutoDestructParticleSystem.h"

using namespace eng;

namespace {

// A short burst: 10 particles at once, living 0.3 s; optionally looping or with a child burst.
nlohmann::json Effect(const std::string& name, bool looping, bool withHelper, float childLifetime = 0.0f) {
    // The continuous rate is 0, so the burst at time 0 is the only source of particles. With a
    // duration of 0.2 s, a looping effect repeats that burst about every 0.2 s.
    nlohmann::json ps = {{"type", "ParticleSystem"},    {"duration", 0.2},       {"looping", looping},
                         {"startLifetime", 0.3},        {"startSpeed", 1.0},     {"simulationSpace", "World"},
                         {"emission", {{"rateOverTime", 0}, {"bursts", {{{"time", 0}, {"count", 10}}}}}}};
    // The explicit array keeps the component list a list even with one entry, so the helper can be
    // appended to it.
    nlohmann::json root = {{"name", name}, {"layer", "Default"}, {"components", nlohmann::json::array({ps})}};
    if (withHelper) root["components"].push_back({{"type", "AutoDestructParticleSystem"}});
    // The child is a copy of the root's particle settings and differs only in its lifetime. The
    // default of 0 means no child at all.
    if (childLifetime > 0) {
        nlohmann::json child = ps;
        child["startLifetime"] = childLifetime;
        root["children"] = nlohmann::json::array({{{"name", "Sparks"}, {"components", {child}}}});
    }
    return root;
}

// Registers one template for each situation under test: a finished burst, a burst carrying its own
// helper, an endless loop, a child that outlives its root, and an object with no particle system.
class AutoDestructParticleSystemTest : public test::WorldTest {
protected:
    void SetUp() override {
        test::WorldTest::SetUp();
        Resources::AddTemplate("Test/Burst", Effect("Burst", false, false));
        Resources::AddTemplate("Test/BurstWithHelper", Effect("BurstWithHelper", false, true));
        Resources::AddTemplate("Test/Loop", Effect("Loop", true, false));
        Resources::AddTemplate("Test/LongChild", Effect("LongChild", false, false, 1.4f));
        Resources::AddTemplate("Test/NoParticles", {{"name", "NoParticles"}});
    }
    /// Seconds of game time until the object dies (or `limit`).
    double LifeOf(GameObject* go, double limit = 5.0) {
        // The `Ref` turns false once the object is destroyed, so the loop never has to touch the
        // raw pointer again.
        Ref<GameObject> r(go);
        const double start = Time::timeAsDouble();
        while (r && Time::timeAsDouble() - start < limit) Frames(1);
        // Time is sampled after whole frames, so the result can overshoot the true moment by a
        // frame; the callers allow 0.05 s. An object that survives gives roughly `limit`.
        return Time::timeAsDouble() - start;
    }
};

TEST_F(AutoDestructParticleSystemTest, SpawnsAtAWorldPointUnrotatedAtUnitScale) {
    ParticleSystem* ps = AutoDestructParticleSystem::Generate("Test/Burst", {1, 2, 3});
    ASSERT_NE(ps, nullptr);
    Transform* t = ps->transform();
    // There is no parent, so the given point is a world position.
    EXPECT_EQ(t->parent(), nullptr);
    EXPECT_EQ(t->position(), (Vector3{1, 2, 3}));
    EXPECT_EQ(t->localRotation(), Quaternion::Identity());
    EXPECT_EQ(t->localScale(), Vector3::One());
    EXPECT_NE(ps->GetComponent<AutoDestructParticleSystem>(), nullptr) << "added when the template lacks one";
    EXPECT_TRUE(ps->isPlaying());
}

TEST_F(AutoDestructParticleSystemTest, KeepsTheTemplatesOwnHelper) {
    ParticleSystem* ps = AutoDestructParticleSystem::Generate("Test/BurstWithHelper", Vector3::Zero());
    ASSERT_NE(ps, nullptr);
    // Exactly one: the spawner has to look for a helper before adding its own, or two of them
    // would check the same effect.
    EXPECT_EQ(ps->gameObject()->GetComponents<AutoDestructParticleSystem>().size(), 1u);
}

TEST_F(AutoDestructParticleSystemTest, FinishedEffectGoesAtTheNextHalfSecondCheck) {
    // The burst's particles live 0.3 s: at the 0.5 s check it is no longer alive.
    ParticleSystem* ps = AutoDestructParticleSystem::Generate("Test/Burst", Vector3::Zero());
    int calls = 0;
    // The callback holds a reference to the local counter. That works because the effect is
    // destroyed inside `LifeOf`, while this test is still running.
    ps->GetComponent<AutoDestructParticleSystem>()->DestroyCall = [&calls] { ++calls; };
    const double life = LifeOf(ps->gameObject());
    EXPECT_NEAR(life, 0.5, 0.05);
    EXPECT_EQ(calls, 1) << "DestroyCall runs once, just before the object goes";
}

TEST_F(AutoDestructParticleSystemTest, ARootThatHasStoppedEndsTheEffect) {
    // The root's particles die at 0.3 s and it stops; its child still has particles until 1.4 s, but a
    // stopped root is the end: effect templates give the root the longest-lived particles.
    ParticleSystem* ps = AutoDestructParticleSystem::Generate("Test/LongChild", Vector3::Zero());
    // If the child counted, its 1.4 s would carry the effect on to the check at 1.5 s. Ending at
    // 0.5 s shows that the root alone decides.
    EXPECT_NEAR(LifeOf(ps->gameObject()), 0.5, 0.05);
}

TEST_F(AutoDestructParticleSystemTest, LoopingEffectIsNeverDestroyed) {
    ParticleSystem* ps = AutoDestructParticleSystem::Generate("Test/Loop", Vector3::Zero());
    Ref<GameObject> go(ps->gameObject());
    // Four seconds span about eight checks, and each must find the loop alive.
    Seconds(4.0);
    EXPECT_TRUE(go);
}

// One way of ending a loop. A plain function pointer is enough because the lambdas below capture
// nothing.
struct StopCase {
    const char* name;
    void (*act)(ParticleSystem*);
};

// Takes the templates and `LifeOf` from the fixture above and adds the parameter.
class AutoDestructStateTest : public AutoDestructParticleSystemTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(AutoDestructStateTest, StoppedOrPausedLoopGoesAtTheNextCheck) {
    ParticleSystem* ps = AutoDestructParticleSystem::Generate("Test/Loop", Vector3::Zero());
    Ref<GameObject> go(ps->gameObject());
    Seconds(0.7);  // one check passed, the next is at 1.0 s
    GetParam().act(ps);
    // 0.7 + 0.25 = 0.95 s, just short of the check at 1.0 s; the further 0.1 s below passes it.
    // The effect must outlast the first wait and be gone after the second.
    Seconds(0.25);
    EXPECT_TRUE(go) << "still waiting for the check";
    Seconds(0.1);
    EXPECT_FALSE(go) << GetParam().name;
}

// With a plain `Stop`, particles already in the air live on. The last burst before 0.7 s comes at
// about 0.6 s and is gone by 0.9 s, so this case too is over by the check at 1.0 s.
INSTANTIATE_TEST_SUITE_P(States, AutoDestructStateTest,
                         ::testing::Values(StopCase{"Paused", [](ParticleSystem* p) { p->Pause(); }},
                                           StopCase{"Stopped", [](ParticleSystem* p) { p->Stop(); }},
                                           StopCase{"StoppedAndCleared",
                                                    [](ParticleSystem* p) {
                                                        p->Stop(true, ParticleStopBehavior::StopEmittingAndClear);
                                                    }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AutoDestructParticleSystemTest, ObjectWithoutParticlesGoesAtTheFirstCheck) {
    GameObject* go = GameObject::Create("Bare");
    // With no particle system on the object there is nothing to wait for, so the first check ends
    // it.
    go->AddComponent<AutoDestructParticleSystem>();
    EXPECT_NEAR(LifeOf(go), 0.5, 0.05);
}

TEST_F(AutoDestructParticleSystemTest, EachEnablingStartsOneFreshCheck) {
    ParticleSystem* ps = AutoDestructParticleSystem::Generate("Test/Loop", Vector3::Zero());
    auto* helper = ps->GetComponent<AutoDestructParticleSystem>();
    int calls = 0;
    helper->DestroyCall = [&calls] { ++calls; };
    Ref<GameObject> go(ps->gameObject());
    Seconds(0.3);
    // Disabled at 0.3 s, before the first check has run. The effect is then paused, so any check
    // that still ran during the next two seconds would destroy it.
    helper->SetEnabled(false);
    ps->Pause();
    Seconds(2.0);
    EXPECT_TRUE(go) << "a disabled helper checks nothing";
    helper->SetEnabled(true);
    // Counted from the enabling, 0.45 s is before the new check and 0.55 s is after it. The 0.3 s
    // waited earlier does not count.
    Seconds(0.45);
    EXPECT_TRUE(go) << "the new check waits its own half second";
    Seconds(0.1);
    EXPECT_FALSE(go);
    // A single call shows that the old check did not resume beside the new one.
    EXPECT_EQ(calls, 1);
}

TEST_F(AutoDestructParticleSystemTest, UnderAParentAtLocalZeroWithTheParentsLayer) {
    GameObject* parent = GameObject::Create("Anchor");
    parent->SetLayer(LayerMask::NameToLayer("Effect"));
    // The parent is moved, scaled and turned so that an effect keeping its world pose would show
    // up as non-default local values below.
    parent->transform()->SetPosition({5, 0, 0});
    parent->transform()->SetLocalScale({2, 2, 2});
    parent->transform()->SetLocalEulerAngles({0, 90, 0});
    ParticleSystem* ps = AutoDestructParticleSystem::Generate(parent, "Test/Loop", false);
    ASSERT_NE(ps, nullptr);
    EXPECT_EQ(ps->transform()->parent(), parent->transform());
    EXPECT_EQ(ps->transform()->localPosition(), Vector3::Zero());
    EXPECT_EQ(ps->transform()->localRotation(), Quaternion::Identity());
    EXPECT_EQ(ps->transform()->localScale(), Vector3::One());
    // The template asks for the "Default" layer, but the parent's layer wins.
    EXPECT_EQ(ps->gameObject()->layer(), parent->layer());
    EXPECT_NE(ps->GetComponent<AutoDestructParticleSystem>(), nullptr);
}

TEST_F(AutoDestructParticleSystemTest, JustOneDetachesTheOldEffectWhichKeepsPlaying) {
    GameObject* parent = GameObject::Create("Anchor");
    parent->transform()->SetPosition({0, 3, 0});
    ParticleSystem* first = AutoDestructParticleSystem::Generate(parent, "Test/Loop", false);
    ParticleSystem* kept = AutoDestructParticleSystem::Generate(parent, "Test/Loop", false);
    EXPECT_EQ(parent->transform()->childCount(), 2) << "without just-one, effects pile up";
    // With the last argument true, both earlier effects are released from the parent before the
    // new one becomes its only child.
    ParticleSystem* fresh = AutoDestructParticleSystem::Generate(parent, "Test/Loop", true);
    ASSERT_EQ(parent->transform()->childCount(), 1);
    EXPECT_EQ(parent->transform()->GetChild(0), fresh->transform());
    for (ParticleSystem* old : {first, kept}) {
        EXPECT_EQ(old->transform()->parent(), nullptr) << "detached, not destroyed";
        // Both sat at local zero under a parent at height 3, so detaching must keep the world
        // position and not carry the local zero over.
        EXPECT_EQ(old->transform()->position(), (Vector3{0, 3, 0})) << "where it was";
    }
    Seconds(1.0);
    EXPECT_TRUE(Ref<ParticleSystem>(first));
    EXPECT_TRUE(first->isPlaying());
}

TEST_F(AutoDestructParticleSystemTest, MissingTemplateIsAnErrorAndNothing) {
    LogCapture log;
    EXPECT_EQ(AutoDestructParticleSystem::Generate("Test/Nope", Vector3::Zero()), nullptr);
    EXPECT_EQ(AutoDestructParticleSystem::Generate(GameObject::Create("P"), "Test/Nope", true), nullptr);
    // A null parent is an error even though this template exists. Together with the two missing
    // templates that makes the three errors counted below.
    EXPECT_EQ(AutoDestructParticleSystem::Generate(nullptr, "Test/Loop", true), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error), 3);
    EXPECT_TRUE(log.Contains("Test/Nope"));
}

TEST_F(AutoDestructParticleSystemTest, TemplateWithoutParticlesStillCleansItselfUp) {
    ParticleSystem* ps = AutoDestructParticleSystem::Generate("Test/NoParticles", Vector3::Zero());
    // A null result does not mean that nothing was created: the object exists without a particle
    // system, and the caller gets no handle to it. It is therefore looked up by name in the world.
    EXPECT_EQ(ps, nullptr);
    GameObject* go = nullptr;
    for (GameObject* g : World::Get().AllGameObjects())
        if (g->GetName() == "NoParticles") go = g;
    ASSERT_NE(go, nullptr);
    // The helper is added even so, and removes the object at its first check.
    EXPECT_NEAR(LifeOf(go), 0.5, 0.05);
}

}  // namespace
