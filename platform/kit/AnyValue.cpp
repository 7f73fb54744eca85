// Text and JSON forms of analytics values.
#include "platform/kit/AnyValue.h"

#include <charconv>
#include <cstdlib>

namespace eng {

namespace {
// Values are converted by visiting the variant they hold, with one overload per alternative, so a
// new alternative needs a case in both visitors. Reals become text through the shortest digits
// that read back as the same value. ParamMap keeps its entries in a plain vector, searches it from
// the front, and builds its JSON object from the conversions of its values.
template <typename F>
std::string Shortest(F v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}
}  // namespace

std::string AnyValue::ToText() const {
    struct Visitor {
        std::string operator()(std::monostate) const { return {}; }
        std::string operator()(bool b) const { return b ? "True" : "False"; }
        std::string operator()(std::int64_t i) const { return std::to_string(i); }
        std::string operator()(float f) const { return Shortest(f); }
        std::string operator()(double d) const { return Shortest(d); }
        std::string operator()(const std::string& s) const { return s; }
    };
    return std::visit(Visitor{}, mValue);
}

nlohmann::ordered_json AnyValue::ToJson() const {
    struct Visitor {
        nlohmann::ordered_json operator()(std::monostate) const { return nullptr; }
        nlohmann::ordered_json operator()(bool b) const { return b; }
        nlohmann::ordered_json operator()(std::int64_t i) const { return i; }
        // Goes through the shortest text so that 0.1f is written as 0.1; widening it directly
        // would give 0.10000000149011612.
        nlohmann::ordered_json operator()(float f) const { return std::strtod(Shortest(f).c_str(), nullptr); }
        nlohmann::ordered_json operator()(double d) const { return d; }
        nlohmann::ordered_json operator()(const std::string& s) const { return s; }
    };
    return std::visit(Visitor{}, mValue);
}

void ParamMap::Set(const std::string& key, AnyValue value) {
    for (auto& e : mEntries)
        if (e.first == key) {
            e.second = std::move(value);
            return;
        }
    mEntries.emplace_back(key, std::move(value));
}

// The pointer refers into the vector, so a later Set that adds a key may leave it dangling.
const AnyValue* ParamMap::Find(const std::string& key) const {
    for (const auto& e : mEntries)
        if (e.first == key) return &e.second;
    return nullptr;
}

nlohmann::ordered_json ParamMap::ToJson() const {
    // Starts as an object so that an empty map gives {} and not null.
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    for (const auto& [k, v] : mEntries) j[k] = v.ToJson();
    return j;
}

}  // namespace eng
