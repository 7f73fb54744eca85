// The settings panel and the match pause.
#include "match/SettingsPanel.h"

#include <set>

#include "framework/LoadingScene.h"
#include "framework/SoundCues.h"
#include "framework/SampleSound2D.h"
#include "match/ConfigManager.h"
#include "match/MatchTranscript.h"
#include "platform/core/Log.h"
#include "platform/core/Settings.h"
#include "platform/core/Time.h"
#include "platform/ui/Text.h"
#include "toolkit/BrindleUtils.h"
#include "toolkit/CustomButton.h"
#include "toolkit/StringTableLookup.h"
#include "toolkit/ZebUtils.h"
#include "toolkit/ZebUtilsMedia.h"

using namespace eng;

MR_REGISTER_COMPONENT(MatchPause);
MR_REGISTER_COMPONENT(SettingsButton);
MR_REGISTER_COMPONENT(SettingsPanel);

namespace {
constexpr float kFadeIn = 0.2f;
constexpr float kFadeOut = 0.15f;

// The one open panel is kept in a function-local static, built on first use and shared by Open,
// SuperOnAwake, Current and OnDestroy. It is returned by reference so that callers can assign or
// reset it in place.
Ref<SettingsPanel>& OpenPanel() {
    static Ref<SettingsPanel> panel;
    return panel;
}

/// Says once per key that the string table lacks `key` and `fallback` is shown in its place.
void WarnMissing(const std::string& key, const std::string& fallback) {
    // The set is never emptied, so a key is reported once per run, however often the panel is
    // opened. Only the key counts: a second call with another fallback stays silent.
    static std::set<std::string> warned;
    if (warned.insert(key).second)
        Log::Warning("SettingsPanel: the string table has no \"" + key + "\"; showing \"" + fallback + "\"");
}

/// A label's text from the string table; `fallback` with a warning (once per key) when the table lacks it.
std::string Label(const std::string& key, const char* fallback) {
    if (auto text = StringTableLookup::Text(key)) return *text;
    WarnMissing(key, fallback);
    return fallback;
}
}  // namespace

// ----------------------------------------------------------------------------------------- pause

void MatchPause::Set(Reason reason, bool on) {
    // Reasons are bits, and game time is held while at least one is set. If the panel opens and
    // then the window loses focus, regaining focus clears only kFocus; kPanel remains and time
    // stays at 0 until the panel closes.
    const unsigned before = sReasons;
    sReasons = on ? (sReasons | reason) : (sReasons & ~static_cast<unsigned>(reason));
    // Only a change between no reason and some reason touches the time scale and the transcript.
    // Adding a second reason, or clearing one that was not set, does nothing visible here.
    if ((before != 0) != (sReasons != 0)) {
        Time::SetTimeScale(sReasons ? 0.0f : 1.0f);
        MatchTranscript::Write(sReasons ? std::string("pause: on") + (reason == kFocus ? " (the window lost focus)" : "")
                                        : std::string("pause: off"));
    }
}

// Drops every reason at once, unlike Set, and writes no transcript line. The time scale is left
// alone when nothing was holding it.
void MatchPause::Clear() {
    if (sReasons != 0) Time::SetTimeScale(1.0f);
    sReasons = 0;
}

// Bad stored switches are logged as soon as this component wakes, without waiting for the panel to
// be opened. The returned keys are not needed here.
void MatchPause::Awake() { SettingsPanel::CheckStoredSwitches(); }

void MatchPause::OnApplicationFocus(bool hasFocus) { Set(kFocus, !hasFocus); }

// The reasons and the time scale outlive this object, so without this a pause still held at its
// destruction would carry over into whatever runs next.
void MatchPause::OnDestroy() { Clear(); }

// ----------------------------------------------------------------------------------------- gear button

void SettingsButton::Start() {
    auto* button = BrindleUtils::AddMissingComponent<CustomButton>(gameObject());
    button->onClick.Add([] { SettingsPanel::Open(); });
}

// ----------------------------------------------------------------------------------------- panel

SettingsPanel* SettingsPanel::Current() { return OpenPanel().Get(); }

// Returns the panel already open rather than stacking a second one. The result is nullptr when the
// scene has no canvas or the template cannot be instantiated, so callers must allow for that.
SettingsPanel* SettingsPanel::Open() {
    if (SettingsPanel* open = Current()) return open;
    GameObject* canvas = GameObject::Find("Canvas");
    if (!canvas) {
        Log::Warning("SettingsPanel: the scene has no \"Canvas\" to open the panel on");
        return nullptr;
    }
    GameObject* go = ZebUtils::Instantiate(kTemplate, canvas->transform());
    if (!go) return nullptr;  // the instantiation has said why
    go->transform()->SetAsLastSibling();
    SettingsPanel* panel = BrindleUtils::AddMissingComponent<SettingsPanel>(go);
    OpenPanel() = Ref<SettingsPanel>(panel);
    return panel;
}

