// Small UI components that scenes carry for their data: canvas renderer, ray caster, mask, input field,
// grid layout group and the standalone input module.
#pragma once

#include <string>

#include "platform/core/Event.h"
#include "platform/core/GameObject.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace eng {

/// The per-object draw state of a UI element. The renderer draws graphics itself; this keeps the element's
/// own alpha multiplier and culling flag for code that reads them.
class CanvasRenderer : public Component {
public:
    const char* TypeName() const override { return "CanvasRenderer"; }
    /// 0..1 (clamped).
    float GetAlpha() const { return mAlpha; }
    void SetAlpha(float a);
    /// Skip drawing when the element is fully transparent.
    bool cullTransparentMesh = false;

    /// Fields: "cullTransparentMesh", "alpha".
    void Deserialize(const nlohmann::json& fields, LoadContext& ctx) override;

private:
    float mAlpha = 1.0f;
};

/// Marks a canvas as taking part in pointer ray casts. The event system casts against every canvas; the
/// fields record how the scene wants it done.
class GraphicRaycaster : public Component {
public:
    enum class BlockingObjects { None = 0, TwoD = 1, ThreeD = 2, All = 3 };
    const char* TypeName() const override { return "GraphicRaycaster"; }

    /// Graphics seen from behind do not take rays.
    bool ignoreReversedGraphics = true;
    BlockingObjects blockingObjects = BlockingObjects::None;
    /// Layers whose objects may block rays (bit per layer).
    int blockingMask = -1;

    /// Fields: "ignoreReversedGraphics", "blockingObjects" ("None" | "TwoD" | "ThreeD" | "All"), "blockingMask".
    void Deserialize(const nlohmann::json& fields, LoadContext& ctx) override;
};

/// Confines its children to its rectangle. Clipping itself is the renderer's; the ray test is here.
class Mask : public Component {
public:
    const char* TypeName() const override { return "Mask"; }
    /// Draw the mask's own graphic.
    bool showMaskGraphic = true;

    RectTransform* rectTransform() const { return RectTransform::Of(gameObject()); }
    /// True when `screenPoint` falls inside the mask's rectangle (so content there may take the ray);
    /// false without a rectangle. A disabled mask lets everything through.
    bool IsRaycastLocationValid(Vector2 screenPoint, const IUICamera* eventCamera) const;

    /// Fields: "showMaskGraphic".
    void Deserialize(const nlohmann::json& fields, LoadContext& ctx) override;
};

/// A one-line text entry's state. Keyboard editing is not offered; code sets the text, which is limited,
/// shown in the text label (masked for passwords) and reported. The placeholder shows while it is empty.
class InputField : public Component {
public:
    enum class ContentType {
        Standard = 0,
        IntegerNumber,
        DecimalNumber,
        Alphanumeric,
        Name,
        EmailAddress,
        Password,
        Pin
    };
    const char* TypeName() const override { return "InputField"; }

    const std::string& text() const { return mText; }
    /// Cuts `value` to `characterLimit` characters (UTF-8 code points; 0 = no limit), shows it, and raises
    /// onValueChanged when the text changed.
    void SetText(const std::string& value);
    /// Raises onEndEdit with the current text.
    void EndEdit() { onEndEdit.Invoke(mText); }

    int characterLimit = 0;
    ContentType contentType = ContentType::Standard;
    bool readOnly = false;
    /// The label that shows the text, and the graphic shown while the text is empty.
    Ref<Text> textComponent;
    Ref<Graphic> placeholder;

    Event<std::string> onValueChanged;
    Event<std::string> onEndEdit;

    /// The text as the label shows it (one "*" per character for passwords and PINs).
    std::string DisplayText() const;

    void Awake() override { Refresh(); }
    void Start() override { Refresh(); }
    /// Fields: "text", "characterLimit", "contentType" ("Standard" .. "Pin"), "readOnly", "textComponent"
    /// and "placeholder" (references).
    void Deserialize(const nlohmann::json& fields, LoadContext& ctx) override;

private:
    void Refresh();
    std::string mText;
};

/// Lays its active children out in a grid of equal cells, inside its rectangle less the padding.
class GridLayoutGroup : public Component {
public:
    enum class Corner { UpperLeft = 0, UpperRight = 1, LowerLeft = 2, LowerRight = 3 };
    enum class Axis { Horizontal = 0, Vertical = 1 };
    enum class Constraint { Flexible = 0, FixedColumnCount = 1, FixedRowCount = 2 };
    struct Padding {
        float left = 0, right = 0, top = 0, bottom = 0;
    };
    const char* TypeName() const override { return "GridLayoutGroup"; }

    Vector2 cellSize{100.0f, 100.0f};
    Vector2 spacing{0.0f, 0.0f};
    Padding padding;
    /// Where the first child goes, and which way the grid fills first.
    Corner startCorner = Corner::UpperLeft;
    Axis startAxis = Axis::Horizontal;
    /// Where the block of cells sits when it is smaller than the padded rectangle.
    TextAnchor childAlignment = TextAnchor::UpperLeft;
    Constraint constraint = Constraint::Flexible;
    /// Columns (FixedColumnCount) or rows (FixedRowCount); at least 1.
    int constraintCount = 2;

    /// Places every active child with a RectTransform: anchored to the upper-left corner, sized to the
    /// cell, at its cell. Runs each LateUpdate; call it after changing the children to see them placed.
    void SetLayout();
    /// The number of columns and rows the current children take.
    void CellCounts(int& columns, int& rows) const;

    void OnEnable() override { SetLayout(); }
    void LateUpdate() override { SetLayout(); }
    /// Fields: "cellSize", "spacing" ([x, y]), "padding" ([left, right, top, bottom]), "startCorner",
    /// "startAxis", "childAlignment" ("UpperLeft" .. "LowerRight"), "constraint" ("Flexible" |
    /// "FixedColumnCount" | "FixedRowCount"), "constraintCount".
    void Deserialize(const nlohmann::json& fields, LoadContext& ctx) override;

private:
    std::vector<RectTransform*> LayoutChildren() const;
    void Counts(int n, int& columns, int& rows, int& perMainAxis) const;
};

/// The input module beside an event system. The event system reads the pointer and keys itself; the
/// module keeps the scene's settings for navigation repeat and the names of its inputs.
class StandaloneInputModule : public Component {
public:
    const char* TypeName() const override { return "StandaloneInputModule"; }
    std::string horizontalAxis = "Horizontal";
    std::string verticalAxis = "Vertical";
    std::string submitButton = "Submit";
    std::string cancelButton = "Cancel";
    float inputActionsPerSecond = 10.0f;
    float repeatDelay = 0.5f;
    bool forceModuleActive = false;

    /// Fields: the names above as written.
    void Deserialize(const nlohmann::json& fields, LoadContext& ctx) override;
};

}  // namespace eng
