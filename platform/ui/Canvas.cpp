// Canvas layout (root rectangles driven by the screen or camera), draw order, and the canvas scaler.
#include "platform/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Log.h"
#include "platform/core/Serialization.h"
#include "platform/core/World.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/detail/UIJson.h"

namespace eng {

namespace {

// Keeps UI canvases laid out and in draw order. Canvases join a weak registry in Awake; in
// LateUpdate or ForceUpdateCanvases a screen-space root fits its rectangle to the screen or camera
// view, using the scaler's factor, and then the tree's rectangles are synced from the top down.
// For drawing, SortedCanvasesKept ranks the canvases that sort on their own and Graphics lists
// what one of them draws. Answers about roots, order and graphics are cached under a stamp of
// three epochs, so code that changes a setting they depend on must call SettingsChanged.
std::vector<Ref<Canvas>>& Registry() {
    static std::vector<Ref<Canvas>> canvases;
    return canvases;
}

std::vector<Canvas*> LiveCanvases() {
    auto& reg = Registry();
    // Dead entries go first, so the raw pointers are valid on return; use them before anything can
    // destroy a canvas.
    reg.erase(std::remove_if(reg.begin(), reg.end(), [](const Ref<Canvas>& c) { return !c.Alive(); }), reg.end());
    std::vector<Canvas*> out;
    out.reserve(reg.size());
    for (auto& c : reg) out.push_back(c.Get());
    return out;
}

Transform* ParentOf(const GameObject* go) { return go ? go->transform()->parent() : nullptr; }

Canvas* EnabledCanvasOn(const GameObject* go) {
    Canvas* found = nullptr;
    go->ForEachComponent<Canvas>([&](Canvas* c) {
        // The walk cannot stop early, so this test keeps the first enabled canvas and ignores
        // later ones.
        if (!found && c->enabled()) found = c;
    });
    return found;
}

// Position of an object in a depth-first walk of all scenes: scene, root index, sibling indices.
std::vector<std::int64_t> HierarchyKey(const GameObject* go) {
    // Built from the object upwards, then reversed so that comparison starts at the scene. The
    // third child of the second root in scene 0 pushes 2, 1, 0 and ends as {0, 1, 2}; its parent's
    // key {0, 1} is a prefix and sorts before it, hence behind it.
    std::vector<std::int64_t> key;
    const Transform* t = go->transform();
    while (t->parent()) {
        key.push_back(t->GetSiblingIndex());
        t = t->parent();
    }
    const GameObject* root = t->gameObject();
    auto roots = World::Get().RootObjects(root->scene());
    auto it = std::find(roots.begin(), roots.end(), root);
    // A root missing from the scene's list gets an index past the last one, so it sorts after the
    // listed roots.
    key.push_back(it == roots.end() ? static_cast<std::int64_t>(roots.size()) : it - roots.begin());
    key.push_back(root->scene());
    std::reverse(key.begin(), key.end());
    return key;
}

// The limit is on the squared distance, so it accepts differences below 1e-5 units.
bool Near(Vector3 a, Vector3 b) { return (a - b).SqrMagnitude() < 1e-10f; }

}  // namespace

IUICamera* Canvas::worldCamera() const {
    // mCamera would dangle once an engine-object camera is destroyed, so the weak reference is
    // tested first. Other cameras have no such test.
    if (mCameraIsObject) return mCameraObject.Alive() ? mCamera : nullptr;
    return mCamera;
}

void Canvas::SetWorldCamera(IUICamera* camera) {
    SettingsChanged();
    mCamera = camera;
    // A null camera also gives a null Object, so mCameraIsObject becomes false and worldCamera
    // returns the stored nullptr.
    Object* o = dynamic_cast<Object*>(camera);
    mCameraIsObject = o != nullptr;
    mCameraObject = Ref<Object>(o);
}

IUICamera* Canvas::EventCamera() const {
    // Mode and camera come from the root; a nested canvas's own values are ignored here.
    const Canvas* root = rootCanvas();
    switch (root->mRenderMode) {
        case RenderMode::ScreenSpaceOverlay: return nullptr;
        case RenderMode::ScreenSpaceCamera: return root->worldCamera();
        case RenderMode::WorldSpace: {
            IUICamera* cam = root->worldCamera();
            return cam ? cam : UICameras::Main();
        }
    }
    return nullptr;
}

float Canvas::scaleFactor() const {
    const Canvas* root = rootCanvas();
    if (root->mRenderMode == RenderMode::WorldSpace) return 1.0f;
    return root->mScaleFactor;
}

Canvas::TreeStamp Canvas::CurrentTree() { return {detail::gHierarchyEpoch, detail::gStructureEpoch, sSettingsEpoch}; }

bool Canvas::isRootCanvas() const {
    // Asked several times a frame per canvas; the answer changes only with parents or enabled canvases.
    const TreeStamp now = CurrentTree();
    // sSettingsEpoch starts at 1, so a default stamp, whose settings value is 0, does not match
    // and the first call does the walk.
    if (now == mRootStamp) return mIsRoot;
    mIsRoot = true;
    for (Transform* p = ParentOf(gameObject()); p && mIsRoot; p = p->parent())
        if (EnabledCanvasOn(p->gameObject())) mIsRoot = false;
    mRootStamp = now;
    return mIsRoot;
}

Canvas* Canvas::rootCanvas() const {
    const TreeStamp now = CurrentTree();
    if (now == mRootOfStamp) return mRootOf;
    const Canvas* root = this;
    // There is no early exit: each enabled canvas found overwrites the last, which leaves the
    // top-most one.
    for (Transform* p = ParentOf(gameObject()); p; p = p->parent())
        if (Canvas* c = EnabledCanvasOn(p->gameObject())) root = c;
    mRootOf = const_cast<Canvas*>(root);
    mRootOfStamp = now;
    return mRootOf;
}

Canvas* Canvas::sortingCanvas() const {
    if (mOverrideSorting) return const_cast<Canvas*>(this);
    for (Transform* p = ParentOf(gameObject()); p; p = p->parent()) {
        Canvas* c = EnabledCanvasOn(p->gameObject());
        // Plain nested canvases in between are passed over, since they take no place of their own
        // in the draw order.
        if (c && (c->mOverrideSorting || c->isRootCanvas())) return c;
    }
    return const_cast<Canvas*>(this);
}

Canvas* Canvas::FindFor(const GameObject* go) {
    for (const GameObject* g = go; g;) {
        if (Canvas* c = EnabledCanvasOn(g)) return c;
        Transform* p = ParentOf(g);
        g = p ? p->gameObject() : nullptr;
    }
    return nullptr;
}

Vector2 Canvas::pixelSize() const {
    // Camera mode without a live camera falls through to the screen size, matching its overlay
    // behaviour elsewhere.
    if (mRenderMode == RenderMode::ScreenSpaceCamera)
        if (IUICamera* cam = worldCamera()) {
            Rect r = cam->pixelRect();
            return {r.width, r.height};
        }
    return {static_cast<float>(Screen::width()), static_cast<float>(Screen::height())};
}

void Canvas::Awake() {
    RectTransform::Ensure(gameObject());
    Registry().push_back(Ref<Canvas>(this));
    // A new canvas can change which canvases are roots and what they draw, so cached answers must
    // expire.
    SettingsChanged();
}

void Canvas::OnEnable() {
    if (isRootCanvas()) UpdateLayout();
}

void Canvas::LateUpdate() {
    if (isRootCanvas()) UpdateLayout();
}

void Canvas::DriveRootRect() {
    RectTransform* rt = rectTransform();
    if (!rt) return;
    Vector2 px = pixelSize();
    // Twice a frame per root canvas; which scaler the object has changes only with its components.
    if (mScalerEpoch != detail::gStructureEpoch) {
        mScaler = GetComponent<CanvasScaler>();
        mScalerEpoch = detail::gStructureEpoch;
    }
    // Whether the scaler is enabled is tested on each call. Without an enabled one, mScaleFactor
    // keeps its last value, such as one given to SetScaleFactor.
    if (CanvasScaler* scaler = mScaler; scaler && scaler->enabled())
        mScaleFactor = scaler->ComputeScaleFactor(px);
    // The size below is divided by this, so zero or negative factors count as 1.
    float scale = mScaleFactor > 0.0f ? mScaleFactor : 1.0f;

    // Overlay pose: one world unit is one pixel, so a 1080 x 1920 screen puts the centre at (540,
    // 960, 0).
    Vector3 position(px.x * 0.5f, px.y * 0.5f, 0.0f);
    Quaternion rotation = Quaternion::Identity();
    float worldScale = scale;
    IUICamera* cam = mRenderMode == RenderMode::ScreenSpaceCamera ? worldCamera() : nullptr;
    if (cam) {
        Rect pr = cam->pixelRect();
        // Samples the view at the plane distance: its centre, then the middle of its right and top
        // edges. The two half-extents give both orientation and world size, so the camera's
        // projection need not be known.
        float cx = pr.x + pr.width * 0.5f, cy = pr.y + pr.height * 0.5f;
        Vector3 c = cam->ScreenToWorldPoint(Vector3(cx, cy, mPlaneDistance));
        Vector3 xr = cam->ScreenToWorldPoint(Vector3(pr.x + pr.width, cy, mPlaneDistance)) - c;
        Vector3 yt = cam->ScreenToWorldPoint(Vector3(cx, pr.y + pr.height, mPlaneDistance)) - c;
        Vector3 fwd = Vector3::Cross(xr, yt);
        // Leaves before any write to the rectangle, because zero-length axes would give no usable
        // rotation or scale.
        if (pr.width <= 0 || xr.SqrMagnitude() < 1e-12f || yt.SqrMagnitude() < 1e-12f || fwd.SqrMagnitude() < 1e-20f)
            return;  // a degenerate camera view: leave the canvas where it is
        position = c;
        rotation = Quaternion::LookRotation(fwd.Normalized(), yt.Normalized());
        // World units per pixel times pixels per canvas unit. If 540 pixels span 5.4 world units
        // and the factor is 2, this is 0.02, and a canvas 540 units wide covers the full 10.8.
        worldScale = xr.Magnitude() / (pr.width * 0.5f) * scale;
    }

    // Each setter runs only on a real difference, so that a canvas at rest does not disturb the
    // clocks UpdateLayout compares.
    if (!(rt->anchorMin() == Vector2(0, 0))) rt->SetAnchorMin({0, 0});
    if (!(rt->anchorMax() == Vector2(0, 0))) rt->SetAnchorMax({0, 0});
    // The pivot must be central because the position set below is the centre of the screen or
    // view.
    if (!(rt->pivot() == Vector2(0.5f, 0.5f))) rt->SetPivot({0.5f, 0.5f});
    // At factor 2, a 1080 x 1920 screen becomes 540 x 960 canvas units.
    Vector2 size(px.x / scale, px.y / scale);
    if (!(rt->sizeDelta() == size)) rt->SetSizeDelta(size);

    Vector3 local(worldScale, worldScale, worldScale);
    if (Transform* p = rt->parent()) {
        Vector3 ps = p->lossyScale();
        // Cancels the parent's scale so the canvas ends at worldScale in world space; an axis
        // scaled to 0 is left undivided.
        local = Vector3(ps.x != 0 ? worldScale / ps.x : worldScale, ps.y != 0 ? worldScale / ps.y : worldScale,
                        ps.z != 0 ? worldScale / ps.z : worldScale);
    }
    if (!Near(rt->localScale(), local)) rt->SetLocalScale(local);
    // A quaternion and its negative are the same rotation, so only the size of the dot product
    // counts.
    if (std::fabs(Quaternion::Dot(rt->rotation(), rotation)) < 0.9999999f) rt->SetRotation(rotation);
    if (!Near(rt->position(), position)) rt->SetPosition(position);
}

void Canvas::UpdateLayout() {
    // Must come before the stamp is read, so that a root rectangle changed here triggers the walk.
    if (isRootCanvas() && mRenderMode != RenderMode::WorldSpace) DriveRootRect();
    // Every rectangle below depends only on the local positions of rect transforms, on rectangles and on
    // parents: when none of them changed since the last walk ended, the walk would change nothing (most
    // frames: bodies and other objects move, the panels do not).
    const LayoutStamp now{RectTransform::PoseClock(), RectTransform::LayoutClock(), detail::gHierarchyEpoch};
    if (now == mLaidOut) return;
    // Parents before children, so each child sees its parent's final rectangle.
    std::vector<Transform*> stack{transform()};
    while (!stack.empty()) {
        Transform* t = stack.back();
        stack.pop_back();
        if (auto* rt = RectTransform::Of(t)) rt->SyncLayout();
        const auto& ch = t->children();
        for (auto it = ch.rbegin(); it != ch.rend(); ++it) stack.push_back(*it);
    }
    // The clocks are read again because SyncLayout may advance them; storing the earlier stamp
    // could then force a walk on the next call.
    mLaidOut = {RectTransform::PoseClock(), RectTransform::LayoutClock(), detail::gHierarchyEpoch};
}

void Canvas::ForceUpdateCanvases() {
    // Twice a frame: the registry itself, without a list made per call (a layout runs no game code).
    auto& reg = Registry();
    std::erase_if(reg, [](const Ref<Canvas>& c) { return !c.Alive(); });
    for (std::size_t i = 0; i < reg.size(); ++i)
        if (Canvas* c = reg[i].Get(); c && c->isActiveAndEnabled() && c->isRootCanvas()) c->UpdateLayout();
}

const std::vector<Canvas*>& Canvas::SortedCanvasesKept() {
    // The order depends on the hierarchy, on which components are enabled and on canvas settings only:
    // the event system asks every frame, the renderer once per camera.
    static std::vector<Canvas*> sorted;
    static TreeStamp sortedStamp;
    const TreeStamp now = CurrentTree();
    if (now == sortedStamp) return sorted;
    struct Entry {
        Canvas* canvas;
        int category;  // 0 camera and world space (behind), 1 overlay (in front)
        int order;
        std::vector<std::int64_t> key;
    };
    std::vector<Entry> entries;
    for (Canvas* c : LiveCanvases()) {
        if (!c->isActiveAndEnabled()) continue;
        bool root = c->isRootCanvas();
        // A nested canvas without its own sorting is left out; its graphics are gathered by the
        // canvas that sorts it.
        if (!root && !c->mOverrideSorting) continue;
        Canvas* r = c->rootCanvas();
        // The root's mode decides, also for an overriding nested canvas. Camera mode without a
        // camera counts as overlay, as in DriveRootRect.
        bool overlay = r->mRenderMode == RenderMode::ScreenSpaceOverlay ||
                       (r->mRenderMode == RenderMode::ScreenSpaceCamera && !r->worldCamera());
        entries.push_back({c, overlay ? 1 : 0, c->mSortingOrder, {}});
    }
    // Hierarchy places only break ties, and finding one walks every object: none for a lone canvas.
    if (entries.size() > 1)
        for (Entry& e : entries) e.key = HierarchyKey(e.canvas->gameObject());
    // Category outranks sorting order: an overlay with order -5 still comes after, and so in front
    // of, a camera canvas with order 10.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.category != b.category) return a.category < b.category;
        if (a.order != b.order) return a.order < b.order;
        return a.key < b.key;
    });
    sorted.clear();
    for (auto& e : entries) sorted.push_back(e.canvas);
    sortedStamp = now;
    return sorted;
}

