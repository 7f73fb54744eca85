// The OpenAL Soft backend: device, listener and one voice per source, following the sources' play states.
#include "platform/audio/AudioSystem.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <dlfcn.h>
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioListener.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Log.h"
#include "platform/lazy/LazyLibrary.h"

namespace eng {

namespace {

// The engine's world is left-handed (+z forward); OpenAL's is right-handed (-z forward).
void ToAl(Vector3 v, float out[3]) {
    // Only z changes sign, so (1, 2, 3) becomes (1, 2, -3); positions and direction vectors both
    // convert this way.
    out[0] = v.x;
    out[1] = v.y;
    out[2] = -v.z;
}

// Takes the place of ALSA's own error printer and drops each message.
void QuietAlsaError(const char*, int, const char*, int, const char*, ...) {}

// OpenAL Soft and the ALSA library it opens print to stderr when there is no sound card. The game says
// what happened in one line of its own, so both are quieted unless the user asked OpenAL for logs.
void QuietSystemAudioLogs() {
    // The body runs once per process, so closing and reopening the device does not repeat it.
    static bool done = false;
    if (done) return;
    done = true;
    // A value set by the user wins, even an empty one, and ALSA's messages are then left alone as
    // well.
    if (std::getenv("ALSOFT_LOGLEVEL")) return;
    // Done before Open calls alcOpenDevice, because OpenAL Soft reads its configuration once per
    // process.
    setenv("ALSOFT_LOGLEVEL", "0", 0);
    // A system without ALSA skips this block; RTLD_LOCAL keeps the library's symbols from being
    // used to resolve those of others.
    if (void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL)) {
        using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
        using SetHandler = int (*)(Handler);
        if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) set(&QuietAlsaError);
        // Kept loaded: OpenAL Soft opens the same library and the handler must stay valid.
    }
}

// Only "off", in any letter case, counts; an unset variable or another value returns false.
bool AudioOffByEnvironment() {
    const char* v = std::getenv("MOULDRUSH_AUDIO");
    return v && strcasecmp(v, "off") == 0;
}

// "on" in any letter case answers at once; otherwise a non-empty ALSOFT_DRIVERS or ALSOFT_CONF
// counts as asking. Open looks here after its check for "off", so MOULDRUSH_AUDIO=off wins over a
// named driver.
bool AudioAskedByEnvironment() {
    const char* v = std::getenv("MOULDRUSH_AUDIO");
    if (v && strcasecmp(v, "on") == 0) return true;
    for (const char* name : {"ALSOFT_DRIVERS", "ALSOFT_CONF"}) {
        const char* set = std::getenv(name);
        if (set && *set) return true;
    }
    return false;
}

}  // namespace

struct AudioSystem::Impl {
    // Pairs a registered source with its OpenAL voice. al stays 0 until the source is first seen
    // playing or paused with a clip on an open device, so a source that is never played takes no
    // device voice.
    struct Voice {
        Ref<AudioSource> source;
        // Compared but never dereferenced; access to the source goes through the Ref, which gives
        // null once the object is gone.
        const AudioSource* key = nullptr;
        ALuint al = 0;
        std::shared_ptr<AudioClip> attached;  // keeps the buffer's clip alive while the voice may use it
        // Tells which of the clip's two buffers is attached. When the blend of a stereo source
        // crosses 0.5 this no longer matches, and SyncVoice restarts the voice with the other
        // buffer.
        bool attachedMono = false;
        // The source's mPlayGeneration that this voice last acted on; ~0 stands for none. It has
        // nothing to do with Impl::generation, which counts opened devices.
        std::uint64_t playedGeneration = ~0ull;
    };
    // A sound that runs to its end whatever its owner's play state, yet takes the owner's volume,
    // pitch and position each frame. An entry whose al is 0 has not been started yet.
    struct OneShot {
        Ref<AudioSource> owner;
        const AudioSource* key = nullptr;
        // Holds the clip until the entry is erased, so its buffer is not released under a sounding
        // voice.
        std::shared_ptr<AudioClip> clip;
        float volumeScale = 1.0f;
        ALuint al = 0;
    };

