// The run's log file: rotation of the previous runs, debug lines, and files that cannot be made or written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "TestWorld.h"
#include "platform/core/Log.h"

using namespace eng;
namespace fs = std::filesystem;

namespace {
// Drives the static logger against real files in a temporary folder, then reads them back as text
// to see which lines arrived. The fixture sets up and undoes the logger's shared state around each
// case. File failures are provoked for real, by a path that cannot exist and by a process size
// limit, while a capture shows that logging goes on.
std::string Slurp(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class LogFile : public testing::Test {
protected:
    void SetUp() override {
        dir = test::MakeTempDir("mr-logfile");
        Log::SetConsoleEnabled(false);
    }
    void TearDown() override {
        Log::CloseFile();
        Log::SetDebugEnabled(false);
        Log::SetConsoleEnabled(true);
        // With an error code, a failed removal does not throw out of the teardown.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string dir;
};
}  // namespace

TEST_F(LogFile, EachOpeningStartsAFileAndKeepsTheLastFiveBeforeIt) {
    // Eight runs overflow the five kept files: run 8 is in the current file, run 7 in .1 and run 3
    // in .5, while runs 1 and 2 are gone.
    for (int run = 1; run <= 8; ++run) {
        ASSERT_TRUE(Log::OpenFile(dir + "/logs"));
        Log::Info("run " + std::to_string(run));
        Log::CloseFile();
    }
    const fs::path logs = fs::path(dir) / "logs";
    EXPECT_NE(Slurp(logs / "mouldrush.log").find("[info] run 8\n"), std::string::npos);
    for (int k = 1; k <= 5; ++k)
        EXPECT_NE(Slurp(logs / ("mouldrush.log." + std::to_string(k))).find("run " + std::to_string(8 - k)), std::string::npos)
            << "file ." << k << " holds the run " << k << " before the last";
    EXPECT_FALSE(fs::exists(logs / "mouldrush.log.6"));
}

TEST_F(LogFile, LinesCarryTheLocalTimeAndLevelAndDebugLinesOnlyWhenSwitchedOn) {
    ASSERT_TRUE(Log::OpenFile(dir));
    EXPECT_EQ(Log::filePath(), dir + "/mouldrush.log");
    Log::Debug("hidden detail");
    Log::SetDebugEnabled(true);
    Log::Debug("shown detail");
    Log::Warning("careful");
    Log::CloseFile();
    Log::Info("after closing");
    const std::string text = Slurp(fs::path(dir) / "mouldrush.log");
    EXPECT_EQ(text.find("hidden detail"), std::string::npos);
    EXPECT_NE(text.find("[debug] shown detail"), std::string::npos) << text;
    EXPECT_EQ(text.find("after closing"), std::string::npos);
    // "YYYY-MM-DD HH:MM:SS.mmm [warn] careful"
    const size_t at = text.find("[warn] careful");
    ASSERT_NE(at, std::string::npos) << text;
    // The stamp is 23 characters and a space. Without this check a smaller `at` would wrap around
    // in the subtraction and make substr throw.
    ASSERT_GE(at, 24u);
    const std::string stamp = text.substr(at - 24, 24);
    EXPECT_EQ(stamp[4], '-');
    EXPECT_EQ(stamp[10], ' ');
    EXPECT_EQ(stamp[19], '.');
    EXPECT_EQ(stamp[23], ' ');
}

TEST_F(LogFile, AFolderThatCannotBeMadeMeansNoFileAndTheLogGoesOn) {
    // A regular file stands where a parent folder is needed, so "logs" cannot be created beneath
    // it.
    std::ofstream(dir + "/plain") << "x";
    LogCapture capture;
    EXPECT_FALSE(Log::OpenFile(dir + "/plain/logs"));
    EXPECT_EQ(Log::filePath(), "");
    Log::Info("still logged");
    EXPECT_TRUE(capture.Contains("still logged"));
}

TEST_F(LogFile, LinesThatCannotBeWrittenAreDroppedAndTheCallerGoesOn) {
    ASSERT_TRUE(Log::OpenFile(dir));
    // A file-size limit makes writes past it fail (EFBIG) instead of raising the signal.
    struct sigaction ignore {}, before{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &before);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit tiny = old;
    // Only the soft limit drops; the hard one stays, so the old value can be set again without
    // privileges.
    tiny.rlim_cur = 300;
    setrlimit(RLIMIT_FSIZE, &tiny);
    LogCapture capture;
    for (int i = 0; i < 50; ++i) Log::Info("a line of some length that soon fills the allowed size " + std::to_string(i));
    // The limit is lifted before the signal's old handling returns, since a write past the limit
    // would by default end the process. Both precede the checks because they affect the whole
    // process.
    setrlimit(RLIMIT_FSIZE, &old);
    sigaction(SIGXFSZ, &before, nullptr);
    EXPECT_EQ(capture.Count(LogLevel::Info), 50) << "every line still reaches the other sinks";
    EXPECT_LE(fs::file_size(fs::path(dir) / "mouldrush.log"), 300u);
    // A line here takes about 88 bytes, so three fit within 300 and the first must be whole,
    // newline included.
    EXPECT_NE(Slurp(fs::path(dir) / "mouldrush.log").find("size 0\n"), std::string::npos);
}
