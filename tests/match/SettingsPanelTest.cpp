// The settings panel through the real UI path: pointer events on the real canvas of the match scene.
#include <gmock/gmock.h>

#include "MatchSceneSupport.h"
#include "framework/SampleSound2D.h"
#include "match/ConfigManager.h"
#include "match/SettingsPanel.h"
#include "platform/core/Settings.h"
#include "platform/core/Time.h"
#include "platform/core/World.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "toolkit/ZebUtils.h"

using namespace eng;

class SettingsPanelTest : public test::MatchSceneTest {
protected:
    void SetUp() override {
        MatchSceneTest::SetUp();
        Screen::SetSize(540, 960);
        LoadMatchAndSettle();
    }
    void TearDown() override {
        MatchPause::Clear();
        ConfigManager::Unload();
        MatchSceneTest::TearDown();
    }
    /// Taps the middle of a UI object: a press and a release on the same spot, as a finger does.
    void Tap(GameObject* go) {
        ASSERT_NE(go, nullptr);
        auto c = RectTransform::Of(go)->GetWorldCorners();
        const Vector2 at((c[0].x + c[2].x) / 2, (c[0].y + c[2].y) / 2);
        Input::FeedPointerMove(at);
        Input::FeedPointerDown(0, at);
        Frames(1);
        Input::FeedPointerUp(0, at);
        Frames(2);
    }
    GameObject* HudGear() { return ZebUtils::FindGameObjectByNameInAllChildren(Scene()->inGameUI->gameObject(), "SettingsBtn"); }
    GameObject* InPanel(const char* name) {
        SettingsPanel* p = SettingsPanel::Current();
        return p ? ZebUtils::FindGameObjectByNameInAllChildren(p->gameObject(), name) : nullptr;
    }
    std::string StateOf(const char* button) {
        GameObject* b = InPanel(button);
        Text* t = b ? ZebUtils::FindComponent<Text>(b, "State") : nullptr;
        return t ? t->text() : "<none>";
    }
    void StartCountdown() {
        PlayGuide();
        Seconds(GameScene::kCountdownDelay + 0.5);
        ASSERT_EQ(Manager()->curGameState, GameState::Play);
    }
};

TEST_F(SettingsPanelTest, TheGearOpensThePanelThatHoldsTheMatchUntilItIsClosed) {
    StartCountdown();
    const int left = Scene()->_timeCount;
    Tap(HudGear());
    ASSERT_NE(SettingsPanel::Current(), nullptr) << "the HUD's gear opens the panel";
    EXPECT_EQ(Time::timeScale(), 0.0f);
    Seconds(3.0);
    EXPECT_EQ(Scene()->_timeCount, left) << "no countdown while the panel is open";
    EXPECT_NEAR(SettingsPanel::Current()->mCanvasGroup->alpha(), 1.0f, 1e-3f) << "faded in on unscaled time";
    Tap(HudGear());
    EXPECT_EQ(FindObjectsOfType<SettingsPanel>().size(), 1u) << "the cover takes the press: one panel only";

    Tap(InPanel("CloseBtn"));
    EXPECT_EQ(Time::timeScale(), 1.0f);
    Seconds(0.5);
    EXPECT_EQ(SettingsPanel::Current(), nullptr) << "faded out and gone";
    Seconds(2.2);
    EXPECT_LT(Scene()->_timeCount, left) << "the countdown runs again";
}

TEST_F(SettingsPanelTest, AWindowThatLosesFocusHoldsTheMatchAndTheCountdown) {
    StartCountdown();
    const int left = Scene()->_timeCount;
    World::Get().SendApplicationFocus(false);
    EXPECT_EQ(Time::timeScale(), 0.0f);
    Seconds(2.5);
    EXPECT_EQ(Scene()->_timeCount, left);
    // Focus back while the panel is open: still held until the panel closes.
    Tap(HudGear());
    World::Get().SendApplicationFocus(true);
    EXPECT_EQ(Time::timeScale(), 0.0f);
    Tap(InPanel("CloseBtn"));
    EXPECT_EQ(Time::timeScale(), 1.0f);
}

