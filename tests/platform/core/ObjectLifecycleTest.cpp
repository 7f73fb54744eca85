// Lifecycle order, references and liveness, activation, destruction and the hierarchy.
#include <gmock/gmock.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <map>

#include "TestWorld.h"

using namespace eng;
using ::testing::ElementsAre;

namespace {
std::vector<std::string>* gTrace = nullptr;

struct Tracer : Component {
    std::string tag;
    void Awake() override { Log("Awake"); }
    void OnEnable() override { Log("OnEnable"); }
    void Start() override { Log("Start"); }
    void Update() override { Log("Update"); }
    void LateUpdate() override { Log("LateUpdate"); }
    void OnDisable() override { Log("OnDisable"); }
    void OnDestroy() override { Log("OnDestroy"); }
    void Log(const std::string& s) {
        if (gTrace) gTrace->push_back(tag + s);
    }
};

struct SelfDestroyer : Component {
    void Update() override { Object::Destroy(gameObject()); }
};

// The frame loop calls only the components whose class declares a hook; each shape of declaring one must
// still be seen: only LateUpdate, inherited from a base, private, and a class made outside AddComponent.
void Note(const std::string& s) {
    if (gTrace) gTrace->push_back(s);
}
struct LateOnly : Component {
    void LateUpdate() override { Note("late.LateUpdate"); }
};
struct UpdatingBase : Component {
    void Update() override { Note("base.Update"); }
};
struct InheritsUpdate : UpdatingBase {};
class PrivateHooks : public Component {
    void Start() override { Note("private.Start"); }
    void Update() override { Note("private.Update"); }
};
struct Plain : Component {};
// Adds a tracer from its Start and another from its Update: neither runs a frame hook in that frame.
struct Spawner : Component {
    void Start() override { GameObject::Create("S")->AddComponent<Tracer>()->tag = "s."; }
    void Update() override {
        if (!spawned) GameObject::Create("U")->AddComponent<Tracer>()->tag = "u.";
        spawned = true;
    }
    bool spawned = false;
};
}  // namespace

class ObjectLifecycle : public test::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        gTrace = &trace;
    }
    void TearDown() override {
        WorldTest::TearDown();
        gTrace = nullptr;
    }
    std::vector<std::string> trace;
};

TEST_F(ObjectLifecycle, HooksRunInTheDocumentedOrder) {
    auto* go = GameObject::Create("A");
    go->AddComponent<Tracer>();
    EXPECT_THAT(trace, ElementsAre("Awake", "OnEnable"));
    Frames(2);
    go->SetActive(false);
    Object::Destroy(go);
    Frames(1);
    EXPECT_THAT(trace, ElementsAre("Awake", "OnEnable", "Start", "Update", "LateUpdate", "Update", "LateUpdate",
                                   "OnDisable", "OnDestroy"));
}

TEST_F(ObjectLifecycle, InactiveObjectWakesOnFirstActivation) {
    auto* go = GameObject::Create("A");
    go->SetActive(false);
    go->AddComponent<Tracer>();
    Frames(1);
    EXPECT_TRUE(trace.empty());
    go->SetActive(true);
    Frames(1);
    EXPECT_THAT(trace, ElementsAre("Awake", "OnEnable", "Start", "Update", "LateUpdate"));
}

TEST_F(ObjectLifecycle, ChildFollowsParentActivation) {
    auto* parent = GameObject::Create("P");
    auto* child = GameObject::Create("C", parent->transform());
    auto* t = child->AddComponent<Tracer>();
    t->tag = "c.";
    parent->SetActive(false);
    EXPECT_FALSE(child->activeInHierarchy());
    EXPECT_TRUE(child->activeSelf());
    parent->SetActive(true);
    EXPECT_THAT(trace, ElementsAre("Awake", "OnEnable", "c.OnDisable", "c.OnEnable"));
}

