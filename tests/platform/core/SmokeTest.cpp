// The smallest end-to-end check of the core: an object, a component and a frame.
#include "TestWorld.h"

namespace {
struct Counter : eng::Component {
    int updates = 0;
    void Update() override { ++updates; }
};
}  // namespace

class CoreSmoke : public test::WorldTest {};

TEST_F(CoreSmoke, ComponentUpdatesEveryFrame) {
    auto* go = eng::GameObject::Create("A");
    auto* c = go->AddComponent<Counter>();
    Frames(3);
    EXPECT_EQ(c->updates, 3);
}
