// JSON text: the direct reader gives the library's value to the number type and the bit, or leaves the text
// to the library, whose value or error then comes out unchanged.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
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
        {"[\"a string longer than sixteen bytes\", \"sixteen bytes ..\", \"with a \\\"quote\\\" and \\\\ past 16\"]", true},
        {"{\"k\":                                  \n                 [true]}                ", true},
        {"[\"seventeen bytes, then caf\xc3\xa9\"]", false},                             // bytes above 127 after a long run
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

// Reals the reader converts itself (short significands, small exponents) and those it hands on must all be
// the library's, to the bit: fixed hard cases and a seeded spread of digit counts and exponents.
TEST(JsonText, RealsRoundAsTheLibrarysDo) {
    std::vector<std::string> reals = {
        "0.1", "0.3", "2.675", "4.35", "-2.5E-3", "1e22", "1e23", "5e-22", "5e-23", "0.000001", "1.0000000000000002",
        "9007199254740992.0", "9007199254740993.0", "123456789012345678e-10", "0.30000000000000004", "1.5e+3",
        "-0.0", "0e5", "7.0e-0", "3.4028234663852886e38", "1.17549435e-38", "100000000000000000000000.0",
    };
    std::mt19937_64 rng(20261225);
    for (int i = 0; i < 4000; ++i) {
        const int intDigits = 1 + static_cast<int>(rng() % 10), fracDigits = static_cast<int>(rng() % 12);
        std::string r = rng() % 4 == 0 ? "-" : "";
        for (int d = 0; d < intDigits; ++d) r += static_cast<char>('0' + (d == 0 && intDigits > 1 ? 1 + rng() % 9 : rng() % 10));
        if (fracDigits > 0) {
            r += '.';
            for (int d = 0; d < fracDigits; ++d) r += static_cast<char>('0' + rng() % 10);
        }
        if (rng() % 3 == 0) r += "e" + std::to_string(static_cast<int>(rng() % 61) - 30);
        reals.push_back(r);
    }
    std::string text = "[";
    for (const auto& r : reals) text += r + ",";
    text.back() = ']';
    json direct;
    ASSERT_TRUE(eng::ParseJsonDirect(text, direct));
    const json reference = json::parse(text);
    ASSERT_EQ(direct.size(), reals.size());
    for (std::size_t i = 0; i < reals.size(); ++i) {
        SCOPED_TRACE(reals[i]);
        EXPECT_TRUE(Same(direct[i], reference[i]));
    }
}

TEST(JsonText, MalformedTextGetsTheLibrarysError) {
    const char* cases[] = {
        "", "   ", "{", "[1,]", "{\"a\" 1}", "{\"a\": 1,}", "[01]", "[1.]", "[.5]", "[1e]", "[-]", "[+1]", "tru",
        "nul", "[true false]", "{} {}", "\"open", "[\"tab\there\"]", "[\"bad \\x escape\"]", "[1e999]", "{1: 2}",
        "[nan]", "[\"caf\xc3\"]", "\xef\xbb{}", "// comment\n{}", "[\"a long string with a tab\there\"]",
        "[\"a long string that never ends ...", "[1]                 x",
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
