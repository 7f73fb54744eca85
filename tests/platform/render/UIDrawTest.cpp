// Drawing canvases off-screen: scaled placement, order, group opacity, sprites, raw images, fills, labels.
#include "RenderTestSupport.h"
#include "SourceDirs.h"

#include <filesystem>

#include "platform/render/Png.h"
#include "platform/render/detail/UIRenderer.h"  // internal: the radial fill's polygon
#include "platform/ui/UI.h"

using namespace eng;
using rtest::At;
using rtest::Near;
using rtest::Rgb;
using rtest::Str;

namespace {

// Counts pixels brighter than `level` inside [x0, x1) x [y0, y1).
int Bright(const PixelImage& img, int x0, int y0, int x1, int y1, int level = 128) {
    // The bounds are clamped to the picture, so a region reaching past its edge counts just the
    // pixels that exist. Only the red channel is read: white ink counts, pure green or blue does
    // not.
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(img.height(), y1); ++y)
        for (int x = std::max(0, x0); x < std::min(img.width(), x1); ++x)
            if (At(img, x, y).r > level) ++n;
    return n;
}

// Shoelace formula: the cross products of neighbouring corners add up to twice the signed area,
// and the modulo joins the last corner to the first. For (0,0), (4,0), (4,2), (0,2) the sum is 0 +
// 8 + 8 + 0 = 16, so the area is 8. The absolute value makes the winding direction irrelevant.
float FanArea(const std::vector<Vector2>& fan) {
    float a = 0;
    for (std::size_t i = 0; i < fan.size(); ++i) {
        Vector2 p = fan[i], q = fan[(i + 1) % fan.size()];
        a += p.x * q.y - q.x * p.y;
    }
    return std::fabs(a) * 0.5f;
}

}  // namespace

// Tests build a canvas with MakeCanvas, fill it through Make, render a frame with Shot and compare
// single pixels. Positions and sizes are given in canvas units, while samples are screen pixels
// with y growing upwards. An offset from the canvas centre is therefore halved and added to (100,
// 150) to find its pixel.
class UIDraw : public rtest::DrawTest {
protected:
    /// A screen-overlay canvas scaled from a 400 x 600 reference (factor 0.5 on the 200 x 300 screen).
    Canvas* MakeCanvas(int sortingOrder = 0) {
        GameObject* go = RectTransform::CreateUIObject("Canvas");
        auto* canvas = go->AddComponent<Canvas>();
        auto* scaler = go->AddComponent<CanvasScaler>();
        scaler->referenceResolution = {400, 600};
        // Zero matches the width alone: 200 / 400 = 0.5.
        scaler->matchWidthOrHeight = 0;
        canvas->SetSortingOrder(sortingOrder);
        // Running the layout here lets a test read the scale factor before any frame has been
        // drawn.
        canvas->UpdateLayout();
        return canvas;
    }
    template <typename G>
    G* Make(Transform* parent, Vector2 pos, Vector2 size, Color c, const char* name = "G") {
        // The object is attached to its parent at creation, so the order of Make calls is the
        // sibling order, and with it the drawing order that the tests rely on.
        GameObject* go = RectTransform::CreateUIObject(name, parent);
        auto* rt = RectTransform::Of(go);
        rt->SetAnchoredPosition(pos);
        rt->SetSizeDelta(size);
        auto* g = go->AddComponent<G>();
        g->SetColor(c);
        return g;
    }
    // Writes a picture where a sprite path can find it: "UI/Quads" becomes Resources/UI/Quads.png
    // under an assets directory inside the test's data directory. The pixel buffer must hold w * h
    // * 4 bytes. The assets directory stays redirected until TearDown.
    std::string WriteAssetPng(const std::string& resource, int w, int h, const std::vector<std::uint8_t>& rgba) {
        std::string root = dataDir + "/assets";
        Paths::SetAssetsDir(root);
        std::string file = root + "/Resources/" + resource + ".png";
        EXPECT_TRUE(SavePng(file, w, h, rgba.data()));
        return file;
    }
    void TearDown() override {
        // The assets directory is not part of the fixture, so a redirect would outlast the test
        // and send later ones to the wrong place.
        Paths::SetAssetsDir(MR_SOURCE_ASSETS_DIR);
        rtest::DrawTest::TearDown();
    }
};

