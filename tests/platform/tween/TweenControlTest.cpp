// Tests of tween control: tags, targets, kill with and without completing, killing from callbacks,
// destroyed targets, and the transform tweens.
#include <string>
#include <vector>

#include "TestWorld.h"
#include "platform/tween/Tween.h"

using namespace eng;

namespace {

// Exercises control over running tweens: ending them by tag, by target or all at once, from
// outside or from inside their own callbacks, and after their target is destroyed. Tests create
// tweens, run the world for a number of frames of 1/64 s, interfere, then run on to show that
// nothing moves or fires afterwards. Counters record which callbacks ran, which tells a completion
// from a plain kill. The later tests cover the transform tweens, down to whether punch and shake
// put back the starting pose.
constexpr double kDt = 1.0 / 64.0;

class TweenControlTest : public test::WorldTest {
protected:
    void Step(int n = 1) { World::Get().Run(n, kDt); }
    struct Counters {
        int updates = 0, completes = 0, kills = 0;
    };
    TweenPtr Float(float& v, float to, float duration, Counters* c = nullptr) {
        auto t = Tweens::To([&v] { return v; }, [&v](float x) { v = x; }, to, duration)->SetEase(Ease::Linear);
        if (c) {
            // The callbacks keep the raw pointer, so the Counters object must outlive the tween's
            // last callback.
            t->OnUpdate([c] { ++c->updates; })->OnComplete([c] { ++c->completes; })->OnKill([c] { ++c->kills; });
        }
        return t;
    }
};

// ---------------------------------------------------------------------------------------------------
// Tags and targets

struct KillCase {
    const char* name;
    bool complete;
    // Half way is 8 * 1/64 = 0.125 s of 0.25 s, so a plain kill leaves 0.5 while a completing one
    // jumps to 1.
    float expectedValue;  // after 8 of 16 frames, then the kill
    int completes, kills;
};

TEST_F(TweenControlTest, KillByTagWithAndWithoutCompleting) {
    const KillCase cases[] = {
        {"kill", false, 0.5f, 0, 1},
        {"kill completing", true, 1.0f, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases reuse the same tags and expect exact counts, so the second must not find
        // tweens left by the first.
        World::Get().Reset();
        float tagged = 0, other = 0;
        Counters ct, co;
        Float(tagged, 1.0f, 0.25f, &ct)->SetId("fx");
        Float(other, 1.0f, 0.25f, &co)->SetId("other");
        Step(8);
        EXPECT_TRUE(Tweens::IsTweening("fx"));
        EXPECT_EQ(Tweens::Kill("fx", c.complete), 1);
        EXPECT_FALSE(Tweens::IsTweening("fx"));
        EXPECT_FLOAT_EQ(tagged, c.expectedValue);
        // Enough frames for the untouched tween to finish, which proves that the kill was limited
        // to its tag.
        Step(16);
        EXPECT_FLOAT_EQ(tagged, c.expectedValue) << "a killed tween never moves again";
        EXPECT_EQ(ct.completes, c.completes);
        EXPECT_EQ(ct.kills, c.kills);
        EXPECT_EQ(other, 1.0f);
        EXPECT_EQ(co.completes, 1);
        // The tag went with the killed tween, so a second kill finds nothing and returns 0.
        EXPECT_EQ(Tweens::Kill("fx"), 0);
    }
}

TEST_F(TweenControlTest, CompleteByTagAndKillAll) {
    float a = 0, b = 0, c = 0;
    Counters ca, cb, cc;
    Float(a, 1.0f, 1.0f, &ca)->SetId("x");
    Float(b, 1.0f, 1.0f, &cb)->SetId("x");
    Float(c, 1.0f, 1.0f, &cc);
    Step(4);
    // Returns how many tweens were completed; the third has no tag and stays active for KillAll
    // below.
    EXPECT_EQ(Tweens::Complete("x"), 2);
    EXPECT_EQ(a, 1.0f);
    EXPECT_EQ(b, 1.0f);
    EXPECT_EQ(ca.completes + cb.completes, 2);
    EXPECT_EQ(Tweens::ActiveCount(), 1);
    EXPECT_EQ(Tweens::KillAll(), 1);
    // KillAll does not complete by default: OnKill runs and OnComplete does not.
    EXPECT_EQ(cc.completes, 0);
    EXPECT_EQ(cc.kills, 1);
    EXPECT_EQ(Tweens::ActiveCount(), 0);
    EXPECT_EQ(Tweens::Kill(""), 0) << "an empty tag matches nothing";
}

TEST_F(TweenControlTest, KillByTargetMatchesTheExactObject) {
    auto* go = GameObject::Create("mover");
    auto* other = GameObject::Create("other");
    auto move = Tweens::DoMoveX(go->transform(), 5.0f, 1.0f);
    Tweens::DoMoveX(other->transform(), 5.0f, 1.0f);
    float owned = 0;
    // A game object and its transform are different targets, so this tween survives the kill aimed
    // at the transform.
    Float(owned, 1.0f, 1.0f)->SetTarget(go);
    EXPECT_EQ(move->Target(), go->transform());
    EXPECT_TRUE(Tweens::IsTweeningTarget(go->transform()));
    EXPECT_TRUE(Tweens::IsTweeningTarget(go));
    EXPECT_EQ(Tweens::KillTarget(go->transform()), 1);
    EXPECT_FALSE(Tweens::IsTweeningTarget(go->transform()));
    EXPECT_TRUE(Tweens::IsTweeningTarget(go));
    // The second argument completes the tween, hence owned ends at 1 without another step.
    EXPECT_EQ(Tweens::KillTarget(go, true), 1);
    EXPECT_EQ(owned, 1.0f);
    EXPECT_TRUE(Tweens::IsTweeningTarget(other->transform()));
    EXPECT_EQ(Tweens::KillTarget(nullptr), 0);
}

// ---------------------------------------------------------------------------------------------------
// Killing from callbacks

TEST_F(TweenControlTest, KillAllFromAnUpdateCallbackIsSafe) {
    float a = 0, b = 0;
    Counters cb;
    // This tween was created first and so steps first. Its callback kills the second while the
    // system is still going through its tweens in that frame.
    Float(a, 1.0f, 1.0f)->OnUpdate([] { Tweens::KillAll(); });
    Float(b, 1.0f, 1.0f, &cb);
    Step(4);
    EXPECT_EQ(Tweens::ActiveCount(), 0);
    EXPECT_EQ(b, 0.0f) << "killed before its first step in the same frame";
    EXPECT_EQ(cb.kills, 1);
    EXPECT_EQ(cb.updates, 0);
}

TEST_F(TweenControlTest, ATweenCompletingItselfFromItsUpdateCompletesOnce) {
    float a = 0;
    Counters c;
    auto t = Float(a, 1.0f, 1.0f, &c);
    // Replaces the update callback that Float installed; were both kept, the count below would be
    // 2.
    t->OnUpdate([&] {
        ++c.updates;
        // Asks for completion in the middle of the tween's own step, the case where the end could
        // be processed twice: once by this call and once by the step that is still running.
        t->Kill(true);
    });
    Step(3);
    EXPECT_EQ(a, 1.0f);
    EXPECT_EQ(c.completes, 1);
    EXPECT_EQ(c.kills, 1);
    EXPECT_EQ(c.updates, 1);
}

TEST_F(TweenControlTest, ASequenceCallbackCompletingItsSequence) {
    float x = 0;
    std::vector<std::string> log;
    auto s = Tweens::Sequence();
    s->SetId("seq");
    s->AppendCallback([&] {
         log.push_back("first");
         Tweens::Kill("seq", true);  // finishes once this step is over
         log.push_back("asked");
     })
        ->Append(Float(x, 1.0f, 1.0f))
        ->AppendCallback([&] { log.push_back("last"); })
        ->OnComplete([&] { log.push_back("complete"); })
        ->OnKill([&] { log.push_back("kill"); });
    Step();
    // The kill request waits for the running callback to return, so "asked" comes before "last".
    // The rest of the timeline is then played out at once, and complete is reported before kill.
    EXPECT_EQ(log, (std::vector<std::string>{"first", "asked", "last", "complete", "kill"}));
    EXPECT_EQ(x, 1.0f);
    EXPECT_FALSE(s->IsActive());
    Step(10);
    EXPECT_EQ(log.size(), 5u);
}

TEST_F(TweenControlTest, ASequenceCallbackKillingItsSequenceStopsTheRest) {
    float x = 0;
    int later = 0, completes = 0;
    auto s = Tweens::Sequence()
                 ->AppendCallback([] { Tweens::KillAll(); })
                 ->Append(Float(x, 1.0f, 0.25f))
                 ->AppendCallback([&] { ++later; });
    s->OnComplete([&] { ++completes; });
    Step(32);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(later, 0);
    EXPECT_EQ(completes, 0);
}

TEST_F(TweenControlTest, OnCompleteMayStartANewTweenOfTheSameTag) {
    float x = 0;
    int second = 0;
    Float(x, 1.0f, 0.125f)->SetId("fx")->OnComplete([&] {
        Tweens::Kill("fx");  // the finishing tween itself is already over
        // The new tween takes its first step in the next frame and reads its start value of 1
        // then, so the 8 steps below take it exactly back to 0.
        Float(x, 0.0f, 0.125f)->SetId("fx")->OnComplete([&] { ++second; });
    });
    Step(8);
    EXPECT_EQ(x, 1.0f);
    // The tag now belongs to the second tween; the cleanup of the finished one must not take it
    // along.
    EXPECT_TRUE(Tweens::IsTweening("fx"));
    Step(8);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(second, 1);
}

// ---------------------------------------------------------------------------------------------------
// Destroyed targets

struct DestroyCase {
    const char* name;
    // Chooses between DestroyImmediate, which acts at once, and Destroy, which may leave the
    // object alive until the end of the frame.
    bool immediate;
};

TEST_F(TweenControlTest, ATweenWhoseTargetIsDestroyedStopsQuietly) {
    for (const DestroyCase c : {DestroyCase{"Destroy", false}, DestroyCase{"DestroyImmediate", true}}) {
        SCOPED_TRACE(c.name);
        World::Get().Reset();
        auto* go = GameObject::Create("target");
        Counters ct;
        auto t = Tweens::DoMove(go->transform(), Vector3{4, 0, 0}, 0.25f)->SetEase(Ease::Linear);
        t->OnUpdate([&] { ++ct.updates; })->OnComplete([&] { ++ct.completes; })->OnKill([&] { ++ct.kills; });
        Step(8);
        // 8 of 16 frames, linear from 0 to 4, gives 2.
        EXPECT_FLOAT_EQ(go->transform()->position().x, 2.0f);
        int updatesBefore = ct.updates;
        if (c.immediate)
            Object::DestroyImmediate(go);
        else
            Object::Destroy(go);
        Step(16);
        EXPECT_FALSE(t->IsActive());
        EXPECT_TRUE(t->TargetDead());
        EXPECT_EQ(t->Target(), nullptr);
        EXPECT_EQ(ct.completes, 0);
        // Even OnKill stays silent: a dead target ends the tween without any notice, unlike an
        // explicit kill.
        EXPECT_EQ(ct.kills, 0);
        // One more update is allowed because Destroy may let the object live through the next
        // frame.
        EXPECT_LE(ct.updates, updatesBefore + 1);
        EXPECT_EQ(Tweens::ActiveCount(), 0);
        t->Kill(true);  // still quiet
        EXPECT_EQ(ct.completes, 0);
    }
}

TEST_F(TweenControlTest, KillCompletingATweenWithADeadTargetCallsNothing) {
    auto* go = GameObject::Create("target");
    int callbacks = 0;
    Tweens::DoScale(go->transform(), 2.0f, 1.0f)
        ->SetId("fx")
        ->OnComplete([&] { ++callbacks; })
        ->OnKill([&] { ++callbacks; });
    Step(2);
    Object::DestroyImmediate(go);
    // Holds straight after the destroy with no step between, so the query itself has to look at
    // the target and not rely on a later cleanup.
    EXPECT_FALSE(Tweens::IsTweening("fx"));
    Tweens::Kill("fx", true);
    Tweens::KillAll();
    Step(2);
    EXPECT_EQ(callbacks, 0);
}

TEST_F(TweenControlTest, ASequenceSkipsANestedTweenWhoseTargetDied) {
    auto* go = GameObject::Create("part");
    int after = 0, completes = 0;
    auto s = Tweens::Sequence()
                 ->Append(Tweens::DoMoveY(go->transform(), 3.0f, 0.25f))
                 ->AppendCallback([&] { ++after; });
    s->OnComplete([&] { ++completes; });
    Step(4);
    Object::DestroyImmediate(go);
    // 20 steps in all pass the 0.25 s mark, so the callback behind the dead tween gets its turn
    // and the sequence completes normally.
    Step(16);
    EXPECT_EQ(after, 1);
    EXPECT_EQ(completes, 1);
}

TEST_F(TweenControlTest, ASequenceWhoseOwnTargetDiedStopsQuietly) {
    auto* owner = GameObject::Create("owner");
    auto* part = GameObject::Create("part");
    int callbacks = 0;
    auto s = Tweens::Sequence()
                 ->Append(Tweens::DoMoveY(part->transform(), 3.0f, 0.25f))
                 ->AppendCallback([&] { ++callbacks; });
    // The target is set on the sequence, not on the nested tween: when owner dies the whole
    // timeline stops, although part is still alive.
    s->SetTarget(owner)->OnComplete([&] { ++callbacks; })->OnKill([&] { ++callbacks; });
    Step(4);
    float y = part->transform()->position().y;
    Object::Destroy(owner);
    Step(20);
    EXPECT_EQ(callbacks, 0);
    EXPECT_FALSE(s->IsActive());
    // The bound is roomy: with the default OutQuad, going from 4/16 to 5/16 of the move adds about
    // 0.09 of 3 units, or 0.27.
    EXPECT_LE(part->transform()->position().y, y + 0.75f + 1e-4f) << "at most the frame of the destroy";
}

TEST_F(TweenControlTest, NullTransformGivesAnInertTween) {
    LogCapture logs;
    int completes = 0;
    // The result is an inactive tween rather than null, so a caller's chained setters still work.
    auto t = Tweens::DoMove(nullptr, Vector3{1, 1, 1}, 0.5f)->SetEase(Ease::OutBack)->OnComplete([&] { ++completes; });
    EXPECT_FALSE(t->IsActive());
    EXPECT_TRUE(logs.Contains(LogLevel::Warning, "DoMove on a null transform"));
    Step(40);
    EXPECT_EQ(completes, 0);
}

// ---------------------------------------------------------------------------------------------------
// Transform tweens

TEST_F(TweenControlTest, WorldAndLocalMovesPerAxis) {
    auto* parent = GameObject::Create("parent");
    parent->transform()->SetPosition({10, 0, 0});
    auto* child = GameObject::Create("child", parent->transform());
    // With the parent at x 10, the child starts at world x 11.
    child->transform()->SetLocalPosition({1, 2, 3});
    auto* world = GameObject::Create("world");
    world->transform()->SetPosition({1, 2, 3});

    Tweens::DoMoveX(child->transform(), 20.0f, 0.25f);                  // world x 11 -> 20
    // Runs together with the world x move on the same transform, so each tween may write its own
    // axis alone and must leave the other's result in place.
    Tweens::DoLocalMoveY(child->transform(), 5.0f, 0.25f);              // local y 2 -> 5
    auto* relative = GameObject::Create("relative");
    relative->transform()->SetLocalPosition({1, 2, 3});
    Tweens::DoMove(world->transform(), Vector3{0, 0, 0}, 0.25f);
    // Relative makes 1 an offset added to the starting z of 3.
    Tweens::DoLocalMoveZ(relative->transform(), 1.0f, 0.25f)->SetRelative();  // z 3 -> 4
    Step(16);
    EXPECT_NEAR(child->transform()->position().x, 20.0f, 1e-4f);
    // World x 20 under a parent at 10 is local x 10.
    EXPECT_NEAR(child->transform()->localPosition().x, 10.0f, 1e-4f);
    EXPECT_NEAR(child->transform()->localPosition().y, 5.0f, 1e-4f);
    EXPECT_NEAR(child->transform()->localPosition().z, 3.0f, 1e-4f);
    EXPECT_EQ(world->transform()->position(), (Vector3{0, 0, 0}));
    EXPECT_EQ(relative->transform()->localPosition(), (Vector3{1, 2, 4}));
}

TEST_F(TweenControlTest, RotateTakesTheShortWayAndScaleReachesItsEnd) {
    auto* go = GameObject::Create("r");
    // From 350 to 10 the short way is 20 degrees through 0, while interpolating the plain numbers
    // would pass through 180.
    go->transform()->SetLocalEulerAngles({0, 350, 0});
    Tweens::DoLocalRotate(go->transform(), Vector3{0, 10, 0}, 0.25f)->SetEase(Ease::Linear);
    Tweens::DoScale(go->transform(), 3.0f, 0.25f);
    Step(8);
    Vector3 e = go->transform()->localEulerAngles();
    // DeltaAngle treats 0 and 360 as equal, so the check does not depend on which of them the
    // angles come back as.
    EXPECT_NEAR(Mathf::DeltaAngle(e.y, 0.0f), 0.0f, 0.05f) << "half way through the short way is 0, got " << e.y;
    Step(8);
    EXPECT_NEAR(Mathf::DeltaAngle(go->transform()->localEulerAngles().y, 10.0f), 0.0f, 0.05f);
    EXPECT_EQ(go->transform()->localScale(), (Vector3{3, 3, 3}));

    auto* q = GameObject::Create("q");
    Quaternion to = Quaternion::Euler(0, 0, 120);
    Tweens::DoRotateQuaternion(q->transform(), to, 0.25f);
    Step(16);
    EXPECT_NEAR(Quaternion::Angle(q->transform()->rotation(), to), 0.0f, 0.05f);
}

TEST_F(TweenControlTest, PunchAndShakeReturnToTheStart) {
    auto* go = GameObject::Create("fx");
    go->transform()->SetLocalPosition({1, 2, 3});
    go->transform()->SetLocalScale({2, 2, 2});
    Tweens::DoPunchScale(go->transform(), Vector3{0.5f, 0.5f, 0.5f}, 0.5f, 4);
    Tweens::DoShakePosition(go->transform(), 0.5f, Vector3{1, 1, 0}, 20);
    float maxScale = 0, maxOffset = 0;
    // 31 of the 32 frames in 0.5 s, so the peaks are gathered while both effects still run; the
    // single step after the loop is the one that ends them.
    for (int i = 0; i < 31; ++i) {
        Step();
        maxScale = std::max(maxScale, go->transform()->localScale().x);
        maxOffset = std::max(maxOffset, Vector3::Distance(go->transform()->localPosition(), {1, 2, 3}));
        EXPECT_EQ(go->transform()->localPosition().z, 3.0f) << "no strength on z";
    }
    EXPECT_GT(maxScale, 2.2f);
    // The punch adds at most its strength of 0.5 to the starting scale of 2.
    EXPECT_LE(maxScale, 2.5f + 1e-4f);
    EXPECT_GT(maxOffset, 0.2f);
    Step();
    // Compared exactly: the start values must be put back as they were, or repeated effects would
    // make the object drift.
    EXPECT_EQ(go->transform()->localScale(), (Vector3{2, 2, 2}));
    EXPECT_EQ(go->transform()->localPosition(), (Vector3{1, 2, 3}));

    auto* r = GameObject::Create("rot");
    Tweens::DoShakeRotation(r->transform(), 0.25f, Vector3{0, 0, 30});
    Step(8);
    // Half way the rotation just has to differ from the start, since the amount depends on random
    // values.
    EXPECT_GT(Quaternion::Angle(r->transform()->localRotation(), Quaternion::Identity()), 0.01f);
    Step(8);
    EXPECT_NEAR(Quaternion::Angle(r->transform()->localRotation(), Quaternion::Identity()), 0.0f, 1e-3f);
}

TEST_F(TweenControlTest, ShakeIsReproducibleUnderTheSameSeed) {
    auto run = [&] {
        World::Get().Reset();
        // Seeding comes after the reset and before the shake is created, so both runs draw the
        // same random numbers.
        RandomSeam::UseSeed(99);
        auto* go = GameObject::Create("fx");
        Tweens::DoShakePosition(go->transform(), 0.25f, Vector3{1, 1, 1});
        std::vector<Vector3> path;
        // Stops one frame short of the 16 that make 0.25 s, so every recorded point belongs to the
        // moving part.
        for (int i = 0; i < 15; ++i) {
            Step();
            path.push_back(go->transform()->localPosition());
        }
        return path;
    };
    EXPECT_EQ(run(), run());
}

}  // namespace
