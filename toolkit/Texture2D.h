// Textures the media helpers make, read and scale: an RGBA8 picture with a pixel format, filtering wrap mode
// and PNG encoding.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Screen.h"
#include "platform/ui/Sprite.h"

namespace eng {
class RenderTexture;
}

enum class TextureFormat {
    ARGB32 = 5,  ///< colour with alpha
    RGB24 = 3,   ///< colour only: alpha reads as 1 whatever is written
};
enum class TextureWrapMode { Repeat = 0, Clamp = 1 };

/// Pixels live in an eng::PixelImage (RGBA8, bottom row first), shared with the UI: RawImage::SetTexture
/// (texture->image()) shows it. Writes (SetPixel, ReadPixels, LoadImage) change the pixels at once; Apply
/// marks the picture changed so that the renderer uploads it again. Coordinates outside the texture are
/// clamped for reads and ignored for writes.
class Texture2D {
public:
    /// A `width` x `height` texture (sizes below 1 count as 1), transparent black (opaque black for RGB24).
    Texture2D(int width, int height, TextureFormat format = TextureFormat::ARGB32, bool mipChain = true);

    int width() const { return mImage->width(); }
    int height() const { return mImage->height(); }
    TextureFormat format() const { return mFormat; }
    /// Recorded for the renderer; the CPU side keeps one level.
    bool mipChain() const { return mMipChain; }
    TextureWrapMode wrapMode = TextureWrapMode::Repeat;

    const std::shared_ptr<eng::PixelImage>& image() const { return mImage; }

    eng::Color GetPixel(int x, int y) const;
    void SetPixel(int x, int y, eng::Color c);
    /// Bilinear sample at normalised coordinates (0..1 across the texture, pixel centres at (i + 0.5) / size),
    /// outside [0, 1] wrapped or clamped by `wrapMode`.
    eng::Color GetPixelBilinear(float u, float v) const;

    /// Copies the rectangle `rect` of `source`'s pixels (bottom-left origin) to (destX, destY). Parts outside
    /// either picture are skipped. False (nothing copied) when the source holds no pixels, as a render
    /// target does before anything was drawn into it.
    bool ReadPixels(const eng::RenderTexture& source, eng::Rect rect, int destX, int destY);
    /// Marks the pixels changed (the renderer uploads them again).
    void Apply();
    /// Resizes to `width` x `height`, cleared (sizes below 1 count as 1).
    void Reinitialize(int width, int height);

    /// Decodes PNG bytes; the texture takes the picture's size. False (texture unchanged) for data that is
    /// not a whole PNG picture, with the reason in `error`.
    bool LoadImage(const std::uint8_t* data, std::size_t size, std::string* error = nullptr);
    /// The pixels as PNG bytes (RGBA; RGB24 textures opaque).
    std::vector<std::uint8_t> EncodeToPNG() const;

private:
    std::uint8_t AlphaByte(float a) const;
    std::shared_ptr<eng::PixelImage> mImage;
    TextureFormat mFormat;
    bool mMipChain;
};
