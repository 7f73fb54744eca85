// libFuzzer target: GIF decoding and frame compositing as the player does them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "services/GifDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    GifDecoder decoder;
    std::string error;
    if (!decoder.Decode(data, size, &error)) {
        if (error.empty() || decoder.valid()) __builtin_trap();
        return 0;
    }
    const std::size_t expected = static_cast<std::size_t>(decoder.width()) * decoder.height() * 4;
    const int frames = decoder.frameCount() < 64 ? decoder.frameCount() : 64;
    for (int i = 0; i < frames; ++i) {
        if (decoder.RenderFrame(i).size() != expected) __builtin_trap();
        if (!(decoder.FrameDelay(i) > 0.0f)) __builtin_trap();
    }
    // Going back restarts the composition from the first frame.
    if (decoder.RenderFrame(0).size() != expected) __builtin_trap();
    return 0;
}
