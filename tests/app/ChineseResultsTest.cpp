// The language follows the system's locale variables, and the results screen in Chinese shows its labels.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "RunCommand.h"
#include "TestWorld.h"
#include "platform/render/Png.h"

namespace fs = std::filesystem;

namespace {
std::string RunResults(const std::string& localeEnv, const std::string& shots) {
    const std::string data = test::MakeTempDir("mr-lang-data");
    std::FILE* f = std::fopen((data + "/settings.json").c_str(), "w");
    std::fputs("{\"CurLevel\": {\"i\": 11}}", f);  // a 60 s level: the results come after about 68 s
    std::fclose(f);
    const std::string cmd = "env -u LC_ALL -u LC_MESSAGES -u LANG " + localeEnv + " " + MR_EXE +
                            " --headless --verbose --autoplay --seed 3 --seconds 75 --data-dir " + data + " --screenshot-dir " +
                            shots + " 2>&1";
    const std::string out = apptest::RunCommand(cmd).out;
    std::error_code ec;
    fs::remove_all(data, ec);
    return out;
}

int Diff(const std::uint8_t* a, const std::uint8_t* b) {
    return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
}
}  // namespace

TEST(Language, ResultsInChineseFromTheLocaleShowTheirLabels) {
    const std::string zhShots = test::MakeTempDir("mr-shots-zh"), enShots = test::MakeTempDir("mr-shots-en");
    // LC_MESSAGES wins over LANG and LC_ALL over both, as the system's rule says; "C" is English.
    const std::string zh = RunResults("LANG=en_GB.UTF-8 LC_MESSAGES=zh_CN.UTF-8", zhShots);
    const std::string en = RunResults("LANG=zh_CN.UTF-8 LC_ALL=C", enShots);
    ASSERT_NE(zh.find("language ChineseSimplified"), std::string::npos) << zh;
    ASSERT_NE(en.find("language English"), std::string::npos) << en;
    eng::PixelImage a, b;
    std::string err;
    ASSERT_TRUE(eng::LoadPng(zhShots + "/results.png", a, &err)) << err << "\n" << zh;
    ASSERT_TRUE(eng::LoadPng(enShots + "/results.png", b, &err)) << err << "\n" << en;
    ASSERT_EQ(a.width(), b.width());
    ASSERT_EQ(a.height(), b.height());
    // The same seed plays the same match: the two pictures differ only where the labels differ. Cut the
    // differing pixels into bands of rows (one label or a row of labels each); in every band the Chinese picture
    // must have ink of its own, not just the label's background.
    const int w = a.width(), h = a.height();
    const auto* pa = a.pixels().data();
    const auto* pb = b.pixels().data();
    int bands = 0, inked = 0, differing = 0;
    for (int y = 0; y < h;) {
        auto rowDiffers = [&](int row) {
            for (int x = 0; x < w; ++x)
                if (Diff(pa + (row * w + x) * 4, pb + (row * w + x) * 4) > 60) return true;
            return false;
        };
        if (!rowDiffers(y)) {
            ++y;
            continue;
        }
        int end = y;
        while (end < h && (rowDiffers(end) || (end + 3 < h && rowDiffers(end + 3)))) ++end;
        std::map<std::uint32_t, int> colours;
        int n = 0;
        for (int row = y; row < end; ++row)
            for (int x = 0; x < w; ++x) {
                const auto* p = pa + (row * w + x) * 4;
                if (Diff(p, pb + (row * w + x) * 4) <= 60) continue;
                ++n;
                ++colours[(p[0] >> 4) << 8 | (p[1] >> 4) << 4 | (p[2] >> 4)];
            }
        differing += n;
        if (n >= 150) {
            ++bands;
            int top = 0;
            for (auto& [c, k] : colours) top = std::max(top, k);
            if (n - top >= n / 5) ++inked;  // at least a fifth of the band is not one flat colour
        }
        y = end;
    }
    EXPECT_GT(differing, w * h / 200) << "the Chinese labels replace the English ones";
    EXPECT_GE(bands, 3) << "title, rank, score rows and button all carry text";
    EXPECT_EQ(inked, bands) << "every label band of the Chinese picture has its text drawn";
    std::error_code ec;
    fs::remove_all(zhShots, ec);
    fs::remove_all(enShots, ec);
}
