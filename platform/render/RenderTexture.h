// An off-screen colour target a camera can draw into, with its pixels readable on the CPU.
#pragma once

#include <cstdint>
#include <vector>

namespace eng {

/// Created by game code; the renderer allocates the GPU side on first use. Headless (no GL context) the
/// texture keeps its size and an empty pixel buffer.
class RenderTexture {
public:
    RenderTexture(int width, int height) : mWidth(width > 0 ? width : 1), mHeight(height > 0 ? height : 1) {}
    ~RenderTexture();
    int width() const { return mWidth; }
    int height() const { return mHeight; }
    /// RGBA8, bottom row first, filled by the renderer after the camera drew (ReadPixels).
    std::vector<std::uint8_t> pixels;
    /// Renderer side: GL framebuffer, colour texture and depth buffer names (0 until allocated).
    unsigned fbo = 0, colorTex = 0, depthRb = 0;
    /// RenderContext::generation() of the context the GPU side lives in (names of a dead context are stale).
    std::uint64_t contextGeneration = 0;
    /// Bumped by the renderer each time it filled `pixels`.
    std::uint64_t pixelsVersion = 0;
    /// Frees the GPU side (the renderer sets it when it allocates).
    void (*release)(RenderTexture&) = nullptr;

private:
    int mWidth, mHeight;
};

inline RenderTexture::~RenderTexture() {
    if (release) release(*this);
}

}  // namespace eng
