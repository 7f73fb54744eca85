// Type queries answered from per-class tables and per-type lists, and activation answered from a cache:
// every answer must equal what a dynamic_cast and a walk up the hierarchy give, through every change.
#include <gmock/gmock.h>

#include "TestWorld.h"

using namespace eng;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {
struct Shape : Component {};
struct Square : Shape {};
struct Circle : Shape {};
// A side interface that is not the first base, so the cast moves the pointer.
struct Tinted {
    virtual ~Tinted() = default;
    int tint = 7;
};
struct TintedSquare : Square, Tinted {};
struct Other : Component {};

// What the old walk answered: every ancestor active, and the object alive.
bool WalkActive(const GameObject* g) {
    for (const GameObject* o = g; o; o = o->transform()->parent() ? o->transform()->parent()->gameObject() : nullptr)
        if (!o->activeSelf()) return false;
    return g->Control()->ptr != nullptr;
}

// Toggles activeInHierarchy in OnDisable of its own object's sibling, to see answers inside the hooks.
struct ActivationProbe : Component {
    std::vector<bool>* seen = nullptr;
    GameObject* watch = nullptr;
    void OnDisable() override {
        if (seen && watch) seen->push_back(watch->activeInHierarchy());
    }
};
}  // namespace

class TypeQuery : public test::WorldTest {};

TEST_F(TypeQuery, CastsAgreeWithDynamicCastForEveryPairOfClasses) {
    auto* go = GameObject::Create("A");
    std::vector<Component*> comps{go->AddComponent<Square>(), go->AddComponent<Circle>(),
                                  go->AddComponent<TintedSquare>(), go->AddComponent<Other>(), go->transform()};
    for (int round = 0; round < 2; ++round)  // the second round is answered from the tables
        for (Component* c : comps) {
            EXPECT_EQ(ComponentCast<Shape>(c), dynamic_cast<Shape*>(c));
            EXPECT_EQ(ComponentCast<Square>(c), dynamic_cast<Square*>(c));
            EXPECT_EQ(ComponentCast<Circle>(c), dynamic_cast<Circle*>(c));
            EXPECT_EQ(ComponentCast<Tinted>(c), dynamic_cast<Tinted*>(c));
            EXPECT_EQ(ComponentCast<TintedSquare>(c), dynamic_cast<TintedSquare*>(c));
            EXPECT_EQ(ComponentCast<Transform>(c), dynamic_cast<Transform*>(c));
        }
    ASSERT_NE(ComponentCast<Tinted>(comps[2]), nullptr);
    EXPECT_EQ(ComponentCast<Tinted>(comps[2])->tint, 7);
    EXPECT_EQ(go->GetComponent<Tinted>(), dynamic_cast<Tinted*>(comps[2]));
    EXPECT_THAT(go->GetComponents<Shape>(), ElementsAre(comps[0], comps[1], comps[2]));
    // A component never added to an object still casts (without the tables).
    TintedSquare loose;
    EXPECT_EQ(ComponentCast<Tinted>(&loose), static_cast<Tinted*>(&loose));
    EXPECT_EQ(ComponentCast<Circle>(&loose), nullptr);
}

TEST_F(TypeQuery, FindObjectsKeepsCreationOrderThroughAddsAndDestroys) {
    auto* a = GameObject::Create("A")->AddComponent<Square>();
    auto* b = GameObject::Create("B")->AddComponent<Circle>();
    // The list for Shape is made now, from what exists; later adds join it in order.
    EXPECT_THAT(FindObjectsOfType<Shape>(), ElementsAre(a, b));
    auto* c = GameObject::Create("C")->AddComponent<TintedSquare>();
    GameObject::Create("D")->AddComponent<Other>();
    EXPECT_THAT(FindObjectsOfType<Shape>(), ElementsAre(a, b, c));
    EXPECT_THAT(FindObjectsOfType<Tinted>(), ElementsAre(static_cast<Tinted*>(c)));
    EXPECT_EQ(FindObjectOfType<Square>(), a);

    Object::Destroy(a->gameObject());
    EXPECT_THAT(FindObjectsOfType<Shape>(), ElementsAre(a, b, c));  // destroyed at frame end
    Frames(1);
    EXPECT_THAT(FindObjectsOfType<Shape>(), ElementsAre(b, c));
    EXPECT_EQ(FindObjectOfType<Square>(), c);
    Object::DestroyImmediate(b);
    EXPECT_THAT(FindObjectsOfType<Shape>(), ElementsAre(c));  // dead at once, still listed until compaction
    Frames(1);

    c->gameObject()->SetActive(false);
    EXPECT_THAT(FindObjectsOfType<Shape>(), IsEmpty());
    EXPECT_THAT(FindObjectsOfType<Shape>(true), ElementsAre(c));
    EXPECT_EQ(FindObjectOfType<Shape>(), nullptr);
    EXPECT_EQ(FindObjectOfType<Shape>(true), c);

    World::Get().Reset();
    EXPECT_THAT(FindObjectsOfType<Shape>(true), IsEmpty());
    auto* d = GameObject::Create("E")->AddComponent<Circle>();
    EXPECT_THAT(FindObjectsOfType<Shape>(), ElementsAre(d));
}

TEST_F(TypeQuery, CachedActivationFollowsEveryChange) {
    auto* root = GameObject::Create("Root");
    auto* mid = GameObject::Create("Mid", root->transform());
    auto* leaf = GameObject::Create("Leaf", mid->transform());
    auto* other = GameObject::Create("Other");
    auto* leafComp = leaf->AddComponent<Square>();
    std::vector<GameObject*> all{root, mid, leaf, other};
    auto check = [&](const char* step) {
        for (GameObject* g : all) EXPECT_EQ(g->activeInHierarchy(), WalkActive(g)) << step << ": " << g->GetName();
        EXPECT_EQ(leafComp->isActiveAndEnabled(), leafComp->enabled() && WalkActive(leaf)) << step;
    };
    check("start");
    root->SetActive(false);
    check("root off");
    mid->SetActive(false);
    root->SetActive(true);
    check("mid off");
    other->SetActive(false);
    leaf->transform()->SetParent(other->transform());
    check("under an inactive object");
    leaf->transform()->SetParent(root->transform());
    check("back under an active one");
    mid->SetActive(true);
    leafComp->SetEnabled(false);
    check("component off");
    leafComp->SetEnabled(true);
    Object::DestroyImmediate(mid);
    all = {root, leaf, other};
    check("sibling destroyed");
    Object::DestroyImmediate(root);
    EXPECT_FALSE(leaf->activeInHierarchy());
    EXPECT_FALSE(leafComp->isActiveAndEnabled());
}

TEST_F(TypeQuery, ActivationSeenFromDisableHooksIsCurrent) {
    auto* parent = GameObject::Create("P");
    auto* child = GameObject::Create("C", parent->transform());
    std::vector<bool> seen;
    auto* probe = child->AddComponent<ActivationProbe>();
    probe->seen = &seen;
    probe->watch = child;
    parent->SetActive(false);
    EXPECT_THAT(seen, ElementsAre(false));
}
