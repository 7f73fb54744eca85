// Sound clips: 16-bit PCM decoded from WAV/Ogg/FLAC files under assets/Resources, loaded by resource path.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Resources.h"

namespace eng {

/// A decoded sound, mono or stereo 16-bit samples, shared by every source that plays it.
///
/// Resource path "Sounds/Button1" finds "<assets>/Resources/Sounds/Button1.wav" (then ".ogg", ".flac").
/// Clips hold their samples in memory for their whole life; the device copy is made when a device first
/// plays the clip and dropped with the clip or the device.
class AudioClip : public Asset {
public:
    /// Resource extensions tried, in order.
    static const std::vector<std::string>& Extensions();

    /// Loads through the resource cache. nullptr without a log line when no file exists (callers test the
    /// result, as with every resource); nullptr with a warning naming the file when it is not a readable
    /// sound (the game plays on without it): the first time only, later loads of that file are refused
    /// without reading it again.
    static std::shared_ptr<AudioClip> Load(const std::string& path);
    /// The resource loader behind Load (not cached; Load goes through the cache).
    static std::shared_ptr<AudioClip> LoadResource(const std::string& path);
    /// For callers that play on without a clip Load did not give: true the first time in the run (for the
    /// current asset folder) that the clip of `path` has no file, so that the caller names it once, whoever
    /// asks; false after that, and false when the file exists (an unreadable one was named by Load).
    static bool FirstTimeMissing(const std::string& path);
    /// Decodes one file (not cached). nullptr with a warning naming the file when unreadable.
    static std::shared_ptr<AudioClip> LoadFile(const std::string& file);
    /// A clip made in memory from interleaved 16-bit samples (`channels` 1 or 2). nullptr (error line) when
    /// the arguments do not describe a sound.
    static std::shared_ptr<AudioClip> Create(const std::string& name, std::vector<std::int16_t> samples,
                                             int channels, int frequency);

    ~AudioClip() override;

    /// The resource path, or the name given to Create / the file name for LoadFile.
    const std::string& name() const { return mName; }
    /// Seconds at pitch 1.
    float length() const { return mFrequency > 0 ? static_cast<float>(mFrames) / mFrequency : 0.0f; }
    /// Sample frames (one value per channel each).
    int samples() const { return mFrames; }
    int channels() const { return mChannels; }
    /// Sample rate in Hz.
    int frequency() const { return mFrequency; }
    /// Interleaved samples, `samples() * channels()` values.
    const std::vector<std::int16_t>& data() const { return mData; }

    /// Largest file accepted, in sample frames (10 minutes at 48 kHz); longer files are refused.
    static constexpr std::int64_t kMaxFrames = 48000LL * 600;

private:
    friend class AudioSystem;
    AudioClip() = default;

    std::string mName;
    std::vector<std::int16_t> mData;
    int mFrames = 0;
    int mChannels = 1;
    int mFrequency = 0;

    // Device copies (as given, and a mono mix for positional play of a stereo clip), valid for one device
    // generation. Managed by AudioSystem only.
    mutable unsigned mBuffer = 0;
    mutable unsigned mMonoBuffer = 0;
    mutable std::uint64_t mBufferGeneration = 0;
};

}  // namespace eng
