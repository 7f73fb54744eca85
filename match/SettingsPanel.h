// The settings panel of the match: sound and vibration switches, the language, restart and close; and the
// pause that holds the match while the panel is open or the window has lost focus.
#pragma once

#include <string>
#include <vector>

#include "toolkit/EffectWidget.h"

/// Why the match is held. The game's time scale is 0 while any reason holds and 1 when none does; a scene
/// that goes away takes its reasons with it (MatchPause::OnDestroy).
class MatchPause : public eng::Component {
public:
    enum Reason : unsigned { kPanel = 1u, kFocus = 2u };

    const char* TypeName() const override { return "MatchPause"; }
    /// Looks at the stored switches once the match scene is there (SettingsPanel::CheckStoredSwitches).
    void Awake() override;
    /// The window lost or regained focus.
    void OnApplicationFocus(bool hasFocus) override;
    void OnDestroy() override;

    static void Set(Reason reason, bool on);
    static bool Paused() { return sReasons != 0; }
    /// Drops every reason (a scene change).
    static void Clear();

private:
    static inline unsigned sReasons = 0;
};

/// A gear button: on its first frame it becomes a CustomButton (press bounce, click sound, haptic tick)
/// whose click opens the settings panel.
class SettingsButton : public eng::Component {
public:
    const char* TypeName() const override { return "SettingsButton"; }
    void Start() override;
};

/// The panel, made from the template "Prefabs/Panels/SettingsPanel" under the scene's "Canvas" (drawn above
/// everything else there), faded in with the toolkit's panel effects; Close fades it out and destroys it.
/// Its buttons are CustomButtons: "MusicBtn", "SoundBtn", "VibrationBtn" flip the stored switches the sound
/// players and the haptics read (the change is heard at once and survives a restart), "LanguageBtn" flips
/// the stored language between English and Chinese (every label takes it on the next scene load),
/// "RestartBtn" reloads the match at the same level, "CloseBtn" closes. Each switch shows its state in its
/// "State" label ("@settings_on" / "@settings_off" of the string table; "On" / "Off" with a warning when
/// the table lacks them). While the panel is open the match is paused.
class SettingsPanel : public EffectWidget {
public:
    const char* TypeName() const override { return "SettingsPanel"; }

    /// Opens the panel (one at a time: the open one is returned); nullptr without a "Canvas" or template.
    static SettingsPanel* Open();
    /// The open panel, or nullptr.
    static SettingsPanel* Current();

    void Close();
    void OnDestroy() override;

    void ToggleMusic();
    void ToggleSound();
    void ToggleVibration();
    void ToggleLanguage();
    void Restart();

    /// The stored switches, as the players read them.
    static bool MusicOn();
    static bool SoundOn();
    static bool VibrationOn();
    /// The stored language choice ("english" or "chinese"), or "" for the device's.
    static std::string ChosenLanguage();
    /// A stored switch of another kind than 0 or 1 (a text, a fraction, another number) reads as the
    /// switch's default in the players: says so with a warning, once per key and run, and leaves the stored
    /// value as it is (the next flip of that switch stores 0 or 1). Returns the keys warned about now.
    static std::vector<std::string> CheckStoredSwitches();

    static constexpr const char* kTemplate = "Prefabs/Panels/SettingsPanel";
    /// Stored settings key of the language choice; ConfigManager reads it when it picks the string table.
    static constexpr const char* kLanguageKey = "Language";

protected:
    void SuperOnAwake() override;
    void SuperOnStart() override;

private:
    void Wire(const char* button, void (SettingsPanel::*action)());
    void Refresh();
    void ShowState(const char* button, bool on);
    bool mClosing = false;
};
