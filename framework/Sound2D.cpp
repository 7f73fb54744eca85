// The 2D sound player: background track, effect ids, source reuse and the stored mute flags.
#include "framework/Sound2D.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioListener.h"
#include "platform/core/Log.h"
#include "platform/core/Serialization.h"
#include "platform/core/Settings.h"
#include "platform/core/Time.h"
#include "platform/input/Input.h"
#include "platform/render/Camera.h"
#include "platform/tween/Tween.h"

using namespace eng;

MR_REGISTER_COMPONENT(Sound2D);

namespace {
constexpr const char* kEffectMuteKey = "IsSoundEffectMute";
constexpr const char* kBackgroundMuteKey = "IsBackgroundMute";

void StoreFlag(const char* key, bool value) {
    StoredSettings::SetInt(key, value ? 1 : 0);
    // Saved at once: a switch flipped in the settings must survive the game being killed.
    StoredSettings::Save();
}

constexpr float kDuckAttack = 0.2f;   // seconds to reach the ducked level
constexpr float kDuckRelease = 0.5f;  // seconds to come back

// The background's fade-in value and duck factor: its source plays at their product.
float gBackgroundFade = 0.0f;
float gDuck = 1.0f;
float gDuckLevel = 1.0f;
double gDuckUntil = -1.0;
std::set<std::string> gFailedClips;

std::int32_t NextId(std::int32_t& counter) {
    // Wraps instead of overflowing; ids stay positive.
    counter = counter == std::numeric_limits<std::int32_t>::max() ? 1 : counter + 1;
    return counter;
}
}  // namespace

Ref<Sound2D> Sound2D::_instance;
bool Sound2D::sFirstReadSoundEffectMute = true;
bool Sound2D::sIsSoundEffectMute = false;
bool Sound2D::sFirstReadBackgroundMute = true;
bool Sound2D::sIsBackgroundMute = false;
Ref<AudioSource> Sound2D::sAudioBackgroundSource;
std::string Sound2D::sLastClipResName;
std::map<std::int32_t, Ref<AudioSource>> Sound2D::sAudioEffectSources;
std::vector<Ref<AudioSource>> Sound2D::sAudioEffectSourceBuffer;
std::int32_t Sound2D::sAutomaticId = 0;

void Sound2D::ResetState() {
    _instance.Reset();
    sFirstReadSoundEffectMute = true;
    sIsSoundEffectMute = false;
    sFirstReadBackgroundMute = true;
    sIsBackgroundMute = false;
    sAudioBackgroundSource.Reset();
    sLastClipResName.clear();
    sAudioEffectSources.clear();
    sAudioEffectSourceBuffer.clear();
    sAutomaticId = 0;
    gBackgroundFade = 0.0f;
    gDuck = gDuckLevel = 1.0f;
    gDuckUntil = -1.0;
    gFailedClips.clear();
}

std::shared_ptr<AudioClip> Sound2D::LoadClip(const std::string& clipResName) {
    if (gFailedClips.count(clipResName)) return nullptr;
    auto clip = AudioClip::Load(clipResName);
    if (!clip) {
        gFailedClips.insert(clipResName);
        // An undecodable file was already named by the clip loader; a missing one is named here (once for the
        // run, also when content has named it).
        if (AudioClip::FirstTimeMissing(clipResName))
            Log::Warning("Sound: clip \"" + clipResName + "\" is missing; it is not heard");
    }
    return clip;
}

void Sound2D::Awake() {
    _instance = Ref<Sound2D>(this);
    // Effect sounds placed by content follow the same stored switch as the players' effects.
    AudioSource::SetEffectsMutedProvider([] { return Sound2D::IsSoundEffectMute(); });
    // The engine's listener lives on the application object with the player, for the whole run.
    if (!GetComponent<AudioListener>()) gameObject()->AddComponent<AudioListener>();
}

