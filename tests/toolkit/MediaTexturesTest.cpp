// Textures: pixel formats, bilinear sampling and scaling, PNG files in and out of the data folder.
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>

#include "TestWorld.h"
#include "platform/render/RenderTexture.h"
#include "toolkit/BrindleUtilsMedia.h"
#include "toolkit/Texture2D.h"
#include "toolkit/ZebUtilsMedia.h"

using namespace eng;
using ::testing::HasSubstr;

namespace {

// Builds small pictures pixel by pixel and checks what comes back after sampling, scaling, copying
// from a render target, or a trip through a PNG file. The first tests work on Texture2D in memory.
// The file tests use the data folder of the test world, where a short name stands for a .png file,
// and follow a picture through saving, loading, renaming and deleting. Failures are checked by
// both the returned value and the log, since a missing picture is silent while a damaged one is
// reported.
std::shared_ptr<Texture2D> Checker(int w, int h, TextureFormat f = TextureFormat::ARGB32) {
    auto t = std::make_shared<Texture2D>(w, h, f, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) t->SetPixel(x, y, (x + y) % 2 ? Color(1, 0, 0, 0.5f) : Color(0, 0, 1, 1));
    return t;
}

// The margin of 0.01 is about two and a half steps of an 8-bit channel, which covers values such
// as 0.5 that such a channel cannot hold exactly.
void ExpectColor(Color got, Color want, const std::string& where) {
    EXPECT_NEAR(got.r, want.r, 0.01f) << where;
    EXPECT_NEAR(got.g, want.g, 0.01f) << where;
    EXPECT_NEAR(got.b, want.b, 0.01f) << where;
    EXPECT_NEAR(got.a, want.a, 0.01f) << where;
}

TEST(Texture, ColourOnlyFormatKeepsAlphaOpaque) {
    Texture2D rgb(2, 2, TextureFormat::RGB24);
    EXPECT_EQ(rgb.GetPixel(0, 0).a, 1.0f) << "a new RGB24 texture is opaque black";
    // Written with alpha 0 but read back with 1, because this format has no alpha to store.
    rgb.SetPixel(1, 1, {0.2f, 0.4f, 0.6f, 0.0f});
    ExpectColor(rgb.GetPixel(1, 1), {0.2f, 0.4f, 0.6f, 1.0f}, "RGB24 write");
    Texture2D argb(2, 2);
    EXPECT_EQ(argb.GetPixel(0, 0), Color(0, 0, 0, 0));
    argb.SetPixel(5, 5, Color::White());  // outside: ignored
    // Each coordinate is clamped by itself: x from -3 to 0 and y from 9 to 1.
    EXPECT_EQ(argb.GetPixel(-3, 9), argb.GetPixel(0, 1)) << "reads outside are clamped";
    // Sizes below 1 are raised to 1, so there is always a pixel to read.
    Texture2D tiny(0, -4);
    EXPECT_EQ(tiny.width(), 1);
    EXPECT_EQ(tiny.height(), 1);
}

TEST(Texture, BilinearSamplesHitPixelCentresAndBlendBetween) {
    Texture2D t(2, 1);
    t.SetPixel(0, 0, Color(0, 0, 0, 1));
    t.SetPixel(1, 0, Color(1, 1, 1, 1));
    t.wrapMode = TextureWrapMode::Clamp;
    // With two pixels the centres lie at u = 0.25 and 0.75, which give the pure colours. Halfway
    // between them, 0.5 gives an even blend, and clamping holds the edge colour out to 0 and 1.
    struct Case { float u; float grey; } clamp[] = {{0.25f, 0}, {0.75f, 1}, {0.5f, 0.5f}, {0.0f, 0}, {1.0f, 1}};
    for (auto& c : clamp) ExpectColor(t.GetPixelBilinear(c.u, 0.5f), {c.grey, c.grey, c.grey, 1}, "clamp");
    t.wrapMode = TextureWrapMode::Repeat;
    // At u = 0 the sample lies midway between the first pixel and, by wrapping, the last one, so
    // black and white mix to 0.5.
    ExpectColor(t.GetPixelBilinear(0.0f, 0.5f), {0.5f, 0.5f, 0.5f, 1}, "repeat wraps to the other edge");
}

TEST(Texture, ReadPixelsCopiesARectangleOfARenderTarget) {
    RenderTexture rt(4, 4);
    Texture2D t(2, 2);
    EXPECT_FALSE(t.ReadPixels(rt, {0, 0, 4, 4}, 0, 0)) << "an undrawn target has no pixels";
    // Four bytes for each of the 16 pixels; once the buffer is filled, the target counts as drawn.
    rt.pixels.assign(4 * 4 * 4, 0);
    for (int i = 0; i < 16; ++i) rt.pixels[i * 4] = static_cast<std::uint8_t>(i * 10);  // red = 10 * index
    // Rows are four pixels long, so the index is y * 4 + x: (1, 2) is 9 with red 90, and (2, 3) is
    // 14 with red 140.
    EXPECT_TRUE(t.ReadPixels(rt, {1, 2, 2, 2}, 0, 0));
    EXPECT_NEAR(t.GetPixel(0, 0).r * 255, 90, 0.5) << "source (1, 2) = index 9";
    EXPECT_NEAR(t.GetPixel(1, 1).r * 255, 140, 0.5) << "source (2, 3) = index 14";
    // Of the 4 x 4 rectangle just the corner pixel (3, 3) lies in the source, and it lands on the
    // last pixel of the 2 x 2 texture. A partial copy still counts as success.
    EXPECT_TRUE(t.ReadPixels(rt, {3, 3, 4, 4}, 1, 1)) << "parts outside either picture are skipped";
}

TEST(Texture, ScaleTextureSamplesAtXOverTargetWidth) {
    auto src = std::make_shared<Texture2D>(2, 1, TextureFormat::RGB24, false);
    src->SetPixel(0, 0, Color(0, 0, 0));
    src->SetPixel(1, 0, Color(1, 1, 1));
    // Needed for the expected values: with Repeat, the sample at u = 0 would blend with the white
    // pixel on the other edge.
    src->wrapMode = TextureWrapMode::Clamp;
    auto out = ZebUtilsMedia::ScaleTexture(src, 4, 2);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->width(), 4);
    EXPECT_EQ(out->height(), 2);
    EXPECT_EQ(out->format(), TextureFormat::RGB24);
    EXPECT_FALSE(out->mipChain());
    // Samples at u = 0, 0.25, 0.5, 0.75 of a black-white pair.
    const float want[] = {0.0f, 0.0f, 0.5f, 1.0f};
    // The position is x / 4 without a half-pixel shift, so the black side comes out wider than the
    // white one.
    for (int x = 0; x < 4; ++x) EXPECT_NEAR(out->GetPixel(x, 1).r, want[x], 0.01f) << x;
    EXPECT_FALSE(ZebUtilsMedia::ScaleTexture(nullptr, 4, 4));
    EXPECT_FALSE(ZebUtilsMedia::ScaleTexture(src, 0, 4));
}

