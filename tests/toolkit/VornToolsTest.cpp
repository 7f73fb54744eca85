// Random picks, "|||" choices, time since 1970, labels, formatting, scientific counts and JSON reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "ToolkitTestSupport.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "toolkit/VornTools.h"

namespace {

using S = std::vector<std::string>;

class VornToolsTest : public test::WorldTest {};

TEST_F(VornToolsTest, ShuffledCopyAlwaysEndsWithTheFirstElement) {
    const S abc{"a", "b", "c"};
    std::set<S> orders;
    for (int i = 0; i < 50; ++i) {
        S r = VornTools::GetRandomList(abc);
        ASSERT_EQ(r.size(), 3u);
        EXPECT_EQ(r.back(), "a");
        // Sorting a copy back to the input proves that the result is a reordering, with no element
        // lost or repeated.
        S sorted = r;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, abc);
        orders.insert(r);
    }
    // With "a" fixed at the end only b and c can swap. If both orders are equally likely, 50 draws
    // miss one of them with a chance of about 2 in 2 to the power 50.
    EXPECT_EQ(orders.size(), 2u);  // b,c,a and c,b,a
    EXPECT_TRUE(VornTools::GetRandomList(S{}).empty());
}

TEST_F(VornToolsTest, CountedPicksAreDistinctElements) {
    const S list{"a", "b", "c", "d"};
    S two = VornTools::GetRandomList(list, 2);
    ASSERT_EQ(two.size(), 2u);
    // The list holds no equal values, so two different values prove that two different elements
    // were picked.
    EXPECT_NE(two[0], two[1]);
    for (auto& v : two) EXPECT_NE(std::find(list.begin(), list.end(), v), list.end());
    // Asking for as many as there are is still allowed and returns the whole list in some order,
    // hence the sort before comparing. One more than that throws, and zero gives an empty list.
    S all = VornTools::GetRandomList(list, 4);
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, list);
    EXPECT_TRUE(VornTools::GetRandomList(list, 0).empty());
    EXPECT_THROW(VornTools::GetRandomList(list, 5), std::invalid_argument);
}

TEST_F(VornToolsTest, GetRandomPicksAnElementAndRefusesNothing) {
    std::set<int> seen;
    // With even picks, the chance that 100 draws miss one of three values is below 1 in 10 to the
    // power 17, so the full set can be expected.
    for (int i = 0; i < 100; ++i) seen.insert(VornTools::GetRandom(std::vector<int>{4, 5, 6}));
    EXPECT_EQ(seen, (std::set<int>{4, 5, 6}));
    EXPECT_THROW(VornTools::GetRandom(std::vector<int>{}), std::invalid_argument);
}

// The pieces are a set, so repeated pieces count once and the order of drawing does not matter.
struct ChoiceCase { const char* text; std::set<std::string> pieces; };
class RandomStringCases : public VornToolsTest, public ::testing::WithParamInterface<ChoiceCase> {};
TEST_P(RandomStringCases, YieldsEveryPieceAndNothingElse) {
    std::set<std::string> seen;
    // Many draws are collected so that equality works both ways: each piece turns up, and nothing
    // outside the list does.
    for (int i = 0; i < 200; ++i) seen.insert(VornTools::GetRandomString(GetParam().text));
    EXPECT_EQ(seen, GetParam().pieces);
}
// Six bars are two separators with an empty piece between them, so "" is a valid pick. Two bars
// are ordinary text. A lone separator yields two empty pieces, which the set shows as one.
INSTANTIATE_TEST_SUITE_P(Cases, RandomStringCases, ::testing::Values(
    ChoiceCase{"a|||b|||c", {"a", "b", "c"}}, ChoiceCase{"whole text", {"whole text"}},
    ChoiceCase{"a||||||b", {"a", "", "b"}}, ChoiceCase{"", {""}}, ChoiceCase{"x||y", {"x||y"}},
    ChoiceCase{"|||", {""}}));