void Sound2D::Update() {
    if (Input::GetKeyDown(KeyCode::M)) SetIsBackgroundMute(!IsBackgroundMute());
    // The duck follows real time: a paused match (time scale 0) must not hold the music down.
    const double now = Time::unscaledTimeAsDouble();
    const float target = now < gDuckUntil ? gDuckLevel : 1.0f;
    if (gDuck != target) {
        const float dt = Time::unscaledDeltaTime();
        const float rate = (1.0f - std::min(gDuckLevel, 0.99f)) / (target < gDuck ? kDuckAttack : kDuckRelease);
        gDuck = target < gDuck ? std::max(target, gDuck - rate * dt) : std::min(target, gDuck + rate * dt);
        ApplyBackgroundVolume();
    }
    if (sAudioEffectSources.empty()) return;
    for (auto& [id, source] : sAudioEffectSources)
        if (!source || !source->isPlaying()) mWaitRemoveList.push_back(id);
    for (std::int32_t id : mWaitRemoveList) sAudioEffectSources.erase(id);
    mWaitRemoveList.clear();
}

void Sound2D::LateUpdate() {
    // After the scene's own steps, which switch cameras: the ears go with the camera that draws the frame.
    if (mListenerEpoch != detail::gStructureEpoch) {
        mListener = Ref<AudioListener>(GetComponent<AudioListener>());
        mListenerEpoch = detail::gStructureEpoch;
    }
    if (AudioListener* listener = mListener.Get()) {
        Camera* cam = Camera::main();
        if (!cam) {
            // A scene whose camera is not tagged as the main one: the last one drawn onto the screen.
            for (Camera* c : Camera::allCameras())
                if (!c->targetTexture) cam = c;
        }
        listener->SetFollow(cam ? cam->transform() : nullptr);
    }
}

void Sound2D::ApplyBackgroundVolume() {
    if (AudioSource* source = sAudioBackgroundSource.Get()) source->SetVolume(gBackgroundFade * gDuck);
}

void Sound2D::DuckBackground(float level, float seconds) {
    gDuckLevel = std::clamp(std::isfinite(level) ? level : 1.0f, 0.0f, 1.0f);
    gDuckUntil = Time::unscaledTimeAsDouble() + std::max(0.0f, std::isfinite(seconds) ? seconds : 0.0f);
}

float Sound2D::BackgroundDuck() { return gDuck; }

AudioSource* Sound2D::AddSource() {
    Sound2D* player = _instance.Get();
    if (!player) return nullptr;
    return player->gameObject()->AddComponent<AudioSource>();
}

bool Sound2D::IsSoundEffectMute() {
    if (sFirstReadSoundEffectMute) {
        sIsSoundEffectMute = StoredSettings::GetInt(kEffectMuteKey, 0) == 1;
        sFirstReadSoundEffectMute = false;
    }
    return sIsSoundEffectMute;
}

void Sound2D::SetIsSoundEffectMute(bool mute) {
    StoreFlag(kEffectMuteKey, mute);
    sIsSoundEffectMute = mute;
    sFirstReadSoundEffectMute = false;
    for (auto& source : sAudioEffectSourceBuffer)
        if (source) source->SetMute(mute);
}

bool Sound2D::IsBackgroundMute() {
    if (sFirstReadBackgroundMute) {
        sIsBackgroundMute = StoredSettings::GetInt(kBackgroundMuteKey, 0) == 1;
        sFirstReadBackgroundMute = false;
    }
    return sIsBackgroundMute;
}

void Sound2D::SetIsBackgroundMute(bool mute) {
    StoreFlag(kBackgroundMuteKey, mute);
    sIsBackgroundMute = mute;
    sFirstReadBackgroundMute = false;
    if (sAudioBackgroundSource) sAudioBackgroundSource->SetMute(mute);
    OnBackgroundMuteChanged().Invoke(mute);
}

Event<bool>& Sound2D::OnBackgroundMuteChanged() {
    // Function-local: listeners register from static initialisers of other files.
    static Event<bool> event;
    return event;
}

