// Label layout (line breaking, best fit, truncation) through the text renderer's internals.
#include <gtest/gtest.h>

#include "TestWorld.h"
#include "platform/render/detail/TextRenderer.h"  // internal: layout without drawing

using namespace eng;
using render::TextParams;
using render::TextRenderer;

// Tests ask one renderer for a layout and check the lines, widths, line height and sizes it
// returns, without drawing anything. Each call takes the text parameters, a rectangle and a pixel
// scale. GoogleTest builds a new fixture for each test, so the renderer carries state between
// calls of one test but not between tests.
class TextLayout : public test::WorldTest {
protected:
    void SetUp() override {
        test::WorldTest::SetUp();
        // A skip raised in SetUp keeps the test body from running, so the bodies can rely on a
        // usable font.
        if (!text.Available()) GTEST_SKIP() << "SDL2_ttf or the wqy-microhei font is missing";
    }
    TextParams Params(const std::string& s, int size = 20) {
        TextParams p;
        p.text = s;
        p.fontSize = size;
        return p;
    }
    TextRenderer text;
};

TEST_F(TextLayout, WrapsAtSpacesAndBetweenChineseCharacters) {
    auto p = Params("one two three four five six");
    auto wide = text.Lines(p, {0, 0, 2000, 500}, 1);
    ASSERT_EQ(wide.lines.size(), 1u);
    // The break width is derived from the measured line, so half of it forces a wrap whatever the
    // font's metrics are.
    const float full = wide.widths[0];
    auto narrow = text.Lines(p, {0, 0, full * 0.5f, 500}, 1);
    EXPECT_GE(narrow.lines.size(), 2u);
    for (std::size_t i = 0; i < narrow.lines.size(); ++i) {
        EXPECT_LE(narrow.widths[i], full * 0.5f + 0.5f) << i;
        EXPECT_NE(narrow.lines[i].front(), U' ') << "lines start with a word";
        EXPECT_NE(narrow.lines[i].back(), U' ') << "trailing spaces are dropped";
    }
    // No spaces in Chinese: it still breaks, between characters.
    auto cjk = text.Lines(Params("这是一个很长的中文句子需要换行"), {0, 0, 100, 500}, 1);
    EXPECT_GE(cjk.lines.size(), 2u);
    for (float w : cjk.widths) EXPECT_LE(w, 100.5f);
    // A word longer than the line breaks between letters; explicit line breaks are kept.
    auto longWord = text.Lines(Params("abcdefghijklmnopqrstuvwxyz"), {0, 0, 60, 500}, 1);
    // Two lines would need 13 letters in 60 units, under 5 units each at size 20, so at least
    // three are expected.
    EXPECT_GE(longWord.lines.size(), 3u);
    // The blank line between the two breaks counts: "a", "b", "" and "c" make four.
    EXPECT_EQ(text.Lines(Params("a\nb\n\nc"), {0, 0, 500, 500}, 1).lines.size(), 4u);
    // Overflow keeps one line however narrow.
    p.horizontal = HorizontalWrapMode::Overflow;
    EXPECT_EQ(text.Lines(p, {0, 0, 10, 500}, 1).lines.size(), 1u);
}

