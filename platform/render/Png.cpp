// PNG through libpng's simplified API, which reports errors as return values (no longjmp in our code).
#include "platform/render/Png.h"

#include <cstring>
#include <filesystem>

#include <png.h>

#include "platform/core/Settings.h"

namespace eng {

// Turns PNG bytes into RGBA pictures and back, with libpng keeping its state in a png_image on the
// stack. Loading reads the whole file into memory and hands it to DecodePng; saving runs EncodePng
// first and touches the disk only once the bytes are complete. Both directions pass libpng a
// negative row stride, so rows are flipped on the way in and again on the way out. Failures return
// false and, when the caller passed an error string, fill it with the reason.
bool DecodePng(const std::uint8_t* data, std::size_t size, PixelImage& out, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    // Eight bytes is the length of the PNG signature, so anything shorter cannot be a PNG.
    if (!data || size < 8) return fail("truncated PNG data");
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, data, size)) return fail(std::string("not a PNG picture: ") + img.message);
    // The side limit also bounds memory: 16384 x 16384 x 4 bytes is 1 GiB at most.
    if (img.width == 0 || img.height == 0 || img.width > kMaxPngSide || img.height > kMaxPngSide) {
        png_image_free(&img);
        return fail("PNG with an unsupported size");
    }
    img.format = PNG_FORMAT_RGBA;
    const int w = static_cast<int>(img.width), h = static_cast<int>(img.height);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h * 4);
    // A negative stride stores the last row first: bottom-up, as our pictures are.
    const png_int_32 stride = -static_cast<png_int_32>(PNG_IMAGE_ROW_STRIDE(img));
    if (!png_image_finish_read(&img, nullptr, pixels.data(), stride, nullptr)) {
        std::string why = img.message;
        png_image_free(&img);
        return fail("corrupt PNG picture: " + why);
    }
    // First write to `out`; the failures above return before it.
    out.SetPixels(w, h, pixels.data(), pixels.size());
    return true;
}

bool LoadPng(const std::string& file, PixelImage& out, std::string* error) {
    std::string bytes;
    if (!ReadFile(file, bytes)) {
        if (error) *error = "cannot be opened";
        return false;
    }
    return DecodePng(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), out, error);
}

bool EncodePng(int width, int height, const std::uint8_t* rgba, std::vector<std::uint8_t>& out, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (width <= 0 || height <= 0 || !rgba) return fail("empty picture");
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    img.width = static_cast<png_uint_32>(width);
    img.height = static_cast<png_uint_32>(height);
    img.format = PNG_FORMAT_RGBA;
    const png_int_32 stride = -static_cast<png_int_32>(PNG_IMAGE_ROW_STRIDE(img));
    png_alloc_size_t size = 0;
    // With no buffer given, libpng only works out the encoded size; the second call below does the
    // writing.
    if (!png_image_write_get_memory_size(img, size, 0, rgba, stride, nullptr))
        return fail(std::string("PNG encoding failed: ") + img.message);
    out.resize(size);
    if (!png_image_write_to_memory(&img, out.data(), &size, 0, rgba, stride, nullptr))
        return fail(std::string("PNG encoding failed: ") + img.message);
    // `size` now holds the bytes actually written, so any surplus is cut off.
    out.resize(size);
    return true;
}

bool SavePng(const std::string& file, int width, int height, const std::uint8_t* rgba, std::string* error) {
    std::vector<std::uint8_t> bytes;
    if (!EncodePng(width, height, rgba, bytes, error)) return false;
    std::filesystem::path p(file);
    if (p.has_parent_path()) {
        // The error_code form does not throw; the result of the write below decides what the
        // caller sees.
        std::error_code ec;
        std::filesystem::create_directories(p.parent_path(), ec);
    }
    return WriteFileAtomic(file, std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()), error);
}

bool SavePng(const std::string& file, const PixelImage& image, std::string* error) {
    return SavePng(file, image.width(), image.height(), image.pixels().data(), error);
}

}  // namespace eng
