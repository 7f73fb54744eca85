// libFuzzer target: arbitrary bytes through the XML object reader, and every object it accepts written and
// read back to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "XmlFuzzTypes.h"
#include "platform/core/Log.h"
#include "toolkit/XmlSerializer.h"

namespace {

using fuzz::Leaf;
using fuzz::Tree;

template <typename T>
void RoundTrip(const std::string& text) {
    std::string error;
    auto obj = XmlSerializer::Deserialize<T>(text, &error);
    if (!obj) {
        if (error.empty()) std::abort();  // a refusal always says why
        return;
    }
    std::string once, twice;
    if (!XmlSerializer::Serialize(*obj, once)) std::abort();
    auto again = XmlSerializer::Deserialize<T>(once, &error);
    if (!again) std::abort();  // what we write we must read
    if (!XmlSerializer::Serialize(*again, twice) || once != twice) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    eng::Log::SetConsoleEnabled(false);
    fuzz::RegisterXmlTypes();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    RoundTrip<Tree>(text);
    RoundTrip<Leaf>(text);
    return 0;
}
