// The JSON preference store: kind-exact getters, whole-store round trips and rejected restores.
#include <gtest/gtest.h>

#include "services/ZebPlayerPrefs.h"

namespace {

// The store is static and shared by the whole process, so it is emptied on both sides of each
// test: a leftover key would change the exact `ToJson` texts compared below.
class ZebPlayerPrefsTest : public ::testing::Test {
protected:
    void SetUp() override { ZebPlayerPrefs::Clear(); }
    void TearDown() override { ZebPlayerPrefs::Clear(); }
};

// One key is stored as int, float and string in turn. A getter of another kind gives back its own
// default, even where the value would convert, as with "12" read as an int.
TEST_F(ZebPlayerPrefsTest, GettersNeverConvertKinds) {
    ZebPlayerPrefs::SetInt("a", 5);
    EXPECT_EQ(ZebPlayerPrefs::GetFloat("a", 1.5f), 1.5f);
    EXPECT_EQ(ZebPlayerPrefs::GetInt("a"), 5);
    EXPECT_EQ(ZebPlayerPrefs::GetString("a", "d"), "d");

    // Writing under an existing key replaces the value and its kind, so the int 5 can no longer be
    // read.
    ZebPlayerPrefs::SetFloat("a", 2.0f);
    EXPECT_EQ(ZebPlayerPrefs::GetInt("a", 7), 7);
    EXPECT_EQ(ZebPlayerPrefs::GetFloat("a"), 2.0f);

    ZebPlayerPrefs::SetString("a", "12");
    EXPECT_EQ(ZebPlayerPrefs::GetInt("a", -1), -1);
    EXPECT_EQ(ZebPlayerPrefs::GetFloat("a", -1.0f), -1.0f);
    EXPECT_EQ(ZebPlayerPrefs::GetString("a"), "12");
}

TEST_F(ZebPlayerPrefsTest, DefaultsForMissingKeys) {
    EXPECT_EQ(ZebPlayerPrefs::GetInt("none"), 0);
    EXPECT_EQ(ZebPlayerPrefs::GetFloat("none"), 0.0f);
    EXPECT_EQ(ZebPlayerPrefs::GetString("none"), "");
    EXPECT_FALSE(ZebPlayerPrefs::HasKey("none"));
    // An empty string is still a stored value. `GetString` cannot tell it from a missing key, but
    // `HasKey` can.
    ZebPlayerPrefs::SetString("s", "");
    EXPECT_TRUE(ZebPlayerPrefs::HasKey("s"));
    ZebPlayerPrefs::Clear();
    EXPECT_FALSE(ZebPlayerPrefs::HasKey("s"));
    EXPECT_EQ(ZebPlayerPrefs::ToJson(), "{}");
}

TEST_F(ZebPlayerPrefsTest, RoundTripKeepsKinds) {
    ZebPlayerPrefs::SetInt("i", -42);
    ZebPlayerPrefs::SetFloat("f", 2.0f);
    ZebPlayerPrefs::SetFloat("g", 0.1f);
    ZebPlayerPrefs::SetString("s", "模具 \"quoted\"");
    const std::string text = ZebPlayerPrefs::ToJson();
    // The fraction must be written even for a whole number: as plain 2 it would come back as an
    // int, and `GetFloat` would then give its default.
    EXPECT_NE(text.find("\"f\":2.0"), std::string::npos) << text;
    EXPECT_NE(text.find("\"i\":-42"), std::string::npos) << text;

    ZebPlayerPrefs::Clear();
    ZebPlayerPrefs::Serialize(text);
    EXPECT_EQ(ZebPlayerPrefs::GetInt("i"), -42);
    EXPECT_EQ(ZebPlayerPrefs::GetFloat("f"), 2.0f);
    EXPECT_EQ(ZebPlayerPrefs::GetInt("f", 9), 9);
    // Exact equality demands enough digits in the text to give the same 32-bit float again.
    EXPECT_EQ(ZebPlayerPrefs::GetFloat("g"), 0.1f);
    EXPECT_EQ(ZebPlayerPrefs::GetString("s"), "模具 \"quoted\"");
    EXPECT_EQ(ZebPlayerPrefs::ToJson(), text);
}

TEST_F(ZebPlayerPrefsTest, RestoredTextKindsFollowTheJson) {
    ZebPlayerPrefs::Serialize(R"({"big": 3000000000, "neg": -2147483648, "r": 1e2, "b": true, "n": null})");
    // 3000000000 is above the int maximum of 2147483647, so the default comes back, not a wrapped
    // number.
    EXPECT_EQ(ZebPlayerPrefs::GetInt("big", 1), 1) << "does not fit 32 bits";
    EXPECT_EQ(ZebPlayerPrefs::GetInt("neg"), -2147483648);
    EXPECT_EQ(ZebPlayerPrefs::GetFloat("r"), 100.0f);
    // An exponent makes the number a float, although 1e2 is whole.
    EXPECT_EQ(ZebPlayerPrefs::GetInt("r", 3), 3);
    EXPECT_EQ(ZebPlayerPrefs::GetInt("b", 4), 4);
    EXPECT_TRUE(ZebPlayerPrefs::HasKey("n"));
}

TEST_F(ZebPlayerPrefsTest, BadRestoreLeavesTheStoreAsItWas) {
    ZebPlayerPrefs::SetInt("keep", 1);
    const std::string before = ZebPlayerPrefs::ToJson();
    // The last text is a complete object followed by one brace too many, so the store may be
    // replaced only after the whole text has parsed.
    for (const char* bad : {"{\"a\":", "not json", "", "{\"a\":1}}"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(ZebPlayerPrefs::Serialize(std::string(bad)), nlohmann::json::parse_error);
        EXPECT_EQ(ZebPlayerPrefs::ToJson(), before);
    }
    // These parse well but are not objects, hence the different exception type.
    for (const char* notObject : {"[1,2]", "5", "\"text\""}) {
        SCOPED_TRACE(notObject);
        EXPECT_THROW(ZebPlayerPrefs::Serialize(std::string(notObject)), ZebPlayerPrefsFormatError);
        EXPECT_EQ(ZebPlayerPrefs::ToJson(), before);
    }
    // A JSON null is the exception among non-objects: it is accepted and leaves an empty store.
    ZebPlayerPrefs::Serialize(std::string("null"));
    EXPECT_EQ(ZebPlayerPrefs::ToJson(), "{}");
}

TEST_F(ZebPlayerPrefsTest, SerializeValueSharesInsteadOfCopying) {
    auto value = std::make_shared<nlohmann::json>(nlohmann::json{{"x", 1}});
    // The store adopts this very pointer, so writes made through either side show up on the other.
    ZebPlayerPrefs::Serialize(value);
    EXPECT_EQ(ZebPlayerPrefs::GetInt("x"), 1);
    (*value)["y"] = "later";
    EXPECT_EQ(ZebPlayerPrefs::GetString("y"), "later");
    ZebPlayerPrefs::SetInt("z", 3);
    EXPECT_EQ((*value)["z"], 3);
    EXPECT_EQ(ZebPlayerPrefs::JsonRoot(), value);
}

}  // namespace
