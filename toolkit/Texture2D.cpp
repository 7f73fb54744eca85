// Texture pixels: access, bilinear sampling, copies from render targets and PNG coding.
#include "toolkit/Texture2D.h"

#include <algorithm>
#include <cmath>

#include "platform/render/Png.h"
#include "platform/render/RenderTexture.h"

using namespace eng;

namespace {
// Keeps a picture as four bytes per pixel in one shared PixelImage, and reads, writes, samples and
// codes it there. RGB24 uses the same layout, so each path that stores pixels forces the fourth
// byte to 255. GetPixelBilinear resolves its neighbours through Wrap before GetPixel, whose own
// clamping would otherwise defeat Repeat. After a series of writes, Apply marks the image as
// changed.
std::uint8_t ToByte(float c) { return static_cast<std::uint8_t>(std::lround(Mathf::Clamp01(c) * 255.0f)); }

int Wrap(int i, int n, TextureWrapMode mode) {
    if (mode == TextureWrapMode::Clamp) return std::clamp(i, 0, n - 1);
    // The remainder keeps the sign of i: for n = 4, i = -1 gives -1, and adding n yields the last
    // texel, 3.
    int r = i % n;
    return r < 0 ? r + n : r;
}
}  // namespace

Texture2D::Texture2D(int width, int height, TextureFormat format, bool mipChain)
    : mImage(std::make_shared<PixelImage>()), mFormat(format), mMipChain(mipChain) {
    Reinitialize(width, height);
}

std::uint8_t Texture2D::AlphaByte(float a) const { return mFormat == TextureFormat::RGB24 ? 255 : ToByte(a); }

void Texture2D::Reinitialize(int width, int height) {
    mImage->Resize(std::max(1, width), std::max(1, height));
    if (mFormat == TextureFormat::RGB24) {
        auto& px = mImage->mutablePixels();
        for (std::size_t i = 3; i < px.size(); i += 4) px[i] = 255;
    }
}

Color Texture2D::GetPixel(int x, int y) const {
    x = std::clamp(x, 0, width() - 1);
    y = std::clamp(y, 0, height() - 1);
    // Widening y first keeps the index product out of int range limits.
    const std::uint8_t* p = &mImage->pixels()[(static_cast<std::size_t>(y) * width() + x) * 4];
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

void Texture2D::SetPixel(int x, int y, Color c) {
    if (x < 0 || y < 0 || x >= width() || y >= height()) return;
    std::uint8_t* p = &mImage->mutablePixels()[(static_cast<std::size_t>(y) * width() + x) * 4];
    p[0] = ToByte(c.r);
    p[1] = ToByte(c.g);
    p[2] = ToByte(c.b);
    p[3] = AlphaByte(c.a);
}

Color Texture2D::GetPixelBilinear(float u, float v) const {
    const int w = width(), h = height();
    // Shifts to texel centres: at width 4, u = 0.5 gives 1.5, an equal mix of texels 1 and 2.
    const float fx = u * w - 0.5f, fy = v * h - 0.5f;
    // Floor, not a cast, because u = 0 gives -0.5: the left neighbour must be -1 with weight 0.5.
    const float x0f = std::floor(fx), y0f = std::floor(fy);
    const float tx = fx - x0f, ty = fy - y0f;
    const int x0 = static_cast<int>(x0f), y0 = static_cast<int>(y0f);
    auto at = [&](int x, int y) { return GetPixel(Wrap(x, w, wrapMode), Wrap(y, h, wrapMode)); };
    const Color bottom = Color::Lerp(at(x0, y0), at(x0 + 1, y0), tx);
    const Color top = Color::Lerp(at(x0, y0 + 1), at(x0 + 1, y0 + 1), tx);
    return Color::Lerp(bottom, top, ty);
}

bool Texture2D::ReadPixels(const RenderTexture& source, Rect rect, int destX, int destY) {
    const int sw = source.width(), sh = source.height();
    if (source.pixels.size() != static_cast<std::size_t>(sw) * sh * 4) return false;
    // The casts drop fractions, so 10.9 starts at pixel 10.
    const int rx = static_cast<int>(rect.x), ry = static_cast<int>(rect.y);
    const int rw = static_cast<int>(rect.width), rh = static_cast<int>(rect.height);
    auto& dst = mImage->mutablePixels();
    for (int y = 0; y < rh; ++y) {
        // Source and target advance together, so clipping never shifts the rest: with rect.y = -2
        // and destY = 0, source row 0 lands in row 2.
        const int sy = ry + y, dy = destY + y;
        if (sy < 0 || sy >= sh || dy < 0 || dy >= height()) continue;
        for (int x = 0; x < rw; ++x) {
            const int sx = rx + x, dx = destX + x;
            if (sx < 0 || sx >= sw || dx < 0 || dx >= width()) continue;
            const std::uint8_t* s = &source.pixels[(static_cast<std::size_t>(sy) * sw + sx) * 4];
            std::uint8_t* d = &dst[(static_cast<std::size_t>(dy) * width() + dx) * 4];
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            d[3] = mFormat == TextureFormat::RGB24 ? 255 : s[3];
        }
    }
    return true;
}

void Texture2D::Apply() { mImage->Touch(); }

bool Texture2D::LoadImage(const std::uint8_t* data, std::size_t size, std::string* error) {
    // Decoding into a temporary leaves the current pixels intact on failure.
    PixelImage decoded;
    if (!data || !DecodePng(data, size, decoded, error)) {
        if (!data && error) *error = "no data";
        return false;
    }
    if (decoded.width() < 1 || decoded.height() < 1) {
        if (error) *error = "empty picture";
        return false;
    }
    if (mFormat == TextureFormat::RGB24) {
        auto& px = decoded.mutablePixels();
        for (std::size_t i = 3; i < px.size(); i += 4) px[i] = 255;
    }
    // Refills the existing PixelImage instead of replacing it, so holders of image() see the new
    // picture and size.
    mImage->SetPixels(decoded.width(), decoded.height(), decoded.pixels().data(), decoded.pixels().size());
    return true;
}

std::vector<std::uint8_t> Texture2D::EncodeToPNG() const {
    std::vector<std::uint8_t> out;
    // A failed encoding returns an empty vector, never partial bytes.
    if (!EncodePng(width(), height(), mImage->pixels().data(), out)) out.clear();
    return out;
}
