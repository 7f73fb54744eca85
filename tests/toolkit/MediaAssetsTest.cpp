// Reading text files from the read-only asset folder, and paths that would leave it.
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>

#include "TestWorld.h"
#include "toolkit/ZebUtilsMedia.h"

using namespace eng;

namespace {

// Reads files through ZebUtilsMedia::ReadStreamingAssets from a temporary asset folder that the
// fixture builds for each test. SetUp points the global asset path at that folder and TearDown
// puts the old path back. A file placed beside StreamingAssets lets the tests tell a refused path
// from a missing file.
class StreamingAssets : public test::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        shipped = Paths::assetsPath();
        assets = test::MakeTempDir("mr-assets");
        Paths::SetAssetsDir(assets);
        std::filesystem::create_directories(assets + "/StreamingAssets/config");
        std::ofstream(assets + "/StreamingAssets/config/remote.json") << "{\"on\": true}";
        // Opening the stream is enough to create a file of zero length.
        std::ofstream(assets + "/StreamingAssets/empty.txt");
        // One level above the readable folder, so "../secret.txt" names a file that does exist.
        std::ofstream(assets + "/secret.txt") << "outside the folder";
    }
    void TearDown() override {
        // Put back before the folder is deleted, so the global path does not point at a removed
        // directory.
        Paths::SetAssetsDir(shipped);
        std::filesystem::remove_all(assets);
        WorldTest::TearDown();
    }
    std::string shipped, assets;
};

TEST_F(StreamingAssets, ReadsAFileOfTheFolder) {
    EXPECT_EQ(ZebUtilsMedia::ReadStreamingAssets("config/remote.json"), std::optional<std::string>("{\"on\": true}"));
    EXPECT_EQ(ZebUtilsMedia::ReadStreamingAssets("config/../config/./remote.json"),
              std::optional<std::string>("{\"on\": true}"))
        << "a path that stays inside is fine";
}

TEST_F(StreamingAssets, MissingAndEmptyFilesGiveNothing) {
    LogCapture log;
    EXPECT_FALSE(ZebUtilsMedia::ReadStreamingAssets("nope.txt"));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "nope.txt"));
    EXPECT_FALSE(ZebUtilsMedia::ReadStreamingAssets("empty.txt"));
    EXPECT_FALSE(ZebUtilsMedia::ReadStreamingAssets("config")) << "a folder is no text";
}

TEST_F(StreamingAssets, PathsLeavingTheFolderAreRefused) {
    // The second path goes down one folder and up two, so it leaves the root although it starts
    // inside it.
    for (const char* p : {"../secret.txt", "config/../../secret.txt", "/etc/passwd", ""}) {
        // A fresh capture in each round keeps an earlier path's error from satisfying the check.
        LogCapture log;
        EXPECT_FALSE(ZebUtilsMedia::ReadStreamingAssets(p)) << p;
        EXPECT_TRUE(log.Contains(LogLevel::Error, "not a path inside the asset folder")) << p;
    }
}

}  // namespace