TEST_F(ObjectLifecycle, DestroyTakesEffectAtFrameEndAndRefsSeeIt) {
    auto* go = GameObject::Create("A");
    auto* c = go->AddComponent<Tracer>();
    Ref<GameObject> ref(go);
    Ref<Tracer> cref(c);
    Ref<Tracer> never;
    EXPECT_TRUE(never.IsNull());
    EXPECT_FALSE(never.Alive());
    Object::Destroy(go);
    EXPECT_TRUE(ref.Alive()) << "destruction is deferred to the end of the frame";
    EXPECT_TRUE(go->IsDestroyRequested());
    Frames(1);
    EXPECT_FALSE(ref.Alive());
    EXPECT_FALSE(cref.Alive());
    EXPECT_FALSE(ref.IsNull()) << "the plain null test still sees an assigned reference";
    EXPECT_TRUE(ref == nullptr) << "the liveness test sees it gone";
    EXPECT_EQ(ref.Get(), nullptr);
    EXPECT_EQ(GameObject::Find("A"), nullptr);
}

TEST_F(ObjectLifecycle, DestroyImmediateKillsSubtreeAtOnce) {
    auto* p = GameObject::Create("P");
    auto* c = GameObject::Create("C", p->transform());
    Ref<GameObject> cr(c);
    Object::DestroyImmediate(p);
    EXPECT_FALSE(cr.Alive());
    Frames(1);
}

TEST_F(ObjectLifecycle, DelayedDestroyWaitsGameTime) {
    auto* go = GameObject::Create("A");
    Ref<GameObject> r(go);
    Object::Destroy(go, 0.5f);
    Seconds(0.4);
    EXPECT_TRUE(r.Alive());
    Seconds(0.2);
    EXPECT_FALSE(r.Alive());
}

TEST_F(ObjectLifecycle, DestroyDuringUpdateIsSafe) {
    for (int i = 0; i < 5; ++i) GameObject::Create("X")->AddComponent<SelfDestroyer>();
    auto* keep = GameObject::Create("Keep");
    keep->AddComponent<Tracer>();
    Frames(3);
    EXPECT_EQ(World::Get().AllGameObjects().size(), 1u);
}

TEST_F(ObjectLifecycle, DisabledComponentSkipsUpdate) {
    auto* c = GameObject::Create("A")->AddComponent<Tracer>();
    c->SetEnabled(false);
    Frames(1);
    c->SetEnabled(true);
    Frames(1);
    EXPECT_THAT(trace, ElementsAre("Awake", "OnEnable", "OnDisable", "OnEnable", "Start", "Update", "LateUpdate"));
}

TEST_F(ObjectLifecycle, EveryWayOfDeclaringAFrameHookIsCalledInCreationOrder) {
    auto* go = GameObject::Create("A");
    go->AddComponent<LateOnly>();
    go->AddComponent<Plain>();
    go->AddComponent<InheritsUpdate>();
    go->AddComponent<PrivateHooks>();
    // Made outside AddComponent: its class was never looked at, so every hook is called.
    auto* outside = static_cast<Tracer*>(go->AttachComponent(std::unique_ptr<Component>(new Tracer)));
    outside->tag = "outside.";
    trace.clear();
    Frames(1);
    EXPECT_THAT(trace, ElementsAre("private.Start", "outside.Start", "base.Update", "private.Update",
                                   "outside.Update", "late.LateUpdate", "outside.LateUpdate"));
}

TEST_F(ObjectLifecycle, ComponentsAddedByStartOrUpdateWaitForTheNextFrame) {
    GameObject::Create("A")->AddComponent<Spawner>();
    Frames(1);
    EXPECT_THAT(trace, ElementsAre("Awake", "OnEnable", "Awake", "OnEnable"))
        << "both are awake at once (tagged after), but neither starts nor runs LateUpdate in this frame";
    trace.clear();
    Frames(1);
    EXPECT_THAT(trace, ElementsAre("s.Start", "u.Start", "s.Update", "u.Update", "s.LateUpdate", "u.LateUpdate"));
}

namespace {
// Notes its own destruction: the memory of what died goes back at the frame's end, in a fixed order.
struct Mortal : Component {
    std::string tag;
    ~Mortal() override { Note("~" + tag); }
};
}  // namespace

