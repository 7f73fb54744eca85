// The sync into Bullet visits only the collision objects whose transforms (or ancestors) changed. Each case
// plays the same frames twice, once that way and once visiting every object, and the two must leave Bullet
// and the transforms the same to the bit, frame by frame, with the same trigger entries. The step's own
// shortcuts (motion states only on kinematic bodies, resting bodies keeping their motion prediction) are
// held to Bullet's full path the same way.
#include <cstdint>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "PhysicsTestSupport.h"
#include "platform/physics/detail/PhysicsProxy.h"

namespace test {
namespace {

using namespace eng;

// What a case builds: the objects whose poses are compared, the bodies whose Bullet state is compared, and
// what game code does at a given frame.
struct Scene {
    // Compared through their Transforms, so an object without a Rigidbody, such as a moved shelf
    // or holder, can be checked too.
    std::vector<GameObject*> objects;
    std::vector<Rigidbody*> bodies;
    // Read once, after the last frame, so only which entries came and in what order is compared,
    // not the frame of each.
    std::vector<TriggerRecorder*> triggers;
    // Runs before the frame's step, so the record of frame n already shows what act(n) did. It may
    // be left empty.
    std::function<void(int frame)> act;
};

// Declared ahead because SyncCase names the fixture in its build signature while the fixture takes
// SyncCase as its parameter.
class TransformSyncTest;

// One scene and how long to play it. build runs anew for each play, so the pointers it hands out,
// and those its act captures, serve that play alone.
struct SyncCase {
    // Also used unchanged as the test's name suffix, so it must be unique and hold only letters,
    // digits or underscores, which is what GoogleTest accepts there.
    const char* name;
    int frames;
    std::function<Scene(TransformSyncTest&)> build;
};

// GoogleTest finds this by argument lookup; without it a failing case would be printed as the raw
// bytes of the struct.
void PrintTo(const SyncCase& c, std::ostream* os) { *os << c.name; }

void PushBits(std::vector<std::uint32_t>& out, float v) {
    std::uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    out.push_back(b);
}

// Appends seven words, three for the origin and four for the rotation, which Bullet works out from
// its basis matrix.
void PushPose(std::vector<std::uint32_t>& out, const btTransform& t) {
    for (int i = 0; i < 3; ++i) PushBits(out, t.getOrigin()[i]);
    const btQuaternion q = t.getRotation();
    for (int i = 0; i < 4; ++i) PushBits(out, q[i]);
}

// Everything the step left behind, read without syncing (a query would sync at another moment).
std::vector<std::uint32_t> Record(const Scene& s) {
    std::vector<std::uint32_t> out;
    for (GameObject* go : s.objects) {
        const Vector3 p = go->transform()->position();
        const Quaternion q = go->transform()->rotation();
        for (float v : {p.x, p.y, p.z, q.x, q.y, q.z, q.w}) PushBits(out, v);
    }
    for (Rigidbody* rb : s.bodies) {
        // Looked up afresh for each record, as a scene may deactivate a body or switch its kind
        // between frames.
        const detail::PhysicsProxy* p = PhysicsWorld::Get().BodyOf(rb);
        if (!p || !p->object) {
            // One marker stands in for the whole body, so a run that has the object and a run that
            // lacks it cannot give equal records. As float bits the value is a NaN, so no finite
            // coordinate looks like it.
            out.push_back(0xffffffffu);
            continue;
        }
        PushPose(out, p->object->getWorldTransform());
        // Bullet takes a kinematic body's velocity from the difference between this pose and the
        // world pose, so a wrong value here would push neighbours wrongly a step later even while
        // the world pose still agrees.
        PushPose(out, p->object->getInterpolationWorldTransform());
        // Null while the object is in no Bullet world. The box is recorded because pairs are found
        // from it: a stale one can miss a contact though the pose is right.
        const btBroadphaseProxy* h = p->object->getBroadphaseHandle();
        if (h)
            for (int i = 0; i < 3; ++i) {
                PushBits(out, h->m_aabbMin[i]);
                PushBits(out, h->m_aabbMax[i]);
            }
        // Shows a body that was woken, or left asleep, in one run only, before any movement gives
        // it away.
        out.push_back(static_cast<std::uint32_t>(p->object->getActivationState()));
        // The upcast gives null for a collision object that is not a rigid body, which then adds
        // no velocity. Spin is not written itself and shows through the rotations.
        if (const auto* b = btRigidBody::upcast(p->object.get()))
            for (int i = 0; i < 3; ++i) PushBits(out, b->getLinearVelocity()[i]);
    }
    // Covers objects the scene does not list, such as the ground: one added or dropped in a single
    // run changes the count.
    out.push_back(static_cast<std::uint32_t>(PhysicsWorld::Get().CollisionObjectCount()));
    return out;
}

// The result of one play, held as plain numbers and strings because the next play resets the world
// that the scene's pointers refer to.
struct Trace {
    std::vector<std::vector<std::uint32_t>> frames;
    std::vector<std::string> entered;
    // One entry per point of a fixed grid: 13 values of x from -3 to 3 and 3 of z, 39 in all, so
    // equal indices mean equal places.
    std::vector<std::string> hits;
};

class TransformSyncTest : public PhysicsTest, public ::testing::WithParamInterface<SyncCase> {
protected:
    // Plays the case from an empty world under the given switches. Both are set on every call,
    // before the scene is built, so nothing carries over from the previous play and the objects
    // are created under the same mode they are stepped in.
    Trace Play(bool visitOnlyChanged, bool stepShortcuts = true) {
        World::Get().Reset();
        PhysicsWorld::Get().SetVisitOnlyChanged(visitOnlyChanged);
        PhysicsWorld::Get().SetStepShortcuts(stepShortcuts);
        Scene scene = GetParam().build(*this);
        Trace trace;
        for (int frame = 0; frame < GetParam().frames; ++frame) {
            // Changes come first, then the step, then the record; recording before the step would
            // show the poses game code wrote and not what Bullet made of them.
            if (scene.act) scene.act(frame);
            Frames(1);
            trace.frames.push_back(Record(scene));
        }
        // Joined as recorder name, "<", entry, in scene order and then entry order, so the same
        // entries in another order count as a difference.
        for (TriggerRecorder* r : scene.triggers)
            for (const std::string& name : r->entered) trace.entered.push_back(r->gameObject()->GetName() + "<" + name);
        // At the end the queries (which sync first) must find the same objects.
        for (float x = -3; x <= 3; x += 0.5f)
            for (float z = -1; z <= 1; z += 1) trace.hits.push_back(HitBelow(x, z));
        return trace;
    }

public:  // the fixture's builders, for the scenes below
    // The scenes are free functions, so they reach the base fixture's helpers through public
    // members like this one.
    GameObject* MakeStatic(const std::string& name, Vector3 pos, Vector3 size, int layer = 0) {
        return StaticBox(name, pos, size, layer);
    }
    // With the ground's top at y = 0.5, a body of the default size rests with its centre at y =
    // 1.0, the height many scenes start from.
    Rigidbody* MakeBody(const std::string& name, Vector3 pos, Vector3 size = {1, 1, 1}, bool kinematic = false) {
        return BodyBox(name, pos, size, kinematic);
    }
    TriggerRecorder* MakeTrigger(const std::string& name, Vector3 pos, Vector3 size) {
        return TriggerBox(name, pos, size);
    }
    GameObject* MakeGround() { return Ground(); }
    // For the scene that builds its sensor by hand as a child object instead of calling
    // MakeTrigger.
    static constexpr int kSensorLayer = kCheckArea;
};

// Step shortcuts are on in both plays, so a failure here points to the visiting alone. The test
// asks only that the plays agree; it does not judge whether the motion itself is right.
TEST_P(TransformSyncTest, VisitingOnlyChangedObjectsLeavesBulletAsTheFullWalk) {
    const Trace quick = Play(true);
    const Trace full = Play(false);
    // Guards the indexing below. The loop then stops at the first differing frame, since later
    // ones mostly follow from it.
    ASSERT_EQ(quick.frames.size(), full.frames.size());
    for (std::size_t f = 0; f < full.frames.size(); ++f)
        ASSERT_EQ(quick.frames[f], full.frames[f]) << "first difference after frame " << f;
    EXPECT_EQ(quick.entered, full.entered);
    EXPECT_EQ(quick.hits, full.hits);
}

// Both plays visit only changed objects and differ just in the shortcuts, the counterpart of the
// test above.
TEST_P(TransformSyncTest, StepShortcutsLeaveBulletAsItsFullPath) {
    const Trace quick = Play(true, true);
    const Trace full = Play(true, false);
    ASSERT_EQ(quick.frames.size(), full.frames.size());
    for (std::size_t f = 0; f < full.frames.size(); ++f)
        ASSERT_EQ(quick.frames[f], full.frames[f]) << "first difference after frame " << f;
    EXPECT_EQ(quick.entered, full.entered);
    EXPECT_EQ(quick.hits, full.hits);
}

// Frames at 60 Hz: a box dropped from just above the ground sleeps within about 1.5 s.
constexpr int kAsleep = 100;

// Only the holder is written to, so the arm's new pose has to be noticed through its parent.
Scene ParentMovesKinematicChild(TransformSyncTest& t) {
    t.MakeGround();
    GameObject* holder = GameObject::Create("Holder");
    Rigidbody* arm = t.MakeBody("Arm", {0, 1.2f, 0}, {0.5f, 0.5f, 0.5f}, true);
    arm->transform()->SetParent(holder->transform(), true);
    Rigidbody* box = t.MakeBody("Box", {1.5f, 1.0f, 0});
    return {{holder, arm->gameObject(), box->gameObject()}, {arm, box}, {}, [holder](int frame) {
                // 40 moves of 0.05 take the arm 2 m along x. Its front starts at 0.25 and the
                // box's near side is at 1.0, so it meets the box after about 15 moves and pushes
                // it on.
                if (frame >= 20 && frame < 60) holder->transform()->Translate({0.05f, 0, 0});
            }};
}

// The shelf's top is at 2.1 and the box's centre at 2.6, so the box rests on it from the start and
// can fall asleep before its support goes.
Scene ParentMovesStaticUnderSleepingBody(TransformSyncTest& t) {
    t.MakeGround();
    GameObject* stand = GameObject::Create("Stand");
    GameObject* shelf = t.MakeStatic("Shelf", {0, 2, 0}, {1, 0.2f, 1});
    shelf->transform()->SetParent(stand->transform(), true);
    Rigidbody* box = t.MakeBody("Box", {0, 2.6f, 0});
    return {{stand, shelf, box->gameObject()}, {box}, {}, [stand](int frame) {
                if (frame == kAsleep) stand->transform()->SetPosition({3, 0, 0});
            }};
}

Scene StaticMovedFromUnderSleepingBody(TransformSyncTest& t) {
    t.MakeGround();
    GameObject* shelf = t.MakeStatic("Shelf", {0, 2, 0}, {1, 0.2f, 1});
    Rigidbody* box = t.MakeBody("Box", {0, 2.6f, 0});
    Rigidbody* other = t.MakeBody("Other", {-2, 1.0f, 0});
    return {{shelf, box->gameObject(), other->gameObject()}, {box, other}, {}, [shelf](int frame) {
                // The shelf now spans x from 0.4 to 1.4 and the box from -0.5 to 0.5: a strip of
                // 0.1 still overlaps, but the box's centre is past the edge. Other, on the ground
                // out of reach, shows whether an unrelated body is disturbed.
                if (frame == kAsleep) shelf->transform()->SetPosition({0.9f, 2, 0});
            }};
}

// Extra has no Rigidbody of its own, so being hung under the carrier and let go again tests more
// than a change of pose; the object count in each record watches for that too.
Scene ColliderReparentedUnderAndAwayFromBody(TransformSyncTest& t) {
    t.MakeGround();
    Rigidbody* carrier = t.MakeBody("Carrier", {0, 3, 0});
    GameObject* extra = t.MakeStatic("Extra", {2, 1, 0}, {0.5f, 0.5f, 0.5f});
    return {{carrier->gameObject(), extra}, {carrier}, {}, [carrier, extra](int frame) {
                if (frame == 10) {
                    extra->transform()->SetParent(carrier->transform(), false);
                    // Reparenting and moving fall in the same frame, so the sync sees just the
                    // final place: x from 0.55 to 1.05, clear of the carrier's side at 0.5.
                    extra->transform()->SetLocalPosition({0.8f, 0, 0});
                }
                if (frame == 70) extra->transform()->SetParent(nullptr, true);
            }};
}

Scene BodyTeleportedAfterSleeping(TransformSyncTest& t) {
    t.MakeGround();
    Rigidbody* box = t.MakeBody("Box", {0, 1.0f, 0});
    Rigidbody* stay = t.MakeBody("Stay", {2, 1.0f, 0});
    return {{box->gameObject(), stay->gameObject()}, {box, stay}, {}, [box](int frame) {
                // The turn comes five frames after the jump, so a position-only and a
                // rotation-only change are each tried, the second on a body already in motion.
                if (frame == kAsleep) box->transform()->SetPosition({-1, 3, 0});
                if (frame == kAsleep + 5) box->transform()->SetRotation(Quaternion::Euler({0, 0, 30}));
            }};
}

Scene ChildColliderMovedAndScaled(TransformSyncTest& t) {
    t.MakeGround();
    Rigidbody* body = t.MakeBody("Body", {0, 2, 0});
    GameObject* limb = GameObject::Create("Limb", body->transform());
    limb->transform()->SetLocalPosition({0.8f, 0, 0});
    limb->AddComponent<BoxCollider>()->SetSize({0.4f, 0.4f, 0.4f});
    return {{body->gameObject(), limb}, {body}, {}, [limb](int frame) {
                if (frame == 30) limb->transform()->SetLocalPosition({-0.8f, 0.2f, 0});
                // The limb's width goes from 0.4 to 0.8, so it spans local x from -1.2 to -0.4 and
                // now overlaps the body, whose side is at -0.5.
                if (frame == 60) limb->transform()->SetLocalScale({2, 1, 1});
                if (frame == 90) limb->transform()->SetLocalPosition({-0.8f, 0.2f, 0});  // the same pose again
            }};
}

Scene StaticScaledUnderSleepingBody(TransformSyncTest& t) {
    t.MakeGround();
    GameObject* shelf = t.MakeStatic("Shelf", {0, 2, 0}, {1, 0.2f, 1});
    Rigidbody* box = t.MakeBody("Box", {0.3f, 2.6f, 0}, {0.5f, 0.5f, 0.5f});
    return {{shelf, box->gameObject()}, {box}, {}, [shelf](int frame) {
                // The shelf shrinks to x from -0.1 to 0.1 without its position changing, while the
                // box's centre stays at 0.3, beyond the new edge.
                if (frame == kAsleep) shelf->transform()->SetLocalScale({0.2f, 1, 1});
            }};
}

Scene LayerChangedToOneTheGroundIgnores(TransformSyncTest& t) {
    t.MakeGround();
    Physics::IgnoreLayerCollision(0, 12, true);
    Rigidbody* box = t.MakeBody("Box", {0, 1.0f, 0});
    Rigidbody* stay = t.MakeBody("Stay", {2, 1.0f, 0});
    return {{box->gameObject(), stay->gameObject()}, {box, stay}, {}, [box](int frame) {
                // No pose changes here, so the quick run cannot learn of it from a moved
                // transform. The wake comes five frames later to keep the effect of the layer
                // change apart from that of waking.
                if (frame == 40) box->gameObject()->SetLayer(12);
                if (frame == 45) box->WakeUp();
            }};
}

// No game code acts here: the sensor moves only because the step moves its parent, falling from y
// = 6 past the heights of Target at 3 and Zone at 2.
Scene TriggerRidingOnAFallingBody(TransformSyncTest& t) {
    t.MakeGround();
    Rigidbody* carrier = t.MakeBody("Carrier", {0, 6, 0}, {0.5f, 0.5f, 0.5f});
    GameObject* sensor = GameObject::Create("Sensor", carrier->transform());
    sensor->SetLayer(TransformSyncTest::kSensorLayer);
    sensor->transform()->SetLocalPosition({1, 0, 0});
    sensor->AddComponent<BoxCollider>()->SetIsTrigger(true);
    auto* heard = sensor->AddComponent<TriggerRecorder>();
    TriggerRecorder* zone = t.MakeTrigger("Zone", {1, 2, 0}, {1, 1, 1});
    Rigidbody* target = t.MakeBody("Target", {1, 3, 0}, {0.3f, 0.3f, 0.3f}, true);
    return {{carrier->gameObject(), sensor}, {carrier, target}, {heard, zone}, {}};
}

Scene NestedKinematicBodyAndDeactivation(TransformSyncTest& t) {
    t.MakeGround();
    Rigidbody* carrier = t.MakeBody("Carrier", {0, 4, 0});
    GameObject* paddle = GameObject::Create("Paddle", carrier->transform());
    paddle->transform()->SetLocalPosition({1.2f, 0, 0});
    paddle->AddComponent<BoxCollider>()->SetSize({0.5f, 0.2f, 0.5f});
    auto* paddleBody = paddle->AddComponent<Rigidbody>();
    paddleBody->SetIsKinematic(true);
    Rigidbody* box = t.MakeBody("Box", {1.2f, 1.0f, 0}, {0.4f, 0.4f, 0.4f});
    return {{carrier->gameObject(), paddle, box->gameObject()}, {carrier, paddleBody, box}, {},
            [carrier](int frame) {
                if (frame == 50) carrier->gameObject()->SetActive(false);
                // Moved while inactive, so the new pose has to survive until the carrier returns
                // at frame 60.
                if (frame == 55) carrier->transform()->SetPosition({0, 3, 0});
                if (frame == 60) carrier->gameObject()->SetActive(true);
            }};
}

Scene KinematicSwitchedBothWays(TransformSyncTest& t) {
    t.MakeGround();
    Rigidbody* box = t.MakeBody("Box", {0, 2.0f, 0});
    Rigidbody* held = t.MakeBody("Held", {1.5f, 1.5f, 0}, {0.5f, 0.5f, 0.5f}, true);
    return {{box->gameObject(), held->gameObject()}, {box, held}, {}, [box, held](int frame) {
                if (frame == 20) box->SetIsKinematic(true);
                // Frame 20 makes the switch alone; frames 21 to 39 then carry the box 19 steps,
                // 0.38 along x and 0.19 up, before it is let go.
                if (frame > 20 && frame < 40) box->transform()->Translate({0.02f, 0.01f, 0});
                if (frame == 40) box->SetIsKinematic(false);
                if (frame == 50) held->SetIsKinematic(false);
                if (frame == 70) held->SetIsKinematic(true);
                // 29 turns of 3 degrees, frames 71 to 99, check that a body held again still
                // follows its transform.
                if (frame > 70) held->transform()->Rotate({0, 3, 0});
            }};
}

Scene SleepingHeapPushedByKinematic(TransformSyncTest& t) {
    t.MakeGround();
    std::vector<GameObject*> objects;
    std::vector<Rigidbody*> bodies;
    for (int i = 0; i < 4; ++i) {
        // Each box starts 0.05 above the one below and a little to the side, so the stack settles
        // through many contacts at once.
        Rigidbody* b = t.MakeBody("Heap" + std::to_string(i), {0.1f * i, 0.8f + 0.45f * i, 0.05f * i},
                                  {0.4f, 0.4f, 0.4f});
        objects.push_back(b->gameObject());
        bodies.push_back(b);
    }
    GameObject* hull = GameObject::Create("Hull");
    hull->transform()->SetPosition({-0.6f, 1.0f, 0});
    // The base points lie at local y = 0, so the hull starts with its flat side 0.5 above the
    // ground. It brings a shape other than a box into the heap.
    hull->AddComponent<MeshCollider>()->SetPoints({{-0.2f, 0, -0.2f}, {0.2f, 0, -0.2f}, {0.2f, 0, 0.2f},
                                                   {-0.2f, 0, 0.2f}, {0, 0.35f, 0}});
    bodies.push_back(hull->AddComponent<Rigidbody>());
    objects.push_back(hull);
    Rigidbody* pusher = t.MakeBody("Pusher", {-3, 0.8f, 0}, {0.3f, 0.3f, 1.0f}, true);
    objects.push_back(pusher->gameObject());
    bodies.push_back(pusher);
    return {objects, bodies, {}, [pusher](int frame) {
                // 40 moves of 0.06 bring the pusher 2.4 m along, from x = -3 to -0.6, where the
                // hull was dropped; the last 40 frames record what follows.
                if (frame >= kAsleep && frame < kAsleep + 40) pusher->transform()->Translate({0.06f, 0, 0});
            }};
}

Scene BodiesSentToSleepAndWokenByGameCode(TransformSyncTest& t) {
    t.MakeGround();
    Rigidbody* moving = t.MakeBody("Moving", {0, 2.0f, 0});
    Rigidbody* resting = t.MakeBody("Resting", {2, 1.0f, 0});
    return {{moving->gameObject(), resting->gameObject()}, {moving, resting}, {}, [moving, resting](int frame) {
                if (frame == 10) {
                    moving->SetVelocity({1, 0, 0});
                    // Put to sleep in mid-air straight after gaining speed, so both runs must
                    // agree on what becomes of that velocity, up to the wake at frame 30.
                    moving->Sleep();
                }
                if (frame == 30) moving->WakeUp();
                // A spin given to a body expected to be asleep by now, without an explicit wake.
                if (frame == kAsleep) resting->SetAngularVelocity({0, 0.5f, 0});
                if (frame == kAsleep + 10) resting->Sleep();
                if (frame == kAsleep + 20) resting->WakeUp();
            }};
}

// Every scene runs under both tests, two plays each. Frame counts must go past the last act: a
// scene acting at frame 100 with kAsleep + 60 records frames 100 to 159 after the change.
INSTANTIATE_TEST_SUITE_P(
    Changes, TransformSyncTest,
    ::testing::Values(SyncCase{"ParentMovesKinematicChild", 80, ParentMovesKinematicChild},
                      SyncCase{"ParentMovesStaticUnderSleepingBody", kAsleep + 60, ParentMovesStaticUnderSleepingBody},
                      SyncCase{"StaticMovedFromUnderSleepingBody", kAsleep + 60, StaticMovedFromUnderSleepingBody},
                      SyncCase{"ColliderReparentedUnderAndAwayFromBody", 110, ColliderReparentedUnderAndAwayFromBody},
                      SyncCase{"BodyTeleportedAfterSleeping", kAsleep + 60, BodyTeleportedAfterSleeping},
                      SyncCase{"ChildColliderMovedAndScaled", 120, ChildColliderMovedAndScaled},
                      SyncCase{"StaticScaledUnderSleepingBody", kAsleep + 60, StaticScaledUnderSleepingBody},
                      SyncCase{"LayerChangedToOneTheGroundIgnores", 90, LayerChangedToOneTheGroundIgnores},
                      SyncCase{"TriggerRidingOnAFallingBody", 90, TriggerRidingOnAFallingBody},
                      SyncCase{"NestedKinematicBodyAndDeactivation", 100, NestedKinematicBodyAndDeactivation},
                      SyncCase{"KinematicSwitchedBothWays", 100, KinematicSwitchedBothWays},
                      SyncCase{"SleepingHeapPushedByKinematic", kAsleep + 80, SleepingHeapPushedByKinematic},
                      SyncCase{"BodiesSentToSleepAndWokenByGameCode", kAsleep + 60,
                               BodiesSentToSleepAndWokenByGameCode}),
    [](const ::testing::TestParamInfo<SyncCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace test
