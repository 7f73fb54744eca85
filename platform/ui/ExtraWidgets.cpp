// Canvas renderer, ray caster, mask, input field, grid layout and input module: fields and small behaviour.
#include "platform/ui/ExtraWidgets.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Serialization.h"
#include "platform/ui/RectTransformUtility.h"
#include "platform/ui/detail/UIJson.h"

namespace eng {

// ---------------------------------------------------------------- CanvasRenderer

void CanvasRenderer::SetAlpha(float a) { mAlpha = Mathf::Clamp01(a); }

void CanvasRenderer::Deserialize(const nlohmann::json& fields, LoadContext& ctx) {
    ReadField(fields, "cullTransparentMesh", cullTransparentMesh, &ctx);
    // Goes through SetAlpha so that a loaded value is clamped: 1.5 becomes 1.
    float a = mAlpha;
    if (ReadField(fields, "alpha", a, &ctx)) SetAlpha(a);
}

// ---------------------------------------------------------------- GraphicRaycaster

void GraphicRaycaster::Deserialize(const nlohmann::json& fields, LoadContext& ctx) {
    ReadField(fields, "ignoreReversedGraphics", ignoreReversedGraphics, &ctx);
    ui_detail::ReadEnum(fields, "blockingObjects", blockingObjects, {"None", "TwoD", "ThreeD", "All"}, ctx);
    ReadField(fields, "blockingMask", blockingMask, &ctx);
}

// ---------------------------------------------------------------- Mask

bool Mask::IsRaycastLocationValid(Vector2 screenPoint, const IUICamera* eventCamera) const {
    // A disabled mask restricts nothing. An enabled one accepts only points inside its own
    // rectangle, and without a rectangle it rejects every point.
    if (!isActiveAndEnabled()) return true;
    const RectTransform* rt = rectTransform();
    if (!rt) return false;
    return RectTransformUtility::RectangleContainsScreenPoint(rt, screenPoint, eventCamera);
}

void Mask::Deserialize(const nlohmann::json& fields, LoadContext& ctx) {
    ReadField(fields, "showMaskGraphic", showMaskGraphic, &ctx);
}

// ---------------------------------------------------------------- InputField

namespace {
/// Bytes of the UTF-8 sequence starting at `i` (a broken sequence counts as one byte).
std::size_t CodePointLength(const std::string& s, std::size_t i) {
    // The high bits of the first byte give the length: 110 means two bytes, 1110 three, 11110
    // four. For 0xC3, shifting right by 5 gives 6, so two bytes.
    const unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    // A sequence cut off by the end of the string counts as one byte. The result is at least 1 and
    // stays within the string, so the loops below advance and end.
    if (i + len > s.size()) return 1;
    for (std::size_t k = 1; k < len; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
    return len;
}

/// Byte length of the first `limit` code points.
std::size_t Utf8Prefix(const std::string& s, int limit) {
    // Cuts between characters, not inside one. For "é" followed by "a", which takes three bytes, a
    // limit of 1 gives 2 and a limit of 2 gives 3. A limit of 0 gives 0, so callers test for "no
    // limit" themselves.
    std::size_t i = 0;
    for (int n = 0; i < s.size() && n < limit; ++n) i += CodePointLength(s, i);
    return i;
}

std::size_t Utf8Count(const std::string& s) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); ++n) i += CodePointLength(s, i);
    return n;
}
}  // namespace

// The limit counts code points, and 0 means no limit. The label and placeholder are refreshed even
// when the text is the same, but listeners hear only real changes, and by then the display is up
// to date.
void InputField::SetText(const std::string& value) {
    std::string v = characterLimit > 0 ? value.substr(0, Utf8Prefix(value, characterLimit)) : value;
    const bool changed = v != mText;
    mText = std::move(v);
    Refresh();
    if (changed) onValueChanged.Invoke(mText);
}

// Hidden types show one star per code point, so a two-byte letter gives one star, not two.
std::string InputField::DisplayText() const {
    if (contentType == ContentType::Password || contentType == ContentType::Pin)
        return std::string(Utf8Count(mText), '*');
    return mText;
}

void InputField::Refresh() {
    if (Text* label = textComponent.Get()) label->SetText(DisplayText());
    // The placeholder's whole object is switched, and it shows only while the text is empty.
    if (Graphic* ph = placeholder.Get()) ph->gameObject()->SetActive(mText.empty());
}