TEST_F(ObjectLifecycle, TheFrameEndFreesWhatDiedAndKeepsTheRestInOrder) {
    // Three objects a, b, c with two components each (a1 a2, ...), and c's child d with d1. Each case
    // destroys some of them over two frames; after those the dead are freed (components that died on their
    // own first, then whole objects, oldest first) and every live object lists exactly its live components.
    struct Case {
        const char* name;
        std::vector<std::string> firstFrame, secondFrame;  // "b": object b, "b1": component b1
        std::vector<std::string> freed;                    // destructor calls after the second frame
        std::vector<std::string> left;                     // the live objects' components, in order
    };
    const Case cases[] = {
        {"one component", {"b1"}, {}, {"~b1"}, {"a1", "a2", "b2", "c1", "c2", "d1"}},
        {"one object", {"b"}, {}, {"~b1", "~b2"}, {"a1", "a2", "c1", "c2", "d1"}},
        {"a parent takes its child", {"c"}, {}, {"~c1", "~c2", "~d1"}, {"a1", "a2", "b1", "b2"}},
        {"a component and an older object", {"c2", "a"}, {}, {"~c2", "~a1", "~a2"}, {"b1", "b2", "c1", "d1"}},
        {"a component of a child and its parent", {"d1", "c"}, {}, {"~c1", "~c2", "~d1"}, {"a1", "a2", "b1", "b2"}},
        {"the object in the next frame", {"a1"}, {"a"}, {"~a1", "~a2"}, {"b1", "b2", "c1", "c2", "d1"}},
        {"every component of one object", {"b2", "b1"}, {}, {"~b1", "~b2"}, {"a1", "a2", "c1", "c2", "d1"}},
        {"a component in each frame", {"a2"}, {"c1"}, {"~a2", "~c1"}, {"a1", "b1", "b2", "c2", "d1"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        World::Get().Reset();
        std::map<std::string, Object*> named;
        std::vector<GameObject*> objects;
        for (const char* n : {"a", "b", "c", "d"}) {
            GameObject* parent = std::string(n) == "d" ? static_cast<GameObject*>(named["c"]) : nullptr;
            auto* go = GameObject::Create(n, parent ? parent->transform() : nullptr);
            named[n] = go;
            objects.push_back(go);
            for (int i = 1; i <= (std::string(n) == "d" ? 1 : 2); ++i) {
                auto* m = go->AddComponent<Mortal>();
                m->tag = n + std::to_string(i);
                named[m->tag] = m;
            }
        }
        std::vector<Ref<GameObject>> refs(objects.begin(), objects.end());
        trace.clear();
        for (const auto& n : k.firstFrame) Object::Destroy(named[n]);
        Frames(1);
        for (const auto& n : k.secondFrame) Object::Destroy(named[n]);
        Frames(1);
        EXPECT_EQ(trace, k.freed);
        std::vector<std::string> left;
        for (auto& r : refs) {
            if (!r.Alive()) continue;
            const auto& cs = r->components();
            EXPECT_TRUE(std::all_of(cs.begin(), cs.end(), [](const auto& c) { return c && c->Control()->ptr; }));
            r->ForEachComponent<Mortal>([&](Mortal* m) { left.push_back(m->tag); });
        }
        EXPECT_EQ(left, k.left);
        std::vector<std::string> listed;
        for (auto* m : FindObjectsOfType<Mortal>()) listed.push_back(m->tag);
        EXPECT_EQ(listed, k.left);
    }
}

TEST(Transform, WorldPoseThroughParents) {
    World::Get().Reset();
    auto* p = GameObject::Create("P");
    p->transform()->SetPosition({1, 2, 3});
    p->transform()->SetLocalRotation(Quaternion::Euler(0, 90, 0));
    p->transform()->SetLocalScale({2, 2, 2});
    auto* c = GameObject::Create("C", p->transform());
    c->transform()->SetLocalPosition({0, 0, 1});
    Vector3 w = c->transform()->position();
    EXPECT_NEAR(w.x, 3, 1e-4);
    EXPECT_NEAR(w.y, 2, 1e-4);
    EXPECT_NEAR(w.z, 3, 1e-4);
    // Re-parenting keeps the world pose when asked.
    c->transform()->SetParent(nullptr, true);
    EXPECT_NEAR(c->transform()->position().x, 3, 1e-4);
    EXPECT_NEAR(c->transform()->lossyScale().x, 2, 1e-4);
    c->transform()->SetParent(p->transform(), false);
    EXPECT_NEAR(c->transform()->localPosition().x, 3, 1e-4);
    // Moving the parent moves the child and changes its world version.
    auto v = c->transform()->WorldVersion();
    p->transform()->SetPosition({0, 0, 0});
    EXPECT_NE(v, c->transform()->WorldVersion());
    // No cycles.
    LogCapture cap;
    p->transform()->SetParent(c->transform());
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "descendant"));
    EXPECT_EQ(p->transform()->parent(), nullptr);
    World::Get().Reset();
}

