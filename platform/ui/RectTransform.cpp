// Anchor layout of RectTransform and its reconciliation with the plain transform's local position.
#include "platform/ui/RectTransform.h"

#include "platform/core/Serialization.h"

namespace eng {

namespace {
// Derives a rectangle's size and local position from its parent's rectangle, anchors, pivot, size
// delta and anchored position. The plain transform can also be moved directly, so SyncLayout
// compares the local position with the one last recorded and decides which side follows the other.
// Setters that move the anchor reference sync first, change their field, call LayoutChanged and
// then reapply the position. Sizes are computed on demand and cached against a clock shared by all
// rectangles.
float Lerp(float a, float b, float t) { return a + (b - a) * t; }
}  // namespace

RectTransform* RectTransform::Ensure(GameObject* go) {
    if (!go) return nullptr;
    if (auto* rt = Of(go)) return rt;
    detail::NoteFrameHooksOf<RectTransform>();
    // Ownership of the new transform passes to the object.
    return dynamic_cast<RectTransform*>(go->ReplaceTransform(std::make_unique<RectTransform>()));
}

GameObject* RectTransform::CreateUIObject(const std::string& name, Transform* parent) {
    GameObject* go = GameObject::Create(name, parent);
    Ensure(go);
    int ui = LayerMask::NameToLayer("UI");
    // Without a layer of that name the object keeps the one it has.
    if (ui >= 0) go->SetLayer(ui);
    return go;
}

Rect RectTransform::ParentRect() const {
    // With no rectangle above, the empty result makes the size equal the size delta and the
    // anchored position equal the local one.
    if (auto* p = Of(parent())) return p->rect();
    return Rect{};
}

Vector2 RectTransform::AnchorBoxSize(const Rect& pr) const {
    // Equal anchors give 0, so the size delta is then the whole size; anchors 0 and 1 give the
    // parent's full extent.
    return {pr.width * (mAnchorMax.x - mAnchorMin.x), pr.height * (mAnchorMax.y - mAnchorMin.y)};
}

Vector2 RectTransform::AnchorReference(const Rect& pr) const {
    // The local point that an anchored position of zero stands for. With a parent from x -400,
    // width 800, anchors 0 and 1 and pivot 0.5, it is -400 + 800 * 0.5 = 0.
    return {pr.x + pr.width * Lerp(mAnchorMin.x, mAnchorMax.x, mPivot.x),
            pr.y + pr.height * Lerp(mAnchorMin.y, mAnchorMax.y, mPivot.y)};
}

Rect RectTransform::rect() const {
    // The result depends on the ancestors as well, so it holds only while neither the layout clock
    // nor the hierarchy has moved on.
    if (mRectClock == sLayoutClock && mRectHierarchy == detail::gHierarchyEpoch) return mRect;
    Vector2 size = AnchorBoxSize(ParentRect()) + mSizeDelta;
    // The pivot is the local origin: size 100x50 with a centred pivot starts at (-50, -25).
    mRect = Rect{-mPivot.x * size.x, -mPivot.y * size.y, size.x, size.y};
    mRectClock = sLayoutClock;
    mRectHierarchy = detail::gHierarchyEpoch;
    return mRect;
}

void RectTransform::ApplyAnchored(const Rect& pr) const {
    Vector2 ref = AnchorReference(pr);
    Vector3 cur = localPosition();
    Vector3 want(ref.x + mAnchored.x, ref.y + mAnchored.y, cur.z);
    // The object is never really const: getters only bring the derived local position up to date.
    if (!(want == cur)) const_cast<RectTransform*>(this)->SetLocalPosition(want);
    // These three record what the position was derived from; SyncLayout reads any later difference
    // as an outside move or a parent change.
    mSyncLocal = want;
    mSyncParentRect = pr;
    mSyncParentId = parent() ? parent()->GetInstanceID() : 0;
}

void RectTransform::SyncLayout() const {
    Rect pr = ParentRect();
    std::uint64_t pid = parent() ? parent()->GetInstanceID() : 0;
    Vector3 cur = localPosition();
    // Tested before the parent, so when both have changed the object's own move wins and the
    // anchored position is recomputed.
    if (!(cur == mSyncLocal)) {
        // Moved through the Transform interface: the anchored position follows the new place.
        Vector2 ref = AnchorReference(pr);
        mAnchored = Vector2(cur.x - ref.x, cur.y - ref.y);
        mSyncLocal = cur;
        mSyncParentRect = pr;
        mSyncParentId = pid;
    } else if (!(pr == mSyncParentRect) || pid != mSyncParentId) {
        ApplyAnchored(pr);
    }
}

Vector2 RectTransform::anchoredPosition() const {
    SyncLayout();
    return mAnchored;
}

void RectTransform::SetAnchoredPosition(Vector2 p) {
    // Also brings the recorded state up to date before the new value replaces the old.
    SyncLayout();
    mAnchored = p;
    ApplyAnchored(ParentRect());
}

Vector3 RectTransform::anchoredPosition3D() const {
    Vector2 a = anchoredPosition();
    return {a.x, a.y, localPosition().z};
}

void RectTransform::SetAnchoredPosition3D(Vector3 p) {
    SyncLayout();
    Vector3 cur = localPosition();
    if (cur.z != p.z) {
        SetLocalPosition(Vector3(cur.x, cur.y, p.z));
        // Recorded so that the next sync does not take the new depth for an outside move.
        mSyncLocal = localPosition();
    }
    SetAnchoredPosition(Vector2(p.x, p.y));
}

void RectTransform::SetAnchorMin(Vector2 v) {
    // Must come before the anchor changes: an outside move has to be converted with the old
    // anchors. The anchored position is then kept, and the object moves with its reference point.
    SyncLayout();
    mAnchorMin = v;
    LayoutChanged();
    ApplyAnchored(ParentRect());
}

void RectTransform::SetAnchorMax(Vector2 v) {
    SyncLayout();
    mAnchorMax = v;
    LayoutChanged();
    ApplyAnchored(ParentRect());
}

void RectTransform::SetPivot(Vector2 v) {
    SyncLayout();
    mPivot = v;
    LayoutChanged();
    ApplyAnchored(ParentRect());
}

void RectTransform::SetSizeDelta(Vector2 v) {
    SyncLayout();
    mSizeDelta = v;
    // No reapplying here, because the anchor reference depends on the parent, anchors and pivot
    // but not on this size.
    LayoutChanged();
}

Vector2 RectTransform::offsetMin() const {
    Vector2 a = anchoredPosition();
    return {a.x - mSizeDelta.x * mPivot.x, a.y - mSizeDelta.y * mPivot.y};
}

Vector2 RectTransform::offsetMax() const {
    Vector2 a = anchoredPosition();
    return {a.x + mSizeDelta.x * (1.0f - mPivot.x), a.y + mSizeDelta.y * (1.0f - mPivot.y)};
}

void RectTransform::SetOffsetMin(Vector2 v) {
    Vector2 cur = offsetMin();
    Vector2 off = v - cur;
    // Moves the lower-left corner and leaves the upper-right one in place. Raising x by 10 with
    // pivot 0.5 takes 10 off the width and shifts the position by 5, which cancels out on the
    // right side.
    mSizeDelta -= off;
    LayoutChanged();
    SetAnchoredPosition(mAnchored + Vector2(off.x * (1.0f - mPivot.x), off.y * (1.0f - mPivot.y)));
}

void RectTransform::SetOffsetMax(Vector2 v) {
    Vector2 cur = offsetMax();
    Vector2 off = v - cur;
    // The mirror case: growth goes to the upper right, and the position shifts by the pivot's
    // share so the lower-left corner stays.
    mSizeDelta += off;
    LayoutChanged();
    SetAnchoredPosition(mAnchored + Vector2(off.x * mPivot.x, off.y * mPivot.y));
}

void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
    SyncLayout();
    Rect pr = ParentRect();
    // Solves the size formula for the delta: size 200 under an 800 wide parent with anchors 0 and
    // 1 gives -600.
    if (axis == Axis::Horizontal)
        mSizeDelta.x = size - pr.width * (mAnchorMax.x - mAnchorMin.x);
    else
        mSizeDelta.y = size - pr.height * (mAnchorMax.y - mAnchorMin.y);
    LayoutChanged();
}

