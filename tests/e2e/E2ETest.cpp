// End-to-end runs of the real game as a player meets it: a windowed replay of a scripted guide through a
// match to the next level, the headless demo, and what the screenshots of both show.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "E2EHarness.h"
#include "platform/core/Settings.h"
#include "platform/input/InputScript.h"
#include "platform/render/Png.h"

namespace {
namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------------
// Running the game

using e2e::GameRun;
using e2e::ReadText;
using e2e::RunDir;
using e2e::RunGame;

// Every run keeps its settings in its own folder: the suite's shared data folder ($MOULDRUSH_DATA_DIR, set
// by scripts/test) would take precedence over --data-dir, in the game and in this process alike.
const bool kOwnDataFolders = (unsetenv("MOULDRUSH_DATA_DIR"), true);

void StoreLevel(const fs::path& dataDir, int level) {
    eng::Paths::SetDataDir(dataDir.string());
    eng::StoredSettings::Reload();
    eng::StoredSettings::SetInt("CurLevel", level);
    ASSERT_TRUE(eng::StoredSettings::Save());
}

int StoredLevel(const fs::path& dataDir) {
    eng::Paths::SetDataDir(dataDir.string());
    eng::StoredSettings::Reload();
    return eng::StoredSettings::GetInt("CurLevel", 1);
}

// Transcript lines in order; returns "" or what is missing.
std::string MissingInOrder(const std::string& transcript, const std::vector<std::string>& lines) {
    std::size_t at = 0;
    for (const std::string& line : lines) {
        const std::size_t found = transcript.find(line, at);
        if (found == std::string::npos) return "missing or out of order: \"" + line + "\"";
        at = found + line.size();
    }
    return "";
}

// Group ids in rank order from the first "ranking:" line ("ranking: 1. opponent A 5, 2. opponent B 4").
std::vector<int> Ranking(const std::string& transcript) {
    std::vector<int> groups;
    const std::size_t at = transcript.find("ranking:");
    if (at == std::string::npos) return groups;
    const std::string line = transcript.substr(at, transcript.find('\n', at) - at);
    static const std::regex entry(R"((\d+)\. (player|opponent A|opponent B) \d+)");
    static const std::map<std::string, int> group{{"player", 0}, {"opponent A", 1}, {"opponent B", 2}};
    for (std::sregex_iterator it(line.begin(), line.end(), entry), end; it != end; ++it)
        groups.push_back(group.at((*it)[2]));
    return groups;
}

std::vector<std::string> LogLines(const std::string& log, const std::string& tag) {
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string l; std::getline(in, l);)
        if (l.find(tag) != std::string::npos) lines.push_back(l);
    return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

// ---------------------------------------------------------------------------------------------------
// Looking at the screenshots

struct Hsv {
    float h = 0, s = 0, v = 0;  // hue in degrees, saturation and value 0..1
};

Hsv ToHsv(std::uint8_t r8, std::uint8_t g8, std::uint8_t b8) {
    const float r = r8 / 255.f, g = g8 / 255.f, b = b8 / 255.f;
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

// Colour classes wide enough for lighting, antialiasing and another GL driver, narrow enough not to meet.
struct Colour {
    const char* name;
    bool (*is)(const Hsv&);
};
const Colour kPlayerBlue{"player blue", [](const Hsv& c) { return c.s > .5f && c.v > .5f && c.h >= 200 && c.h <= 240; }};
const Colour kOrange{"opponent A orange", [](const Hsv& c) { return c.s > .7f && c.v > .7f && c.h >= 18 && c.h <= 40; }};
const Colour kGreen{"opponent B green", [](const Hsv& c) { return c.s > .45f && c.v > .45f && c.h >= 100 && c.h <= 150; }};
const Colour kYellow{"podium yellow", [](const Hsv& c) { return c.s > .5f && c.v > .8f && c.h >= 42 && c.h <= 65; }};
const Colour kDark{"dark grey", [](const Hsv& c) { return c.s < .15f && c.v < .5f; }};
const Colour kLight{"white or light grey", [](const Hsv& c) { return c.s < .12f && c.v > .75f; }};
const Colour kWhite{"white", [](const Hsv& c) { return c.s < .08f && c.v > .92f; }};
const Colour kDim{"dim (a dark badge over any background)", [](const Hsv& c) { return c.v < .5f; }};
const Colour kTableTop{"table-top wood", [](const Hsv& c) { return c.h >= 15 && c.h <= 38 && c.s >= .3f && c.s <= .75f && c.v > .4f && c.v < .92f; }};
const Colour kColoured{"a coloured (not grey) pixel", [](const Hsv& c) { return c.s > .35f && c.v > .2f; }};
const Colour kVivid{"a vivid colour", [](const Hsv& c) { return c.s > .6f && c.v > .4f; }};
// Per group id, as the HUD badges, the score rows and the figures wear them.
const Colour* const kGroupColour[] = {&kPlayerBlue, &kOrange, &kGreen};

// A part of the picture in fractions of its width and height, measured from the top left as a person
// reads the screen.
struct Box {
    double x0, y0, x1, y1;
};

class Shot {
public:
    Shot() = default;
    explicit Shot(eng::PixelImage image) : mImage(std::move(image)) {}
    bool Load(const fs::path& file, std::string* error) { return eng::LoadPng(file.string(), mImage, error); }
    int width() const { return mImage.width(); }
    int height() const { return mImage.height(); }
    Hsv At(int x, int yFromTop) const {
        const std::uint8_t* p = &mImage.pixels()[4 * (static_cast<std::size_t>(height() - 1 - yFromTop) * width() + x)];
        return ToHsv(p[0], p[1], p[2]);
    }
    double Share(const Box& b, const Colour& c) const {
        const int x0 = static_cast<int>(b.x0 * width()), x1 = static_cast<int>(b.x1 * width());
        const int y0 = static_cast<int>(b.y0 * height()), y1 = static_cast<int>(b.y1 * height());
        long in = 0, all = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x, ++all) in += c.is(At(x, y));
        return all ? static_cast<double>(in) / all : 0;
    }
    const eng::PixelImage& image() const { return mImage; }

private:
    eng::PixelImage mImage;
};

// What a region should show: at least `min` and at most `max` of its pixels in `colour`.
struct Region {
    const char* what;
    Box box;
    const Colour* colour;
    double min;
    double max = 1.0;
};

using Problems = std::vector<std::string>;

void CheckRegions(const std::string& file, const Shot& shot, const std::vector<Region>& regions, Problems& out) {
    for (const Region& r : regions) {
        const double share = shot.Share(r.box, *r.colour);
        if (share >= r.min && share <= r.max) continue;
        std::ostringstream m;
        m << file << ": " << r.what << ": " << static_cast<int>(share * 100) << "% of (" << r.box.x0 << ","
          << r.box.y0 << ")-(" << r.box.x1 << "," << r.box.y1 << ") is " << r.colour->name << ", expected "
          << r.min * 100 << "% to " << r.max * 100 << "%";
        out.push_back(m.str());
    }
}

// A drawn frame of the expected size rather than a blank or black one: bright enough, and no colour
// covering almost all of it.
struct Size {
    int width = 540, height = 960;
};

void CheckPicture(const std::string& file, const Shot& shot, Size size, Problems& out) {
    if (shot.width() != size.width || shot.height() != size.height)
        out.push_back(file + ": " + std::to_string(shot.width()) + " x " + std::to_string(shot.height()) +
                      " pixels, expected the window's " + std::to_string(size.width) + " x " +
                      std::to_string(size.height));
    const auto& px = shot.image().pixels();
    const long n = static_cast<long>(px.size() / 4);
    if (n == 0) return;
    std::map<int, long> bins;  // 3 bits a channel
    double value = 0;
    for (long i = 0; i < n; ++i) {
        const std::uint8_t* p = &px[4 * i];
        ++bins[(p[0] >> 5) << 6 | (p[1] >> 5) << 3 | (p[2] >> 5)];
        value += std::max({p[0], p[1], p[2]}) / 255.0;
    }
    long largest = 0, common = 0;
    for (const auto& [bin, count] : bins) {
        largest = std::max(largest, count);
        common += count * 1000 >= n;  // colours covering at least 0.1%
    }
    if (value / n < 0.25) out.push_back(file + ": nearly black");
    if (largest >= 0.7 * n) out.push_back(file + ": one colour covers most of the picture");
    if (common < 6) out.push_back(file + ": fewer than six colours make up the picture");
}

// The score rows of the results screen from top to bottom, as group ids: a row is a band of pixel rows
// mostly in one group's colour across the middle of the screen.
std::vector<int> ScoreRows(const Shot& shot) {
    std::vector<int> rows;
    const int x0 = static_cast<int>(0.15 * shot.width()), x1 = static_cast<int>(0.85 * shot.width());
    const int minHeight = static_cast<int>(0.03 * shot.height());
    int runGroup = -1, runLength = 0;
    auto endRun = [&] {
        if (runGroup >= 0 && runLength >= minHeight) rows.push_back(runGroup);
        runGroup = -1;
        runLength = 0;
    };
    for (int y = static_cast<int>(0.57 * shot.height()); y < static_cast<int>(0.85 * shot.height()); ++y) {
        int group = -1;
        for (int g = 0; g < 3; ++g) {
            int in = 0;
            for (int x = x0; x < x1; ++x) in += kGroupColour[g]->is(shot.At(x, y));
            if (in >= 0.5 * (x1 - x0)) group = g;
        }
        if (group != runGroup) endRun();
        if (group >= 0) {
            runGroup = group;
            ++runLength;
        }
    }
    endRun();
    return rows;
}

std::string Listed(const std::vector<int>& v) {
    std::string s = "[";
    for (std::size_t i = 0; i < v.size(); ++i) s += (i ? ", " : "") + std::to_string(v[i]);
    return s + "]";
}

const Box kTimeLabel{0.38, 0.03, 0.62, 0.11};
const Box kBadges[] = {{0.21, 0.14, 0.45, 0.21}, {0.51, 0.145, 0.70, 0.205}, {0.75, 0.145, 0.94, 0.205}};
// Podium places for ranks 1 to 3 as seen: the top step in the middle, the second on the left, the third on
// the right; the boxes hold the figure standing on each.
const Box kPodiumFigure[] = {{0.40, 0.24, 0.60, 0.44}, {0.08, 0.30, 0.30, 0.48}, {0.70, 0.32, 0.90, 0.48}};

std::vector<Region> Hud() {
    return {{"time label, top centre", kTimeLabel, &kDim, 0.6},
            {"player's score badge, first under the time", kBadges[0], &kPlayerBlue, 0.6},
            {"opponent A's score badge", kBadges[1], &kOrange, 0.6},
            {"opponent B's score badge", kBadges[2], &kGreen, 0.6}};
}

struct Screenshots {
    Shot guide, match, results;
};

// Loads the three screenshots of a run; the empty string, or why not.
std::string LoadScreenshots(const fs::path& dir, Screenshots& out) {
    for (auto [name, shot] : {std::pair{"guide.png", &out.guide}, {"match.png", &out.match}, {"results.png", &out.results}}) {
        std::string error;
        if (!shot->Load(dir / name, &error)) return (dir / name).string() + ": " + error;
    }
    return "";
}

// What a player should see on the three screenshots of a match; `ranking` is its ranking (group ids, best
// first) from the transcript. Returns what is wrong, one line each.
Problems CheckScreenshots(const Screenshots& s, const std::vector<int>& ranking, Size size = {}) {
    Problems out;
    CheckPicture("guide.png", s.guide, size, out);
    CheckPicture("match.png", s.match, size, out);
    CheckPicture("results.png", s.results, size, out);
    if (!out.empty()) return out;

    std::vector<Region> guide = Hud();
    // The guide's mould stands on the light heap strip: a darker tray with darker hints.
    guide.push_back({"guide mould near the centre, darker than the strip", {0.42, 0.43, 0.58, 0.48}, &kLight, 0, 0.3});
    guide.push_back({"left of the mould: the light strip", {0.18, 0.43, 0.32, 0.49}, &kLight, 0.6});
    guide.push_back({"right of the mould: the light strip", {0.68, 0.43, 0.82, 0.49}, &kLight, 0.6});
    guide.push_back({"loose parts of the guide heap in front of the mould", {0.15, 0.45, 0.85, 0.65}, &kVivid, 0.03});
    CheckRegions("guide.png", s.guide, guide, out);

    std::vector<Region> match = Hud();
    match.push_back({"seconds left in large digits", {0.42, 0.06, 0.58, 0.105}, &kWhite, 0.15});
    // The close match view: the player's heap strip across the bottom, the table and mould above it, both
    // opponents' tables above that and clear of the HUD, and no dark slab anywhere below the HUD.
    match.push_back({"player's table left of the mould", {0.06, 0.40, 0.30, 0.50}, &kTableTop, 0.6});
    match.push_back({"player's table right of the mould", {0.72, 0.42, 0.92, 0.50}, &kTableTop, 0.6});
    match.push_back({"player's heap strip, light, across the bottom", {0.0, 0.58, 1.0, 1.0}, &kLight, 0.5});
    match.push_back({"player's loose parts on the strip, large", {0.0, 0.56, 1.0, 1.0}, &kColoured, 0.02});
    match.push_back({"opponent A's table, upper left", {0.31, 0.29, 0.38, 0.34}, &kTableTop, 0.1});
    match.push_back({"opponent B's table, upper right", {0.62, 0.29, 0.69, 0.34}, &kTableTop, 0.1});
    match.push_back({"no dark slab below the HUD", {0.0, 0.24, 1.0, 1.0}, &kDark, 0, 0.03});
    CheckRegions("match.png", s.match, match, out);

    std::vector<Region> results;
    for (int g = 0; g < 3; ++g) results.push_back({"HUD hidden: no score badge", kBadges[g], kGroupColour[g], 0, 0.05});
    results.push_back({"top step of the podium in the middle", {0.38, 0.47, 0.62, 0.57}, &kYellow, 0.7});
    results.push_back({"next button at the bottom", {0.30, 0.86, 0.70, 0.93}, &kGreen, 0.6});
    for (std::size_t rank = 0; rank < 3; ++rank) {
        if (rank < ranking.size()) {
            results.push_back({"figure of the ranked group on its podium place", kPodiumFigure[rank],
                               kGroupColour[ranking[rank]], 0.2});
        } else {
            for (int g = 0; g < 3; ++g)
                results.push_back({"no figure on an unranked place", kPodiumFigure[rank], kGroupColour[g], 0, 0.05});
        }
    }
    CheckRegions("results.png", s.results, results, out);
    const std::vector<int> rows = ScoreRows(s.results);
    if (rows != ranking)
        out.push_back("results.png: score rows of groups " + Listed(rows) + " from the top, ranking " + Listed(ranking));
    return out;
}

// ---------------------------------------------------------------------------------------------------
// The runs

const fs::path kData = MR_E2E_DATA;

struct Script {
    eng::InputScript input;
    int seed = 0;
    int level = 0;
};

// A script of the data folder with the seed and level it was recorded at. tools/make_e2e_script.sh makes
// both from one seeded autoplay recording at that level: guide_drag.json holds the drags up to "guide: done",
// next_tap.json the tap on the next button between "ranking:" and "next:".
Script LoadScript(const std::string& name) {
    Script s;
    const fs::path file = kData / name;
    EXPECT_TRUE(eng::InputScript::Load(file.string(), s.input)) << file;
    const auto j = nlohmann::json::parse(ReadText(file), nullptr, false);
    if (j.is_object()) {
        s.seed = j.value("seed", 0);
        s.level = j.value("level", 0);
    }
    return s;
}

// Said when the scripted drags stop filling the guide: they press where the parts lay when recorded.
const char* const kRegenerate =
    "\nIf the match scene, its camera, the guide kit or the results layout changed, regenerate the scripts "
    "with tools/make_e2e_script.sh and commit them.\n";

// Where a window can be opened: a private virtual display through xvfb-run, then the display of $DISPLAY.
// A private one first: on a shared display another program's window takes the focus, and the match holds
// itself while its window has lost the focus.
struct Display {
    std::string name;
    std::vector<std::string> wrapper;  // put before the game's command line
};

std::vector<Display> Displays() {
    std::vector<Display> out;
    if (e2e::OnPath("xvfb-run")) out.push_back({"xvfb-run", {"xvfb-run", "-a", "-s", "-screen 0 1280x1024x24"}});
    if (const char* display = std::getenv("DISPLAY"); display && *display) out.push_back({std::string("DISPLAY=") + display, {}});
    return out;
}

// The game falls back to headless (and says so) when it finds no usable display.
bool NoWindow(const GameRun& run) {
    return run.log.find("no window could be opened") != std::string::npos ||
           run.log.find("xvfb-run: error") != std::string::npos;
}

// A windowed run of `script` at `level`: the game in a real window on the first display that opens one, its
// pointer events replayed into that window's event path, with screenshots in dir/shots when asked. `dir` is
// the run's folder; `tried` says why no display gave a window (the run is then of the last display tried).
GameRun RunInWindow(const std::string& name, const eng::InputScript& script, int seed, int level, double seconds,
                    bool screenshots, fs::path& dir, std::string& tried) {
    GameRun run;
    for (const Display& display : Displays()) {
        dir = RunDir(name);
        EXPECT_TRUE(script.Save((dir / "script.json").string()));
        StoreLevel(dir / "data", level);
        std::vector<std::string> argv = display.wrapper;
        argv.insert(argv.end(), {MR_EXE, "--seed", std::to_string(seed), "--input-script",
                                 (dir / "script.json").string(), "--seconds", std::to_string(seconds), "--data-dir",
                                 (dir / "data").string()});
        if (screenshots) argv.insert(argv.end(), {"--screenshot-dir", (dir / "shots").string()});
        run = RunGame(argv, dir, std::chrono::seconds(240));
        if (!NoWindow(run)) break;
        std::vector<std::string> why = LogLines(run.log, "Window");
        for (const char* tag : {"Host:", "xvfb-run"})
            for (const std::string& l : LogLines(run.log, tag)) why.push_back(l);
        tried += display.name + ":\n" + Joined(why);
    }
    return run;
}

constexpr const char* kNoDisplay = "no X display ($DISPLAY is unset) and no xvfb-run on the PATH; install xvfb and "
                                   "xauth, or run the suite with scripts/test";

// The guide filled by the scripted drags, the countdown run out against two opponents and an idle player,
// the results shown, and the scripted tap on the next button, all in a real window.
TEST(E2EWindow, ScriptedGuideThroughTheMatchAndTheResultsToTheNextLevel) {
    if (Displays().empty()) GTEST_SKIP() << kNoDisplay;

    const Script guide = LoadScript("guide_drag.json");
    const Script next = LoadScript("next_tap.json");
    ASSERT_FALSE(guide.input.events.empty());
    ASSERT_FALSE(next.input.events.empty());
    ASSERT_EQ(guide.seed, next.seed) << "both scripts come from one recording";
    ASSERT_EQ(guide.level, next.level) << "both scripts come from one recording";
    ASSERT_LT(guide.input.LastFrame(), next.input.events.front().frame);
    eng::InputScript script = guide.input;
    script.events.insert(script.events.end(), next.input.events.begin(), next.input.events.end());
    // The next-button tap falls a few seconds after the ranking; a little more shows the next guide.
    const double seconds = next.input.LastFrame() / 60.0 + 1.5;

    fs::path dir;
    std::string tried;
    const GameRun run = RunInWindow("window", script, guide.seed, guide.level, seconds, true, dir, tried);
    if (NoWindow(run)) GTEST_SKIP() << "the game could not open a window on any display it was given\n" << tried;
    std::cout << "[ e2e      ] run folder: " << dir.string() << "\n";

    ASSERT_TRUE(run.finished) << "the game did not end within 240 s\n" << run.Describe();
    ASSERT_EQ(run.exitCode, 0) << run.Describe();
    EXPECT_FALSE(LogLines(run.log, "Window: 540 x 960").empty()) << "no 540 x 960 window\n" << run.log;
    EXPECT_TRUE(run.Has("window closed after")) << run.Describe();
    EXPECT_EQ(LogLines(run.log, "[error]"), std::vector<std::string>{});

    const std::string level = std::to_string(guide.level), nextLevel = std::to_string(guide.level + 1);
    EXPECT_EQ(MissingInOrder(run.transcript, {"match: level " + level + ", guide on the player's table",
                                              "guide: done, countdown in 3 s", "countdown: start, level " + level,
                                              "countdown: time up", "ranking:", "result:", "next: level " + nextLevel,
                                              "match: level " + nextLevel + ", guide on the player's table"}),
              "")
        << kRegenerate << run.Describe();
    EXPECT_EQ(StoredLevel(dir / "data"), guide.level + 1) << "the next level is stored";

    const std::vector<int> ranking = Ranking(run.transcript);
    ASSERT_FALSE(ranking.empty()) << run.Describe();
    Screenshots shots;
    ASSERT_EQ(LoadScreenshots(dir / "shots", shots), "");
    EXPECT_EQ(CheckScreenshots(shots, ranking), Problems{});
}

// The no-display path of scripts/play: autoplay through the first level, three screenshots and the
// printed results.
TEST(E2EHeadless, DemoMatchWritesTheScreenshotsAndPrintsTheResults) {
    const fs::path dir = RunDir("headless-demo");
    std::cout << "[ e2e      ] run folder: " << dir.string() << "\n";
    const GameRun run = RunGame({MR_EXE, "--headless", "--autoplay", "--seed", "7", "--seconds", "110", "--data-dir",
                             (dir / "data").string(), "--screenshot-dir", (dir / "shots").string()},
                            dir, std::chrono::seconds(240));
    ASSERT_TRUE(run.finished) << "the game did not end within 240 s\n" << run.Describe();
    ASSERT_EQ(run.exitCode, 0) << run.Describe();
    EXPECT_EQ(LogLines(run.log, "[error]"), std::vector<std::string>{});
    EXPECT_EQ(MissingInOrder(run.transcript, {"match: level 1, guide on the player's table", "guide: done",
                                              "countdown: start, level 1", "mould: table 0 (player) score 1",
                                              "countdown: time up", "ranking: 1.", "result:", "next: level 2"}),
              "")
        << run.Describe();
    for (const char* name : {"guide.png", "match.png", "results.png"})
        EXPECT_EQ(LogLines(run.log, "Screenshot: " + (dir / "shots" / name).string()).size(), 1u) << name << "\n" << run.log;

    const std::vector<int> ranking = Ranking(run.transcript);
    ASSERT_FALSE(ranking.empty()) << run.Describe();
    Screenshots shots;
    ASSERT_EQ(LoadScreenshots(dir / "shots", shots), "");
    EXPECT_EQ(CheckScreenshots(shots, ranking), Problems{});

    // The checks tell the screens apart: shots taken at the wrong moments, a results screen against another
    // ranking and a frame left black are all refused.
    EXPECT_NE(CheckScreenshots({shots.results, shots.match, shots.guide}, ranking), Problems{});
    EXPECT_NE(CheckScreenshots({shots.guide, shots.guide, shots.results}, ranking), Problems{});
    EXPECT_NE(CheckScreenshots(shots, std::vector<int>(ranking.rbegin(), ranking.rend())), Problems{});
    EXPECT_NE(CheckScreenshots({shots.guide, shots.match, Shot(eng::PixelImage(540, 960))}, ranking), Problems{});
}

// The same demo on a phone of twice the density (1080 x 1920): the same picture, every region where it is at
// 540 x 960.
TEST(E2EHeadless, DemoMatchOnADenserPhoneShowsTheSamePicture) {
    const fs::path dir = RunDir("headless-demo-1080");
    const GameRun run = RunGame({MR_EXE, "--headless", "--autoplay", "--seed", "7", "--seconds", "110", "--width", "1080",
                             "--height", "1920", "--data-dir", (dir / "data").string(), "--screenshot-dir",
                             (dir / "shots").string()},
                            dir, std::chrono::seconds(240));
    ASSERT_TRUE(run.finished) << "the game did not end within 240 s\n" << run.Describe();
    ASSERT_EQ(run.exitCode, 0) << run.Describe();
    const std::vector<int> ranking = Ranking(run.transcript);
    ASSERT_FALSE(ranking.empty()) << run.Describe();
    Screenshots shots;
    ASSERT_EQ(LoadScreenshots(dir / "shots", shots), "");
    EXPECT_EQ(CheckScreenshots(shots, ranking, {1080, 1920}), Problems{});
}

// The settings panel played in a real window through the input path: the HUD's gear opens it, the
// sound-effect switch is tapped off, restart reloads the match, and the panel opened again on the new match
// shows the switch off; the switch is stored, and the match is held while the panel is open.
TEST(E2ESettings, OpenMuteRestartAndTheSwitchIsStillOff) {
    if (Displays().empty()) GTEST_SKIP() << kNoDisplay;
    const Script script = LoadScript("settings_run.json");
    ASSERT_FALSE(script.input.events.empty());
    fs::path dir;
    std::string tried;
    const GameRun run = RunInWindow("settings", script.input, script.seed, script.level,
                                    script.input.LastFrame() / 60.0 + 1.0, false, dir, tried);
    if (NoWindow(run)) GTEST_SKIP() << "the game could not open a window on any display it was given\n" << tried;
    EXPECT_FALSE(LogLines(run.log, "Window: 540 x 960").empty()) << "no 540 x 960 window\n" << run.log;
    ASSERT_TRUE(run.finished) << run.Describe();
    ASSERT_EQ(run.exitCode, 0) << run.Describe();
    EXPECT_EQ(LogLines(run.log, "[error]"), std::vector<std::string>{});
    const std::string level = std::to_string(script.level);
    EXPECT_EQ(MissingInOrder(run.transcript, {"match: level " + level, "pause: on",
                                              "settings: open (music on, sound effects on, vibration on)",
                                              "settings: sound effects off", "settings: restart",
                                              "match: level " + level + ", guide on the player's table", "pause: on",
                                              "settings: open (music on, sound effects off, vibration on)",
                                              "pause: off", "settings: close"}),
              "")
        << "\nIf the settings panel's or the gear's layout changed, regenerate the scripts with "
           "tools/make_e2e_script.sh.\n"
        << run.Describe();
    eng::Paths::SetDataDir((dir / "data").string());
    eng::StoredSettings::Reload();
    EXPECT_EQ(eng::StoredSettings::GetInt("IsSoundEffectMute", 0), 1) << "stored, so a restarted game keeps it";
    EXPECT_EQ(eng::StoredSettings::GetInt("IsBackgroundMute", 0), 0) << "the music was left on";
}

// Headless replays of the guide: only the scripted drags fill it, and a broken script is refused whole.
struct ReplayCase {
    const char* name;
    const char* script;  // "guide": the committed drags, "truncated": their first half, "": no input
    int exitCode;
    bool guideDone;
    const char* logLine;  // "" for none
};

void PrintTo(const ReplayCase& c, std::ostream* os) { *os << c.name; }

class E2EReplay : public ::testing::TestWithParam<ReplayCase> {};

TEST_P(E2EReplay, GuideFollowsTheScript) {
    const ReplayCase& c = GetParam();
    const fs::path dir = RunDir(std::string("replay-") + c.name);
    const Script guide = LoadScript("guide_drag.json");
    std::vector<std::string> argv{MR_EXE, "--headless", "--seed", std::to_string(guide.seed), "--seconds", "6",
                                  "--data-dir", (dir / "data").string()};
    const std::string script = c.script;
    if (!script.empty()) {
        std::string text = ReadText(kData / "guide_drag.json");
        if (script == "truncated") text.resize(text.size() / 2);
        std::ofstream((dir / "script.json").string(), std::ios::binary) << text;
        argv.insert(argv.end(), {"--input-script", (dir / "script.json").string()});
    }
    StoreLevel(dir / "data", guide.level);
    const GameRun run = RunGame(argv, dir, std::chrono::seconds(120));
    ASSERT_TRUE(run.finished) << run.Describe();
    EXPECT_EQ(run.exitCode, c.exitCode) << run.Describe();
    EXPECT_EQ(run.Has("guide: done"), c.guideDone) << (c.guideDone ? kRegenerate : "") << run.Describe();
    if (*c.logLine) {
        EXPECT_NE(run.log.find(c.logLine), std::string::npos) << run.Describe();
    }
}

INSTANTIATE_TEST_SUITE_P(Scripts, E2EReplay,
                         ::testing::Values(ReplayCase{"guide", "guide", 0, true, ""},
                                           ReplayCase{"no_input", "", 0, false, ""},
                                           ReplayCase{"truncated", "truncated", 2, false, "nothing will be played"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
