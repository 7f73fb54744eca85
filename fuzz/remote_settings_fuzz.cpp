// libFuzzer target: arbitrary bytes as the remote settings file, read through every typed getter.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "FuzzSupport.h"
#include "platform/kit/RemoteSettings.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::Quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::WriteWhole(eng::RemoteSettings::FilePath(), data, size);
    eng::RemoteSettings::Reload();
    // Ask for every key the file names, in every kind (the keys come from the same text).
    auto j = nlohmann::json::parse(std::string(reinterpret_cast<const char*>(data), size), nullptr, false);
    if (j.is_object()) {
        int n = 0;
        for (auto& [k, v] : j.items()) {
            if (++n > 64) break;
            if (!eng::RemoteSettings::HasKey(k)) __builtin_trap();
            (void)eng::RemoteSettings::GetBool(k, false);
            (void)eng::RemoteSettings::GetInt(k, 7);
            (void)eng::RemoteSettings::GetFloat(k, 0.5f);
            (void)eng::RemoteSettings::GetString(k, "x");
        }
    }
    (void)eng::RemoteSettings::GetInt("missing", 3);
    return 0;
}
