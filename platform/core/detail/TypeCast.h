// Component type queries without a dynamic_cast per call: each component class gets a dense type id the
// first time one of its objects is registered, and each queried type keeps, per type id, the pointer offset
// that dynamic_cast gave once (or "not a T"). The offset from a Component subobject to any of its bases is
// fixed for a most-derived type, so the cached answer is the cast's answer. The world is single-threaded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace eng {

class Component;

namespace detail {

/// The dense id of a most-derived component type (0, 1, 2, ... in order of first sight).
int TypeIdOf(const std::type_info& type);
/// Ids given out so far; per-type answer tables are sized by it.
int TypeIdCount();

/// Which per-frame hooks a component class declares (Start, Update, LateUpdate), so the frame loop walks
/// only the components that have one. Noted per class where its objects are made (AddComponent, the
/// registry's factories); a class never noted counts as declaring all three.
enum FrameHooks : std::uint8_t { kHookStart = 1, kHookUpdate = 2, kHookLateUpdate = 4, kAllHooks = 7 };
void NoteFrameHooks(const std::type_info& type, std::uint8_t hooks);
std::uint8_t FrameHooksOf(int typeId);

inline constexpr std::ptrdiff_t kNotA = PTRDIFF_MIN;
inline constexpr std::ptrdiff_t kUnknown = PTRDIFF_MAX;

/// Offsets from a Component* to its T subobject, by type id of the most-derived type. A variable rather
/// than a function's static: an empty vector is initialised at compile time, so reading it needs neither a
/// call nor a first-use check (type queries read it some 300,000 times a match).
template <typename T>
inline std::vector<std::ptrdiff_t> gCastTable;

template <typename T>
inline std::vector<std::ptrdiff_t>& CastTable() {
    return gCastTable<T>;
}

}  // namespace detail

/// Exactly dynamic_cast<T*>(c) for components, answered from a table after the first time per class.
template <typename T>
T* ComponentCast(Component* c);

template <typename T>
const T* ComponentCast(const Component* c) {
    return ComponentCast<T>(const_cast<Component*>(c));
}

}  // namespace eng
