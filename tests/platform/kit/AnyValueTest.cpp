// Tests of analytics values' text and JSON forms and of the insertion-ordered parameter map.
#include <gtest/gtest.h>

#include "platform/kit/AnyValue.h"

using eng::AnyValue;
using eng::ParamMap;

namespace {

// Checks how a value turns into text and JSON, and how the parameter map that holds such values
// orders its keys. An empty value is an empty string as text but null as JSON.
TEST(AnyValue, TextForms) {
    const std::vector<std::pair<AnyValue, std::string>> cases = {
        {AnyValue(), ""},
        {AnyValue(true), "True"},
        {AnyValue(false), "False"},
        {AnyValue(0), "0"},
        {AnyValue(-12), "-12"},
        {AnyValue(static_cast<std::int64_t>(9000000000LL)), "9000000000"},
        {AnyValue(0.1f), "0.1"},
        {AnyValue(2.5), "2.5"},
        {AnyValue("a,b"), "a,b"},
        {AnyValue(std::string("通用")), "通用"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(value.ToText(), text);
}

TEST(AnyValue, JsonForms) {
    EXPECT_TRUE(AnyValue().ToJson().is_null());
    EXPECT_EQ(AnyValue(true).ToJson(), true);
    EXPECT_EQ(AnyValue(3).ToJson(), 3);
    // Widening 0.1f straight to double gives about 0.10000000149, which would fail this exact
    // comparison.
    EXPECT_EQ(AnyValue(0.1f).ToJson().get<double>(), 0.1) << "a float keeps its short decimal form";
    EXPECT_EQ(AnyValue("x").ToJson(), "x");
}

TEST(ParamMap, KeepsInsertionOrderAndReplacesInPlace) {
    ParamMap m{{"z", 1}, {"a", true}, {"m", "x"}};
    // Replacing a value leaves its key in second place, while the new key "b" goes to the end.
    m.Set("a", false);
    m.Set("b", 2);
    std::vector<std::string> keys;
    for (const auto& [k, v] : m) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"z", "a", "m", "b"}));
    ASSERT_NE(m.Find("a"), nullptr);
    EXPECT_EQ(*m.Find("a"), AnyValue(false));
    EXPECT_EQ(m.Find("nope"), nullptr);
    EXPECT_EQ(m.ToJson().dump(), R"({"z":1,"a":false,"m":"x","b":2})");
}

}  // namespace
