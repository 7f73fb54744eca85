// The executable as a desktop program: its log files, an unwritable data folder, and the window remembered
// across runs (under a display).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "RunCommand.h"
#include "TestWorld.h"
#include "platform/core/Settings.h"

namespace fs = std::filesystem;

namespace {
using apptest::RunResult;

// Each call starts a new process, so whatever passes from one run to the next goes through dataDir
// on disk. Both output streams end up in `out`, where warnings and log lines can be searched
// together. The folder goes to the shell unquoted, so its path must hold no spaces.
RunResult Exec(const std::string& dataDir, const std::string& args) {
    return apptest::RunCommand(std::string(MR_EXE) + " --data-dir " + dataDir + " " + args + " 2>&1");
}

// A file that cannot be opened gives an empty string. A check that some text is present then fails
// as it should, but a check that text is absent would pass, so the tests look for an expected line
// first.
std::string Slurp(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The search resumes one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa".
int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Every test gets a new fixture object and asks for its own folder, while the runs inside one test
// share it. The tests of log rotation and of the remembered window size rely on that sharing.
class DesktopRun : public testing::Test {
protected:
    void SetUp() override { dir = test::MakeTempDir("mr-desktop"); }
    void TearDown() override {
        // With an error code the removal reports failure instead of throwing, so a leftover folder
        // does not fail a test that passed.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string dir;
};

// Only tells whether a variable is set, not whether a display answers. The windowed tests
// therefore also look for "running headless" in the output and skip when no window came up.
bool HaveDisplay() { return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"); }
}  // namespace

TEST_F(DesktopRun, EachRunLogsToItsFileAndTheFivePreviousRunsAreKept) {
    // Six runs fill the current log and its five predecessors; the seventh is the first that has
    // to push one out. Without the limit a file ending in .6 would appear now.
    for (int run = 1; run <= 7; ++run) {
        const RunResult r = Exec(dir, "--headless --quiet --frames " + std::to_string(run));
        ASSERT_EQ(r.code, 0) << r.out;
    }
    const fs::path logs = fs::path(dir) / "logs";
    // Run k printed "stopped after k frames" to stdout only; its log file starts with the version line.
    EXPECT_NE(Slurp(logs / "mouldrush.log").find("[info] Mould Rush "), std::string::npos);
    for (int k = 1; k <= 5; ++k) EXPECT_TRUE(fs::exists(logs / ("mouldrush.log." + std::to_string(k)))) << k;
    EXPECT_FALSE(fs::exists(logs / "mouldrush.log.6")) << "only five previous runs are kept";
    // The current log plus five numbered ones. Counting every regular file also catches a stray
    // one under a name not asked for above.
    int files = 0;
    for (auto& e : fs::directory_iterator(logs)) files += e.is_regular_file();
    EXPECT_EQ(files, 6);
    // The terminal was quiet, the file was not: --quiet concerns the terminal only.
    const std::string latest = Slurp(logs / "mouldrush.log");
    EXPECT_NE(latest.find("Scene loaded: Launch"), std::string::npos) << latest;
    EXPECT_EQ(latest.find("[debug]"), std::string::npos) << "debug lines only with --verbose";
}

TEST_F(DesktopRun, VerboseAddsDebugLinesToTerminalAndFile) {
    const RunResult r = Exec(dir, "--headless --verbose --frames 5");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("[debug] Host: log file " + dir + "/logs/mouldrush.log"), std::string::npos) << r.out;
    EXPECT_NE(Slurp(fs::path(dir) / "logs" / "mouldrush.log").find("[debug] "), std::string::npos);
}

TEST_F(DesktopRun, AnUnwritableDataFolderIsOneWarningAndTheGamePlaysOn) {
    // A folder below a plain file can never be made, whoever runs the test (root ignores permission bits).
    std::ofstream(dir + "/file") << "x";
    // The exit code is left unchecked on purpose of this test's scope: a run that cannot save may
    // end non-zero, as SaveFailureRunTest expects.
    const RunResult r = Exec(dir + "/file/data", "--headless --autoplay --seed 2 --seconds 15");
    EXPECT_EQ(Count(r.out, "[warn]"), 1) << r.out;
    EXPECT_NE(r.out.find("cannot be written"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("kept in memory for this run"), std::string::npos) << r.out;
    // 15 seconds at 60 frames each make 900, so the run went its full length despite the folder.
    EXPECT_NE(r.out.find("stopped after 900 frames"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Scene loaded: GameScene"), std::string::npos) << r.out;
}

TEST_F(DesktopRun, ALogFolderThatCannotBeMadeLeavesTheTerminalLog) {
    // Only the log folder is blocked here; the data folder itself stays writable, so the run is
    // still expected to exit with 0.
    std::ofstream(dir + "/logs") << "a file where the log folder would go";
    const RunResult r = Exec(dir, "--headless --frames 30");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(Count(r.out, "[warn]"), 1) << r.out;
    EXPECT_NE(r.out.find("the log goes to the terminal only"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Scene loaded: Launch"), std::string::npos) << "the terminal log goes on\n" << r.out;
    // The file in the way must be left as it was, neither replaced nor appended to.
    EXPECT_EQ(Slurp(fs::path(dir) / "logs"), "a file where the log folder would go");
}

TEST_F(DesktopRun, TheWindowsSizeIsRememberedAndTheCommandLineWins) {
    if (!HaveDisplay()) GTEST_SKIP() << "no display (run the tests under xvfb-run)";
    // Three runs share the folder: this one stores 700 x 500, the second gives no size and must
    // get it back, and the third overrides it with 300 x 400, which is stored in turn.
    RunResult r = Exec(dir, "--width 700 --height 500 --frames 20 --no-vsync");
    if (r.out.find("running headless") != std::string::npos) GTEST_SKIP() << "the display gave no window";
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("Window: 700 x 500 pixels"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(", vsync"), std::string::npos) << "--no-vsync\n" << r.out;
    r = Exec(dir, "--frames 20");
    EXPECT_NE(r.out.find("Window: 700 x 500 pixels"), std::string::npos) << "remembered\n" << r.out;
    EXPECT_EQ(r.out.find("[warn]"), std::string::npos) << r.out;
    r = Exec(dir, "--frames 20 --width 300 --height 400");
    EXPECT_NE(r.out.find("Window: 300 x 400 pixels"), std::string::npos) << "the command line wins\n" << r.out;
    // Points this process's settings at the folder the game wrote, to read what the last run left
    // there.
    eng::Paths::SetDataDir(dir);
    EXPECT_EQ(eng::StoredSettings::GetInt("WindowWidth"), 300);
    EXPECT_EQ(eng::StoredSettings::GetInt("WindowHeight"), 400);
    // The fallback of -1 differs from the expected 0, so a key that was never stored fails the
    // check.
    EXPECT_EQ(eng::StoredSettings::GetInt("WindowFullScreen", -1), 0);
    EXPECT_TRUE(eng::StoredSettings::HasKey("WindowX"));
}

namespace {
// `store` is a plain function pointer, so the lambdas in the table cannot capture anything. It
// spoils only the keys its case is about, and `warning` is a piece of the line the game must then
// print.
struct BadGeometry {
    const char* what;
    void (*store)();
    const char* warning;
};
class StoredGeometry : public testing::TestWithParam<BadGeometry> {};
}  // namespace

TEST_P(StoredGeometry, OfTheWrongKindOrAbsurdIsIgnoredWithAWarning) {
    if (!HaveDisplay()) GTEST_SKIP() << "no display (run the tests under xvfb-run)";
    const std::string dir = test::MakeTempDir("mr-geometry");
    eng::Paths::SetDataDir(dir);
    // A valid size goes in first, so the value spoilt afterwards is the only cause for a warning.
    eng::StoredSettings::SetInt("WindowWidth", 600);
    eng::StoredSettings::SetInt("WindowHeight", 700);
    GetParam().store();
    // The game is another process and sees only what has reached the disk, so saving must come
    // after the case's change and before the run.
    ASSERT_TRUE(eng::StoredSettings::Save());
    const RunResult r = Exec(dir, "--frames 10");
    if (r.out.find("running headless") != std::string::npos) GTEST_SKIP() << "the display gave no window";
    EXPECT_EQ(r.code, 0) << r.out;
    // One warning per case, also for OffEveryDisplay, which spoils two keys at once.
    EXPECT_EQ(Count(r.out, "[warn]"), 1) << r.out;
    EXPECT_NE(r.out.find(GetParam().warning), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Window: "), std::string::npos) << "a window opened all the same\n" << r.out;
    std::error_code ec;
    fs::remove_all(dir, ec);
}

// The last argument names each test after `what`, so those names must be unique and made of
// letters and digits. The 2000000000 of AbsurdSize still fits an int, so it gets past the check
// for a whole number and reaches the one for the range.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoredGeometry,
    testing::Values(
        BadGeometry{"WidthAsText", [] { eng::StoredSettings::SetString("WindowWidth", "wide"); },
                    "the stored WindowWidth is not a whole number"},
        BadGeometry{"HeightAsFloat", [] { eng::StoredSettings::SetFloat("WindowHeight", 700.5f); },
                    "the stored WindowHeight is not a whole number"},
        BadGeometry{"AbsurdSize", [] { eng::StoredSettings::SetInt("WindowWidth", 2000000000); }, "is out of range"},
        BadGeometry{"NegativeSize", [] { eng::StoredSettings::SetInt("WindowHeight", -5); }, "is out of range"},
        BadGeometry{"OffEveryDisplay",
                    [] {
                        eng::StoredSettings::SetInt("WindowX", -50000);
                        eng::StoredSettings::SetInt("WindowY", 90000);
                    },
                    "is off every display"},
        BadGeometry{"FullScreenNotAFlag", [] { eng::StoredSettings::SetInt("WindowFullScreen", 7); }, "neither 0 nor 1"}),
    [](const testing::TestParamInfo<BadGeometry>& i) { return std::string(i.param.what); });

namespace {
// Runs the game in a window and, once that window is shown, `action` with $w set to it. Windows of other tests
// may share the display: the game's own is found by its process.
RunResult ExecWithWindow(const std::string& dataDir, const std::string& args, const std::string& action) {
    // The game runs in the background while the script looks for its window up to 150 times, 0.1 s
    // apart, about 15 s in all, then lets it settle for a second. What `action` prints joins the
    // game's output. The closing wait makes the game's exit code the script's own, and `args` must
    // limit the run's length or it would not return.
    const std::string script = std::string(MR_EXE) + " --data-dir " + dataDir + " " + args + " 2>&1 & pid=$!; " +
                               "for i in $(seq 150); do w=$(xdotool search --pid $pid 2>/dev/null | head -1); " +
                               "[ -n \"$w\" ] && break; sleep 0.1; done; sleep 1; " + action + "; wait $pid";
    // A private virtual display when one can be had: on a shared one, other tests' windows and keys come and go
    // while this one is driven.
    const bool privateDisplay = std::system("command -v xvfb-run >/dev/null 2>&1") == 0;
    // -a picks a free display number, so tests can run side by side. The screen holds a 540 x 960
    // window, and its width of 1280 is the one the full screen test looks for.
    const std::string wrapper = privateDisplay ? "xvfb-run -a -s \"-screen 0 1280x1024x24\" " : "";
    // The single quotes keep the outer shell from expanding $!, $pid and $w too early, so `action`
    // must not contain a single quote itself.
    return apptest::RunCommand(wrapper + "sh -c '" + script + "'");
}
}  // namespace

TEST_F(DesktopRun, F12WritesDatedScreenshotsWithACounterWithinOneSecondAndLogsThem) {
    if (!HaveDisplay()) GTEST_SKIP() << "no display (run the tests under xvfb-run)";
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool missing (scripts/setup)";
    // Three presses in quick succession: at least two fall into one second, so one name needs a counter.
    const RunResult r = ExecWithWindow(dir, "--seconds 6 --no-vsync", "xdotool key --window $w --delay 150 F12 F12 F12 >/dev/null 2>&1");
    if (r.out.find("running headless") != std::string::npos) GTEST_SKIP() << "the display gave no window";
    ASSERT_EQ(r.code, 0) << r.out;
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(fs::path(dir) / "screenshots")) names.push_back(e.path().filename().string());
    // A shot that overwrote an earlier one of the same second would leave fewer than three files.
    ASSERT_EQ(names.size(), 3u) << r.out;
    bool counted = false;
    for (const std::string& n : names) {
        // mouldrush-YYYYMMDD-HHMMSS.png or mouldrush-YYYYMMDD-HHMMSS-N.png
        ASSERT_GE(n.size(), std::string("mouldrush-20261224-215554.png").size()) << n;
        EXPECT_EQ(n.rfind("mouldrush-", 0), 0u) << n;
        // "mouldrush-" takes 10 characters and the date 8, so the dash before the time is at index
        // 18.
        EXPECT_EQ(n[18], '-') << n;
        EXPECT_EQ(n.substr(n.size() - 4), ".png") << n;
        // A name without a counter has 10 + 8 + 1 + 6 + 4 = 29 characters; "-N" makes it longer.
        // The folder is listed in no fixed order, so any of the names may be the one.
        counted = counted || n.size() > 29;
        EXPECT_NE(r.out.find("[info] Screenshot: " + (fs::path(dir) / "screenshots" / n).string()), std::string::npos)
            << "each shot is logged\n" << r.out;
        EXPECT_GT(fs::file_size(fs::path(dir) / "screenshots" / n), 1000u);
    }
    EXPECT_TRUE(counted) << "two shots within one second: the later one gets a counter";
}

TEST_F(DesktopRun, TheWindowCarriesItsTitleAndIcon) {
    if (!HaveDisplay()) GTEST_SKIP() << "no display (run the tests under xvfb-run)";
    if (std::system("command -v xdotool >/dev/null 2>&1 && command -v xprop >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xdotool or xprop missing (scripts/setup)";
    // The action's output lands in r.out with the game's. Only its first three lines are kept, so
    // the title and the icon's size must appear there.
    const RunResult r = ExecWithWindow(dir, "--seconds 3 --no-vsync", "xprop -id $w _NET_WM_NAME _NET_WM_ICON | head -3");
    if (r.out.find("running headless") != std::string::npos) GTEST_SKIP() << "the display gave no window";
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("_NET_WM_NAME(UTF8_STRING) = \"Mould Rush\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Icon (128 x 128)"), std::string::npos) << r.out;
}

TEST_F(DesktopRun, F11OnADisplayWithoutWindowManagerKeepsTheWindowsOwnSizeAndF11AgainReturns) {
    if (!HaveDisplay()) GTEST_SKIP() << "no display (run the tests under xvfb-run)";
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool missing (scripts/setup)";
    // The virtual display has no window manager: the switch is asked for, and the window keeps its size.
    const RunResult r = ExecWithWindow(dir, "--width 540 --height 960 --seconds 5 --no-vsync --verbose",
                                       "xdotool key --window $w F11; sleep 0.5; xdotool key --window $w F12; sleep 0.5; "
                                       "xdotool key --window $w F11; sleep 0.5; xdotool key --window $w F12");
    if (r.out.find("running headless") != std::string::npos) GTEST_SKIP() << "the display gave no window";
    ASSERT_EQ(r.code, 0) << r.out;
    ASSERT_NE(r.out.find("Window: full screen on"), std::string::npos) << r.out;
    ASSERT_NE(r.out.find("Window: full screen off"), std::string::npos) << r.out;
    // The layout and the drawing follow the window, never the display mode the switch assumed.
    EXPECT_EQ(r.out.find("Window: drawable 1280"), std::string::npos) << r.out;
    int shots = 0;
    for (auto& e : fs::directory_iterator(fs::path(dir) / "screenshots")) {
        ++shots;
        std::ifstream png(e.path(), std::ios::binary);
        // A PNG's width and height are the big-endian numbers at bytes 16 and 20, so 24 bytes
        // suffice. For 540 the bytes are 0, 0, 2, 28, and 2 * 256 + 28 = 540. A file cut short
        // leaves zeros and fails the size checks.
        unsigned char header[24] = {};
        png.read(reinterpret_cast<char*>(header), sizeof header);
        const int w = header[16] << 24 | header[17] << 16 | header[18] << 8 | header[19];
        const int h = header[20] << 24 | header[21] << 16 | header[22] << 8 | header[23];
        EXPECT_EQ(w, 540) << e.path();
        EXPECT_EQ(h, 960) << e.path();
    }
    // One shot with full screen on and one after switching back. Without this count the loop would
    // pass on an empty folder.
    EXPECT_EQ(shots, 2) << r.out;
}