    bool installed = false;
    bool silentUnlessAsked = false;
    // Device and Silent both stand until Close puts NotOpened back; only from NotOpened does Open
    // try anything.
    Output output = Output::NotOpened;
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    std::string deviceName;
    LPALCGETINTEGER64VSOFT getInteger64 = nullptr;  // the device clock's query, when the device has one
    std::uint64_t generation = 0;  // bumped per opened device; clip buffers of older ones are void
    bool closeAtExitRegistered = false;
    // Keeps the warning to one line per opened device instead of one per frame; Close resets it.
    bool warnedNoVoice = false;
    bool warnedListeners = false;

    std::vector<Voice> voices;
    std::vector<OneShot> oneShots;
    std::vector<Ref<AudioListener>> listeners;
    // Raw pointers that Close dereferences, so a clip must leave the list through
    // ReleaseClipBuffers before it dies.
    std::vector<const AudioClip*> clipsWithBuffers;

    // Linear search by address. The result points into voices and goes stale as soon as a voice is
    // added or removed.
    Voice* Find(const AudioSource* s) {
        for (auto& v : voices)
            if (v.key == s) return &v;
        return nullptr;
    }
    const Voice* Find(const AudioSource* s) const { return const_cast<Impl*>(this)->Find(s); }

    bool Open();
    void Close();
    // Zeroes the caller's handle in every case, so a second call does nothing. Without an open
    // device there is no context to call, and only the handle is cleared.
    void DeleteVoice(ALuint& al) {
        if (al && output == Output::Device) {
            alSourceStop(al);
            // OpenAL refuses to delete a buffer that is still attached to a source, so the voice
            // lets go of it here.
            alSourcei(al, AL_BUFFER, 0);
            alDeleteSources(1, &al);
        }
        al = 0;
    }
    bool NewVoice(ALuint& al) {
        // Clears an error left by an earlier call, which the check below would take for a failure
        // of alGenSources.
        alGetError();
        alGenSources(1, &al);
        if (alGetError() == AL_NO_ERROR) return true;
        al = 0;
        if (!warnedNoVoice) {
            warnedNoVoice = true;
            Log::Warning("Audio: the sound device has no free voice; some sounds are not heard");
        }
        return false;
    }
    ALuint BufferFor(const AudioClip& clip, bool mono);
    void ApplyParams(ALuint al, const AudioSource& s, float volumeScale);
    void SyncListener();
    void SyncVoice(Voice& v, double now);
    void SyncOneShots();
};

AudioSystem::AudioSystem() : mImpl(new Impl) {}

AudioSystem& AudioSystem::Get() {
    // Leaked on purpose: clips held by other static caches may be released after main returns, and
    // their destructors still talk to this object.
    static AudioSystem* system = new AudioSystem();
    return *system;
}

void AudioSystem::Install() {
    AudioSystem& s = Get();
    if (s.mImpl->installed) return;
    s.mImpl->installed = true;
    World::Get().AddSystem(&s, {FramePhase::LateUpdate});
}

AudioSystem::Output AudioSystem::output() const { return mImpl->output; }

std::string AudioSystem::deviceName() const { return mImpl->output == Output::Device ? mImpl->deviceName : ""; }

bool AudioSystem::OpenDevice() { return mImpl->Open(); }

void AudioSystem::CloseDevice() { mImpl->Close(); }

void AudioSystem::SetSilentUnlessAsked(bool silent) { mImpl->silentUnlessAsked = silent; }

