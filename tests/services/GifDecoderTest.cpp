// GIF decoding and compositing: sub-rectangles, transparency, the three disposals, delays and bad data.
#include <gtest/gtest.h>

#include "platform/core/Log.h"
#include "services/GifDecoder.h"
#include "services/GifEncoder.h"

namespace {

// Builds small GIFs in memory with GifEncoder and checks what GifDecoder makes of them, pixel by
// pixel. Fill describes a frame of one palette index, Encode turns a list of such frames into file
// bytes, and Px reads a pixel back from the rendered canvas for comparison with an Opaque colour
// or kClear. A decoder must have decoded successfully before RenderFrame gives a canvas; after a
// failure it gives an empty buffer. Damaged input is made by cutting or patching encoded bytes, or
// is written out by hand.
constexpr std::uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kBlack = 0x000000;
// Frames refer to colours by their position here: 1 is red, 2 green and 3 blue.
const std::vector<std::uint32_t> kPalette = {kBlack, kRed, kGreen, kBlue};

// RGBA of one canvas pixel as 0xRRGGBBAA.
std::uint32_t Px(const std::vector<std::uint8_t>& c, int w, int x, int y) {
    // Rows run from the top with four bytes per pixel, and w is the width of the canvas, not of
    // the frame: pixel (1, 1) on a width of 4 starts at byte (1 * 4 + 1) * 4 = 20.
    const std::uint8_t* p = &c[(static_cast<std::size_t>(y) * w + x) * 4];
    return (std::uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}
constexpr std::uint32_t Opaque(std::uint32_t rgb) { return (rgb << 8) | 0xFF; }
constexpr std::uint32_t kClear = 0;

// By default a frame lasts 10 hundredths of a second and uses disposal 1, which leaves it on the
// canvas for the next one.
GifEncodeFrame Fill(int l, int t, int w, int h, std::uint8_t index, int delay = 10, int disposal = 1) {
    GifEncodeFrame f;
    f.left = l; f.top = t; f.width = w; f.height = h;
    f.indices.assign(static_cast<std::size_t>(w) * h, index);
    f.delayHundredths = delay;
    f.disposal = disposal;
    return f;
}

std::vector<std::uint8_t> Encode(const std::vector<GifEncodeFrame>& frames, int w = 4, int h = 4, int loop = 0) {
    std::vector<std::uint8_t> bytes;
    std::string err;
    // EXPECT is used because gtest's ASSERT macros need a function that returns void. After a
    // failure the test carries on with whatever bytes there are.
    EXPECT_TRUE(GifEncoder::Encode(w, h, kPalette, frames, loop, bytes, &err)) << err;
    return bytes;
}

TEST(GifDecoder, ReadsSizeDelaysAndLoopCount) {
    auto bytes = Encode({Fill(0, 0, 4, 4, 1, 25), Fill(1, 1, 2, 2, 2, 0), Fill(0, 0, 1, 1, 3, 1)}, 4, 3, 5);
    GifDecoder d;
    ASSERT_TRUE(d.Decode(bytes));
    EXPECT_EQ(d.width(), 4);
    EXPECT_EQ(d.height(), 3);
    EXPECT_EQ(d.frameCount(), 3);
    EXPECT_FLOAT_EQ(d.FrameDelay(0), 0.25f);
    EXPECT_FLOAT_EQ(d.FrameDelay(1), 0.1f) << "0 hundredths shows for 0.1 s";
    EXPECT_FLOAT_EQ(d.FrameDelay(2), 0.1f) << "1 hundredth shows for 0.1 s";
    // The total adds the delays as shown, not as stored: 0.25 + 0.1 + 0.1 = 0.45, where the stored
    // values would give 0.26.
    EXPECT_FLOAT_EQ(d.totalDuration(), 0.45f);
    EXPECT_EQ(d.loopCount(), 5);
    EXPECT_EQ(d.frame(1).left, 1);
    EXPECT_EQ(d.frame(1).width, 2);

    auto once = Encode({Fill(0, 0, 4, 4, 1)}, 4, 4, -1);
    // Decoding again with the same object must replace the earlier state, so the loop count goes
    // from 5 to -1.
    ASSERT_TRUE(d.Decode(once));
    EXPECT_EQ(d.loopCount(), -1);
}

TEST(GifDecoder, CompositesSubRectanglesWithTransparency) {
    GifEncodeFrame over = Fill(1, 1, 2, 2, 2);
    // The indices run row by row inside the frame, which starts at (1, 1), so they land on (1, 1),
    // (2, 1), (1, 2) and (2, 2).
    over.indices = {2, 0, 0, 3};  // index 0 is transparent in this frame
    // Index 0 is black in the palette, so a decoder that ignored transparency would show black at
    // (2, 1) where red is expected.
    over.transparentIndex = 0;
    auto bytes = Encode({Fill(0, 0, 4, 4, 1), over});
    GifDecoder d;
    ASSERT_TRUE(d.Decode(bytes));
    const auto& f0 = d.RenderFrame(0);
    ASSERT_EQ(f0.size(), 4u * 4u * 4u);
    EXPECT_EQ(Px(f0, 4, 2, 2), Opaque(kRed));
    const auto& f1 = d.RenderFrame(1);
    EXPECT_EQ(Px(f1, 4, 1, 1), Opaque(kGreen));
    EXPECT_EQ(Px(f1, 4, 2, 1), Opaque(kRed)) << "transparent index keeps what was below";
    EXPECT_EQ(Px(f1, 4, 2, 2), Opaque(kBlue));
    EXPECT_EQ(Px(f1, 4, 0, 0), Opaque(kRed)) << "outside the sub-rectangle the canvas stays";
}

struct DisposalCase {
    const char* name;
    int disposal;               // of the middle frame
    std::uint32_t expectAt11;   // pixel (1,1) in the third frame, which does not cover it
};

TEST(GifDecoder, DisposalOfTheFrameBeforeDecidesWhatStays) {
    const DisposalCase cases[] = {
        {"unspecified keeps", 0, Opaque(kGreen)},
        {"do not dispose keeps", 1, Opaque(kGreen)},
        {"background clears to transparent", 2, kClear},
        {"previous restores the canvas before it", 3, Opaque(kRed)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A frame's disposal takes effect only when the next one is drawn, so the test renders a
        // third frame. That one covers just (3, 3), leaving (1, 1) to show what the middle frame's
        // disposal left behind.
        auto bytes = Encode({Fill(0, 0, 4, 4, 1), Fill(1, 1, 2, 2, 2, 10, c.disposal), Fill(3, 3, 1, 1, 3)});
        GifDecoder d;
        ASSERT_TRUE(d.Decode(bytes));
        const auto& f = d.RenderFrame(2);
        EXPECT_EQ(Px(f, 4, 1, 1), c.expectAt11);
        EXPECT_EQ(Px(f, 4, 3, 3), Opaque(kBlue));
        // This pixel lies outside the middle frame, so it must stay red even when disposal 2
        // clears that frame's rectangle.
        EXPECT_EQ(Px(f, 4, 0, 0), Opaque(kRed));
    }
}

TEST(GifDecoder, RandomAccessMatchesSequentialPlay) {
    // Disposals 3 and 2 in the middle make later canvases depend on earlier frames, so a frame
    // cannot be drawn correctly from its own data alone.
    auto bytes = Encode({Fill(0, 0, 4, 4, 1), Fill(0, 0, 2, 2, 2, 10, 3), Fill(2, 2, 2, 2, 3, 10, 2),
                         Fill(1, 0, 2, 4, 2)});
    GifDecoder seq, jump;
    ASSERT_TRUE(seq.Decode(bytes));
    ASSERT_TRUE(jump.Decode(bytes));
    std::vector<std::vector<std::uint8_t>> frames;
    // push_back stores a copy of each canvas, so the comparison does not depend on what later
    // calls do to the decoder's buffer.
    for (int i = 0; i < 4; ++i) frames.push_back(seq.RenderFrame(i));
    // The order skips ahead, steps back and asks for the same frame twice; each result must equal
    // the sequential one whatever was shown before.
    for (int i : {3, 1, 2, 0, 3, 3, 2}) EXPECT_EQ(jump.RenderFrame(i), frames[static_cast<std::size_t>(i)]) << i;
    EXPECT_EQ(jump.RenderFrame(99), frames[3]) << "indices clamp to the last frame";
}

TEST(GifDecoder, FramesReachingPastTheCanvasAreClipped) {
    // The encoder refuses nothing here: the frame lies partly outside the 4x4 screen.
    auto bytes = Encode({Fill(0, 0, 4, 4, 1), Fill(3, 3, 3, 3, 2)});
    GifDecoder d;
    ASSERT_TRUE(d.Decode(bytes));
    // Only the top-left pixel of the 3 x 3 frame falls on the canvas, at (3, 3). The result keeps
    // the canvas size of 4 * 4 * 4 = 64 bytes.
    const auto& f = d.RenderFrame(1);
    EXPECT_EQ(f.size(), 64u);
    EXPECT_EQ(Px(f, 4, 3, 3), Opaque(kGreen));
    EXPECT_EQ(Px(f, 4, 2, 2), Opaque(kRed));
}

TEST(GifDecoder, TruncatedOrForeignDataFailsWithAReason) {
    auto good = Encode({Fill(0, 0, 4, 4, 1), Fill(1, 1, 2, 2, 2)});
    GifDecoder d;
    // Every cut short of the full file must fail cleanly, down to a missing trailer byte.
    for (std::size_t n = 0; n < good.size(); ++n) {
        std::string why;
        // The bytes after the cut are still in memory, so a decoder that read past the given
        // length could succeed here by mistake.
        EXPECT_FALSE(d.Decode(good.data(), n, &why)) << "cut at " << n;
        EXPECT_FALSE(why.empty());
        EXPECT_FALSE(d.valid());
        EXPECT_TRUE(d.RenderFrame(0).empty());
    }
    // The last entry is a correct signature with nothing after it, so looking at the first six
    // bytes is not enough.
    const std::string foreign[] = {"", "hello", "\x89PNG\r\n\x1a\n0000000000000000", "GIF89a"};
    for (const auto& s : foreign) {
        std::string why;
        EXPECT_FALSE(d.Decode(reinterpret_cast<const std::uint8_t*>(s.data()), s.size(), &why));
        EXPECT_FALSE(why.empty());
    }
    std::string why;
    EXPECT_FALSE(d.DecodeFile("/nonexistent/picture.gif", &why));
    EXPECT_NE(why.find("cannot read"), std::string::npos);
}

TEST(GifDecoder, HugeDimensionsAreRefusedBeforeAllocating) {
    auto bytes = Encode({Fill(0, 0, 4, 4, 1)});
    // Logical screen 65535 x 65535.
    auto screen = bytes;
    // The screen's width and height follow the six-byte signature, each as two bytes, low byte
    // first.
    screen[6] = screen[7] = screen[8] = screen[9] = 0xFF;
    GifDecoder d;
    std::string why;
    EXPECT_FALSE(d.Decode(screen, &why));
    EXPECT_NE(why.find("larger than allowed"), std::string::npos) << why;
    // A frame descriptor claiming 65535 x 65535 inside a small screen.
    auto frame = bytes;
    // The search starts behind the 6-byte signature and the 7-byte screen descriptor. It looks for
    // the image separator 2C, which cannot be confused with a palette entry, as those hold only 00
    // and FF. The bound keeps the patched offsets inside the buffer.
    for (std::size_t i = 13; i + 9 < frame.size(); ++i)
        if (frame[i] == 0x2C) {
            // Width and height come after the separator byte and two bytes each for left and top,
            // so at offsets 5 to 8.
            frame[i + 5] = frame[i + 6] = frame[i + 7] = frame[i + 8] = 0xFF;
            break;
        }
    EXPECT_FALSE(d.Decode(frame, &why));
    EXPECT_NE(why.find("larger than allowed"), std::string::npos) << why;

    // After an empty extension giflib reads one more sub-block length; the size check must read the same
    // way, or a huge frame hidden behind it would reach giflib's allocation. Screen 4x4, no palette.
    const std::vector<std::uint8_t> hidden = {'G', 'I', 'F', '8', '9', 'a', 4, 0, 4, 0, 0, 0, 0,
                                              0x21, 0xFE, 0x00, 0x00,
                                              0x2C, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 2, 1, 0, 0, 0x3B};
    EXPECT_FALSE(d.Decode(hidden, &why));
    EXPECT_NE(why.find("larger than allowed"), std::string::npos) << why;

    // The same layout with a small frame decodes.
    auto small = hidden;
    // The separator is at byte 17 here, which puts the frame's width at 22 and 23 and its height
    // at 24 and 25.
    small[22] = 4; small[23] = 0; small[24] = 4; small[25] = 0;
    std::string err2;
    GifDecoder ok;
    // Only the reason is tested: whatever Decode returns, it must not blame the size.
    ok.Decode(small, &err2);
    EXPECT_EQ(err2.find("larger than allowed"), std::string::npos) << err2;
}

TEST(GifDecoder, EncoderRejectsMismatchedFrames) {
    GifEncodeFrame bad = Fill(0, 0, 2, 2, 1);
    // A 2 x 2 frame now has three indices for its four pixels, which Encode has to refuse with a
    // reason.
    bad.indices.pop_back();
    std::vector<std::uint8_t> out;
    std::string why;
    EXPECT_FALSE(GifEncoder::Encode(4, 4, kPalette, {bad}, 0, out, &why));
    EXPECT_FALSE(why.empty());
}

}  // namespace