// The world-to-local matrix is kept between calls: every change of the object or of an ancestor, made
// between two world-position sets of a child, must still be seen.
namespace {
// A grandparent, parent and child, and an unrelated object to re-parent onto, in a fresh world.
struct Chain {
    GameObject* g;
    GameObject* p;
    GameObject* c;
    GameObject* other;
    static Chain Make() {
        World::Get().Reset();
        auto* g = GameObject::Create("G");
        auto* p = GameObject::Create("P", g->transform());
        return {g, p, GameObject::Create("C", p->transform()), GameObject::Create("Other")};
    }
};
}  // namespace

TEST(Transform, WorldPositionSetsSeeEveryChangeAboveThem) {
    const Chain k = Chain::Make();
    GameObject *g = k.g, *p = k.p, *c = k.c, *other = k.other;
    other->transform()->SetPosition({-4, 1, 2});
    const std::function<void()> changes[] = {
        [&] { p->transform()->SetLocalPosition({1, -2, 5}); },
        [&] { p->transform()->SetLocalRotation(Quaternion::Euler(10, 70, -30)); },
        [&] { p->transform()->SetLocalScale({2, 0.5f, 3}); },
        [&] { g->transform()->SetPosition({7, 0, -1}); },
        [&] { g->transform()->SetLocalRotation(Quaternion::Euler(0, -45, 20)); },
        [&] { g->transform()->SetLocalScale({0.25f, 4, 1}); },
        [&] { p->transform()->SetParent(other->transform(), false); },
        [&] { p->transform()->SetParent(g->transform(), true); },
    };
    const Vector3 target{3, -1, 6};
    for (const auto& change : changes) {
        c->transform()->SetPosition(target);
        change();
        c->transform()->SetPosition(target);
        const Vector3 w = c->transform()->position();
        EXPECT_NEAR(w.x, target.x, 1e-3f);
        EXPECT_NEAR(w.y, target.y, 1e-3f);
        EXPECT_NEAR(w.z, target.z, 1e-3f);
        const Vector3 back = p->transform()->TransformPoint(p->transform()->InverseTransformPoint(target));
        EXPECT_NEAR(back.x, target.x, 1e-3f);
        EXPECT_NEAR(back.z, target.z, 1e-3f);
    }
    World::Get().Reset();
}

// The world rotation is kept between calls too: after each change above a child (asked once before it, so
// a kept answer exists) the child's rotation is the product of the local rotations along its chain.
TEST(Transform, KeptWorldRotationSeesEveryChangeAboveIt) {
    const Chain k = Chain::Make();
    GameObject *g = k.g, *p = k.p, *c = k.c, *other = k.other;
    other->transform()->SetLocalRotation(Quaternion::Euler(0, 0, 60));
    c->transform()->SetLocalRotation(Quaternion::Euler(5, 10, 15));
    const std::function<void()> changes[] = {
        [&] { p->transform()->SetLocalRotation(Quaternion::Euler(10, 70, -30)); },
        [&] { g->transform()->SetLocalEulerAngles({0, -45, 20}); },
        [&] { c->transform()->SetRotation(Quaternion::Euler(90, 0, 0)); },
        [&] { p->transform()->SetParent(other->transform(), false); },
        [&] { p->transform()->SetParent(g->transform(), true); },
        [&] { g->transform()->Rotate({0, 30, 0}, true); },
    };
    for (const auto& change : changes) {
        (void)c->transform()->rotation();
        change();
        Quaternion expected = c->transform()->localRotation();
        for (Transform* t = c->transform()->parent(); t; t = t->parent()) expected = t->localRotation() * expected;
        EXPECT_GT(std::fabs(Quaternion::Dot(c->transform()->rotation(), expected.Normalized())), 0.99999f);
    }
    World::Get().Reset();
}

