// Layout by the screen's shape: portrait, square or landscape, each with its own design area, the UI
// rectangles and the 3D cameras that follow it, and the guard against sizes no layout can serve.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/GameObject.h"
#include "platform/core/Screen.h"

namespace eng {
class Camera;
class Text;
}

/// The three layouts the game is designed for.
enum class ScreenShape { Portrait = 0, Square = 1, Landscape = 2 };

/// The shape of a screen and what the layout makes of it.
///
/// The shape is chosen by the aspect (width / height) of the sane size: below 0.75 portrait, above 4:3
/// landscape, square between (the borders are the geometric means of the three design aspects 9:16, 1:1
/// and 16:9). The sane size is the screen's size with each side raised to at least kMinSide and the aspect
/// held within 1:kMaxAspect .. kMaxAspect:1; a screen outside those bounds is laid out as its sane size
/// would be (the canvas scaler's Expand keeps the whole design area visible) and a warning is logged once
/// per such size.
class ScreenShapes {
public:
    static constexpr int kMinSide = 64;
    static constexpr float kMaxAspect = 3.0f;

    /// The shape for a screen of `width` x `height` pixels (non-positive sides count as 1).
    static ScreenShape ShapeOf(float width, float height);
    /// `width` x `height` brought into the supported bounds (see the class comment).
    static eng::Vector2 SaneSize(float width, float height);
    /// The design area of a shape in canvas units: 1080 x 1920, 1440 x 1440, 1920 x 1080.
    static eng::Vector2 Reference(ScreenShape shape);
    /// "portrait", "square", "landscape".
    static const char* Name(ScreenShape shape);
    /// The current screen's shape; logs the warning for a screen outside the bounds (once per size).
    static ScreenShape Current();
    /// Changes each time the screen's size changes (starts at 1); lets fitters notice a resize cheaply.
    static unsigned SizeGeneration();
};

/// On an object with a RectTransform: the rectangle (and the font size of a Text on the same object) that
/// each shape gives it. The values the object is loaded with are the portrait layout; "square" and
/// "landscape" override any of them, and a shape without an entry uses the portrait values. Applied when
/// the object is enabled and whenever the screen changes shape.
class ShapeRect : public eng::Component {
public:
    const char* TypeName() const override { return "ShapeRect"; }

    struct Variant {
        std::optional<eng::Vector2> anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta;
        std::optional<int> fontSize;
    };
    /// Per shape (indexed by ScreenShape). The portrait entry is filled from the loaded values on Awake.
    std::array<Variant, 3> variants;

    void Awake() override;
    void OnEnable() override;
    void LateUpdate() override;
    /// Applies the variant of `shape` now.
    void Apply(ScreenShape shape);

    /// Fields: "square", "landscape" (and optionally "portrait"): objects with any of "anchorMin",
    /// "anchorMax", "pivot", "anchoredPosition", "sizeDelta" ([x, y]) and "fontSize".
    void Deserialize(const nlohmann::json& fields, eng::LoadContext& ctx) override;

private:
    void CaptureBase();
    bool mHaveBase = false;
    int mApplied = -1;
};

/// On a screen-space canvas with a CanvasScaler: gives the scaler the current shape's design area as its
/// reference resolution and the Expand match, so the whole design area stays visible at any size. Runs on
/// Awake and in every Update (the canvas lays itself out afterwards, in LateUpdate and before drawing).
class ShapeCanvasScaler : public eng::Component {
public:
    const char* TypeName() const override { return "ShapeCanvasScaler"; }
    void Awake() override { Refresh(); }
    void OnEnable() override { Refresh(); }
    void Update() override { Refresh(); }
    void Refresh();
};

/// On a perspective camera: keeps a world box in a region of the picture that the UI leaves free. The
/// camera keeps its rotation and field of view and moves (along its forward, right and up) to the place
/// nearest the box from which every corner of the box projects into the region, centred in it. Refits
/// when enabled and whenever the screen's size changes; `FitNow` refits at once. In the shapes listed in
/// `keep` the camera stays at the position it was loaded with as long as the box projects inside the region
/// from there (a hand-framed view that already suits the shape).
class ShapeCameraFit : public eng::Component {
public:
    const char* TypeName() const override { return "ShapeCameraFit"; }

    eng::Vector3 center;                 ///< centre of the world box to keep visible
    eng::Vector3 size{1, 1, 1};          ///< its full size
    /// When given, these world points are kept in view in place of the box's corners (a layout whose parts
    /// lie far apart fits far tighter than its bounding box).
    std::vector<eng::Vector3> points;
    /// Per shape: the region of the picture (viewport fractions: x0, y0, x1, y1) the box must fit into.
    std::array<std::array<float, 4>, 3> regions{{{0, 0, 1, 1}, {0, 0, 1, 1}, {0, 0, 1, 1}}};
    /// Per shape: keep the loaded position while it frames the box inside the region.
    std::array<bool, 3> keep{false, false, false};

    void Awake() override;
    void OnEnable() override { FitNow(); }
    void LateUpdate() override;
    void FitNow();

    /// The position for `cam` (its rotation, fov and the screen's aspect) from which the box fills the
    /// region as much as it can while staying inside it. Returns the camera's own position when the input
    /// is degenerate (an empty region or box, an orthographic camera).
    static eng::Vector3 FitPosition(const eng::Camera& cam, eng::Vector3 center, eng::Vector3 size,
                                    const std::array<float, 4>& region);
    /// The box's projected bounds through `cam` in viewport fractions (x0, y0, x1, y1); corners behind the
    /// camera make it span everything.
    static std::array<float, 4> ProjectedBounds(const eng::Camera& cam, eng::Vector3 center, eng::Vector3 size);
    /// The same for a set of points (every point in view, as FitPosition's box corners are).
    static eng::Vector3 FitPosition(const eng::Camera& cam, const std::vector<eng::Vector3>& points,
                                    const std::array<float, 4>& region);
    static std::array<float, 4> ProjectedBounds(const eng::Camera& cam, const std::vector<eng::Vector3>& points);

    /// Fields: "center", "size" ([x, y, z]), "points" ([[x, y, z], ...]), "portrait", "square", "landscape"
    /// ([x0, y0, x1, y1]), "keep" (shape names).
    void Deserialize(const nlohmann::json& fields, eng::LoadContext& ctx) override;

private:
    unsigned mFitGeneration = 0;
    eng::Vector3 mAuthored;
};
