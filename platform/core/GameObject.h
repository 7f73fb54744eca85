// Game objects, their transforms and components, with the lifecycle hooks the frame loop calls.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/core/detail/TypeCast.h"

namespace eng {

class GameObject;
class Transform;
class LoadContext;
class ObjectTemplate;
class Routine;
struct RoutineHandle;

namespace detail {
/// Bumped on every change of an activeSelf flag or a parent; cached activation answers older than it are stale.
inline std::uint64_t gHierarchyEpoch = 1;
inline void BumpHierarchyEpoch() { ++gHierarchyEpoch; }
/// Stamps transform changes (see Transform::WorldVersion); also bumped by layer changes, so a system that
/// saw the same value before has seen every pose and layer as they are now.
inline std::uint64_t gTransformClock = 1;
/// Bumped when a transform that has children changes, and when a parent link changes: the largest stamp
/// of the transforms above any transform stays what it was while this clock stands still (bodies and other
/// leaves move without moving it).
inline std::uint64_t gParentClock = 1;
/// Bumped by every layer change (physics re-files collision groups only after one).
inline std::uint64_t gLayerEpoch = 1;
/// Bumped when a component joins or leaves the world or is enabled or disabled, when an object gets a new
/// child, parent, name or place among its siblings, or is destroyed: lists built by walking objects and
/// their components (a canvas's graphics, an animation's targets by path) stay valid while it stands still
/// (add the hierarchy epoch when activation matters too).
inline std::uint64_t gStructureEpoch = 1;
inline void BumpStructureEpoch() { ++gStructureEpoch; }
/// Bumped when code sets the local position of a transform that lays out in a rectangle (RectTransform):
/// the canvas layout pass depends on those positions only, not on the poses of everything else.
inline std::uint64_t gRectPoseClock = 1;
}  // namespace detail

/// Base of all behaviour attached to a game object.
///
/// Hook order (one test pins it): AddComponent runs `Awake` at once when the object is active in the
/// hierarchy (otherwise at its first activation), then `OnEnable`; `Start` runs once, before the first
/// `Update` of that component; per frame `Update`, then (after tweens and physics) `LateUpdate`;
/// deactivation runs `OnDisable`; destruction runs `OnDisable` (if enabled) then `OnDestroy`.
class Component : public Object {
public:
    Component() = default;
    ~Component() override;

    GameObject* gameObject() const { return mGameObject; }
    Transform* transform() const;
    const std::string& GetName() const override;
    void SetName(const std::string& name) override;

    /// Type name used by scene files and the component registry ("" if unregistered).
    virtual const char* TypeName() const { return ""; }

    bool enabled() const { return mEnabled; }
    /// Runs OnEnable / OnDisable when the object is active in the hierarchy.
    void SetEnabled(bool enabled);
    bool isActiveAndEnabled() const;

    template <typename T> T* GetComponent() const;
    template <typename T> T* GetComponentInChildren(bool includeInactive = false) const;
    template <typename T> std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    template <typename T> T* GetComponentInParent() const;
    bool CompareTag(const std::string& tag) const;

    // Lifecycle hooks: empty by default, called only by the engine.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationFocus(bool hasFocus) {}
    virtual void OnApplicationPause(bool paused) {}
    virtual void OnApplicationQuit() {}
    /// A trigger volume on this object was entered by `other` (a collider component of the physics layer).
    virtual void OnTriggerEnter(Component* other) {}

    /// Reads this component's fields from a scene or template file. References to other objects are
    /// resolved through `ctx` after the whole file is built, before any Awake.
    virtual void Deserialize(const nlohmann::json& fields, LoadContext& ctx) {}

    // Delayed and repeating invocations, tied to this component (cancelled when it is destroyed).
    /// Calls `fn` after `delay` seconds of game time under `name`.
    void Invoke(const std::string& name, float delay, std::function<void()> fn);
    /// Calls `fn` after `delay`, then every `rate` seconds of game time.
    void InvokeRepeating(const std::string& name, float delay, float rate, std::function<void()> fn);
    void CancelInvoke(const std::string& name);
    void CancelInvoke();
    bool IsInvoking(const std::string& name) const;

    /// Starts a routine driven by the main loop; it stops when this component is destroyed or its
    /// object deactivated.
    RoutineHandle StartCoroutine(Routine routine);
    void StopCoroutine(const RoutineHandle& handle);
    void StopAllCoroutines();

    /// Registers a handler for SendMessage(name, arg) to this component's object.
    void RegisterMessage(const std::string& name, std::function<void(const std::string&)> handler);
    bool HandleMessage(const std::string& name, const std::string& arg);