// Sets TZ for one test and puts it back.
class ZoneTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        // An unset variable and an empty one are different states, so the flag is needed besides
        // the saved text.
        hadTz = tz != nullptr;
        // The text is copied because the pointer from getenv may no longer be valid once setenv
        // has changed the variable.
        if (tz) oldTz = tz;
    }
    void TearDown() override {
        if (hadTz) setenv("TZ", oldTz.c_str(), 1);
        else unsetenv("TZ");
        // Changing the variable alone is not enough: tzset makes the C library read it again, so
        // that later tests get the old zone back.
        tzset();
    }
    void Zone(const char* tz) {
        setenv("TZ", tz, 1);
        tzset();
    }
    bool hadTz = false;
    std::string oldTz;
};

TEST_F(ZoneTest, TimeSince1970KeepsTheLocalOffset) {
    Zone("UTC");
    double utc = static_cast<double>(std::time(nullptr));
    // The two clock reads are not simultaneous, so a few seconds of difference are accepted.
    EXPECT_NEAR(VornTools::GetCurrentTime(), utc, 5.0);
    Zone("XXX-8");  // eight hours east of UTC
    utc = static_cast<double>(std::time(nullptr));
    // In a TZ string the sign is reversed: -8 means local time is ahead of UTC. The result must
    // therefore exceed the UTC count by 28800 seconds.
    EXPECT_NEAR(VornTools::GetCurrentTime() - utc, 8 * 3600.0, 5.0);
    const double s = VornTools::GetCurrentTime();
    EXPECT_NEAR(VornTools::GetCurrentTimeInMills(), s * 1000.0, 5000.0);
    // 0.001 of a day is about 86 seconds, a looser limit than the 5 seconds used for the other
    // units.
    EXPECT_NEAR(VornTools::GetCurrentTimeInDays(), s / 86400.0, 0.001);
}

// ------------------------------------------------------------------------------------------- labels

TEST(VornLabels, BackslashNBecomesALineBreak) {
    // The C++ literal holds a backslash followed by the letter n, two characters, as a label typed
    // in an editor or data file would.
    EXPECT_EQ(VornTools::LabelText("a\\nb"), "a\nb");
    EXPECT_EQ(VornTools::LabelText("\\n\\n"), "\n\n");
    // A backslash with nothing after it stays as it is.
    EXPECT_EQ(VornTools::LabelText("end\\"), "end\\");
    // The input is two backslashes and an n. The first backslash is kept and only the second joins
    // the n, so a doubled backslash does not work as an escape.
    EXPECT_EQ(VornTools::LabelText("\\\\n"), "\\\n");
    EXPECT_EQ(VornTools::LabelText("plain n"), "plain n");
    EXPECT_EQ(VornTools::LabelText(""), "");
}

TEST_F(VornToolsTest, SetTextOnLabelsAndObjects) {
    eng::GameObject* go = eng::RectTransform::CreateUIObject("@label");
    auto* text = go->AddComponent<eng::Text>();
    VornTools::SetText(text, "one\\ntwo");
    EXPECT_EQ(text->text(), "one\ntwo");
    // Given an object, the call writes to the Text component on it.
    VornTools::SetText(go, "three");
    EXPECT_EQ(text->text(), "three");
    eng::GameObject* bare = eng::GameObject::Create("bare");
    // An object without a Text component is passed over without an error, and so are the null
    // pointers below.
    VornTools::SetText(bare, "ignored");
    // The cast chooses the overload; a bare nullptr would fit both the label and the object
    // version.
    VornTools::SetText(static_cast<eng::Text*>(nullptr), "ignored");
    VornTools::SetText(static_cast<eng::GameObject*>(nullptr), "ignored");
    VornTools::SetTimeText(text, 3725);
    // 3725 seconds are 1 hour, 2 minutes and 5 seconds, and the hour is left out.
    EXPECT_EQ(text->text(), "02:05");
    VornTools::SetTimeText(text, "Time ", 59);
    EXPECT_EQ(text->text(), "Time 00:59");
    VornTools::SetNumberText(text, 1500, "x{0}");
    EXPECT_EQ(text->text(), "x1.5K");
}

