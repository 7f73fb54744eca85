// The key-based sound front: checks, resolution and forwarding to the 2D and 3D players.
#include "framework/SampleSound2D.h"

#include "framework/Sound2D.h"
#include "framework/Sound2DKey2AudioProxy.h"
#include "framework/Sound3D.h"
#include "platform/core/Log.h"

using namespace eng;

// Turns a sound key into a clip and its settings, then passes them to the 2D or 3D player. A play
// call needs both a table record and an installed resolver slot, and stops early without them. The
// 2D effect calls store the returned id under the key, and the later stop and query calls go
// through that id. Mute and background calls use no ids.
SampleSound2D::EventKey2AudioInfo SampleSound2D::OnKey2Audio;
SampleSound2D::EventKey2AudioInfoNoParam SampleSound2D::OnKey2AudioNoParam;
std::map<std::string, std::int32_t> SampleSound2D::sSoundKeys;

namespace {
constexpr const char* kNoResolver = "必须做一个Key转audio信息的代理！";

// Defaults that hold for whatever the resolver leaves unset: no loop, no delay, full volume.
struct Resolved {
    std::string clipResName;
    bool isLoop = false;
    float delay = 0.0f;
    float volume = 1.0f;
};

// Callers must check OnKey2Audio first, because calling an empty std::function throws.
Resolved Resolve(const std::string& key) {
    Resolved r;
    SampleSound2D::OnKey2Audio(key, r.clipResName, r.isLoop, r.delay, r.volume);
    return r;
}

// Null means that no id is stored, which keeps that case apart from any id value. The pointer
// refers into the map and is valid only until that entry is erased.
const std::int32_t* IdOf(const std::string& key) {
    auto it = SampleSound2D::sSoundKeys.find(key);
    return it == SampleSound2D::sSoundKeys.end() ? nullptr : &it->second;
}
}  // namespace

// Sounds already playing are not stopped here; only their ids are forgotten, so they can no longer
// be reached by key.
void SampleSound2D::ResetState() {
    OnKey2Audio = nullptr;
    OnKey2AudioNoParam = nullptr;
    sSoundKeys.clear();
}

bool SampleSound2D::IsSoundEffectMute() { return Sound2D::IsSoundEffectMute(); }
void SampleSound2D::SetIsSoundEffectMute(bool mute) { Sound2D::SetIsSoundEffectMute(mute); }
bool SampleSound2D::IsBackgroundMute() { return Sound2D::IsBackgroundMute(); }
void SampleSound2D::SetIsBackgroundMute(bool mute) { Sound2D::SetIsBackgroundMute(mute); }

void SampleSound2D::PlayBackground(const std::string& key, float fadeInDuration) {
    if (!OnKey2Audio) {
        Log::Error(kNoResolver);
        return;
    }
    // Unlike PlayEffect(key), an unknown key returns here without a log line.
    if (!Sound2DKey2AudioProxy::HasRecord(key)) return;
    Resolved r = Resolve(key);
    Sound2D::PlayBackground(r.clipResName, r.volume, fadeInDuration);
}

AudioSource* SampleSound2D::GetBackground() { return Sound2D::GetBackground(); }
void SampleSound2D::StopBackground() { Sound2D::StopBackground(); }

void SampleSound2D::PlayEffect(const std::string& key) {
    if (key.empty()) {
        Log::Warning("音效Key为空。输入错误");
        return;
    }
    if (!Sound2DKey2AudioProxy::HasRecord(key)) {
        Log::Warning("确认音效配置表！key不存在" + key);
        return;
    }
    if (!OnKey2Audio) {
        Log::Error(kNoResolver);
        return;
    }
    Resolved r = Resolve(key);
    // Replaces any earlier id of this key: if two plays return 3 and 4, StopEffect(key) acts on 4
    // only.
    sSoundKeys[key] = Sound2D::PlayEffect(r.clipResName, r.isLoop, r.delay, r.volume);
}

// Depends on the name-only slot, so it works without OnKey2Audio being set; loop, delay and volume
// come straight from the caller.
void SampleSound2D::PlayEffect(const std::string& key, bool isLoop, float delay, float volume) {
    if (!OnKey2AudioNoParam) {
        Log::Error(kNoResolver);
        return;
    }
    std::string clipResName;
    OnKey2AudioNoParam(key, clipResName);
    if (!Sound2DKey2AudioProxy::HasRecord(key)) return;
    sSoundKeys[key] = Sound2D::PlayEffect(clipResName, isLoop, delay, volume);
}

void SampleSound2D::Play3DEffect(Transform* obj, const std::string& key, float minDistance) {
    if (!obj) {
        Log::Warning("SampleSound2D: Play3DEffect(\"" + key + "\") without an object; nothing played");
        return;
    }
    // The position is read once, so later movement of the object is not passed on to the sound.
    Play3DEffect(obj->position(), key, minDistance);
}

void SampleSound2D::Play3DEffect(Vector3 pos, const std::string& key, float minDistance) {
    Play3DEffect(pos, key, minDistance, 1.0f);
}

void SampleSound2D::Play3DEffect(Vector3 pos, const std::string& key, float minDistance, float volumeScale) {
    if (!Sound2DKey2AudioProxy::HasRecord(key)) {
        Log::Error("确实音效配置表！" + key);
        return;
    }
    if (!OnKey2Audio) {
        Log::Error(kNoResolver);
        return;
    }
    Resolved r = Resolve(key);
    // The scale multiplies the record's volume: 0.8 at scale 0.5 plays at 0.4. No id is stored, so
    // the key-based stop and query calls do not cover 3D effects.
    Sound3D::PlayEffect(pos, r.clipResName, minDistance, r.isLoop, r.delay, r.volume * volumeScale);
}

void SampleSound2D::StopEffect(const std::string& key) {
    auto it = sSoundKeys.find(key);
    if (it == sSoundKeys.end()) return;
    Sound2D::StopEffect(it->second);
    // With the entry gone, later queries for this key give false, 0 or null without asking
    // Sound2D.
    sSoundKeys.erase(it);
}

void SampleSound2D::StopAllEffect() {
    Sound2D::StopAllEffect();
    sSoundKeys.clear();
}

bool SampleSound2D::IsEffectPlaying(const std::string& key) {
    const std::int32_t* id = IdOf(key);
    // An entry stays in the map after its clip ends, so having an id is not enough and Sound2D
    // must be asked.
    return id && Sound2D::IsEffectPlaying(*id);
}

float SampleSound2D::GetEffectTime(const std::string& key) {
    const std::int32_t* id = IdOf(key);
    return id ? Sound2D::GetEffectTime(*id) : 0.0f;
}

AudioSource* SampleSound2D::QueryEffect(const std::string& key) {
    const std::int32_t* id = IdOf(key);
    return id ? Sound2D::QueryEffect(*id) : nullptr;
}
