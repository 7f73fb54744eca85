// The key-based sound front the game uses: keys of the sound table in, Sound2D / Sound3D playback out.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "platform/audio/AudioSource.h"
#include "platform/core/GameObject.h"
#include "platform/core/Math.h"

/// Static. A key is resolved through the two callback slots (installed by the application's creation step,
/// normally to Sound2DKey2AudioProxy), and whether the sound table has the key is asked of
/// Sound2DKey2AudioProxy::HasRecord. The id of the last 2D effect started per key is remembered, so a key
/// can be stopped or queried later. Problems are reported in the log only (exact lines below):
/// - an empty key: warning "音效Key为空。输入错误";
/// - PlayEffect(key) with a key missing from the table: warning "确认音效配置表！key不存在" + key;
/// - Play3DEffect with a key missing from the table: error "确实音效配置表！" + key;
/// - a resolver slot left empty: error "必须做一个Key转audio信息的代理！".
class SampleSound2D {
public:
    /// (key) -> clip resource name, loop flag, delay (s) and volume of the key's record.
    using EventKey2AudioInfo = std::function<void(const std::string& key, std::string& clipResName, bool& isLoop,
                                                  float& delay, float& volume)>;
    /// (key) -> clip resource name only.
    using EventKey2AudioInfoNoParam = std::function<void(const std::string& key, std::string& clipResName)>;

    static EventKey2AudioInfo OnKey2Audio;
    static EventKey2AudioInfoNoParam OnKey2AudioNoParam;
    /// Id of the last 2D effect started for each key.
    static std::map<std::string, std::int32_t> sSoundKeys;

    /// Sound2D's flags.
    static bool IsSoundEffectMute();
    static void SetIsSoundEffectMute(bool mute);
    static bool IsBackgroundMute();
    static void SetIsBackgroundMute(bool mute);

    /// Loops the key's clip as the background at the record's volume, fading in; its loop flag and delay
    /// are not used. A key missing from the table plays nothing.
    static void PlayBackground(const std::string& key, float fadeInDuration);
    static eng::AudioSource* GetBackground();
    static void StopBackground();

    /// Plays the key's clip with the record's loop flag, delay and volume.
    static void PlayEffect(const std::string& key);
    /// Plays the key's clip with these settings instead of the record's; a missing key plays nothing.
    static void PlayEffect(const std::string& key, bool isLoop, float delay, float volume);

    /// A positional effect at `obj`'s world position (nothing for a null object).
    static void Play3DEffect(eng::Transform* obj, const std::string& key, float minDistance = 5.0f);
    static void Play3DEffect(eng::Vector3 pos, const std::string& key, float minDistance = 5.0f);
    /// As above, at `volumeScale` times the record's volume (a distant table's cue, softer).
    static void Play3DEffect(eng::Vector3 pos, const std::string& key, float minDistance, float volumeScale);

    /// Sound2D's operations on the id recorded for `key`; a key with no entry gives false, 0 or nullptr.
    static void StopEffect(const std::string& key);
    static void StopAllEffect();
    static bool IsEffectPlaying(const std::string& key);
    static float GetEffectTime(const std::string& key);
    static eng::AudioSource* QueryEffect(const std::string& key);

    /// Empties the slots and the key map (tests that start a new run in the same process).
    static void ResetState();
};
