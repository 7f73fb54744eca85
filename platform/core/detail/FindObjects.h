// Template bodies of FindObjectsOfType; they walk the world's component list.
#pragma once

#include "platform/core/World.h"

namespace eng {

template <typename T>
std::vector<T*> FindObjectsOfType(bool includeInactive) {
    std::vector<T*> out;
    for (Component* c : World::Get().AllComponents()) {
        if (!c || !c->Control()->ptr) continue;
        if (auto p = dynamic_cast<T*>(c))
            if (includeInactive || c->gameObject()->activeInHierarchy()) out.push_back(p);
    }
    return out;
}

}  // namespace eng