TEST_F(UIDraw, ImageIsDrawnOnTopAtTheCanvasScaledPlace) {
    MakeCamera({0, 0, -10}, {0, 0, 0});
    // The box is large enough to fill the view behind the image, so red just outside the image's
    // edges shows where it ends.
    MakeMesh("box", {0, 0, 0}, Color::Red(), {30, 30, 1});
    Canvas* canvas = MakeCanvas();
    EXPECT_FLOAT_EQ(canvas->scaleFactor(), 0.5f);
    Make<Image>(canvas->transform(), {100, 200}, {80, 60}, {0, 1, 0, 1});
    PixelImage img = Shot();
    // Canvas units halve on this screen: centre (100, 150) + (50, 100), size 40 x 30.
    EXPECT_TRUE(Near(At(img, 150, 250), {0, 255, 0}));
    // The image covers x 130..170 and y 235..265. The samples lie two or three pixels either side
    // of those edges, so a small error in place or scale is noticed.
    EXPECT_TRUE(Near(At(img, 132, 237), {0, 255, 0}));
    EXPECT_TRUE(Near(At(img, 167, 262), {0, 255, 0}));
    EXPECT_TRUE(Near(At(img, 127, 250), {255, 0, 0})) << "left of the image: the 3D scene";
    EXPECT_TRUE(Near(At(img, 150, 232), {255, 0, 0})) << "below the image";
    EXPECT_TRUE(Near(At(img, 173, 250), {255, 0, 0})) << "right of the image";
    // Only the image counts as a graphic; the 3D box does not.
    EXPECT_EQ(Renderer::lastStats().graphics, 1);
}

TEST_F(UIDraw, LaterSiblingsAndHigherSortingOrdersAreInFront) {
    Canvas* low = MakeCanvas(0);
    Canvas* high = MakeCanvas(3);
    // The image on the high canvas is created first, so creation order alone would put it behind
    // the others.
    Make<Image>(high->transform(), {0, 0}, {100, 100}, {0, 0, 1, 1});
    Make<Image>(low->transform(), {0, 0}, {200, 200}, Color::Red(), "A");
    Make<Image>(low->transform(), {40, 0}, {200, 200}, {0, 1, 0, 1}, "B");
    PixelImage img = Shot();
    // On screen the blue square covers x 75..125 and y 125..175, A covers x 50..150 and B x
    // 70..170. So (100, 150) lies in all three, (75, 180) in A and B only, and (53, 150) in A
    // only.
    EXPECT_TRUE(Near(At(img, 100, 150), {0, 0, 255})) << "the higher sorting order covers the other canvas";
    EXPECT_TRUE(Near(At(img, 75, 180), {0, 255, 0})) << "the later sibling covers the earlier one";
    EXPECT_TRUE(Near(At(img, 53, 150), {255, 0, 0}));
    // Below the other canvas's order of 0, the blue square disappears entirely behind B, which
    // shows that a changed order takes effect on the next frame.
    high->SetSortingOrder(-1);
    EXPECT_TRUE(Near(At(Shot(), 100, 150), {0, 255, 0}));
}

TEST_F(UIDraw, CanvasGroupAlphaMultiplies) {
    Canvas* canvas = MakeCanvas();
    GameObject* outer = RectTransform::CreateUIObject("Outer", canvas->transform());
    auto* g1 = outer->AddComponent<CanvasGroup>();
    GameObject* inner = RectTransform::CreateUIObject("Inner", outer->transform());
    auto* g2 = inner->AddComponent<CanvasGroup>();
    Make<Image>(inner->transform(), {0, 0}, {100, 100}, Color::White());
    struct Case { float a1, a2; int grey; };
    // White over a black background turns the combined opacity straight into a grey level: 0.5 *
    // 0.5 * 255 is about 64. A zero in the outer group hides the image even though the inner one
    // is 1.
    for (Case c : {Case{1, 1, 255}, Case{0.5f, 1, 128}, Case{0.5f, 0.5f, 64}, Case{0, 1, 0}}) {
        g1->SetAlpha(c.a1);
        g2->SetAlpha(c.a2);
        Rgb px = At(Shot(), 100, 150);
        EXPECT_TRUE(Near(px, {c.grey, c.grey, c.grey}, 3)) << c.a1 << " x " << c.a2 << ": " << Str(px);
    }
}