// A moved transform's position is found without building its matrix; it must be the matrix's own last
// column to the bit (signed zeros included), or replays that read positions of moved bodies would drift.
TEST(Transform, MovedPositionIsTheWorldMatrixColumnToTheBit) {
    const Chain k = Chain::Make();
    GameObject *g = k.g, *p = k.p, *c = k.c;
    auto bits = [](Vector3 v) {
        std::array<std::uint32_t, 3> b{};
        std::memcpy(b.data(), &v.x, sizeof(float));
        std::memcpy(b.data() + 1, &v.y, sizeof(float));
        std::memcpy(b.data() + 2, &v.z, sizeof(float));
        return b;
    };
    const Vector3 locals[] = {{0, 0, 0}, {-0.0f, -0.0f, -0.0f}, {0.1f, -2.7f, 1e-7f}, {123.456f, 1e-30f, -9.81f}};
    const Quaternion turns[] = {Quaternion::Identity(), Quaternion::Euler(10, 70, -30), Quaternion::Euler(0, 180, 0),
                                Quaternion::Euler(-89.9f, 0.5f, 45)};
    const Vector3 scales[] = {{1, 1, 1}, {2, 0.5f, 3}, {-1, 1, 1e-3f}};
    for (const Quaternion& turn : turns)
        for (const Vector3& scale : scales) {
            g->transform()->SetLocalPosition({7, -0.0f, -1});
            g->transform()->SetLocalRotation(turn);
            p->transform()->SetLocalScale(scale);
            p->transform()->SetLocalPosition({0.3f, 2, -0.0f});
            for (const Vector3& local : locals) {
                c->transform()->SetLocalPosition(local);
                const Vector3 quick = c->transform()->position();  // before any matrix of the child is built
                const Matrix4x4 full = p->transform()->localToWorldMatrix() *
                                       Matrix4x4::TRS(local, c->transform()->localRotation(), c->transform()->localScale());
                EXPECT_EQ(bits(quick), bits(full.GetPosition()));
                EXPECT_EQ(bits(quick), bits(c->transform()->localToWorldMatrix().GetPosition()));
                EXPECT_EQ(bits(quick), bits(c->transform()->position()));  // kept, now from the matrix
            }
        }
    g->transform()->SetLocalPosition({-0.0f, 5, 0});
    EXPECT_EQ(bits(g->transform()->position()), bits(Vector3{-0.0f, 5, 0}));  // a root: as it was set
    World::Get().Reset();
}

