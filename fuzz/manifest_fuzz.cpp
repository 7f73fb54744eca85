// libFuzzer target: the cross-promotion manifest reader, with the guarantees its callers rely on.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "services/ZebMoreGameData.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    ZebMoreGameData manifest;
    std::string error;
    std::vector<std::string> warnings;
    if (!ZebMoreGameData::Parse(text, manifest, &error, &warnings)) {
        if (error.empty()) __builtin_trap();  // a refusal always says why
        return 0;
    }
    // Every entry that was kept is safe to join to the cache folder and to request.
    for (const MoreGameInfo& e : manifest.info) {
        if (!ZebMoreGameData::IsPlainFileName(e.gifFileName)) __builtin_trap();
        if (!ZebMoreGameData::IsWebAddress(e.gif)) __builtin_trap();
        if (e.priority < 0) __builtin_trap();
        // A kept digest can match what CryptUtils::Md5 gives (32 upper-case hexadecimal digits).
        if (e.gifHash.size() != 32) __builtin_trap();
        for (char c : e.gifHash)
            if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) __builtin_trap();
        if (e.gifFileName.find('/') != std::string::npos || e.gifFileName.find("..") != std::string::npos)
            __builtin_trap();
    }
    return 0;
}
