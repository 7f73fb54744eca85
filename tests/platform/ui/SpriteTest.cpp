// Pictures for images: PNG headers, sprite and atlas loading from the resources, pixel buffers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "UITestSupport.h"

namespace {

using namespace eng;
namespace fs = std::filesystem;
using uitest::UITest;

// The first 24 bytes of a PNG file are all the UI reads: signature and the IHDR size fields.
std::string PngHeader(std::uint32_t w, std::uint32_t h) {
    // The eight signature bytes contain no zero, so a plain literal is enough here.
    std::string s = "\x89PNG\r\n\x1a\n";
    // The length of the IHDR data, 13, as four bytes. The explicit count is needed because the
    // literal starts with zeros, and without it the string would end before its first byte.
    s += std::string("\0\0\0\x0d", 4) + "IHDR";
    // PNG stores numbers with the highest byte first, so the shifts run from 24 down to 0: a width
    // of 64 becomes 00 00 00 40.
    for (std::uint32_t v : {w, h})
        for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((v >> shift) & 0xff);
    s += std::string("\x08\x06\0\0\0", 5);  // bit depth, RGBA, compression, filter, interlace
    return s;
}

class SpriteTest : public UITest {
protected:
    // Gives each test its own assets folder. Pictures are looked up below Resources in it, so the
    // path is set before a test loads anything.
    void SetUp() override {
        UITest::SetUp();
        assets = test::MakeTempDir("mr-ui-assets");
        fs::create_directories(assets + "/Resources/UI/Icons");
        Paths::SetAssetsDir(assets);
    }
    void TearDown() override {
        Paths::SetAssetsDir("");
        std::error_code ec;
        // The overload with an error code reports a failed removal in ec instead of throwing, so a
        // folder that cannot be deleted does not stop the rest of the tear-down.
        fs::remove_all(assets, ec);
        UITest::TearDown();
    }
    // The folder must already exist, since a stream creates files but not directories. Binary mode
    // keeps the line-end bytes of the PNG signature as they are. The stream is a temporary, so the
    // file is closed by the end of the statement and can be read at once.
    void Write(const std::string& rel, const std::string& bytes) {
        std::ofstream(assets + "/Resources/" + rel, std::ios::binary) << bytes;
    }
    std::string assets;
};

TEST_F(SpriteTest, PngHeaderGivesTheSizeAndRejectsBrokenFiles) {
    // Each broken file fails for one reason. The short one ends two bytes after the signature. The
    // text is longer than a header, so its length passes and its content does not. The last two
    // have a proper header with an unusable size, zero and 2147483647.
    Write("UI/ok.png", PngHeader(64, 32));
    Write("UI/short.png", PngHeader(64, 32).substr(0, 10));
    Write("UI/text.png", "this is not a picture at all, really");
    Write("UI/zero.png", PngHeader(0, 32));
    Write("UI/huge.png", PngHeader(0x7fffffff, 4));
    struct Case {
        const char* file;
        bool ok;
        const char* why;
    };
    const Case cases[] = {{"ok.png", true, ""},
                          {"short.png", false, "truncated"},
                          {"text.png", false, "not a PNG"},
                          {"zero.png", false, "invalid size"},
                          {"huge.png", false, "invalid size"},
                          {"missing.png", false, "cannot be opened"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Starting from -1 makes sure that the 64 and 32 below were really written by the call.
        int w = -1, h = -1;
        std::string why;
        EXPECT_EQ(ReadPngSize(assets + "/Resources/UI/" + c.file, w, h, &why), c.ok);
        if (c.ok) {
            EXPECT_EQ(w, 64);
            EXPECT_EQ(h, 32);
        } else {
            // The message may say more than the expected words; it only has to contain them.
            EXPECT_NE(why.find(c.why), std::string::npos) << why;
        }
    }
}

TEST_F(SpriteTest, SpriteLoadsFromAPngWithOptionalSettings) {
    Write("UI/coin.png", PngHeader(48, 40));
    // The settings file stands beside the picture under the same base name. It changes pivot,
    // border and pixels per unit, while the rect still comes from the PNG size.
    Write("UI/coin.sprite.json", R"({"pivot": [0.5, 0], "border": [4, 4, 4, 4], "pixelsPerUnit": 50})");
    auto s = Resources::Load<Sprite>("UI/coin");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->name, "coin");
    EXPECT_EQ(s->textureWidth, 48);
    EXPECT_EQ(s->rect, (Rect{0, 0, 48, 40}));
    EXPECT_EQ(s->pivot, Vector2(0.5f, 0));
    EXPECT_EQ(s->border, (Vector4{4, 4, 4, 4}));
    EXPECT_FLOAT_EQ(s->pixelsPerUnit, 50);
    EXPECT_TRUE(fs::equivalent(s->texturePath, assets + "/Resources/UI/coin.png"));
    // Compares pointers: a second load must return the same object, not an equal one. Because
    // results are kept, the cases below use names that have not been loaded yet.
    EXPECT_EQ(Resources::Load<Sprite>("UI/coin"), s) << "cached";

    EXPECT_EQ(Resources::Load<Sprite>("UI/none"), nullptr);

    LogCapture capture;
    Write("UI/bad.png", "garbage");
    EXPECT_EQ(Resources::Load<Sprite>("UI/bad"), nullptr);
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "bad.png"));

    Write("UI/odd.png", PngHeader(8, 8));
    // The pivot should be two numbers, not a word. The picture itself is good, so the sprite still
    // loads with the centre pivot, and the error names the settings file rather than the PNG.
    Write("UI/odd.sprite.json", R"({"pivot": "middle"})");
    auto odd = Resources::Load<Sprite>("UI/odd");
    ASSERT_NE(odd, nullptr) << "bad settings fall back to defaults";
    EXPECT_EQ(odd->pivot, Vector2(0.5f, 0.5f));
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "odd.sprite.json"));
}

