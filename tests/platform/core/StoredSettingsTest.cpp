// Stored settings against damaged, foreign and extreme files, killed saves and a data folder that cannot be
// written.
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <thread>

#include "TestWorld.h"

using namespace eng;
namespace fs = std::filesystem;

namespace {
void WriteSettings(const std::string& text) { std::ofstream(StoredSettings::FilePath(), std::ios::trunc) << text; }

std::string ReadAll(const std::string& file) {
    std::string text;
    ReadFile(file, text);
    return text;
}

std::vector<std::string> CorruptCopies() {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(Paths::persistentDataPath())) {
        const std::string name = e.path().filename().string();
        if (name.rfind("settings.json.corrupt.", 0) == 0) out.push_back(e.path().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}
}  // namespace

class StoredSettingsTest : public test::WorldTest {
protected:
    void TearDown() override {
        StoredSettings::Reload();
        test::WorldTest::TearDown();
    }
};

TEST_F(StoredSettingsTest, UnreadableFilesAreKeptAsideWithOneWarning) {
    const char* bad[] = {"{ \"CurLevel\": {\"i\": 3", "not json at all", "[1,2,3]", "\"text\"", ""};
    for (const char* text : bad) {
        StoredSettings::Reload();
        WriteSettings(text);
        LogCapture cap;
        EXPECT_EQ(StoredSettings::GetInt("CurLevel", 1), 1) << text;
        EXPECT_EQ(cap.Count(LogLevel::Warning), 1) << text;
        EXPECT_TRUE(cap.Contains("kept as settings.json.corrupt.")) << text;
    }
}

TEST_F(StoredSettingsTest, EachCorruptFileGetsItsOwnCopyAndOnlyTheNewestAreKept) {
    // Every damaged file is a different text: none may overwrite an earlier copy.
    std::set<std::string> contents;
    const int n = StoredSettings::kCorruptCopiesKept + 2;
    for (int i = 0; i < n; ++i) {
        StoredSettings::Reload();
        const std::string text = "{ broken " + std::to_string(i);
        WriteSettings(text);
        LogCapture cap;
        (void)StoredSettings::GetInt("CurLevel", 1);
        const auto copies = CorruptCopies();
        ASSERT_FALSE(copies.empty());
        contents.clear();
        for (const auto& c : copies) contents.insert(ReadAll(c));
        EXPECT_EQ(contents.count(text), 1u) << "the newest damaged file is kept, round " << i;
        EXPECT_EQ(copies.size(), std::min<size_t>(i + 1, StoredSettings::kCorruptCopiesKept));
    }
    // The oldest went; the last few stay, each with its own text.
    EXPECT_EQ(contents, (std::set<std::string>{"{ broken 2", "{ broken 3", "{ broken 4"}));
}

TEST_F(StoredSettingsTest, ForeignAndWronglyTypedEntriesAreKeptAndIgnored) {
    WriteSettings(R"({"CurLevel": {"i": 7}, "Sound": true, "Odd": {"i": "x"}, "Two": {"i": 1, "f": 2.0},
                     "Half": {"i": 1.5}, "Name": {"s": "玩家"}})");
    LogCapture cap;
    EXPECT_EQ(StoredSettings::GetInt("CurLevel", 1), 7) << "a foreign entry never resets the others";
    EXPECT_EQ(StoredSettings::GetString("Name"), "玩家");
    EXPECT_FALSE(StoredSettings::HasKey("Sound"));
    EXPECT_EQ(StoredSettings::GetInt("Odd", -1), -1);
    EXPECT_EQ(StoredSettings::GetInt("Half", -1), -1);
    EXPECT_EQ(cap.Count(LogLevel::Warning), 0);
    EXPECT_TRUE(CorruptCopies().empty());