    /// Dense id of this component's class, given when it joined the world (-1 before).
    int TypeId() const { return mTypeId; }

private:
    friend class GameObject;
    friend class World;
    GameObject* mGameObject = nullptr;
    int mTypeId = -1;
    bool mEnabled = true;
    bool mAwoken = false;
    bool mStarted = false;
    bool mEnabledCalled = false;  // OnEnable ran and OnDisable did not yet
    std::vector<std::pair<std::string, std::function<void(const std::string&)>>> mMessages;
};

namespace detail {
// A class declares a hook when `&T::Hook` names some class's own override rather than Component's empty
// one; a hook that cannot be named from here (private, overloaded) counts as declared.
#define MR_DECLARES_FRAME_HOOK(T, Hook)                                                    \
    [] {                                                                                   \
        if constexpr (requires { &T::Hook; })                                              \
            return !std::is_same_v<decltype(&T::Hook), void (Component::*)()>;             \
        else                                                                               \
            return true;                                                                   \
    }()
template <typename T>
void NoteFrameHooksOf() {
    static const bool noted = [] {
        std::uint8_t hooks = 0;
        if (MR_DECLARES_FRAME_HOOK(T, Start)) hooks |= kHookStart;
        if (MR_DECLARES_FRAME_HOOK(T, Update)) hooks |= kHookUpdate;
        if (MR_DECLARES_FRAME_HOOK(T, LateUpdate)) hooks |= kHookLateUpdate;
        NoteFrameHooks(typeid(T), hooks);
        return true;
    }();
    (void)noted;
}
#undef MR_DECLARES_FRAME_HOOK
}  // namespace detail

/// Position, rotation and scale relative to the parent, with an ordered list of children.
class Transform : public Component {
public:
    Transform() = default;
    const char* TypeName() const override { return "Transform"; }

    Vector3 localPosition() const { return mLocalPosition; }
    void SetLocalPosition(Vector3 p);
    Quaternion localRotation() const { return mLocalRotation; }
    void SetLocalRotation(Quaternion q);
    /// Stores `q` as it is: for a value SetLocalRotation stored before (or `Normalized()` gave), so a
    /// caller writing the same rotation again skips normalising it once more.
    void SetNormalizedLocalRotation(Quaternion q);
    Vector3 localScale() const { return mLocalScale; }
    void SetLocalScale(Vector3 s);
    Vector3 localEulerAngles() const { return mLocalRotation.EulerAngles(); }
    void SetLocalEulerAngles(Vector3 deg) { SetLocalRotation(Quaternion::Euler(deg)); }

    Vector3 position() const;
    void SetPosition(Vector3 p);
    Quaternion rotation() const;
    void SetRotation(Quaternion q);
    Vector3 eulerAngles() const { return rotation().EulerAngles(); }
    void SetEulerAngles(Vector3 deg) { SetRotation(Quaternion::Euler(deg)); }
    Vector3 lossyScale() const;

    Vector3 forward() const { return rotation() * Vector3::Forward(); }
    Vector3 right() const { return rotation() * Vector3::Right(); }
    Vector3 up() const { return rotation() * Vector3::Up(); }

    const Matrix4x4& localToWorldMatrix() const;
    /// Kept until the world matrix changes (setting a child's world position asks for its parent's).
    const Matrix4x4& worldToLocalMatrix() const;
    Vector3 TransformPoint(Vector3 p) const { return localToWorldMatrix().MultiplyPoint3x4(p); }
    Vector3 InverseTransformPoint(Vector3 p) const { return worldToLocalMatrix().MultiplyPoint3x4(p); }
    Vector3 TransformDirection(Vector3 d) const { return rotation() * d; }
    Vector3 InverseTransformDirection(Vector3 d) const { return Quaternion::Inverse(rotation()) * d; }

    void Translate(Vector3 delta, bool worldSpace = false);
    void Rotate(Vector3 eulerDeg, bool worldSpace = false);
    void LookAt(Vector3 worldPoint, Vector3 up = Vector3::Up());

    Transform* parent() const { return mParent; }
    /// Re-parents; with `worldPositionStays` the world pose is kept, else the local values are.
    /// A null parent makes the object a root of its scene. Refuses (error log) to make a cycle.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    Transform* root() const;
    int childCount() const { return static_cast<int>(mChildren.size()); }
    Transform* GetChild(int index) const;
    const std::vector<Transform*>& children() const { return mChildren; }
    /// Finds a descendant by name or "a/b/c" path (direct children at each step); nullptr if absent.
    Transform* Find(const std::string& path) const;
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();
    bool IsChildOf(const Transform* other) const;
    /// Path from the scene root, "Root/Child/Leaf".
    std::string GetPath() const;