const std::vector<Graphic*>& Canvas::Graphics() const {
    const TreeStamp now = CurrentTree();
    if (now == mGraphicsStamp) return mGraphics;
    std::vector<Graphic*>& out = mGraphics;
    out.clear();
    // Stamped before the early return, so the empty list of an inactive canvas is cached too.
    mGraphicsStamp = now;
    if (!gameObject()->activeInHierarchy()) return out;
    std::vector<Transform*> stack{transform()};
    while (!stack.empty()) {
        Transform* t = stack.back();
        stack.pop_back();
        GameObject* go = t->gameObject();
        // Skipping before the children are pushed drops the whole subtree.
        if (!go->activeSelf()) continue;
        // The starting canvas is exempt, or one with overrideSorting would exclude its own
        // content.
        if (t != transform()) {
            Canvas* nested = EnabledCanvasOn(go);
            if (nested && nested->mOverrideSorting) continue;  // drawn in its own turn
        }
        go->ForEachComponent<Graphic>([&](Graphic* g) {
            if (g->enabled()) out.push_back(g);
        });
        const auto& ch = t->children();
        // Pushed in reverse so the first child is popped first, which puts later siblings further
        // on in the list, in front.
        for (auto it = ch.rbegin(); it != ch.rend(); ++it) stack.push_back(*it);
    }
    return out;
}

