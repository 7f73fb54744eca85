// Tests of the local remote settings: defaults before any fetch, typed reads, bad files.
#include <gtest/gtest.h>

#include <fstream>

#include "TestWorld.h"
#include "platform/kit/RemoteSettings.h"

using namespace eng;

namespace {

// Writes small settings files into the test's data folder and checks what the typed getters make
// of them. A getter returns the stored value when its kind fits and the caller's default
// otherwise. The tests also pin down when a warning is logged, since a missing file is normal and
// a bad one is not.
class RemoteSettingsTest : public test::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        RemoteSettings::Reload();
    }
    void Write(const std::string& text) {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // Reload.
        std::ofstream(RemoteSettings::FilePath()) << text;
        RemoteSettings::Reload();
    }
};

TEST_F(RemoteSettingsTest, NoFileGivesEveryDefaultSilently) {
    LogCapture logs;
    EXPECT_FALSE(RemoteSettings::GetBool("EnableBanner", false));
    EXPECT_TRUE(RemoteSettings::GetBool("CanAdsByRemote", true));
    EXPECT_EQ(RemoteSettings::GetInt("n", 7), 7);
    EXPECT_EQ(RemoteSettings::GetString("s", "d"), "d");
    EXPECT_FALSE(RemoteSettings::HasKey("EnableBanner"));
    EXPECT_EQ(logs.Count(LogLevel::Warning), 0);
}

TEST_F(RemoteSettingsTest, ReadsTypedValues) {
    Write(R"({"EnableBanner": true, "CanAdsByRemote": false, "n": 12, "f": 0.5, "s": "x"})");
    EXPECT_TRUE(RemoteSettings::GetBool("EnableBanner", false));
    EXPECT_FALSE(RemoteSettings::GetBool("CanAdsByRemote", true));
    EXPECT_EQ(RemoteSettings::GetInt("n"), 12);
    EXPECT_FLOAT_EQ(RemoteSettings::GetFloat("f"), 0.5f);
    // A whole number may be read as a float: 12 gives 12.0.
    EXPECT_FLOAT_EQ(RemoteSettings::GetFloat("n"), 12.0f);
    EXPECT_EQ(RemoteSettings::GetString("s"), "x");
    EXPECT_TRUE(RemoteSettings::HasKey("s"));
}

TEST_F(RemoteSettingsTest, AValueOfAnotherKindGivesTheDefaultWithOneWarning) {
    Write(R"({"EnableBanner": "yes", "n": 1e12})");
    LogCapture logs;
    EXPECT_FALSE(RemoteSettings::GetBool("EnableBanner", false));
    EXPECT_TRUE(RemoteSettings::GetBool("EnableBanner", true));
    // 1e12 is a number but too large for a 32-bit int, so the default comes back, not a truncated
    // value.
    EXPECT_EQ(RemoteSettings::GetInt("n", -1), -1);
    // One warning per key: "EnableBanner" is read twice but warned of once, and "n" adds the
    // second.
    EXPECT_EQ(logs.Count(LogLevel::Warning), 2);
}

TEST_F(RemoteSettingsTest, AMalformedFileGivesDefaultsWithAWarning) {
    // In turn: cut-off JSON, valid JSON that is not an object, an empty file, and bytes that are
    // not UTF-8.
    for (const char* bad : {"{\"EnableBanner\": tr", "[true]", "", "\xFF\xFE"}) {
        Write(bad);
        LogCapture logs;
        EXPECT_TRUE(RemoteSettings::GetBool("CanAdsByRemote", true)) << bad;
        EXPECT_FALSE(RemoteSettings::GetBool("EnableBanner", false)) << bad;
        EXPECT_EQ(logs.Count(LogLevel::Warning), 1) << bad;
    }
}

TEST_F(RemoteSettingsTest, FollowsTheDataFolder) {
    Write(R"({"EnableBanner": true})");
    EXPECT_TRUE(RemoteSettings::GetBool("EnableBanner"));
    const std::string other = test::MakeTempDir("mr-remote");
    // No Reload follows, so the settings must notice the changed folder by themselves, here and on
    // the way back.
    Paths::SetDataDir(other);
    EXPECT_FALSE(RemoteSettings::GetBool("EnableBanner")) << "another folder, no file";
    Paths::SetDataDir(dataDir);
    EXPECT_TRUE(RemoteSettings::GetBool("EnableBanner"));
    std::filesystem::remove_all(other);
}

}  // namespace
