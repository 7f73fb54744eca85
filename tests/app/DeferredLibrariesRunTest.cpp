// The window, drawing, sound and network libraries are opened on first use: a headless run of the real
// executable loads none of them, and one that lacks what the game needs ends in the game's own failure path
// (with a line naming the library and the function), never in a crash.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "RunCommand.h"
#include "platform/lazy/LazyLibrary.h"

namespace {
namespace fs = std::filesystem;

fs::path FreshDir(const std::string& name) {
    fs::path dir = fs::temp_directory_path() / ("mr-lazy-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// The file names of every object the dynamic linker loaded in a run (LD_DEBUG=files, one file per process).
std::set<std::string> LoadedObjects(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().filename().string().rfind("ld.", 0) != 0) continue;
        std::ifstream in(entry.path());
        std::string line;
        while (std::getline(in, line)) {
            const size_t at = line.find("file=");
            if (at == std::string::npos) continue;
            std::string file = line.substr(at + 5);
            file = file.substr(0, file.find_first_of(" ;\t"));
            names.insert(fs::path(file).filename().string());
        }
    }
    return names;
}

struct HeadlessCase {
    const char* name;
    const char* env;
    const char* args;
    std::vector<std::string> absent;  // prefixes of library file names that must never be loaded
    friend void PrintTo(const HeadlessCase& c, std::ostream* os) { *os << c.name; }
};

// Window, drawing and network stacks, and what they pull in.
const std::vector<std::string> kNotHeadless = {
    "libSDL2-", "libSDL2_ttf", "libEGL", "libOpenGL", "libGLdispatch", "libGLX", "libGL.", "libX11", "libxcb",
    "libwayland", "libfreetype", "libharfbuzz", "libglib", "libcurl", "libssh", "libkrb5", "libgssapi", "libldap",
    "libnghttp2"};

std::vector<std::string> With(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class DeferredHeadless : public ::testing::TestWithParam<HeadlessCase> {};

TEST_P(DeferredHeadless, LoadsNoneOfTheDeferredLibraries) {
#ifndef MR_LAZY_LIBS
    GTEST_SKIP() << "this build links the libraries directly";
#endif
    const HeadlessCase& c = GetParam();
    const fs::path dir = FreshDir(c.name);
    const std::string cmd = std::string(c.env) + " LD_DEBUG=files LD_DEBUG_OUTPUT=" + (dir / "ld").string() + " " +
                            MR_EXE + " --data-dir " + (dir / "data").string() + " " + c.args + " 2>&1";
    const apptest::RunResult r = apptest::RunCommand(cmd);
    ASSERT_EQ(r.code, 0) << r.out;
    const std::set<std::string> loaded = LoadedObjects(dir);
    ASSERT_TRUE(loaded.count("libstdc++.so.6")) << "the loader's list was read";
    for (const std::string& lib : loaded)
        for (const std::string& prefix : c.absent) EXPECT_NE(lib.rfind(prefix, 0), 0u) << lib << " was loaded";
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, DeferredHeadless,
    ::testing::Values(
        // Before the first sound: not even the sound libraries.
        HeadlessCase{"FirstFrame", "", "--headless --autoplay --seed 7 --frames 1",
                     With(kNotHeadless, {"libopenal", "libsndfile", "libpulse", "libasound"})},
        // A match's first ten seconds with sound: the sound libraries are opened, nothing else.
        HeadlessCase{"TenSeconds", "ALSOFT_DRIVERS=null", "--headless --autoplay --seed 7 --frames 600 --quiet",
                     kNotHeadless},
        // Sound not asked for: a headless run stays silent without the sound library.
        HeadlessCase{"TenSecondsNotAsked", "env -u ALSOFT_DRIVERS -u ALSOFT_CONF -u MOULDRUSH_AUDIO", "--headless --autoplay --seed 7 --frames 600 --quiet",
                     With(kNotHeadless, {"libopenal", "libpulse", "libasound"})},
        HeadlessCase{"TenSecondsSilent", "MOULDRUSH_AUDIO=off",
                     "--headless --autoplay --seed 7 --frames 600 --quiet", With(kNotHeadless, {"libopenal"})}),
    [](const ::testing::TestParamInfo<HeadlessCase>& i) { return std::string(i.param.name); });

struct MissingCase {
    const char* name;
    const char* soname;  // replaced by a library with no functions
    const char* args;                // @DIR@ stands for the run's own folder
    std::vector<std::string> lines;  // what the run says, in this order
    friend void PrintTo(const MissingCase& c, std::ostream* os) { *os << c.name; }
};

class DeferredMissing : public ::testing::TestWithParam<MissingCase> {};

TEST_P(DeferredMissing, TakesTheGamesOwnFailurePath) {
#ifndef MR_LAZY_LIBS
    GTEST_SKIP() << "this build links the libraries directly";
#else
    const MissingCase& c = GetParam();
    const fs::path dir = FreshDir(c.name);
    fs::create_symlink(MR_EMPTY_LIBRARY, dir / c.soname);
    std::string args = c.args;
    if (const size_t at = args.find("@DIR@"); at != std::string::npos) args.replace(at, 5, dir.string());
    // Sound asked for, so that the headless sound cases try the device.
    const std::string cmd = "MOULDRUSH_AUDIO=on LD_LIBRARY_PATH=" + dir.string() + " " + MR_EXE + " --data-dir " +
                            (dir / "data").string() + " " + args + " 2>&1";
    const apptest::RunResult r = apptest::RunCommand(cmd);
    EXPECT_EQ(r.code, 0) << r.out;
    size_t at = 0;
    for (const std::string& line : c.lines) {
        const size_t found = r.out.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << r.out;
        at = found;
    }
    fs::remove_all(dir);
#endif
}

#ifdef MR_LAZY_LIBS
INSTANTIATE_TEST_SUITE_P(
    Runs, DeferredMissing,
    ::testing::Values(
        MissingCase{"Window", MR_LAZY_SDL2, "--seconds 1",
                    {std::string("[error] Libraries: ") + MR_LAZY_SDL2 + " has no function SDL_InitSubSystem",
                     "Window: no display (the window libraries are missing)",
                     "Host: no window could be opened, running headless"}},
        MissingCase{"Sound", MR_LAZY_OPENAL, "--headless --autoplay --seed 7 --frames 600",
                    {std::string("[error] Libraries: ") + MR_LAZY_OPENAL + " has no function alcOpenDevice",
                     "Audio: the sound library is missing; running silent"}},
        MissingCase{"SoundFiles", MR_LAZY_SNDFILE, "--headless --autoplay --seed 7 --frames 600",
                    {std::string("[error] Libraries: ") + MR_LAZY_SNDFILE + " has no function sf_open",
                     "the sound file library is missing"}},
        MissingCase{"Drawing", MR_LAZY_EGL, "--headless --autoplay --seed 7 --seconds 8 --screenshot-dir @DIR@/shots",
                    {std::string("[error] Libraries: ") + MR_LAZY_EGL + " has no function eglGetProcAddress",
                     "Render: no OpenGL context (the OpenGL libraries are missing); drawing is skipped"}}),
    [](const ::testing::TestParamInfo<MissingCase>& i) { return std::string(i.param.name); });
#endif

}  // namespace
