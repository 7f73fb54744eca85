// Pointer and navigation event routing over the canvases' ray hits.
#include "platform/ui/EventSystem.h"

#include <algorithm>

#include "platform/core/Log.h"
#include "platform/core/Serialization.h"
#include "platform/core/Time.h"
#include "platform/input/Input.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransformUtility.h"

namespace eng {

namespace {

// Turns one mouse pointer and a few keys into calls on UI handler interfaces. Enabled systems
// enter a shared list in OnEnable and leave it in OnDisable; Update lets only the first live,
// enabled one run Process. Process lays out the canvases, finds the front-most hit, then handles
// hover, press, drag, release, scroll and navigation in that order. The steps share mPointer,
// which carries the press, drag and hover state from frame to frame, while mSelected names the
// target of the key events. Handlers may destroy objects, so state kept across calls is held in
// Ref.
std::vector<Ref<EventSystem>>& Systems() {
    static std::vector<Ref<EventSystem>> systems;
    return systems;
}

// Accepts null and returns null at the root, which is what ends the upward loops in this file.
GameObject* ParentObject(GameObject* g) {
    Transform* p = g ? g->transform()->parent() : nullptr;
    return p ? p->gameObject() : nullptr;
}

// Both walks start at the objects themselves, so if b is the parent of a the result is b. Null
// means separate trees or a null argument, and HandleExitAndEnter then covers whole chains.
GameObject* FindCommonRoot(GameObject* a, GameObject* b) {
    if (!a || !b) return nullptr;
    for (GameObject* x = a; x; x = ParentObject(x))
        for (GameObject* y = b; y; y = ParentObject(y))
            if (x == y) return x;
    return nullptr;
}

// Seconds of unscaled time between two presses, not between release and press: a second press
// after 0.25 s raises the click count, one after 0.35 s starts again at 1.
constexpr float kDoubleClickTime = 0.3f;

}  // namespace

// Dead references are dropped first, because the loop below calls through each entry. The list
// keeps the order of enabling, so the system enabled earliest wins.
EventSystem* EventSystem::current() {
    auto& s = Systems();
    s.erase(std::remove_if(s.begin(), s.end(), [](const Ref<EventSystem>& e) { return !e.Alive(); }), s.end());
    for (auto& e : s)
        if (e->isActiveAndEnabled()) return e.Get();
    return nullptr;
}

void EventSystem::OnEnable() {
    auto& s = Systems();
    if (std::find(s.begin(), s.end(), Ref<EventSystem>(this)) == s.end()) s.emplace_back(this);
    // Makes the next Process take the pointer's position as its starting point, so the first frame
    // after enabling has a zero delta instead of a jump.
    mHasLastPosition = false;
}

void EventSystem::OnDisable() {
    auto& s = Systems();
    // Removal comes before the exit events, so a handler that asks for current() during them no
    // longer gets this system.
    s.erase(std::remove(s.begin(), s.end(), Ref<EventSystem>(this)), s.end());
    // Leaving with a hover or press open: tell the objects, so nothing stays highlighted or pressed.
    HandleExitAndEnter(nullptr);
    mPointer.pointerPress.Reset();
    mPointer.pointerDrag.Reset();
    mPointer.dragging = false;
    mPointer.eligibleForClick = false;
}

// A selection made before Start wins over the configured first object.
void EventSystem::Start() {
    if (mFirstSelected.Alive() && !mSelected.Alive()) SetSelectedGameObject(mFirstSelected.Get());
}

void EventSystem::Update() {
    if (current() == this) Process();
}

// Walks canvases and their graphics backwards, so the last in order comes first in the result and
// hits.front() is the front-most. It does not refresh the layout; callers must have done that in
// the same step.
std::vector<RaycastResult> EventSystem::RaycastNoLayout(Vector2 pos) {
    std::vector<RaycastResult> out;
    const std::vector<Canvas*>& canvases = Canvas::SortedCanvasesKept();  // the walk below changes no object
    for (auto ci = canvases.rbegin(); ci != canvases.rend(); ++ci) {
        Canvas* c = *ci;
        Canvas* root = c->rootCanvas();
        IUICamera* cam = c->EventCamera();
        // A world-space canvas with no camera to look through cannot be hit.
        if (root->renderMode() == RenderMode::WorldSpace && !cam) continue;
        const std::vector<Graphic*>& graphics = c->Graphics();  // nothing below changes objects
        for (auto gi = graphics.rbegin(); gi != graphics.rend(); ++gi) {
            Graphic* g = *gi;
            if (!g->raycastTarget()) continue;
            const CanvasGroup::Effect group = g->GroupEffect();
            // A group that blocks rays still lets them through once its alpha reaches zero.
            if (!group.blocksRaycasts || group.alpha <= 0.0f) continue;
            float distance = 0;
            if (!g->Raycast(pos, cam, &distance)) continue;
            RaycastResult r;
            r.gameObject = Ref<GameObject>(g->gameObject());
            r.graphic = g;
            r.canvas = c;
            r.eventCamera = cam;
            // Without a camera the reported distance is 0, while worldPosition below still uses
            // the distance the graphic returned.
            r.distance = cam ? distance : 0.0f;
            r.sortingOrder = c->sortingOrder();
            r.index = static_cast<int>(out.size());
            r.screenPosition = pos;
            Vector3 origin, dir;
            RectTransformUtility::ScreenPointToRay(cam, pos, origin, dir);
            r.worldPosition = origin + dir * distance;
            out.push_back(std::move(r));
        }
    }
    return out;
}

// Outside callers may ask at any time, so the layout is brought up to date first. Process has
// already done this and calls RaycastNoLayout directly to avoid a second pass.
std::vector<RaycastResult> EventSystem::RaycastAll(Vector2 pos) {
    Canvas::ForceUpdateCanvases();
    return RaycastNoLayout(pos);
}

bool EventSystem::IsPointerOverUI(Vector2 pos) { return !RaycastAll(pos).empty(); }

bool EventSystem::IsPointerOverUI() {
    Vector3 p = Input::mousePosition();
    return IsPointerOverUI(Vector2(p.x, p.y));
}

// Passing null clears the selection, and passing the current object sends nothing. mSelected
// changes between the two events, so a deselect handler still sees the old object as selected and
// a select handler sees the new one. mSelecting blocks nested changes that would break this order.
void EventSystem::SetSelectedGameObject(GameObject* go) {
    if (mSelecting) {
        Log::Error("UI: SetSelectedGameObject called from a select or deselect handler; ignored");
        return;
    }
    if (go == mSelected.Get()) return;
    mSelecting = true;
    BaseEventData e(this);
    e.selectedObject = mSelected;
    ExecuteEvents::Execute(mSelected.Get(), e, &IDeselectHandler::OnDeselect);
    mSelected = Ref<GameObject>(go);
    e.selectedObject = mSelected;
    ExecuteEvents::Execute(go, e, &ISelectHandler::OnSelect);
    mSelecting = false;
}

// Keeps the outgoing live object in lastPress, which ProcessPress compares to count repeated
// clicks. Clearing the press on release therefore still remembers what was pressed.
void EventSystem::SetPointerPress(GameObject* go) {
    if (mPointer.pointerPress.Get() == go) return;
    if (mPointer.pointerPress.Alive()) mPointer.lastPress = mPointer.pointerPress;
    mPointer.pointerPress = Ref<GameObject>(go);
}

// The order of steps matters: hover is settled before a press, and a press is handled before a
// release, so a button that goes down and up within one frame still gives a complete click.
void EventSystem::Process() {
    Canvas::ForceUpdateCanvases();
    PointerEventData& d = mPointer;
    d.eventSystem = this;
    d.Reset();
    Vector3 mp = Input::mousePosition();
    Vector2 pos(mp.x, mp.y);
    if (!mHasLastPosition) {
        mLastPosition = pos;
        mHasLastPosition = true;
    }
    d.position = pos;
    d.delta = pos - mLastPosition;
    mLastPosition = pos;
    d.scrollDelta = Input::mouseScrollDelta();
    d.button = PointerButton::Left;
    d.selectedObject = mSelected;

    auto hits = RaycastNoLayout(pos);
    if (hits.empty())
        d.pointerCurrentRaycast.Clear();
    else
        d.pointerCurrentRaycast = hits.front();
    GameObject* over = d.pointerCurrentRaycast.gameObject.Get();

    HandleExitAndEnter(over);
    if (Input::GetMouseButtonDown(0)) ProcessPress(over);
    ProcessDrag();
    // The object is read again through its Ref, since the hover, press and drag handlers above may
    // have destroyed it.
    if (Input::GetMouseButtonUp(0)) ProcessRelease(d.pointerCurrentRaycast.gameObject.Get());
    if (d.IsScrolling())
        ExecuteEvents::ExecuteHierarchy(d.pointerCurrentRaycast.gameObject.Get(), d, &IScrollHandler::OnScroll);
    ProcessNavigation();
}

// Null means the pointer is over nothing: everything in hovered gets an exit. Otherwise only the
// parts of the two chains below their common ancestor are told. Moving from a button to its
// sibling under one panel exits the button and enters the sibling, and the panel hears nothing.
// Both lists run from the innermost object upwards.
void EventSystem::HandleExitAndEnter(GameObject* newEnter) {
    PointerEventData& d = mPointer;
    GameObject* old = d.pointerEnter.Get();
    if (!newEnter || !old) {
        // Iterates a copy, because an exit handler can lead to changes in hovered.
        auto hovered = d.hovered;
        for (auto& h : hovered) ExecuteEvents::Execute(h.Get(), d, &IPointerExitHandler::OnPointerExit);
        d.hovered.clear();
        if (!newEnter) {
            d.pointerEnter.Reset();
            return;
        }
        old = nullptr;
    }
    if (old == newEnter) return;
    GameObject* common = FindCommonRoot(old, newEnter);
    if (old) {
        // Collect first: a handler may change the hierarchy.
        std::vector<Ref<GameObject>> leaving;
        for (GameObject* t = old; t && t != common; t = ParentObject(t)) leaving.emplace_back(t);
        for (auto& t : leaving) {
            ExecuteEvents::Execute(t.Get(), d, &IPointerExitHandler::OnPointerExit);
            d.hovered.erase(std::remove(d.hovered.begin(), d.hovered.end(), t), d.hovered.end());
        }
    }
    d.pointerEnter = Ref<GameObject>(newEnter);
    std::vector<Ref<GameObject>> entering;
    for (GameObject* t = newEnter; t && t != common; t = ParentObject(t)) entering.emplace_back(t);
    for (auto& t : entering) {
        ExecuteEvents::Execute(t.Get(), d, &IPointerEnterHandler::OnPointerEnter);
        d.hovered.push_back(t);
    }
}

void EventSystem::ProcessPress(GameObject* over) {
    PointerEventData& d = mPointer;
    // The select and deselect handlers below run before pointer down and may destroy the hit
    // object, so later steps go through this reference.
    Ref<GameObject> overRef(over);
    d.eligibleForClick = true;
    d.delta = Vector2{};
    d.dragging = false;
    d.useDragThreshold = true;
    d.pressPosition = d.position;
    d.pointerPressRaycast = d.pointerCurrentRaycast;

    GameObject* selectable = ExecuteEvents::GetEventHandler<ISelectHandler>(over);
    // With no select handler at or above the hit, selectable is null and the press clears the
    // selection.
    if (selectable != mSelected.Get()) SetSelectedGameObject(selectable);
    d.selectedObject = mSelected;

    GameObject* pressed = ExecuteEvents::ExecuteHierarchy(overRef.Get(), d, &IPointerDownHandler::OnPointerDown);
    // Nothing took pointer down, so the nearest click handler becomes the pressed object;
    // otherwise an object that only handles clicks could never match on release.
    if (!pressed) pressed = ExecuteEvents::GetEventHandler<IPointerClickHandler>(overRef.Get());

    float now = Time::unscaledTime();
    // lastPress was stored when the previous press ended. Two quick presses on one object give a
    // count of 2, while another object or a longer pause gives 1.
    if (pressed && pressed == d.lastPress.Get() && now - d.clickTime < kDoubleClickTime)
        ++d.clickCount;
    else
        d.clickCount = 1;
    d.clickTime = now;

    SetPointerPress(pressed);
    d.rawPointerPress = overRef;
    d.pointerDrag = Ref<GameObject>(ExecuteEvents::GetEventHandler<IDragHandler>(overRef.Get()));
    if (d.pointerDrag.Alive())
        ExecuteEvents::Execute(d.pointerDrag.Get(), d, &IInitializePotentialDragHandler::OnInitializePotentialDrag);
}

// Does nothing until ProcessPress has found a drag handler. A drag whose handler is also the
// pressed object leaves the click eligible, so releasing over it can still click.
void EventSystem::ProcessDrag() {
    PointerEventData& d = mPointer;
    if (!d.pointerDrag.Alive() || !d.IsPointerMoving()) return;
    if (!d.dragging) {
        float t = static_cast<float>(std::max(0, pixelDragThreshold));
        // Compares squares to avoid a root. With a threshold of 10, a move of (6, 8) gives 100 and
        // starts the drag, while (6, 7) gives 85 and waits.
        if (d.useDragThreshold && (d.position - d.pressPosition).SqrMagnitude() < t * t) return;
        Vector2 now = d.position;
        // Begin drag sees the press position and no movement. The first drag event then carries
        // the whole way from the press, so the deltas add up to the full distance although the
        // threshold held back the start.
        d.position = d.pressPosition;
        d.delta = Vector2{};
        ExecuteEvents::Execute(d.pointerDrag.Get(), d, &IBeginDragHandler::OnBeginDrag);
        d.position = now;
        d.delta = now - d.pressPosition;
        d.dragging = true;
    }
    // The begin handler may have destroyed the object being dragged.
    if (!d.pointerDrag.Alive()) return;
    if (d.pointerPress.Get() != d.pointerDrag.Get()) {
        ExecuteEvents::Execute(d.pointerPress.Get(), d, &IPointerUpHandler::OnPointerUp);
        d.eligibleForClick = false;
        SetPointerPress(nullptr);
        d.rawPointerPress.Reset();
    }
    ExecuteEvents::Execute(d.pointerDrag.Get(), d, &IDragHandler::OnDrag);
}

// Pointer up comes before click, and drop before end drag, so a drop target acts while dragging is
// still true and pointerDrag still set. The press is cleared before end drag is sent.
void EventSystem::ProcessRelease(GameObject* over) {
    PointerEventData& d = mPointer;
    Ref<GameObject> overRef(over);
    ExecuteEvents::Execute(d.pointerPress.Get(), d, &IPointerUpHandler::OnPointerUp);
    GameObject* clickHandler = ExecuteEvents::GetEventHandler<IPointerClickHandler>(overRef.Get());
    GameObject* press = d.pointerPress.Get();
    if (press && press == clickHandler && d.eligibleForClick)
        ExecuteEvents::Execute(press, d, &IPointerClickHandler::OnPointerClick);
    bool dragged = d.pointerDrag.Alive() && d.dragging;
    if (dragged) ExecuteEvents::ExecuteHierarchy(overRef.Get(), d, &IDropHandler::OnDrop);
    d.eligibleForClick = false;
    SetPointerPress(nullptr);
    d.rawPointerPress.Reset();
    if (dragged) ExecuteEvents::Execute(d.pointerDrag.Get(), d, &IEndDragHandler::OnEndDrag);
    d.dragging = false;
    d.pointerDrag.Reset();
}

// Each key is checked on its own and mSelected is read afresh for every event. If a move handler
// changes the selection, a second arrow key or Return in the same frame goes to the newly selected
// object.
void EventSystem::ProcessNavigation() {
    if (!sendNavigationEvents) return;
    GameObject* sel = mSelected.Get();
    if (!sel) return;
    BaseEventData e(this);
    e.selectedObject = mSelected;
    ExecuteEvents::Execute(sel, e, &IUpdateSelectedHandler::OnUpdateSelected);
    struct Key {
        KeyCode key;
        MoveDirection dir;
        Vector2 v;
    };
    static const Key kKeys[] = {{KeyCode::Left, MoveDirection::Left, {-1, 0}},
                                {KeyCode::Right, MoveDirection::Right, {1, 0}},
                                {KeyCode::Up, MoveDirection::Up, {0, 1}},
                                {KeyCode::Down, MoveDirection::Down, {0, -1}}};
    for (const Key& k : kKeys) {
        if (!Input::GetKeyDown(k.key) || !mSelected.Alive()) continue;
        AxisEventData a(this);
        a.selectedObject = mSelected;
        a.moveDir = k.dir;
        a.moveVector = k.v;
        ExecuteEvents::Execute(mSelected.Get(), a, &IMoveHandler::OnMove);
    }
    if (Input::GetKeyDown(KeyCode::Return) && mSelected.Alive()) {
        BaseEventData s(this);
        s.selectedObject = mSelected;
        ExecuteEvents::Execute(mSelected.Get(), s, &ISubmitHandler::OnSubmit);
    }
    if (Input::GetKeyDown(KeyCode::Escape) && mSelected.Alive()) {
        BaseEventData c(this);
        c.selectedObject = mSelected;
        ExecuteEvents::Execute(mSelected.Get(), c, &ICancelHandler::OnCancel);
    }
}

void EventSystem::Deserialize(const nlohmann::json& fields, LoadContext& ctx) {
    ReadField(fields, "pixelDragThreshold", pixelDragThreshold, &ctx);
    ReadField(fields, "sendNavigationEvents", sendNavigationEvents, &ctx);
    ctx.ReadRef(fields, "firstSelected", mFirstSelected);
}

MR_REGISTER_COMPONENT(EventSystem)

}  // namespace eng
