// Pixel buffers, PNG header reading, and the sprite and sprite-atlas loaders.
#include "platform/ui/Sprite.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "platform/core/Log.h"
#include "platform/core/Settings.h"

namespace eng {

// Manages RGBA pixel buffers and builds sprites and atlases from memory, PNG files and JSON
// descriptions. A load resolves a resource path to a file, takes the picture's size from the PNG
// header without decoding pixels, and then applies optional pivot, border and scale settings. An
// atlas is either filled at load from its description or, for a plain folder, filled name by name
// as sprites are requested through Resources. Both loaders are registered by a static initialiser
// in this file.
void PixelImage::Resize(int w, int h) {
    mWidth = std::max(0, w);
    mHeight = std::max(0, h);
    // The cast makes the product run in size_t instead of int: 40000 x 40000 pixels need
    // 6,400,000,000 bytes, more than a 32-bit int holds. assign rewrites every byte, so old pixels
    // vanish even when the size stays the same.
    mPixels.assign(static_cast<std::size_t>(mWidth) * mHeight * 4, 0);
    Touch();
}

bool PixelImage::SetPixels(int w, int h, const std::uint8_t* rgba, std::size_t size) {
    // Everything is checked before the first member changes, so a refused call leaves picture and
    // version alone. A null pointer is accepted only together with size 0, which empties the
    // picture.
    if (w < 0 || h < 0 || size != static_cast<std::size_t>(w) * h * 4 || (size && !rgba)) return false;
    mWidth = w;
    mHeight = h;
    mPixels.assign(rgba, rgba + size);
    Touch();
    return true;
}

std::uint32_t PixelImage::GetPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= mWidth || y >= mHeight) return 0;
    // Four bytes per pixel, row after row: in a picture 4 wide, pixel (1, 2) starts at byte (2 * 4
    // + 1) * 4 = 36.
    const std::uint8_t* p = &mPixels[(static_cast<std::size_t>(y) * mWidth + x) * 4];
    // Red lands in the highest byte and alpha in the lowest, so opaque red reads as 0xFF0000FF on
    // every platform.
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

bool ReadPngSize(const std::string& file, int& width, int& height, std::string* error) {
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return false;
    };
    std::ifstream in(file, std::ios::binary);
    if (!in) return fail("cannot be opened");
    // Just enough for the size: 8 signature bytes, the first chunk's 4-byte length and 4-byte
    // type, then 4 bytes each for width and height.
    unsigned char h[24];
    in.read(reinterpret_cast<char*>(h), sizeof h);
    if (in.gcount() != static_cast<std::streamsize>(sizeof h)) return fail("truncated PNG header");
    static const unsigned char kSig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (!std::equal(kSig, kSig + 8, h)) return fail("not a PNG picture");
    if (h[12] != 'I' || h[13] != 'H' || h[14] != 'D' || h[15] != 'R') return fail("PNG without IHDR chunk");
    // PNG stores integers with the most significant byte first, so they are assembled by hand
    // whatever the host's byte order: 00 00 01 00 gives 256.
    auto be = [&](int at) {
        return (std::uint32_t(h[at]) << 24) | (std::uint32_t(h[at + 1]) << 16) | (std::uint32_t(h[at + 2]) << 8) |
               std::uint32_t(h[at + 3]);
    };
    std::uint32_t w = be(16), hh = be(20);
    // The format allows 2^31-1; anything beyond 1<<16 is no UI picture and would overflow buffers later.
    if (w == 0 || hh == 0 || w > 65536 || hh > 65536) return fail("PNG with an invalid size");
    // The outputs are written only here, after the last check, so a failed read leaves the
    // caller's values as they were.
    width = static_cast<int>(w);
    height = static_cast<int>(hh);
    return true;
}

