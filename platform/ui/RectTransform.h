// The UI's transform: a rectangle placed by anchors in its parent's rectangle, a pivot and a size.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/core/GameObject.h"
#include "platform/core/Screen.h"

namespace eng {

/// A transform for UI objects. Its rectangle is laid out in the rectangle of the parent RectTransform
/// (a parent that is not a RectTransform counts as a zero rectangle at its origin; root canvases drive
/// their own size from the screen):
///   anchor box     = parent rect spanned by anchorMin..anchorMax (fractions of the parent rect)
///   size           = anchor box size + sizeDelta
///   localPosition  = anchor reference + anchoredPosition, where the anchor reference is the point of the
///                    anchor box at `pivot` (in the parent's local space); z is kept as it is
///   rect           = (-pivot * size, size), in this object's own local space
///
/// The base class's localPosition stays the truth for world matrices. When code moves the object through
/// the Transform interface (tweens, SetParent keeping the world pose) the anchored position follows; when
/// the parent's rectangle changes (screen resize, re-parent keeping local values, a parent resized) the
/// anchored position is kept and localPosition is moved. That reconciliation runs whenever a RectTransform
/// getter that depends on it is called and, for everything under a canvas, once a frame in the canvas
/// layout pass (Canvas::ForceUpdateCanvases, which the event system and the renderer call first).
class RectTransform : public Transform {
public:
    enum class Axis { Horizontal = 0, Vertical = 1 };
    enum class Edge { Left = 0, Right = 1, Top = 2, Bottom = 3 };

    RectTransform() { mLaysOut = true; }
    const char* TypeName() const override { return "RectTransform"; }

    /// Gives `go` a RectTransform (keeping parent, children and pose) unless it has one; returns it.
    static RectTransform* Ensure(GameObject* go);
    /// Creates an active object with a RectTransform on layer "UI", under `parent` (local values kept).
    static GameObject* CreateUIObject(const std::string& name, Transform* parent = nullptr);
    /// `t` as a RectTransform, or nullptr (the flag every RectTransform sets answers it, no type query).
    static RectTransform* Of(Transform* t) { return t && t->mLaysOut ? static_cast<RectTransform*>(t) : nullptr; }
    static RectTransform* Of(const GameObject* go) { return go ? Of(go->transform()) : nullptr; }

    Vector2 anchorMin() const { return mAnchorMin; }
    Vector2 anchorMax() const { return mAnchorMax; }
    Vector2 pivot() const { return mPivot; }
    Vector2 sizeDelta() const { return mSizeDelta; }
    /// Keeps the anchored position and size delta, so the rectangle moves with the new anchors.
    void SetAnchorMin(Vector2 v);
    void SetAnchorMax(Vector2 v);
    /// Keeps the anchored position: the rectangle moves around the new pivot.
    void SetPivot(Vector2 v);
    void SetSizeDelta(Vector2 v);

    /// Position of the pivot relative to the anchor reference point, in the parent's local units.
    Vector2 anchoredPosition() const;
    void SetAnchoredPosition(Vector2 p);
    /// anchoredPosition with localPosition.z.
    Vector3 anchoredPosition3D() const;
    void SetAnchoredPosition3D(Vector3 p);

    /// The rectangle in this object's local space (x, y = lower-left corner relative to the pivot).
    Rect rect() const;
    /// Lower-left corner relative to the lower-left anchor, and upper-right corner relative to the
    /// upper-right anchor.
    Vector2 offsetMin() const;
    Vector2 offsetMax() const;
    void SetOffsetMin(Vector2 v);
    void SetOffsetMax(Vector2 v);

    /// Sets the size along one axis, keeping the anchors (and the pivot's place).
    void SetSizeWithCurrentAnchors(Axis axis, float size);
    /// Anchors the rectangle to one edge of the parent, `inset` units in from it, with `size` along it.
    void SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size);

    /// Corners in local space: lower-left, upper-left, upper-right, lower-right (z = 0).
    std::array<Vector3, 4> GetLocalCorners() const;
    /// The same corners in world space (overlay canvases: world space is screen pixels).
    std::array<Vector3, 4> GetWorldCorners() const;
    /// Unity-style out-parameter form of GetWorldCorners.
    void GetWorldCorners(Vector3 out[4]) const;

    /// The parent's rectangle in the parent's local space (zero when the parent is no RectTransform).
    Rect ParentRect() const;

    /// Reconciles localPosition and the anchored position with the current parent rectangle (see the
    /// class comment). Cheap when nothing changed.
    void SyncLayout() const;
    /// Moves on every anchor, pivot or size change of any RectTransform.
    static std::uint64_t LayoutClock() { return sLayoutClock; }
    /// Moves whenever code sets the local position of any RectTransform.
    static std::uint64_t PoseClock() { return detail::gRectPoseClock; }

    /// Fields: "anchorMin", "anchorMax", "pivot", "sizeDelta", "anchoredPosition" ([x,y]), plus the
    /// Transform fields ("position" z is kept; its x,y only count when "anchoredPosition" is absent).
    void Deserialize(const nlohmann::json& fields, LoadContext& ctx) override;

private:
    Vector2 AnchorReference(const Rect& parentRect) const;
    Vector2 AnchorBoxSize(const Rect& parentRect) const;
    void ApplyAnchored(const Rect& parentRect) const;
    /// Any anchor, pivot or size change anywhere can move every rectangle below it.
    static void LayoutChanged() { ++sLayoutClock; }

    // A rectangle depends on this object's anchors, pivot and size and on every RectTransform above it:
    // it is cached until one of them (sLayoutClock) or the hierarchy (parents) changes.
    static inline std::uint64_t sLayoutClock = 1;
    mutable Rect mRect{};
    mutable std::uint64_t mRectClock = 0;
    mutable std::uint64_t mRectHierarchy = 0;

    Vector2 mAnchorMin{0.5f, 0.5f};
    Vector2 mAnchorMax{0.5f, 0.5f};
    Vector2 mPivot{0.5f, 0.5f};
    Vector2 mSizeDelta{100.0f, 100.0f};
    // Reconciliation state (mutable: const getters bring the cached anchored position up to date).
    mutable Vector2 mAnchored{};
    mutable Vector3 mSyncLocal{};
    mutable Rect mSyncParentRect{};
    mutable std::uint64_t mSyncParentId = ~std::uint64_t(0);
};

}  // namespace eng
