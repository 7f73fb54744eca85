// The real executable with a data folder that cannot be written: one warning, the game plays on, and the
// exit code says the progress was not saved.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "RunCommand.h"

namespace {
std::string RunGame(const std::string& dataDir, const std::string& args, int* code) {
    std::string cmd = "MOULDRUSH_DATA_DIR= " + std::string(MR_EXE) + " --data-dir " + dataDir + " " + args + " 2>&1";
    apptest::RunResult r = apptest::RunCommand(cmd);
    *code = r.code;
    return r.out;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}
}  // namespace

TEST(SaveFailureRun, UnwritableDataFolderWarnsOncePlaysOnAndExitsNonZero) {
    // Below a plain file no folder can be made, whoever runs the test.
    const std::string base = std::filesystem::temp_directory_path().string() + "/mr-unwritable-" +
                             std::to_string(::getpid());
    std::filesystem::create_directories(base);
    std::ofstream(base + "/file") << "x";
    int code = -1;
    const std::string out = RunGame(base + "/file/data", "--headless --seconds 3", &code);
    std::filesystem::remove_all(base);
    EXPECT_EQ(code, 3) << out;
    EXPECT_EQ(Count(out, "cannot be written"), 1u) << "one warning at start\n" << out;
    EXPECT_EQ(Count(out, "could not save"), 0u) << "failed saves add no lines\n" << out;
    EXPECT_NE(out.find("Scene loaded: GameScene (single)"), std::string::npos) << "the game plays on\n" << out;
    EXPECT_NE(out.find("the last save failed"), std::string::npos) << out;
}
