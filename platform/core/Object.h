// Base of everything that lives in a scene, and the weak references that know when it is gone.
#pragma once

#include <cassert>
#include <cstdint>
#include <memory>
#include <string>

namespace eng {

class Object;

namespace detail {
/// Shared between an object and every reference to it; `ptr` is cleared when the object is destroyed.
struct ObjectControl {
    Object* ptr = nullptr;
};
}  // namespace detail

/// Anything with an identity and a lifetime controlled by the engine (game objects and components).
class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    /// Unique for the process run, never reused.
    std::uint64_t GetInstanceID() const { return mId; }
    /// The object's name; a component answers its game object's name.
    virtual const std::string& GetName() const;
    virtual void SetName(const std::string& name);

    /// True once Destroy has been asked for (the object may still exist until the end of the frame).
    bool IsDestroyRequested() const { return mDestroyRequested; }

    /// Destroys `obj` at the end of the current frame (after `delay` seconds of game time when > 0).
    /// A null or already destroyed object is ignored.
    static void Destroy(Object* obj, float delay = 0.0f);
    /// Destroys now: hooks run, every reference turns dead at once; memory is reclaimed at frame end.
    static void DestroyImmediate(Object* obj);

    const std::shared_ptr<detail::ObjectControl>& Control() const { return mControl; }

protected:
    std::string mName;

private:
    friend class World;
    std::shared_ptr<detail::ObjectControl> mControl;
    std::uint64_t mId;
    bool mDestroyRequested = false;
};

/// A weak reference to an engine object.
///
/// Two tests, as the game distinguishes them: `IsNull()` is the plain null test (never assigned, or
/// assigned null), while `Alive()` / `operator bool` / `== nullptr` is the liveness test (the object exists
/// and has not been destroyed). Dereferencing a dead reference asserts; `Get()` returns nullptr instead.
template <typename T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) { if (p) mControl = static_cast<const Object*>(p)->Control(); }
    template <typename U, typename = std::enable_if_t<std::is_base_of_v<T, U>>>
    Ref(const Ref<U>& o) : mControl(o.RawControl()) {}

    /// The target, or nullptr when it never existed or is destroyed.
    T* Get() const {
        if (!mControl || !mControl->ptr) return nullptr;
        return static_cast<T*>(mControl->ptr);
    }
    bool Alive() const { return mControl && mControl->ptr; }
    bool IsNull() const { return !mControl; }
    explicit operator bool() const { return Alive(); }
    T* operator->() const { T* p = Get(); assert(p && "dereferenced a destroyed or null Ref"); return p; }
    T& operator*() const { return *operator->(); }
    void Reset() { mControl.reset(); }

    bool operator==(std::nullptr_t) const { return !Alive(); }
    template <typename U>
    bool operator==(const Ref<U>& o) const { return mControl == o.RawControl(); }
    bool operator==(const T* p) const { return Get() == p && (p != nullptr || !Alive()); }

    const std::shared_ptr<detail::ObjectControl>& RawControl() const { return mControl; }

private:
    std::shared_ptr<detail::ObjectControl> mControl;
};

/// The liveness test for raw pointers held only within a frame, and for references.
template <typename T>
inline bool IsAlive(const Ref<T>& r) { return r.Alive(); }

/// Casts a reference down, returning an empty reference if the target is not a `T` or is dead.
template <typename T, typename U>
Ref<T> RefCast(const Ref<U>& r) {
    return Ref<T>(dynamic_cast<T*>(r.Get()));
}

}  // namespace eng
