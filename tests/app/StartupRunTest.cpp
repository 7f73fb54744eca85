// The real executable walks the start-up order from the first scene into the match scene.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {
std::string Output(const std::string& args, int* code) {
    std::string dir = std::filesystem::temp_directory_path().string() + "/mr-startup-data";
    std::string cmd = std::string(MR_EXE) + " --data-dir " + dir + " " + args + " 2>&1";
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    std::array<char, 4096> buf{};
    while (size_t n = fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
    int status = pclose(p);
    *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}
}  // namespace

TEST(StartupRun, FirstSceneThroughOverlayAndBlankSceneIntoTheMatch) {
    int code = -1;
    std::string out = Output("--headless --seconds 3", &code);
    ASSERT_EQ(code, 0) << out;
    const char* order[] = {"Scene loaded: Launch (single)", "Scene loaded: LoadingScene (additive)",
                           "Scene loaded: LoadingBlankScene (single)", "Loading Blank Scene: release resources.",
                           "Scene loaded: GameScene (single)"};
    size_t at = 0;
    for (const char* line : order) {
        size_t found = out.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << out;
        at = found;
    }
    EXPECT_EQ(out.find("[error]"), std::string::npos) << out;
}
