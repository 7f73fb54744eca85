// libFuzzer target: arbitrary text restored into the preference store; a refused text leaves the store as it
// was, an accepted one reads through every getter and survives its own round trip.
#include <cstddef>
#include <cstdint>
#include <string>

#include "services/ZebPlayerPrefs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    ZebPlayerPrefs::Clear();
    ZebPlayerPrefs::SetInt("kept", 5);
    try {
        ZebPlayerPrefs::Serialize(text);
    } catch (const ZebPlayerPrefsFormatError&) {
        if (ZebPlayerPrefs::GetInt("kept", 0) != 5) __builtin_trap();  // the store is unchanged
        return 0;
    } catch (const nlohmann::json::exception&) {
        if (ZebPlayerPrefs::GetInt("kept", 0) != 5) __builtin_trap();
        return 0;
    }
    const nlohmann::json root = *ZebPlayerPrefs::JsonRoot();
    int n = 0;
    for (auto& [k, v] : root.items()) {
        if (++n > 64) break;
        (void)ZebPlayerPrefs::GetInt(k, 1);
        (void)ZebPlayerPrefs::GetFloat(k, 1.0f);
        (void)ZebPlayerPrefs::GetString(k, "x");
        if (!ZebPlayerPrefs::HasKey(k)) __builtin_trap();
    }
    const std::string once = ZebPlayerPrefs::ToJson();
    ZebPlayerPrefs::Serialize(once);  // what the store writes it must read
    if (ZebPlayerPrefs::ToJson() != once) __builtin_trap();
    return 0;
}
