// PNG encoding and decoding, frame captures to files and pictures, named screenshots, the no-GL path.
#include "RenderTestSupport.h"

#include <cstdlib>
#include <filesystem>

#include "platform/render/Png.h"
#include "platform/render/RenderContext.h"

#include <stb_image.h>

using namespace eng;
using rtest::At;
using rtest::Near;

namespace {

// Exercises the route from rendered pixels to PNG files and back. Synthetic pictures first go
// through the encoder and decoder, including damaged input; then capture requests are queued, a
// frame is run to fulfil them, and the callback's result is checked along with the file or
// picture. The last test does the same where no OpenGL context can be had, and expects failure to
// be reported.
std::vector<std::uint8_t> Gradient(int w, int h) {
    std::vector<std::uint8_t> px(std::size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &px[(std::size_t(y) * w + x) * 4];
            // The divisor is held at 1 or more, so a picture one pixel wide or high gives 0
            // instead of dividing by zero; at width 7, x = 3 gives 3 * 255 / 6 = 127.
            p[0] = std::uint8_t(x * 255 / std::max(1, w - 1));
            p[1] = std::uint8_t(y * 255 / std::max(1, h - 1));
            p[2] = std::uint8_t((x + y) & 255);
            // Alpha varies too, from 255 down to 192 across 64 pixels, so a codec that dropped it
            // or forced it opaque would fail the comparison.
            p[3] = std::uint8_t(255 - x);
        }
    return px;
}

}  // namespace

class PngFiles : public test::WorldTest {};

TEST_F(PngFiles, EncodeDecodeKeepsEveryPixelAndTheRowOrder) {
    for (auto [w, h] : {std::pair{1, 1}, std::pair{7, 3}, std::pair{64, 65}}) {
        auto px = Gradient(w, h);
        std::string file = dataDir + "/shot.png";
        ASSERT_TRUE(SavePng(file, w, h, px.data()));
        PixelImage back;
        std::string why;
        ASSERT_TRUE(LoadPng(file, back, &why)) << why;
        EXPECT_EQ(back.width(), w);
        EXPECT_EQ(back.height(), h);
        EXPECT_EQ(back.pixels(), px) << w << "x" << h;
        // The header reader of the UI agrees on the size.
        int rw = 0, rh = 0;
        EXPECT_TRUE(ReadPngSize(file, rw, rh));
        EXPECT_EQ(rw, w);
        EXPECT_EQ(rh, h);
    }
}

TEST_F(PngFiles, TopRowOfTheFileIsTheTopOfThePicture) {
    // Rows are bottom-up in memory; another decoder (top row first) must see row h-1 first.
    std::vector<std::uint8_t> px(2 * 2 * 4, 0);
    px[(1 * 2 + 0) * 4 + 0] = 255;  // (0, 1): the upper-left pixel, red
    // Bytes 3, 7, 11 and 15 are the four alphas; all are made opaque so that only the red byte at
    // index 8 tells the rows apart.
    for (int i = 3; i < 16; i += 4) px[i] = 255;
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(EncodePng(2, 2, px.data(), bytes));
    int w = 0, h = 0, n = 0;
    unsigned char* top = stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &n, 4);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top[0], 255) << "first row of the file = top of the picture";
    // Byte 8 starts the file's second row, which is row 0 in memory and was left without red.
    EXPECT_EQ(top[2 * 4 * 1 + 0], 0);
    stbi_image_free(top);
}

TEST_F(PngFiles, BadInputIsRefusedWithAReason) {
    auto px = Gradient(8, 8);
    std::vector<std::uint8_t> good;
    ASSERT_TRUE(EncodePng(8, 8, px.data(), good));
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    // The header-only case keeps 33 bytes: the 8-byte signature and the 25-byte IHDR chunk, so the
    // size is readable but no pixel data follows.
    std::vector<Case> cases = {
        {"empty", {}},
        {"not a PNG", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0}},
        {"truncated", std::vector<std::uint8_t>(good.begin(), good.begin() + good.size() / 2)},
        {"header only", std::vector<std::uint8_t>(good.begin(), good.begin() + 33)},
    };
    auto corrupt = good;
    // The signature and header before byte 60 and the 12-byte end chunk stay intact, so the
    // refusal has to come from the damaged content between them.
    for (std::size_t i = 60; i < corrupt.size() - 12; ++i) corrupt[i] ^= 0x5A;
    cases.push_back({"corrupt data", corrupt});
    for (auto& c : cases) {
        // A 3 by 3 picture matches none of the encoded sizes, so a decoder that resized its output
        // before finding the error would be noticed.
        PixelImage out(3, 3);
        std::string why;
        EXPECT_FALSE(DecodePng(c.bytes.data(), c.bytes.size(), out, &why)) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
        EXPECT_EQ(out.width(), 3) << c.what << ": the picture is left as it was";
    }
    PixelImage out;
    std::string why;
    EXPECT_FALSE(LoadPng(dataDir + "/missing.png", out, &why));
    EXPECT_FALSE(EncodePng(0, 4, px.data(), good, &why));
}

class FrameCapture : public rtest::DrawTest {};

