// The audio system: opens the sound device lazily and makes it follow every source and the listener each frame.
#pragma once

#include <memory>
#include <string>

#include "platform/core/World.h"

namespace eng {

class AudioClip;
class AudioListener;
class AudioSource;

/// Drives OpenAL Soft from the sources' play states, once a frame in the LateUpdate phase (after game
/// logic and tweens, so a volume set or faded this frame is heard this frame).
///
/// The device is opened at the first frame in which something plays. When it cannot be opened (no sound
/// card, ALSOFT_DRIVERS naming nothing usable, MOULDRUSH_AUDIO=off, or a headless run that did not ask for
/// sound, see SetSilentUnlessAsked) the game runs silent: one info line
/// says so, and every source keeps its play state exactly as with a device. OpenAL Soft's own variables
/// (ALSOFT_DRIVERS, ALSOFT_CONF, ...) are honoured; its console messages are off unless ALSOFT_LOGLEVEL is set.
class AudioSystem : public ISystem {
public:
    enum class Output {
        NotOpened,  ///< nothing has played yet (or the device was closed)
        Device,     ///< a device is open and playing
        Silent      ///< no device; sources play silently
    };

    /// Process-wide; never destroyed (clips may be released during static destruction).
    static AudioSystem& Get();
    /// Registers the system with the world (idempotent). Sources and listeners call it themselves.
    static void Install();

    Output output() const;
    bool HasDevice() const { return output() == Output::Device; }
    /// The device's name while one is open, else "".
    std::string deviceName() const;
    /// Opens the device now (if not tried yet); true when one is open.
    bool OpenDevice();
    /// Closes the device (which finishes a file written by the wave backend) or forgets the silent choice.
    /// Sources keep their play states; the next frame that plays something opens a device again and reads
    /// MOULDRUSH_AUDIO anew. OpenAL Soft reads its own configuration once per process, though.
    void CloseDevice();
    /// Headless hosts set this: the device then opens only when sound was asked for (MOULDRUSH_AUDIO=on, or
    /// OpenAL Soft's output named through ALSOFT_DRIVERS or ALSOFT_CONF). Tools and tests run many headless
    /// matches, often side by side, and opening a device is about a tenth of such a match's CPU.
    void SetSilentUnlessAsked(bool silent);

    // Diagnostics (tests, tools).
    /// Device voices in use (sources that have played on this device, and one-shots).
    int VoiceCount() const;
    /// Playback position of the source's voice as the device mixes it, in seconds; -1 when it has none
    /// playing or paused on a device.
    float DevicePlaybackTime(const AudioSource& source) const;
    /// Whether the source's voice plays on the device (false without a device).
    bool DeviceIsPlaying(const AudioSource& source) const;
    /// Listeners that are active and enabled now (one is expected in every scene).
    int ActiveListenerCount() const;
    /// Seconds of sound the open device has mixed since it opened: its output clock, so in a file written
    /// by the wave backend the position of the next sample written. -1 without a device, or when the device
    /// cannot tell (no ALC_SOFT_device_clock).
    double DeviceClock() const;

    void Step(FramePhase phase) override;
    void OnWorldReset() override;

    // Engine side: called by AudioSource, AudioListener and AudioClip.
    void AddSource(AudioSource* source);
    void RemoveSource(const AudioSource* source);
    void AddListener(AudioListener* listener);
    void RemoveListener(const AudioListener* listener);
    void PlayOneShot(AudioSource* owner, std::shared_ptr<AudioClip> clip, float volumeScale);
    void StopOneShots(const AudioSource* owner);
    void ReleaseClipBuffers(const AudioClip& clip);

private:
    AudioSystem();
    ~AudioSystem() override = default;
    struct Impl;
    Impl* mImpl;  // deliberately never freed, see Get()
};

}  // namespace eng
