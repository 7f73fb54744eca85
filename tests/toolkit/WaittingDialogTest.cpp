// WaittingDialog: one overlay made on Show, faded on unscaled time, destroyed after Hide's fade.
#include <gtest/gtest.h>

#include "platform/ui/UITestSupport.h"
#include "toolkit/WaittingDialog.h"

namespace {

using namespace eng;
using uitest::UITest;

// The canvas group carries the alpha used for fading. The cover's anchors span the whole parent
// with no extra size, so its image catches the pointer everywhere. The flag puts the dialog
// component into the template itself.
nlohmann::json DialogTemplate(bool withComponent = false) {
    auto j = nlohmann::json::parse(R"({"name": "WaittingDialog", "transform": {"type": "RectTransform"},
      "components": [{"type": "Canvas", "sortingOrder": 100}, {"type": "CanvasGroup"}],
      "children": [{"name": "Cover", "transform": {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1],
                                                   "sizeDelta": [0, 0]},
                    "components": [{"type": "Image", "color": [0, 0, 0, 0.5]}]}]})");
    if (withComponent) j["components"].push_back({{"type", "WaittingDialog"}});
    return j;
}

class WaittingDialogTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        Resources::AddTemplate("Prefabs/WaittingDialog", DialogTemplate());
    }
    // Goes through the current instance without a check, so call it only while a dialog is alive.
    float Alpha() const { return WaittingDialog::instance->mCanvasGroup->alpha(); }
    static int Count() { return static_cast<int>(FindObjectsOfType<WaittingDialog>(true).size()); }
};

TEST_F(WaittingDialogTest, ShowFadesInOnUnscaledTimeAndBlocksThePointer) {
    // With the time scale at 0, scaled time stands still. A fade that ran on it would stay at 0
    // alpha and fail the checks below.
    Time::SetTimeScale(0.0f);
    WaittingDialog::Show();
    ASSERT_TRUE(WaittingDialog::instance.Alive());
    EXPECT_FLOAT_EQ(Alpha(), 0.0f);
    // 0.15 seconds falls in the middle of the fade, and 0.35 in total is past its end.
    Seconds(0.15);
    EXPECT_GT(Alpha(), 0.0f);
    EXPECT_LT(Alpha(), 1.0f);
    Seconds(0.2);
    EXPECT_FLOAT_EQ(Alpha(), 1.0f);
    EXPECT_TRUE(EventSystem::IsPointerOverUI(At({0, 0})));

    WaittingDialog::Show();  // a live dialog only fades in again
    EXPECT_EQ(Count(), 1);
}

TEST_F(WaittingDialogTest, HideFadesOutThenDestroys) {
    WaittingDialog::Show();
    Seconds(0.4);
    GameObject* go = WaittingDialog::instance->gameObject();
    // The object is destroyed later, so the raw pointer cannot be used to ask about it. The Ref
    // can still be queried afterwards.
    Ref<GameObject> ref(go);
    WaittingDialog::Hide();
    Seconds(0.15);
    EXPECT_TRUE(WaittingDialog::instance.Alive()) << "still the instance while it fades out";
    EXPECT_LT(Alpha(), 1.0f);
    // 0.4 seconds after Hide the fade is over, so both the object and the instance reference must
    // be gone.
    Seconds(0.25);
    EXPECT_FALSE(ref.Alive());
    EXPECT_FALSE(WaittingDialog::instance.Alive());
    WaittingDialog::Hide();  // nothing to hide: harmless
}

TEST_F(WaittingDialogTest, ShowDuringTheFadeOutKeepsTheSameDialog) {
    WaittingDialog::Show();
    Seconds(0.4);
    WaittingDialog* first = WaittingDialog::instance.Get();
    WaittingDialog::Hide();
    Seconds(0.15);
    WaittingDialog::Show();
    // This wait is longer than the whole fade-out. If the second Show had not cancelled the
    // pending destruction, the dialog would be gone by now.
    Seconds(0.5);
    ASSERT_TRUE(WaittingDialog::instance.Alive());
    // The same pointer rules out a replacement dialog, which the alpha check alone would accept.
    EXPECT_EQ(WaittingDialog::instance.Get(), first);
    EXPECT_FLOAT_EQ(Alpha(), 1.0f);
    EXPECT_EQ(Count(), 1);
}

TEST_F(WaittingDialogTest, BrokenTemplateIsReportedAndNothingShows) {
    Resources::AddTemplate("Prefabs/WaittingDialog", nlohmann::json("not an object"));
    // The capture must exist before Show, or the error would be logged before anything records it.
    LogCapture capture;
    WaittingDialog::Show();
    Frames(1);
    EXPECT_FALSE(WaittingDialog::instance.Alive());
    EXPECT_EQ(Count(), 0);
    EXPECT_GT(capture.Count(LogLevel::Error), 0);
    // Hide must also cope when Show failed and left no instance.
    WaittingDialog::Hide();
}

TEST_F(WaittingDialogTest, TemplateCarryingTheComponentMakesOnlyOne) {
    // This replaces the template from SetUp with one that already carries the component. Show has
    // to use that one; adding its own would make the count 2.
    Resources::AddTemplate("Prefabs/WaittingDialog", DialogTemplate(true));
    WaittingDialog::Show();
    Frames(1);
    EXPECT_EQ(Count(), 1);
    EXPECT_TRUE(WaittingDialog::instance.Alive());
}

}  // namespace