void Canvas::Deserialize(const nlohmann::json& fields, LoadContext& ctx) {
    ui_detail::ReadEnum(fields, "renderMode", mRenderMode, {"ScreenSpaceOverlay", "ScreenSpaceCamera", "WorldSpace"},
                        ctx);
    ReadField(fields, "sortingOrder", mSortingOrder, &ctx);
    ReadField(fields, "overrideSorting", mOverrideSorting, &ctx);
    ReadField(fields, "planeDistance", mPlaneDistance, &ctx);
    // The fields above were written directly, not through the setters, so the epoch is advanced
    // here.
    SettingsChanged();
    if (fields.contains("worldCamera") && !fields["worldCamera"].is_null()) {
        // The camera is set only when the queued reference is resolved. The first component that
        // implements IUICamera wins, and a null object leaves the camera unchanged.
        ctx.QueueRef(fields["worldCamera"], [this](GameObject* go, const std::string&, LoadContext& c) {
            if (!go) return;
            for (auto& comp : go->components())
                if (auto* cam = dynamic_cast<IUICamera*>(comp.get())) {
                    SetWorldCamera(cam);
                    return;
                }
            c.Error("\"worldCamera\" points at an object without a camera");
        });
    }
}

float CanvasScaler::ScaleWithScreenSize(Vector2 px, Vector2 ref, ScreenMatchMode mode, float match) {
    // Rules out division by zero and the logarithm of a ratio that is not positive.
    if (px.x <= 0 || px.y <= 0 || ref.x <= 0 || ref.y <= 0) return 1.0f;
    float rx = px.x / ref.x, ry = px.y / ref.y;
    switch (mode) {
        case ScreenMatchMode::Expand: return std::min(rx, ry);
        case ScreenMatchMode::Shrink: return std::max(rx, ry);
        case ScreenMatchMode::MatchWidthOrHeight:
        default: {
            float t = Mathf::Clamp01(match);
            float lw = std::log2(rx), lh = std::log2(ry);
            // Blending logarithms treats doubling and halving as equal and opposite. With a 1080 x
            // 1920 reference on a 2160 x 960 screen the ratios are 2 and 0.5: match 0.5 gives 1,
            // where a plain average would give 1.25. Expand would give 0.5 and Shrink 2.
            return std::exp2(lw + (lh - lw) * t);
        }
    }
}

