// The audio source component: plays a clip, flat (2D) or positional (3D), with its play state kept on the game clock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/audio/AudioClip.h"
#include "platform/core/GameObject.h"

namespace eng {

/// How a positional source fades with distance. Logarithmic: full volume up to minDistance, then
/// minDistance / distance, held constant beyond maxDistance.
enum class AudioRolloffMode { Logarithmic };

/// Plays one clip at a time (plus fire-and-forget one-shots).
///
/// The play state is a model on unscaled game time (Time::unscaledTime: sound, like hardware, ignores the
/// time scale), and the sound device only follows it. So `isPlaying`, `time` and delayed starts behave the
/// same with a device, with no device and in headless runs with a fixed frame time: a clip of 0.5 s played
/// at t = 1 plays until t = 1.5 (at pitch 1), a looping one until stopped.
///
/// Scene and template fields: "clip" (resource path), "loop", "mute", "volume", "pitch", "playOnAwake",
/// "spatialBlend", "rolloffMode" ("Logarithmic"), "minDistance", "maxDistance".
class AudioSource : public Component {
public:
    AudioSource() = default;
    ~AudioSource() override;
    const char* TypeName() const override { return "AudioSource"; }

    /// Setting a clip stops the source (the new clip starts with the next Play). Null leaves it without one.
    const std::shared_ptr<AudioClip>& clip() const { return mClip; }
    void SetClip(std::shared_ptr<AudioClip> clip);
    bool loop() const { return mLoop; }
    /// Turning loop off while playing lets the current pass run to the clip's end.
    void SetLoop(bool loop);
    /// A muted source keeps playing (and its time runs on), silently.
    bool mute() const { return mMute; }
    void SetMute(bool mute) { mMute = mute; }
    /// A sound effect placed by content ("effect": true) follows the game's effect mute switch as well.
    bool isEffect() const { return mIsEffect; }
    void SetIsEffect(bool e) { mIsEffect = e; }
    /// The effect switch: while it answers true, every source marked as an effect is silent (it keeps its
    /// time). The sound players install it, so the stored switch is read when a content sound first needs it.
    static void SetEffectsMutedProvider(std::function<bool()> provider);
    static bool EffectsMuted();
    /// Whether this source is heard at all: not muted, and not an effect while effects are muted.
    bool Audible() const { return !mMute && !(mIsEffect && EffectsMuted()); }
    /// 0..1 (clamped).
    float volume() const { return mVolume; }
    void SetVolume(float volume);
    /// Playback speed and pitch factor, clamped to 0.05..3; it also scales how fast `time` runs.
    float pitch() const { return mPitch; }
    void SetPitch(float pitch);
    /// Play when the component is enabled (on its object's first activation, and each re-enable). Default true.
    bool playOnAwake() const { return mPlayOnAwake; }
    void SetPlayOnAwake(bool on) { mPlayOnAwake = on; }

    /// 0 = flat (2D, not attenuated, not panned), 1 = positional (3D) at this object's world position.
    /// Values in between are rounded to the nearer of the two.
    float spatialBlend() const { return mSpatialBlend; }
    void SetSpatialBlend(float blend);
    AudioRolloffMode rolloffMode() const { return mRolloffMode; }
    void SetRolloffMode(AudioRolloffMode mode) { mRolloffMode = mode; }
    /// Distance (metres) within which a positional source is at full volume; > 0. Default 1.
    float minDistance() const { return mMinDistance; }
    void SetMinDistance(float d);
    /// Distance beyond which it fades no further; >= minDistance. Default 500.
    float maxDistance() const { return mMaxDistance; }
    void SetMaxDistance(float d);

    /// Starts the clip from the beginning (or from a position set with SetTime while stopped); restarts it
    /// when already playing. Does nothing without a clip (or with an empty one), and warns on a disabled source.
    void Play();
    /// As Play, after `delay` seconds; the source counts as playing while it waits (time() stays 0).
    void PlayDelayed(float delay);
    /// Plays `clip` once over whatever the source plays, at volume() * volumeScale, following this source's
    /// mute, pitch and position. Does not change isPlaying or time; Stop ends it too.
    void PlayOneShot(std::shared_ptr<AudioClip> clip, float volumeScale = 1.0f);
    void Stop();
    /// Holds the position; isPlaying is false while paused. A pending delay is held too.
    void Pause();
    void UnPause();

    /// Playing, or waiting out a PlayDelayed delay: true until a non-looping clip has reached its end.
    bool isPlaying() const;
    bool isPaused() const { return mState == State::Paused; }
    /// Playback position in seconds within the clip (0 while waiting, after the end and when stopped).
    float time() const;
    /// Seeks (clamped to the clip). While stopped it sets where the next Play starts.
    void SetTime(float seconds);

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void Deserialize(const nlohmann::json& fields, LoadContext& ctx) override;

private:
    friend class AudioSystem;
    enum class State { Stopped, Playing, Paused };

    static double Now();
    /// Unwrapped clip position at `now` while Playing.
    double PositionAt(double now) const;
    double ClipLength() const { return mClip ? mClip->length() : 0.0; }
    bool PlayableClip() const { return mClip && mClip->samples() > 0; }
    void StartAt(double now, double delay, double position);
    /// Turns a finished non-looping play into Stopped (the audio system calls it every frame).
    void Settle(double now);

    std::shared_ptr<AudioClip> mClip;
    bool mLoop = false;
    bool mMute = false;
    bool mIsEffect = false;
    float mVolume = 1.0f;
    float mPitch = 1.0f;
    bool mPlayOnAwake = true;
    float mSpatialBlend = 0.0f;
    AudioRolloffMode mRolloffMode = AudioRolloffMode::Logarithmic;
    float mMinDistance = 1.0f;
    float mMaxDistance = 500.0f;

    State mState = State::Stopped;
    double mStartAt = 0;      // unscaled time at which the clip is (or was) at mAnchorPos
    double mAnchorPos = 0;    // clip seconds at mStartAt
    double mPausedPos = 0;    // clip seconds held while paused
    double mPausedDelay = 0;  // delay still to wait when paused during one
    double mSeekPos = 0;      // where the next Play starts (SetTime while stopped)
    std::uint64_t mPlayGeneration = 0;  // bumped at every start and seek, so the device restarts its voice
    bool mRegistered = false;
};

}  // namespace eng
