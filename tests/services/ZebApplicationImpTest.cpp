// Tests of the build's choice of facade implementation, its factory, and deriving the application class.
#include <gtest/gtest.h>

#include <type_traits>

#include "TestWorld.h"
#include "platform/native/LocalNativeBridge.h"
#include "services/ZebApplicationImp.h"

using namespace eng;

namespace {

// Each block exists only when its definition is set, so a build with none of them would pass
// without the counter. Counting shows both that case (0) and two definitions set together (2 or
// more).
TEST(ZebBuildFacade, TheCompileDefinitionPicksTheBase) {
    int defined = 0;
#if defined(MR_FACADE_STANDALONE)
    ++defined;
    EXPECT_EQ(kZebBuildFacade, ZebFacadeKind::Standalone);
    // The extra parentheses keep the comma between the template arguments from being read by the
    // macro as a second argument.
    EXPECT_TRUE((std::is_base_of_v<ZebApplicationStandaloneImp, ZebApplicationImp>));
#endif
#if defined(MR_FACADE_ANDROID)
    ++defined;
    EXPECT_EQ(kZebBuildFacade, ZebFacadeKind::Android);
    EXPECT_TRUE((std::is_base_of_v<ZebApplicationAndroidImp, ZebApplicationImp>));
#endif
#if defined(MR_FACADE_ANDROID_PELL)
    ++defined;
    EXPECT_EQ(kZebBuildFacade, ZebFacadeKind::AndroidPell);
    EXPECT_TRUE((std::is_base_of_v<ZebApplicationPellAndroidImp, ZebApplicationImp>));
#endif
    EXPECT_EQ(defined, 1) << "exactly one of MR_FACADE_STANDALONE, _ANDROID, _ANDROID_PELL";
}

/// What the application class does: extends the creation step, running the inherited one inside it.
class AppLike : public ZebApplicationImp {
public:
    std::string nameBefore, nameAfter;
    bool ownStepRan = false;
    void Awake() override {
        // The name is read on both sides of the inherited call, which ties the naming to that
        // call: it is still empty before and set right after.
        nameBefore = gameObject()->GetName();
        ZebApplicationImp::Awake();
        nameAfter = gameObject()->GetName();
        ownStepRan = true;
    }
};

class ZebFactoryTest : public test::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        // Must be in place before a test creates a facade, because the phone implementations call
        // the current bridge from inside their creation step.
        NativeBridge::SetCurrent(std::make_shared<LocalNativeBridge>());
    }
    void TearDown() override {
        NativeBridge::SetCurrent(nullptr);
        WorldTest::TearDown();
    }
};

TEST_F(ZebFactoryTest, TheApplicationClassExtendsTheCreationStep) {
    // AddComponent runs Awake before it returns, so the recorded names can be checked without
    // running a frame.
    auto* app = GameObject::Create("")->AddComponent<AppLike>();
    EXPECT_EQ(app->nameBefore, "");
    EXPECT_EQ(app->nameAfter, "__zebapplication__");
    EXPECT_TRUE(app->ownStepRan);
}

TEST_F(ZebFactoryTest, TheFactoryMakesTheBuildsOrTheAskedImplementation) {
    ZebApplication* built = CreateZebApplication();
    EXPECT_NE(dynamic_cast<ZebApplicationImp*>(built), nullptr);
    EXPECT_EQ(built->gameObject()->GetName(), "__zebapplication__");
    // Clears the world so that the next facade is not a second object of the same name. The
    // pointer in built must not be used after this.
    World::Get().Reset();
    EXPECT_NE(dynamic_cast<ZebApplicationStandaloneImp*>(CreateZebApplication(ZebFacadeKind::Standalone)), nullptr);
    World::Get().Reset();
    EXPECT_NE(dynamic_cast<ZebApplicationAndroidImp*>(CreateZebApplication(ZebFacadeKind::Android)), nullptr);
    World::Get().Reset();
    EXPECT_NE(dynamic_cast<ZebApplicationPellAndroidImp*>(CreateZebApplication(ZebFacadeKind::AndroidPell)), nullptr);
    GameObject* host = GameObject::Create("");
    // With a host given, the factory puts the component on that object instead of making one.
    EXPECT_EQ(CreateZebApplication(ZebFacadeKind::Standalone, host)->gameObject(), host);
    EXPECT_STREQ(ZebFacadeName(ZebFacadeKind::AndroidPell), "android_pell");
}

}  // namespace