// Every failure settles on Silent, and later calls then return false at once, so a missing device
// is neither retried nor logged each frame. The environment is checked before the library is
// loaded, and the library before a device is touched.
bool AudioSystem::Impl::Open() {
    if (output != Output::NotOpened) return output == Output::Device;
    if (AudioOffByEnvironment()) {
        output = Output::Silent;
        Log::Info("Audio: sound is off (MOULDRUSH_AUDIO=off); running silent");
        return false;
    }
    if (silentUnlessAsked && !AudioAskedByEnvironment()) {
        output = Output::Silent;
        Log::Info("Audio: a headless run plays sound only when asked (MOULDRUSH_AUDIO=on); running silent");
        return false;
    }
    if (!LazyLibrary::Load(MR_LAZY_OPENAL, "alcOpenDevice")) {
        output = Output::Silent;
        Log::Info("Audio: the sound library is missing; running silent");
        return false;
    }
    QuietSystemAudioLogs();
    device = alcOpenDevice(nullptr);
    if (!device) {
        output = Output::Silent;
        Log::Info("Audio: no sound device could be opened (ALSOFT_LOGLEVEL=3 shows why); running silent");
        return false;
    }
    context = alcCreateContext(device, nullptr);
    // A context can be created and still fail to become current, so it is destroyed only if it
    // exists, and before its device is closed.
    if (!context || !alcMakeContextCurrent(context)) {
        if (context) alcDestroyContext(context);
        alcCloseDevice(device);
        context = nullptr;
        device = nullptr;
        output = Output::Silent;
        Log::Info("Audio: the sound device could not be started (ALSOFT_LOGLEVEL=3 shows why); running silent");
        return false;
    }
    const ALCchar* name = alcGetString(device, ALC_DEVICE_SPECIFIER);
    deviceName = name ? name : "";
    // The query belongs to an extension, so its address is asked for at run time; null makes
    // DeviceClock answer -1.
    getInteger64 = alcIsExtensionPresent(device, "ALC_SOFT_device_clock")
                       ? reinterpret_cast<LPALCGETINTEGER64VSOFT>(alcGetProcAddress(device, "alcGetInteger64vSOFT"))
                       : nullptr;
    // Voids the buffer ids of earlier devices: a clip stamped 1 is uploaded again once this is 2.
    ++generation;
    output = Output::Device;
    // The model is part of the context, so it is set for each new one. At rolloff 1 the gain is
    // full up to the minimum distance, then falls as minimum / distance and stops falling at the
    // maximum. With 2 and 10, a sound 4 away has gain 0.5, and one beyond 10 keeps 0.2.
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    Log::Info("Audio: playing through \"" + deviceName + "\"");
    if (!closeAtExitRegistered) {
        // The flag survives Close, so opening the device again does not register a second handler.
        closeAtExitRegistered = true;
        // Lets the device drain and finish what it writes (the wave backend completes its file here).
        std::atexit([] { AudioSystem::Get().CloseDevice(); });
    }
    return true;
}

// Releases in order of dependence: voices, the buffers they used, the context, the device. Entries
// in voices stay with al 0, so sources still playing get new voices on the next device, while
// one-shots are dropped. From Silent it only forgets that choice.
void AudioSystem::Impl::Close() {
    if (output == Output::Device) {
        for (auto& v : voices) {
            DeleteVoice(v.al);
            v.attached.reset();
            // Makes SyncVoice load and start the sound afresh on the next device.
            v.playedGeneration = ~0ull;
        }
        for (auto& o : oneShots) DeleteVoice(o.al);
        for (const AudioClip* c : clipsWithBuffers) {
            // Buffer ids mean something only on the device that made them, so other stamps are
            // left alone.
            if (c->mBufferGeneration != generation) continue;
            if (c->mBuffer) alDeleteBuffers(1, &c->mBuffer);
            if (c->mMonoBuffer) alDeleteBuffers(1, &c->mMonoBuffer);
            c->mBuffer = c->mMonoBuffer = 0;
        }
        // A current context must not be destroyed, so it is released first.
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context);
        alcCloseDevice(device);
        context = nullptr;
        device = nullptr;
        deviceName.clear();
        getInteger64 = nullptr;
    }
    oneShots.clear();
    clipsWithBuffers.clear();
    output = Output::NotOpened;
    warnedNoVoice = false;
}

