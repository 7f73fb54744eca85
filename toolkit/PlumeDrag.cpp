// PlumeDrag: pointer records turned into rectangle moves and callbacks.
#include "toolkit/PlumeDrag.h"

#include "platform/core/Log.h"
#include "platform/core/Serialization.h"
#include "platform/ui/RectTransformUtility.h"

using namespace eng;

// Subscribes to the pointer events of the PlumeEvent beside it and turns them into moves of its
// own rectangle plus callbacks. A press stores the screen position that a later click is compared
// with; the start of a drag stores a parent-space point, and each drag step moves the element by
// the distance from that point and then replaces it. OnDestroy takes the subscriptions back.
void PlumeDrag::Start() {
    GameObject* canvasGo = GameObject::Find("Canvas");
    TheCanvas = Ref<Canvas>(canvasGo ? canvasGo->GetComponent<Canvas>() : nullptr);
    RectSelf = Ref<RectTransform>(RectTransform::Of(gameObject()));
    UIDrag = Ref<PlumeEvent>(GetComponent<PlumeEvent>());
    if (!UIDrag.Alive()) {
        Log::Error("PlumeDrag: \"" + GetName() + "\" has no PlumeEvent; it will not drag");
        return;
    }
    PlumeEvent* ev = UIDrag.Get();
    mSubBegin = ev->onBeginDrag.Add([this](PointerEventData& t) { BeginDragUI(t); });
    mSubDrag = ev->onDrag.Add([this](PointerEventData& t) { DragUI(t); });
    mSubUp = ev->onPointerUp.Add([this](PointerEventData& t) { EndDragUI(t); });
    mSubDown = ev->onPointerDown.Add([this](PointerEventData& t) { PointerDown(t); });
    mSubClick = ev->onPointerClick.Add([this](PointerEventData& t) { PointerClick(t); });
}

void PlumeDrag::OnDestroy() { Unsubscribe(); }

// The handlers capture this, so they must be removed before the component goes away. Zeroing the
// ids afterwards marks them as no longer held.
void PlumeDrag::Unsubscribe() {
    if (PlumeEvent* ev = UIDrag.Get()) {
        ev->onBeginDrag.Remove(mSubBegin);
        ev->onDrag.Remove(mSubDrag);
        ev->onPointerUp.Remove(mSubUp);
        ev->onPointerDown.Remove(mSubDown);
        ev->onPointerClick.Remove(mSubClick);
    }
    mSubBegin = mSubDrag = mSubUp = mSubDown = mSubClick = 0;
}

Vector2 PlumeDrag::PositionConvert(Transform* tran, Vector2 pos) const {
    Vector2 local;
    if (!tran) return local;
    auto* parentRect = RectTransform::Of(tran->parent());
    if (!parentRect) return local;
    IUICamera* cam = TheCanvas.Alive() ? TheCanvas->EventCamera() : nullptr;
    Vector2 out;
    // The conversion writes to a separate variable so that a failed call cannot leak a partial
    // result.
    if (RectTransformUtility::ScreenPointToLocalPointInRectangle(parentRect, pos, cam, out)) local = out;
    return local;
}

void PlumeDrag::PointerDown(PointerEventData& t) {
    DownPos = t.position;
    if (!Event_PointerDown.Empty()) Event_PointerDown.Invoke(RectSelf.Get(), PositionConvert(transform(), t.position));
}

void PlumeDrag::PointerClick(PointerEventData& t) {
    // A release away from the press position is not reported as a click.
    if (t.position == DownPos) Event_Click.Invoke(RectSelf.Get());
}

void PlumeDrag::BeginDragUI(PointerEventData& t) {
    StartPos = PositionConvert(transform(), t.position);
    Event_BeginDraging.Invoke(RectSelf.Get(), StartPos);
}

void PlumeDrag::DragUI(PointerEventData& t) {
    Vector2 p = PositionConvert(transform(), t.position);
    // With StartPos (10, 0) and p (14, 3) the element moves by (4, 3). Measuring in the parent's
    // space keeps the element's own motion out of the difference.
    if (RectTransform* rt = RectSelf.Get()) rt->SetAnchoredPosition(rt->anchoredPosition() + (p - StartPos));
    StartPos = p;
    Event_Draging.Invoke(RectSelf.Get(), p);
}

// Start ties this to pointer-up, not to end-drag, so Event_DragEnd also follows a press that never
// became a drag.
void PlumeDrag::EndDragUI(PointerEventData& t) {
    Event_DragEnd.Invoke(RectSelf.Get(), PositionConvert(transform(), t.position));
}

MR_REGISTER_COMPONENT(PlumeDrag)
