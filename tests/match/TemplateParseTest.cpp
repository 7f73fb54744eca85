// The table text format: field conversions, record walk, malformed tables and the Lis/Tem/Dic lookups.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "TestWorld.h"
#include "match/ConfigManager.h"
#include "match/LevelTemplate.h"
#include "match/MessageTemplate.h"
#include "match/MouldTemplate.h"
#include "match/PartTemplate.h"
#include "match/SoundTemplate.h"
#include "match/StringTemplate.h"

namespace {

// Tables fed by hand: the texts count as loaded, so no lookup reaches the resources.
class TemplateParseTest : public test::WorldTest {
protected:
    void SetUp() override {
        test::WorldTest::SetUp();
        ConfigManager::Unload();
        ConfigManager::sInitialized = true;
    }
    void TearDown() override {
        // The tables are static and outlive the fixture, so Unload runs on both sides of each
        // test.
        ConfigManager::Unload();
        test::WorldTest::TearDown();
    }
    // Captures from the fixture's construction on, so a count covers the whole test and not just
    // the last call.
    eng::LogCapture log;
};

// Accepts any range of pointers to records that have a key, and keeps their order. Each entry is
// dereferenced, so none may be null.
std::vector<std::string> Keys(const auto& records) {
    std::vector<std::string> out;
    for (const auto& r : records) out.push_back(r->key);
    return out;
}

// ------------------------------------------------------------------------------------------- conversions

struct IntCase { const char* field; int want; };
class Int32Field : public ::testing::TestWithParam<IntCase> {};
// White space around the number is dropped, but any other stray character makes the whole field 0:
// " 45 " gives 45, while "45s" and "1 2" give 0. Values outside the 32-bit range also give 0 and
// are not clamped, as with 2147483648, one above the maximum.
TEST_P(Int32Field, Parses) { EXPECT_EQ(TableText::ToInt32(GetParam().field), GetParam().want) << GetParam().field; }
INSTANTIATE_TEST_SUITE_P(Cases, Int32Field, ::testing::Values(
    IntCase{"45", 45}, IntCase{" 45 ", 45}, IntCase{"45s", 0}, IntCase{"+7", 7}, IntCase{"-3", -3},
    IntCase{"", 0}, IntCase{" ", 0}, IntCase{"-", 0}, IntCase{"\t12\r\n", 12}, IntCase{"1 2", 0},
    IntCase{"0x10", 0}, IntCase{"1.0", 0}, IntCase{"--1", 0}, IntCase{"2147483647", INT_MAX},
    IntCase{"-2147483648", INT_MIN}, IntCase{"2147483648", 0}, IntCase{"99999999999999999999", 0},
    IntCase{"007", 7}));

struct FloatCase { const char* field; float want; };
class FloatField : public ::testing::TestWithParam<FloatCase> {};
// An exponent, a leading point and a trailing point are accepted. A decimal comma, the words inf
// and nan, and a value too large for a float such as 1e40 give 0, so no infinity or NaN comes out
// of these fields.
TEST_P(FloatField, Parses) { EXPECT_FLOAT_EQ(TableText::ToFloat(GetParam().field), GetParam().want) << GetParam().field; }
INSTANTIATE_TEST_SUITE_P(Cases, FloatField, ::testing::Values(
    FloatCase{"1.5", 1.5f}, FloatCase{" 0.25 ", 0.25f}, FloatCase{"-0.5", -0.5f}, FloatCase{"+2", 2.0f},
    FloatCase{"1e2", 100.0f}, FloatCase{".5", 0.5f}, FloatCase{"3.", 3.0f}, FloatCase{"abc", 0.0f},
    FloatCase{"1,5", 0.0f}, FloatCase{"", 0.0f}, FloatCase{"inf", 0.0f}, FloatCase{"nan", 0.0f},
    FloatCase{"1e40", 0.0f}, FloatCase{"--1", 0.0f}, FloatCase{"- 1", 0.0f}, FloatCase{"0.8\n", 0.8f}));

struct BoolCase { const char* field; bool want; };
class BoolField : public ::testing::TestWithParam<BoolCase> {};
// Only the word "true" counts, in any letter case and with white space around it. Everything else
// is false without an error, including "1" and "yes".
TEST_P(BoolField, Parses) { EXPECT_EQ(TableText::ToBool(GetParam().field), GetParam().want) << GetParam().field; }
INSTANTIATE_TEST_SUITE_P(Cases, BoolField, ::testing::Values(
    BoolCase{"True", true}, BoolCase{"true", true}, BoolCase{" TRUE ", true}, BoolCase{"tRuE\n", true},
    BoolCase{"False", false}, BoolCase{"yes", false}, BoolCase{"1", false}, BoolCase{"", false},
    BoolCase{"truee", false}, BoolCase{"t rue", false}));

TEST(TableTextSplit, KeepsEmptyPieces) {
    using V = std::vector<std::string_view>;
    // The result has one piece more than there are separators, so an empty text still yields one
    // empty piece.
    EXPECT_EQ(TableText::Split("", "%-%"), V{""});
    EXPECT_EQ(TableText::Split("a%-%b", "%-%"), (V{"a", "b"}));
    // Three separators give four pieces, with the empty ones kept in the middle and at the end.
    // Field positions depend on this.
    EXPECT_EQ(TableText::Split("a%-%%-%b%-%", "%-%"), (V{"a", "", "b", ""}));
    EXPECT_EQ(TableText::Split("%-%", "%-%"), (V{"", ""}));
    // Part of a separator is ordinary text and does not split.
    EXPECT_EQ(TableText::Split("a%-b", "%-%"), V{"a%-b"});
}

TEST(TableTextKeys, TextFormsOfKeys) {
    EXPECT_EQ(TableText::KeyText(3), "3");
    EXPECT_EQ(TableText::KeyText(-12L), "-12");
    EXPECT_EQ(TableText::KeyText("a"), "a");
    EXPECT_EQ(TableText::KeyText(std::string("b:c")), "b:c");
    // A bool becomes the capitalised word, unlike the lower-case form that C++ streams print with
    // boolalpha.
    EXPECT_EQ(TableText::KeyText(true), "True");
    EXPECT_EQ(TableText::KeyText(1.5), "1.5");
    EXPECT_EQ(TableText::KeyText(2.0f), "2");
}

// ------------------------------------------------------------------------------------------- records

TEST_F(TemplateParseTest, LevelRecordsInFileOrder) {
    // "%^%" separates fields and "%-%" separates records. The second record splits into "2", "C",
    // "90" and two empty fields, so its trailing separator is what brings it to the five fields a
    // level needs.
    LevelTemplate::SetSerializeCsv("1%^%A,B%^%60%^%%^%0%-%2%^%C%^%90%^%%^%");
    auto all = LevelTemplate::Lis();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0]->key, "1");
    EXPECT_EQ(all[0]->mouldPrefab, "A,B");
    EXPECT_EQ(all[0]->time, 60);
    EXPECT_EQ(all[1]->key, "2");
    EXPECT_EQ(all[1]->mouldPrefab, "C");
    EXPECT_EQ(all[1]->time, 90);
    for (auto& r : all) {
        EXPECT_EQ(r->robMouldPrefab, "");
        // The field is "0" in the first record and empty in the second; both read as 0.
        EXPECT_EQ(r->robTime, 0);
    }
    EXPECT_EQ(log.Count(eng::LogLevel::Error), 0);
}

