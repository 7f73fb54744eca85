// GIF decoding over giflib: whole-file decode from memory and frame-by-frame compositing to RGBA.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/// One decoded animation. Decode once, then ask for frames in any order; frames are composited onto one
/// RGBA canvas (rows top first, 4 bytes a pixel, straight alpha) following each frame's disposal, so the
/// usual case of asking for the next frame costs one frame's work.
///
/// Limits guard memory against hostile files: canvas sides up to kMaxSide, at most kMaxFrames frames and
/// kMaxTotalPixels indexed pixels over all frames; a file beyond them is refused.
class GifDecoder {
public:
    static constexpr int kMaxSide = 4096;
    static constexpr int kMaxFrames = 4096;
    static constexpr std::size_t kMaxTotalPixels = 64u * 1024u * 1024u;

    /// Disposal of a frame before the next one is drawn (the GIF graphics-control values).
    enum class Disposal { Unspecified = 0, DoNotDispose = 1, Background = 2, Previous = 3 };

    struct FrameInfo {
        int left = 0, top = 0, width = 0, height = 0;  ///< sub-rectangle on the canvas (may reach past it; clipped)
        float delaySeconds = 0.1f;                     ///< display time; 0 or 1 hundredths count as 0.1 s
        Disposal disposal = Disposal::Unspecified;
        int transparentIndex = -1;                     ///< colour index left transparent, -1 for none
    };

    GifDecoder();
    ~GifDecoder();
    GifDecoder(GifDecoder&&) noexcept;
    GifDecoder& operator=(GifDecoder&&) noexcept;
    GifDecoder(const GifDecoder&) = delete;
    GifDecoder& operator=(const GifDecoder&) = delete;

    /// Decodes a complete GIF held in memory (the bytes are not kept). On data that is not a GIF, is cut
    /// off or breaks a limit, returns false with a reason in `error` and leaves the decoder empty.
    bool Decode(const std::uint8_t* data, std::size_t size, std::string* error = nullptr);
    bool Decode(const std::vector<std::uint8_t>& bytes, std::string* error = nullptr) {
        return Decode(bytes.data(), bytes.size(), error);
    }
    /// Reads and decodes a file; false with a reason when it cannot be read or decoded.
    bool DecodeFile(const std::string& path, std::string* error = nullptr);

    bool valid() const { return mFrames.size() > 0; }
    int width() const { return mWidth; }
    int height() const { return mHeight; }
    int frameCount() const { return static_cast<int>(mFrames.size()); }
    const FrameInfo& frame(int index) const { return mFrames.at(static_cast<std::size_t>(index)); }
    float FrameDelay(int index) const { return frame(index).delaySeconds; }
    /// Sum of every frame's delay.
    float totalDuration() const;
    /// Repeat count from the looping extension: 0 = forever, -1 = the file has none (play once).
    int loopCount() const { return mLoopCount; }

    /// The canvas showing frame `index` (clamped to the valid range), width*height*4 bytes; empty when
    /// nothing is decoded. The reference stays valid until the next RenderFrame or Decode.
    const std::vector<std::uint8_t>& RenderFrame(int index);
    /// Index of the frame the canvas shows now, -1 before the first render.
    int renderedFrame() const { return mRendered; }

    /// Releases everything.
    void Clear();

private:
    struct GifHandle;
    void DrawFrame(int index);
    void ClearRect(const FrameInfo& f);

    std::unique_ptr<GifHandle> mGif;
    std::vector<FrameInfo> mFrames;
    std::vector<std::uint8_t> mCanvas;
    std::vector<std::uint8_t> mSaved;  // canvas before a frame whose disposal is Previous
    int mWidth = 0, mHeight = 0;
    int mLoopCount = -1;
    int mRendered = -1;
};
