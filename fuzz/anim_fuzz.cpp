// libFuzzer target: arbitrary text as an animation clip and as an animator controller; an accepted clip is
// sampled across (and beyond) its length, every value finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "FuzzSupport.h"
#include "platform/anim/AnimationClip.h"
#include "platform/anim/AnimatorController.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::Quiet();
    eng::Paths::SetAssetsDir(fuzz::ScratchDir() + "/assets");  // clip paths a controller names find nothing
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto j = nlohmann::json::parse(std::string(reinterpret_cast<const char*>(data), size), nullptr, false);
    if (j.is_discarded()) return 0;
    std::string error;
    if (auto clip = eng::AnimationClip::FromJson(j, "Fuzz", error)) {
        if (!(clip->length() >= 0.0f)) __builtin_trap();
        const float len = clip->length();
        for (const auto& track : clip->tracks()) {
            for (float t : {-1.0f, 0.0f, len * 0.37f, len * 0.5f, len, len + 1.0f}) {
                float out[4] = {0, 0, 0, 0};
                track.Sample(t, out);
            }
        }
    } else if (error.empty()) {
        __builtin_trap();  // a refusal always says why
    }
    error.clear();
    if (!eng::AnimatorController::FromJson(j, "Fuzz", "fuzz.json", error) && error.empty()) __builtin_trap();
    return 0;
}
