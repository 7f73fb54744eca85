// The UI event system: routes the primary pointer and navigation keys to UI handlers each frame.
#pragma once

#include <vector>

#include "platform/core/GameObject.h"
#include "platform/ui/EventData.h"
#include "platform/ui/ExecuteEvents.h"

namespace eng {

/// A scene holds one (the first enabled one is `current()`; others stay idle). Each frame, in its
/// Update, the current one lays out the canvases, reads eng::Input and delivers, in this order:
///   1. pointer exit / enter over the hovered chain (the hit object and its ancestors, up to the part
///      shared with the previous chain);
///   2. on press: selection moves to the nearest select handler (or is cleared), pointer down bubbles
///      from the hit object, the object that takes it (or else the nearest click handler) becomes
///      `pointerPress`; the nearest drag handler becomes `pointerDrag` and gets initialize-potential-drag;
///   3. while held and moving: once the pointer is `pixelDragThreshold` pixels from the press, begin
///      drag (at the press position), then a drag event for every frame the pointer moved, all to
///      `pointerDrag`; when the drag starts on another object than the pressed one, the pressed one
///      gets pointer up and the click is cancelled;
///   4. on release: pointer up to `pointerPress`; click when the click handler under the pointer is
///      `pointerPress` (so down and up on the same object); drop (bubbling) and end drag after a drag;
///   5. scroll (bubbling) when the wheel moved;
///   6. update-selected, move (arrow keys), submit (Return) and cancel (Escape) to the selected object.
/// Hits come from RaycastAll: only graphics with raycastTarget, on active objects, whose canvas groups
/// block rays and are not fully transparent.
class EventSystem : public Component {
public:
    const char* TypeName() const override { return "EventSystem"; }

    /// The event system that processes input, or nullptr.
    static EventSystem* current();

    /// Every UI element under a screen point, front-most first (lays the canvases out first).
    static std::vector<RaycastResult> RaycastAll(Vector2 screenPosition);
    /// True when some UI element takes rays at the pointer's position (or at `screenPosition`).
    static bool IsPointerOverUI();
    static bool IsPointerOverUI(Vector2 screenPosition);
    static bool IsPointerOverGameObject() { return IsPointerOverUI(); }

    GameObject* currentSelectedGameObject() const { return mSelected.Get(); }
    /// Sends deselect to the old and select to the new object. Ignored (with an error) from inside a
    /// select or deselect handler.
    void SetSelectedGameObject(GameObject* go);
    bool alreadySelecting() const { return mSelecting; }

    /// Pixels the pointer must travel from the press before a drag begins.
    int pixelDragThreshold = 10;
    bool sendNavigationEvents = true;

    /// The tracked pointer state (after this frame's processing).
    const PointerEventData& pointerData() const { return mPointer; }

    /// One processing step (Update calls it on the current event system).
    void Process();

    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void Update() override;

    /// Fields: "pixelDragThreshold", "sendNavigationEvents", "firstSelected" (reference).
    void Deserialize(const nlohmann::json& fields, LoadContext& ctx) override;

private:
    static std::vector<RaycastResult> RaycastNoLayout(Vector2 screenPosition);
    void HandleExitAndEnter(GameObject* newEnter);
    void ProcessPress(GameObject* over);
    void ProcessDrag();
    void ProcessRelease(GameObject* over);
    void ProcessNavigation();
    void SetPointerPress(GameObject* go);

    PointerEventData mPointer{this};
    Ref<GameObject> mSelected;
    Ref<GameObject> mFirstSelected;
    Vector2 mLastPosition;
    bool mHasLastPosition = false;
    bool mSelecting = false;
};

}  // namespace eng
