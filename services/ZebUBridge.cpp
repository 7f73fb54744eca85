// Calls to com.zebgame.UBridge shared by the phone builds.
#include "services/ZebUBridge.h"

#include <array>
#include <utility>

#include "platform/core/Log.h"
#include "platform/core/Settings.h"

using namespace eng;

// Reaches Java classes by dotted name through the process's native bridge, and converts values
// around those calls: a parameter map into one string, channel text into an enum value, a stored
// integer into a flag. Lookup fills both members, and the header's typed calls use mBridge without
// checking it, so Lookup has to run before them. The three conversions are static and need no
// look-up.
NativeClass ZebUBridge::Lookup() {
    mBridge = NativeBridge::Current();
    mUBridge = LookupOther(kUBridgeClass);
    return mUBridge;
}

NativeClass ZebUBridge::LookupOther(const std::string& dottedName) {
    if (!mBridge) mBridge = NativeBridge::Current();
    try {
        return mBridge->FindClass(dottedName);
    } catch (const NativeCallError& e) {
        Log::Error(std::string("ZebApplication: ") + e.what());
        return NativeClass{dottedName, nullptr};
    }
}

std::optional<std::string> ZebUBridge::PackParameters(const ParamMap* parameters) {
    if (!parameters) return std::nullopt;
    std::string text;
    for (const auto& [key, value] : *parameters) {
        text += key;
        text += ',';
        text += value.ToText();
        text += ',';
    }
    // Each entry ends in a comma, so a=1 and b=2 have grown to "a,1,b,2," and become "a,1,b,2"
    // here. The test matters for an empty map, since pop_back on an empty string is undefined.
    if (!text.empty()) text.pop_back();
    return text;
}

ZebApplication::Channel ZebUBridge::ParseChannel(const std::optional<std::string>& text) {
    using C = ZebApplication::Channel;
    static const std::array<std::pair<const char*, C>, 8> kNames{{{"ios_appstore", C::ios_appstore},
                                                                  {"android_googleplay", C::android_googleplay},
                                                                  {"oppo", C::oppo},
                                                                  {"vivo", C::vivo},
                                                                  {"m4399", C::m4399},
                                                                  {"quornvale", C::quornvale},
                                                                  {"oppo_mini", C::oppo_mini},
                                                                  {"unknown", C::unknown}}};
    if (!text) return C::unknown;
    for (const auto& [name, value] : kNames) {
        const std::string n = name;
        // Equal length keeps the index into the text in range below, and stops "oppo" from
        // matching "oppo_mini".
        if (n.size() != text->size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < n.size() && same; ++i) {
            char c = (*text)[i];
            // Only the incoming text is folded, so names in the table have to stay lower case.
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            same = c == n[i];
        }
        if (same) return value;
    }
    return C::unknown;
}

bool ZebUBridge::VibrateOn() { return StoredSettings::GetInt(ZebApplication::kVibrateKey, 1) != 0; }