class TextureFiles : public test::WorldTest {};

TEST_F(TextureFiles, SaveAndGetRoundTripThroughThePersistentName) {
    // Unequal sides and half-transparent pixels would reveal swapped axes or a lost alpha channel.
    auto t = Checker(3, 2);
    // The name includes a folder that does not exist yet; saving creates it and adds ".png".
    EXPECT_TRUE(BrindleUtilsMedia::SaveTextureToPersistent(t, "photos/shot"));
    EXPECT_TRUE(std::filesystem::exists(dataDir + "/photos/shot.png"));
    auto back = BrindleUtilsMedia::GetTextureFrom("photos/shot");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width(), 3) << "the 2 x 2 texture takes the picture's size";
    EXPECT_EQ(back->height(), 2);
    EXPECT_EQ(back->format(), TextureFormat::ARGB32);
    EXPECT_FALSE(back->mipChain());
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) ExpectColor(back->GetPixel(x, y), t->GetPixel(x, y), "pixel");
    EXPECT_FALSE(BrindleUtilsMedia::SaveTextureToPersistent(nullptr, "none"));
    EXPECT_FALSE(std::filesystem::exists(dataDir + "/none.png"));
}

TEST_F(TextureFiles, RemoveAndRenameAnswerWhetherThePictureExisted) {
    BrindleUtilsMedia::SaveTextureToPersistent(Checker(1, 1), "a");
    EXPECT_TRUE(BrindleUtilsMedia::RenameTexturePersistent("a", "b"));
    EXPECT_FALSE(BrindleUtilsMedia::GetTextureFrom("a"));
    EXPECT_TRUE(BrindleUtilsMedia::GetTextureFrom("b"));
    // "a" has already been moved, so there is nothing to rename and the answer is false.
    EXPECT_FALSE(BrindleUtilsMedia::RenameTexturePersistent("a", "c"));
    EXPECT_TRUE(BrindleUtilsMedia::RemoveTextureToPersistent("b"));
    EXPECT_FALSE(BrindleUtilsMedia::RemoveTextureToPersistent("b"));
}

