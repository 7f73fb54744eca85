// Writes indexed-colour animated GIFs to memory with giflib (content tools and tests make pictures with it).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// One frame: a sub-rectangle of colour indices into the global palette (or its own palette).
struct GifEncodeFrame {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<std::uint8_t> indices;    ///< width*height, rows top first
    int delayHundredths = 10;
    int disposal = 0;                     ///< 0 unspecified, 1 keep, 2 background, 3 previous
    int transparentIndex = -1;
    std::vector<std::uint32_t> palette;   ///< optional local palette, 0xRRGGBB entries
};

class GifEncoder {
public:
    /// Encodes a GIF89a of `width` x `height` with a global palette of 0xRRGGBB entries (padded to a power
    /// of two, at most 256). `loopCount` >= 0 writes the looping extension (0 = forever). Returns false with
    /// a reason on bad arguments or a giflib failure.
    static bool Encode(int width, int height, const std::vector<std::uint32_t>& palette,
                       const std::vector<GifEncodeFrame>& frames, int loopCount, std::vector<std::uint8_t>& out,
                       std::string* error = nullptr);
};