void InputField::Deserialize(const nlohmann::json& fields, LoadContext& ctx) {
    ReadField(fields, "characterLimit", characterLimit, &ctx);
    // The limit is settled before the text is read below, since the text is cut to it.
    if (characterLimit < 0) characterLimit = 0;
    ui_detail::ReadEnum(
        fields, "contentType", contentType,
        {"Standard", "IntegerNumber", "DecimalNumber", "Alphanumeric", "Name", "EmailAddress", "Password", "Pin"}, ctx);
    ReadField(fields, "readOnly", readOnly, &ctx);
    std::string t;
    // Sets the text directly instead of through SetText, so loading does not raise onValueChanged.
    if (ReadField(fields, "text", t, &ctx)) mText = characterLimit > 0 ? t.substr(0, Utf8Prefix(t, characterLimit)) : t;
    ctx.ReadRef(fields, "textComponent", textComponent);
    ctx.ReadRef(fields, "placeholder", placeholder);
}

// ---------------------------------------------------------------- GridLayoutGroup

std::vector<RectTransform*> GridLayoutGroup::LayoutChildren() const {
    // Inactive children are left out and take no cell, so hiding one moves the later ones up.
    std::vector<RectTransform*> out;
    for (Transform* child : transform()->children())
        if (child->gameObject()->activeSelf())
            if (RectTransform* rt = RectTransform::Of(child)) out.push_back(rt);
    return out;
}

// Works out the grid for n children. columns and rows describe the block used for alignment, while
// perMainAxis tells how many children go along the start axis before wrapping.
void GridLayoutGroup::Counts(int n, int& columns, int& rows, int& perMainAxis) const {
    const RectTransform* self = RectTransform::Of(gameObject());
    const Rect r = self ? self->rect() : Rect{};
    const int count = std::max(1, constraintCount);
    int cellsX = 1, cellsY = 1;
    if (constraint == Constraint::FixedColumnCount) {
        cellsX = count;
        // Rounds up: 7 children in 3 columns give (7 + 2) / 3 = 3 rows.
        cellsY = std::max(1, (n + cellsX - 1) / cellsX);
    } else if (constraint == Constraint::FixedRowCount) {
        cellsY = count;
        cellsX = std::max(1, (n + cellsY - 1) / cellsY);
    } else {
        // As many cells as fit the padded rectangle (at least one), the small epsilon keeping an exact
        // fit from being lost to rounding.
        const float w = r.width - padding.left - padding.right + spacing.x + 0.001f;
        const float h = r.height - padding.top - padding.bottom + spacing.y + 0.001f;
        const float cw = cellSize.x + spacing.x, ch = cellSize.y + spacing.y;
        // A step of zero or less cannot be divided by, so all children count as fitting in one
        // line.
        cellsX = cw > 0 ? std::max(1, static_cast<int>(std::floor(w / cw))) : std::max(1, n);
        cellsY = ch > 0 ? std::max(1, static_cast<int>(std::floor(h / ch))) : std::max(1, n);
    }
    // Keeps the upper bound of the clamps at 1 or more when there are no children; std::clamp
    // requires it not to be below the lower bound.
    const int m = std::max(1, n);
    if (startAxis == Axis::Horizontal) {
        // Taken before clamping. With room for 5 and only 3 children, wrapping stays at 5 but
        // columns becomes 3, so the block is aligned by the cells really used.
        perMainAxis = cellsX;
        columns = std::clamp(cellsX, 1, m);
        rows = std::clamp(cellsY, 1, std::max(1, (n + perMainAxis - 1) / perMainAxis));
    } else {
        perMainAxis = cellsY;
        rows = std::clamp(cellsY, 1, m);
        columns = std::clamp(cellsX, 1, std::max(1, (n + perMainAxis - 1) / perMainAxis));
    }
}

void GridLayoutGroup::CellCounts(int& columns, int& rows) const {
    int per = 1;
    Counts(static_cast<int>(LayoutChildren().size()), columns, rows, per);
}

