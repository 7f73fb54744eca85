// PlumeEvent: every UI callback runs the trigger's own handling, then raises its event.
#include <gtest/gtest.h>

#include <functional>

#include "platform/ui/UITestSupport.h"
#include "toolkit/PlumeEvent.h"

namespace {

using namespace eng;
using uitest::UITest;

class PlumeEventTest : public UITest {};

// One row of the callback table. The std::function members hide the event argument's type, so
// pointer, axis and plain callbacks all fit in one vector and can go through the same test steps.
struct Callback {
    EventTriggerType type;
    // Subscribes a recorder to the matching event and returns a remover.
    std::function<std::function<void()>(PlumeEvent&, std::vector<std::string>&)> subscribe;
    std::function<void(PlumeEvent&)> raise;
};

// Builds the subscribe step for one event member. T is deduced from the member pointer, so the
// caller names just the event. The recorder ignores the event data and logs a fixed word, which is
// enough to check order. It holds the log by reference, so the log must outlive the subscription.
template <typename T>
std::function<std::function<void()>(PlumeEvent&, std::vector<std::string>&)> Sub(
    PlumeEvent::EventParam<T> PlumeEvent::*ev) {
    return [ev](PlumeEvent& p, std::vector<std::string>& log) {
        // Add returns the id that Remove needs later. The remover keeps it by value, because this
        // local is gone by the time the remover runs.
        auto id = (p.*ev).Add([&log](T&) { log.push_back("event"); });
        // The remover refers to the component rather than owning it, so it has to run while p
        // still exists.
        return std::function<void()>([&p, ev, id] { (p.*ev).Remove(id); });
    };
}

std::vector<Callback> AllCallbacks() {
    using P = PlumeEvent;
    // Wraps a callback that takes PointerEventData. Each raise makes a fresh record, so nothing a
    // handler writes into it carries over to the next raise.
    auto ptr = [](void (P::*fn)(PointerEventData&)) {
        return std::function<void(P&)>([fn](P& p) {
            PointerEventData e;
            (p.*fn)(e);
        });
    };
    // Same wrapper for the callbacks that take plain BaseEventData. It is separate because the
    // member function pointer types differ.
    auto base = [](void (P::*fn)(BaseEventData&)) {
        return std::function<void(P&)>([fn](P& p) {
            BaseEventData e;
            (p.*fn)(e);
        });
    };
    // Each row must pair the enum value, the event and the callback of the same kind. A mismatched
    // row would leave out "event" or "trigger" in the log below. Move is written out by hand
    // because it is the only row whose callback takes AxisEventData.
    return {
        {EventTriggerType::BeginDrag, Sub(&P::onBeginDrag), ptr(&P::OnBeginDrag)},
        {EventTriggerType::Drag, Sub(&P::onDrag), ptr(&P::OnDrag)},
        {EventTriggerType::Drop, Sub(&P::onDrop), ptr(&P::OnDrop)},
        {EventTriggerType::EndDrag, Sub(&P::onEndDrag), ptr(&P::OnEndDrag)},
        {EventTriggerType::InitializePotentialDrag, Sub(&P::onInitializePotentialDrag),
         ptr(&P::OnInitializePotentialDrag)},
        {EventTriggerType::PointerClick, Sub(&P::onPointerClick), ptr(&P::OnPointerClick)},
        {EventTriggerType::PointerDown, Sub(&P::onPointerDown), ptr(&P::OnPointerDown)},
        {EventTriggerType::PointerEnter, Sub(&P::onPointerEnter), ptr(&P::OnPointerEnter)},
        {EventTriggerType::PointerExit, Sub(&P::onPointerExit), ptr(&P::OnPointerExit)},
        {EventTriggerType::PointerUp, Sub(&P::onPointerUp), ptr(&P::OnPointerUp)},
        {EventTriggerType::Scroll, Sub(&P::onScroll), ptr(&P::OnScroll)},
        {EventTriggerType::Cancel, Sub(&P::onCancel), base(&P::OnCancel)},
        {EventTriggerType::Deselect, Sub(&P::onDeselect), base(&P::OnDeselect)},
        {EventTriggerType::Select, Sub(&P::onSelect), base(&P::OnSelect)},
        {EventTriggerType::Submit, Sub(&P::onSubmit), base(&P::OnSubmit)},
        {EventTriggerType::UpdateSelected, Sub(&P::onUpdateSelected), base(&P::OnUpdateSelected)},
        {EventTriggerType::Move, Sub(&P::onMove),
         [](P& p) {
             AxisEventData e;
             p.OnMove(e);
         }},
    };
}

TEST_F(PlumeEventTest, EachCallbackRunsTheTriggerThenItsEvent) {
    auto callbacks = AllCallbacks();
    // 11 pointer rows, 5 base rows and Move make 17. The check catches a row lost from the table,
    // which the loop alone would pass over silently.
    ASSERT_EQ(callbacks.size(), 17u);
    for (const auto& c : callbacks) {
        // Names the callback in each failure message, since all rows share the same expectation
        // line.
        SCOPED_TRACE(EventTriggerTypeName(c.type));
        // A new object for each row keeps triggers added for earlier rows from logging here.
        auto* p = GameObject::Create("Relay")->AddComponent<PlumeEvent>();
        std::vector<std::string> log;
        // The trigger's handler takes BaseEventData whatever the callback's own argument type is,
        // so one lambda serves all rows.
        p->AddTrigger(c.type).callback += [&log](BaseEventData&) { log.push_back("trigger"); };
        c.raise(*p);  // no subscriber yet: only the trigger runs
        auto remove = c.subscribe(*p, log);
        c.raise(*p);
        remove();
        c.raise(*p);
        // The first raise gives "trigger", the second "trigger" then "event", and the third, after
        // removal, "trigger" again. The second pair proves the order; the last entry proves that
        // removing the subscriber leaves the trigger in place.
        EXPECT_EQ(log, (std::vector<std::string>{"trigger", "trigger", "event", "trigger"}));
    }
}

TEST_F(PlumeEventTest, EventSystemCallbacksReachSubscribersWithTheRecord) {
    Canvas* canvas = MakeCanvas("Canvas");
    Image* pad = MakeImage("Pad", canvas->transform(), {0, 0}, {200, 200});
    MakeImage("Label", pad->transform(), {0, 0}, {50, 50});  // a hit on the label bubbles to the relay
    auto* relay = pad->gameObject()->AddComponent<PlumeEvent>();
    std::vector<std::string> got;
    relay->onPointerDown += [&](PointerEventData& e) {
        got.push_back("down");
        // The raycast result still names the label that was hit, although the handler runs on its
        // parent. The record is passed on as it is, not rewritten for the receiver.
        EXPECT_EQ(e.pointerCurrentRaycast.gameObject.Get()->GetName(), "Label");
    };
    relay->onPointerUp += [&](PointerEventData& e) {
        got.push_back("up");
        // The press belongs to the object that handled it, the pad, and not to the label under the
        // pointer.
        EXPECT_EQ(e.pointerPress.Get(), pad->gameObject());
    };
    relay->onPointerClick += [&](PointerEventData& e) {
        got.push_back("click");
        EXPECT_EQ(e.position, At({0, 0}));
    };
    relay->onPointerEnter += [&](PointerEventData&) { got.push_back("enter"); };
    Click(At({0, 0}));
    // The pointer has to arrive before it can press, so "enter" comes first, and "click" follows
    // "up" because a click is only complete on release.
    EXPECT_EQ(got, (std::vector<std::string>{"enter", "down", "up", "click"}));
}

TEST_F(PlumeEventTest, ReadsConfiguredTriggersFromTheSceneFile) {
    // The trigger is described purely as data: the event's name, a target found by reference and a
    // message to send. No code subscribes to it, so the first counter below can only move if the
    // component read this list.
    SceneManager::RegisterSceneJson("Relay", nlohmann::json::parse(R"({"objects": [
      {"name": "Canvas", "transform": {"type": "RectTransform"}, "components": [{"type": "Canvas"}], "children": [
        {"name": "Pad", "transform": {"type": "RectTransform"},
         "components": [{"type": "Image"}, {"type": "PlumeEvent", "triggers": [
           {"eventID": "PointerClick", "calls": [{"target": {"ref": "Canvas"}, "message": "Clicked"}]}]}]}]},
      {"name": "EventSystem", "components": [{"type": "EventSystem"}]}]})"));
    SceneManager::LoadScene("Relay");
    Frames(1);
    GameObject* canvasGo = GameObject::Find("Canvas");
    ASSERT_NE(canvasGo, nullptr);
    int configured = 0, subscribed = 0;
    // The scene gives just the target and the message name, so the receiver must be registered
    // before the click for the call to be counted.
    canvasGo->GetComponent<Canvas>()->RegisterMessage("Clicked", [&](const std::string&) { ++configured; });
    auto* relay = canvasGo->transform()->Find("Pad")->gameObject()->GetComponent<PlumeEvent>();
    ASSERT_NE(relay, nullptr);
    relay->onPointerClick += [&](PointerEventData&) { ++subscribed; };
    Click(At({0, 0}));
    // One click must reach both routes exactly once: the call configured in the scene and the
    // subscriber added in code.
    EXPECT_EQ(configured, 1);
    EXPECT_EQ(subscribed, 1);
}

}  // namespace
