// The real executable walks the start-up order from the first scene into the match scene.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "RunCommand.h"

namespace {
// The data folder has a fixed name and is not emptied here, so a run may find what an earlier one
// stored. `code` receives -1 when the command did not exit normally.
std::string Output(const std::string& args, int* code) {
    std::string dir = std::filesystem::temp_directory_path().string() + "/mr-startup-data";
    std::string cmd = std::string(MR_EXE) + " --data-dir " + dir + " " + args + " 2>&1";
    apptest::RunResult r = apptest::RunCommand(cmd);
    *code = r.code;
    return r.out;
}
}  // namespace

TEST(StartupRun, FirstSceneThroughOverlayAndBlankSceneIntoTheMatch) {
    int code = -1;
    std::string out = Output("--headless --seconds 3", &code);
    ASSERT_EQ(code, 0) << out;
    const char* order[] = {"Scene loaded: Launch (single)", "Scene loaded: LoadingScene (additive)",
                           "Scene loaded: LoadingBlankScene (single)", "Loading Blank Scene: release resources.",
                           "Scene loaded: GameScene (single)"};
    // Each search starts where the previous line was found, so a line that appears only before its
    // predecessor counts as missing. Other output may stand between them.
    size_t at = 0;
    for (const char* line : order) {
        size_t found = out.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << out;
        at = found;
    }
    // Covers both streams, since Output merges them.
    EXPECT_EQ(out.find("[error]"), std::string::npos) << out;
}
