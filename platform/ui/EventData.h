// The records the UI event system hands to handlers: base, pointer and navigation events, ray hits.
#pragma once

#include <vector>

#include "platform/core/GameObject.h"
#include "platform/core/Math.h"

namespace eng {

class EventSystem;
class Graphic;
class Canvas;
class IUICamera;

/// One UI element under a screen point.
struct RaycastResult {
    Ref<GameObject> gameObject;
    Graphic* graphic = nullptr;  ///< valid during the frame it was found in
    Canvas* canvas = nullptr;  ///< the sorting canvas it was found in
    IUICamera* eventCamera = nullptr;
    float distance = 0.0f;  ///< along the camera ray (0 for overlays)
    int sortingOrder = 0;
    int index = 0;  ///< 0 for the front-most hit
    Vector2 screenPosition;
    Vector3 worldPosition;
    bool isValid() const { return gameObject.Alive(); }
    void Clear() { *this = RaycastResult{}; }
};

/// Every record's base: the event system and whether a handler used the event.
class BaseEventData {
public:
    explicit BaseEventData(EventSystem* es = nullptr) : eventSystem(es) {}
    virtual ~BaseEventData() = default;
    EventSystem* eventSystem = nullptr;
    bool used = false;
    void Use() { used = true; }
    void Reset() { used = false; }
    /// The event system's selected object at the time of the event.
    Ref<GameObject> selectedObject;
};

enum class PointerButton { Left = 0, Right = 1, Middle = 2 };

/// The pointer's state as the event system tracks it. Positions are screen pixels from the bottom-left.
/// Object fields are weak references: test them before use (`if (e.pointerPress)`).
class PointerEventData : public BaseEventData {
public:
    using BaseEventData::BaseEventData;

    int pointerId = -1;
    PointerButton button = PointerButton::Left;
    /// Where the pointer is now. In the begin-drag event it is the press position (a drag starts where
    /// the pointer went down), so that drag deltas add up to the whole movement.
    Vector2 position;
    /// Movement since the previous event of this kind (the first drag event: since the press).
    Vector2 delta;
    Vector2 pressPosition;
    Vector2 scrollDelta;
    float clickTime = 0.0f;  ///< unscaled time of the last press
    int clickCount = 0;  ///< presses on the same object in quick succession
    bool eligibleForClick = false;
    bool dragging = false;
    bool useDragThreshold = true;

    /// The front-most UI object under the pointer (the raw hit, not a handler).
    Ref<GameObject> pointerEnter;
    /// The object that received the press (its pointer-down handler, or its click handler when nothing
    /// handles pointer down).
    Ref<GameObject> pointerPress;
    /// The object hit when the press happened.
    Ref<GameObject> rawPointerPress;
    Ref<GameObject> lastPress;
    /// The object that handles this press's drag.
    Ref<GameObject> pointerDrag;
    RaycastResult pointerCurrentRaycast;
    RaycastResult pointerPressRaycast;
    /// Objects that received pointer-enter and no pointer-exit yet (the hit object and its ancestors).
    std::vector<Ref<GameObject>> hovered;

    bool IsPointerMoving() const { return delta.SqrMagnitude() > 0.0f; }
    bool IsScrolling() const { return scrollDelta.SqrMagnitude() > 0.0f; }
    IUICamera* enterEventCamera() const { return pointerCurrentRaycast.eventCamera; }
    IUICamera* pressEventCamera() const { return pointerPressRaycast.eventCamera; }
};

enum class MoveDirection { Left = 0, Up = 1, Right = 2, Down = 3, None = 4 };

/// A navigation step (arrow keys) for the selected object.
class AxisEventData : public BaseEventData {
public:
    using BaseEventData::BaseEventData;
    Vector2 moveVector;
    MoveDirection moveDir = MoveDirection::None;
};

}  // namespace eng