void Sound2D::PlayBackground(const std::string& clipResName, float volume, float fadeInDuration) {
    if (!sAudioBackgroundSource) {
        AudioSource* created = AddSource();
        if (!created) {
            Log::Error("Sound2D: no Sound2D player exists; background \"" + clipResName + "\" not played");
            return;
        }
        sAudioBackgroundSource = Ref<AudioSource>(created);
    }
    AudioSource* source = sAudioBackgroundSource.Get();
    if (source->isPlaying() && sLastClipResName == clipResName) return;

    sLastClipResName = clipResName;
    source->SetClip(LoadClip(clipResName));
    source->SetLoop(true);
    source->SetMute(IsBackgroundMute());
    gBackgroundFade = 0.0f;
    source->SetVolume(0.0f);

    Tweens::KillTarget(source, false);
    Tweens::To([] { return gBackgroundFade; },
               [](float v) {
                   gBackgroundFade = v;
                   ApplyBackgroundVolume();
               },
               volume, fadeInDuration)
        ->SetTarget(source);
    source->Play();
}

AudioSource* Sound2D::GetBackground() {
    AudioSource* source = sAudioBackgroundSource.Get();
    return source && source->isPlaying() ? source : nullptr;
}

void Sound2D::StopBackground() {
    AudioSource* source = sAudioBackgroundSource.Get();
    if (!source || !source->isPlaying()) return;
    source->Stop();
    sLastClipResName.clear();
}

std::int32_t Sound2D::PlayEffect(const std::string& clipResName) { return PlayEffect(clipResName, false, 0.0f, 1.0f); }

std::int32_t Sound2D::PlayEffect(const std::string& clipResName, float delay) {
    return PlayEffect(clipResName, false, delay, 1.0f);
}

std::int32_t Sound2D::PlayEffect(const std::string& clipResName, bool isLoop, float delay, float volume) {
    std::int32_t id = NextId(sAutomaticId);

    AudioSource* source = nullptr;
    for (auto it = sAudioEffectSourceBuffer.begin(); it != sAudioEffectSourceBuffer.end();) {
        if (!*it) {  // only when the player's object itself went (a world reset in tests)
            it = sAudioEffectSourceBuffer.erase(it);
            continue;
        }
        if (!(*it)->isPlaying()) {
            source = it->Get();
            break;
        }
        ++it;
    }
    if (!source) {
        source = AddSource();
        if (!source) {
            Log::Error("Sound2D: no Sound2D player exists; effect \"" + clipResName + "\" not played");
            return id;
        }
        sAudioEffectSourceBuffer.emplace_back(source);
    }
    sAudioEffectSources[id] = Ref<AudioSource>(source);

    source->SetClip(LoadClip(clipResName));
    source->SetLoop(isLoop);
    source->SetMute(IsSoundEffectMute());
    source->SetVolume(volume);
    if (delay > 0.0f) source->PlayDelayed(delay);
    else source->Play();
    return id;
}

AudioSource* Sound2D::QueryEffect(std::int32_t id) {
    auto it = sAudioEffectSources.find(id);
    return it == sAudioEffectSources.end() ? nullptr : it->second.Get();
}

bool Sound2D::IsEffectPlaying(std::int32_t id) {
    AudioSource* source = QueryEffect(id);
    return source && source->isPlaying();
}

float Sound2D::GetEffectTime(std::int32_t id) {
    AudioSource* source = QueryEffect(id);
    return source ? source->time() : 0.0f;
}

void Sound2D::StopEffect(std::int32_t id) {
    auto it = sAudioEffectSources.find(id);
    if (it == sAudioEffectSources.end()) return;
    if (it->second) it->second->Stop();
    sAudioEffectSources.erase(it);
}

void Sound2D::StopAllEffect() {
    for (auto& [id, source] : sAudioEffectSources)
        if (source) source->Stop();
    sAudioEffectSources.clear();
}
