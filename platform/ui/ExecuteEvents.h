// Delivery of one UI event to the handler components of an object, or of the nearest object above it.
#pragma once

#include <vector>

#include "platform/core/GameObject.h"
#include "platform/ui/EventHandlers.h"

namespace eng {

/// Handlers are the active and enabled components implementing the interface `H`. A handler may destroy
/// objects or add components while it runs: the component list is snapshotted and re-checked.
class ExecuteEvents {
public:
    /// Calls `fn` on every handler component of `target`; false when it has none.
    template <typename H, typename P, typename D>
    static bool Execute(GameObject* target, D& data, void (H::*fn)(P&)) {
        if (!target) return false;
        std::vector<Ref<Component>> handlers;
        for (auto& c : target->components())
            if (c && c->Control()->ptr && dynamic_cast<H*>(c.get())) handlers.emplace_back(c.get());
        bool any = false;
        for (auto& r : handlers) {
            Component* c = r.Get();
            if (!c || !c->isActiveAndEnabled()) continue;
            (dynamic_cast<H*>(c)->*fn)(data);
            any = true;
        }
        return any;
    }

    /// True when `go` has an active and enabled component implementing `H`.
    template <typename H>
    static bool CanHandle(const GameObject* go) {
        if (!go) return false;
        for (auto& c : go->components())
            if (c && c->Control()->ptr && dynamic_cast<H*>(c.get()) && c->isActiveAndEnabled()) return true;
        return false;
    }

    /// The nearest object at or above `root` that handles `H`, or nullptr.
    template <typename H>
    static GameObject* GetEventHandler(GameObject* root) {
        for (GameObject* g = root; g; g = Parent(g))
            if (CanHandle<H>(g)) return g;
        return nullptr;
    }

    /// Delivers to the nearest object at or above `root` that handles `H` (the event bubbles up);
    /// returns that object, or nullptr when nothing handled it.
    template <typename H, typename P, typename D>
    static GameObject* ExecuteHierarchy(GameObject* root, D& data, void (H::*fn)(P&)) {
        GameObject* target = GetEventHandler<H>(root);
        if (target && Execute(target, data, fn)) return target;
        return nullptr;
    }

private:
    static GameObject* Parent(const GameObject* g) {
        Transform* p = g->transform() ? g->transform()->parent() : nullptr;
        return p ? p->gameObject() : nullptr;
    }
};

}  // namespace eng
