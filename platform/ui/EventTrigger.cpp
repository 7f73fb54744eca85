// Configured per-event callbacks of EventTrigger.
#include "platform/ui/EventTrigger.h"

namespace eng {

namespace {
// Links trigger types to their configured names and runs the matching entries when an event
// arrives. Deserialize turns each name into a type and adds an entry, and the handler methods pass
// their type to Run, which walks the entries in order. The names are indexed by the enum's value,
// so both lists must keep the same order: Drag is 5 in each.
const char* const kNames[] = {"PointerEnter",
                              "PointerExit",
                              "PointerDown",
                              "PointerUp",
                              "PointerClick",
                              "Drag",
                              "Drop",
                              "Scroll",
                              "UpdateSelected",
                              "Select",
                              "Deselect",
                              "Move",
                              "InitializePotentialDrag",
                              "BeginDrag",
                              "EndDrag",
                              "Submit",
                              "Cancel"};
}  // namespace

// A value outside the table gives an empty string, not null.
const char* EventTriggerTypeName(EventTriggerType t) {
    int i = static_cast<int>(t);
    return i >= 0 && i < static_cast<int>(std::size(kNames)) ? kNames[i] : "";
}

bool EventTriggerTypeFromName(const std::string& name, EventTriggerType& out) {
    for (int i = 0; i < static_cast<int>(std::size(kNames)); ++i)
        if (name == kNames[i]) {
            out = static_cast<EventTriggerType>(i);
            return true;
        }
    return false;
}

EventTrigger::Entry& EventTrigger::AddTrigger(EventTriggerType type) {
    triggers.emplace_back();
    triggers.back().eventID = type;
    return triggers.back();
}

// The size is read again on each pass, so an entry of the same type added by a callback also runs
// for this event.
void EventTrigger::Run(EventTriggerType type, BaseEventData& e) {
    // Index loop: a callback may add entries (a deque keeps the ones already there in place).
    for (std::size_t i = 0; i < triggers.size(); ++i) {
        if (triggers[i].eventID != type) continue;
        triggers[i].callback.Invoke(e);
        if (i >= triggers.size()) break;
        // Copied so that a message that changes the entries or their calls does not disturb the
        // loop.
        auto calls = triggers[i].calls;
        for (auto& c : calls) c.Invoke();
    }
}

void EventTrigger::Deserialize(const nlohmann::json& fields, LoadContext& ctx) {
    if (!fields.contains("triggers") || fields["triggers"].is_null()) return;
    const auto& list = fields["triggers"];
    if (!list.is_array()) {
        ctx.Error("field \"triggers\" must be a list");
        return;
    }
    for (const auto& t : list) {
        EventTriggerType type;
        // The checks run left to right, so the key is read only from an object that has it as a
        // string. A bad entry is reported and skipped; the others still load.
        if (!t.is_object() || !t.contains("eventID") || !t["eventID"].is_string() ||
            !EventTriggerTypeFromName(t["eventID"].get<std::string>(), type)) {
            ctx.Error("a trigger needs an \"eventID\" such as \"PointerClick\"");
            continue;
        }
        Entry& e = AddTrigger(type);
        ReadMessageCalls(t, "calls", e.calls, ctx);
    }
}

MR_REGISTER_COMPONENT(EventTrigger)

}  // namespace eng
