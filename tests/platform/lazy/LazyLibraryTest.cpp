// Libraries opened on first use: the explicit load and its failure lines, and calls through the generated
// stand-ins keeping every argument (registers, stack, variadic floating point) and racing first calls.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <link.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Log.h"
#include "platform/lazy/LazyLibrary.h"

using namespace eng;

namespace {

struct LoadCase {
    const char* name;
    const char* soname;
    const char* function;
    bool loads;
    const char* line;  // the error line expected, or null for none
    friend void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }
};

class LazyLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LazyLoad, LoadsOrSaysWhichLibraryAndFunction) {
    const LoadCase& c = GetParam();
    LogCapture log;
    EXPECT_EQ(LazyLibrary::Load(c.soname, c.function), c.loads);
    if (c.line) {
        EXPECT_TRUE(log.Contains(LogLevel::Error, c.line)) << c.line;
        LogCapture again;
        EXPECT_EQ(LazyLibrary::Load(c.soname, c.function), c.loads) << "the answer does not change";
    } else {
        EXPECT_FALSE(log.Contains(LogLevel::Error, "Libraries:"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LazyLoad,
    ::testing::Values(
        LoadCase{"LinkedDirectly", nullptr, "anything", true, nullptr},
        LoadCase{"Present", "libm.so.6", "cos", true, nullptr},
        LoadCase{"MissingLibrary", "libmouldrush-absent.so.7", "mr_absent_open", false,
                 "Libraries: cannot load libmouldrush-absent.so.7 for mr_absent_open ("},
        LoadCase{"MissingFunction", "libm.so.6", "mr_no_such_function", false,
                 "Libraries: libm.so.6 has no function mr_no_such_function"}),
    [](const ::testing::TestParamInfo<LoadCase>& i) { return std::string(i.param.name); });

TEST(LazyLoad, ALibraryThatCannotBeOpenedIsNotTriedAgain) {
    LogCapture log;
    EXPECT_FALSE(LazyLibrary::Load("libmouldrush-absent.so.8", "first"));
    EXPECT_FALSE(LazyLibrary::Load("libmouldrush-absent.so.8", "second"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "libmouldrush-absent.so.8 for first"));
    EXPECT_FALSE(log.Contains(LogLevel::Error, "libmouldrush-absent.so.8 for second"));
}

// The layout cmake/lazy_stubs.py writes for one library.
struct FakeLib {
    const char* soname;
    void** table;
    const char* names;
    const std::uint32_t* offsets;
    std::uint64_t count;
};

}  // namespace

extern "C" void* mr_lazy_resolve(FakeLib* lib, std::uint32_t index);

namespace {

struct StopCase {
    const char* name;
    const char* soname;
    const char* pattern;  // what the stopped process printed
    friend void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }
};

class LazyStop : public ::testing::TestWithParam<StopCase> {};

// A stand-in called without Load first has no failure value to return: its line, then a stop.
TEST_P(LazyStop, AStandInWithoutItsFunctionStopsAfterItsLine) {
    const StopCase& c = GetParam();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    static const char names[] = "mr_absent_call";
    static const std::uint32_t offsets[] = {0};
    void* table[] = {nullptr};
    FakeLib lib{c.soname, table, names, offsets, 1};
    EXPECT_DEATH(mr_lazy_resolve(&lib, 0), c.pattern);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LazyStop,
    ::testing::Values(StopCase{"MissingLibrary", "libmouldrush-absent.so.9",
                               "cannot load libmouldrush-absent.so.9 for mr_absent_call.*mr_absent_call cannot "
                               "be called; stopping"},
                      StopCase{"MissingFunction", "libm.so.6",
                               "libm.so.6 has no function mr_absent_call.*mr_absent_call cannot be called; "
                               "stopping"}),
    [](const ::testing::TestParamInfo<StopCase>& i) { return std::string(i.param.name); });

bool Mapped(const char* soname) {
    struct Find {
        const char* soname;
        bool found = false;
    } find{soname};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* f = static_cast<Find*>(data);
            const char* slash = std::strrchr(info->dlpi_name, '/');
            if (std::strcmp(slash ? slash + 1 : info->dlpi_name, f->soname) == 0) f->found = true;
            return 0;
        },
        &find);
    return find.found;
}

// Calls through the stand-ins of the window library (pure functions that need no SDL_Init): the arguments
// in registers, on the stack and in a variadic call with floating point all arrive.
TEST(LazyStandIn, CallsArriveWithEveryArgument) {
    char text[64];
    const int n = SDL_snprintf(text, sizeof text, "%d %s %.2f %.2f", 7, "parts", 2.5, -0.25);
    EXPECT_STREQ(text, "7 parts 2.50 -0.25");
    EXPECT_EQ(n, 18);
    EXPECT_DOUBLE_EQ(SDL_pow(2.0, 10.0), 1024.0);
    int a = 0;
    char word[16] = {};
    double d = 0;
    EXPECT_EQ(SDL_sscanf("12 heap 0.5", "%d %15s %lf", &a, word, &d), 3);
    EXPECT_EQ(a, 12);
    EXPECT_STREQ(word, "heap");
    EXPECT_DOUBLE_EQ(d, 0.5);

    // Nine arguments: the last three are passed on the stack.
    std::vector<std::uint32_t> pixels(4 * 3, 0x11223344u);
    SDL_Surface* s = SDL_CreateRGBSurfaceFrom(pixels.data(), 4, 3, 32, 16, 0x00ff0000u, 0x0000ff00u, 0x000000ffu,
                                              0xff000000u);
    ASSERT_NE(s, nullptr) << SDL_GetError();
    EXPECT_EQ(s->w, 4);
    EXPECT_EQ(s->h, 3);
    EXPECT_EQ(s->pitch, 16);
    EXPECT_EQ(s->format->Amask, 0xff000000u);
    EXPECT_EQ(s->format->Bmask, 0x000000ffu);
    SDL_FreeSurface(s);
    if (MR_LAZY_SDL2) {
        EXPECT_TRUE(Mapped(MR_LAZY_SDL2)) << "the first call opened the library";
    }
}

// Threads making the first call of a function at once all reach the real one.
TEST(LazyStandIn, FirstCallsRacingFromThreadsAllArrive) {
    constexpr int kThreads = 8;
    std::atomic<int> ready{0};
    std::atomic<int> right{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ++ready;
            while (ready.load() < kThreads) {
            }
            const std::string s(static_cast<size_t>(t + 1), 'x');
            if (SDL_utf8strlen(s.c_str()) == static_cast<size_t>(t + 1)) ++right;
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(right.load(), kThreads);
}

}  // namespace