TEST_F(UIDraw, SpritesFromPngKeepTheirOrientation) {
    // 4 x 4 picture, written top row first: top half red | green, bottom half blue | white.
    std::vector<std::uint8_t> rgba(4 * 4 * 4);
    // Row 0 of the buffer is the bottom of the picture, so it holds two blue and two white pixels,
    // and rows 2 and 3 hold red and green. Four different colours make any flip or mirroring
    // visible.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            std::uint8_t* p = &rgba[(y * 4 + x) * 4];
            bool top = y >= 2;  // rows are bottom-up in our pictures
            bool right = x >= 2;
            Rgb c = top ? (right ? Rgb{0, 255, 0} : Rgb{255, 0, 0}) : (right ? Rgb{255, 255, 255} : Rgb{0, 0, 255});
            p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = 255;
        }
    WriteAssetPng("UI/Quads", 4, 4, rgba);
    Canvas* canvas = MakeCanvas();
    auto* image = Make<Image>(canvas->transform(), {0, 0}, {200, 200}, Color::White());
    ASSERT_TRUE(image->SetSpritePath("UI/Quads"));
    PixelImage img = Shot();
    // 100 x 100 pixels centred at (100, 150).
    EXPECT_TRUE(Near(At(img, 60, 190), {255, 0, 0}));
    EXPECT_TRUE(Near(At(img, 140, 190), {0, 255, 0}));
    EXPECT_TRUE(Near(At(img, 60, 110), {0, 0, 255}));
    EXPECT_TRUE(Near(At(img, 140, 110), {255, 255, 255}));
    // The colour tints the picture.
    image->SetColor({1, 0, 0, 1});
    // Tinting multiplies the channels: the white quarter times red leaves red.
    EXPECT_TRUE(Near(At(Shot(), 140, 110), {255, 0, 0}));
}

TEST_F(UIDraw, BrokenPictureDrawsItsColourAndSaysSo) {
    std::string root = dataDir + "/assets";
    Paths::SetAssetsDir(root);
    std::filesystem::create_directories(root + "/Resources/UI");
    std::string file = root + "/Resources/UI/Broken.png";
    // A valid header with nothing after it: the sprite loads, the picture does not decode.
    const unsigned char header[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                    0, 0, 0, 4, 0, 0, 0, 4};
    // The length is passed explicitly because the header contains zero bytes, at which a string
    // built from the pointer alone would end.
    ASSERT_TRUE(WriteFileAtomic(file, std::string(reinterpret_cast<const char*>(header), sizeof header)));
    Canvas* canvas = MakeCanvas();
    auto* image = Make<Image>(canvas->transform(), {0, 0}, {200, 200}, {0, 1, 0, 1});
    ASSERT_TRUE(image->SetSpritePath("UI/Broken"));
    // Capturing starts after the sprite has been set, so the error found below comes from drawing
    // the picture and not from loading the sprite.
    LogCapture log;
    EXPECT_TRUE(Near(At(Shot(), 100, 150), {0, 255, 0}));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Broken.png"));
}

TEST_F(UIDraw, RawImageShowsItsBufferAndFollowsChanges) {
    Canvas* canvas = MakeCanvas();
    auto* raw = Make<RawImage>(canvas->transform(), {0, 0}, {200, 100}, Color::White());
    const std::uint8_t px[] = {255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255};
    // One row of four pixels, two red then two blue. Stretched over x 50..150 on screen, each is
    // 25 pixels wide, so red ends at x 100.
    ASSERT_TRUE(raw->SetPixels(4, 1, px, sizeof px));
    PixelImage img = Shot();
    EXPECT_TRUE(Near(At(img, 60, 150), {255, 0, 0}));
    EXPECT_TRUE(Near(At(img, 140, 150), {0, 0, 255}));
    // A writer changes the pixels and moves the version: the next frame shows them.
    auto tex = raw->texture();
    // 0 and 4 are the byte offsets of the two red pixels. Clearing red and setting green turns the
    // left half green; blue and alpha stay as they were. Touch follows the writes, so the new
    // version stands for the finished pixels.
    for (int i : {0, 4}) tex->mutablePixels()[i] = 0, tex->mutablePixels()[i + 1] = 255;
    tex->Touch();
    EXPECT_TRUE(Near(At(Shot(), 60, 150), {0, 255, 0}));
    // uvRect picks the right half only.
    raw->SetUvRect({0.5f, 0, 0.5f, 1});
    EXPECT_TRUE(Near(At(Shot(), 100, 150), {0, 0, 255}));
}