    /// Bumped on every change of this transform or any ancestor; physics and drawing use it to notice moves.
    std::uint64_t WorldVersion() const {
        if (!mParent) return mVersion;
        const std::uint64_t above = mParent->ChainVersion();
        return mVersion > above ? mVersion : above;
    }

    void Deserialize(const nlohmann::json& fields, LoadContext& ctx) override;

protected:
    void MarkDirty();
    /// Set once by RectTransform's constructor: this transform is one (a cast without a type query).
    bool mLaysOut = false;

private:
    friend class GameObject;
    friend class World;
    friend class RectTransform;
    /// The largest stamp of this transform and its ancestors (what WorldVersion answers), kept under
    /// detail::gParentClock: asked of parents, whose children share the answer.
    std::uint64_t ChainVersion() const {
        return mChainClock == detail::gParentClock ? mChainVersion : RefreshChainVersion();
    }
    std::uint64_t RefreshChainVersion() const;
    Vector3 mLocalPosition{};
    Quaternion mLocalRotation{};
    Vector3 mLocalScale{1, 1, 1};
    Transform* mParent = nullptr;
    std::vector<Transform*> mChildren;
    mutable Matrix4x4 mWorld;
    mutable bool mWorldDirty = true;
    mutable bool mInverseValid = false;  // mWorldInverse belongs to the current mWorld
    mutable Matrix4x4 mWorldInverse;
    mutable std::uint64_t mVersion = 1;
    mutable std::uint64_t mChainVersion = 0;
    mutable std::uint64_t mChainClock = 0;  // detail::gParentClock mChainVersion belongs to
    mutable std::uint64_t mSeenParentVersion = 0;
    mutable Quaternion mWorldRotation;
    mutable std::uint64_t mRotationVersion = 0;  // WorldVersion() mWorldRotation belongs to
};

/// An object in a scene: a name, flags, a transform and components.
class GameObject : public Object {
public:
    /// Creates an active object in the active scene (or under `parent`, keeping local values).
    static GameObject* Create(const std::string& name = "GameObject", Transform* parent = nullptr);
    /// The first active object of that name in any loaded scene, or nullptr.
    static GameObject* Find(const std::string& name);
    /// Every object (active or not) of any loaded scene whose tag matches.
    static std::vector<GameObject*> FindGameObjectsWithTag(const std::string& tag);

    ~GameObject() override;

    Transform* transform() const { return mTransform; }
    const std::string& GetName() const override { return mName; }
    void SetName(const std::string& name) override {
        mName = name;
        detail::BumpStructureEpoch();
    }
    const std::string& tag() const { return mTag; }
    void SetTag(const std::string& tag) { mTag = tag; }
    bool CompareTag(const std::string& tag) const { return mTag == tag; }
    int layer() const { return mLayer; }
    void SetLayer(int layer) {
        mLayer = layer;
        ++detail::gTransformClock;
        ++detail::gLayerEpoch;
    }

    bool activeSelf() const { return mActiveSelf; }
    bool activeInHierarchy() const {
        if (mChainEpoch != detail::gHierarchyEpoch) RefreshChain();
        return mChainActive && Control()->ptr != nullptr;
    }
    /// Activates or deactivates; runs OnEnable/OnDisable (and a first Awake) over the subtree.
    void SetActive(bool active);

    /// The scene handle this object belongs to (its root's).
    int scene() const;

    /// Adds a component; `Awake` (and `OnEnable`) run at once when the object is active.
    template <typename T, typename... Args>
    T* AddComponent(Args&&... args) {
        detail::NoteFrameHooksOf<T>();
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = c.get();
        AttachComponent(std::move(c));
        return raw;
    }
    Component* AttachComponent(std::unique_ptr<Component> c);
    /// Replaces the transform by a subclass (the UI's rect transform); keeps parent, children and pose.
    Transform* ReplaceTransform(std::unique_ptr<Transform> t);

