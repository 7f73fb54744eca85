// libFuzzer target: arbitrary bytes as a sound file (WAV, OGG, FLAC, ... by content); a clip that loads has
// a sane layout and exactly its frames of samples.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "platform/audio/AudioClip.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::Quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string file = fuzz::ScratchDir() + "/sound.wav";
    fuzz::WriteWhole(file, data, size);
    auto clip = eng::AudioClip::LoadFile(file);
    if (!clip) return 0;
    if (clip->channels() < 1 || clip->channels() > 2 || clip->frequency() < 1000 || clip->samples() <= 0)
        __builtin_trap();
    if (clip->data().size() != static_cast<std::size_t>(clip->samples()) * clip->channels()) __builtin_trap();
    return 0;
}
