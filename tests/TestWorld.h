// Test fixture: a fresh world, a seeded randomness seam and a private data folder for every test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/core/Engine.h"

namespace test {

/// Makes a new empty directory under the system temp folder.
inline std::string MakeTempDir(const std::string& tag = "mr") {
    std::string base = std::filesystem::temp_directory_path().string() + "/" + tag + "-XXXXXX";
    std::string buf = base;
    char* p = mkdtemp(buf.data());
    return p ? std::string(p) : std::string();
}

/// Resets the world before and after each test; the data folder is a fresh temporary one, randomness is
/// seeded (override `Seed()`), the console log is quiet (errors still print), and headless mode is on.
class WorldTest : public ::testing::Test {
protected:
    virtual std::uint32_t Seed() const { return 1234; }
    void SetUp() override {
        eng::Log::SetConsoleLevel(eng::LogLevel::Error);
        dataDir = MakeTempDir("mr-data");
        eng::Paths::SetDataDir(dataDir);
        eng::RandomSeam::UseSeed(Seed());
        eng::Application::SetHeadless(true);
        eng::World::Get().Reset();
        eng::Time::SetTimeScale(1.0f);
        eng::Resources::ClearCache();
    }
    void TearDown() override {
        eng::World::Get().Reset();
        eng::Resources::ClearCache();
        eng::Time::SetTimeScale(1.0f);
        std::error_code ec;
        std::filesystem::remove_all(dataDir, ec);
        eng::Log::SetConsoleLevel(eng::LogLevel::Info);
    }
    /// Runs frames of 1/60 s.
    void Frames(int n) { eng::World::Get().Run(n, 1.0 / 60.0); }
    /// Runs frames of 1/60 s for `seconds` of unscaled time.
    void Seconds(double s) { eng::World::Get().RunFor(s, 1.0 / 60.0); }

    std::string dataDir;
};

}  // namespace test
