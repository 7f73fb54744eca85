// PlumeEvent: the trigger's handling first, then the event.
#include "toolkit/PlumeEvent.h"

#include "platform/core/Serialization.h"

using namespace eng;

// Relays each UI callback in two steps: the base trigger handles the record, then the matching
// event passes the same record by reference to its subscribers, who therefore see changes the
// trigger made to it. The base call is qualified with the class name; without that it would call
// the override itself and recurse endlessly. Keep this order in any callback added here.
void PlumeEvent::OnBeginDrag(PointerEventData& e) {
    EventTrigger::OnBeginDrag(e);
    onBeginDrag.Invoke(e);
}
void PlumeEvent::OnDrag(PointerEventData& e) {
    EventTrigger::OnDrag(e);
    onDrag.Invoke(e);
}
void PlumeEvent::OnDrop(PointerEventData& e) {
    EventTrigger::OnDrop(e);
    onDrop.Invoke(e);
}
void PlumeEvent::OnEndDrag(PointerEventData& e) {
    EventTrigger::OnEndDrag(e);
    onEndDrag.Invoke(e);
}
void PlumeEvent::OnInitializePotentialDrag(PointerEventData& e) {
    EventTrigger::OnInitializePotentialDrag(e);
    onInitializePotentialDrag.Invoke(e);
}
void PlumeEvent::OnPointerClick(PointerEventData& e) {
    EventTrigger::OnPointerClick(e);
    onPointerClick.Invoke(e);
}
void PlumeEvent::OnPointerDown(PointerEventData& e) {
    EventTrigger::OnPointerDown(e);
    onPointerDown.Invoke(e);
}
void PlumeEvent::OnPointerEnter(PointerEventData& e) {
    EventTrigger::OnPointerEnter(e);
    onPointerEnter.Invoke(e);
}
void PlumeEvent::OnPointerExit(PointerEventData& e) {
    EventTrigger::OnPointerExit(e);
    onPointerExit.Invoke(e);
}
void PlumeEvent::OnPointerUp(PointerEventData& e) {
    EventTrigger::OnPointerUp(e);
    onPointerUp.Invoke(e);
}
void PlumeEvent::OnScroll(PointerEventData& e) {
    EventTrigger::OnScroll(e);
    onScroll.Invoke(e);
}
// From here to OnUpdateSelected the record is the plain base type, so subscribers get no pointer
// position through its static type.
void PlumeEvent::OnCancel(BaseEventData& e) {
    EventTrigger::OnCancel(e);
    onCancel.Invoke(e);
}
void PlumeEvent::OnDeselect(BaseEventData& e) {
    EventTrigger::OnDeselect(e);
    onDeselect.Invoke(e);
}
void PlumeEvent::OnSelect(BaseEventData& e) {
    EventTrigger::OnSelect(e);
    onSelect.Invoke(e);
}
void PlumeEvent::OnSubmit(BaseEventData& e) {
    EventTrigger::OnSubmit(e);
    onSubmit.Invoke(e);
}
void PlumeEvent::OnUpdateSelected(BaseEventData& e) {
    EventTrigger::OnUpdateSelected(e);
    onUpdateSelected.Invoke(e);
}
// Movement arrives with its own axis record, so its subscribers need a different signature from
// the pointer ones.
void PlumeEvent::OnMove(AxisEventData& e) {
    EventTrigger::OnMove(e);
    onMove.Invoke(e);
}

MR_REGISTER_COMPONENT(PlumeEvent)
