// JSON text: the direct reader gives the library's value to the number type and the bit, or leaves the text
// to the library, whose value or error then comes out unchanged.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/core/Serialization.h"

using nlohmann::json;

namespace {

// Equal kinds all the way down, floats to the bit: `==` alone takes 1, 1u and 1.0 for the same.
::testing::AssertionResult Same(const json& a, const json& b, const std::string& at = "$") {
    if (a.type() != b.type())
        return ::testing::AssertionFailure() << at << ": " << a.type_name() << " against " << b.type_name()
                                             << " (" << a.dump() << " / " << b.dump() << ")";
    if (a.is_number_float()) {
        const double x = a.get<double>(), y = b.get<double>();
        if (std::memcmp(&x, &y, sizeof x) != 0)
            return ::testing::AssertionFailure() << at << ": " << a.dump() << " against " << b.dump();
    } else if (a.is_object()) {
        if (a.size() != b.size()) return ::testing::AssertionFailure() << at << ": keys differ";
        for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
            if (ia.key() != ib.key()) return ::testing::AssertionFailure() << at << ": key " << ia.key() << " / " << ib.key();
            if (auto r = Same(*ia, *ib, at + "." + ia.key()); !r) return r;
        }
    } else if (a.is_array()) {
        if (a.size() != b.size()) return ::testing::AssertionFailure() << at << ": lengths differ";
        for (std::size_t i = 0; i < a.size(); ++i)
            if (auto r = Same(a[i], b[i], at + "[" + std::to_string(i) + "]"); !r) return r;
    } else if (a != b) {
        return ::testing::AssertionFailure() << at << ": " << a.dump() << " against " << b.dump();
    }
    return ::testing::AssertionSuccess();
}

std::string ErrorOf(const std::string& text, bool direct) {
    try {
        json value = direct ? eng::ParseJson(text) : json::parse(text);
        (void)value;
    } catch (const json::exception& e) {
        return e.what();
    }
    return "";
}

}  // namespace

TEST(JsonText, ValuesAreTheLibrarysToTheKindAndBit) {
    struct Case { std::string text; bool direct; };
    const Case cases[] = {
        {R"({"name": "Table0", "active": true, "tag": null, "n": [1, -2, 0, -0, 3.5, -0.0, 1e3, 2E-2, 0.1]})", true},
        {R"([18446744073709551615, -9223372036854775808, 999999999999999999, -999999999999999999])", false},
        {R"({"a": 1, "a": {"b": [2]}, "c": {}, "d": [], "a": "last"})", true},       // a repeated key keeps its last
        {" \t\r\n[ {\"x\" : [ [ ] , { } ] } ]\n ", true},
        {"        [1,                2]        ", true},                             // runs of eight spaces, to the end
        {"{\"k\":\n          \t  1}\n\n", true},
        {R"(["quote \" slash \\ \/ \b\f\n\r\t", ""])", true},
        {R"(["\u00e9 and \ud83d\ude00"])", false},                                    // escapes beyond the plain ones
        {"[\"caf\xc3\xa9\"]", false},                                                  // bytes above 127
        {"\xef\xbb\xbf{\"bom\": 1}", false},
        {R"([1.7976931348623157e308, 4.9e-324, 2.2250738585072014e-308, 0.30000000000000004, 123456789.123456789])", true},
        {R"([1e-400])", false},                                                        // underflows: the library's strtod
        {"7", true}, {"\"s\"", true}, {"false", true}, {"null", true},
        {std::string(300, '[') + std::string(300, ']'), false},             // deeper than the direct reader goes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const json reference = json::parse(c.text);
        json direct;
        EXPECT_EQ(eng::ParseJsonDirect(c.text, direct), c.direct);
        if (c.direct) {
            EXPECT_TRUE(Same(direct, reference));
        }
        EXPECT_TRUE(Same(eng::ParseJson(c.text), reference));
    }
}

TEST(JsonText, MalformedTextGetsTheLibrarysError) {
    const char* cases[] = {
        "", "   ", "{", "[1,]", "{\"a\" 1}", "{\"a\": 1,}", "[01]", "[1.]", "[.5]", "[1e]", "[-]", "[+1]", "tru",
        "nul", "[true false]", "{} {}", "\"open", "[\"tab\there\"]", "[\"bad \\x escape\"]", "[1e999]", "{1: 2}",
        "[nan]", "[\"caf\xc3\"]", "\xef\xbb{}", "// comment\n{}",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        json out;
        EXPECT_FALSE(eng::ParseJsonDirect(text, out));
        const std::string error = ErrorOf(text, false);
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(ErrorOf(text, true), error);
    }
}

// Every scene and template the game ships is read directly, to the same value.
TEST(JsonText, TheGamesFilesReadDirectlyToTheSameValue) {
    int files = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator("assets")) {
        if (!e.is_regular_file() || e.path().extension() != ".json") continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        const std::string text = ss.str();
        SCOPED_TRACE(e.path().string());
        json direct;
        ASSERT_TRUE(eng::ParseJsonDirect(text, direct));
        EXPECT_TRUE(Same(direct, json::parse(text)));
        ++files;
    }
    EXPECT_GT(files, 50);
}
