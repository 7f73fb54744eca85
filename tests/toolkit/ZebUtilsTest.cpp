// Instancing and placing, the root canvas, safe-area insets and vector lists of ZebUtils.
#include <gtest/gtest.h>

#include "ToolkitTestSupport.h"
#include "platform/ui/Canvas.h"
#include "toolkit/ZebUtils.h"

namespace {

using eng::GameObject;
using eng::Quaternion;
using eng::Vector3;

// Checks ZebUtils against a small scene: instances of one registered template, objects placed
// under a parent, the canvas lookup and the safe-area fractions. The fixture registers that
// template after the base set-up, and its teardown puts the shared screen settings back, so no
// test depends on the one before it. SafeAreaCases inherits the fixture to get the same reset
// after each row of its table. The vector list test touches neither scene nor screen and therefore
// runs without the fixture.
class ZebUtilsTest : public test::WorldTest {
protected:
    void SetUp() override {
        test::WorldTest::SetUp();
        // Position (1, 2, 3) and scale 2 differ from the neutral pose, so a test can tell a
        // placement kept from the template from one that was reset.
        eng::Resources::AddTemplate("Test/Part", {{"name", "Part"},
                                                  {"transform", {{"position", {1, 2, 3}}, {"scale", {2, 2, 2}}}},
                                                  {"children", {{{"name", "handPoint"}}, {{"name", "Outline"}}}}});
    }
    void TearDown() override {
        // Screen size and safe area are static state that outlives a test; without these two calls
        // the values of a SafeAreaCases row would leak into whatever runs next.
        eng::Screen::SetSize(540, 960);
        eng::Screen::SetSafeArea({0, 0, 540, 960});
        test::WorldTest::TearDown();
    }
};

TEST_F(ZebUtilsTest, InstantiateKeepsTheTemplatesLocalPlacement) {
    GameObject* parent = GameObject::Create("parent");
    // The offset separates local from world placement: an instance that kept (1, 2, 3) as its
    // world position would have local position (-9, 2, 3) under this parent and fail the check
    // below.
    parent->transform()->SetPosition({10, 0, 0});
    GameObject* loose = ZebUtils::Instantiate("Test/Part");
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(loose->transform()->parent(), nullptr);
    EXPECT_EQ(loose->transform()->localPosition(), (Vector3{1, 2, 3}));
    GameObject* under = ZebUtils::Instantiate("Test/Part", parent->transform());
    ASSERT_NE(under, nullptr);
    EXPECT_EQ(under->transform()->parent(), parent->transform());
    EXPECT_EQ(under->transform()->localPosition(), (Vector3{1, 2, 3}));
    EXPECT_NE(ZebUtils::FindGameObjectByName(under, "Outline"), nullptr);
}

TEST_F(ZebUtilsTest, InstantiateWithAPlacement) {
    GameObject* parent = GameObject::Create("parent");
    Quaternion q = Quaternion::Euler(0, 90, 0);
    // The given pose replaces the template's instead of combining with it: scale 3 is expected,
    // not 2 * 3 = 6, and y is 1, not 2 + 1.
    GameObject* go = ZebUtils::Instantiate("Test/Part", parent->transform(), {0, 1, 0}, q, {3, 3, 3});
    ASSERT_NE(go, nullptr);
    EXPECT_EQ(go->transform()->parent(), parent->transform());
    EXPECT_EQ(go->transform()->localPosition(), (Vector3{0, 1, 0}));
    EXPECT_EQ(go->transform()->localRotation(), q);
    EXPECT_EQ(go->transform()->localScale(), (Vector3{3, 3, 3}));
}

TEST_F(ZebUtilsTest, MissingTemplateIsReportedAndGivesNothing) {
    // Has to exist before the calls below, because it is their error line that the last check
    // looks for.
    eng::LogCapture log;
    EXPECT_EQ(ZebUtils::Instantiate("Test/Nope"), nullptr);
    EXPECT_EQ(ZebUtils::Instantiate("Test/Nope", nullptr, {}, {}, {1, 1, 1}), nullptr);
    EXPECT_TRUE(log.Contains(eng::LogLevel::Error, "ZebUtils: no object template \"Test/Nope\""));
}

TEST_F(ZebUtilsTest, AddChildAndCreateGameObject) {
    GameObject* parent = GameObject::Create("parent");
    parent->transform()->SetPosition({5, 5, 5});
    GameObject* child = GameObject::Create("child");
    // With the parent at (5, 5, 5), keeping the world pose would leave the child at local (-4, -4,
    // -4); AddChild is expected to zero it instead.
    child->transform()->SetPosition({1, 1, 1});
    EXPECT_EQ(ZebUtils::AddChild(child, parent->transform()), child);
    EXPECT_EQ(child->transform()->localPosition(), Vector3::Zero());
    EXPECT_EQ(child->transform()->localScale(), Vector3::One());
    GameObject* made = ZebUtils::CreateGameObject("partParent", parent->transform());
    EXPECT_EQ(made->GetName(), "partParent");
    EXPECT_EQ(made->transform()->parent(), parent->transform());
    GameObject* placed = ZebUtils::CreateGameObject("p", parent->transform(), {8, 0, 0}, Quaternion::Identity(), {1, 2, 1});
    EXPECT_EQ(placed->transform()->localPosition(), (Vector3{8, 0, 0}));
    EXPECT_EQ(placed->transform()->localScale(), (Vector3{1, 2, 1}));
    // A null child comes back as null, so a failed Instantiate can be passed straight on.
    EXPECT_EQ(ZebUtils::AddChild(nullptr, parent->transform()), nullptr);
}

TEST_F(ZebUtilsTest, RootCanvasIsTheCanvasOfTheObjectNamedCanvas) {
    EXPECT_EQ(ZebUtils::RootCanvas(), nullptr);
    GameObject* other = eng::RectTransform::CreateUIObject("HUD");
    other->AddComponent<eng::Canvas>();
    // A canvas alone is not enough; the object's name decides.
    EXPECT_EQ(ZebUtils::RootCanvas(), nullptr);
    GameObject* go = eng::RectTransform::CreateUIObject("Canvas");
    auto* canvas = go->AddComponent<eng::Canvas>();
    // Two lookups have already returned null by now, so this also fails if RootCanvas remembers a
    // miss.
    EXPECT_EQ(ZebUtils::RootCanvas(), canvas);
}

// `safe` is x, y, width and height in pixels; the four floats are the expected insets as fractions
// of the screen's width (left, right) or height (top, bottom).
struct SafeCase { int w, h; eng::Rect safe; float left, top, right, bottom; };
class SafeAreaCases : public ZebUtilsTest, public ::testing::WithParamInterface<SafeCase> {};
TEST_P(SafeAreaCases, InsetsAsFractions) {
    const SafeCase& c = GetParam();
    eng::Screen::SetSize(c.w, c.h);
    eng::Screen::SetSafeArea(c.safe);
    EXPECT_FLOAT_EQ(ZebUtils::safeAreaLeft(), c.left);
    EXPECT_FLOAT_EQ(ZebUtils::safeAreaTop(), c.top);
    EXPECT_FLOAT_EQ(ZebUtils::safeAreaRight(), c.right);
    EXPECT_FLOAT_EQ(ZebUtils::safeAreaBottom(), c.bottom);
}
// Second row: left 50/1000 = 0.05, right (1000 - 50 - 900)/1000 = 0.05, top 100/2000 = 0.05 and
// bottom (2000 - 100 - 1700)/2000 = 0.1, so the rectangle's y feeds the top inset. Third row:
// (1920 - 1800)/1920 = 0.0625 at the bottom.
INSTANTIATE_TEST_SUITE_P(Cases, SafeAreaCases, ::testing::Values(
    SafeCase{1000, 2000, {0, 0, 1000, 2000}, 0, 0, 0, 0},
    SafeCase{1000, 2000, {50, 100, 900, 1700}, 0.05f, 0.05f, 0.05f, 0.1f},
    SafeCase{1080, 1920, {0, 0, 1080, 1800}, 0, 0, 0, 0.0625f}));

TEST(ZebVectors, DropAndAddZ) {
    auto v2 = ZebUtils::V3sToV2s({{1, 2, 3}, {4, 5, 6}});
    // ASSERT rather than EXPECT, so that a list of the wrong size ends the test before it is
    // indexed.
    ASSERT_EQ(v2.size(), 2u);
    EXPECT_EQ(v2[1], (eng::Vector2{4, 5}));
    auto v3 = ZebUtils::V2sToV3s({{7, 8}});
    ASSERT_EQ(v3.size(), 1u);
    EXPECT_EQ(v3[0], (Vector3{7, 8, 0}));
    EXPECT_TRUE(ZebUtils::V3sToV2s({}).empty());
}

}  // namespace
