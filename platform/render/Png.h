// PNG encoding and decoding of RGBA8 pictures (rows bottom-up, as textures and captures keep them).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/Sprite.h"

namespace eng {

/// Largest side accepted when decoding; bigger pictures are refused as malformed input.
constexpr int kMaxPngSide = 16384;

/// Decodes PNG bytes (any colour type and depth) into `out` as RGBA8, bottom row first. False, with the
/// reason in `error`, for truncated, corrupt or oversized data; `out` is then unchanged.
bool DecodePng(const std::uint8_t* data, std::size_t size, PixelImage& out, std::string* error = nullptr);
/// Reads and decodes a PNG file.
bool LoadPng(const std::string& file, PixelImage& out, std::string* error = nullptr);
/// Encodes `width` x `height` RGBA8 pixels (bottom row first) as PNG bytes.
bool EncodePng(int width, int height, const std::uint8_t* rgba, std::vector<std::uint8_t>& out,
               std::string* error = nullptr);
/// Encodes and writes a PNG file atomically (a reader never sees half a file); creates missing folders.
bool SavePng(const std::string& file, int width, int height, const std::uint8_t* rgba, std::string* error = nullptr);
bool SavePng(const std::string& file, const PixelImage& image, std::string* error = nullptr);

}  // namespace eng