TEST_F(SpriteTest, AtlasDescribesNamedSpritesOfOneTexture) {
    Write("UI/Game.png", PngHeader(256, 128));
    // The texture is 256 x 128. "panel" ends at 64 + 128 = 192 and fits, while "stray" would end
    // at 200 + 100 = 300 and is left out with an error. One bad entry does not spoil the others,
    // so two sprites remain.
    Write("UI/Game.atlas.json", R"({"sprites": {
        "star":  {"rect": [0, 0, 64, 64]},
        "panel": {"rect": [64, 0, 128, 128], "border": [10, 10, 10, 10]},
        "stray": {"rect": [200, 100, 100, 100]}}})");
    LogCapture capture;
    auto atlas = Resources::Load<SpriteAtlas>("UI/Game");
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->spriteCount(), 2);
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "\"stray\""));
    auto panel = atlas->GetSprite("panel");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->rect, (Rect{64, 0, 128, 128}));
    EXPECT_EQ(panel->border.x, 10);
    EXPECT_EQ(panel->textureWidth, 256);
    EXPECT_EQ(atlas->GetSprite("missing"), nullptr);

    Write("UI/Broken.png", PngHeader(8, 8));
    // Here the sprites are a list and so have no names to look them up by. That makes the whole
    // atlas fail, unlike the single bad entry above.
    Write("UI/Broken.atlas.json", R"({"sprites": [1, 2]})");
    EXPECT_EQ(Resources::Load<SpriteAtlas>("UI/Broken"), nullptr);
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "Broken.atlas.json"));
}

// Without an atlas file, a folder path gives an atlas whose sprites are the pictures inside, named
// by file name without the extension. A folder that does not exist gives null.
TEST_F(SpriteTest, FolderOfPicturesServesAsAnAtlas) {
    Write("UI/Icons/gold.png", PngHeader(16, 16));
    auto atlas = Resources::Load<SpriteAtlas>("UI/Icons");
    ASSERT_NE(atlas, nullptr);
    auto gold = atlas->GetSprite("gold");
    ASSERT_NE(gold, nullptr);
    EXPECT_EQ(gold->rect.width, 16);
    EXPECT_EQ(atlas->GetSprite("silver"), nullptr);
    EXPECT_EQ(Resources::Load<SpriteAtlas>("UI/Nowhere"), nullptr);
}