TEST_F(UIDraw, FilledAndSlicedImages) {
    Canvas* canvas = MakeCanvas();
    auto* bar = Make<Image>(canvas->transform(), {0, 100}, {200, 40}, {0, 1, 0, 1});
    bar->SetType(Image::Type::Filled);
    bar->SetFillMethod(Image::FillMethod::Horizontal);
    // The bar is 20 pixels high around y 200, so both samples below lie on its middle line: x 60
    // in the filled quarter, x 90 past its end at 75.
    bar->SetFillAmount(0.25f);
    // An 8 x 8 frame: 2-pixel red border, white middle, sliced over a large rectangle.
    std::vector<std::uint8_t> rgba(8 * 8 * 4);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // Columns and rows 0, 1, 6 and 7 form the red frame, leaving a 4 x 4 white centre.
            bool edge = x < 2 || y < 2 || x >= 6 || y >= 6;
            std::uint8_t* p = &rgba[(y * 8 + x) * 4];
            p[0] = 255, p[1] = edge ? 0 : 255, p[2] = edge ? 0 : 255, p[3] = 255;
        }
    auto image = std::make_shared<PixelImage>();
    image->SetPixels(8, 8, rgba.data(), rgba.size());
    auto sprite = Sprite::Create(image);
    // The border is as wide as the red frame drawn above, so the slices cut exactly where the
    // colours change.
    sprite->border = {2, 2, 2, 2};
    auto* frame = Make<Image>(canvas->transform(), {0, -150}, {300, 200}, Color::White());
    frame->SetSprite(sprite);
    frame->SetType(Image::Type::Sliced);
    PixelImage img = Shot();
    // Fill: the bar spans x 50..150 on screen; a quarter from the left is 50..75.
    EXPECT_TRUE(Near(At(img, 60, 200), {0, 255, 0}));
    EXPECT_TRUE(Near(At(img, 90, 200), {0, 0, 0}));
    // Slice: 150 x 100 pixels centred at (100, 75); border 2 canvas units = 1 pixel... keep to the middle.
    EXPECT_TRUE(Near(At(img, 100, 75), {255, 255, 255}));
    EXPECT_TRUE(Near(At(img, 100, 70), {255, 255, 255})) << "the middle stretches, the border does not";
    // Without its centre only the frame's border is drawn, and the black background shows through
    // the middle.
    frame->SetFillCenter(false);
    EXPECT_TRUE(Near(At(Shot(), 100, 75), {0, 0, 0}));
}

TEST(RadialFill, FanCoversTheRightShare) {
    // The rectangle is wider than it is high, so its area of 8 makes the expected shares easy to
    // check: half is 4, a quarter is 2. The partial amounts are ones where symmetry makes the
    // share of the angle equal the share of the area, as with a clockwise quarter from the top,
    // which is the 2 x 1 upper right part.
    const Rect r{0, 0, 4, 2};
    struct Case {
        Image::FillMethod method;
        int origin;
        bool clockwise;
        float amount, area;
        Vector2 inside, outside;
    };
    const Case cases[] = {
        {Image::FillMethod::Radial360, 0, true, 0.5f, 4.0f, {0.5f, 1}, {3.5f, 1}},   // from bottom, clockwise: left half
        {Image::FillMethod::Radial360, 0, false, 0.5f, 4.0f, {3.5f, 1}, {0.5f, 1}},  // counter-clockwise: right half
        {Image::FillMethod::Radial360, 2, true, 0.25f, 2.0f, {3.5f, 1.9f}, {0.5f, 1.5f}},
        {Image::FillMethod::Radial360, 1, true, 1.0f, 8.0f, {0.1f, 0.1f}, {5, 5}},
        {Image::FillMethod::Radial180, 0, true, 0.5f, 4.0f, {0.5f, 1.5f}, {3.5f, 1.5f}},
        {Image::FillMethod::Radial90, 0, true, 1.0f, 8.0f, {3.9f, 1.9f}, {5, 5}},
    };
    for (const Case& c : cases) {
        auto fan = render::RadialFillFan(r, c.method, c.origin, c.clockwise, c.amount);
        // Fewer than three corners would enclose no area.
        ASSERT_GE(fan.size(), 3u);
        EXPECT_NEAR(FanArea(fan), c.area, 1e-3) << int(c.method) << "/" << c.origin << "/" << c.clockwise;
        // Splits the fan into triangles that share its first point and looks for one containing p.
        // The point is inside when it lies on the same side of all three edges. Both signs are
        // accepted because the fan may wind either way, and a point on an edge counts as inside.
        // In the triangle (0,0), (4,0), (4,2), the point (3,1) gives 4, 2 and 2, so it is inside.
        auto inFan = [&](Vector2 p) {
            for (std::size_t i = 1; i + 1 < fan.size(); ++i) {
                Vector2 a = fan[0], b = fan[i], d = fan[i + 1];
                auto s = [](Vector2 u, Vector2 v, Vector2 w) { return (v.x - u.x) * (w.y - u.y) - (v.y - u.y) * (w.x - u.x); };
                float s1 = s(a, b, p), s2 = s(b, d, p), s3 = s(d, a, p);
                if ((s1 >= 0 && s2 >= 0 && s3 >= 0) || (s1 <= 0 && s2 <= 0 && s3 <= 0)) return true;
            }
            return false;
        };
        EXPECT_TRUE(inFan(c.inside)) << int(c.method) << "/" << c.origin;
        EXPECT_FALSE(inFan(c.outside)) << int(c.method) << "/" << c.origin;
    }
    // A zero amount gives no points at all, not a fan squeezed to a line.
    EXPECT_TRUE(render::RadialFillFan(r, Image::FillMethod::Radial360, 0, true, 0).empty());
}