TEST_F(FrameCapture, NextFrameGoesToAPngThatReadsBackAsTheScreen) {
    Camera* cam = MakeCamera({0, 0, -10}, {0, 0, 0}, {0.2f, 0.4f, 0.6f, 1});
    MakeMesh("box", {0, 0, 0}, {1, 0.5f, 0, 1}, {2, 2, 2});
    const std::string file = dataDir + "/shots/frame.png";
    int calls = 0;
    bool result = false;
    Capture::NextFrameToFile(file, [&](bool ok) { ++calls, result = ok; });
    // The request only waits at this point; running a frame fulfils it, calls back once and
    // empties the queue.
    EXPECT_EQ(Capture::pendingCount(), 1);
    Frames(1);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(result);
    EXPECT_EQ(Capture::pendingCount(), 0);
    PixelImage fromFile;
    ASSERT_TRUE(LoadPng(file, fromFile));
    PixelImage now = Shot();
    ASSERT_EQ(fromFile.width(), 200);
    EXPECT_EQ(fromFile.pixels(), now.pixels());
    // The box is 2 units wide around the origin, so its near face lies at z = -1. Its colour 1,
    // 0.5, 0 becomes 255, 128, 0, and the background 0.2, 0.4, 0.6 becomes 51, 102, 153, within 2
    // steps.
    EXPECT_TRUE(Near(Under(fromFile, cam, {0, 0, -1}), {255, 128, 0}, 2));
    EXPECT_TRUE(Near(At(fromFile, 2, 2), {51, 102, 153}, 2));
    // Headless frames without a request draw nothing (and cost nothing).
    const auto drawnIn = Renderer::lastStats().frame;
    Frames(3);
    EXPECT_EQ(Renderer::lastStats().frame, drawnIn);
}

TEST_F(FrameCapture, NextFrameToImageAndAWorldResetFailsWaitingRequests) {
    MakeCamera({0, 0, -10}, {0, 0, 0}, {1, 0, 0, 1});
    auto img = std::make_shared<PixelImage>();
    bool ok = false;
    Capture::NextFrameToImage(img, [&](bool r) { ok = r; });
    Frames(1);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(Near(At(*img, 100, 100), {255, 0, 0}));
    int failed = 0;
    Capture::NextFrameToFile(dataDir + "/never.png", [&](bool r) { failed += r ? 0 : 1; });
    // No frame runs between the request and the reset, so the reset itself must call back with
    // false; a request dropped silently would leave its caller waiting.
    World::Get().Reset();
    EXPECT_EQ(failed, 1);
    EXPECT_FALSE(std::filesystem::exists(dataDir + "/never.png"));
}

TEST_F(FrameCapture, NamedScreenshotsGoIntoTheFolderUnderSafeNamesOnly) {
    MakeCamera();
    const std::string dir = dataDir + "/screens";
    Screenshots::SetDirectory(dir);
    EXPECT_TRUE(Screenshots::enabled());
    EXPECT_EQ(Screenshots::PathOf("guide.png"), dir + "/guide.png");
    EXPECT_EQ(Screenshots::PathOf("match"), dir + "/match.png") << "the extension is added";
    LogCapture log;
    // The names cover climbing out of the folder, an absolute path, a subfolder, an empty name, a
    // leading dot, a space and a semicolon; each must give an empty path as well as a refusal.
    for (const char* bad : {"../escape.png", "/etc/passwd", "a/b.png", "", ".hidden.png", "sp ace.png", "x;rm.png"}) {
        EXPECT_FALSE(Screenshots::Take(bad)) << bad;
        EXPECT_EQ(Screenshots::PathOf(bad), "") << bad;
    }
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "refused"));
    // The count is compared with its earlier value because it need not start at zero in this test.
    const int before = Screenshots::writtenCount();
    EXPECT_TRUE(Screenshots::Take("guide.png"));
    EXPECT_TRUE(Screenshots::Take("results"));
    Frames(1);
    EXPECT_TRUE(std::filesystem::exists(dir + "/guide.png"));
    EXPECT_TRUE(std::filesystem::exists(dir + "/results.png"));
    EXPECT_EQ(Screenshots::writtenCount(), before + 2);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator{}), 2)
        << "nothing but the two shots in the folder";
    Screenshots::SetDirectory("");
    EXPECT_FALSE(Screenshots::Take("match.png")) << "without a folder nothing is taken";
}

// Runs in a fresh process (the death-test machinery re-executes the binary), where no context exists yet.
TEST(NoOpenGL, DrawingIsSkippedWithOneInfoLineAndCapturesFail) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Both the exit code and the stderr pattern must match, with the log line ahead of the result.
    // ok starts out true, so the child passes only if the capture callback really ran with false.
    EXPECT_EXIT(
        {
            setenv("MOULDRUSH_NO_GL", "1", 1);
            Log::SetConsoleLevel(LogLevel::Info);
            World::Get().Reset();
            Screenshots::SetDirectory(test::MakeTempDir("mr-nogl"));
            bool ok = true;
            Capture::NextFrameToFile(test::MakeTempDir("mr-nogl") + "/x.png", [&](bool r) { ok = r; });
            Screenshots::Take("guide.png");
            World::Get().Run(3);
            PixelImage img;
            const bool now = Capture::ScreenNow(img);
            const bool pass = !ok && !now && !Renderer::available() && !RenderContext::active();
            std::fprintf(stderr, "result=%s\n", pass ? "pass" : "fail");
            std::exit(pass ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "no OpenGL context.*drawing is skipped(.|\n)*result=pass");
}
