// Template bodies of FindObjectsOfType; they walk the world's component list.
#pragma once

#include <vector>

namespace eng {

namespace detail {
/// The world's components in creation order (World::AllComponents without including World.h here).
const std::vector<Component*>& AllComponents();
}  // namespace detail

template <typename T>
std::vector<T*> FindObjectsOfType(bool includeInactive) {
    std::vector<T*> out;
    for (Component* c : detail::AllComponents()) {
        if (!c || !c->Control()->ptr) continue;
        if (auto p = dynamic_cast<T*>(c))
            if (includeInactive || c->gameObject()->activeInHierarchy()) out.push_back(p);
    }
    return out;
}

}  // namespace eng