TEST_F(SettingsPanelTest, SwitchesFlipTheStoredSettingsAndStayOffThroughARestart) {
    Tap(HudGear());
    ASSERT_NE(SettingsPanel::Current(), nullptr);
    for (const char* b : {"MusicBtn", "SoundBtn", "VibrationBtn"}) EXPECT_EQ(StateOf(b), "On") << b;
    for (const char* b : {"MusicBtn", "SoundBtn", "VibrationBtn"}) Tap(InPanel(b));
    for (const char* b : {"MusicBtn", "SoundBtn", "VibrationBtn"}) EXPECT_EQ(StateOf(b), "Off") << b;
    EXPECT_TRUE(SampleSound2D::IsBackgroundMute());
    EXPECT_TRUE(SampleSound2D::IsSoundEffectMute());
    EXPECT_EQ(StoredSettings::GetInt(ZebUtils::kVibrateKey, 1), 0);

    const auto first = Scene()->GetInstanceID();
    Tap(InPanel("RestartBtn"));
    EXPECT_EQ(Time::timeScale(), 1.0f) << "the restart lets time run for the reload";
    for (int i = 0; i < 300 && !(Scene() && Scene()->GetInstanceID() != first && !LoadingScene::Loading); ++i) Frames(1);
    ASSERT_NE(Scene()->GetInstanceID(), first) << "the match was loaded again";
    EXPECT_EQ(SettingsPanel::Current(), nullptr);
    // What is stored on disk, read back as a restarted game would.
    StoredSettings::Reload();
    EXPECT_EQ(StoredSettings::GetInt("IsBackgroundMute", 0), 1);
    EXPECT_EQ(StoredSettings::GetInt("IsSoundEffectMute", 0), 1);
    EXPECT_EQ(StoredSettings::GetInt(ZebUtils::kVibrateKey, 1), 0);
    Tap(HudGear());
    for (const char* b : {"MusicBtn", "SoundBtn", "VibrationBtn"}) EXPECT_EQ(StateOf(b), "Off") << b;
    Tap(InPanel("MusicBtn"));
    EXPECT_FALSE(SampleSound2D::IsBackgroundMute()) << "and back on";
}

TEST_F(SettingsPanelTest, TheLanguageChoiceIsStoredAndEveryLabelTakesItOnTheNextLoad) {
    Tap(HudGear());
    EXPECT_EQ(StateOf("LanguageBtn"), "English");
    Tap(InPanel("LanguageBtn"));
    EXPECT_EQ(StateOf("LanguageBtn"), "中文");
    EXPECT_EQ(StoredSettings::GetString(SettingsPanel::kLanguageKey), "chinese");
    Tap(InPanel("CloseBtn"));
    Seconds(0.5);
    SceneManager::LoadScene("GameScene");
    Frames(2);
    Text* time = ZebUtils::FindComponent<Text>(Scene()->inGameUI->gameObject(), "@hud_time");
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->text(), "时间");
    Tap(HudGear());
    EXPECT_EQ(StateOf("MusicBtn"), "开");
}

TEST_F(SettingsPanelTest, AStoredLanguageOfAnotherKindIsIgnoredWithAWarning) {
    StoredSettings::SetString(SettingsPanel::kLanguageKey, "klingon");
    ConfigManager::Reset();
    EXPECT_EQ(ConfigManager::Language(), "english");
    EXPECT_EQ(StoredSettings::GetString(SettingsPanel::kLanguageKey), "klingon") << "nothing stored is lost";
    Tap(HudGear());
    EXPECT_EQ(StateOf("LanguageBtn"), "English");
}

TEST_F(SettingsPanelTest, TheResultsScreenHasAGearToo) {
    Scene()->finishUI->gameObject()->SetActive(true);
    Frames(2);
    Tap(ZebUtils::FindGameObjectByNameInAllChildren(Scene()->finishUI->gameObject(), "SettingsBtn"));
    EXPECT_NE(SettingsPanel::Current(), nullptr);
}
