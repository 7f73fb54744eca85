// The settings panel through the real UI path: pointer events on the real canvas of the match scene.
#include <gmock/gmock.h>

#include "MatchSceneSupport.h"
#include "framework/SampleSound2D.h"
#include "framework/Sound2D.h"
#include "match/ConfigManager.h"
#include "match/SettingsPanel.h"
#include "platform/core/Settings.h"
#include "toolkit/StringTableLookup.h"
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
        Sound2D::ResetState();  // the switches a test flipped are read afresh by the next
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

// A stored switch of another kind (a text, a fraction, a number other than 0 and 1) reads as its default,
// says so in a warning, and stays stored as it was until that switch is flipped; nothing crashes.
TEST_F(SettingsPanelTest, StoredSwitchesOfAnotherKindReadAsTheirDefaultsWithAWarningAndAreKept) {
    StoredSettings::SetString("IsBackgroundMute", "loud");
    StoredSettings::SetFloat("IsSoundEffectMute", 1.0f);
    StoredSettings::SetInt(ZebUtils::kVibrateKey, 7);
    ASSERT_TRUE(StoredSettings::Save());
    Sound2D::ResetState();  // the players read the store afresh, as at start-up
    eng::LogCapture cap;
    SceneManager::LoadScene("GameScene");
    Frames(2);
    for (const char* key : {"IsBackgroundMute", "IsSoundEffectMute", ZebUtils::kVibrateKey})
        EXPECT_TRUE(cap.Contains(LogLevel::Warning, std::string("stored switch \"") + key + "\"")) << key;
    Tap(HudGear());
    ASSERT_NE(SettingsPanel::Current(), nullptr);
    for (const char* b : {"MusicBtn", "SoundBtn", "VibrationBtn"}) EXPECT_EQ(StateOf(b), "On") << b << " shows its default";
    EXPECT_FALSE(SampleSound2D::IsBackgroundMute());
    EXPECT_FALSE(SampleSound2D::IsSoundEffectMute());
    StoredSettings::Reload();
    EXPECT_EQ(StoredSettings::GetString("IsBackgroundMute"), "loud") << "nothing stored is lost";
    EXPECT_EQ(StoredSettings::GetFloat("IsSoundEffectMute"), 1.0f);
    EXPECT_EQ(StoredSettings::GetInt(ZebUtils::kVibrateKey), 7);
    // A flip stores a proper switch.
    Tap(InPanel("MusicBtn"));
    EXPECT_EQ(StateOf("MusicBtn"), "Off");
    EXPECT_EQ(StoredSettings::GetInt("IsBackgroundMute", -1), 1);
}

// A string table without the panel's texts: the switches show "On" / "Off" and the other labels keep the
// template's own words, each missing key named once in a warning.
TEST_F(SettingsPanelTest, MissingPanelStringsFallBackToTheTemplateWordsWithAWarning) {
    StringTableLookup::Lookup saved = StringTableLookup::Slot();
    StringTableLookup::Slot() = [saved](const std::string& key) -> std::optional<std::string> {
        if (key.rfind("@settings_", 0) == 0) return std::nullopt;
        return saved ? saved(key) : std::nullopt;
    };
    eng::LogCapture cap;
    Tap(HudGear());
    SettingsPanel* panel = SettingsPanel::Current();
    StringTableLookup::Slot() = saved;
    ASSERT_NE(panel, nullptr);
    for (const char* b : {"MusicBtn", "SoundBtn", "VibrationBtn"}) EXPECT_EQ(StateOf(b), "On") << b;
    Text* title = ZebUtils::FindComponent<Text>(panel->gameObject(), "@settings_title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "Settings");
    Text* close = ZebUtils::FindComponent<Text>(panel->gameObject(), "@settings_close");
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->text(), "Close");
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, "@settings_on")) << "the switch state's fallback is named";
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, "\"@settings_title\"; showing \"Settings\""));
    Tap(InPanel("SoundBtn"));
    EXPECT_EQ(StateOf("SoundBtn"), "Off") << "the fallback for the other state too";
    Tap(InPanel("CloseBtn"));
    Seconds(0.5);
    EXPECT_EQ(SettingsPanel::Current(), nullptr);
}

// While the panel holds the match (time scale 0) its own buttons still answer a press with their bounce, on
// unscaled time, and nothing of the match moves: no part, hand, mould, figure or heap, and no countdown.
TEST_F(SettingsPanelTest, WhileThePanelIsOpenItsButtonsAnimateAndNothingOfTheMatchMoves) {
    StartCountdown();
    for (int g : {1, 2}) Npc(g)->SetEnableAI(true);
    Seconds(1.5);  // the opponents are busy, the heaps have slid in
    Tap(HudGear());
    ASSERT_NE(SettingsPanel::Current(), nullptr);
    ASSERT_EQ(Time::timeScale(), 0.0f);
    Frames(1);
    GameObject* art = GameObject::Find("Art3D");
    ASSERT_NE(art, nullptr);
    std::vector<std::pair<Transform*, std::pair<Vector3, Quaternion>>> before;
    for (Transform* t : art->GetComponentsInChildren<Transform>())
        before.push_back({t, {t->position(), t->rotation()}});
    const int left = Scene()->_timeCount;

    // A switch pressed and held grows a little, and settles back when let go, while game time stands still.
    GameObject* music = InPanel("MusicBtn");
    ASSERT_NE(music, nullptr);
    const Vector3 rest = music->transform()->localScale();
    auto c = RectTransform::Of(music)->GetWorldCorners();
    const Vector2 at((c[0].x + c[2].x) / 2, (c[0].y + c[2].y) / 2);
    Input::FeedPointerMove(at);
    Input::FeedPointerDown(0, at);
    Seconds(0.3);
    EXPECT_GT(music->transform()->localScale().x, rest.x * 1.03f) << "the press bounce runs on unscaled time";
    Input::FeedPointerUp(0, at);
    Seconds(0.3);
    EXPECT_NEAR(music->transform()->localScale().x, rest.x, 1e-3f);
    EXPECT_EQ(StateOf("MusicBtn"), "Off") << "and the press was a click";
    Seconds(2.0);

    for (const auto& [t, pose] : before) {
        if (!Ref<Transform>(t)) continue;
        EXPECT_LT(Vector3::Distance(t->position(), pose.first), 1e-4f) << t->GetName() << " moved";
        EXPECT_GT(std::abs(Quaternion::Dot(t->rotation(), pose.second)), 0.99999f) << t->GetName() << " turned";
    }
    EXPECT_EQ(Scene()->_timeCount, left);
    Tap(InPanel("MusicBtn"));  // back on for the tests after
    Tap(InPanel("CloseBtn"));
    EXPECT_EQ(Time::timeScale(), 1.0f);
}