// Uploads the clip on first use and keeps the id in the clip, so sources that share a clip share
// one buffer. Returns 0 when the device refuses. Callers ask for mono only with a two-channel
// clip, so a clip that is mono already always uses mBuffer.
ALuint AudioSystem::Impl::BufferFor(const AudioClip& clip, bool mono) {
    // Ids from a closed device are dropped without deletion, as they ended with that device.
    if (clip.mBufferGeneration != generation) {
        clip.mBuffer = clip.mMonoBuffer = 0;
        clip.mBufferGeneration = generation;
    }
    // A reference into the clip, so the writes below fill its cache.
    ALuint& buffer = mono ? clip.mMonoBuffer : clip.mBuffer;
    if (buffer) return buffer;
    std::vector<std::int16_t> mixed;
    const std::vector<std::int16_t>* data = &clip.data();
    int channels = clip.channels();
    if (mono && channels == 2) {
        // Positional voices must be mono in OpenAL; a stereo clip is mixed down for them.
        mixed.resize(static_cast<size_t>(clip.samples()));
        // Averages each left and right pair: 100 and -50 give 25. The sum is formed as int, so two
        // samples of 32767 do not overflow before the halving.
        for (size_t i = 0; i < mixed.size(); ++i)
            mixed[i] = static_cast<std::int16_t>((clip.data()[2 * i] + clip.data()[2 * i + 1]) / 2);
        data = &mixed;
        channels = 1;
    }
    alGetError();
    alGenBuffers(1, &buffer);
    if (alGetError() != AL_NO_ERROR) {
        buffer = 0;
        return 0;
    }
    alBufferData(buffer, channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, data->data(),
                 static_cast<ALsizei>(data->size() * sizeof(std::int16_t)), clip.frequency());
    if (alGetError() != AL_NO_ERROR) {
        // The slot goes back to 0, or the next call would hand out a buffer without samples.
        alDeleteBuffers(1, &buffer);
        buffer = 0;
        Log::Warning("Audio: the device refused the samples of clip \"" + clip.name() + "\"; it is not heard");
        return 0;
    }
    // A clip comes here once per layout but is listed once, because ReleaseClipBuffers removes a
    // single entry.
    if (std::find(clipsWithBuffers.begin(), clipsWithBuffers.end(), &clip) == clipsWithBuffers.end())
        clipsWithBuffers.push_back(&clip);
    return buffer;
}

