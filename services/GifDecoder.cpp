// giflib decode from memory (DGifOpen + DGifSlurp), size pre-checks, and per-frame RGBA compositing.
#include "services/GifDecoder.h"

#include <algorithm>
#include <cstring>

#include <gif_lib.h>

#include "platform/core/Settings.h"

namespace {

// Turns GIF bytes in memory into frame records and one RGBA canvas that is composited on demand.
// Decode bounds the sizes with PreScan, lets giflib pull the bytes through ReadFromMemory, copies
// each frame's geometry and timing, and fills the members only once its checks have passed.
// RenderFrame then moves the canvas from the last rendered frame to the requested one with
// ClearRect and DrawFrame. The giflib handle stays owned by the decoder, because drawing still
// reads its rasters and colour maps.
struct MemoryReader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos;
};

// Returns a short count at the end of the data, which giflib takes as a read error: with 10 bytes
// left, a request for 256 yields 10 and the next one 0. Since n is capped at the remainder, pos
// never passes size and the subtraction cannot wrap.
int ReadFromMemory(GifFileType* gif, GifByteType* out, int len) {
    auto* r = static_cast<MemoryReader*>(gif->UserData);
    if (len <= 0) return 0;
    std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(len), r->size - r->pos);
    if (n) std::memcpy(out, r->data + r->pos, n);
    r->pos += n;
    return static_cast<int>(n);
}

// Walks the block structure without decoding, so that sizes are checked before giflib allocates a
// raster for every frame. It reads the bytes exactly as DGifSlurp will, quirks included; a structure that
// ends early is left for giflib to report.
bool PreScan(const std::uint8_t* d, std::size_t n, std::string& error) {
    // Little-endian: bytes 0x40 0x01 give 64 + 256 = 320. It does no bounds check, so callers
    // first make sure that at + 1 lies inside the data.
    auto u16 = [d](std::size_t at) { return static_cast<int>(d[at] | (d[at + 1] << 8)); };
    // Thirteen bytes are the 6-byte signature and version plus the 7-byte screen descriptor, so
    // the fixed offsets up to 10 read below are in range.
    if (n < 13 || std::memcmp(d, "GIF", 3) != 0) {
        error = "not a GIF (no GIF signature)";
        return false;
    }
    int sw = u16(6), sh = u16(8);
    if (sw > GifDecoder::kMaxSide || sh > GifDecoder::kMaxSide) {
        error = "canvas " + std::to_string(sw) + "x" + std::to_string(sh) + " is larger than allowed";
        return false;
    }
    std::size_t p = 13;
    // The low three bits k stand for 2^(k+1) colours of 3 bytes: k = 0 skips 6 bytes, k = 7 skips
    // 768. p may land past n here; the loops test it again before reading.
    if (d[10] & 0x80) p += 3u * (1u << ((d[10] & 7) + 1));
    // Sub-blocks up to and including the empty one; false when the data ends first.
    auto skipSubBlocks = [&]() {
        while (p < n) {
            std::size_t len = d[p++];
            if (len == 0) return true;
            p += len;
        }
        return false;
    };
    std::size_t frames = 0, pixels = 0;
    while (p < n) {
        std::uint8_t b = d[p++];
        if (b == 0x3B) return true;
        if (b == 0x21) {
            // Both the label and the first length byte must be present before they are read.
            if (p + 1 >= n) return true;
            ++p;  // label
            // giflib reads the first sub-block with the label, then keeps reading sub-blocks until an empty
            // one, so after an empty first sub-block it goes on to read the next length byte too.
            std::size_t len = d[p++];
            p += len;
            if (!skipSubBlocks()) return true;
        } else if (b == 0x2C) {
            // The descriptor is left, top, width and height at two bytes each, then a flag byte,
            // which puts the width at p + 4 and the flags at p + 8.
            if (p + 9 > n) return true;
            int w = u16(p + 4), h = u16(p + 6);
            std::uint8_t packed = d[p + 8];
            p += 9;
            if (w > GifDecoder::kMaxSide || h > GifDecoder::kMaxSide) {
                error = "frame " + std::to_string(frames) + " of " + std::to_string(w) + "x" + std::to_string(h) +
                        " is larger than allowed";
                return false;
            }
            // The sides were limited just above, so one product is at most 4096 * 4096 = 16M and
            // the sum cannot overflow before it is tested. Four such frames reach the 64M limit
            // exactly and pass; a fifth is refused.
            pixels += static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
            if (++frames > static_cast<std::size_t>(GifDecoder::kMaxFrames) || pixels > GifDecoder::kMaxTotalPixels) {
                error = "too many frames or pixels";
                return false;
            }
            if (packed & 0x80) p += 3u * (1u << ((packed & 7) + 1));
            ++p;  // LZW minimum code size
            if (!skipSubBlocks()) return true;
        } else {
            error = "damaged GIF (unknown block " + std::to_string(b) + ")";
            return false;
        }
    }
    return true;
}

