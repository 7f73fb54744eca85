// A singleton answers from the object it keeps while that object lives, and only then.
#include <gtest/gtest.h>

#include "TestWorld.h"
#include "framework/Singleton.h"

using namespace eng;

namespace {
struct Keeper : Singleton<Keeper> {
    const char* TypeName() const override { return "Keeper"; }
};

class SingletonKeep : public test::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        Keeper::ResetState();
    }
    void TearDown() override {
        WorldTest::TearDown();
        Keeper::ResetState();
    }
};
}  // namespace

TEST_F(SingletonKeep, KeepsItsObjectForgetsItOnResetAndNeverAnswersWithADeadOne) {
    Keeper* first = Keeper::Instance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Keeper::Instance(), first);

    // Forgotten: the next one found in the world is taken, not the one kept before.
    Keeper::ResetState();
    GameObject* holder = GameObject::Create("Holder");
    Keeper* placed = holder->AddComponent<Keeper>();
    Object::DestroyImmediate(first->gameObject());
    Keeper::ResetState();  // the destroyed one marked the application quitting
    EXPECT_EQ(Keeper::Instance(), placed);
    EXPECT_EQ(Keeper::Instance(), placed);

    // Destroyed while kept: nothing, as the application is quitting, never the dead object.
    Object::DestroyImmediate(holder);
    EXPECT_EQ(Keeper::Instance(), nullptr);

    // After a reset a new one is made on its own object.
    Keeper::ResetState();
    Keeper* made = Keeper::Instance();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->gameObject()->GetName(), "(singleton) Keeper");
    EXPECT_EQ(Keeper::Instance(), made);
}
