// Tests of the local social service: signed out unless configured, reports only while signed in.
#include <gtest/gtest.h>

#include <fstream>

#include "TestWorld.h"
#include "platform/kit/SocialService.h"

using namespace eng;

namespace {

// Checks that signing in to the local social service works when it was set up, either by Configure
// or by a file in the data folder, and that reports are kept while signed in. The service is
// static, so the fixture resets it before and after each test. Authenticate has to come before a
// report.
class SocialTest : public test::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        SocialService::Reset();
    }
    void TearDown() override {
        SocialService::Reset();
        WorldTest::TearDown();
    }
};

TEST_F(SocialTest, SignInFailsUnlessConfigured) {
    // Starts as true, so the check passes only if the callback ran with false before Authenticate
    // returned.
    bool result = true;
    SocialService::Authenticate([&](bool ok) { result = ok; });
    EXPECT_FALSE(result);
    EXPECT_FALSE(SocialService::IsAuthenticated());
    EXPECT_EQ(SocialService::LocalUserName(), "");
}

TEST_F(SocialTest, SignInFromCodeOrFromTheDataFolder) {
    SocialService::Configure(true, "Ana");
    SocialService::Authenticate();
    EXPECT_TRUE(SocialService::IsAuthenticated());
    EXPECT_EQ(SocialService::LocalUserName(), "Ana");

    // Drops the sign-in and the name given in code, so "Bo" can only come from the file.
    SocialService::Reset();
    std::ofstream(dataDir + "/social.json") << R"({"signIn": true, "userName": "Bo"})";
    SocialService::Authenticate();
    EXPECT_TRUE(SocialService::IsAuthenticated());
    EXPECT_EQ(SocialService::LocalUserName(), "Bo");

    SocialService::Reset();
    std::ofstream(dataDir + "/social.json") << "{broken";
    LogCapture logs;
    SocialService::Authenticate();
    // A broken file leaves the user signed out, with a warning that names it.
    EXPECT_FALSE(SocialService::IsAuthenticated());
    EXPECT_TRUE(logs.Contains(LogLevel::Warning, "social.json"));
}

TEST_F(SocialTest, ReportsAreRefusedWhileSignedOutAndKeptWhileSignedIn) {
    bool ok = true;
    SocialService::ReportScore(10, "board", [&](bool r) { ok = r; });
    EXPECT_FALSE(ok);
    EXPECT_TRUE(SocialService::Scores("board").empty());

    SocialService::Configure(true);
    SocialService::Authenticate();
    SocialService::ReportScore(10, "board", [&](bool r) { ok = r; });
    SocialService::ReportScore(12, "board");
    SocialService::ReportProgress("ach", 50.0);
    EXPECT_TRUE(ok);
    // Scores are kept in the order reported, and the refused 10 from before the sign-in is not
    // among them.
    EXPECT_EQ(SocialService::Scores("board"), (std::vector<std::int64_t>{10, 12}));
    EXPECT_DOUBLE_EQ(SocialService::Progress("ach"), 50.0);
    // -1 means that no progress was reported, which keeps it apart from a reported 0.
    EXPECT_DOUBLE_EQ(SocialService::Progress("other"), -1.0);
    SocialService::ShowLeaderboardUI();
    SocialService::ShowAchievementsUI();
    EXPECT_EQ(SocialService::LeaderboardScreensShown(), 1);
    EXPECT_EQ(SocialService::AchievementScreensShown(), 1);
}

}  // namespace
