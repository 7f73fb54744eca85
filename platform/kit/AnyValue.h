// Values "of any kind" for analytics parameters, and the insertion-ordered parameter map.
#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace eng {

/// Nothing, a boolean, an integer, a real number or a text.
class AnyValue {
public:
    AnyValue() = default;  ///< nothing
    AnyValue(bool v) : mValue(v) {}
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    AnyValue(T v) : mValue(static_cast<std::int64_t>(v)) {}
    AnyValue(float v) : mValue(v) {}
    AnyValue(double v) : mValue(v) {}
    AnyValue(const char* v) : mValue(std::string(v ? v : "")) {}
    AnyValue(std::string v) : mValue(std::move(v)) {}

    bool IsNull() const { return std::holds_alternative<std::monostate>(mValue); }
    bool IsBool() const { return std::holds_alternative<bool>(mValue); }
    bool IsInt() const { return std::holds_alternative<std::int64_t>(mValue); }
    bool IsString() const { return std::holds_alternative<std::string>(mValue); }
    bool AsBool() const { return std::get<bool>(mValue); }
    std::int64_t AsInt() const { return std::get<std::int64_t>(mValue); }
    const std::string& AsString() const { return std::get<std::string>(mValue); }

    /// The value's text form: strings as they are, integers in plain decimal, booleans "True"/"False",
    /// reals in their shortest round-trip form, nothing as "".
    std::string ToText() const;
    /// As JSON: null, true/false, number or string.
    nlohmann::ordered_json ToJson() const;

    bool operator==(const AnyValue&) const = default;

private:
    std::variant<std::monostate, bool, std::int64_t, float, double, std::string> mValue;
};

/// A map from string keys to values that keeps insertion order (iteration order is part of what the
/// native side receives). Setting an existing key replaces its value in place.
class ParamMap {
public:
    using Entry = std::pair<std::string, AnyValue>;

    ParamMap() = default;
    ParamMap(std::initializer_list<Entry> entries) {
        for (const auto& e : entries) Set(e.first, e.second);
    }

    void Set(const std::string& key, AnyValue value);
    /// nullptr when absent.
    const AnyValue* Find(const std::string& key) const;
    bool Contains(const std::string& key) const { return Find(key) != nullptr; }
    std::size_t size() const { return mEntries.size(); }
    bool empty() const { return mEntries.empty(); }
    auto begin() const { return mEntries.begin(); }
    auto end() const { return mEntries.end(); }
    /// A JSON object with the entries in order.
    nlohmann::ordered_json ToJson() const;

    bool operator==(const ParamMap&) const = default;

private:
    std::vector<Entry> mEntries;
};

}  // namespace eng