void GridLayoutGroup::SetLayout() {
    const RectTransform* self = RectTransform::Of(gameObject());
    if (!self) return;
    std::vector<RectTransform*> children = LayoutChildren();
    const int n = static_cast<int>(children.size());
    if (n == 0) return;
    int columns = 1, rows = 1, per = 1;
    Counts(n, columns, rows, per);

    const Rect r = self->rect();
    // Size of the whole block without outer gaps: 3 columns of 100 with spacing 10 need 320.
    const Vector2 required{columns * cellSize.x + (columns - 1) * spacing.x,
                           rows * cellSize.y + (rows - 1) * spacing.y};
    const Vector2 align = Text::AlignmentPivot(childAlignment);  // x: 0 left .. 1 right; y: 0 bottom .. 1 top
    const float availableX = r.width - padding.left - padding.right;
    const float availableY = r.height - padding.top - padding.bottom;
    // Shares out the space left over: 400 available and 320 required, centred, start 40 past the
    // left padding. A block larger than the space gives a negative remainder and spills over
    // according to the alignment.
    const float startX = padding.left + (availableX - required.x) * align.x;
    const float startY = padding.top + (availableY - required.y) * (1.0f - align.y);  // from the top edge
    const int corner = static_cast<int>(startCorner);

    for (int i = 0; i < n; ++i) {
        int px, py;
        // Child 4 with 3 per line lands at column 1, row 1 on the horizontal axis; child 5 lands
        // at column 2, row 1. The vertical axis swaps the two results.
        if (startAxis == Axis::Horizontal) {
            px = i % per;
            py = i / per;
        } else {
            px = i / per;
            py = i % per;
        }
        // Corners follow the order named in Deserialize: odd values start at the right and mirror
        // the column, values 2 and 3 start at the bottom and mirror the row.
        if (corner % 2 == 1) px = columns - 1 - px;
        if (corner / 2 == 1) py = rows - 1 - py;
        RectTransform* child = children[static_cast<std::size_t>(i)];
        // Both anchors sit on the parent's top-left corner, so the size delta is the child's
        // actual size and the position is measured from that corner.
        child->SetAnchorMin({0.0f, 1.0f});
        child->SetAnchorMax({0.0f, 1.0f});
        child->SetSizeDelta(cellSize);
        const Vector2 pivot = child->pivot();
        // The position places the pivot, not the edge: a cell 100 wide with its pivot at 0.5 adds
        // 50. The vertical pivot counts from the bottom while y here runs down from the top, hence
        // 1 - pivot.y and the minus sign below.
        const float x = startX + (cellSize.x + spacing.x) * px + cellSize.x * pivot.x;
        const float y = startY + (cellSize.y + spacing.y) * py + cellSize.y * (1.0f - pivot.y);
        child->SetAnchoredPosition({x, -y});
    }
}

void GridLayoutGroup::Deserialize(const nlohmann::json& fields, LoadContext& ctx) {
    ReadField(fields, "cellSize", cellSize, &ctx);
    ReadField(fields, "spacing", spacing, &ctx);
    std::vector<float> pad;
    if (ReadField(fields, "padding", pad, &ctx)) {
        // A list of any other length is reported and leaves the padding as it was.
        if (pad.size() == 4)
            padding = {pad[0], pad[1], pad[2], pad[3]};
        else
            ctx.Error("field \"padding\" needs [left, right, top, bottom]");
    }
    ui_detail::ReadEnum(fields, "startCorner", startCorner, {"UpperLeft", "UpperRight", "LowerLeft", "LowerRight"},
                        ctx);
    ui_detail::ReadEnum(fields, "startAxis", startAxis, {"Horizontal", "Vertical"}, ctx);
    ui_detail::ReadEnum(fields, "childAlignment", childAlignment,
                        {"UpperLeft", "UpperCenter", "UpperRight", "MiddleLeft", "MiddleCenter", "MiddleRight",
                         "LowerLeft", "LowerCenter", "LowerRight"},
                        ctx);
    ui_detail::ReadEnum(fields, "constraint", constraint, {"Flexible", "FixedColumnCount", "FixedRowCount"}, ctx);
    ReadField(fields, "constraintCount", constraintCount, &ctx);
    // Counts applies the same minimum again, which also covers a count changed after loading.
    if (constraintCount < 1) constraintCount = 1;
}

// ---------------------------------------------------------------- StandaloneInputModule

void StandaloneInputModule::Deserialize(const nlohmann::json& fields, LoadContext& ctx) {
    ReadField(fields, "horizontalAxis", horizontalAxis, &ctx);
    ReadField(fields, "verticalAxis", verticalAxis, &ctx);
    ReadField(fields, "submitButton", submitButton, &ctx);
    ReadField(fields, "cancelButton", cancelButton, &ctx);
    ReadField(fields, "inputActionsPerSecond", inputActionsPerSecond, &ctx);
    ReadField(fields, "repeatDelay", repeatDelay, &ctx);
    ReadField(fields, "forceModuleActive", forceModuleActive, &ctx);
}

MR_REGISTER_COMPONENT(CanvasRenderer)
MR_REGISTER_COMPONENT(GraphicRaycaster)
MR_REGISTER_COMPONENT(Mask)
MR_REGISTER_COMPONENT(InputField)
MR_REGISTER_COMPONENT(GridLayoutGroup)
MR_REGISTER_COMPONENT(StandaloneInputModule)

}  // namespace eng
