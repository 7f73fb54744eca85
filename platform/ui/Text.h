// UI text labels: content, font, size, colour, alignment and best fit (the renderer lays the glyphs out).
#pragma once

#include <string>

#include "platform/ui/Graphic.h"

namespace eng {

/// Where text sits in its rectangle.
enum class TextAnchor {
    UpperLeft = 0,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};
enum class FontStyle { Normal = 0, Bold, Italic, BoldAndItalic };
enum class HorizontalWrapMode { Wrap = 0, Overflow };
enum class VerticalWrapMode { Truncate = 0, Overflow };

/// A text label. `font` is a resource path of a font file ("" = the default face, which covers Latin and
/// Chinese). Rich-text tags are not interpreted; they show as typed. With best fit the renderer picks
/// the largest size in [resizeTextMinSize, resizeTextMaxSize] at which the text fits the rectangle.
class Text : public Graphic {
public:
    const char* TypeName() const override { return "Text"; }

    const std::string& text() const { return mText; }
    void SetText(const std::string& t);
    const std::string& font() const { return mFont; }
    void SetFont(const std::string& resourcePath);
    int fontSize() const { return mFontSize; }
    void SetFontSize(int size);
    FontStyle fontStyle() const { return mFontStyle; }
    void SetFontStyle(FontStyle s);
    TextAnchor alignment() const { return mAlignment; }
    void SetAlignment(TextAnchor a);
    float lineSpacing() const { return mLineSpacing; }
    void SetLineSpacing(float s);
    HorizontalWrapMode horizontalOverflow() const { return mHorizontalOverflow; }
    void SetHorizontalOverflow(HorizontalWrapMode m);
    VerticalWrapMode verticalOverflow() const { return mVerticalOverflow; }
    void SetVerticalOverflow(VerticalWrapMode m);
    bool resizeTextForBestFit() const { return mBestFit; }
    void SetResizeTextForBestFit(bool on);
    int resizeTextMinSize() const { return mMinSize; }
    int resizeTextMaxSize() const { return mMaxSize; }
    void SetResizeTextMinSize(int s);
    void SetResizeTextMaxSize(int s);
    bool supportRichText() const { return mRichText; }
    void SetSupportRichText(bool on) { mRichText = on; }

    /// Horizontal (0 left, 0.5 centre, 1 right) and vertical (0 bottom, 0.5 middle, 1 top) placement.
    static Vector2 AlignmentPivot(TextAnchor a);

    /// Fields: Graphic's, "text", "font", "fontSize", "fontStyle", "alignment" ("UpperLeft" ..
    /// "LowerRight"), "lineSpacing", "horizontalOverflow", "verticalOverflow", "bestFit",
    /// "minSize", "maxSize", "richText".
    void Deserialize(const nlohmann::json& fields, LoadContext& ctx) override;

private:
    std::string mText;
    std::string mFont;
    int mFontSize = 32;
    FontStyle mFontStyle = FontStyle::Normal;
    TextAnchor mAlignment = TextAnchor::UpperLeft;
    float mLineSpacing = 1.0f;
    HorizontalWrapMode mHorizontalOverflow = HorizontalWrapMode::Wrap;
    VerticalWrapMode mVerticalOverflow = VerticalWrapMode::Truncate;
    bool mBestFit = false;
    int mMinSize = 10;
    int mMaxSize = 40;
    bool mRichText = true;
};

}  // namespace eng
