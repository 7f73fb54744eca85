// The object kinds the XML fuzz target reads, shared with the seed writer so its seeds are what the
// serializer itself writes for them: every scalar kind, vectors, colours, lists and nesting.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/XmlSerializer.h"

namespace fuzz {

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

/// Registers Leaf and Tree with the serializer (once; later calls do nothing).
inline void RegisterXmlTypes() {
    static const bool registered = [] {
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
    (void)registered;
}

}  // namespace fuzz
