// giflib EGif sequence into a memory buffer: screen, looping extension, then control block + image per frame.
#include "services/GifEncoder.h"

#include <gif_lib.h>

namespace {

// Encodes indexed frames as a GIF whose bytes giflib appends to the caller's vector through this
// callback. Encode checks the arguments, then writes the screen with its global map, the optional
// loop extension, and a control block followed by an image for each frame. One `ok` flag carries
// the first failure past the remaining writes, so the giflib handle is closed on either outcome.
int WriteToVector(GifFileType* gif, const GifByteType* data, int len) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + len);
    return len;
}

// Rounds the size up to a power of two, as GifMakeMapObject demands, and fills the rest with
// black: 5 colours make 8 entries. Null means an empty or oversized palette or a failed
// allocation; the caller frees the map.
ColorMapObject* MakeMap(const std::vector<std::uint32_t>& palette) {
    if (palette.empty() || palette.size() > 256) return nullptr;
    int n = 2;
    while (n < static_cast<int>(palette.size())) n *= 2;
    ColorMapObject* map = GifMakeMapObject(n, nullptr);
    if (!map) return nullptr;
    for (int i = 0; i < n; ++i) {
        std::uint32_t c = i < static_cast<int>(palette.size()) ? palette[static_cast<std::size_t>(i)] : 0;
        // Each cast keeps only the low byte, so 0xFF8000 becomes 255, 128, 0.
        map->Colors[i] = GifColorType{static_cast<GifByteType>(c >> 16), static_cast<GifByteType>(c >> 8),
                                      static_cast<GifByteType>(c)};
    }
    return map;
}

std::string ErrorText(int code) {
    const char* s = GifErrorString(code);
    return s ? s : "giflib error " + std::to_string(code);
}

}  // namespace

bool GifEncoder::Encode(int width, int height, const std::vector<std::uint32_t>& palette,
                        const std::vector<GifEncodeFrame>& frames, int loopCount, std::vector<std::uint8_t>& out,
                        std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    // GIF stores each side in 16 bits. Argument failures return before `out` is cleared, leaving
    // its old contents alone.
    if (width <= 0 || height <= 0 || width > 65535 || height > 65535) return fail("bad canvas size");
    for (const GifEncodeFrame& f : frames)
        if (f.width <= 0 || f.height <= 0 || f.indices.size() != static_cast<std::size_t>(f.width) * f.height)
            return fail("frame size does not match its indices");
    out.clear();
    int err = 0;
    GifFileType* gif = EGifOpen(&out, &WriteToVector, &err);
    if (!gif) return fail(ErrorText(err));
    // Must precede the screen descriptor, which writes the version into the header.
    EGifSetGifVersion(gif, true);
    ColorMapObject* global = MakeMap(palette);
    // giflib keeps its own copy of the map, so ours can be freed straight afterwards.
    bool ok = global && EGifPutScreenDesc(gif, width, height, 8, 0, global) == GIF_OK;
    GifFreeMapObject(global);
    if (ok && loopCount >= 0) {
        // The count is split low byte first: 300 is written as 44 and 1.
        const GifByteType loop[3] = {1, static_cast<GifByteType>(loopCount & 0xFF),
                                     static_cast<GifByteType>((loopCount >> 8) & 0xFF)};
        ok = EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
             EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_OK && EGifPutExtensionBlock(gif, 3, loop) == GIF_OK &&
             EGifPutExtensionTrailer(gif) == GIF_OK;
    }
    for (const GifEncodeFrame& f : frames) {
        if (!ok) break;
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = f.disposal;
        gcb.UserInputFlag = false;
        gcb.DelayTime = f.delayHundredths;
        gcb.TransparentColor = f.transparentIndex;
        GifByteType ext[4];
        std::size_t n = EGifGCBToExtension(&gcb, ext);
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext) == GIF_OK;
        ColorMapObject* local = f.palette.empty() ? nullptr : MakeMap(f.palette);
        ok = ok && EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, false, local) == GIF_OK;
        GifFreeMapObject(local);
        // EGifPutLine takes a mutable buffer and may mask it, hence the copy. It counts pixels,
        // not rows, so a whole frame can go in one call.
        std::vector<GifPixelType> line(f.indices.begin(), f.indices.end());
        ok = ok && EGifPutLine(gif, line.data(), static_cast<int>(line.size())) == GIF_OK;
    }
    // The code has to be read before EGifCloseFile frees `gif`.
    std::string why = ok ? "" : ErrorText(gif->Error);
    if (EGifCloseFile(gif, &err) != GIF_OK && ok) {
        ok = false;
        why = ErrorText(err);
    }
    return ok ? true : fail(why);
}
