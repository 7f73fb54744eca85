// Pictures for UI images: RGBA pixel buffers, sprites (a rectangle of a texture) and sprite atlases.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Resources.h"
#include "platform/core/Screen.h"

namespace eng {

/// An RGBA8 picture in memory, rows from the bottom up. Writers (GIF player, captures) change the
/// pixels and call Touch(); the renderer re-uploads when `version` moved.
class PixelImage {
public:
    PixelImage() = default;
    PixelImage(int width, int height) { Resize(width, height); }

    int width() const { return mWidth; }
    int height() const { return mHeight; }
    /// width * height * 4 bytes.
    const std::vector<std::uint8_t>& pixels() const { return mPixels; }
    std::vector<std::uint8_t>& mutablePixels() { return mPixels; }
    std::uint64_t version() const { return mVersion; }

    /// Resizes to `w` x `h` (negative sizes count as 0), cleared to transparent black; bumps the version.
    void Resize(int w, int h);
    /// Replaces the picture; false (and no change) when `rgba` does not hold w * h * 4 bytes.
    bool SetPixels(int w, int h, const std::uint8_t* rgba, std::size_t size);
    /// RGBA of one pixel (0 when outside).
    std::uint32_t GetPixel(int x, int y) const;
    void Touch() { ++mVersion; }

private:
    int mWidth = 0;
    int mHeight = 0;
    std::vector<std::uint8_t> mPixels;
    std::uint64_t mVersion = 1;
};

/// Reads the size from a PNG file's header; false (with the reason in `error`) when the file is missing,
/// truncated or not a PNG picture.
bool ReadPngSize(const std::string& file, int& width, int& height, std::string* error = nullptr);

/// A rectangle of a texture. The texture is a PNG file (`texturePath`, decoded by the renderer) or an
/// in-memory picture (`pixels`). Rectangles are in texture pixels with the origin at the bottom-left.
class Sprite : public Asset {
public:
    std::string name;
    /// Absolute file of the PNG picture, "" for an in-memory sprite.
    std::string texturePath;
    std::shared_ptr<PixelImage> pixels;
    int textureWidth = 0;
    int textureHeight = 0;
    Rect rect;
    /// Pivot as a fraction of `rect`.
    Vector2 pivot{0.5f, 0.5f};
    /// Nine-slice borders in pixels: left, bottom, right, top.
    Vector4 border{};
    float pixelsPerUnit = 100.0f;

    /// A sprite over the whole of an in-memory picture.
    static std::shared_ptr<Sprite> Create(std::shared_ptr<PixelImage> image, Vector2 pivot = {0.5f, 0.5f});
    /// A sprite over `rect` of an in-memory picture (clamped to it).
    static std::shared_ptr<Sprite> Create(std::shared_ptr<PixelImage> image, Rect rect, Vector2 pivot);
    /// Resources::Load<Sprite>(path): "<path>.png", the whole picture, with optional settings from
    /// "<path>.sprite.json" ({"pivot": [x,y], "border": [l,b,r,t], "pixelsPerUnit": n}).
    static std::shared_ptr<Sprite> Load(const std::string& path);
    /// Registers the loader with Resources (done at start-up; idempotent).
    static void RegisterLoader();
};

/// Named sprites of one texture. Resources::Load<SpriteAtlas>(path) reads "<path>.atlas.json":
///   { "texture": "UI/GameAtlas",            // resource path of the PNG (default: `path` itself)
///     "sprites": { "coin": { "rect": [x, y, w, h], "pivot": [0.5, 0.5], "border": [l, b, r, t] } } }
/// Without that file, a folder "<path>/" of PNG pictures serves as the atlas (one sprite per picture).
class SpriteAtlas : public Asset {
public:
    /// The sprite of that name, or nullptr.
    std::shared_ptr<Sprite> GetSprite(const std::string& name);
    int spriteCount() const { return static_cast<int>(mSprites.size()); }
    std::vector<std::string> Names() const;

    static std::shared_ptr<SpriteAtlas> Load(const std::string& path);
    static void RegisterLoader();

private:
    std::map<std::string, std::shared_ptr<Sprite>> mSprites;
    std::string mFolder;  // resource folder of a picture-folder atlas
};

}  // namespace eng
