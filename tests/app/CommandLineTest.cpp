// The executable's command line: version, help, a bounded headless run and bad options.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "RunCommand.h"

namespace {
using ExecResult = apptest::RunResult;

// Starts the game executable with the given options and checks its exit code and what it prints.
// Exec joins stderr to stdout, so `out` holds error messages as well as normal output, and it
// passes the same fixed data folder to every run.
ExecResult Exec(const std::string& args) {
    std::string dir = std::filesystem::temp_directory_path().string() + "/mr-cli-data";
    std::string cmd = std::string(MR_EXE) + " --data-dir " + dir + " " + args + " 2>&1";
    return apptest::RunCommand(cmd);
}
}  // namespace

TEST(CommandLine, VersionHelpAndBadOptions) {
    ExecResult v = Exec("--version");
    EXPECT_EQ(v.code, 0);
    EXPECT_NE(v.out.find("mouldrush "), std::string::npos) << v.out;
    ExecResult h = Exec("--help");
    EXPECT_EQ(h.code, 0);
    for (const char* opt : {"--headless", "--seed", "--autoplay", "--input-script", "--record", "--seconds", "--frames",
                            "--screenshot-dir", "--data-dir", "--width", "--height", "--fullscreen"})
        EXPECT_NE(h.out.find(opt), std::string::npos) << opt;
    ExecResult bad = Exec("--no-such-option");
    EXPECT_NE(bad.code, 0);
    // Each limit has a usable value, so the refusal comes from giving both.
    ExecResult both = Exec("--headless --frames 3 --seconds 2");
    EXPECT_NE(both.code, 0) << "frames and seconds exclude each other";
}

TEST(CommandLine, HeadlessRunStopsAfterTheFramesAskedFor) {
    ExecResult r = Exec("--headless --frames 20 --scene LoadingBlankScene --quiet");
    EXPECT_EQ(r.code, 0) << r.out;
    // The closing line is expected even under --quiet, so it can serve as proof of the frame
    // count.
    EXPECT_NE(r.out.find("stopped after 20 frames"), std::string::npos) << r.out;
}

TEST(CommandLine, MissingInputScriptIsAClearError) {
    ExecResult r = Exec("--headless --frames 5 --input-script /nonexistent/script.json");
    EXPECT_NE(r.code, 0);
    // Thanks to the joined streams the path is found whichever one the message goes to.
    EXPECT_NE(r.out.find("/nonexistent/script.json"), std::string::npos) << r.out;
}