// Runs each frame for a sounding voice, so changes of volume, pitch or position are heard without
// a restart. The blend is a switch, not a mix: 0.4 plays flat, 0.5 is fully positional.
void AudioSystem::Impl::ApplyParams(ALuint al, const AudioSource& s, float volumeScale) {
    // A source that is not Audible gets gain 0 rather than a stop, so its voice keeps running and
    // stays in step.
    alSourcef(al, AL_GAIN, s.Audible() ? s.mVolume * volumeScale : 0.0f);
    alSourcef(al, AL_PITCH, s.mPitch);
    if (s.mSpatialBlend >= 0.5f) {
        float p[3];
        ToAl(s.transform()->position(), p);
        alSourcei(al, AL_SOURCE_RELATIVE, AL_FALSE);
        alSourcefv(al, AL_POSITION, p);
        alSourcef(al, AL_REFERENCE_DISTANCE, s.mMinDistance);
        alSourcef(al, AL_MAX_DISTANCE, s.mMaxDistance);
        alSourcef(al, AL_ROLLOFF_FACTOR, 1.0f);
    } else {
        // The voice sits on the listener itself without rolloff, so neither distance nor direction
        // changes the sound.
        alSourcei(al, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(al, AL_POSITION, 0.0f, 0.0f, 0.0f);
        alSourcef(al, AL_ROLLOFF_FACTOR, 0.0f);
    }
}

// Uses the first active listener in order of registration. With none, sound is heard from the
// world origin, facing forward.
void AudioSystem::Impl::SyncListener() {
    AudioListener* used = nullptr;
    int active = 0;
    for (auto& l : listeners) {
        AudioListener* p = l.Get();
        if (!p || !p->isActiveAndEnabled()) continue;
        if (!used) used = p;
        ++active;
    }
    // More than one active listener implies that used is set, so its name can be read here.
    if (active > 1 && !warnedListeners) {
        warnedListeners = true;
        Log::Warning("Audio: " + std::to_string(active) + " audio listeners are active; sound is heard at \"" +
                     used->GetName() + "\". Keep one AudioListener in the game.");
    }
    Vector3 pos{}, fwd = Vector3::Forward(), up = Vector3::Up();
    if (used) {
        Transform* ears = used->Ears();
        pos = ears->position();
        fwd = ears->forward();
        up = ears->up();
    }
    // AL_ORIENTATION takes six floats, forward and then up, so up goes to o + 3.
    float p[3], o[6];
    ToAl(pos, p);
    ToAl(fwd, o);
    ToAl(up, o + 3);
    alListenerfv(AL_POSITION, p);
    alListenerfv(AL_ORIENTATION, o);
    alListenerf(AL_GAIN, AudioListener::volume());
}

// Brings one voice in line with its source at game time now. The source must be alive; Step erases
// entries whose source is gone before calling this.
void AudioSystem::Impl::SyncVoice(Voice& v, double now) {
    AudioSource& s = *v.source.Get();
    using State = AudioSource::State;
    if (!v.al) {
        if (s.mState == State::Stopped || !s.mClip) return;
        // A failure leaves al at 0, so the next frame tries again.
        if (!NewVoice(v.al)) return;
    }
    ALint st = AL_INITIAL;
    alGetSourcei(v.al, AL_SOURCE_STATE, &st);
    // A delayed source already counts as Playing, but its voice stays quiet until the clock
    // reaches mStartAt: with 2.0 it waits at 1.98 and starts at 2.01.
    bool waiting = s.mState == State::Playing && now < s.mStartAt;
    if (s.mState == State::Stopped || waiting || !s.mClip) {
        // Stopped but not deleted, so the source can play again on the same voice.
        if (st == AL_PLAYING || st == AL_PAUSED) alSourceStop(v.al);
        return;
    }
    ApplyParams(v.al, s, 1.0f);
    alSourcei(v.al, AL_LOOPING, s.mLoop ? AL_TRUE : AL_FALSE);
    // A source paused before this voice ever played stays unloaded; when it resumes,
    // playedGeneration does not match and the start below puts it at the clock's position.
    if (s.mState == State::Paused) {
        if (st == AL_PLAYING) alSourcePause(v.al);
        return;
    }
    bool mono = s.mSpatialBlend >= 0.5f && s.mClip->channels() == 2;
    // A new play, another clip or another layout needs a fresh start. Otherwise the device runs on
    // by itself and only a paused voice is resumed.
    if (v.playedGeneration != s.mPlayGeneration || v.attached != s.mClip || v.attachedMono != mono) {
        // The buffer of a playing or paused voice cannot be exchanged, so it is stopped first.
        alSourceStop(v.al);
        ALuint buffer = BufferFor(*s.mClip, mono);
        v.playedGeneration = s.mPlayGeneration;
        if (!buffer) return;
        alSourcei(v.al, AL_BUFFER, static_cast<ALint>(buffer));
        // Assigned only after the voice has let go of the old buffer, since this may drop the last
        // reference to the old clip and release its buffers.
        v.attached = s.mClip;
        v.attachedMono = mono;
        double len = s.mClip->length();
        double pos = s.PositionAt(now);
        // 7.5 s into a looping 3 s clip becomes 1.5 s. An empty clip is left out because fmod by 0
        // gives NaN.
        if (s.mLoop && len > 0) pos = std::fmod(pos, len);
        if (pos < len) {
            // Start where the game clock says the sound is (a delayed start seen a few ms late, a seek).
            alSourcef(v.al, AL_SEC_OFFSET, static_cast<float>(pos));
            alSourcePlay(v.al);
        }
    } else if (st == AL_PAUSED) {
        alSourcePlay(v.al);
    }
    // A voice that finished a little before the game clock says so just stays stopped.
}

// Starts an entry on its first pass, then follows the owner's parameters until the device reports
// the end. If the owner is gone, the sound is cut off.
void AudioSystem::Impl::SyncOneShots() {
    for (auto it = oneShots.begin(); it != oneShots.end();) {
        AudioSource* owner = it->owner.Get();
        if (!owner) {
            DeleteVoice(it->al);
            it = oneShots.erase(it);
            continue;
        }
        bool mono = owner->mSpatialBlend >= 0.5f && it->clip->channels() == 2;
        if (!it->al) {
            ALuint buffer = BufferFor(*it->clip, mono);
            // Without a buffer or a free voice the sound is dropped, not tried again on a later
            // frame.
            if (!buffer || !NewVoice(it->al)) {
                it = oneShots.erase(it);
                continue;
            }
            ApplyParams(it->al, *owner, it->volumeScale);
            alSourcei(it->al, AL_LOOPING, AL_FALSE);
            alSourcei(it->al, AL_BUFFER, static_cast<ALint>(buffer));
            alSourcePlay(it->al);
            ++it;
            continue;
        }
        ALint st = AL_STOPPED;
        alGetSourcei(it->al, AL_SOURCE_STATE, &st);
        if (st != AL_PLAYING && st != AL_PAUSED) {
            // The voice lets go of the buffer before erasing the entry drops its hold on the clip.
            DeleteVoice(it->al);
            it = oneShots.erase(it);
            continue;
        }
        ApplyParams(it->al, *owner, it->volumeScale);
        ++it;
    }
}

// Settles play states first, then opens a device if something wants to sound, and only then
// touches OpenAL.
void AudioSystem::Step(FramePhase) {
    Impl& m = *mImpl;
    double now = AudioSource::Now();
    bool wanted = !m.oneShots.empty();
    for (auto it = m.voices.begin(); it != m.voices.end();) {
        AudioSource* s = it->source.Get();
        if (!s) {
            m.DeleteVoice(it->al);
            it = m.voices.erase(it);
            continue;
        }
        // Runs with any output, Silent included, so play states do not depend on a sound card.
        s->Settle(now);
        if (s->mState == AudioSource::State::Playing) wanted = true;
        ++it;
    }
    if (wanted && m.output == Output::NotOpened) m.Open();
    if (m.output != Output::Device) {
        // Nothing can play them, and keeping them would let the list grow.
        m.oneShots.clear();
        return;
    }
    m.SyncListener();
    for (auto& v : m.voices) m.SyncVoice(v, now);
    m.SyncOneShots();
}

// The device and the clips' buffers stay, so the next world can play without opening a device
// again. Sources and listeners have to be added anew.
void AudioSystem::OnWorldReset() {
    Impl& m = *mImpl;
    for (auto& v : m.voices) m.DeleteVoice(v.al);
    for (auto& o : m.oneShots) m.DeleteVoice(o.al);
    m.voices.clear();
    m.oneShots.clear();
    m.listeners.clear();
    m.warnedListeners = false;
}

void AudioSystem::AddSource(AudioSource* source) {
    // Adding a source twice has no effect, so it never owns two voices.
    if (!source || mImpl->Find(source)) return;
    Impl::Voice v;
    v.source = Ref<AudioSource>(source);
    v.key = source;
    mImpl->voices.push_back(std::move(v));
}

// Matches by key, so it does not need the Ref to resolve.
void AudioSystem::RemoveSource(const AudioSource* source) {
    Impl& m = *mImpl;
    StopOneShots(source);
    for (auto it = m.voices.begin(); it != m.voices.end(); ++it)
        if (it->key == source) {
            m.DeleteVoice(it->al);
            m.voices.erase(it);
            return;
        }
}

void AudioSystem::AddListener(AudioListener* listener) {
    for (auto& l : mImpl->listeners)
        if (l.Get() == listener) return;
    mImpl->listeners.push_back(Ref<AudioListener>(listener));
}

void AudioSystem::RemoveListener(const AudioListener* listener) {
    auto& ls = mImpl->listeners;
    ls.erase(std::remove_if(ls.begin(), ls.end(), [&](const Ref<AudioListener>& l) {
                 // Listeners that are already gone are swept out in the same pass.
                 return !l.Alive() || l.Get() == listener;
             }),
             ls.end());
}

// Only queues the sound; the next Step starts it and opens the device if none was tried yet. In
// Silent nothing is queued.
void AudioSystem::PlayOneShot(AudioSource* owner, std::shared_ptr<AudioClip> clip, float volumeScale) {
    if (mImpl->output == Output::Silent || !owner || !clip) return;
    Impl::OneShot o;
    o.owner = Ref<AudioSource>(owner);
    o.key = owner;
    o.clip = std::move(clip);
    o.volumeScale = volumeScale;
    mImpl->oneShots.push_back(std::move(o));
}

// Covers one-shots still waiting to start as well as sounding ones; the source's own voice is not
// touched.
void AudioSystem::StopOneShots(const AudioSource* owner) {
    Impl& m = *mImpl;
    for (auto it = m.oneShots.begin(); it != m.oneShots.end();) {
        if (it->key == owner) {
            m.DeleteVoice(it->al);
            it = m.oneShots.erase(it);
        } else {
            ++it;
        }
    }
}

// Deletes the buffers only if the open device made them; older ids are just zeroed. No voice may
// still have them attached, which holds because Voice::attached and OneShot::clip keep the clip
// alive.
void AudioSystem::ReleaseClipBuffers(const AudioClip& clip) {
    Impl& m = *mImpl;
    auto it = std::find(m.clipsWithBuffers.begin(), m.clipsWithBuffers.end(), &clip);
    if (it != m.clipsWithBuffers.end()) m.clipsWithBuffers.erase(it);
    if (m.output == Output::Device && clip.mBufferGeneration == m.generation) {
        if (clip.mBuffer) alDeleteBuffers(1, &clip.mBuffer);
        if (clip.mMonoBuffer) alDeleteBuffers(1, &clip.mMonoBuffer);
    }
    clip.mBuffer = clip.mMonoBuffer = 0;
}

// Counts voices held, not voices heard: a stopped source keeps its voice until it is removed, the
// world is reset or the device is closed.
int AudioSystem::VoiceCount() const {
    int n = 0;
    for (auto& v : mImpl->voices) n += v.al ? 1 : 0;
    for (auto& o : mImpl->oneShots) n += o.al ? 1 : 0;
    return n;
}

float AudioSystem::DevicePlaybackTime(const AudioSource& source) const {
    const Impl::Voice* v = mImpl->Find(&source);
    if (!v || !v->al || mImpl->output != Output::Device) return -1.0f;
    ALint st = AL_STOPPED;
    alGetSourcei(v->al, AL_SOURCE_STATE, &st);
    // An idle voice has no position to report, and -1 tells it apart from a sound at 0 s.
    if (st != AL_PLAYING && st != AL_PAUSED) return -1.0f;
    ALfloat t = 0;
    alGetSourcef(v->al, AL_SEC_OFFSET, &t);
    return t;
}

int AudioSystem::ActiveListenerCount() const {
    int n = 0;
    for (auto& l : mImpl->listeners)
        if (AudioListener* p = l.Get(); p && p->isActiveAndEnabled()) ++n;
    return n;
}

double AudioSystem::DeviceClock() const {
    if (mImpl->output != Output::Device || !mImpl->getInteger64) return -1.0;
    // Starts at -1 so that a query that fails without writing a value gives -1 below.
    ALCint64SOFT ns = -1;
    mImpl->getInteger64(mImpl->device, ALC_DEVICE_CLOCK_SOFT, 1, &ns);
    // Nanoseconds to seconds: 2500000000 becomes 2.5.
    return ns >= 0 ? static_cast<double>(ns) * 1e-9 : -1.0;
}

bool AudioSystem::DeviceIsPlaying(const AudioSource& source) const {
    const Impl::Voice* v = mImpl->Find(&source);
    if (!v || !v->al || mImpl->output != Output::Device) return false;
    ALint st = AL_STOPPED;
    alGetSourcei(v->al, AL_SOURCE_STATE, &st);
    // A paused voice does not count here, though DevicePlaybackTime still gives its position.
    return st == AL_PLAYING;
}

}  // namespace eng
