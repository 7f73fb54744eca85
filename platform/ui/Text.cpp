// Text label fields.
#include "platform/ui/Text.h"

#include <algorithm>

#include "platform/core/Serialization.h"
#include "platform/ui/detail/UIJson.h"

namespace eng {

using ui_detail::ReadEnum;

// Stores a text label's settings and fills them from JSON fields. The setters here share one
// pattern: bring the value into range where a minimum applies, compare it with the stored one, and
// call SetDirty only on a real change, so repeating the same value causes no extra work.
// Deserialize writes the members directly instead, and therefore repeats the minimums itself.
void Text::SetText(const std::string& t) {
    if (t != mText) {
        mText = t;
        SetDirty();
    }
}
void Text::SetFont(const std::string& p) {
    if (p != mFont) {
        mFont = p;
        SetDirty();
    }
}
void Text::SetFontSize(int s) {
    // Clamped before the comparison, so passing -5 while the size is already 0 counts as no
    // change.
    s = std::max(0, s);
    if (s != mFontSize) {
        mFontSize = s;
        SetDirty();
    }
}
void Text::SetFontStyle(FontStyle s) {
    if (s != mFontStyle) {
        mFontStyle = s;
        SetDirty();
    }
}
void Text::SetAlignment(TextAnchor a) {
    if (a != mAlignment) {
        mAlignment = a;
        SetDirty();
    }
}
void Text::SetLineSpacing(float s) {
    if (s != mLineSpacing) {
        mLineSpacing = s;
        SetDirty();
    }
}
void Text::SetHorizontalOverflow(HorizontalWrapMode m) {
    if (m != mHorizontalOverflow) {
        mHorizontalOverflow = m;
        SetDirty();
    }
}
void Text::SetVerticalOverflow(VerticalWrapMode m) {
    if (m != mVerticalOverflow) {
        mVerticalOverflow = m;
        SetDirty();
    }
}
void Text::SetResizeTextForBestFit(bool on) {
    if (on != mBestFit) {
        mBestFit = on;
        SetDirty();
    }
}
void Text::SetResizeTextMinSize(int s) {
    // Best-fit sizes start at 1, whereas the plain font size may be 0.
    s = std::max(1, s);
    if (s != mMinSize) {
        mMinSize = s;
        SetDirty();
    }
}
void Text::SetResizeTextMaxSize(int s) {
    s = std::max(1, s);
    if (s != mMaxSize) {
        mMaxSize = s;
        SetDirty();
    }
}

Vector2 Text::AlignmentPivot(TextAnchor a) {
    int i = static_cast<int>(a);
    // Relies on TextAnchor being declared row by row from the top, three per row: i % 3 is the
    // column and i / 3 the row. MiddleRight is 5, so column 2 and row 1 give (1, 0.5); LowerCenter
    // is 7 and gives (0.5, 0).
    return {0.5f * (i % 3), 1.0f - 0.5f * (i / 3)};
}

void Text::Deserialize(const nlohmann::json& fields, LoadContext& ctx) {
    Graphic::Deserialize(fields, ctx);
    ReadField(fields, "text", mText, &ctx);
    ReadField(fields, "font", mFont, &ctx);
    // Keeps the same lower limit as SetFontSize, which is bypassed here.
    if (ReadField(fields, "fontSize", mFontSize, &ctx)) mFontSize = std::max(0, mFontSize);
    // The names stand in the order of the FontStyle enumerators, as the lists below do for their
    // enums; keep both sides in step when adding a value.
    ReadEnum(fields, "fontStyle", mFontStyle, {"Normal", "Bold", "Italic", "BoldAndItalic"}, ctx);
    ReadEnum(fields, "alignment", mAlignment,
             {"UpperLeft", "UpperCenter", "UpperRight", "MiddleLeft", "MiddleCenter", "MiddleRight", "LowerLeft",
              "LowerCenter", "LowerRight"},
             ctx);
    ReadField(fields, "lineSpacing", mLineSpacing, &ctx);
    ReadEnum(fields, "horizontalOverflow", mHorizontalOverflow, {"Wrap", "Overflow"}, ctx);
    ReadEnum(fields, "verticalOverflow", mVerticalOverflow, {"Truncate", "Overflow"}, ctx);
    ReadField(fields, "bestFit", mBestFit, &ctx);
    if (ReadField(fields, "minSize", mMinSize, &ctx)) mMinSize = std::max(1, mMinSize);
    if (ReadField(fields, "maxSize", mMaxSize, &ctx)) mMaxSize = std::max(1, mMaxSize);
    ReadField(fields, "richText", mRichText, &ctx);
}

MR_REGISTER_COMPONENT(Text)

}  // namespace eng