struct TimeCase { long long seconds; const char* text; };
class TimeTextCases : public ::testing::TestWithParam<TimeCase> {};
TEST_P(TimeTextCases, MinutesAndSecondsOnly) { EXPECT_EQ(VornTools::TimeText(GetParam().seconds), GetParam().text); }
// Minutes wrap at 60 and larger units are dropped: 3600 shows as 00:00, and 90061, which is 1 day,
// 1 hour, 1 minute and 1 second, shows as 01:01.
INSTANTIATE_TEST_SUITE_P(Cases, TimeTextCases, ::testing::Values(
    TimeCase{3725, "02:05"}, TimeCase{59, "00:59"}, TimeCase{0, "00:00"}, TimeCase{3600, "00:00"},
    TimeCase{125, "02:05"}, TimeCase{90061, "01:01"}));

// preFix is a pattern in which {0} stands for the number. An empty pattern gives the number alone.
struct NumberCase { long long n; const char* preFix; const char* text; };
class NumberTextCases : public ::testing::TestWithParam<NumberCase> {};
TEST_P(NumberTextCases, ShortForms) {
    EXPECT_EQ(VornTools::NumberText(GetParam().n, GetParam().preFix), GetParam().text) << GetParam().n;
}
// The unit is chosen before rounding: 999999 is still below a million, so 999.999 becomes 1000.0K.
// Halves round up, as 1250 gives 1.3K while 1249 gives 1.2K. Negative numbers are not shortened, B
// is the largest unit, each {0} is replaced, and a pattern without one is returned unchanged.
INSTANTIATE_TEST_SUITE_P(Cases, NumberTextCases, ::testing::Values(
    NumberCase{999, "", "999"}, NumberCase{1500, "", "1.5K"}, NumberCase{2500000, "", "2.5M"},
    NumberCase{1000000000, "", "1.0B"}, NumberCase{1500, "x{0}", "x1.5K"}, NumberCase{1000, "", "1.0K"},
    NumberCase{1250, "", "1.3K"}, NumberCase{1249, "", "1.2K"}, NumberCase{999999, "", "1000.0K"},
    NumberCase{-5000, "", "-5000"}, NumberCase{0, "", "0"}, NumberCase{999, "{0}/{0}", "999/999"},
    NumberCase{123456789012LL, "", "123.5B"}, NumberCase{9223372036854775807LL, "", "9223372036.9B"},
    NumberCase{7, "no placeholder", "no placeholder"}));

// ------------------------------------------------------------------------------------------- numbers

struct SciCase { double num; double newNum; int power; };
class ScientificCases : public ::testing::TestWithParam<SciCase> {};
TEST_P(ScientificCases, SplitsIntoMantissaAndPower) {
    // Both outputs start at -1, so the zero case shows that they are really written.
    double n = -1;
    int p = -1;
    VornTools::ToScientificCount(GetParam().num, n, p);
    EXPECT_NEAR(n, GetParam().newNum, 1e-9) << GetParam().num;
    EXPECT_EQ(p, GetParam().power) << GetParam().num;
}
INSTANTIATE_TEST_SUITE_P(Cases, ScientificCases, ::testing::Values(
    SciCase{12345, 1.2345, 4}, SciCase{-500, -5, 2}, SciCase{0.05, 0.5, -1}, SciCase{0, 0, 0},
    SciCase{1, 1, 0}, SciCase{9.99, 9.99, 0}, SciCase{1e300, 1, 300}));

// Infinity divided by ten is still infinity, so repeated division could never bring it into range.
// It is returned as it is, and the power, preset to 9, must come back as 0.
TEST(VornNumbers, NonFiniteScientificCountStaysPut) {
    double n = 0;
    int p = 9;
    VornTools::ToScientificCount(INFINITY, n, p);
    EXPECT_EQ(p, 0);
    EXPECT_TRUE(std::isinf(n));
}

struct PowerCase { double num; int oldpower; double newNum; };
class ToPowerCases : public ::testing::TestWithParam<PowerCase> {};
TEST_P(ToPowerCases, DividesAndDropsExponentNotation) {
    double n = -1;
    VornTools::ToPower(GetParam().num, GetParam().oldpower, n);
    EXPECT_DOUBLE_EQ(n, GetParam().newNum);
}
// The number is divided by ten to the given power, so a negative power multiplies: 5 with -10
// gives 5e10. Results that are too large or too small become 0. The cases show the limits: 1e14
// and 1e-5 are kept, while 1e15 and 1e-6 are dropped.
INSTANTIATE_TEST_SUITE_P(Cases, ToPowerCases, ::testing::Values(
    PowerCase{12345, 2, 123.45}, PowerCase{1e20, 2, 0}, PowerCase{1e16, 2, 1e14}, PowerCase{1e17, 2, 0},
    PowerCase{1e-3, 3, 0}, PowerCase{1e-2, 3, 1e-5}, PowerCase{5, -10, 5e10}, PowerCase{0, 4, 0}));

