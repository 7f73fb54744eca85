// libFuzzer target: arbitrary bytes as a sprite atlas description over fixed 256x128 pictures (its own, and
// the game atlas's texture path); every sprite kept lies inside the picture.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "platform/render/Png.h"
#include "platform/ui/Sprite.h"

namespace {
const std::string& Assets() {
    static const std::string dir = fuzz::ScratchDir() + "/assets";
    return dir;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::Quiet();
    eng::Paths::SetAssetsDir(Assets());
    std::vector<std::uint8_t> rgba(256 * 128 * 4, 200);
    eng::SavePng(Assets() + "/Resources/UI/Fuzz.png", 256, 128, rgba.data());
    eng::SavePng(Assets() + "/Resources/Atlas/Game.png", 256, 128, rgba.data());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::WriteWhole(Assets() + "/Resources/UI/Fuzz.atlas.json", data, size);
    auto atlas = eng::SpriteAtlas::Load("UI/Fuzz");
    if (!atlas) return 0;
    for (const std::string& name : atlas->Names()) {
        auto s = atlas->GetSprite(name);
        if (!s) __builtin_trap();
        if (s->rect.x < 0 || s->rect.y < 0 || !(s->rect.width > 0) || !(s->rect.height > 0) ||
            s->rect.x + s->rect.width > s->textureWidth || s->rect.y + s->rect.height > s->textureHeight)
            __builtin_trap();
    }
    return 0;
}
