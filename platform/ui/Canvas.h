// Canvases (screen overlay, screen-space camera, world space), their scaler, and the UI draw order.
#pragma once

#include <vector>

#include "platform/core/GameObject.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UICamera.h"

namespace eng {

class Graphic;

enum class RenderMode { ScreenSpaceOverlay = 0, ScreenSpaceCamera = 1, WorldSpace = 2 };

/// The root of a UI tree. A root canvas (one with no enabled canvas above it) drives its own
/// RectTransform: in overlay mode it covers the screen in pixels (world space = screen pixels, origin
/// bottom-left, z = 0); in camera mode it covers the camera's viewport at `planeDistance` in front of the
/// camera (with no camera it behaves as an overlay); in world space it is placed and sized by its
/// transform like any object. Its size in canvas units is the pixel size divided by the scale factor.
///
/// Draw order (back to front), which is also the reverse of the ray order: overlay canvases in front of
/// camera and world canvases; within each kind, higher `sortingOrder` in front, then later in the
/// hierarchy in front. Within a canvas, depth-first hierarchy order: a parent before its children,
/// later siblings in front. A nested canvas with `overrideSorting` sorts as if it were a root.
class Canvas : public Component {
public:
    const char* TypeName() const override { return "Canvas"; }

    RenderMode renderMode() const { return mRenderMode; }
    /// Switching a root canvas to world space keeps the pose and size its screen mode gave it.
    void SetRenderMode(RenderMode m) {
        mRenderMode = m;
        SettingsChanged();
    }
    int sortingOrder() const { return mSortingOrder; }
    void SetSortingOrder(int order) {
        mSortingOrder = order;
        SettingsChanged();
    }
    bool overrideSorting() const { return mOverrideSorting; }
    void SetOverrideSorting(bool on) {
        mOverrideSorting = on;
        SettingsChanged();
    }
    /// Distance of a camera-mode canvas in front of its camera, in world units.
    float planeDistance() const { return mPlaneDistance; }
    void SetPlaneDistance(float d) { mPlaneDistance = d; }

    /// The camera of a camera-mode or world-space canvas, or nullptr (none set, or destroyed). A camera
    /// that is an engine object is held weakly; any other implementation must outlive the canvas.
    IUICamera* worldCamera() const;
    void SetWorldCamera(IUICamera* camera);

    /// The camera that converts screen points for this canvas's content: nullptr for overlays (and
    /// camera mode without a camera); for world space the canvas's camera, else the main camera.
    IUICamera* EventCamera() const;

    /// Pixels per canvas unit of a screen-space root canvas (from its CanvasScaler,
    /// else 1); always 1 for world space. Nested canvases report their root's.
    float scaleFactor() const;
    void SetScaleFactor(float f) { mScaleFactor = f; }

    RectTransform* rectTransform() const { return RectTransform::Of(gameObject()); }
    /// True when no enabled canvas sits above this one.
    bool isRootCanvas() const;
    /// The top-most enabled canvas of this one's chain (itself for a root).
    Canvas* rootCanvas() const;
    /// The canvas that decides this one's place in the draw order (the root, or itself with overrideSorting).
    Canvas* sortingCanvas() const;
    /// Pixel size a screen-space root canvas covers (screen, or the camera's viewport).
    Vector2 pixelSize() const;

    /// Lays out this canvas's tree: drives a root canvas's rectangle, then reconciles every RectTransform
    /// below it (see RectTransform). Runs each frame in LateUpdate; call it after changing the screen. The
    /// walk below the root is skipped while no rect transform's local position, no rectangle and no parent
    /// changed since the last walk.
    void UpdateLayout();
    /// UpdateLayout of every active root canvas.
    static void ForceUpdateCanvases();

    /// Every active and enabled canvas that sorts on its own (roots and overriding nested ones), back
    /// to front.
    static std::vector<Canvas*> SortedCanvases() { return SortedCanvasesKept(); }
    /// The same list, kept until an object, component or canvas setting that could change it changes
    /// (do not hold it across code that may make one).
    static const std::vector<Canvas*>& SortedCanvasesKept();
    /// The graphics this sorting canvas draws, back to front (active and enabled only; nested
    /// overriding canvases are left out, they come in their own turn).
    std::vector<Graphic*> CollectGraphics() const { return Graphics(); }
    /// The same list, kept until an object, component or canvas setting that could change it changes.
    /// Valid until the next change of the hierarchy or of a component (do not hold it across code that
    /// may make one).
    const std::vector<Graphic*>& Graphics() const;

