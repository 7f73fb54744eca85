// libFuzzer target: arbitrary bytes as the events log; reading keeps every whole line and skips the rest,
// and a new event appended after a torn last line is still read back.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "platform/kit/PublisherKit.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::Quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string file = eng::PublisherKit::EventFilePath();
    fuzz::WriteWhole(file, data, size);
    const auto before = eng::PublisherKit::ReadEvents();
    eng::PublisherKit::AnalyticsCustom("FuzzProbe");
    const auto after = eng::PublisherKit::ReadEvents();
    if (after.empty()) __builtin_trap();
    const auto& last = after.back();
    if (!last.is_object() || !last.contains("event") || last["event"] != "AnalyticsCustom" || last["name"] != "FuzzProbe")
        __builtin_trap();
    if (after.size() < before.size()) __builtin_trap();
    return 0;
}
