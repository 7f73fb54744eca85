// CustomButton: press and release looks, clicks only on a valid release, sounds and haptics via hooks.
#include <gtest/gtest.h>

#include "platform/tween/Tween.h"
#include "platform/ui/UITestSupport.h"
#include "toolkit/CustomButton.h"
#include "toolkit/UIHooks.h"

namespace {

using namespace eng;
using uitest::DragRecorder;
using uitest::UITest;

// Records the clicks, sound keys and haptics of one button while tests drive it by pointer or by
// direct Touch calls. The button is 200 x 100 at the origin, so {0, 40} is still on it and {0,
// 300} is off.
class CustomButtonTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        UIHooks::SetPlaySoundEffect([this](const std::string& key) { sounds.push_back(key); });
        UIHooks::SetTapticImpact([this](UITapticImpact t) { taptics.push_back(t); });
        canvas = MakeCanvas("Canvas");
        Image* img = MakeImage("Btn", canvas->transform(), {0, 0}, {200, 100});
        button = img->gameObject()->AddComponent<CustomButton>();
        button->onClick += [this] { ++clicks; };
        // The button takes its rest scale on its first frame, so that frame runs before a test
        // presses it.
        Frames(1);
    }
    void TearDown() override {
        // The hooks hold lambdas that capture this fixture, so they are dropped before it goes
        // away.
        UIHooks::Clear();
        UITest::TearDown();
    }
    float ScaleX() const { return button->transform()->localScale().x; }

    Canvas* canvas = nullptr;
    CustomButton* button = nullptr;
    int clicks = 0;
    std::vector<std::string> sounds;
    std::vector<UITapticImpact> taptics;
};

TEST_F(CustomButtonTest, PressGrowsTicksAndSoundsReleaseClicksAndRests) {
    Down(At({0, 0}));
    EXPECT_TRUE(button->mTouched);
    EXPECT_EQ(sounds, std::vector<std::string>{"Button1"});
    EXPECT_EQ(taptics, std::vector<UITapticImpact>{UITapticImpact::Light});
    // Partway through the growth; after 0.15 s in all it has settled at 5 percent above rest.
    Seconds(0.05);
    EXPECT_GT(ScaleX(), 1.0f);
    EXPECT_LT(ScaleX(), 1.05f);
    Seconds(0.1);
    EXPECT_NEAR(ScaleX(), 1.05f, 1e-4f);

    Up(At({0, 0}));
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(button->mTouched);
    EXPECT_EQ(sounds.size(), 1u) << "no release sound unless asked for";
    Seconds(0.15);
    EXPECT_NEAR(ScaleX(), 1.0f, 1e-4f);
}

TEST_F(CustomButtonTest, SlidingOffCancelsAndSlidingBackPressesAgain) {
    Down(At({0, 0}));
    Move(At({0, 300}));  // off the button: the drag has begun
    EXPECT_FALSE(button->mTouched);
    // Coming back counts as a new press with its own sound and tick, so both lists reach two
    // without a second Down.
    Move(At({10, 10}));  // back on
    EXPECT_TRUE(button->mTouched);
    EXPECT_EQ(sounds.size(), 2u);
    EXPECT_EQ(taptics.size(), 2u);
    Move(At({0, 300}));
    Up(At({0, 300}));
    EXPECT_EQ(clicks, 0);
    Seconds(0.2);
    EXPECT_NEAR(ScaleX(), 1.0f, 1e-4f);
}

TEST_F(CustomButtonTest, ReleaseSoundWhenAskedAndChildHitsCount) {
    button->NeedClickUpSound = true;
    // The label covers x 20 to 80 and y -20 to 20, so all the pointer positions below hit it
    // rather than the button's own image.
    MakeImage("Label", button->transform(), {50, 0}, {60, 40});
    Down(At({50, 0}));
    Move(At({60, 5}));
    Move(At({70, 10}));  // dragging over the label, a descendant: still pressed
    EXPECT_TRUE(button->mTouched);
    Up(At({70, 10}));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(sounds, (std::vector<std::string>{"Button1", "Button1"}));
}

TEST_F(CustomButtonTest, TakesTheDragFromAnEnclosingScrollArea) {
    Image* list = MakeImage("List", canvas->transform(), {0, 0}, {800, 800});
    list->gameObject()->AddComponent<DragRecorder>(&log);
    button->transform()->SetParent(list->transform(), false);
    Down(At({0, 0}));
    // Stays within the button's half height of 50, so the release still clicks. The list gets no
    // begin event because the button keeps the drag for itself.
    Move(At({0, 40}));
    Up(At({0, 40}));
    for (const auto& l : log) EXPECT_EQ(l.find("List:begin"), std::string::npos) << l;
    EXPECT_EQ(clicks, 1);
}

TEST_F(CustomButtonTest, RestScaleIsTheFirstFrameScaleAndEnablingRests) {
    Image* big = MakeImage("Big", canvas->transform(), {0, 300}, {100, 100});
    // Set before the first frame so that it becomes the rest scale; the pressed size follows from
    // it, 2 * 1.05 = 2.1.
    big->transform()->SetLocalScale({2, 2, 2});
    auto* cg = big->gameObject()->AddComponent<CanvasGroup>();
    auto* b2 = big->gameObject()->AddComponent<CustomButton>();
    Frames(1);
    EXPECT_EQ(b2->saveScale, Vector3(2, 2, 2));
    EXPECT_EQ(b2->mCanvasGroup.Get(), cg) << "an existing group is taken";
    EXPECT_NE(button->mCanvasGroup.Get(), nullptr) << "a missing one is added";

    b2->Touch();
    Seconds(0.2);
    EXPECT_NEAR(big->transform()->localScale().x, 2.1f, 1e-4f);
    // Switching off and on while pressed clears the press and brings the scale back to 2, not to
    // 1.
    b2->SetEnabled(false);
    b2->SetEnabled(true);
    EXPECT_FALSE(b2->mTouched);
    Seconds(0.2);
    EXPECT_NEAR(big->transform()->localScale().x, 2.0f, 1e-4f);
}

TEST_F(CustomButtonTest, ScaleTweensCarryTheGroupTag) {
    button->Touch();
    EXPECT_TRUE(Tweens::IsTweening(CustomButton::TweenTag(button->mCanvasGroup.Get())));
    // No time has passed, so the scale never leaves 1, but the button still counts as pressed. The
    // second Touch below is therefore ignored.
    Tweens::Kill(CustomButton::TweenTag(button->mCanvasGroup.Get()));
    Seconds(0.2);
    EXPECT_NEAR(ScaleX(), 1.0f, 1e-4f) << "killed before it moved";
    button->Touch();  // already pressed: nothing new
    EXPECT_EQ(sounds.size(), 1u);
}

TEST_F(CustomButtonTest, WithoutHooksItStillWorks) {
    UIHooks::Clear();
    Click(At({0, 0}));
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(sounds.empty());
}

}  // namespace