    /// The enabled canvas nearest above (or on) `go`, or nullptr.
    static Canvas* FindFor(const GameObject* go);

    void Awake() override;
    void OnEnable() override;
    void LateUpdate() override;

    /// Fields: "renderMode" ("ScreenSpaceOverlay" | "ScreenSpaceCamera" | "WorldSpace" or 0..2),
    /// "sortingOrder", "overrideSorting", "planeDistance", "worldCamera" (a reference to an object whose
    /// component implements IUICamera).
    void Deserialize(const nlohmann::json& fields, LoadContext& ctx) override;

private:
    void DriveRootRect();
    /// Any setting that the draw order or a canvas's graphics depend on changed (on any canvas).
    static void SettingsChanged() { ++sSettingsEpoch; }

    // The epochs a cached answer was built under: hierarchy, structure (components, names, sibling
    // order) and canvas settings.
    struct TreeStamp {
        std::uint64_t hierarchy = 0, structure = 0, settings = 0;
        bool operator==(const TreeStamp&) const = default;
    };
    static TreeStamp CurrentTree();
    static inline std::uint64_t sSettingsEpoch = 1;

    RenderMode mRenderMode = RenderMode::ScreenSpaceOverlay;
    int mSortingOrder = 0;
    bool mOverrideSorting = false;
    float mPlaneDistance = 100.0f;
    float mScaleFactor = 1.0f;
    Ref<Object> mCameraObject;  // liveness of an engine-object camera
    IUICamera* mCamera = nullptr;
    bool mCameraIsObject = false;
    // The clocks of poses, rectangles and parents when the last layout walk of this canvas ended.
    struct LayoutStamp {
        std::uint64_t poses = 0, rects = 0, hierarchy = 0;
        bool operator==(const LayoutStamp&) const = default;
    };
    LayoutStamp mLaidOut;
    mutable std::vector<Graphic*> mGraphics;
    mutable TreeStamp mGraphicsStamp;
    mutable bool mIsRoot = true;
    mutable TreeStamp mRootStamp;
    mutable Canvas* mRootOf = nullptr;
    mutable TreeStamp mRootOfStamp;
    class CanvasScaler* mScaler = nullptr;  // this object's scaler, found under detail::gStructureEpoch
    std::uint64_t mScalerEpoch = 0;
};

enum class ScaleMode { ConstantPixelSize = 0, ScaleWithScreenSize = 1 };
enum class ScreenMatchMode { MatchWidthOrHeight = 0, Expand = 1, Shrink = 2 };

/// Sets the scale factor of the screen-space canvas on the same object. With ScaleWithScreenSize the
/// factor makes `referenceResolution` fit the screen: MatchWidthOrHeight blends, in log space, between
/// fitting the width (0) and the height (1); Expand takes the smaller ratio (the whole reference area
/// stays visible), Shrink the larger. ConstantPixelSize uses `constantScaleFactor`.
class CanvasScaler : public Component {
public:
    const char* TypeName() const override { return "CanvasScaler"; }

    ScaleMode uiScaleMode = ScaleMode::ScaleWithScreenSize;
    Vector2 referenceResolution{1080.0f, 1920.0f};
    ScreenMatchMode screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
    float matchWidthOrHeight = 0.0f;
    float constantScaleFactor = 1.0f;
    float referencePixelsPerUnit = 100.0f;

    /// The factor for a canvas covering `pixels` (non-positive sizes give 1).
    float ComputeScaleFactor(Vector2 pixels) const;
    static float ScaleWithScreenSize(Vector2 pixels, Vector2 reference, ScreenMatchMode mode, float match);

    /// Fields: "uiScaleMode" ("ConstantPixelSize" | "ScaleWithScreenSize"), "referenceResolution",
    /// "screenMatchMode" ("MatchWidthOrHeight" | "Expand" | "Shrink"), "matchWidthOrHeight",
    /// "scaleFactor", "referencePixelsPerUnit".
    void Deserialize(const nlohmann::json& fields, LoadContext& ctx) override;
};

}  // namespace eng
