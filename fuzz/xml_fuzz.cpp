// libFuzzer target: arbitrary bytes through the XML object reader, and every object it accepts written and
// read back to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/core/Log.h"
#include "toolkit/XmlSerializer.h"

namespace {

struct Leaf {
    std::string name;
    float weight = 0;
    std::vector<std::int64_t> ids;
};

struct Tree {
    int level = 0;
    std::uint8_t flags = 0;
    bool open = false;
    double ratio = 0;
    eng::Vector3 at{};
    eng::Color tint{};
    std::vector<std::string> tags;
    std::vector<Leaf> leaves;
    std::vector<Tree> children;
};

const bool kRegistered = [] {
    XmlSerializer::Register<Leaf>("Leaf", [](auto& f) {
        f.Field("name", &Leaf::name).Field("weight", &Leaf::weight).Field("ids", &Leaf::ids);
    });
    XmlSerializer::Register<Tree>("Tree", [](auto& f) {
        f.Field("level", &Tree::level)
            .Field("flags", &Tree::flags)
            .Field("open", &Tree::open)
            .Field("ratio", &Tree::ratio)
            .Field("at", &Tree::at)
            .Field("tint", &Tree::tint)
            .Field("tags", &Tree::tags)
            .Field("leaves", &Tree::leaves)
            .Field("children", &Tree::children);
    });
    return true;
}();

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
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    RoundTrip<Tree>(text);
    RoundTrip<Leaf>(text);
    return 0;
}
