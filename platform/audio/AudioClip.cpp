// Decoding of sound files into clips (libsndfile) and the clip loader of the resource system.
#include "platform/audio/AudioClip.h"

#include <sndfile.h>

#include <algorithm>
#include <mutex>
#include <set>

#include "platform/audio/AudioSystem.h"
#include "platform/core/Log.h"
#include "platform/lazy/LazyLibrary.h"
#include "platform/core/Settings.h"

namespace eng {

namespace {
// The loader is registered before main so that Resources::Load<AudioClip> works from the first frame;
// Resources keeps its loaders in a function-local static, so this is safe during static start-up.
const bool kLoaderRegistered =
    (Resources::RegisterLoader<AudioClip>([](const std::string& path) { return AudioClip::LoadResource(path); }), true);

// Files found unreadable, and resource paths found missing and named: each broken clip is heard of once.
struct Broken {
    std::mutex mutex;
    std::set<std::string> unreadable, missing;
};
Broken& Known() {
    static Broken b;
    return b;
}

std::string BaseName(const std::string& file) {
    auto slash = file.find_last_of('/');
    return slash == std::string::npos ? file : file.substr(slash + 1);
}
}  // namespace

const std::vector<std::string>& AudioClip::Extensions() {
    static const std::vector<std::string> ext{".wav", ".ogg", ".flac"};
    return ext;
}

std::shared_ptr<AudioClip> AudioClip::Load(const std::string& path) {
    (void)kLoaderRegistered;
    return Resources::Load<AudioClip>(path);
}

std::shared_ptr<AudioClip> AudioClip::LoadResource(const std::string& path) {
    std::string file = Resources::FindFile(path, Extensions());
    if (file.empty()) return nullptr;
    {
        std::lock_guard<std::mutex> lock(Known().mutex);
        if (Known().unreadable.count(file)) return nullptr;
    }
    auto clip = LoadFile(file);
    if (clip) {
        clip->mName = clip->path = path;
    } else {
        std::lock_guard<std::mutex> lock(Known().mutex);
        Known().unreadable.insert(file);
    }
    return clip;
}

bool AudioClip::FirstTimeMissing(const std::string& path) {
    if (!Resources::FindFile(path, Extensions()).empty()) return false;
    std::lock_guard<std::mutex> lock(Known().mutex);
    return Known().missing.insert(Paths::resourcesPath() + "\n" + path).second;
}

std::shared_ptr<AudioClip> AudioClip::LoadFile(const std::string& file) {
    if (!LazyLibrary::Load(MR_LAZY_SNDFILE, "sf_open")) {
        Log::Warning("Audio: cannot read sound file " + file + ": the sound file library is missing");
        return nullptr;
    }
    SF_INFO info{};
    SNDFILE* sf = sf_open(file.c_str(), SFM_READ, &info);
    if (!sf) {
        Log::Warning("Audio: cannot read sound file " + file + ": " + sf_strerror(nullptr));
        return nullptr;
    }
    struct Closer {
        SNDFILE* f;
        ~Closer() { sf_close(f); }
    } closer{sf};

    if (info.channels < 1 || info.channels > 8 || info.samplerate < 1000 || info.samplerate > 384000) {
        Log::Warning("Audio: sound file " + file + " has an unsupported layout (" + std::to_string(info.channels) +
                   " channels, " + std::to_string(info.samplerate) + " Hz)");
        return nullptr;
    }
    if (info.frames < 0 || info.frames > kMaxFrames) {
        Log::Warning("Audio: sound file " + file + " is too long to load (" + std::to_string(info.frames) + " frames)");
        return nullptr;
    }

    // Read in blocks: the header's frame count is only a claim, and a hostile one would otherwise size a
    // buffer of hundreds of megabytes before a single sample is read.
    constexpr sf_count_t kBlockFrames = 1 << 16;
    std::vector<std::int16_t> raw;
    sf_count_t got = 0;
    while (got < info.frames) {
        const sf_count_t want = std::min(kBlockFrames, info.frames - got);
        raw.resize(static_cast<size_t>(got + want) * info.channels);
        const sf_count_t n = sf_readf_short(sf, raw.data() + static_cast<size_t>(got) * info.channels, want);
        if (n <= 0) break;
        got += n;
        if (n < want) break;
    }
    raw.resize(static_cast<size_t>(got) * info.channels);
    if (got <= 0) {
        // A header that promises samples the file does not hold (truncated or damaged data).
        Log::Warning("Audio: sound file " + file + " holds no readable samples");
        return nullptr;
    }
    if (got < info.frames) {
        Log::Warning("Audio: sound file " + file + " is shorter than its header says (" + std::to_string(got) +
                     " of " + std::to_string(info.frames) + " frames); keeping the frames it holds");
    }
    raw.shrink_to_fit();

    int channels = info.channels;
    if (channels > 2) {
        // More than stereo is folded down to mono: the game's sources play mono or stereo only.
        std::vector<std::int16_t> mono(static_cast<size_t>(got));
        for (sf_count_t i = 0; i < got; ++i) {
            int sum = 0;
            for (int c = 0; c < channels; ++c) sum += raw[static_cast<size_t>(i) * channels + c];
            mono[static_cast<size_t>(i)] = static_cast<std::int16_t>(sum / channels);
        }
        raw = std::move(mono);
        channels = 1;
    }
    auto clip = std::shared_ptr<AudioClip>(new AudioClip());
    clip->mName = BaseName(file);
    clip->mData = std::move(raw);
    clip->mFrames = static_cast<int>(got);
    clip->mChannels = channels;
    clip->mFrequency = info.samplerate;
    return clip;
}

std::shared_ptr<AudioClip> AudioClip::Create(const std::string& name, std::vector<std::int16_t> samples,
                                             int channels, int frequency) {
    if ((channels != 1 && channels != 2) || frequency < 1000 || frequency > 384000 ||
        samples.size() % static_cast<size_t>(channels) != 0 ||
        static_cast<std::int64_t>(samples.size() / channels) > kMaxFrames) {
        Log::Error("Audio: clip \"" + name + "\" not made: " + std::to_string(samples.size()) + " samples, " +
                   std::to_string(channels) + " channels, " + std::to_string(frequency) + " Hz");
        return nullptr;
    }
    auto clip = std::shared_ptr<AudioClip>(new AudioClip());
    clip->mName = name;
    clip->mFrames = static_cast<int>(samples.size() / channels);
    clip->mData = std::move(samples);
    clip->mChannels = channels;
    clip->mFrequency = frequency;
    return clip;
}

AudioClip::~AudioClip() {
    if (mBuffer || mMonoBuffer) AudioSystem::Get().ReleaseClipBuffers(*this);
}

}  // namespace eng
