// The 3D sound player: one object per positional effect, removed when the effect ends or is stopped.
#include "framework/Sound3D.h"

#include <limits>

#include "framework/Sound2D.h"
#include "platform/audio/AudioClip.h"
#include "platform/core/Serialization.h"

using namespace eng;

// Plays each positional sound on an object of its own and tracks the object's source in a map
// under a numeric id. PlayEffect fills the map, Update polls it and destroys the objects of sounds
// that have ended, and the stop calls remove entries without waiting for that poll. Clip loading
// and the mute flag come from Sound2D, so both players share its list of failed clips and its
// stored switch.
MR_REGISTER_COMPONENT(Sound3D);

Ref<Sound3D> Sound3D::_instance;
Ref<GameObject> Sound3D::_listener;
std::map<std::int32_t, Ref<AudioSource>> Sound3D::sAudioEffectSources;
std::int32_t Sound3D::sAutomaticId = 0;

namespace {
// Takes the whole object, not just the source, because each effect owns its object. A reference
// whose source is already gone is skipped.
void DestroyEffectObject(const Ref<AudioSource>& source) {
    if (AudioSource* s = source.Get()) Object::Destroy(s->gameObject());
}
}  // namespace

void Sound3D::ResetState() {
    _instance.Reset();
    _listener.Reset();
    sAudioEffectSources.clear();
    sAutomaticId = 0;
}

void Sound3D::Awake() { _instance = Ref<Sound3D>(this); }

void Sound3D::Update() {
    if (sAudioEffectSources.empty()) return;
    // Ids are gathered first and erased in a second loop, since erasing the current entry inside a
    // range-for would invalidate its iterator.
    for (auto& [id, source] : sAudioEffectSources)
        if (!source || !source->isPlaying()) mWaitRemoveList.push_back(id);
    for (std::int32_t id : mWaitRemoveList) {
        auto it = sAudioEffectSources.find(id);
        DestroyEffectObject(it->second);
        sAudioEffectSources.erase(it);
    }
    mWaitRemoveList.clear();
}

void Sound3D::SetAudioListener(GameObject* obj) { _listener = Ref<GameObject>(obj); }

std::int32_t Sound3D::PlayEffect(Vector3 pos, const std::string& clipResName) {
    return PlayEffect(pos, clipResName, 5.0f, false, 0.0f, 1.0f);
}

std::int32_t Sound3D::PlayEffect(Vector3 pos, const std::string& clipResName, float minDistance) {
    return PlayEffect(pos, clipResName, minDistance, false, 0.0f, 1.0f);
}

std::int32_t Sound3D::PlayEffect(Vector3 pos, const std::string& clipResName, float minDistance, float delay) {
    return PlayEffect(pos, clipResName, minDistance, false, delay, 1.0f);
}

std::int32_t Sound3D::PlayEffect(Vector3 pos, const std::string& clipResName, float minDistance, bool isLoop,
                                 float delay, float volume) {
    // Signed overflow is undefined, so the counter wraps: after 2147483647 the next id is 1, and 0
    // is never handed out.
    sAutomaticId = sAutomaticId == std::numeric_limits<std::int32_t>::max() ? 1 : sAutomaticId + 1;
    std::int32_t id = sAutomaticId;

    GameObject* go = GameObject::Create("Sound3D_" + std::to_string(id));
    GameObject* frame = _listener.Get();
    // With an unrotated, unscaled listener object at (10, 0, 0), a pos of (12, 0, 0) places the
    // effect at (2, 0, 0).
    go->transform()->SetPosition(frame ? frame->transform()->InverseTransformPoint(pos) : pos);

    auto* source = go->AddComponent<AudioSource>();
    sAudioEffectSources[id] = Ref<AudioSource>(source);
    // A failed load gives a null clip, yet the effect keeps its id and stays registered until
    // Update finds it not playing.
    source->SetClip(Sound2D::LoadClip(clipResName));
    source->SetLoop(isLoop);
    source->SetMute(Sound2D::IsSoundEffectMute());
    source->SetVolume(volume);
    source->SetSpatialBlend(1.0f);
    source->SetRolloffMode(AudioRolloffMode::Logarithmic);
    source->SetMinDistance(minDistance);
    if (delay > 0.0f) source->PlayDelayed(delay);
    else source->Play();
    return id;
}

// Gives null both for an unknown id and for a registered one whose source is gone, so the queries
// below need one check.
AudioSource* Sound3D::QueryEffect(std::int32_t id) {
    auto it = sAudioEffectSources.find(id);
    return it == sAudioEffectSources.end() ? nullptr : it->second.Get();
}

bool Sound3D::IsEffectPlaying(std::int32_t id) {
    AudioSource* source = QueryEffect(id);
    return source && source->isPlaying();
}

float Sound3D::GetEffectTime(std::int32_t id) {
    AudioSource* source = QueryEffect(id);
    return source ? source->time() : 0.0f;
}

void Sound3D::StopEffect(std::int32_t id) {
    auto it = sAudioEffectSources.find(id);
    if (it == sAudioEffectSources.end()) return;
    if (it->second) it->second->Stop();
    // The per-frame step only cleans registered effects, so a stopped one's object goes now.
    DestroyEffectObject(it->second);
    sAudioEffectSources.erase(it);
}

void Sound3D::StopAllEffect() {
    for (auto& [id, source] : sAudioEffectSources) {
        if (source) source->Stop();
        DestroyEffectObject(source);
    }
    sAudioEffectSources.clear();
}
