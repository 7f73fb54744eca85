// Command-line values the game refuses, and the assets folder it needs: one line, a fixed exit code.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "RunCommand.h"
#include "SourceDirs.h"
#include "TestWorld.h"

namespace {
using apptest::RunResult;

// Checks which command-line values and asset folders the game refuses, accepts or merely warns
// about, by running it and reading the exit code and the joined output. Exec puts `env` in front
// of the command, so MOULDRUSH_ASSETS=dir sets that variable for one run, and an empty text sets
// nothing. Refusals come from a table: each Refused entry becomes one run of the
// CommandLineRefuses test.
RunResult Exec(const std::string& env, const std::string& args) {
    // Created at the first call and then shared by the later runs of this process.
    static const std::string data = test::MakeTempDir("mr-cli-values");
    const std::string cmd = env + " " + std::string(MR_EXE) + " --data-dir " + data + " " + args + " 2>&1";
    return apptest::RunCommand(cmd);
}

int LineCount(const std::string& s) {
    int n = 0;
    // Lines are counted by their newlines, so a last line without one would not count.
    for (char c : s) n += c == '\n';
    return n;
}

struct Refused {
    const char* args;
    const char* names;  ///< the message names the option and what is wrong
};

class CommandLineRefuses : public testing::TestWithParam<Refused> {};
}  // namespace

TEST_P(CommandLineRefuses, WithOneLineAndExitCodeTwo) {
    const RunResult r = Exec("", std::string("--headless --quiet ") + GetParam().args);
    EXPECT_EQ(r.code, 2) << r.out;
    EXPECT_EQ(LineCount(r.out), 1) << r.out;
    EXPECT_NE(r.out.find(GetParam().names), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("stopped after"), std::string::npos) << "refused values never start a run\n" << r.out;
}

// gtest allows no spaces or dashes in test names, so cases are named by position, Case0 being
// "--frames -5". An entry added in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Values, CommandLineRefuses,
    testing::Values(Refused{"--frames -5", "--frames"}, Refused{"--frames 0", "--frames"},
                    Refused{"--seconds -5", "--seconds"}, Refused{"--seconds 0", "--seconds"},
                    Refused{"--seconds nan", "--seconds"}, Refused{"--seconds inf", "--seconds"},
                    Refused{"--seconds -inf", "--seconds"}, Refused{"--frames 12abc", "--frames"},
                    Refused{"--scene ../../../etc/passwd", "scene name"}, Refused{"--scene /etc/passwd", "scene name"},
                    Refused{"--scene Scenes/GameScene", "scene name"}, Refused{"--scene NoSuchScene", "NoSuchScene"},
                    Refused{"--lang Klingon", "accepted: English, Chinese"}, Refused{"--width 10", "--width"},
                    Refused{"--no-such-option", "no-such-option"}),
    [](const testing::TestParamInfo<Refused>& i) { return "Case" + std::to_string(i.index); });

TEST(CommandLineAccepts, LanguagesInAnyCaseAndSceneNames) {
    // The refusal message lists only English and Chinese, yet the longer ChineseSimplified has to
    // work too.
    for (const char* args : {"--lang chinese", "--lang English", "--lang ChineseSimplified", "--scene LoadingBlankScene"}) {
        const RunResult r = Exec("", std::string("--headless --quiet --frames 3 ") + args);
        EXPECT_EQ(r.code, 0) << args << "\n" << r.out;
        EXPECT_NE(r.out.find("stopped after 3 frames"), std::string::npos) << args << "\n" << r.out;
    }
}

TEST(MissingAssets, OneErrorNamingTheFolderAndExitCodeOne) {
    const std::string empty = test::MakeTempDir("mr-no-assets");
    std::filesystem::create_directories(empty + "/Resources");  // present but holding nothing
    // The second folder is never created: an absent folder and an empty one must give the same
    // message.
    for (const std::string& dir : {empty, empty + "/absent"}) {
        const RunResult r = Exec("MOULDRUSH_ASSETS=" + dir, "--headless --seconds 5");
        EXPECT_EQ(r.code, 1) << dir << "\n" << r.out;
        EXPECT_EQ(LineCount(r.out), 1) << r.out;
        EXPECT_NE(r.out.find("[error] Assets: no game assets in " + dir), std::string::npos) << r.out;
    }
    std::error_code ec;
    std::filesystem::remove_all(empty, ec);
}

TEST(BrokenAssets, ASoundFileThatCannotBeDecodedIsAWarningNamingItAndTheGamePlaysOn) {
    const std::string copy = test::MakeTempDir("mr-broken-sound");
    // `copy` already exists, so the contents of the assets folder land directly in it, and
    // damaging a file there leaves the source assets whole.
    std::filesystem::copy(std::string(MR_SOURCE_ASSETS_DIR), copy, std::filesystem::copy_options::recursive);
    const std::string music = copy + "/Resources/Sounds/BackgroundMusic.wav";
    ASSERT_TRUE(std::filesystem::exists(music));
    // Truncating leaves just these four bytes, and the temporary stream closes the file before the
    // game opens it.
    std::ofstream(music, std::ios::trunc) << "RIFF";  // a truncated header
    const RunResult r = Exec("MOULDRUSH_ASSETS=" + copy, "--headless --autoplay --seed 3 --seconds 20");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("[warn] Audio: cannot read sound file " + music), std::string::npos) << r.out;
    // 20 s at 60 frames per second make 1200 frames, so the run reached its end despite the bad
    // file.
    EXPECT_NE(r.out.find("stopped after 1200 frames"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("[error]"), std::string::npos) << r.out;
    std::error_code ec;
    std::filesystem::remove_all(copy, ec);
}
