// The audio source's play-state model on the game clock; the audio system makes the device follow it.
#include "platform/audio/AudioSource.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "platform/audio/AudioSystem.h"
#include "platform/core/Log.h"
#include "platform/core/Serialization.h"
#include "platform/core/Time.h"

namespace eng {

// Models playback as arithmetic on the unscaled clock: while playing, the position is computed
// from an anchor (mStartAt, mAnchorPos) and the pitch, so nothing is advanced per frame. Code that
// changes the pitch, ends looping or seeks must move the anchor, or the position would jump.
// Starts, seeks and stops also raise mPlayGeneration, which tells the device side that its voice
// is out of date. Awake registers the source with the audio system, and OnDestroy or the
// destructor removes it.
MR_REGISTER_COMPONENT(AudioSource);

AudioSource::~AudioSource() {
    if (mRegistered) AudioSystem::Get().RemoveSource(this);
}

double AudioSource::Now() { return Time::unscaledTimeAsDouble(); }

// Holds at the anchor until mStartAt. The result is not wrapped, so a looping source runs past the
// clip length: anchor 0.5, start 10 and pitch 2 give 2.5 at time 11.
double AudioSource::PositionAt(double now) const {
    if (now <= mStartAt) return mAnchorPos;
    return mAnchorPos + (now - mStartAt) * mPitch;
}

void AudioSource::StartAt(double now, double delay, double position) {
    mState = State::Playing;
    mStartAt = now + std::max(0.0, delay);
    mAnchorPos = position;
    ++mPlayGeneration;
}

// Looping sources are left out because their unwrapped position passes the clip length while they
// still play.
void AudioSource::Settle(double now) {
    if (mState == State::Playing && !mLoop && PositionAt(now) >= ClipLength()) {
        mState = State::Stopped;
        mSeekPos = 0;
    }
}

void AudioSource::SetClip(std::shared_ptr<AudioClip> clip) {
    // Setting the same clip again must not interrupt it; a different one goes through Stop, which
    // also ends one-shots and clears a pending seek.
    if (clip == mClip) return;
    Stop();
    mClip = std::move(clip);
}

void AudioSource::SetLoop(bool loop) {
    if (loop == mLoop) return;
    double now = Now();
    // With a 2 s clip at unwrapped position 5, the anchor becomes 1 and one second remains at
    // pitch 1; left at 5, the source would count as finished at once. A source still waiting out
    // its delay keeps its start time.
    if (!loop && mState == State::Playing && now > mStartAt && ClipLength() > 0) {
        // Keep the pass in progress: re-anchor on the wrapped position so it ends at the clip's end.
        mAnchorPos = std::fmod(PositionAt(now), ClipLength());
        mStartAt = now;
    }
    if (!loop && mState == State::Paused && ClipLength() > 0) mPausedPos = std::fmod(mPausedPos, ClipLength());
    mLoop = loop;
}

void AudioSource::SetVolume(float volume) { mVolume = std::isfinite(volume) ? Mathf::Clamp01(volume) : 0.0f; }

// The time played so far is banked at the old pitch before the new one applies. Two seconds in at
// pitch 1, switching to 2 continues from 2; without the new anchor it would jump to 4. A pending
// delay is not scaled by pitch.
void AudioSource::SetPitch(float pitch) {
    if (!std::isfinite(pitch)) return;
    double now = Now();
    if (mState == State::Playing && now > mStartAt) {
        mAnchorPos = PositionAt(now);
        mStartAt = now;
    }
    mPitch = Mathf::Clamp(pitch, 0.05f, 3.0f);
}

void AudioSource::SetSpatialBlend(float blend) { mSpatialBlend = std::isfinite(blend) ? Mathf::Clamp01(blend) : 0.0f; }

void AudioSource::SetMinDistance(float d) {
    if (!std::isfinite(d)) return;
    mMinDistance = std::max(d, 0.01f);
    // Keeps max >= min by pushing the maximum up, whereas SetMaxDistance raises its own argument
    // instead.
    mMaxDistance = std::max(mMaxDistance, mMinDistance);
}

void AudioSource::SetMaxDistance(float d) {
    if (!std::isfinite(d)) return;
    mMaxDistance = std::max(d, mMinDistance);
}

void AudioSource::Play() { PlayDelayed(0.0f); }

void AudioSource::PlayDelayed(float delay) {
    if (!gameObject() || !isActiveAndEnabled()) {
        Log::Warning("AudioSource: cannot play a disabled audio source (\"" + GetName() + "\"); enable it first");
        return;
    }
    AudioSystem::Install();
    if (!PlayableClip()) {
        mState = State::Stopped;
        return;
    }
    // The seek is used once: a later Play starts from 0 unless SetTime is called again while
    // stopped.
    double start = std::clamp(mSeekPos, 0.0, ClipLength());
    mSeekPos = 0;
    StartAt(Now(), std::isfinite(delay) ? delay : 0.0, start);
}

void AudioSource::PlayOneShot(std::shared_ptr<AudioClip> clip, float volumeScale) {
    if (!clip || clip->samples() == 0) return;
    if (!gameObject() || !isActiveAndEnabled()) {
        Log::Warning("AudioSource: cannot play a disabled audio source (\"" + GetName() + "\"); enable it first");
        return;
    }
    AudioSystem::Install();
    // Negative scales become 0 and non-finite ones 1; there is no upper limit here.
    float scale = std::isfinite(volumeScale) ? std::max(0.0f, volumeScale) : 1.0f;
    AudioSystem::Get().PlayOneShot(this, std::move(clip), scale);
}

void AudioSource::Stop() {
    // One-shots are ended below even when the main clip was already stopped.
    if (mState != State::Stopped) ++mPlayGeneration;
    mState = State::Stopped;
    mSeekPos = 0;
    AudioSystem::Get().StopOneShots(this);
}

void AudioSource::Pause() {
    double now = Now();
    // A clip that has already run out becomes Stopped here, so it cannot be paused at its end and
    // later resumed.
    Settle(now);
    if (mState != State::Playing) return;
    mPausedPos = PositionAt(now);
    // Paused at 8 with a start due at 10, 2 s are kept; UnPause at 20 then starts the clip at 22.
    mPausedDelay = std::max(0.0, mStartAt - now);
    mState = State::Paused;
}

void AudioSource::UnPause() {
    if (mState != State::Paused) return;
    double now = Now();
    mState = State::Playing;
    mStartAt = now + mPausedDelay;
    mAnchorPos = mPausedPos;
    // The device resumes a paused voice where it is; a voice still waiting out its delay starts afresh.
    if (mPausedDelay > 0) ++mPlayGeneration;
}

bool AudioSource::isPlaying() const {
    if (mState != State::Playing) return false;
    // Checks the end itself, so the answer is right even before Settle has run this frame.
    return mLoop || PositionAt(Now()) < ClipLength();
}

float AudioSource::time() const {
    double len = ClipLength();
    if (len <= 0) return 0.0f;
    switch (mState) {
        case State::Stopped: return static_cast<float>(mSeekPos);
        case State::Paused: return static_cast<float>(mLoop ? std::fmod(mPausedPos, len) : std::min(mPausedPos, len));
        case State::Playing: {
            double pos = PositionAt(Now());
            if (mLoop) return static_cast<float>(std::fmod(pos, len));
            // Past the end but not yet settled reads 0, the same as after Settle.
            return pos < len ? static_cast<float>(pos) : 0.0f;
        }
    }
    return 0.0f;
}

void AudioSource::SetTime(float seconds) {
    double len = ClipLength();
    double t = std::isfinite(seconds) ? std::clamp(static_cast<double>(seconds), 0.0, len) : 0.0;
    double now = Now();
    switch (mState) {
        case State::Stopped: mSeekPos = t; break;
        case State::Paused: mPausedPos = t; break;
        case State::Playing:
            // During a delay only the starting position changes; the start time stays as
            // scheduled.
            if (now < mStartAt) {
                mAnchorPos = t;
            } else {
                mAnchorPos = t;
                mStartAt = now;
            }
            ++mPlayGeneration;
            break;
    }
}

void AudioSource::Awake() {
    AudioSystem::Install();
    AudioSystem::Get().AddSource(this);
    mRegistered = true;
}

void AudioSource::OnEnable() {
    if (mPlayOnAwake && mClip) Play();
}

// Stopping discards the position, so enabling again with playOnAwake starts the clip from the
// beginning.
void AudioSource::OnDisable() { Stop(); }

void AudioSource::OnDestroy() {
    if (mRegistered) AudioSystem::Get().RemoveSource(this);
    // Cleared so the destructor does not remove the source a second time.
    mRegistered = false;
}

namespace {
std::function<bool()>& EffectsMutedProvider() {
    static std::function<bool()> provider;
    return provider;
}
}  // namespace

void AudioSource::SetEffectsMutedProvider(std::function<bool()> provider) { EffectsMutedProvider() = std::move(provider); }
bool AudioSource::EffectsMuted() {
    auto& p = EffectsMutedProvider();
    // With no provider installed, effects are not muted.
    return p && p();
}

void AudioSource::Deserialize(const nlohmann::json& fields, LoadContext& ctx) {
    std::string clipPath;
    if (ReadField(fields, "clip", clipPath, &ctx) && !clipPath.empty()) {
        auto clip = AudioClip::Load(clipPath);
        // A missing sound is not worth failing the whole scene over: the source stays silent. Named once for
        // the run, however many objects the template makes.
        if (!clip && AudioClip::FirstTimeMissing(clipPath))
            Log::Warning(ctx.File() + ": " + ctx.ObjectPath() + ": audio clip \"" + clipPath +
                         "\" not found; the source stays silent");
        SetClip(std::move(clip));
    }
    // Fields that are not read leave the current value alone, and the setters apply their usual
    // clamping.
    bool b = false;
    float f = 0;
    if (ReadField(fields, "loop", b, &ctx)) SetLoop(b);
    if (ReadField(fields, "mute", b, &ctx)) SetMute(b);
    if (ReadField(fields, "effect", b, &ctx)) SetIsEffect(b);
    if (ReadField(fields, "playOnAwake", b, &ctx)) SetPlayOnAwake(b);
    if (ReadField(fields, "volume", f, &ctx)) SetVolume(f);
    if (ReadField(fields, "pitch", f, &ctx)) SetPitch(f);
    if (ReadField(fields, "spatialBlend", f, &ctx)) SetSpatialBlend(f);
    // Read before maxDistance, which is clamped against it: min 0.2 with max 0.5 keeps 0.5, while
    // the reverse order would raise 0.5 to the default minimum of 1.
    if (ReadField(fields, "minDistance", f, &ctx)) SetMinDistance(f);
    if (ReadField(fields, "maxDistance", f, &ctx)) SetMaxDistance(f);
    std::string mode;
    if (ReadField(fields, "rolloffMode", mode, &ctx)) {
        if (mode == "Logarithmic") SetRolloffMode(AudioRolloffMode::Logarithmic);
        else
            Log::Warning(ctx.File() + ": " + ctx.ObjectPath() + ": unknown rolloffMode \"" + mode +
                         "\", using \"Logarithmic\"");
    }
}

}  // namespace eng
