// Template bodies of FindObjectsOfType: each queried type keeps its own list of the world's components of
// that type (filled once from the world, then kept on every add and compaction), so a query walks only
// the components that can answer it.
#pragma once

#include <vector>

namespace eng {

namespace detail {
/// The components of one queried type, in creation order (dead entries stay until the world compacts).
struct TypeRegistry {
    bool (*matches)(Component*) = nullptr;
    std::vector<Component*> items;
};
/// A registry kept by the world for as long as the process runs, filled from the components it has now.
TypeRegistry& NewTypeRegistry(bool (*matches)(Component*));

template <typename T>
const std::vector<Component*>& ComponentsOfType() {
    static TypeRegistry& registry =
        NewTypeRegistry([](Component* c) { return ComponentCast<T>(c) != nullptr; });
    return registry.items;
}
}  // namespace detail

template <typename T>
std::vector<T*> FindObjectsOfType(bool includeInactive) {
    std::vector<T*> out;
    for (Component* c : detail::ComponentsOfType<T>()) {
        if (!c->Control()->ptr) continue;
        if (includeInactive || c->gameObject()->activeInHierarchy()) out.push_back(ComponentCast<T>(c));
    }
    return out;
}

template <typename T>
T* FindObjectOfType(bool includeInactive) {
    for (Component* c : detail::ComponentsOfType<T>()) {
        if (!c->Control()->ptr) continue;
        if (includeInactive || c->gameObject()->activeInHierarchy()) return ComponentCast<T>(c);
    }
    return nullptr;
}

}  // namespace eng
