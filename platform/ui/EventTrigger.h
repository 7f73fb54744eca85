// A component that takes every UI event and runs the callbacks configured for each kind.
#pragma once

#include <deque>

#include "platform/core/Event.h"
#include "platform/ui/EventHandlers.h"
#include "platform/ui/UIMessageCall.h"

namespace eng {

enum class EventTriggerType {
    PointerEnter = 0,
    PointerExit,
    PointerDown,
    PointerUp,
    PointerClick,
    Drag,
    Drop,
    Scroll,
    UpdateSelected,
    Select,
    Deselect,
    Move,
    InitializePotentialDrag,
    BeginDrag,
    EndDrag,
    Submit,
    Cancel
};
/// "PointerClick" etc.; nullptr-safe lookup of a name (false when unknown).
const char* EventTriggerTypeName(EventTriggerType t);
bool EventTriggerTypeFromName(const std::string& name, EventTriggerType& out);

/// Implements every handler interface, so it takes (and stops the bubbling of) every UI event at its
/// object. Each entry runs its code callbacks and then its configured messages. Subclasses override the
/// handler methods and call the base first, so configured triggers keep working.
class EventTrigger : public Component,
                     public IPointerEnterHandler,
                     public IPointerExitHandler,
                     public IPointerDownHandler,
                     public IPointerUpHandler,
                     public IPointerClickHandler,
                     public IInitializePotentialDragHandler,
                     public IBeginDragHandler,
                     public IDragHandler,
                     public IEndDragHandler,
                     public IDropHandler,
                     public IScrollHandler,
                     public IUpdateSelectedHandler,
                     public ISelectHandler,
                     public IDeselectHandler,
                     public IMoveHandler,
                     public ISubmitHandler,
                     public ICancelHandler {
public:
    const char* TypeName() const override { return "EventTrigger"; }

    struct Entry {
        EventTriggerType eventID = EventTriggerType::PointerClick;
        Event<BaseEventData&> callback;
        std::deque<UIMessageCall> calls;
    };
    /// Entries in configuration order (a deque: references to entries stay valid as entries are added).
    std::deque<Entry> triggers;
    /// Appends an entry for `type` and returns it.
    Entry& AddTrigger(EventTriggerType type);

    void OnPointerEnter(PointerEventData& e) override { Run(EventTriggerType::PointerEnter, e); }
    void OnPointerExit(PointerEventData& e) override { Run(EventTriggerType::PointerExit, e); }
    void OnPointerDown(PointerEventData& e) override { Run(EventTriggerType::PointerDown, e); }
    void OnPointerUp(PointerEventData& e) override { Run(EventTriggerType::PointerUp, e); }
    void OnPointerClick(PointerEventData& e) override { Run(EventTriggerType::PointerClick, e); }
    void OnInitializePotentialDrag(PointerEventData& e) override { Run(EventTriggerType::InitializePotentialDrag, e); }
    void OnBeginDrag(PointerEventData& e) override { Run(EventTriggerType::BeginDrag, e); }
    void OnDrag(PointerEventData& e) override { Run(EventTriggerType::Drag, e); }
    void OnEndDrag(PointerEventData& e) override { Run(EventTriggerType::EndDrag, e); }
    void OnDrop(PointerEventData& e) override { Run(EventTriggerType::Drop, e); }
    void OnScroll(PointerEventData& e) override { Run(EventTriggerType::Scroll, e); }
    void OnUpdateSelected(BaseEventData& e) override { Run(EventTriggerType::UpdateSelected, e); }
    void OnSelect(BaseEventData& e) override { Run(EventTriggerType::Select, e); }
    void OnDeselect(BaseEventData& e) override { Run(EventTriggerType::Deselect, e); }
    void OnMove(AxisEventData& e) override { Run(EventTriggerType::Move, e); }
    void OnSubmit(BaseEventData& e) override { Run(EventTriggerType::Submit, e); }
    void OnCancel(BaseEventData& e) override { Run(EventTriggerType::Cancel, e); }

    /// Fields: "triggers": [{"eventID": "PointerClick", "calls": [{"target": ref, "message": m, "arg": a}]}].
    void Deserialize(const nlohmann::json& fields, LoadContext& ctx) override;

private:
    void Run(EventTriggerType type, BaseEventData& e);
};

}  // namespace eng