// GifErrorString returns null for a code it does not know, so the number is reported instead.
std::string GifErrorText(int code) {
    const char* s = GifErrorString(code);
    return s ? s : ("giflib error " + std::to_string(code));
}

}  // namespace

// Defined here so that the header needs no giflib types. Closing the file also frees the saved
// images, so raster pointers must not outlive the handle.
struct GifDecoder::GifHandle {
    GifFileType* gif = nullptr;
    ~GifHandle() {
        if (gif) {
            int err = 0;
            DGifCloseFile(gif, &err);
        }
    }
};

// Defaulted in this file because destroying or moving the unique_ptr needs the complete GifHandle
// type.
GifDecoder::GifDecoder() = default;
GifDecoder::~GifDecoder() = default;
GifDecoder::GifDecoder(GifDecoder&&) noexcept = default;
GifDecoder& GifDecoder::operator=(GifDecoder&&) noexcept = default;

void GifDecoder::Clear() {
    mGif.reset();
    mFrames.clear();
    mCanvas.clear();
    mSaved.clear();
    mWidth = mHeight = 0;
    mLoopCount = -1;
    mRendered = -1;
}

bool GifDecoder::DecodeFile(const std::string& path, std::string* error) {
    std::string bytes;
    // A failed read never reaches Decode, so the previous animation has to be dropped here as
    // well.
    if (!eng::ReadFile(path, bytes)) {
        Clear();
        if (error) *error = "cannot read '" + path + "'";
        return false;
    }
    return Decode(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), error);
}

bool GifDecoder::Decode(const std::uint8_t* data, std::size_t size, std::string* error) {
    Clear();
    std::string why;
    auto fail = [&](const std::string& reason) {
        Clear();
        if (error) *error = reason;
        return false;
    };
    // PreScan gives a reason whenever it fails, so an empty `why` means the data pointer was null.
    if (!data || !PreScan(data, size, why)) return fail(why.empty() ? "no data" : why);

    // giflib keeps a pointer to this local, which is enough because DGifSlurp loads every frame
    // before the function returns and rendering reads no more input.
    MemoryReader reader{data, size, 0};
    int err = 0;
    auto handle = std::make_unique<GifHandle>();
    handle->gif = DGifOpen(&reader, &ReadFromMemory, &err);
    if (!handle->gif) return fail("not a GIF: " + GifErrorText(err));
    GifFileType* g = handle->gif;
    if (DGifSlurp(g) != GIF_OK) return fail("damaged or cut off GIF: " + GifErrorText(g->Error));
    if (g->ImageCount <= 0) return fail("GIF holds no frame");

    int w = g->SWidth, h = g->SHeight;
    if (w <= 0 || h <= 0) {
        // Some writers leave the logical screen empty: use the frames' extent.
        w = h = 0;
        // The canvas must reach the furthest right and bottom edges: a frame at left 10 with width
        // 50 needs at least 60 columns.
        for (int i = 0; i < g->ImageCount; ++i) {
            const GifImageDesc& d = g->SavedImages[i].ImageDesc;
            w = std::max(w, d.Left + d.Width);
            h = std::max(h, d.Top + d.Height);
        }
        w = std::min(w, kMaxSide);
        h = std::min(h, kMaxSide);
        if (w <= 0 || h <= 0) return fail("GIF has an empty canvas");
    }

    std::vector<FrameInfo> frames(static_cast<std::size_t>(g->ImageCount));
    for (int i = 0; i < g->ImageCount; ++i) {
        const SavedImage& s = g->SavedImages[i];
        FrameInfo& f = frames[static_cast<std::size_t>(i)];
        f.left = s.ImageDesc.Left;
        f.top = s.ImageDesc.Top;
        f.width = s.ImageDesc.Width;
        f.height = s.ImageDesc.Height;
        if (!s.RasterBits || f.width <= 0 || f.height <= 0) return fail("GIF frame " + std::to_string(i) + " is empty");
        GraphicsControlBlock gcb{};
        // Without a control block the call does not return GIF_OK and the frame keeps its
        // defaults: 0.1 s, Unspecified, no transparent index.
        if (DGifSavedExtensionToGCB(g, i, &gcb) == GIF_OK) {
            // Browsers show frames of 0 or 1 hundredths for 0.1 s; files rely on that.
            f.delaySeconds = gcb.DelayTime <= 1 ? 0.1f : static_cast<float>(gcb.DelayTime) / 100.0f;
            // The file's field is three bits wide, so 4 to 7 can occur; they have no enumerator
            // and are composited like frames that stay in place.
            f.disposal = (gcb.DisposalMode >= 0 && gcb.DisposalMode <= 3) ? static_cast<Disposal>(gcb.DisposalMode)
                                                                           : Disposal::Unspecified;
            f.transparentIndex = gcb.TransparentColor;
        }
    }

    // Looping extension: "NETSCAPE2.0" followed by a sub-block {1, count low, count high}.
    auto findLoop = [this](const ExtensionBlock* blocks, int count) {
        for (int k = 0; k + 1 < count; ++k) {
            const ExtensionBlock& a = blocks[k];
            const ExtensionBlock& b = blocks[k + 1];
            if (a.Function == APPLICATION_EXT_FUNC_CODE && a.ByteCount == 11 &&
                (std::memcmp(a.Bytes, "NETSCAPE2.0", 11) == 0 || std::memcmp(a.Bytes, "ANIMEXTS1.0", 11) == 0) &&
                b.Function == CONTINUE_EXT_FUNC_CODE && b.ByteCount >= 3 && b.Bytes[0] == 1) {
                // Low byte first: 5 and 1 give 5 + 256 = 261 repeats.
                mLoopCount = b.Bytes[1] | (b.Bytes[2] << 8);
                return;
            }
        }
    };
    // giflib attaches extensions to the image that follows them and keeps trailing ones on the
    // file, so the first frame is searched before the file's own list.
    findLoop(g->SavedImages[0].ExtensionBlocks, g->SavedImages[0].ExtensionBlockCount);
    if (mLoopCount < 0) findLoop(g->ExtensionBlocks, g->ExtensionBlockCount);

    mGif = std::move(handle);
    mFrames = std::move(frames);
    mWidth = w;
    mHeight = h;
    mCanvas.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4u, 0);
    mRendered = -1;
    return true;
}