    // A save writes the foreign entries back as they were; a set replaces one.
    StoredSettings::SetInt("Odd", 4);
    ASSERT_TRUE(StoredSettings::Save());
    auto j = nlohmann::json::parse(ReadAll(StoredSettings::FilePath()));
    EXPECT_EQ(j["Sound"], true);
    EXPECT_EQ(j["Two"], nlohmann::json::parse(R"({"i": 1, "f": 2.0})"));
    EXPECT_EQ(j["Half"], nlohmann::json::parse(R"({"i": 1.5})"));
    EXPECT_EQ(j["Odd"], nlohmann::json::parse(R"({"i": 4})"));
    StoredSettings::Reload();
    EXPECT_EQ(StoredSettings::GetInt("Odd"), 4);
    EXPECT_EQ(StoredSettings::GetInt("CurLevel"), 7);
}

struct ExtremeCase {
    const char* file;
    int expected;
};

class StoredSettingsExtremes : public StoredSettingsTest, public ::testing::WithParamInterface<ExtremeCase> {};

TEST_P(StoredSettingsExtremes, IntegersBeyond32BitsAreClampedWithAWarning) {
    WriteSettings(GetParam().file);
    LogCapture cap;
    EXPECT_EQ(StoredSettings::GetInt("CurLevel", 1), GetParam().expected);
    EXPECT_EQ(cap.Count(LogLevel::Warning), 1);
    EXPECT_TRUE(cap.Contains("beyond a 32-bit integer"));
}

INSTANTIATE_TEST_SUITE_P(
    Files, StoredSettingsExtremes,
    ::testing::Values(ExtremeCase{R"({"CurLevel": {"i": 99999999999}})", std::numeric_limits<int>::max()},
                      ExtremeCase{R"({"CurLevel": {"i": 18446744073709551615}})", std::numeric_limits<int>::max()},
                      ExtremeCase{R"({"CurLevel": {"i": -99999999999}})", std::numeric_limits<int>::min()}));

TEST_F(StoredSettingsTest, ClampedReadsStayInRangeAndSayWhy) {
    StoredSettings::SetInt("CurLevel", std::numeric_limits<int>::max());
    LogCapture cap;
    EXPECT_EQ(StoredSettings::GetIntClamped("CurLevel", 1, 1, 1000), 1000);
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, "outside 1..1000"));
    StoredSettings::SetInt("CurLevel", -5);
    EXPECT_EQ(StoredSettings::GetIntClamped("CurLevel", 1, 1, 1000), 1);
    cap.Clear();
    StoredSettings::SetInt("CurLevel", 12);
    EXPECT_EQ(StoredSettings::GetIntClamped("CurLevel", 1, 1, 1000), 12);
    EXPECT_EQ(StoredSettings::GetIntClamped("Missing", 3, 1, 1000), 3);
    EXPECT_EQ(cap.Count(LogLevel::Warning), 0);
}

TEST_F(StoredSettingsTest, FloatsTheFileCannotHoldAreNeverWritten) {
    // 1e300 in the file is read as the largest float; infinities and NaN are refused by SetFloat, so the next
    // start never finds a null it would refuse.
    WriteSettings(R"({"Big": {"f": 1e300}, "Small": {"f": -1e300}, "Volume": {"f": 0.5}})");
    LogCapture cap;
    EXPECT_EQ(StoredSettings::GetFloat("Big"), std::numeric_limits<float>::max());
    EXPECT_EQ(StoredSettings::GetFloat("Small"), -std::numeric_limits<float>::max());
    EXPECT_EQ(cap.Count(LogLevel::Warning), 2);
    for (float bad : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                      std::numeric_limits<float>::quiet_NaN()}) {
        StoredSettings::SetFloat("Volume", bad);
        EXPECT_EQ(StoredSettings::GetFloat("Volume"), 0.5f) << "the stored value stays";
    }
    ASSERT_TRUE(StoredSettings::Save());
    const std::string text = ReadAll(StoredSettings::FilePath());
    EXPECT_EQ(text.find("null"), std::string::npos) << text;
    StoredSettings::Reload();
    cap.Clear();
    EXPECT_EQ(StoredSettings::GetFloat("Volume"), 0.5f);
    EXPECT_EQ(StoredSettings::GetFloat("Big"), std::numeric_limits<float>::max());
    EXPECT_EQ(cap.Count(LogLevel::Warning), 0) << "what was saved reads back without complaint";
    EXPECT_TRUE(CorruptCopies().empty());
}