TEST_F(UIDraw, LabelsAreDrawnInsideTheirRectangleInBothScripts) {
    Canvas* canvas = MakeCanvas();
    for (const char* s : {"Score 12", "中文"}) {
        auto* label = Make<Text>(canvas->transform(), {0, 0}, {300, 100}, Color::White());
        label->SetText(s);
        label->SetFontSize(60);
        label->SetAlignment(TextAnchor::MiddleCenter);
        PixelImage img = Shot();
        // 150 x 50 pixels centred at (100, 150).
        const int inside = Bright(img, 25, 125, 175, 175);
        EXPECT_GT(inside, 100) << s;
        // Everything bright on the screen minus what is inside must be zero, so a single stray
        // pixel fails the check.
        EXPECT_EQ(Bright(img, 0, 0, 200, 300) - inside, 0) << s << ": nothing outside the label's rectangle";
        // Centred: the ink is balanced left and right of the middle.
        const int left = Bright(img, 25, 125, 100, 175);
        // Glyphs do not spread their ink evenly, so the left half may hold anything from 30% to
        // 70% of it.
        EXPECT_NEAR(double(left) / inside, 0.5, 0.2) << s;
        // The label is destroyed at once; otherwise the next round's picture would show both texts
        // on top of each other.
        Object::DestroyImmediate(label->gameObject());
    }
}

TEST_F(UIDraw, LabelAlignmentMovesTheInk) {
    Canvas* canvas = MakeCanvas();
    auto* label = Make<Text>(canvas->transform(), {0, 0}, {360, 400}, Color::White());
    label->SetText("AB");
    label->SetFontSize(40);
    label->SetAlignment(TextAnchor::UpperLeft);
    PixelImage ul = Shot();
    // Rectangle on screen: x 10..190, y 50..250.
    EXPECT_GT(Bright(ul, 10, 220, 60, 250), 20);
    EXPECT_EQ(Bright(ul, 100, 50, 190, 220), 0);
    label->SetAlignment(TextAnchor::LowerRight);
    PixelImage lr = Shot();
    // The same two checks mirrored to the opposite corner, on the same label, so the changed
    // alignment has to take effect on the next frame.
    EXPECT_GT(Bright(lr, 140, 50, 190, 80), 20);
    EXPECT_EQ(Bright(lr, 10, 100, 100, 250), 0);
}

TEST_F(UIDraw, CameraCanvasIsDrawnByItsCameraAndObeysItsMask) {
    Camera* cam = MakeCamera({0, 0, -10}, {0, 0, 0}, Color::Black());
    GameObject* go = RectTransform::CreateUIObject("CamCanvas");
    auto* canvas = go->AddComponent<Canvas>();
    canvas->SetRenderMode(RenderMode::ScreenSpaceCamera);
    canvas->SetWorldCamera(cam);
    // The camera is at z -10 looking towards positive z, so the canvas plane lies at z -5, behind
    // the box at z -7.
    canvas->SetPlaneDistance(5);
    canvas->UpdateLayout();
    Make<Image>(go->transform(), {0, 0}, {40, 40}, {0, 1, 0, 1});
    // Nearer than the canvas plane: a 3D box covers the UI there (the canvas is part of the camera's scene).
    MakeMesh("box", {1.5f, 0, -7}, Color::Red(), {1, 1, 1});
    PixelImage img = Shot();
    EXPECT_TRUE(Near(At(img, 100, 150), {0, 255, 0}));
    EXPECT_TRUE(Near(At(img, 10, 10), {0, 0, 0}));
    // Shifting by the layer's index gives its bit, and the inversion keeps every other layer
    // visible. The image vanishes because UI objects are on that layer, although its canvas is
    // still assigned to the camera.
    cam->cullingMask = ~(1 << LayerMask::NameToLayer("UI"));
    EXPECT_TRUE(Near(At(Shot(), 100, 150), {0, 0, 0})) << "the camera no longer sees the UI layer";
}