float GifDecoder::totalDuration() const {
    float t = 0;
    for (const FrameInfo& f : mFrames) t += f.delaySeconds;
    return t;
}

// Clipped to the canvas: left 90 and width 20 on a canvas 100 wide clear columns 90 to 99.
void GifDecoder::ClearRect(const FrameInfo& f) {
    int x0 = std::max(0, f.left), y0 = std::max(0, f.top);
    int x1 = std::min(mWidth, f.left + f.width), y1 = std::min(mHeight, f.top + f.height);
    for (int y = y0; y < y1; ++y)
        std::fill_n(mCanvas.begin() + (static_cast<std::ptrdiff_t>(y) * mWidth + x0) * 4, (x1 - x0) * 4, 0);
}

void GifDecoder::DrawFrame(int index) {
    const SavedImage& s = mGif->gif->SavedImages[index];
    const FrameInfo& f = mFrames[static_cast<std::size_t>(index)];
    // A frame's own colour map replaces the global one completely; they are not merged.
    const ColorMapObject* map = s.ImageDesc.ColorMap ? s.ImageDesc.ColorMap : mGif->gif->SColorMap;
    if (!map || !map->Colors) return;  // nothing to draw with; the frame stays transparent
    int x0 = std::max(0, f.left), y0 = std::max(0, f.top);
    int x1 = std::min(mWidth, f.left + f.width), y1 = std::min(mHeight, f.top + f.height);
    for (int y = y0; y < y1; ++y) {
        // Skips the raster rows and columns cut off by clipping. The raster's stride is the
        // frame's full width, not the clipped one.
        const GifByteType* src = s.RasterBits + static_cast<std::ptrdiff_t>(y - f.top) * f.width + (x0 - f.left);
        std::uint8_t* dst = mCanvas.data() + (static_cast<std::ptrdiff_t>(y) * mWidth + x0) * 4;
        for (int x = x0; x < x1; ++x, ++src, dst += 4) {
            int idx = *src;
            // A skipped pixel keeps what earlier frames left on the canvas. Indices past the map
            // are skipped too, since reading Colors there would run out of bounds.
            if (idx == f.transparentIndex || idx >= map->ColorCount) continue;
            const GifColorType& c = map->Colors[idx];
            dst[0] = c.Red;
            dst[1] = c.Green;
            dst[2] = c.Blue;
            dst[3] = 255;
        }
    }
}

const std::vector<std::uint8_t>& GifDecoder::RenderFrame(int index) {
    if (mFrames.empty()) return mCanvas;
    index = std::clamp(index, 0, frameCount() - 1);
    if (index == mRendered) return mCanvas;
    // Compositing cannot be undone, so going back starts over: from frame 5, asking for 3 redraws
    // 0 to 3, while asking for 7 draws only 6 and 7.
    if (index < mRendered || mRendered < 0) {
        std::fill(mCanvas.begin(), mCanvas.end(), 0);
        mRendered = -1;
    }
    for (int k = mRendered + 1; k <= index; ++k) {
        if (k > 0) {
            const FrameInfo& prev = mFrames[static_cast<std::size_t>(k - 1)];
            if (prev.disposal == Disposal::Background)
                ClearRect(prev);  // cleared to transparent, as browsers do
            else if (prev.disposal == Disposal::Previous && mSaved.size() == mCanvas.size())
                mCanvas = mSaved;
        }
        // The snapshot comes after the previous frame's disposal and before this frame's pixels;
        // taken later, it would contain the very picture that has to be removed.
        if (mFrames[static_cast<std::size_t>(k)].disposal == Disposal::Previous) mSaved = mCanvas;
        DrawFrame(k);
    }
    mRendered = index;
    return mCanvas;
}