TEST_F(StoredSettingsTest, TemporaryFilesOfKilledSavesAreRemovedAtStart) {
    StoredSettings::SetInt("CurLevel", 4);
    ASSERT_TRUE(StoredSettings::Save());
    // A save killed between writing and renaming leaves its temporary file; pid 2^22+1 runs no process
    // (above the kernel's largest pid), this process's own name is stale too, and a running process's
    // (pid 1) is left alone.
    const std::string dead = StoredSettings::FilePath() + ".tmp.4194305";
    const std::string own = StoredSettings::FilePath() + ".tmp." + std::to_string(::getpid());
    const std::string live = StoredSettings::FilePath() + ".tmp.1";
    const std::string other = StoredSettings::FilePath() + ".tmp.notapid";
    for (const auto& f : {dead, own, live, other}) std::ofstream(f) << "{\"CurLevel\": {\"i\"";
    StoredSettings::Reload();
    EXPECT_EQ(StoredSettings::GetInt("CurLevel"), 4);
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_FALSE(fs::exists(own));
    EXPECT_TRUE(fs::exists(live));
    EXPECT_TRUE(fs::exists(other));
    fs::remove(live);
    fs::remove(other);
}

TEST_F(StoredSettingsTest, UnwritableDataFolderPlaysOnInMemoryWithQuietSaves) {
    // A data folder below a plain file can never be made, whoever runs the test (root included). The host
    // gives the one warning at start; the settings add no line of their own for each failed save.
    const std::string blocker = dataDir + "/blocker";
    std::ofstream(blocker) << "x";
    Paths::SetDataDir(blocker + "/data");
    LogCapture cap;
    EXPECT_EQ(StoredSettings::GetInt("CurLevel", 1), 1);
    EXPECT_FALSE(StoredSettings::LastSaveFailed());
    for (int level = 2; level <= 5; ++level) {
        StoredSettings::SetInt("CurLevel", level);
        EXPECT_FALSE(StoredSettings::Save());
        EXPECT_TRUE(StoredSettings::LastSaveFailed());
    }
    EXPECT_EQ(StoredSettings::GetInt("CurLevel"), 5) << "progress lives on in memory";
    EXPECT_EQ(cap.Count(LogLevel::Warning) + cap.Count(LogLevel::Error), 0);

    // Back on a folder that works: the next save succeeds and clears the failure.
    Paths::SetDataDir(dataDir);
    StoredSettings::SetInt("CurLevel", 6);
    EXPECT_TRUE(StoredSettings::Save());
    EXPECT_FALSE(StoredSettings::LastSaveFailed());
}

TEST_F(StoredSettingsTest, AFolderThatBreaksLaterLogsOneErrorAndTheLastSaveCounts) {
    StoredSettings::SetInt("CurLevel", 2);
    ASSERT_TRUE(StoredSettings::Save());
    // The settings file's name taken by a folder: every rename onto it fails.
    fs::remove(StoredSettings::FilePath());
    fs::create_directories(StoredSettings::FilePath() + "/x");
    LogCapture cap;
    EXPECT_FALSE(StoredSettings::Save());
    EXPECT_FALSE(StoredSettings::Save());
    EXPECT_TRUE(StoredSettings::LastSaveFailed());
    EXPECT_EQ(cap.Count(LogLevel::Error), 1);
    fs::remove_all(StoredSettings::FilePath());
    EXPECT_TRUE(StoredSettings::Save());
    EXPECT_FALSE(StoredSettings::LastSaveFailed());
    EXPECT_EQ(nlohmann::json::parse(ReadAll(StoredSettings::FilePath()))["CurLevel"]["i"], 2);
}
