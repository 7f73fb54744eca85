// The real executable plays a match by itself with --autoplay and prints it as it goes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "TestWorld.h"
#include "platform/core/Settings.h"

namespace {
struct Result {
    int code = -1;
    std::string out;  ///< stdout only: the transcript and the closing line
    std::string err;
};

Result RunGame(const std::string& dataDir, const std::string& args) {
    const std::string cmd = std::string(MR_EXE) + " --data-dir " + dataDir + " " + args + " 2>" + dataDir + "/err.txt";
    Result r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf{};
    while (size_t n = fread(buf.data(), 1, buf.size(), p)) r.out.append(buf.data(), n);
    const int status = pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream err(dataDir + "/err.txt");
    r.err.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
    return r;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

/// A data folder whose stored level is `level` (level 11 is a 60 s level, so a whole match and the start of
/// the next one fit into 90 s).
std::string DataDirAtLevel(int level) {
    const std::string dir = test::MakeTempDir("mr-autoplay-run");
    eng::Paths::SetDataDir(dir);
    eng::StoredSettings::Reload();
    eng::StoredSettings::SetInt("CurLevel", level);
    eng::StoredSettings::Save();
    return dir;
}
}  // namespace

TEST(AutoplayRun, PlaysAWholeMatchPrintsItAndGoesOnToTheNextLevel) {
    const std::string dir = DataDirAtLevel(11);
    const Result r = RunGame(dir, "--headless --autoplay --seed 3 --seconds 90");
    ASSERT_EQ(r.code, 0) << r.out;
    const auto lines = Lines(r.out);
    auto find = [&](const std::string& what) {
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].find(what) != std::string::npos) return static_cast<int>(i);
        return -1;
    };
    const int start = find("match: level 11");
    const int guide = find("guide: done");
    const int countdown = find("countdown: start, level 11");
    const int ranking = find("ranking: 1.");
    const int next = find("next: level 12");
    const int nextMatch = find("match: level 12");
    ASSERT_GE(start, 0) << r.out;
    EXPECT_LT(start, guide) << r.out;
    EXPECT_LT(guide, countdown) << r.out;
    EXPECT_LT(countdown, ranking) << r.out;
    EXPECT_LT(ranking, next) << r.out;
    EXPECT_LT(next, nextMatch) << r.out;
    int moulds = 0, playerMoulds = 0;
    for (int i = countdown; i >= 0 && i < ranking; ++i) {
        moulds += lines[i].find("mould: table ") != std::string::npos;
        playerMoulds += lines[i].find("mould: table 0 (player)") != std::string::npos;
    }
    EXPECT_GE(moulds, 5) << r.out;
    EXPECT_GE(playerMoulds, 3) << "the autoplay finger completes moulds of its own\n" << r.out;
    // Every transcript line starts with the game time: 8 characters, two decimals, a space.
    for (int i = start; i <= nextMatch; ++i) {
        ASSERT_GT(lines[i].size(), 9u);
        EXPECT_EQ(lines[i][5], '.') << lines[i];
        EXPECT_EQ(lines[i][8], ' ') << lines[i];
    }
    EXPECT_NE(r.out.find("stopped after 5400 frames"), std::string::npos) << "--seconds bounds the run";
    eng::StoredSettings::Reload();
    EXPECT_EQ(eng::StoredSettings::GetInt("CurLevel"), 12) << "the next button stored the new level";
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

TEST(AutoplayRun, TheSameSeedPrintsTheSameMatch) {
    const std::string a = DataDirAtLevel(1), b = DataDirAtLevel(1);
    const Result first = RunGame(a, "--headless --autoplay --seed 5 --seconds 25");
    const Result second = RunGame(b, "--headless --autoplay --seed 5 --seconds 25");
    ASSERT_EQ(first.code, 0);
    EXPECT_NE(first.out.find("mould: table 0"), std::string::npos) << first.out;
    EXPECT_EQ(first.out, second.out);
    std::error_code ec;
    std::filesystem::remove_all(a, ec);
    std::filesystem::remove_all(b, ec);
}

TEST(AutoplayRun, AHumanProfilePlaysTheSameMatchForTheSameSeed) {
    const std::string a = DataDirAtLevel(1), b = DataDirAtLevel(1), c = DataDirAtLevel(1);
    const Result first = RunGame(a, "--headless --autoplay casual --seed 5 --seconds 40");
    const Result second = RunGame(b, "--headless --seed 5 --seconds 40 --autoplay=casual");
    const Result expert = RunGame(c, "--headless --autoplay expert --seed 5 --seconds 40");
    ASSERT_EQ(first.code, 0) << first.err;
    EXPECT_NE(first.out.find("mould: table 0 (player) score 1"), std::string::npos) << first.out;
    EXPECT_EQ(first.out, second.out);
    EXPECT_NE(first.out, expert.out) << "the casual finger is slower than the expert";
    std::error_code ec;
    for (const auto& d : {a, b, c}) std::filesystem::remove_all(d, ec);
}

TEST(AutoplayRun, UnknownProfilesAndOutOfRangeSettingsExitWithCodeTwoAndOneLine) {
    const std::string dir = test::MakeTempDir("mr-autoplay-bad");
    for (const char* bad : {"--autoplay pro", "--autoplay casual:wrong=3", "--autoplay reaction=-1",
                            "--autoplay novice:tempo=2"}) {
        const Result r = RunGame(dir, std::string("--headless --frames 5 ") + bad);
        EXPECT_EQ(r.code, 2) << bad;
        EXPECT_EQ(r.out, "") << bad << ": nothing is played";
        EXPECT_NE(r.err.find("accepted: expert, casual, novice"), std::string::npos) << bad << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << bad << ": " << r.err;
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
