// An event relay: turns the UI event system's callbacks on its object into subscribable events.
#pragma once

#include "platform/core/Event.h"
#include "platform/ui/EventTrigger.h"

/// Extends the event-trigger component, so triggers configured on the object keep working: each
/// callback first runs the trigger's own handling, then raises the matching event with the record.
/// Like any event trigger it takes every UI event at its object (nothing bubbles past it).
class PlumeEvent : public eng::EventTrigger {
public:
    const char* TypeName() const override { return "PlumeEvent"; }

    /// A multicast one-argument delegate: `Add` returns an id for `Remove`; raising an empty one does nothing.
    template <typename T>
    using EventParam = eng::Event<T&>;

    EventParam<eng::PointerEventData> onBeginDrag;
    EventParam<eng::PointerEventData> onDrag;
    EventParam<eng::PointerEventData> onDrop;
    EventParam<eng::PointerEventData> onEndDrag;
    EventParam<eng::PointerEventData> onInitializePotentialDrag;
    EventParam<eng::PointerEventData> onPointerClick;
    EventParam<eng::PointerEventData> onPointerDown;
    EventParam<eng::PointerEventData> onPointerEnter;
    EventParam<eng::PointerEventData> onPointerExit;
    EventParam<eng::PointerEventData> onPointerUp;
    EventParam<eng::PointerEventData> onScroll;
    EventParam<eng::BaseEventData> onCancel;
    EventParam<eng::BaseEventData> onDeselect;
    EventParam<eng::BaseEventData> onSelect;
    EventParam<eng::BaseEventData> onSubmit;
    EventParam<eng::BaseEventData> onUpdateSelected;
    EventParam<eng::AxisEventData> onMove;

    void OnBeginDrag(eng::PointerEventData& e) override;
    void OnDrag(eng::PointerEventData& e) override;
    void OnDrop(eng::PointerEventData& e) override;
    void OnEndDrag(eng::PointerEventData& e) override;
    void OnInitializePotentialDrag(eng::PointerEventData& e) override;
    void OnPointerClick(eng::PointerEventData& e) override;
    void OnPointerDown(eng::PointerEventData& e) override;
    void OnPointerEnter(eng::PointerEventData& e) override;
    void OnPointerExit(eng::PointerEventData& e) override;
    void OnPointerUp(eng::PointerEventData& e) override;
    void OnScroll(eng::PointerEventData& e) override;
    void OnCancel(eng::BaseEventData& e) override;
    void OnDeselect(eng::BaseEventData& e) override;
    void OnSelect(eng::BaseEventData& e) override;
    void OnSubmit(eng::BaseEventData& e) override;
    void OnUpdateSelected(eng::BaseEventData& e) override;
    void OnMove(eng::AxisEventData& e) override;
};