void RectTransform::SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size) {
    SyncLayout();
    bool vertical = edge == Edge::Top || edge == Edge::Bottom;
    bool end = edge == Edge::Top || edge == Edge::Right;
    float anchor = end ? 1.0f : 0.0f;
    Vector2 a = mAnchored;
    // Only the edge's own axis changes. For the right edge, inset 10, size 100 and pivot 0.5 give
    // -10 - 50 = -60, which puts the right side 10 inside the parent.
    if (vertical) {
        mAnchorMin.y = mAnchorMax.y = anchor;
        mSizeDelta.y = size;
        a.y = end ? -inset - size * (1.0f - mPivot.y) : inset + size * mPivot.y;
    } else {
        mAnchorMin.x = mAnchorMax.x = anchor;
        mSizeDelta.x = size;
        a.x = end ? -inset - size * (1.0f - mPivot.x) : inset + size * mPivot.x;
    }
    mAnchored = a;
    LayoutChanged();
    ApplyAnchored(ParentRect());
}

std::array<Vector3, 4> RectTransform::GetLocalCorners() const {
    Rect r = rect();
    // Order: lower left, upper left, upper right, lower right.
    return {Vector3(r.x, r.y, 0), Vector3(r.x, r.y + r.height, 0), Vector3(r.x + r.width, r.y + r.height, 0),
            Vector3(r.x + r.width, r.y, 0)};
}

std::array<Vector3, 4> RectTransform::GetWorldCorners() const {
    // The matrix uses the local position, which may lag behind a parent's resize until synced.
    SyncLayout();
    auto c = GetLocalCorners();
    const Matrix4x4& m = localToWorldMatrix();
    for (auto& v : c) v = m.MultiplyPoint3x4(v);
    return c;
}

void RectTransform::GetWorldCorners(Vector3 out[4]) const {
    auto c = GetWorldCorners();
    for (int i = 0; i < 4; ++i) out[i] = c[i];
}

void RectTransform::Deserialize(const nlohmann::json& fields, LoadContext& ctx) {
    Transform::Deserialize(fields, ctx);
    ReadField(fields, "anchorMin", mAnchorMin, &ctx);
    ReadField(fields, "anchorMax", mAnchorMax, &ctx);
    ReadField(fields, "pivot", mPivot, &ctx);
    ReadField(fields, "sizeDelta", mSizeDelta, &ctx);
    LayoutChanged();
    Vector2 anchored;
    if (ReadField(fields, "anchoredPosition", anchored, &ctx)) {
        // Applied against the parent rectangle at the first layout, unless code moves the object first.
        mAnchored = anchored;
        mSyncLocal = localPosition();
        // An id that differs from the 0 used for no parent, so the next sync sees a changed parent
        // and applies the loaded position.
        mSyncParentId = ~std::uint64_t(0);
    }
}

// The scene loader builds the object's transform through this factory when "type" names it.
MR_REGISTER_COMPONENT(RectTransform)

}  // namespace eng
