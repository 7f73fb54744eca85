// A draggable UI element: moves its rectangle with the pointer and reports press, drag and click.
#pragma once

#include "platform/core/Event.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventData.h"
#include "platform/ui/RectTransform.h"
#include "toolkit/PlumeEvent.h"

/// Needs a PlumeEvent on the same object (without one it logs an error and stays inert) and converts
/// pointer positions with the camera of the canvas of the scene object named "Canvas". Callback points
/// are in the local space of the parent's rectangle, the space of the anchored position, so a drag of
/// d canvas units moves the element by d whatever its anchors.
class PlumeDrag : public eng::Component {
public:
    const char* TypeName() const override { return "PlumeDrag"; }

    eng::Ref<eng::Canvas> TheCanvas;
    eng::Ref<eng::RectTransform> RectSelf;
    eng::Ref<PlumeEvent> UIDrag;
    /// (the element's rectangle, the pointer in the parent's local coordinates)
    eng::Event<eng::RectTransform*, eng::Vector2> Event_PointerDown;
    eng::Event<eng::RectTransform*, eng::Vector2> Event_BeginDraging;
    eng::Event<eng::RectTransform*, eng::Vector2> Event_Draging;
    eng::Event<eng::RectTransform*, eng::Vector2> Event_DragEnd;
    eng::Event<eng::RectTransform*> Event_Click;
    /// Screen position of the last press.
    eng::Vector2 DownPos;
    /// Pointer position (parent's local coordinates) at the previous drag step.
    eng::Vector2 StartPos;

    /// `pos` (screen) in the local coordinates of the rectangle of `tran`'s parent, through TheCanvas's
    /// camera; (0, 0) when that fails.
    eng::Vector2 PositionConvert(eng::Transform* tran, eng::Vector2 pos) const;

    void PointerDown(eng::PointerEventData& t);
    void PointerClick(eng::PointerEventData& t);
    void BeginDragUI(eng::PointerEventData& t);
    void DragUI(eng::PointerEventData& t);
    void EndDragUI(eng::PointerEventData& t);

    void Start() override;
    void OnDestroy() override;

private:
    void Unsubscribe();
    eng::Event<eng::PointerEventData&>::Id mSubBegin = 0, mSubDrag = 0, mSubUp = 0, mSubDown = 0, mSubClick = 0;
};
