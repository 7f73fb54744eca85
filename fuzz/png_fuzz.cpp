// libFuzzer target: arbitrary bytes as a PNG picture, through the header reader the atlases use and the
// full decoder; both agree on the size of a picture that decodes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "platform/render/Png.h"
#include "platform/ui/Sprite.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::Quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string file = fuzz::ScratchDir() + "/picture.png";
    fuzz::WriteWhole(file, data, size);
    int w = -1, h = -1;
    std::string why;
    const bool header = eng::ReadPngSize(file, w, h, &why);
    if (header && (w <= 0 || h <= 0)) __builtin_trap();
    if (!header && why.empty()) __builtin_trap();
    eng::PixelImage image;
    std::string error;
    if (eng::DecodePng(data, size, image, &error)) {
        if (image.width() <= 0 || image.height() <= 0 || image.width() > eng::kMaxPngSide) __builtin_trap();
        if (!header || image.width() != w || image.height() != h) __builtin_trap();
    } else if (error.empty()) {
        __builtin_trap();
    }
    return 0;
}
