// Colour <-> hex text, time formatting and touch points of GameHelper.
#include <gtest/gtest.h>

#include "ToolkitTestSupport.h"
#include "toolkit/GameHelper.h"

namespace {

using eng::Color;

// Compares GameHelper's conversions with known results, then its mapping of a touch to a world
// point. Each row of the two tables runs as a test of its own that reads its values through
// GetParam(), so a new case is a new row. The touch test instead builds a world and installs a
// main camera provider, which is shared state that its fixture has to clear.
struct ColorCase { Color c; const char* hex; };
class ColorToHexCases : public ::testing::TestWithParam<ColorCase> {};
TEST_P(ColorToHexCases, UpperCaseRGBA) { EXPECT_EQ(GameHelper::ColorToHex(GetParam().c), GetParam().hex); }
// Channels are clamped to 0..1, scaled by 255 and rounded: 2 gives FF, -1 gives 00, and 0.25 is
// 63.75, so 64 or hex 40. The last row pins the halves, which go to the even number: 10.5 becomes
// 0A and 11.5 becomes 0C.
INSTANTIATE_TEST_SUITE_P(Cases, ColorToHexCases, ::testing::Values(
    ColorCase{{1, 0.5f, 0, 1}, "FF8000FF"}, ColorCase{{0, 0, 0, 0}, "00000000"}, ColorCase{{1, 1, 1, 1}, "FFFFFFFF"},
    ColorCase{{2, -1, 0.25f, 1}, "FF0040FF"}, ColorCase{{10.5f / 255, 11.5f / 255, 0, 1}, "0A0C00FF"}));

TEST(GameHelperHex, HexToColorReadsEightDigits) {
    Color c = GameHelper::HexToColor("FF8000FF");
    EXPECT_FLOAT_EQ(c.r, 1);
    EXPECT_FLOAT_EQ(c.g, 128.0f / 255);
    EXPECT_FLOAT_EQ(c.b, 0);
    EXPECT_FLOAT_EQ(c.a, 1);
    EXPECT_EQ(GameHelper::HexToColor("ff8000ff"), c);
    EXPECT_EQ(GameHelper::HexToColor("FF8000FF99"), c);  // only the first eight count
    EXPECT_EQ(GameHelper::ColorToHex(GameHelper::HexToColor("12ABCDEF")), "12ABCDEF");
    // The last entry has eight characters, so the length check alone does not catch it.
    for (const char* bad : {"FFF", "", "#FF8000FF", "GG000000", "FF80 0FF"})
        EXPECT_THROW(GameHelper::HexToColor(bad), std::invalid_argument) << bad;
}

struct TimeCase { long long seconds; const char* hms; const char* ms; };
class TimeFormatCases : public ::testing::TestWithParam<TimeCase> {};
TEST_P(TimeFormatCases, PadsEachPartToTwoDigits) {
    EXPECT_EQ(GameHelper::FormatTimeHMS(GetParam().seconds), GetParam().hms);
    EXPECT_EQ(GameHelper::FormatTimeMS(GetParam().seconds), GetParam().ms);
}
// The largest unit is not wrapped: 360000 s is 100 hours, or 6000 minutes when there is no hour
// part.
INSTANTIATE_TEST_SUITE_P(Cases, TimeFormatCases, ::testing::Values(
    TimeCase{3725, "01:02:05", "62:05"}, TimeCase{36000, "10:00:00", "600:00"}, TimeCase{59, "00:00:59", "00:59"},
    TimeCase{0, "00:00:00", "00:00"}, TimeCase{35999, "09:59:59", "599:59"}, TimeCase{360000, "100:00:00", "6000:00"},
    TimeCase{600, "00:10:00", "10:00"}));

class GameHelperTouch : public test::WorldTest {
protected:
    // The provider returns the address of a camera local to the test body, which is already gone
    // here, so it must not outlive the test.
    void TearDown() override {
        eng::UICameras::SetMainCameraProvider(nullptr);
        test::WorldTest::TearDown();
    }
};

TEST_F(GameHelperTouch, TouchPointAtTheReferenceDepth) {
    eng::GameObject* ref = eng::GameObject::Create("ref");
    ref->transform()->SetPosition({1, 2, 3});
    // No main camera: the screen point stands for world x, y at the reference's z.
    EXPECT_EQ(GameHelper::GetMouseTouchWorldPoint(ref, {40, 50, 0}), (eng::Vector3{40, 50, 3}));
    EXPECT_EQ(GameHelper::GetMouseTouchWorldPoint(nullptr, {40, 50, 0}), (eng::Vector3{40, 50, 0}));
    toolkit_test::FakeCamera cam;
    eng::UICameras::SetMainCameraProvider([&] { return &cam; });
    eng::Vector3 p = GameHelper::GetMouseTouchWorldPoint(ref, {600, 300, 0});
    EXPECT_FLOAT_EQ(p.x, 1);
    EXPECT_FLOAT_EQ(p.y, -2);
    EXPECT_FLOAT_EQ(p.z, 3);  // the reference's depth, carried back
}

}  // namespace
