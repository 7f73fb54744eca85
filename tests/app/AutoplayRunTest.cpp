// The real executable plays a match by itself with --autoplay and prints it as it goes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "RunCommand.h"
#include "TestWorld.h"
#include "platform/core/Settings.h"

namespace {
// Runs the game executable and the Python balance tool as child processes, then checks exit codes,
// printed text and written files. A Result holds what one run left behind: RunGame fills all three
// fields, while RunBalance leaves `out` empty because the tool's stdout goes to a file. Tests that
// play a match directly first store a level in a fresh folder with DataDirAtLevel and hand that
// folder to RunGame. The balance tests read their results from the tables the tool writes.
struct Result {
    int code = -1;
    std::string out;  ///< stdout only: the transcript and the closing line
    std::string err;
};

Result RunGame(const std::string& dataDir, const std::string& args) {
    // stderr goes to a file in the data folder, which keeps `out` to stdout alone; the folder must
    // therefore exist before the command starts. `args` is pasted in unquoted, so it may hold
    // several options.
    const std::string cmd = std::string(MR_EXE) + " --data-dir " + dataDir + " " + args + " 2>" + dataDir + "/err.txt";
    const apptest::RunResult run = apptest::RunCommand(cmd);
    Result r;
    r.code = run.code;
    r.out = run.out;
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
    // This also moves the test process's own data folder, and the last call wins. The first test
    // counts on that when it reloads the settings after the game has run.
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
    // Gives the index of the first line that holds the text, or -1. Only `start` needs a check
    // against 0 below: each later index must exceed the one before it, so the -1 of a missing line
    // fails its comparison.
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
    // Only moulds between the countdown and the ranking count, and a player's line adds to both
    // sums. The test on `i` matters when the countdown is missing: the EXPECTs above do not stop
    // the test, and lines[-1] would be read.
    for (int i = countdown; i >= 0 && i < ranking; ++i) {
        moulds += lines[i].find("mould: table ") != std::string::npos;
        playerMoulds += lines[i].find("mould: table 0 (player)") != std::string::npos;
    }
    EXPECT_GE(moulds, 5) << r.out;
    EXPECT_GE(playerMoulds, 3) << "the autoplay finger completes moulds of its own\n" << r.out;
    // Every transcript line starts with the game time: 8 characters, two decimals, a space.
    for (int i = start; i <= nextMatch; ++i) {
        // A time of 0.43 is padded to four spaces and "0.43", which puts the dot at index 5 and
        // the separating space at index 8. The size check comes first and is an ASSERT because
        // both indices are read right after it.
        ASSERT_GT(lines[i].size(), 9u);
        EXPECT_EQ(lines[i][5], '.') << lines[i];
        EXPECT_EQ(lines[i][8], ' ') << lines[i];
    }
    // 90 s at 60 frames per second make 5400 frames.
    EXPECT_NE(r.out.find("stopped after 5400 frames"), std::string::npos) << "--seconds bounds the run";
    // The game stored the level from another process, so this one has to read the settings again
    // before it can see 12.
    eng::StoredSettings::Reload();
    EXPECT_EQ(eng::StoredSettings::GetInt("CurLevel"), 12) << "the next button stored the new level";
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

TEST(AutoplayRun, TheSameSeedPrintsTheSameMatch) {
    // Each run gets its own folder at level 1, so nothing the first run stores can change how the
    // second one starts.
    const std::string a = DataDirAtLevel(1), b = DataDirAtLevel(1);
    const Result first = RunGame(a, "--headless --autoplay --seed 5 --seconds 25");
    const Result second = RunGame(b, "--headless --autoplay --seed 5 --seconds 25");
    ASSERT_EQ(first.code, 0);
    // Without this, two runs that complete no mould at all would pass the comparison too.
    EXPECT_NE(first.out.find("mould: table 0"), std::string::npos) << first.out;
    EXPECT_EQ(first.out, second.out);
    std::error_code ec;
    std::filesystem::remove_all(a, ec);
    std::filesystem::remove_all(b, ec);
}

TEST(AutoplayRun, AHumanProfilePlaysTheSameMatchForTheSameSeed) {
    const std::string a = DataDirAtLevel(1), b = DataDirAtLevel(1), c = DataDirAtLevel(1);
    const Result first = RunGame(a, "--headless --autoplay casual --seed 5 --seconds 40");
    // The profile is written with an equals sign and comes last here, so equal output also shows
    // that both spellings and both option orders mean the same.
    const Result second = RunGame(b, "--headless --seed 5 --seconds 40 --autoplay=casual");
    const Result expert = RunGame(c, "--headless --autoplay expert --seed 5 --seconds 40");
    ASSERT_EQ(first.code, 0) << first.err;
    EXPECT_NE(first.out.find("mould: table 0 (player) score 1"), std::string::npos) << first.out;
    EXPECT_EQ(first.out, second.out);
    // If the profile name were ignored, the casual and expert runs would print the same text for
    // the same seed, and the comparison above would not notice.
    EXPECT_NE(first.out, expert.out) << "the casual finger is slower than the expert";
    std::error_code ec;
    for (const auto& d : {a, b, c}) std::filesystem::remove_all(d, ec);
}

TEST(AutoplayRun, UnknownProfilesAndOutOfRangeSettingsExitWithCodeTwoAndOneLine) {
    const std::string dir = test::MakeTempDir("mr-autoplay-bad");
    for (const char* bad : {"--autoplay pro", "--autoplay casual:wrong=3", "--autoplay reaction=-1",
                            "--autoplay novice:tempo=2", "--autoplay casual:miss=0.95", "--autoplay novice:wrong=abc"}) {
        // One folder serves all the cases because the redirection empties err.txt at each run, so
        // the newline count below covers this case alone. --frames 5 keeps the run short should a
        // bad value be accepted.
        const Result r = RunGame(dir, std::string("--headless --frames 5 ") + bad);
        EXPECT_EQ(r.code, 2) << bad;
        EXPECT_EQ(r.out, "") << bad << ": nothing is played";
        EXPECT_NE(r.err.find("accepted: expert, casual, novice"), std::string::npos) << bad << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << bad << ": " << r.err;
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

namespace {
/// Runs the balance tool; stdout and stderr go to files in `dir`.
Result RunBalance(const std::string& dir, const std::string& args) {
    const std::string cmd = std::string("/usr/bin/python3 ") + MR_BALANCE_TOOL + " " + args + " >" + dir +
                            "/out.txt 2>" + dir + "/err.txt";
    Result r;
    const int status = std::system(cmd.c_str());
    // std::system returns a wait status and not the exit code itself: on Linux an exit with 2
    // arrives as 512, from which WEXITSTATUS takes the 2. If the command did not exit normally the
    // result is -1, which no exit code equals.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream err(dir + "/err.txt");
    r.err.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
    return r;
}

std::string ReadFile(const std::string& path) {
    // A file that cannot be opened reads as empty text, so a missing table fails the checks that
    // look for a row. A check that text is absent would pass, and needs a check for present text
    // beside it.
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
}  // namespace

TEST(BalanceTool, RunsSeededMatchesAndWritesTheTablesAndTheChart) {
    const std::string dir = test::MakeTempDir("mr-balance");
    const std::string out = dir + "/result";
    const Result r = RunBalance(dir, std::string("--exe ") + MR_EXE +
                                         " --levels 11-12 --profiles expert,casual --matches 2 --jobs 2 --out " + out);
    ASSERT_EQ(r.code, 0) << r.err;
    // 2 levels x 2 profiles x 2 matches make 8.
    EXPECT_NE(r.err.find("8/8 matches"), std::string::npos) << "it shows progress\n" << r.err;
    const std::string summary = ReadFile(out + "/summary.csv");
    // The expert finger wins these levels; every match was read.
    EXPECT_NE(summary.find("expert,11,2,2,0,2,1.0,"), std::string::npos) << summary;
    // This row and the next stop at the count of unreadable matches, so they hold however many
    // matches were won; the level 11 row above pins the wins as well.
    EXPECT_NE(summary.find("expert,12,2,2,0,"), std::string::npos) << summary;
    EXPECT_NE(summary.find("casual,12,2,2,0,"), std::string::npos) << summary;
    const std::string matches = ReadFile(out + "/matches.csv");
    EXPECT_NE(matches.find("casual,11,2,ok,"), std::string::npos) << "seeds count from 1\n" << matches;
    EXPECT_NE(ReadFile(out + "/summary.md").find("| 11 | 100.0 % ("), std::string::npos) << ReadFile(out + "/summary.md");
    // The chart is expected only where matplotlib can be imported; the tables are checked either
    // way.
    if (std::system("/usr/bin/python3 -c 'import matplotlib' 2>/dev/null") == 0) {
        EXPECT_TRUE(std::filesystem::exists(out + "/balance.png"));
    }
    // The tables again from the match list alone, for a part of the points.
    const Result again = RunBalance(dir, "--from " + out + "/matches.csv --profiles expert --levels 11 --out " + dir + "/again");
    ASSERT_EQ(again.code, 0) << again.err;
    const std::string part = ReadFile(dir + "/again/summary.csv");
    EXPECT_NE(part.find("expert,11,2,2,0,2,1.0,"), std::string::npos) << part;
    // The match list also holds casual rows, so their absence shows that --profiles filters a
    // table rebuilt with --from.
    EXPECT_EQ(part.find("casual"), std::string::npos) << part;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

TEST(BalanceTool, AStoppedRunResumesOnlyForTheSameBuildAndOtherAssetsAreMeasuredApart) {
    const std::string dir = test::MakeTempDir("mr-balance-resume");
    const std::string out = dir + "/result";
    const std::string base = std::string("--exe ") + MR_EXE + " --levels 1 --profiles expert,novice --jobs 2 --out " + out;
    ASSERT_EQ(RunBalance(dir, base + " --matches 1 --order profile").code, 0);
    const std::string first = ReadFile(out + "/matches.csv");
    const Result more = RunBalance(dir, base + " --matches 2 --resume");
    ASSERT_EQ(more.code, 0) << more.err;
    // 1 level x 2 profiles x 2 matches make 4; the first run already left one for each profile, so
    // 2 are kept and 2 are played.
    EXPECT_NE(more.err.find("2 matches (1 levels x 2 profiles x 2) after 2 kept"), std::string::npos) << more.err;
    const std::string both = ReadFile(out + "/matches.csv");
    EXPECT_NE(both.find("expert,1,1,ok"), std::string::npos) << both;
    EXPECT_NE(both.find("expert,1,2,ok"), std::string::npos) << both;
    EXPECT_NE(ReadFile(out + "/summary.csv").find("novice,1,2,2,0,"), std::string::npos) << ReadFile(out + "/summary.csv");
    // The targets the measured points allow are checked in the table's notes.
    const std::string md = ReadFile(out + "/summary.md");
    EXPECT_NE(md.find("- expert wins at least 95 % everywhere: yes (lowest 100.0 %)"), std::string::npos) << md;
    EXPECT_NE(md.find("- novice wins level 1 at least 50 %: "), std::string::npos) << md;

    // A copy of the assets whose opponents never err and never wait is another build: no resuming into it.
    const std::string assets = dir + "/assets";
    // For an executable at root/bin/game the two parent_path calls give root, and the assets lie
    // in root/share/mouldrush.
    const auto built = std::filesystem::path(MR_EXE).parent_path().parent_path() / "share" / "mouldrush";
    // canonical resolves links in the path first. Working on a copy leaves the assets of the other
    // runs untouched when the scene is edited below.
    std::filesystem::copy(std::filesystem::canonical(built), assets, std::filesystem::copy_options::recursive);
    {
        const std::string scene = assets + "/Scenes/GameScene.json";
        std::string text = ReadFile(scene);
        const std::pair<std::string, std::string> values[] = {{"\"chooseInterval\": ", "0.05"},
                                                              {"\"chooseRightProb\": ", "1.0"}};
        for (const auto& [key, value] : values)
            for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
                // The old value reaches from the end of the key to the next comma or closing
                // brace, which stays: a value of 1.5 followed by a comma becomes 0.05 and the same
                // comma. This suits plain numbers only, as a list would be cut at its first comma.
                const auto end = text.find_first_of(",}", at + key.size());
                text.replace(at + key.size(), end - at - key.size(), value);
            }
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the scene before the tool reads it.
        std::ofstream(scene) << text;
    }
    const Result other = RunBalance(dir, base + " --matches 2 --resume --assets " + assets);
    EXPECT_EQ(other.code, 2) << other.err;
    EXPECT_NE(other.err.find("another build or other assets"), std::string::npos) << other.err;
    EXPECT_EQ(ReadFile(out + "/matches.csv"), both) << "a refused resume leaves the results alone";
    // `base` already holds an --out, and the later one has to win, since the table is read from
    // /fast. Without --resume there are no earlier results to match, so the changed assets are
    // accepted.
    const Result fast = RunBalance(dir, base + " --matches 1 --assets " + assets + " --out " + dir + "/fast");
    ASSERT_EQ(fast.code, 0) << fast.err;
    EXPECT_NE(ReadFile(dir + "/fast/summary.csv").find("novice,1,1,1,0,0,0.0,"), std::string::npos)
        << "opponents that never wait beat the novice\n" << ReadFile(dir + "/fast/summary.csv");
    EXPECT_NE(first, "");
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

TEST(BalanceTool, BadProfilesAndNumbersAreRefusedAndCrashedMatchesAreCounted) {
    const std::string dir = test::MakeTempDir("mr-balance-bad");
    const std::string exe = std::string(" --exe ") + MR_EXE + " --out " + dir + "/result";
    for (const std::string bad : {"--profiles casual,pro", "--profiles novice:wrong=7", "--levels 0-4",
                                  "--levels 5-2", "--matches 0", "--jobs 0", "--matches many", "--seed -1",
                                  "--timeout nan", "--profiles casual,casual", "--assets /nonexistent",
                                  "--order levels"}) {
        // The bad value stands before a valid --exe and --out, so it is the only reason for a
        // refusal. `exe` begins with the space that separates the two.
        const Result r = RunBalance(dir, bad + exe);
        EXPECT_EQ(r.code, 2) << bad << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << bad << ": " << r.err;
        EXPECT_NE(r.err.find("accept"), std::string::npos) << bad << ": " << r.err;
    }
    EXPECT_FALSE(std::filesystem::exists(dir + "/result")) << "nothing is run on a bad command line";
    // A game that dies in the middle of its match (it passes the profile check, then crashes).
    const std::string crasher = dir + "/crasher.sh";
    {
        // The inner block closes the stream, so the whole script is on disk before it is run.
        std::ofstream f(crasher);
        // The run of quotes closes the single-quoted shell text, adds an apostrophe and opens it
        // again, so that the line prints "player's". $$ is the script's own process id, so it
        // kills itself with SIGSEGV, which is signal 11.
        f << "#!/bin/sh\ncase \"$*\" in *--frames*) exit 0;; esac\n"
             "echo '    0.43 match: level 3, guide on the player'\"'\"'s table'\nkill -SEGV $$\n";
    }
    // The new file needs the execute bit, or the tool could not start it as a game.
    std::filesystem::permissions(crasher, std::filesystem::perms::owner_all);
    const Result r = RunBalance(dir, "--exe " + crasher + " --levels 3 --profiles casual --matches 3 --jobs 2 --out " +
                                         dir + "/crashed");
    // Matches that ran and failed give 1, unlike the 2 of a refused command line above.
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find("3 unreadable"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("killed by signal 11"), std::string::npos) << r.err;
    // The row reads: level 3, 3 matches, 0 read, 3 unreadable. Crashed matches stay in the total.
    EXPECT_NE(ReadFile(dir + "/crashed/summary.csv").find("casual,3,3,0,3"), std::string::npos)
        << ReadFile(dir + "/crashed/summary.csv");
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