TEST_F(TextLayout, TruncationDropsLinesThatDoNotFitAndBestFitShrinks) {
    auto p = Params("one\ntwo\nthree\nfour", 20);
    auto all = text.Lines(p, {0, 0, 500, 1000}, 1);
    ASSERT_EQ(all.lines.size(), 4u);
    const float lh = all.lineHeight;
    // Only whole lines are kept: two take 2.0 line heights, while a third would need 3.0 of the
    // 2.5 available.
    EXPECT_EQ(text.Lines(p, {0, 0, 500, lh * 2.5f}, 1).lines.size(), 2u);
    p.vertical = VerticalWrapMode::Overflow;
    EXPECT_EQ(text.Lines(p, {0, 0, 500, lh * 2.5f}, 1).lines.size(), 4u);
    // Best fit: the largest size in range at which all four lines fit.
    p.vertical = VerticalWrapMode::Truncate;
    p.bestFit = true;
    p.minSize = 4;
    p.maxSize = 60;
    auto fit = text.Lines(p, {0, 0, 500, lh * 2.5f}, 1);
    EXPECT_EQ(fit.lines.size(), 4u);
    // Four lines in the height of 2.5 need roughly 20 * 2.5 / 4 = 12.5, so the size is checked as
    // a range, not an exact value.
    EXPECT_LT(fit.usedSize, 20);
    EXPECT_GE(fit.usedSize, 8);
    auto roomy = text.Lines(p, {0, 0, 500, 5000}, 1);
    EXPECT_EQ(roomy.usedSize, 60) << "with room to spare the maximum is used";
}

TEST_F(TextLayout, PixelScaleChangesGlyphResolutionNotLayout) {
    auto p = Params("Hello world", 30);
    auto one = text.Lines(p, {0, 0, 400, 100}, 1);
    auto two = text.Lines(p, {0, 0, 400, 100}, 2);
    EXPECT_EQ(one.pixelSize, 30);
    EXPECT_EQ(two.pixelSize, 60);
    // Widths come back in scaled pixels, hence the halving. The 6% margin is there because glyphs
    // measured at 60 need not be exactly twice as wide as at 30.
    EXPECT_NEAR(two.widths[0] / 2, one.widths[0], one.widths[0] * 0.06f);
}

TEST_F(TextLayout, Utf8DecodingReplacesBrokenSequences) {
    // The literal is split because "b" is a hex digit and would otherwise be read as part of the
    // \xAD escape.
    EXPECT_EQ(TextRenderer::DecodeUtf8("a\xE4\xB8\xAD" "b"), std::u32string(U"a中b"));
    // Each bad byte gives its own replacement: one for 0xFF, then two for the three-byte sequence
    // cut short after two bytes. The valid "a" between them survives.
    EXPECT_EQ(TextRenderer::DecodeUtf8("\xFF" "a\xE4\xB8"), std::u32string(U"\uFFFDa\uFFFD\uFFFD"));
    EXPECT_EQ(TextRenderer::DecodeUtf8("\xC0\x80"), std::u32string(U"\uFFFD\uFFFD")) << "overlong forms are refused";
    // Empty text gives no lines at all, unlike a blank line inside a text.
    EXPECT_TRUE(text.Lines(Params(""), {0, 0, 100, 100}, 1).lines.empty());
}

TEST_F(TextLayout, SizesAndStylesSharingAFaceMeasureAsEachAlone) {
    // One face per file serves every size and style: taking turns between them must not leak one's size or
    // style into another's measures.
    struct Case { int size; FontStyle style; };
    const Case cases[] = {{20, FontStyle::Normal}, {48, FontStyle::Bold}, {13, FontStyle::Italic},
                          {48, FontStyle::Normal}, {20, FontStyle::BoldAndItalic}};
    auto params = [&](const Case& c) {
        TextParams p = Params("Mould 模具 Rush 123", c.size);
        p.style = c.style;
        return p;
    };
    // The second round measures each case again after all the others have passed through the
    // shared renderer.
    for (int round = 0; round < 2; ++round)
        for (const Case& c : cases) {
            // The reference renderer is new for every case, so it has measured no other size or
            // style.
            TextRenderer alone;
            const auto want = alone.Lines(params(c), {0, 0, 5000, 500}, 1);
            const auto got = text.Lines(params(c), {0, 0, 5000, 500}, 1);
            ASSERT_EQ(got.lines.size(), 1u);
            EXPECT_EQ(got.widths, want.widths) << "size " << c.size << ", style " << static_cast<int>(c.style);
            EXPECT_EQ(got.lineHeight, want.lineHeight) << "size " << c.size;
        }
}
