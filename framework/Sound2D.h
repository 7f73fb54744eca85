// The 2D sound player: one fading, looping background track and id-addressed effects on recycled sources.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/audio/AudioListener.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Event.h"
#include "platform/core/GameObject.h"

/// A behaviour on the application object ("__zebapplication__"); everything but the per-frame scratch list
/// is static, so callers use `Sound2D::PlayEffect(...)` without a reference to the player.
///
/// Effects: each PlayEffect hands out a new id (1, 2, ...) and plays on the first source of the buffer that
/// is not playing, adding a source to the player's object only when every one plays. Sources are never
/// destroyed. An id stays registered until the per-frame step finds its source not playing, or until it is
/// stopped; a source taken again by a newer effect before that step keeps its old id registered too, so the
/// old id then names the newer sound.
///
/// Clips: a clip that is missing or cannot be decoded gets one warning naming it (the first time it is asked
/// for) and is then left silent without trying again; everything else plays as usual.
///
/// Ducking: DuckBackground lowers the background to a fraction of its volume for a while (a fanfare over
/// the music) and brings it back; it multiplies the fade-in, so the two never fight.
///
/// Listener: the application object's listener hears from the camera that draws the scene that is open
/// (the main camera, else the last one drawn onto the screen), so positional sounds are placed as the
/// player sees them.
///
/// Keys: M turns the music switch (IsBackgroundMute) on and off, as a desktop player expects.
///
/// Mute flags: read from the stored settings "IsSoundEffectMute" / "IsBackgroundMute" (1 = muted, anything
/// else not) at their first read, then kept in memory; every write goes to memory and to the stored settings.
/// Main thread only.
class Sound2D : public eng::Component {
public:
    const char* TypeName() const override { return "Sound2D"; }

    /// The live player, set when it is created.
    static eng::Ref<Sound2D> _instance;
    static bool sFirstReadSoundEffectMute;
    static bool sIsSoundEffectMute;
    static bool sFirstReadBackgroundMute;
    static bool sIsBackgroundMute;
    /// Created on the first PlayBackground and kept for the run.
    static eng::Ref<eng::AudioSource> sAudioBackgroundSource;
    /// Resource name of the background clip last started ("" after StopBackground).
    static std::string sLastClipResName;
    /// Effects in play, by id.
    static std::map<std::int32_t, eng::Ref<eng::AudioSource>> sAudioEffectSources;
    /// Every effect source ever created, in creation order, for reuse.
    static std::vector<eng::Ref<eng::AudioSource>> sAudioEffectSourceBuffer;
    /// Last id handed out.
    static std::int32_t sAutomaticId;

    /// Scratch list of the per-frame cleanup.
    std::vector<std::int32_t> mWaitRemoveList;
    /// This object's listener, looked for again only after components joined, left or were switched.
    eng::Ref<eng::AudioListener> mListener;
    std::uint64_t mListenerEpoch = 0;

    static bool IsSoundEffectMute();
    /// Stores the flag (and saves the settings), and mutes or unmutes every 2D effect source at once. 3D
    /// effects already playing keep the mute state they started with.
    static void SetIsSoundEffectMute(bool mute);
    static bool IsBackgroundMute();
    static void SetIsBackgroundMute(bool mute);
    /// Told the new value whenever the music switch is written (a match records it in its transcript).
    static eng::Event<bool>& OnBackgroundMuteChanged();

    /// Loops `clipResName` on the background source, fading its volume from 0 to `volume` over
    /// `fadeInDuration` seconds of game time. The same clip while it plays is left alone (volume included).
    static void PlayBackground(const std::string& clipResName, float volume, float fadeInDuration);
    /// The background source when it exists and plays, else nullptr.
    static eng::AudioSource* GetBackground();
    static void StopBackground();
    /// Lowers the background to `level` (0..1) of its volume within a fifth of a second, holds it for
    /// `seconds` of real time and then brings it back over half a second. A new call replaces the old.
    static void DuckBackground(float level, float seconds);
    /// The background's current duck factor (1 when not ducked).
    static float BackgroundDuck();

    /// The clip under a resource name, or nullptr; the first failure for a name leaves one warning naming
    /// it (the clip loader's for an undecodable file, this player's for a missing one), later ones none.
    static std::shared_ptr<eng::AudioClip> LoadClip(const std::string& clipResName);

    /// Plays a clip resource once, at once, at volume 1; returns the new id. A clip that does not exist
    /// still gets an id (the sound is silent and the id ends at the next frame).
    static std::int32_t PlayEffect(const std::string& clipResName);
    static std::int32_t PlayEffect(const std::string& clipResName, float delay);
    static std::int32_t PlayEffect(const std::string& clipResName, bool isLoop, float delay, float volume);

    /// The id's source, or nullptr when the id is not registered.
    static eng::AudioSource* QueryEffect(std::int32_t id);
    static bool IsEffectPlaying(std::int32_t id);
    /// Playback position in seconds, 0 for an id that is not registered.
    static float GetEffectTime(std::int32_t id);
    static void StopEffect(std::int32_t id);
    static void StopAllEffect();

    /// Back to the state of a fresh process (tests that start a new run in the same process).
    static void ResetState();

    void Awake() override;
    void Update() override;
    void LateUpdate() override;

private:
    static eng::AudioSource* AddSource();
    static void ApplyBackgroundVolume();
};