// A transform's world version is kept per parent until something above can have changed. After every
// kind of change, each transform asked before must report a new version exactly when it or an ancestor
// changed, never below its parent's, and its position must follow its chain's matrices.
TEST(Transform, WorldVersionsFollowEveryChangeAlongTheChain) {
    World::Get().Reset();
    auto* root = GameObject::Create("Root");
    auto* mid = GameObject::Create("Mid", root->transform());
    auto* leafA = GameObject::Create("LeafA", mid->transform());
    auto* leafB = GameObject::Create("LeafB", mid->transform());
    auto* lone = GameObject::Create("Lone", root->transform());
    auto* other = GameObject::Create("Other");
    GameObject* const all[] = {root, mid, leafA, leafB, lone, other};
    auto moved = [](GameObject* g) { g->transform()->SetLocalPosition(g->transform()->localPosition() + Vector3{0.5f, -1, 2}); };
    struct Case {
        const char* what;
        std::function<void()> change;
        std::vector<GameObject*> changed;
    };
    const Case cases[] = {
        {"a root with children moves", [&] { moved(root); }, {root, mid, leafA, leafB, lone}},
        {"a parent turns", [&] { mid->transform()->SetLocalRotation(Quaternion::Euler(0, 40, 10)); }, {mid, leafA, leafB}},
        {"a leaf moves", [&] { moved(leafA); }, {leafA}},
        {"a leaf scales", [&] { leafB->transform()->SetLocalScale({2, 2, 2}); }, {leafB}},
        {"a childless object moves", [&] { moved(lone); }, {lone}},
        {"a subtree moves to another parent", [&] { mid->transform()->SetParent(other->transform(), true); },
         {mid, leafA, leafB}},
        {"the new parent moves", [&] { moved(other); }, {other, mid, leafA, leafB}},
        {"the old parent moves", [&] { moved(root); }, {root, lone}},
        {"a leaf leaves its parent", [&] { leafB->transform()->SetParent(nullptr, false); }, {leafB}},
        {"the parent left without children moves", [&] {
             leafA->transform()->SetParent(lone->transform(), false);
             moved(mid);
         }, {mid, leafA}},
        {"an object made under a parent that had lost its children", [&] {
             moved(mid);
             GameObject::Create("Fresh", mid->transform());
         }, {mid}},
        {"a parent's transform is replaced", [&] { other->ReplaceTransform(std::make_unique<Transform>()); }, {other, mid}},
        {"a child is destroyed and its old parent moves", [&] {
             Object::DestroyImmediate(GameObject::Find("Fresh"));
             moved(mid);
         }, {mid}},
        {"the new transform's parent turns", [&] { other->transform()->SetLocalRotation(Quaternion::Euler(5, 0, 0)); },
         {other, mid}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint64_t> before;
        for (GameObject* g : all) before.push_back(g->transform()->WorldVersion());
        c.change();
        for (std::size_t i = 0; i < std::size(all); ++i) {
            Transform* t = all[i]->transform();
            const bool expected = std::find(c.changed.begin(), c.changed.end(), all[i]) != c.changed.end();
            EXPECT_EQ(t->WorldVersion() != before[i], expected) << c.what << ": " << all[i]->GetName();
            if (t->parent()) EXPECT_GE(t->WorldVersion(), t->parent()->WorldVersion()) << c.what << ": " << all[i]->GetName();
            Matrix4x4 m = Matrix4x4::TRS(t->localPosition(), t->localRotation(), t->localScale());
            for (Transform* p = t->parent(); p; p = p->parent())
                m = Matrix4x4::TRS(p->localPosition(), p->localRotation(), p->localScale()) * m;
            const Vector3 w = t->position();
            EXPECT_NEAR(w.x, m.GetPosition().x, 1e-4f) << c.what << ": " << all[i]->GetName();
            EXPECT_NEAR(w.y, m.GetPosition().y, 1e-4f) << c.what << ": " << all[i]->GetName();
            EXPECT_NEAR(w.z, m.GetPosition().z, 1e-4f) << c.what << ": " << all[i]->GetName();
        }
        if (GameObject* fresh = GameObject::Find("Fresh")) {
            EXPECT_GE(fresh->transform()->WorldVersion(), mid->transform()->WorldVersion()) << c.what;
            EXPECT_NEAR(fresh->transform()->position().x, mid->transform()->position().x, 1e-4f) << c.what;
        }
    }
    World::Get().Reset();
}

TEST(Transform, FindByPathAndSiblings) {
    World::Get().Reset();
    auto* a = GameObject::Create("A");
    auto* b = GameObject::Create("B", a->transform());
    GameObject::Create("C", b->transform());
    auto* d = GameObject::Create("D", a->transform());
    EXPECT_EQ(a->transform()->Find("B/C")->GetName(), "C");
    EXPECT_EQ(a->transform()->Find("B/X"), nullptr);
    EXPECT_EQ(a->transform()->Find("C"), nullptr) << "Find looks at direct children at each step";
    d->transform()->SetAsFirstSibling();
    EXPECT_EQ(a->transform()->GetChild(0)->GetName(), "D");
    EXPECT_EQ(b->transform()->GetSiblingIndex(), 1);
    World::Get().Reset();
}

// Euler angles build their rotation without normalising the basis axes; for every finite angle each bit
// (signed zeros included) must be what composing AngleAxis rotations gives, or seeded replays would drift.
// (Angles that are not finite give not-a-number rotations either way, only their sign bits may differ.)
TEST(Quaternion, EulerIsBitForBitTheProductOfAxisRotations) {
    // 1e-44 and its negative: their half angles round to +0 and -0.
    const float angles[] = {0.0f, -0.0f, 1e-44f, -1e-44f, 1e-30f, -1e-30f, 0.5f, -0.5f, 30, -30, 89.99f, 90, 180, -180, 270, 359.9f,
                            720.25f, -1234.5f, 1e7f, -3e38f};
    auto bits = [](Quaternion q) {
        std::array<std::uint32_t, 4> b{};
        std::memcpy(b.data(), &q.x, sizeof(float));
        std::memcpy(b.data() + 1, &q.y, sizeof(float));
        std::memcpy(b.data() + 2, &q.z, sizeof(float));
        std::memcpy(b.data() + 3, &q.w, sizeof(float));
        return b;
    };
    for (float x : angles)
        for (float y : {0.0f, -0.0f, 1e-44f, -1e-44f, -30.0f, 45.0f, 1e7f})
            for (float z : {0.0f, -0.0f, 60.0f, -90.0f, 1e-30f}) {
                const Quaternion composed = (Quaternion::AngleAxis(y, Vector3::Up()) * Quaternion::AngleAxis(x, Vector3::Right()) *
                                             Quaternion::AngleAxis(z, Vector3::Forward()))
                                                .Normalized();
                EXPECT_EQ(bits(Quaternion::Euler(x, y, z)), bits(composed)) << x << "," << y << "," << z;
            }
}

// Most turns of clips and tweens are about z alone: a spread of such angles, with the other two zero,
// nearly zero or minus zero, holds the turn to the composed product to the bit.
TEST(Quaternion, EulerAboutOneAxisIsBitForBitTheProduct) {
    auto bits = [](Quaternion q) {
        return std::array<std::uint32_t, 4>{std::bit_cast<std::uint32_t>(q.x), std::bit_cast<std::uint32_t>(q.y),
                                            std::bit_cast<std::uint32_t>(q.z), std::bit_cast<std::uint32_t>(q.w)};
    };
    std::vector<float> zs = {0.0f, -0.0f, std::numeric_limits<float>::denorm_min(), -1e-30f, 3e38f, -3e38f};
    for (float z = -1000.0f; z < 1000.0f; z += 0.37f) zs.push_back(z);
    const float small[] = {0.0f, -0.0f, std::numeric_limits<float>::denorm_min(), 1e-30f};
    for (float x : small)
        for (float y : small)
            for (float z : zs) {
                const Quaternion composed = (Quaternion::AngleAxis(y, Vector3::Up()) * Quaternion::AngleAxis(x, Vector3::Right()) *
                                             Quaternion::AngleAxis(z, Vector3::Forward()))
                                                .Normalized();
                ASSERT_EQ(bits(Quaternion::Euler(x, y, z)), bits(composed)) << x << "," << y << "," << z;
            }
}

TEST(Quaternion, EulerRoundTrip) {
    struct Case { Vector3 e; } cases[] = {{{0, 0, 0}}, {{30, 0, 0}}, {{0, 45, 0}}, {{0, 0, 60}}, {{10, 20, 30}}, {{350, 180, 5}}};
    for (auto& c : cases) {
        Quaternion q = Quaternion::Euler(c.e);
        Quaternion r = Quaternion::Euler(q.EulerAngles());
        EXPECT_LT(Quaternion::Angle(q, r), 0.05f) << c.e.x << "," << c.e.y << "," << c.e.z;
    }
    Vector3 f = Quaternion::LookRotation({1, 0, 0}) * Vector3::Forward();
    EXPECT_NEAR(f.x, 1, 1e-4);
    Matrix4x4 m = Matrix4x4::TRS({1, 2, 3}, Quaternion::Euler(10, 20, 30), {1, 2, 3});
    Vector3 p = m.Inverse().MultiplyPoint3x4(m.MultiplyPoint3x4({4, 5, 6}));
    EXPECT_NEAR(p.x, 4, 1e-3);
    EXPECT_NEAR(p.z, 6, 1e-3);
}
