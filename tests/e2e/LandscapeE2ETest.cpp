// The headless demo in a landscape frame (960 x 540): the HUD in its left column beside the guide, the
// podium on the left of the results and the ranked score rows on the right, in the ranking's colours; and
// the match in a square frame (800 x 800).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "E2EHarness.h"
#include "platform/render/Png.h"

namespace fs = std::filesystem;

namespace {

using e2e::ReadText;

struct Hsv {
    float h = 0, s = 0, v = 0;
};

Hsv ToHsv(const std::uint8_t* p) {
    const float r = p[0] / 255.f, g = p[1] / 255.f, b = p[2] / 255.f;
    const float mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
    Hsv c;
    c.v = mx;
    c.s = mx > 0 ? d / mx : 0;
    if (d > 0) {
        if (mx == r) c.h = 60 * std::fmod((g - b) / d + 6, 6.f);
        else if (mx == g) c.h = 60 * ((b - r) / d + 2);
        else c.h = 60 * ((r - g) / d + 4);
    }
    return c;
}

using ColourTest = bool (*)(const Hsv&);
bool Blue(const Hsv& c) { return c.s > .5f && c.v > .5f && c.h >= 200 && c.h <= 240; }
bool Orange(const Hsv& c) { return c.s > .7f && c.v > .7f && c.h >= 18 && c.h <= 40; }
bool Green(const Hsv& c) { return c.s > .45f && c.v > .45f && c.h >= 100 && c.h <= 150; }
bool Yellow(const Hsv& c) { return c.s > .5f && c.v > .8f && c.h >= 42 && c.h <= 65; }
bool Wood(const Hsv& c) { return c.h >= 15 && c.h <= 38 && c.s >= .3f && c.s <= .75f && c.v > .4f && c.v < .92f; }
bool Light(const Hsv& c) { return c.s < .12f && c.v > .75f; }
bool Coloured(const Hsv& c) { return c.s > .35f && c.v > .2f; }
bool DarkGrey(const Hsv& c) { return c.s < .15f && c.v < .5f; }
const ColourTest kGroupColour[3] = {Blue, Orange, Green};

// Share of the pixels of a box (fractions of the picture, y from the top) that pass `t`.
double Share(const eng::PixelImage& img, double x0, double y0, double x1, double y1, ColourTest t) {
    const int w = img.width(), h = img.height();
    long in = 0, all = 0;
    for (int y = static_cast<int>(y0 * h); y < static_cast<int>(y1 * h); ++y)
        for (int x = static_cast<int>(x0 * w); x < static_cast<int>(x1 * w); ++x, ++all)
            in += t(ToHsv(&img.pixels()[4 * (static_cast<std::size_t>(h - 1 - y) * w + x)]));
    return all ? static_cast<double>(in) / all : 0;
}

// Group ids of the "ranking:" line, best first.
std::vector<int> Ranking(const std::string& transcript) {
    const auto at = transcript.find("ranking: ");
    if (at == std::string::npos) return {};
    const std::string line = transcript.substr(at, transcript.find('\n', at) - at);
    std::vector<std::pair<std::size_t, int>> found;
    for (auto [name, g] : {std::pair{"player ", 0}, std::pair{"opponent A ", 1}, std::pair{"opponent B ", 2}})
        if (auto p = line.find(name); p != std::string::npos) found.emplace_back(p, g);
    std::sort(found.begin(), found.end());
    std::vector<int> out;
    for (auto& f : found) out.push_back(f.second);
    return out;
}

// The game's exit code, -1 when it could not start or outlived `guard`. Under the sanitizer preset the leak
// checker's own tracer crashes at this child's exit when it is started from this test (not when run by
// hand); the portrait demo run checks the same code for leaks.
int RunGame(const std::vector<std::string>& argv, const fs::path& dir, std::chrono::seconds guard) {
    return e2e::RunGame(argv, dir, guard, /*leakCheck=*/false).exitCode;
}

// The seed-7 headless demo for `seconds` in a `width` x `height` frame, its screenshots in dir/shots.
int RunDemo(const fs::path& dir, int width, int height, int seconds, std::chrono::seconds guard) {
    return RunGame({MR_EXE, "--headless", "--autoplay", "--seed", "7", "--seconds", std::to_string(seconds),
                    "--width", std::to_string(width), "--height", std::to_string(height), "--data-dir",
                    (dir / "data").string(), "--screenshot-dir", (dir / "shots").string()},
                   dir, guard);
}

// One of the demo's screenshots; an empty picture, and a failure, when it cannot be read.
eng::PixelImage Screenshot(const fs::path& dir, const char* name) {
    eng::PixelImage img;
    std::string error;
    EXPECT_TRUE(eng::LoadPng((dir / "shots" / name).string(), img, &error)) << error;
    return img;
}

}  // namespace