TEST_F(TemplateParseTest, MouldPartSoundAndStringFields) {
    // Fields are taken by position: the first five fill the record, and the two after them are
    // ignored.
    MouldTemplate::SetSerializeCsv("m1%^%robot%^% 2 %^%2,5%^%car,robot%^%ignored%^%more");
    PartTemplate::SetSerializeCsv("robot%^%6%-%car%^%x");
    // A bad number does not reject the record: the delay "x" of bgm is read as 0 and its "no" as
    // false.
    SoundTemplate::SetSerializeCsv("click%^%Sounds/click%^%0.25%^%0.8%^% true %-%bgm%^%Sounds/bgm%^%x%^%1%^%no");
    StringTemplate::SetSerializeCsv("@a%^% spaced text \n");

    auto m = MouldTemplate::Tem("m1");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->mouldPrefab, "robot");
    EXPECT_EQ(m->firstSetNum, 2);
    EXPECT_EQ(m->wrongNum, "2,5");
    EXPECT_EQ(m->wrongPrefabs, "car,robot");
    EXPECT_EQ(PartTemplate::Dic()["robot"]->totalNum, 6);
    EXPECT_EQ(PartTemplate::Dic()["car"]->totalNum, 0);
    auto click = SoundTemplate::Tem("click");
    ASSERT_TRUE(click);
    EXPECT_EQ(click->ClipPath, "Sounds/click");
    EXPECT_FLOAT_EQ(click->Delay, 0.25f);
    EXPECT_FLOAT_EQ(click->volume, 0.8f);
    EXPECT_TRUE(click->IsLoop);
    auto bgm = SoundTemplate::Tem("bgm");
    EXPECT_FLOAT_EQ(bgm->Delay, 0.0f);
    EXPECT_FALSE(bgm->IsLoop);
    // Text fields are taken unchanged, white space and line breaks included.
    EXPECT_EQ(StringTemplate::Tem("@a")->text, " spaced text \n");
}