// ------------------------------------------------------------------------------------------- JSON

TEST(VornJson, TypedReadsWithFallback) {
    // One object holds a value of each kind, along with strings that can and cannot be converted,
    // so each read below tries one pairing of stored and requested type.
    auto j = nlohmann::json::parse(R"({"i":5,"s":"7","x":"x","f":1.5,"fs":" 2.5 ","b":true,"bs":"True",
        "yes":"yes","n":null,"big":300,"neg":-1,"arr":[1,2],"obj":{"k":1}})");
    EXPECT_EQ(VornTools::JsonTryGetData<int>(j, "i", -1), 5);
    // A numeric string is converted, while text that is not a number gives the fallback.
    EXPECT_EQ(VornTools::JsonTryGetData<int>(j, "s", -1), 7);
    EXPECT_EQ(VornTools::JsonTryGetData<int>(j, "x", -1), -1);
    EXPECT_EQ(VornTools::JsonTryGetData<int>(j, "missing", -1), -1);
    // A fraction is not cut down to 1 when an int is asked for; the fallback is returned instead.
    EXPECT_EQ(VornTools::JsonTryGetData<int>(j, "f", -1), -1);
    EXPECT_EQ(VornTools::JsonTryGetData<long long>(j, "neg", 0), -1);
    EXPECT_DOUBLE_EQ(VornTools::JsonTryGetData<double>(j, "f", 0.0), 1.5);
    // Spaces around the number in a string do not stop it from being read.
    EXPECT_FLOAT_EQ(VornTools::JsonTryGetData<float>(j, "fs", 0.0f), 2.5f);
    EXPECT_DOUBLE_EQ(VornTools::JsonTryGetData<double>(j, "i", 0.0), 5.0);
    EXPECT_TRUE(VornTools::JsonTryGetData<bool>(j, "b", false));
    EXPECT_TRUE(VornTools::JsonTryGetData<bool>(j, "bs", false));
    // "yes" is not accepted as a boolean. It is read with both fallbacks because a single read
    // could not tell a parsed value from the fallback.
    EXPECT_TRUE(VornTools::JsonTryGetData<bool>(j, "yes", true));
    EXPECT_FALSE(VornTools::JsonTryGetData<bool>(j, "yes", false));
    EXPECT_EQ(VornTools::JsonTryGetData<std::string>(j, "i", "d"), "5");
    EXPECT_EQ(VornTools::JsonTryGetData<std::string>(j, "x", "d"), "x");
    // A key holding null counts as having no value, so the string fallback is returned and not the
    // word null.
    EXPECT_EQ(VornTools::JsonTryGetData<std::string>(j, "n", "d"), "d");
    EXPECT_EQ(VornTools::JsonTryGetData<int>(j, "n", 3), 3);
    // 300 does not fit in 8 bits, so the fallback is returned rather than a wrapped 44. The
    // negative value asked for as unsigned follows the same rule.
    EXPECT_EQ(VornTools::JsonTryGetData<std::int8_t>(j, "big", 1), 1);
    EXPECT_EQ(VornTools::JsonTryGetData<unsigned>(j, "neg", 9u), 9u);
    EXPECT_EQ(VornTools::JsonTryGetData<int>(j, "arr", 4), 4);
    // Asked for as a string, an object comes back as its compact JSON text, whereas the array
    // above has no int form.
    EXPECT_EQ(VornTools::JsonTryGetData<std::string>(j, "obj", ""), "{\"k\":1}");
    // The root may also be something other than an object. An array or null has no keys, so the
    // fallback is returned and nothing is thrown.
    EXPECT_EQ(VornTools::JsonTryGetData<int>(nlohmann::json::array({1}), "i", 8), 8);
    EXPECT_EQ(VornTools::JsonTryGetData<int>(nlohmann::json(), "i", 8), 8);
}

}  // namespace