// Registers the panel and holds the match before anything is shown, then wires the buttons and
// fills in their states. Registering here as well as in Open covers a panel that wakes without
// having gone through Open.
void SettingsPanel::SuperOnAwake() {
    OpenPanel() = Ref<SettingsPanel>(this);
    MatchPause::Set(MatchPause::kPanel, true);
    SoundCues::Play(SoundCues::kPanelOpen);
    // The "@" labels keep the template's own words where the table lacks their text: say which.
    StringTableLookup::ForEachLabel(
        gameObject(), true, [](Text&, const std::string&) {},
        [](Text& label) { WarnMissing(label.gameObject()->GetName(), label.text()); });
    Wire("MusicBtn", &SettingsPanel::ToggleMusic);
    Wire("SoundBtn", &SettingsPanel::ToggleSound);
    Wire("VibrationBtn", &SettingsPanel::ToggleVibration);
    Wire("LanguageBtn", &SettingsPanel::ToggleLanguage);
    Wire("RestartBtn", &SettingsPanel::Restart);
    Wire("CloseBtn", &SettingsPanel::Close);
    Refresh();
    auto onOff = [](bool on) { return on ? "on" : "off"; };
    MatchTranscript::Write(std::string("settings: open (music ") + onOff(MusicOn()) + ", sound effects " +
                           onOff(SoundOn()) + ", vibration " + onOff(VibrationOn()) + ")");
}

void SettingsPanel::SuperOnStart() {
    // The fade runs on unscaled time: the match (and game time) is held while the panel is open.
    FadeIn<SettingsPanel>(kFadeIn, Ease::OutQuad);
}

// Ties a click on the named child to a member function. A missing child is logged and skipped, so
// the other buttons still work. Each call adds another listener, so wiring the same name twice
// would run its action twice per click.
void SettingsPanel::Wire(const char* name, void (SettingsPanel::*action)()) {
    GameObject* go = ZebUtils::FindGameObjectByNameInAllChildren(gameObject(), name);
    if (!go) {
        Log::Warning(std::string("SettingsPanel: the panel has no \"") + name + "\"");
        return;
    }
    auto* button = BrindleUtils::AddMissingComponent<CustomButton>(go);
    // The listener holds a reference that is checked at click time instead of a bare this, so a
    // click arriving after the panel is gone does nothing.
    Ref<SettingsPanel> self(this);
    button->onClick.Add([self, action] {
        if (SettingsPanel* p = self.Get()) (p->*action)();
    });
}

// A button without a "State" text is passed over silently; a missing button has already been
// logged by Wire.
void SettingsPanel::ShowState(const char* button, bool on) {
    GameObject* go = ZebUtils::FindGameObjectByNameInAllChildren(gameObject(), button);
    Text* state = go ? ZebUtils::FindComponent<Text>(go, "State") : nullptr;
    if (state) state->SetText(on ? Label("@settings_on", "On") : Label("@settings_off", "Off"));
}

void SettingsPanel::Refresh() {
    ShowState("MusicBtn", MusicOn());
    ShowState("SoundBtn", SoundOn());
    ShowState("VibrationBtn", VibrationOn());
    GameObject* language = ZebUtils::FindGameObjectByNameInAllChildren(gameObject(), "LanguageBtn");
    if (Text* state = language ? ZebUtils::FindComponent<Text>(language, "State") : nullptr) {
        // The player's stored choice wins, and the configured language counts only when there is
        // none. Any value other than "chinese" is shown as English.
        const std::string lang = ChosenLanguage().empty() ? ConfigManager::Language() : ChosenLanguage();
        // Each language named in itself, whatever the current one.
        state->SetText(lang == "chinese" ? "中文" : "English");
    }
}

bool SettingsPanel::MusicOn() { return !SampleSound2D::IsBackgroundMute(); }
bool SettingsPanel::SoundOn() { return !SampleSound2D::IsSoundEffectMute(); }
bool SettingsPanel::VibrationOn() { return !ZebUtils::IsOpenVibrateEffect(); }