TEST_F(SpriteTest, ImagesTakeSpritesFromSceneFilesAndSizeToThem) {
    Write("UI/Game.png", PngHeader(256, 128));
    Write("UI/Game.atlas.json", R"({"sprites": {"star": {"rect": [0, 0, 64, 32]}}})");
    Write("UI/coin.png", PngHeader(48, 40));
    // Covers both ways of naming a sprite in a scene, an atlas with a sprite name and a plain
    // resource path, plus a path that leads nowhere. The last must leave the image without a
    // sprite and log a warning, while the rest of the scene still loads.
    SceneManager::RegisterSceneJson("Pics", nlohmann::json::parse(R"({"objects": [
      {"name": "Canvas", "transform": {"type": "RectTransform"}, "components": [{"type": "Canvas"}], "children": [
        {"name": "Star", "transform": {"type": "RectTransform"},
         "components": [{"type": "Image", "sprite": {"atlas": "UI/Game", "name": "star"}, "preserveAspect": true}]},
        {"name": "Coin", "transform": {"type": "RectTransform"},
         "components": [{"type": "Image", "sprite": "UI/coin"}]},
        {"name": "Lost", "transform": {"type": "RectTransform"},
         "components": [{"type": "Image", "sprite": "UI/lost"}]}]}]})"));
    LogCapture capture;
    SceneManager::LoadScene("Pics");
    Frames(1);
    GameObject* canvas = GameObject::Find("Canvas");
    ASSERT_NE(canvas, nullptr);
    Image* star = canvas->transform()->Find("Star")->gameObject()->GetComponent<Image>();
    ASSERT_NE(star->sprite(), nullptr);
    EXPECT_EQ(star->sprite()->name, "star");
    // A 64 x 32 sprite in the default 100 x 100 rectangle keeps its aspect: 100 x 50, centred.
    EXPECT_EQ(star->DrawRect(), (Rect{-50, -25, 100, 50}));
    // Resizes the rectangle to the sprite's 64 x 32, so the aspect no longer needs correcting;
    // around the centre pivot that starts at (-32, -16).
    star->SetNativeSize();
    EXPECT_EQ(star->rectTransform()->rect(), (Rect{-32, -16, 64, 32}));
    EXPECT_NE(canvas->transform()->Find("Coin")->gameObject()->GetComponent<Image>()->sprite(), nullptr);
    EXPECT_EQ(canvas->transform()->Find("Lost")->gameObject()->GetComponent<Image>()->sprite(), nullptr);
    EXPECT_TRUE(capture.Contains(LogLevel::Warning, "UI/lost"));
}

TEST(PixelImageTest, BuffersCheckTheirSizeAndCountChanges) {
    auto img = std::make_shared<PixelImage>(2, 1);
    // Four bytes per pixel, two pixels.
    EXPECT_EQ(img->pixels().size(), 8u);
    std::uint64_t v = img->version();
    const std::uint8_t px[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // A 2 x 2 image needs 16 bytes and gets 8, so the call is refused. The version must not move
    // then, as nothing has changed for those who watch it.
    EXPECT_FALSE(img->SetPixels(2, 2, px, sizeof px));
    EXPECT_EQ(img->version(), v);
    EXPECT_TRUE(img->SetPixels(2, 1, px, sizeof px));
    EXPECT_GT(img->version(), v);
    // The second pixel is bytes 5 to 8, packed with the first byte highest. A position outside the
    // image reads as 0 instead of running past the buffer.
    EXPECT_EQ(img->GetPixel(1, 0), 0x05060708u);
    EXPECT_EQ(img->GetPixel(2, 0), 0u);

    // The rect is cut to the image: starting at x = 1 in a 2 x 1 picture, 1 x 1 is left of the 5 x
    // 5 asked for.
    auto sprite = Sprite::Create(img, Rect{1, 0, 5, 5}, {0.5f, 0.5f});
    EXPECT_EQ(sprite->rect, (Rect{1, 0, 1, 1}));
    EXPECT_EQ(Sprite::Create(nullptr), nullptr);
}

TEST_F(SpriteTest, RawImageSharesItsBufferWithTheWriter) {
    Canvas* canvas = MakeCanvas("Canvas");
    RawImage* raw = RectTransform::CreateUIObject("Raw", canvas->transform())->AddComponent<RawImage>();
    auto frame = std::make_shared<PixelImage>(40, 20);
    std::uint64_t before = raw->version();
    raw->SetTexture(frame);
    EXPECT_GT(raw->version(), before);
    // Showing the left half of the 40 x 20 buffer makes the native size 40 * 0.5 = 20 by 20 * 1 =
    // 20.
    raw->SetUvRect({0, 0, 0.5f, 1});
    raw->SetNativeSize();
    EXPECT_EQ(raw->rectTransform()->sizeDelta(), Vector2(20, 20));
    std::uint64_t pixelsBefore = frame->version();
    frame->mutablePixels()[0] = 255;
    // Call Touch after writing through mutablePixels, so that readers comparing versions learn of
    // the new content. The widget sees it without another SetTexture, as it holds the same buffer.
    frame->Touch();
    EXPECT_GT(raw->texture()->version(), pixelsBefore);
    const std::uint8_t one[4] = {9, 9, 9, 9};
    // The byte count fits the new size of one pixel, so the buffer is resized to it. The test's
    // own pointer sees the change, which shows that the widget did not swap in a buffer of its
    // own.
    EXPECT_TRUE(raw->SetPixels(1, 1, one, 4));
    EXPECT_EQ(frame->width(), 1) << "writes go into the shared buffer";
}

}  // namespace