TEST(E2ELandscape, DemoMatchLaysTheGuideAndTheResultsOutSideBySide) {
    const fs::path dir = e2e::RunDir("landscape");
    const int rc = RunDemo(dir, 960, 540, 110, std::chrono::seconds(240));
    ASSERT_EQ(rc, 0) << ReadText(dir / "log.txt");
    const std::string log = ReadText(dir / "log.txt");
    EXPECT_EQ(log.find("[error]"), std::string::npos) << log;
    const std::vector<int> ranking = Ranking(ReadText(dir / "stdout.txt"));
    ASSERT_EQ(ranking.size(), 3u) << "every table scored in the demo";

    const eng::PixelImage guide = Screenshot(dir, "guide.png"), match = Screenshot(dir, "match.png"),
                          results = Screenshot(dir, "results.png");
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(guide.width(), 960);
    ASSERT_EQ(guide.height(), 540);

    // The guide: the score badges stacked in the left column, the guide's picture beside them.
    EXPECT_GT(Share(guide, 0.03, 0.30, 0.19, 0.42, Blue), 0.6) << "the player's badge in the column";
    EXPECT_GT(Share(guide, 0.03, 0.47, 0.19, 0.56, Orange), 0.6) << "opponent A's badge under it";
    EXPECT_GT(Share(guide, 0.03, 0.61, 0.19, 0.70, Green), 0.6) << "opponent B's badge under that";
    EXPECT_LT(Share(guide, 0.25, 0.05, 0.98, 0.85, Blue), 0.2) << "no badge over the guide's picture";

    // The match, framed as on a phone by the picture's height: the player's heap across the lower part with its
    // parts large on the light strip, the player's table and mould above it in the middle, the opponents'
    // tables above that, the HUD's column on the left, and no dark slab anywhere beside it.
    EXPECT_GT(Share(match, 0.22, 0.60, 1.0, 1.0, Light), 0.5) << "the light heap strip across the lower part";
    EXPECT_GT(Share(match, 0.22, 0.56, 1.0, 1.0, Coloured), 0.01) << "the player's parts on it";
    EXPECT_GT(Share(match, 0.36, 0.38, 0.44, 0.50, Wood), 0.5) << "the player's table left of the mould";
    EXPECT_GT(Share(match, 0.56, 0.38, 0.62, 0.50, Wood), 0.4) << "the player's table right of the mould";
    EXPECT_GT(Share(match, 0.43, 0.40, 0.57, 0.52, Wood), 0.0) << "the mould in the middle";
    EXPECT_LT(Share(match, 0.43, 0.40, 0.57, 0.52, Wood), 0.6) << "the mould in the middle";
    EXPECT_GT(Share(match, 0.43, 0.18, 0.475, 0.34, Wood), 0.1) << "opponent A's table above";
    EXPECT_GT(Share(match, 0.525, 0.18, 0.57, 0.34, Wood), 0.1) << "opponent B's table above";
    EXPECT_GT(Share(match, 0.02, 0.30, 0.19, 0.42, Blue), 0.6) << "the player's badge in the column";
    EXPECT_LT(Share(match, 0.22, 0.15, 1.0, 1.0, DarkGrey), 0.03) << "no dark slab";

    // The results: the podium on the left, the rows in ranking order on the right.
    EXPECT_GT(Share(results, 0.04, 0.3, 0.48, 0.95, Yellow), 0.02) << "the winner's step on the left";
    EXPECT_LT(Share(results, 0.04, 0.3, 0.48, 0.95, Blue) + Share(results, 0.04, 0.3, 0.48, 0.95, Green), 0.5)
        << "no score row over the podium";
    const double rowTop[3] = {0.31, 0.44, 0.57};
    for (int rank = 0; rank < 3; ++rank) {
        SCOPED_TRACE("rank " + std::to_string(rank + 1));
        const ColourTest t = kGroupColour[ranking[static_cast<std::size_t>(rank)]];
        EXPECT_GT(Share(results, 0.58, rowTop[rank], 0.92, rowTop[rank] + 0.09, t), 0.5);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
}

// The square frame (800 x 800) of the same demo: the match fitted so that the player's heap, table and mould
// fill the lower half and both opponents' tables, moulds and figures stand clear above them, under the badges.
TEST(E2ESquare, DemoMatchShowsAllThreeTablesAndThePlayersParts) {
    const fs::path dir = e2e::RunDir("square");
    const int rc = RunDemo(dir, 800, 800, 30, std::chrono::seconds(180));
    ASSERT_EQ(rc, 0) << ReadText(dir / "log.txt");
    const eng::PixelImage match = Screenshot(dir, "match.png");
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(match.width(), 800);
    ASSERT_EQ(match.height(), 800);

    EXPECT_GT(Share(match, 0.0, 0.68, 1.0, 1.0, Light), 0.8) << "the light heap strip across the lower part";
    EXPECT_GT(Share(match, 0.0, 0.68, 1.0, 1.0, Coloured), 0.004) << "the player's parts on it";
    EXPECT_GT(Share(match, 0.36, 0.56, 0.43, 0.66, Wood), 0.8) << "the player's table left of the mould";
    EXPECT_GT(Share(match, 0.58, 0.60, 0.65, 0.66, Wood), 0.8) << "the player's table right of the mould";
    EXPECT_LT(Share(match, 0.43, 0.56, 0.57, 0.66, Wood), 0.7) << "the mould in the middle";
    EXPECT_GT(Share(match, 0.41, 0.40, 0.455, 0.45, Wood), 0.6) << "opponent A's table above";
    EXPECT_GT(Share(match, 0.545, 0.40, 0.59, 0.45, Wood), 0.6) << "opponent B's table above";
    EXPECT_GT(Share(match, 0.46, 0.34, 0.50, 0.42, Orange), 0.08) << "opponent A's figure in sight";
    EXPECT_GT(Share(match, 0.51, 0.34, 0.54, 0.42, Green), 0.12) << "opponent B's figure in sight";
    EXPECT_GT(Share(match, 0.29, 0.17, 0.46, 0.25, Blue), 0.6) << "the player's badge";
    EXPECT_GT(Share(match, 0.51, 0.17, 0.64, 0.24, Orange), 0.6) << "opponent A's badge";
    EXPECT_GT(Share(match, 0.69, 0.17, 0.82, 0.24, Green), 0.6) << "opponent B's badge";
    EXPECT_LT(Share(match, 0.0, 0.16, 1.0, 1.0, DarkGrey), 0.03) << "no dark slab";
    std::error_code ec;
    fs::remove_all(dir, ec);
}