TEST_F(TextureFiles, ARenameThatCannotHappenIsReportedAsNotDone) {
    BrindleUtilsMedia::SaveTextureToPersistent(Checker(1, 1), "a");
    // A file cannot take the place of a folder, so the move itself fails although the source
    // picture exists.
    std::filesystem::create_directories(dataDir + "/b.png/inside");  // a non-empty folder in the way
    LogCapture log;
    EXPECT_FALSE(BrindleUtilsMedia::RenameTexturePersistent("a", "b"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "could not be moved"));
    EXPECT_TRUE(BrindleUtilsMedia::GetTextureFrom("a")) << "the picture is still under its old name";
}

TEST_F(TextureFiles, MissingOrBrokenPicturesGiveNull) {
    LogCapture log;
    EXPECT_FALSE(BrindleUtilsMedia::GetTextureFrom("absent"));
    EXPECT_EQ(log.Count(LogLevel::Warning), 0) << "a missing picture is not a problem";

    // A valid file is written first so that half of it can serve as the truncated case, which
    // still begins like a real PNG.
    BrindleUtilsMedia::SaveTextureToPersistent(Checker(8, 8), "whole");
    std::string png;
    ReadFile(dataDir + "/whole.png", png);
    struct Case { const char* name; std::string bytes; } cases[] = {
        {"truncated", png.substr(0, png.size() / 2)}, {"text", "not a picture"}, {"empty", ""}};
    for (const Case& c : cases) {
        // The temporary stream is closed at the end of this statement, so the bytes are in the
        // file before it is read.
        std::ofstream(dataDir + "/" + c.name + ".png", std::ios::binary) << c.bytes;
        // Drops the previous case's warning, which has the same text.
        log.Clear();
        EXPECT_FALSE(BrindleUtilsMedia::GetTextureFrom(c.name)) << c.name;
        EXPECT_TRUE(log.Contains(LogLevel::Warning, "not a readable PNG picture")) << c.name;
    }
}

TEST_F(TextureFiles, GetSpriteCoversTheWholePictureAroundItsCentre) {
    BrindleUtilsMedia::SaveTextureToPersistent(Checker(4, 2), "icon");
    auto s = BrindleUtilsMedia::GetSprite("icon");
    ASSERT_TRUE(s);
    // The rectangle is in pixels and the pivot in fractions of it, so 0.5, 0.5 is the centre at
    // whatever size.
    EXPECT_EQ(s->rect, (Rect{0, 0, 4, 2}));
    EXPECT_EQ(s->pivot, (Vector2{0.5f, 0.5f}));
    ASSERT_TRUE(s->pixels);
    EXPECT_EQ(s->pixels->width(), 4);
    EXPECT_FALSE(BrindleUtilsMedia::GetSprite("nothing"));
}

TEST_F(TextureFiles, SaveTextureToAFullPathReplacesTheFile) {
    const std::string file = dataDir + "/direct.png";
    EXPECT_TRUE(BrindleUtilsMedia::SaveTexture(Checker(2, 2), file));
    // A different shape from the first picture, so the width read back shows which of the two is
    // in the file.
    EXPECT_TRUE(BrindleUtilsMedia::SaveTexture(Checker(5, 1), file));
    auto back = BrindleUtilsMedia::GetTexture(file);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width(), 5);
    // These functions take the path as given, with its extension. The folder "sub" does not exist
    // beforehand and is created by the rename.
    EXPECT_TRUE(BrindleUtilsMedia::RenameTexture(file, dataDir + "/sub/moved.png"));
    EXPECT_TRUE(BrindleUtilsMedia::RemoveTexture(dataDir + "/sub/moved.png"));
}

TEST_F(TextureFiles, ADeleteThatFailsIsReportedAsAFailure) {
    // A file of the process information folder: a regular file that nobody, root included, can delete.
    const std::string path = "/proc/self/status";
    if (!std::filesystem::is_regular_file(path)) GTEST_SKIP() << "no /proc on this system";
    LogCapture log;
    EXPECT_FALSE(BrindleUtilsMedia::RemoveTexture(path));
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "could not be deleted"));
}

}  // namespace