namespace {

// An absent key counts as success and leaves `out` alone, so callers fill it with defaults first.
// After false, `out` may be partly overwritten and has to be discarded.
bool ReadVec(const nlohmann::json& j, const char* key, float* out, std::size_t n) {
    if (!j.contains(key)) return true;
    const auto& v = j[key];
    if (!v.is_array() || v.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        if (!v[i].is_number()) return false;
        out[i] = v[i].get<float>();
    }
    return true;
}

// Reads "pivot", "border" and "pixelsPerUnit" of a sprite description; false on a malformed field.
bool ReadSpriteSettings(const nlohmann::json& j, Sprite& s) {
    if (!j.is_object()) return false;
    // Work happens on copies seeded with the sprite's present values, and the sprite is written
    // only once no check can fail any more. Sprite::Load relies on this to carry on with defaults
    // after malformed settings.
    float pivot[2] = {s.pivot.x, s.pivot.y};
    float border[4] = {s.border.x, s.border.y, s.border.z, s.border.w};
    if (!ReadVec(j, "pivot", pivot, 2) || !ReadVec(j, "border", border, 4)) return false;
    if (j.contains("pixelsPerUnit")) {
        if (!j["pixelsPerUnit"].is_number() || j["pixelsPerUnit"].get<float>() <= 0) return false;
        s.pixelsPerUnit = j["pixelsPerUnit"].get<float>();
    }
    s.pivot = {pivot[0], pivot[1]};
    // Negative borders are raised to 0 rather than rejected: [-4, 8, 0, 2] becomes [0, 8, 0, 2].
    s.border = {std::max(0.0f, border[0]), std::max(0.0f, border[1]), std::max(0.0f, border[2]),
                std::max(0.0f, border[3])};
    return true;
}

// "UI/Icons/coin" gives "coin"; a path without a slash is returned whole.
std::string LastSegment(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The value itself does not matter: the comma expression runs both registrations while this file's
// statics are initialised.
const bool kLoadersRegistered = (Sprite::RegisterLoader(), SpriteAtlas::RegisterLoader(), true);

}  // namespace

std::shared_ptr<Sprite> Sprite::Create(std::shared_ptr<PixelImage> image, Vector2 pivot) {
    if (!image) return nullptr;
    return Create(image, Rect{0, 0, float(image->width()), float(image->height())}, pivot);
}

std::shared_ptr<Sprite> Sprite::Create(std::shared_ptr<PixelImage> image, Rect rect, Vector2 pivot) {
    if (!image) return nullptr;
    auto s = std::make_shared<Sprite>();
    s->pixels = image;
    // The size is copied at creation, so resizing the image later does not update the sprite's
    // texture size or rectangle.
    s->textureWidth = image->width();
    s->textureHeight = image->height();
    float x0 = Mathf::Clamp(rect.x, 0.0f, float(image->width()));
    float y0 = Mathf::Clamp(rect.y, 0.0f, float(image->height()));
    // The edges are clamped, not the size, and x0 as lower bound keeps the width from going
    // negative. In a picture 100 wide, x = -10 with width 50 gives edges 0 and 40; x = 120 with
    // width 20 gives an empty rectangle at 100.
    float x1 = Mathf::Clamp(rect.x + rect.width, x0, float(image->width()));
    float y1 = Mathf::Clamp(rect.y + rect.height, y0, float(image->height()));
    s->rect = Rect{x0, y0, x1 - x0, y1 - y0};
    s->pivot = pivot;
    return s;
}

std::shared_ptr<Sprite> Sprite::Load(const std::string& path) {
    std::string file = Resources::FindFile(path, {".png"});
    // A picture that is not found gives null without a log entry; one that is found but has a bad
    // header is logged below.
    if (file.empty()) return nullptr;
    int w = 0, h = 0;
    std::string why;
    if (!ReadPngSize(file, w, h, &why)) {
        Log::Error("UI: " + file + ": " + why + "; sprite \"" + path + "\" not loaded");
        return nullptr;
    }
    auto s = std::make_shared<Sprite>();
    s->path = path;
    s->name = LastSegment(path);
    s->texturePath = file;
    s->textureWidth = w;
    s->textureHeight = h;
    s->rect = Rect{0, 0, float(w), float(h)};
    std::string settingsFile = Resources::FindFile(path, {".sprite.json"});
    std::string text;
    if (!settingsFile.empty() && ReadFile(settingsFile, text)) {
        // With the last argument false, a syntax error yields a discarded value instead of an
        // exception. Bad settings cost only the settings; the sprite still loads.
        auto j = nlohmann::json::parse(text, nullptr, false);
        if (j.is_discarded() || !ReadSpriteSettings(j, *s))
            Log::Error("UI: " + settingsFile + ": malformed sprite settings, using defaults");
    }
    return s;
}

void Sprite::RegisterLoader() {
    Resources::RegisterLoader<Sprite>([](const std::string& p) { return Load(p); });
}

std::shared_ptr<Sprite> SpriteAtlas::GetSprite(const std::string& name) {
    auto it = mSprites.find(name);
    if (it != mSprites.end()) return it->second;
    // An atlas built from a description has no folder, so its set of names is fixed at load and an
    // unknown one is simply null.
    if (mFolder.empty()) return nullptr;
    // Picture-folder atlas: load on first request and remember the answer, a missing one included.
    auto s = Resources::Load<Sprite>(mFolder + "/" + name);
    mSprites[name] = s;
    return s;
}

std::vector<std::string> SpriteAtlas::Names() const {
    std::vector<std::string> out;
    // Null entries are remembered misses from GetSprite and are left out.
    for (auto& [n, s] : mSprites)
        if (s) out.push_back(n);
    return out;
}

std::shared_ptr<SpriteAtlas> SpriteAtlas::Load(const std::string& path) {
    std::string file = Resources::FindFile(path, {".atlas.json"});
    if (file.empty()) {
        std::error_code ec;
        std::filesystem::path dir = std::filesystem::path(Paths::resourcesPath()) / path;
        // The folder is considered only when no description file exists. The error_code overload
        // returns false on a file system error instead of throwing.
        if (!std::filesystem::is_directory(dir, ec)) return nullptr;
        auto atlas = std::make_shared<SpriteAtlas>();
        atlas->path = path;
        atlas->mFolder = path;
        return atlas;
    }
    std::string text;
    if (!ReadFile(file, text)) {
        Log::Error("UI: " + file + ": cannot be read; atlas \"" + path + "\" not loaded");
        return nullptr;
    }
    auto j = nlohmann::json::parse(text, nullptr, false);
    // The order matters: "sprites" is indexed only once j is known to be an object that contains
    // it, since operator[] on a non-const object would insert a missing key.
    if (j.is_discarded() || !j.is_object() || !j.contains("sprites") || !j["sprites"].is_object()) {
        Log::Error("UI: " + file + ": not an atlas description (needs a \"sprites\" object); not loaded");
        return nullptr;
    }
    std::string texture = path;
    if (j.contains("texture")) {
        if (!j["texture"].is_string()) {
            Log::Error("UI: " + file + ": \"texture\" must be a resource path; not loaded");
            return nullptr;
        }
        texture = j["texture"].get<std::string>();
    }
    std::string png = Resources::FindFile(texture, {".png"});
    int tw = 0, th = 0;
    std::string why;
    if (png.empty() || !ReadPngSize(png, tw, th, &why)) {
        Log::Error("UI: " + file + ": texture \"" + texture + "\" " + (png.empty() ? "not found" : why) +
                   "; atlas not loaded");
        return nullptr;
    }
    auto atlas = std::make_shared<SpriteAtlas>();
    atlas->path = path;
    for (auto& [name, desc] : j["sprites"].items()) {
        float r[4] = {0, 0, 0, 0};
        // The presence of "rect" is tested separately because ReadVec accepts a missing key. The
        // rectangle must fit entirely: in a texture 256 wide, x = 200 with w = 56 passes and w =
        // 57 does not. A bad entry is skipped and the others still load.
        if (!desc.is_object() || !desc.contains("rect") || !ReadVec(desc, "rect", r, 4) || r[2] <= 0 || r[3] <= 0 ||
            r[0] < 0 || r[1] < 0 || r[0] + r[2] > tw || r[1] + r[3] > th) {
            Log::Error("UI: " + file + ": sprite \"" + name + "\" needs a \"rect\" [x, y, w, h] inside the " +
                       std::to_string(tw) + "x" + std::to_string(th) + " texture; skipped");
            continue;
        }
        auto s = std::make_shared<Sprite>();
        s->path = path + "/" + name;
        s->name = name;
        s->texturePath = png;
        s->textureWidth = tw;
        s->textureHeight = th;
        s->rect = Rect{r[0], r[1], r[2], r[3]};
        // Stricter than Sprite::Load: malformed settings drop this sprite from the atlas instead
        // of falling back to defaults.
        if (!ReadSpriteSettings(desc, *s)) {
            Log::Error("UI: " + file + ": sprite \"" + name +
                       "\" has a malformed pivot, border or pixelsPerUnit; skipped");
            continue;
        }
        atlas->mSprites[name] = s;
    }
    return atlas;
}

void SpriteAtlas::RegisterLoader() {
    Resources::RegisterLoader<SpriteAtlas>([](const std::string& p) { return Load(p); });
}

}  // namespace eng