float CanvasScaler::ComputeScaleFactor(Vector2 px) const {
    if (uiScaleMode == ScaleMode::ConstantPixelSize) return constantScaleFactor > 0 ? constantScaleFactor : 1.0f;
    return ScaleWithScreenSize(px, referenceResolution, screenMatchMode, matchWidthOrHeight);
}

void CanvasScaler::Deserialize(const nlohmann::json& fields, LoadContext& ctx) {
    ui_detail::ReadEnum(fields, "uiScaleMode", uiScaleMode, {"ConstantPixelSize", "ScaleWithScreenSize"}, ctx);
    ReadField(fields, "referenceResolution", referenceResolution, &ctx);
    ui_detail::ReadEnum(fields, "screenMatchMode", screenMatchMode, {"MatchWidthOrHeight", "Expand", "Shrink"}, ctx);
    ReadField(fields, "matchWidthOrHeight", matchWidthOrHeight, &ctx);
    ReadField(fields, "scaleFactor", constantScaleFactor, &ctx);
    ReadField(fields, "referencePixelsPerUnit", referencePixelsPerUnit, &ctx);
    // One bad component replaces the whole resolution, so the two sides stay a matching pair.
    if (referenceResolution.x <= 0 || referenceResolution.y <= 0) {
        Log::Warning("UI: " + ctx.File() + ": " + ctx.ObjectPath() +
                     ": \"referenceResolution\" must be positive; using 1080 x 1920");
        referenceResolution = {1080.0f, 1920.0f};
    }
}

MR_REGISTER_COMPONENT(Canvas)
MR_REGISTER_COMPONENT(CanvasScaler)

}  // namespace eng