// ------------------------------------------------------------------------------------------- malformed

struct MalformedCase {
    const char* name;
    const char* text;             // a PartTemplate text (2 fields needed)
    std::vector<std::string> kept;
    const char* errorFragment;    // the error line names the table, the record and the key
};

// The base fixture is already a gtest Test, so the parameter comes through WithParamInterface;
// TestWithParam would add a second Test base.
class MalformedTable : public TemplateParseTest, public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(MalformedTable, StopsAtTheBadRecordAndKeepsTheOnesBefore) {
    const MalformedCase& c = GetParam();
    PartTemplate::SetSerializeCsv(c.text);
    // Setting the text does not parse it; this first lookup does, so the error can be checked only
    // after it.
    EXPECT_EQ(Keys(PartTemplate::Lis()), c.kept);
    auto errors = log.Messages(eng::LogLevel::Error);
    // Parsing stops at the first bad record, so there is one error at most, and good records after
    // it are lost too: "a%-%b%^%2" keeps nothing, although b has both its fields.
    ASSERT_EQ(errors.size(), 1u) << c.name;
    EXPECT_NE(errors[0].find("PartTemplate"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find(c.errorFragment), std::string::npos) << errors[0];
    // The table counts as parsed: later lookups neither parse again nor log again.
    PartTemplate::Dic();
    PartTemplate::Tem("a");
    EXPECT_EQ(log.Count(eng::LogLevel::Error), 1);
}

// Record numbers in the messages start at 0. In the duplicate case a and b are stored as records 0
// and 1, the second a stops the parse as record 2, and d is never reached.
INSTANTIATE_TEST_SUITE_P(Cases, MalformedTable, ::testing::Values(
    MalformedCase{"trailing record separator", "a%^%1%-%b%^%2%-%", {"a", "b"},
                  "record 2 (key \"\"): empty record after a trailing record separator"},
    MalformedCase{"too few fields first", "a%-%b%^%2", {}, "record 0 (key \"a\"): 1 field, 2 needed"},
    MalformedCase{"too few fields in the middle", "a%^%1%-%b%-%c%^%3", {"a"}, "record 1 (key \"b\"): 1 field"},
    MalformedCase{"duplicate key", "a%^%1%-%b%^%2%-%a%^%3%-%d%^%4", {"a", "b"}, "record 2 (key \"a\"): duplicate key"},
    MalformedCase{"empty text", "", {}, "record 0 (key \"\"): 1 field"},
    MalformedCase{"two separators in a row", "a%^%1%-%%-%b%^%2", {"a"}, "record 1 (key \"\"): 1 field"},
    MalformedCase{"line break key shown escaped", "a%^%1%-%\nb", {"a"}, "record 1 (key \"\\nb\")"}),
    [](const auto& info) {
        std::string n = info.param.name;
        // The generated name becomes part of the test's name, where gtest does not accept spaces,
        // and two cases must not end up with the same one. The cast is needed because isalnum is
        // undefined for negative char values.
        for (char& ch : n) if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST_F(TemplateParseTest, DuplicateKeyKeepsTheFirstRecordsValue) {
    PartTemplate::SetSerializeCsv("a%^%1%-%a%^%3");
    // The repeated key ends the parse before its value is stored, so 1 is not replaced by 3.
    EXPECT_EQ(PartTemplate::Dic()["a"]->totalNum, 1);
    EXPECT_EQ(PartTemplate::Dic().Count(), 1u);
}

TEST_F(TemplateParseTest, LevelRecordWithTooFewFieldsIsAnError) {
    LevelTemplate::SetSerializeCsv("1%^%A%^%60%^%%^%0%-%2%^%B%^%90");
    EXPECT_EQ(Keys(LevelTemplate::Lis()), std::vector<std::string>{"1"});
    EXPECT_TRUE(log.Contains(eng::LogLevel::Error, "Table LevelTemplate: record 1 (key \"2\"): 3 fields, 5 needed"));
}

TEST_F(TemplateParseTest, LineBreakBetweenRecordsBecomesPartOfTheKey) {
    // Records are split only at "%-%", so the line break after it is the first character of the
    // next key. The record is kept and found under "\nb", with a warning and no error.
    PartTemplate::SetSerializeCsv("a%^%1%-%\nb%^%2");
    EXPECT_FALSE(PartTemplate::Tem("b"));
    ASSERT_TRUE(PartTemplate::Tem("\nb"));
    EXPECT_EQ(log.Count(eng::LogLevel::Error), 0);
    EXPECT_TRUE(log.Contains(eng::LogLevel::Warning, "line break"));
}

TEST_F(TemplateParseTest, ByteOrderMarkStaysInTheFirstKeyWithAWarning) {
    // The three marker bytes are part of the key, so a lookup by the plain key finds nothing. The
    // last hex escape ends at the g, which is not a hex digit; a key starting with a to f would
    // need a split literal.
    PartTemplate::SetSerializeCsv("\xEF\xBB\xBFguide%^%4");
    EXPECT_FALSE(PartTemplate::Tem("guide"));
    EXPECT_TRUE(PartTemplate::Tem("\xEF\xBB\xBFguide"));
    EXPECT_TRUE(log.Contains(eng::LogLevel::Warning, "byte-order mark"));
}

TEST_F(TemplateParseTest, TrailingFieldSeparatorIsAnIgnoredExtraField) {
    // The line break is a third field here, past the two a part needs, and is dropped. It
    // therefore never reaches the next key, and unlike a break right after the record separator it
    // logs nothing.
    PartTemplate::SetSerializeCsv("a%^%1%^%\n%-%b%^%2%^%\n");
    EXPECT_EQ(Keys(PartTemplate::Lis()), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(PartTemplate::Tem("b")->totalNum, 2);
    EXPECT_EQ(log.Entries().size(), 0u);
}

TEST_F(TemplateParseTest, HostileTextsNeverCrash) {
    const std::string texts[] = {"%", "%^", "%-", "%^%", "%-%", "%^%%-%%^%", std::string(1000, '%'),
                                 std::string("a\0b%^%1", 7), "%^%%^%%^%%^%%^%%-%x", "\xff\xfe%^%\x80"};
    for (const std::string& t : texts) {
        LevelTemplate::SetSerializeCsv(t);
        MouldTemplate::SetSerializeCsv(t);
        PartTemplate::SetSerializeCsv(t);
        StringTemplate::SetSerializeCsv(t);
        MessageTemplate::SetSerializeCsv(t);
        SoundTemplate::SetSerializeCsv(t);
        // The setters only store the text, and parsing happens in these calls. All six texts are
        // set first, so messages are built against the string table of the same round.
        LevelTemplate::Lis();
        MouldTemplate::Lis();
        PartTemplate::Lis();
        MessageTemplate::Lis();
        SoundTemplate::Lis();
        StringTemplate::Lis();
    }
    // No values are compared; getting this far is the result.
    SUCCEED();
}

// ------------------------------------------------------------------------------------------- lookups

TEST_F(TemplateParseTest, LisSelectsByLeadingKeyParts) {
    PartTemplate::SetSerializeCsv("1%^%0%-%2%^%0%-%10%^%0%-%a%^%0%-%a:b%^%0%-%ab%^%0%-%a:b:c%^%0%-%3:a%^%0%-%a:bc%^%0");
    using S = std::vector<std::string>;
    // The order is that of the text, not sorted: "3:a" comes after "a:b:c".
    EXPECT_EQ(Keys(PartTemplate::Lis()), (S{"1", "2", "10", "a", "a:b", "ab", "a:b:c", "3:a", "a:bc"}));
    // Keys are compared by whole parts between colons, so 1 selects "1" but not "10".
    EXPECT_EQ(Keys(PartTemplate::Lis(1)), S{"1"});
    // The given part has to lead the key: "ab" is a different part, and "3:a" has the a in second
    // place.
    EXPECT_EQ(Keys(PartTemplate::Lis("a")), (S{"a", "a:b", "a:b:c", "a:bc"}));
    // Both leading parts must match in full, which leaves out "a:bc".
    EXPECT_EQ(Keys(PartTemplate::Lis("a", "b")), (S{"a:b", "a:b:c"}));
    EXPECT_EQ(Keys(PartTemplate::Lis(3, "a")), S{"3:a"});
    EXPECT_EQ(Keys(PartTemplate::Lis("zz")), S{});
}

TEST_F(TemplateParseTest, TemJoinsKeysWithColons) {
    PartTemplate::SetSerializeCsv("a:b%^%5%-%1%^%7%-%a%^%1");
    ASSERT_TRUE(PartTemplate::Tem("a", "b"));
    // Pointers are compared, so both spellings must reach the same stored record and not an equal
    // copy.
    EXPECT_EQ(PartTemplate::Tem("a", "b"), PartTemplate::Tem("a:b"));
    EXPECT_EQ(PartTemplate::Tem("a", "b")->totalNum, 5);
    EXPECT_EQ(PartTemplate::Tem(1)->totalNum, 7);
    // Unlike Lis, Tem needs the complete key, so neither part of "a:b" is enough unless it is a
    // key itself, as "a" is here.
    EXPECT_FALSE(PartTemplate::Tem("b"));
    EXPECT_FALSE(PartTemplate::Tem("a", "c"));
}

TEST_F(TemplateParseTest, DicIsTheSharedDictionaryAndAnAbsentKeyIsReported) {
    PartTemplate::SetSerializeCsv("x%^%1");
    const auto& d1 = PartTemplate::Dic();
    const auto& d2 = PartTemplate::Dic();
    // Addresses are compared to show that each call returns the one static dictionary and no copy.
    EXPECT_EQ(&d1, &d2);
    EXPECT_EQ(&d1, &PartTemplate::msData);
    EXPECT_TRUE(d1.ContainsKey("x"));
    EXPECT_FALSE(d1.Find("y"));
    EXPECT_EQ(log.Count(eng::LogLevel::Error), 0);
    // Find gives null for an absent key silently, while the index operator also gives null but
    // logs an error. The error count is checked before this line for that reason.
    EXPECT_FALSE(d1["y"]);
    EXPECT_TRUE(log.Contains(eng::LogLevel::Error, "Table PartTemplate: no record \"y\""));
}

TEST_F(TemplateParseTest, NewTextParsesAgainIntoNewRecords) {
    PartTemplate::SetSerializeCsv("x%^%1");
    auto before = PartTemplate::Tem("x");
    EXPECT_TRUE(PartTemplate::sInitialized);
    PartTemplate::SetSerializeCsv("x%^%2%-%y%^%3");
    // New text only clears the flag; the next lookup parses again and builds new records.
    EXPECT_FALSE(PartTemplate::sInitialized);
    auto after = PartTemplate::Tem("x");
    EXPECT_NE(before, after);
    EXPECT_EQ(before->totalNum, 1);  // records handed out earlier stay valid
    EXPECT_EQ(after->totalNum, 2);
    EXPECT_EQ(PartTemplate::Dic().Count(), 2u);
}

// ------------------------------------------------------------------------------------------- messages

TEST_F(TemplateParseTest, MessageBuildsItsStringListAndSkipsEmptyItems) {
    StringTemplate::SetSerializeCsv("k1%^%one%-%k2%^%two");
    // The empty item between the commas in m is skipped, which leaves two entries. The list of n
    // is empty, so its text is null.
    MessageTemplate::SetSerializeCsv("m%^%k1,,k2%-%n%^%%-%o%^%missing,k2");
    auto m = MessageTemplate::Tem("m");
    ASSERT_TRUE(m);
    ASSERT_EQ(m->textList.size(), 2u);
    EXPECT_EQ(m->text, StringTemplate::Tem("k1"));
    EXPECT_EQ(m->textList[1]->text, "two");

    auto n = MessageTemplate::Tem("n");
    EXPECT_TRUE(n->textList.empty());
    EXPECT_FALSE(n->text);

    auto o = MessageTemplate::Tem("o");
    ASSERT_EQ(o->textList.size(), 2u);
    // An unknown key keeps its place as a null entry, so the positions after it do not shift.
    EXPECT_FALSE(o->textList[0]);
    // The text field mirrors the first entry and does not move on to k2 when that entry is null.
    EXPECT_FALSE(o->text);
    EXPECT_EQ(o->textList[1]->text, "two");
    EXPECT_TRUE(log.Contains(eng::LogLevel::Warning, "\"missing\""));
    EXPECT_EQ(log.Count(eng::LogLevel::Error), 0);
}

TEST_F(TemplateParseTest, MessageLookupParsesTheStringTableFirst) {
    StringTemplate::SetSerializeCsv("k%^%hello");
    MessageTemplate::SetSerializeCsv("notify:nextday%^%k");
    // Neither table has been parsed yet. The message lookup has to parse the strings itself, or
    // the text of the record would be null.
    EXPECT_FALSE(StringTemplate::sInitialized);
    EXPECT_EQ(MessageTemplate::Tem("notify:nextday")->text->text, "hello");
    EXPECT_TRUE(StringTemplate::sInitialized);
    EXPECT_EQ(Keys(MessageTemplate::Lis("notify")), std::vector<std::string>{"notify:nextday"});
}

}  // namespace