    template <typename T>
    T* GetComponent() const {
        for (auto& c : mComponents)
            if (c && c->Control()->ptr)
                if (auto p = ComponentCast<T>(c.get())) return p;
        return nullptr;
    }
    template <typename T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        ForEachComponent<T>([&](T* p) { out.push_back(p); });
        return out;
    }
    /// Calls `fn` with each live component of type T in order, without building a list (hot paths).
    template <typename T, typename F>
    void ForEachComponent(F&& fn) const {
        for (auto& c : mComponents)
            if (c && c->Control()->ptr)
                if (auto p = ComponentCast<T>(c.get())) fn(p);
    }
    template <typename T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy()) return nullptr;
        if (auto p = GetComponent<T>()) return p;
        for (Transform* ch : mTransform->children())
            if (auto p = ch->gameObject()->GetComponentInChildren<T>(includeInactive)) return p;
        return nullptr;
    }
    template <typename T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        CollectInChildren<T>(out, includeInactive);
        return out;
    }
    template <typename T>
    T* GetComponentInParent() const {
        for (const GameObject* g = this; g; g = g->mTransform->parent() ? g->mTransform->parent()->gameObject() : nullptr)
            if (auto p = g->GetComponent<T>()) return p;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return mComponents; }

    /// Calls the handler registered under `method` on each component of this object; false if none had one.
    bool SendMessage(const std::string& method, const std::string& arg = "");

    /// The template this object is the root instance of (null for objects not made from one).
    const std::shared_ptr<ObjectTemplate>& templateSource() const { return mTemplateSource; }
    void SetTemplateSource(std::shared_ptr<ObjectTemplate> t) { mTemplateSource = std::move(t); }

private:
    friend class World;
    friend class Component;
    friend class Transform;
    GameObject();
    void SetActiveSelfFlag(bool active);
    void RefreshChain() const;
    template <typename T>
    void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
        if (!includeInactive && !activeInHierarchy()) return;
        for (auto p : GetComponents<T>()) out.push_back(p);
        for (Transform* ch : mTransform->children()) ch->gameObject()->CollectInChildren<T>(out, includeInactive);
    }

    std::string mTag = "Untagged";
    int mLayer = 0;
    bool mActiveSelf = true;
    bool mHoldsDeadComponents = false;  // a component was destroyed on its own; the world compacts the list
    // activeSelf of this object and every ancestor, valid while mChainEpoch is the hierarchy's epoch.
    mutable bool mChainActive = false;
    mutable std::uint64_t mChainEpoch = 0;
    int mScene = -1;  // only meaningful for roots
    Transform* mTransform = nullptr;
    std::vector<std::unique_ptr<Component>> mComponents;  // [0] is the transform
    std::shared_ptr<ObjectTemplate> mTemplateSource;
};

inline bool Component::isActiveAndEnabled() const {
    return mEnabled && Control()->ptr && mGameObject && mGameObject->activeInHierarchy();
}

namespace detail {
/// ComponentCast's way when the table has no answer yet (or the component is not registered).
template <typename T>
[[gnu::noinline]] T* ComponentCastFirst(Component* c) {
    const int id = c->TypeId();
    if (id < 0) return dynamic_cast<T*>(c);  // not registered with the world
    auto& table = CastTable<T>();
    if (static_cast<std::size_t>(id) >= table.size()) table.resize(TypeIdCount(), kUnknown);
    std::ptrdiff_t off = table[id];
    if (off == kUnknown) {
        T* p = dynamic_cast<T*>(c);
        off = p ? reinterpret_cast<char*>(p) - reinterpret_cast<char*>(c) : kNotA;
        table[id] = off;
    }
    return off == kNotA ? nullptr : reinterpret_cast<T*>(reinterpret_cast<char*>(c) + off);
}
}  // namespace detail

template <typename T>
inline T* ComponentCast(Component* c) {
    if (!c) return nullptr;
    if constexpr (std::is_base_of_v<T, Component>) {
        return c;
    } else {
        // Asked some 300,000 times a match (physics, drawing, UI): the table's answer in line.
        const auto id = static_cast<std::size_t>(c->TypeId());  // -1 (not registered) is past any table
        const std::vector<std::ptrdiff_t>& table = detail::CastTable<T>();
        if (id < table.size())
            if (const std::ptrdiff_t off = table[id]; off != detail::kUnknown)
                return off == detail::kNotA ? nullptr : reinterpret_cast<T*>(reinterpret_cast<char*>(c) + off);
        return detail::ComponentCastFirst<T>(c);
    }
}

template <typename T> T* Component::GetComponent() const { return mGameObject->GetComponent<T>(); }
template <typename T> T* Component::GetComponentInChildren(bool inc) const { return mGameObject->GetComponentInChildren<T>(inc); }
template <typename T> std::vector<T*> Component::GetComponentsInChildren(bool inc) const { return mGameObject->GetComponentsInChildren<T>(inc); }
template <typename T> T* Component::GetComponentInParent() const { return mGameObject->GetComponentInParent<T>(); }

/// Every live component of type T on active objects of the loaded scenes, in creation order.
template <typename T>
std::vector<T*> FindObjectsOfType(bool includeInactive = false);
/// The first of those, or nullptr.
template <typename T>
T* FindObjectOfType(bool includeInactive = false);

}  // namespace eng

#include "platform/core/detail/FindObjects.h"