std::vector<std::string> SettingsPanel::CheckStoredSwitches() {
    // The keys the sound players and the haptics read, with the value each reads when the switch is off-default.
    struct Switch {
        const char* key;
        const char* what;
        // Used only to word the warning; no stored value is written from it.
        bool defaultOn;
    };
    static const Switch kSwitches[] = {{"IsBackgroundMute", "music", true},
                                       {"IsSoundEffectMute", "sound effects", true},
                                       {ZebUtils::kVibrateKey, "vibration", true}};
    static std::set<std::string> warned;
    std::vector<std::string> now;
    for (const Switch& s : kSwitches) {
        if (!StoredSettings::HasKey(s.key)) continue;
        // An integer reads the same whatever default is asked for; anything else gives back the default.
        const int a = StoredSettings::GetInt(s.key, 0), b = StoredSettings::GetInt(s.key, 1);
        // Reading with defaults 0 and 1 exposes the kind of value. A stored 1 gives 1 and 1 and
        // passes; a stored 7 gives 7 and 7 and is reported as 7; a text gives 0 and 1, which
        // differ, and is reported as not a whole number.
        if (a == b && (a == 0 || a == 1)) continue;
        // The readings are part of the remembered entry, so a switch is reported again only if its
        // bad value reads differently. The returned list therefore holds just the keys newly
        // reported by this call.
        if (!warned.insert(std::string(s.key) + "=" + std::to_string(a) + "," + std::to_string(b)).second) continue;
        now.push_back(s.key);
        Log::Warning(std::string("SettingsPanel: the stored switch \"") + s.key + "\" holds " +
                     (a == b ? std::to_string(a) : std::string("a value that is not a whole number")) +
                     ", not 0 or 1; " + s.what + " stays " + (s.defaultOn ? "on" : "off") +
                     " and the stored value is kept until the switch is flipped");
    }
    return now;
}

// Gives an empty string for an unset key and for any value other than the two known languages,
// which callers take as "use the configured language".
std::string SettingsPanel::ChosenLanguage() {
    const std::string lang = StoredSettings::GetString(kLanguageKey, "");
    return lang == "english" || lang == "chinese" ? lang : "";
}

void SettingsPanel::ToggleMusic() {
    // The present "on" state is passed as the new mute flag, which flips the switch: music that is
    // on gets muted, music that is off gets unmuted.
    SampleSound2D::SetIsBackgroundMute(MusicOn());
    MatchTranscript::Write(std::string("settings: music ") + (MusicOn() ? "on" : "off"));
    Refresh();
}

void SettingsPanel::ToggleSound() {
    SampleSound2D::SetIsSoundEffectMute(SoundOn());
    MatchTranscript::Write(std::string("settings: sound effects ") + (SoundOn() ? "on" : "off"));
    Refresh();
}

void SettingsPanel::ToggleVibration() {
    // The stored switch is "on" = 1; the toolkit's setter stores 1 - value.
    ZebUtils::SetIsOpenVibrateEffect(VibrationOn());
    MatchTranscript::Write(std::string("settings: vibration ") + (VibrationOn() ? "on" : "off"));
    Refresh();
}

void SettingsPanel::ToggleLanguage() {
    const std::string now = ChosenLanguage().empty() ? ConfigManager::Language() : ChosenLanguage();
    const std::string next = now == "chinese" ? "english" : "chinese";
    // The choice must be stored before the tables are reset, since they are to be read again in
    // the language it names.
    StoredSettings::SetString(kLanguageKey, next);
    StoredSettings::Save();
    // The tables are read again in the new language; labels already shown keep theirs until the next scene.
    ConfigManager::Reset();
    MatchTranscript::Write("settings: language " + next + " from the next scene");
    Refresh();
}

void SettingsPanel::Restart() {
    // A restart is ignored once this panel is closing or restarting, or while a scene load is
    // already under way. Setting mClosing also blocks a later Close.
    if (mClosing || LoadingScene::Loading) return;
    mClosing = true;
    // All reasons go, not just kPanel, so the scene change starts with game time running. The Set
    // in OnDestroy then finds its bit already clear and writes nothing more.
    MatchPause::Clear();
    MatchTranscript::Write("settings: restart");
    LoadingScene::GotoScene("GameScene", "LoadingScene");
}

void SettingsPanel::Close() {
    if (mClosing) return;
    mClosing = true;
    // Game time runs again first: the fade-out runs on it.
    MatchPause::Set(MatchPause::kPanel, false);
    MatchTranscript::Write("settings: close");
    SoundCues::Play(SoundCues::kPanelClose);
    FadeOutAndDestroy({}, kFadeOut, Ease::InQuad);
}

void SettingsPanel::OnDestroy() {
    // The check keeps a panel that is being destroyed from unregistering another one that has
    // since taken its place.
    if (OpenPanel().Get() == this) OpenPanel().Reset();
    // Releases the hold when the panel is destroyed without Close, for example with its scene.
    // After Close the bit is already clear and this has no effect.
    MatchPause::Set(MatchPause::kPanel, false);
}
