// Objects, components and transforms: identity, hierarchy, activation and the per-component helpers.
#include "platform/core/GameObject.h"

#include <algorithm>
#include <atomic>
#include <string_view>

#include "platform/core/Log.h"
#include "platform/core/Routine.h"
#include "platform/core/SceneManager.h"
#include "platform/core/Time.h"
#include "platform/core/World.h"

namespace eng {

namespace {
// Ids start at 1, so 0 is not handed out at the start. The counter is atomic, so objects made on
// different threads get different ids.
std::atomic<std::uint64_t> gNextId{1};
// GetName returns a reference, so a component without a game object needs a string that outlives
// the call.
const std::string kEmpty;
}  // namespace

// ---------------------------------------------------------------- Object

Object::Object() : mControl(std::make_shared<detail::ObjectControl>()), mId(gNextId++) { mControl->ptr = this; }

// The control block can outlive the object, and its null ptr tells whoever still holds it that the
// object is gone.
Object::~Object() {
    if (mControl) mControl->ptr = nullptr;
}

const std::string& Object::GetName() const { return mName; }
void Object::SetName(const std::string& name) { mName = name; }

// Only queues the object with the world. Null, or an object already marked dead, is ignored;
// reading that mark needs the memory to be still allocated, as it is for a transform handed to
// World::Bury.
void Object::Destroy(Object* obj, float delay) {
    if (!obj || !obj->mControl->ptr) return;
    World::Get().QueueDestroy(obj, delay);
}

void Object::DestroyImmediate(Object* obj) {
    if (!obj || !obj->mControl->ptr) return;
    World::Get().DestroyNow(obj);
}

// ---------------------------------------------------------------- Component

Component::~Component() = default;

Transform* Component::transform() const { return mGameObject ? mGameObject->transform() : nullptr; }

const std::string& Component::GetName() const { return mGameObject ? mGameObject->GetName() : kEmpty; }

// A component has no name of its own, so this renames the object for all its components.
void Component::SetName(const std::string& name) {
    if (mGameObject) mGameObject->SetName(name);
}

// The flag is stored in every case, but callbacks run only for an awoken component on an active
// object. mEnabledCalled records an OnEnable that has had no OnDisable yet, so the two keep taking
// turns whether SetEnabled, SetActive or AttachComponent triggers them.
void Component::SetEnabled(bool enabled) {
    if (mEnabled == enabled) return;
    mEnabled = enabled;
    detail::BumpStructureEpoch();
    if (!mGameObject || !mGameObject->activeInHierarchy() || !mAwoken) return;
    if (enabled && !mEnabledCalled) {
        // Set before the callback, so a SetEnabled call made inside OnEnable sees the right state
        // and can pair it with OnDisable.
        mEnabledCalled = true;
        OnEnable();
    } else if (!enabled && mEnabledCalled) {
        mEnabledCalled = false;
        OnDisable();
    }
}

bool Component::CompareTag(const std::string& tag) const { return mGameObject && mGameObject->CompareTag(tag); }

void Component::Invoke(const std::string& name, float delay, std::function<void()> fn) {
    World::Invocation inv;
    // The owner is kept as its control block, whose ptr turns null when the component dies.
    inv.owner = Control();
    inv.name = name;
    // A negative delay counts as 0, so the call is never due before the current game time.
    inv.due = Time::timeAsDouble() + std::max(0.0f, delay);
    inv.fn = std::move(fn);
    World::Get().AddInvocation(std::move(inv));
}

void Component::InvokeRepeating(const std::string& name, float delay, float rate, std::function<void()> fn) {
    World::Invocation inv;
    inv.owner = Control();
    inv.name = name;
    inv.due = Time::timeAsDouble() + std::max(0.0f, delay);
    // A rate of 0 or below becomes 0.0001 s, so each repeat lies after the one before.
    inv.rate = std::max(rate, 1e-4f);
    inv.fn = std::move(fn);
    World::Get().AddInvocation(std::move(inv));
}

void Component::CancelInvoke(const std::string& name) { World::Get().CancelInvocations(this, &name); }
// The null name stands for every name.
void Component::CancelInvoke() { World::Get().CancelInvocations(this, nullptr); }
bool Component::IsInvoking(const std::string& name) const { return World::Get().HasInvocation(this, name); }

// An inactive object gets an error in the log and an empty handle. This matches SetActive, which
// stops the routines of objects that become inactive.
RoutineHandle Component::StartCoroutine(Routine routine) {
    if (!mGameObject || !mGameObject->activeInHierarchy()) {
        Log::Error("Coroutine couldn't be started because the game object '" + GetName() + "' is inactive!");
        return {};
    }
    return World::Get().StartRoutine(std::move(routine), this);
}
void Component::StopCoroutine(const RoutineHandle& h) { World::Get().StopRoutine(h); }
void Component::StopAllCoroutines() { World::Get().StopRoutinesOf(this); }

// Keeps one handler per name; registering a name again replaces its handler in place.
void Component::RegisterMessage(const std::string& name, std::function<void(const std::string&)> handler) {
    for (auto& [n, h] : mMessages)
        if (n == name) { h = std::move(handler); return; }
    mMessages.emplace_back(name, std::move(handler));
}

bool Component::HandleMessage(const std::string& name, const std::string& arg) {
    for (auto& [n, h] : mMessages)
        if (n == name) {
            // The handler may itself call RegisterMessage, which can overwrite h or move the
            // vector's storage, so a copy is run.
            auto copy = h;
            copy(arg);
            return true;
        }
    return false;
}

// ---------------------------------------------------------------- Transform

void Transform::MarkDirty() {
    // Descendants are not visited. They notice the change when next asked, by comparing their
    // parent's chain version, so a move costs the same however many there are.
    mWorldDirty = true;
    mVersion = ++detail::gTransformClock;
    // Without children no other chain runs through this transform, so kept answers elsewhere stay
    // good. Gaining a child later advances gParentClock in SetParent.
    if (!mChildren.empty()) ++detail::gParentClock;  // the chains below now hold a newer stamp
}

void Transform::SetLocalPosition(Vector3 p) {
    mLocalPosition = p;
    if (mLaysOut) ++detail::gRectPoseClock;
    MarkDirty();
}
void Transform::SetLocalRotation(Quaternion q) { mLocalRotation = q.Normalized(); MarkDirty(); }
// Stores q as it is, so the caller must pass a unit quaternion.
void Transform::SetNormalizedLocalRotation(Quaternion q) { mLocalRotation = q; MarkDirty(); }
void Transform::SetLocalScale(Vector3 s) { mLocalScale = s; MarkDirty(); }

std::uint64_t Transform::RefreshChainVersion() const {
    // Every change stamps the transform with a new maximum of one clock, so the largest stamp along the
    // chain changes whenever this transform or an ancestor changes. The walk stops at the first ancestor
    // whose answer is still kept.
    std::uint64_t v = mVersion;
    for (const Transform* p = mParent; p; p = p->mParent) {
        // That ancestor's answer already covers everything above it, and an unchanged gParentClock
        // means no transform with children was marked since.
        if (p->mChainClock == detail::gParentClock) {
            v = std::max(v, p->mChainVersion);
            break;
        }
        v = std::max(v, p->mVersion);
    }
    mChainVersion = v;
    mChainClock = detail::gParentClock;
    return v;
}

// mWorldDirty reports a change of this transform, and a parent version other than the one last
// seen reports a change above it. The recursive call brings the ancestors up to date first. A root
// always sees version 0.
const Matrix4x4& Transform::localToWorldMatrix() const {
    std::uint64_t pv = mParent ? mParent->ChainVersion() : 0;
    if (mWorldDirty || pv != mSeenParentVersion) {
        Matrix4x4 local = Matrix4x4::TRS(mLocalPosition, mLocalRotation, mLocalScale);
        mWorld = mParent ? mParent->localToWorldMatrix() * local : local;
        mWorldDirty = false;
        // The inverse is not rebuilt here but in worldToLocalMatrix, when someone asks for it.
        mInverseValid = false;
        mSeenParentVersion = pv;
    }
    return mWorld;
}

const Matrix4x4& Transform::worldToLocalMatrix() const {
    // Has to come before the test, because rebuilding the matrix is what clears mInverseValid.
    const Matrix4x4& world = localToWorldMatrix();
    if (!mInverseValid) {
        mWorldInverse = world.Inverse();
        mInverseValid = true;
    }
    return mWorldInverse;
}

Vector3 Transform::position() const {
    const std::uint64_t pv = mParent ? mParent->ChainVersion() : 0;
    if (!mWorldDirty && pv == mSeenParentVersion) return mWorld.GetPosition();
    if (!mParent) return mLocalPosition;  // a root's matrix holds its local position as it is
    // A moved transform's position without building its matrix (bodies moved by physics are asked for
    // their position every step): the sums the matrix product forms for its last column, in its order, so
    // the result is the same to the bit.
    const Matrix4x4& p = mParent->localToWorldMatrix();
    // The fourth value 1 lets the parent's translation in: under an unrotated, unscaled parent at
    // x = 10, a local x of 2 gives 12.
    const float local[4] = {mLocalPosition.x, mLocalPosition.y, mLocalPosition.z, 1.0f};
    float out[3];
    for (int row = 0; row < 3; ++row) {
        float s = 0;
        for (int k = 0; k < 4; ++k) s += p.At(row, k) * local[k];
        out[row] = s;
    }
    return {out[0], out[1], out[2]};
}

// Takes a world position and stores it in the parent's space: under an unrotated, unscaled parent
// at x = 10, world x 12 is stored as 2.
void Transform::SetPosition(Vector3 p) {
    SetLocalPosition(mParent ? mParent->InverseTransformPoint(p) : p);
}

Quaternion Transform::rotation() const {
    // Kept until this transform or an ancestor changes (asked many times a frame for resting objects).
    const std::uint64_t v = WorldVersion();
    if (v == mRotationVersion) return mWorldRotation;
    Quaternion q = mLocalRotation;
    // Each ancestor is multiplied on the left, so the local rotation applies first and the root's
    // last. Scale plays no part.
    for (Transform* p = mParent; p; p = p->mParent) q = p->mLocalRotation * q;
    // Normalising removes the rounding error that a long chain of products gathers.
    mWorldRotation = q.Normalized();
    mRotationVersion = v;
    return mWorldRotation;
}

void Transform::SetRotation(Quaternion q) {
    // World rotation is parent * local, so the inverse of the parent's rotation on the left leaves
    // the local part.
    SetLocalRotation(mParent ? Quaternion::Inverse(mParent->rotation()) * q : q);
}

// Multiplies the scales axis by axis: (2, 1, 1) under (3, 1, 1) gives (6, 1, 1). Rotations in
// between are ignored, so under a rotated child of an unevenly scaled parent the result is only an
// approximation.
Vector3 Transform::lossyScale() const {
    Vector3 s = mLocalScale;
    for (Transform* p = mParent; p; p = p->mParent) s = Vector3::Scale(s, p->mLocalScale);
    return s;
}

void Transform::Translate(Vector3 d, bool worldSpace) {
    if (worldSpace) SetPosition(position() + d);
    else SetPosition(position() + TransformDirection(d));
}

void Transform::Rotate(Vector3 e, bool worldSpace) {
    Quaternion r = Quaternion::Euler(e);
    // With r on the left the turn is about the world's axes; on the right, in the other branch,
    // about the transform's own.
    if (worldSpace) SetRotation(r * rotation());
    else SetLocalRotation(mLocalRotation * r);
}

void Transform::LookAt(Vector3 p, Vector3 up) {
    Vector3 d = p - position();
    // A target within a millionth of a unit (1e-12 squared) gives no usable direction, so the
    // rotation stays as it is.
    if (d.SqrMagnitude() < 1e-12f) return;
    SetRotation(Quaternion::LookRotation(d, up));
}

Transform* Transform::root() const {
    const Transform* t = this;
    while (t->mParent) t = t->mParent;
    return const_cast<Transform*>(t);
}

Transform* Transform::GetChild(int index) const {
    if (index < 0 || index >= childCount()) {
        Log::Error("Transform child out of bounds: " + std::to_string(index) + " of '" + GetName() + "'");
        return nullptr;
    }
    return mChildren[index];
}

// Goes down one level of children per part: "Arm/Hand" takes a child Arm, then a child Hand of it.
// The first match in sibling order is final; if it lacks the next part, a later sibling of the
// same name is not tried and the result is null.
Transform* Transform::Find(const std::string& path) const {
    // Animation tracks look their targets up by path every frame: no strings are made on the way.
    const std::string_view all(path);
    const Transform* cur = this;
    size_t start = 0;
    while (cur) {
        size_t slash = all.find('/', start);
        const std::string_view part = all.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        const Transform* next = nullptr;
        // Children whose control is already dead are passed over, even when the name matches.
        for (Transform* c : cur->mChildren)
            if (c->Control()->ptr && c->gameObject()->GetName() == part) { next = c; break; }
        cur = next;
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return const_cast<Transform*>(cur);
}

int Transform::GetSiblingIndex() const {
    const auto& list = mParent ? mParent->mChildren : std::vector<Transform*>{};
    // A root has no parent list, so its place among the root objects of its scene is used. A
    // transform that is not found counts as 0 in both cases.
    if (!mParent) {
        auto roots = World::Get().RootObjects(gameObject()->scene());
        for (size_t i = 0; i < roots.size(); ++i)
            if (roots[i] == gameObject()) return static_cast<int>(i);
        return 0;
    }
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? 0 : static_cast<int>(it - list.begin());
}

// The index counts places after this transform has been taken out: moving A to 2 in A, B, C gives
// B, C, A. An index out of range is clamped to the nearest end. Roots are left where they are.
void Transform::SetSiblingIndex(int index) {
    if (!mParent) return;
    auto& list = mParent->mChildren;
    auto it = std::find(list.begin(), list.end(), this);
    if (it == list.end()) return;
    list.erase(it);
    index = std::clamp(index, 0, static_cast<int>(list.size()));
    list.insert(list.begin() + index, this);
    detail::BumpStructureEpoch();
}

void Transform::SetAsLastSibling() {
    // The size is one more than the last place left after removal; SetSiblingIndex clamps it.
    if (mParent) SetSiblingIndex(static_cast<int>(mParent->mChildren.size()));
}

// A transform counts as a child of itself, and SetParent relies on that to refuse itself as its
// own parent.
bool Transform::IsChildOf(const Transform* other) const {
    for (const Transform* t = this; t; t = t->mParent)
        if (t == other) return true;
    return false;
}

std::string Transform::GetPath() const {
    std::string p = GetName();
    for (Transform* t = mParent; t; t = t->mParent) p = t->GetName() + "/" + p;
    return p;
}

// With worldPositionStays the world pose is read before the links change and turned into local
// values of the new parent; otherwise the local values stay and the object moves along. A parent
// from the own subtree is refused, because the chain would become a loop that the walks up to the
// root never leave.
void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    if (parent == mParent) return;
    if (parent && parent->IsChildOf(this)) {
        Log::Error("SetParent: '" + GetName() + "' cannot become a child of its own descendant '" + parent->GetName() + "'");
        return;
    }
    GameObject* go = gameObject();
    bool wasActive = go->activeInHierarchy();
    // These go through the old parent, so they have to be read before mParent changes.
    Vector3 wp = position();
    Quaternion wr = rotation();
    Vector3 ws = lossyScale();
    // The scene is that of the root, so it is read while the old root can still be reached. An
    // object that becomes a root is then put into that same scene.
    int scene = go->scene();
    if (mParent) {
        auto& l = mParent->mChildren;
        l.erase(std::remove(l.begin(), l.end(), this), l.end());
    }
    mParent = parent;
    // Chain versions kept by this transform and its descendants include the old ancestors and must
    // not be used again.
    ++detail::gParentClock;
    detail::BumpHierarchyEpoch();
    detail::BumpStructureEpoch();
    if (parent) parent->mChildren.push_back(this);
    else World::Get().SetObjectScene(go, scene);
    if (worldPositionStays) {
        mLocalPosition = parent ? parent->InverseTransformPoint(wp) : wp;
        mLocalRotation = parent ? (Quaternion::Inverse(parent->rotation()) * wr).Normalized() : wr;
        Vector3 ps = parent ? parent->lossyScale() : Vector3::One();
        // World scale 6 under a parent scale of 3 gives 2. Where the parent's scale is almost 0
        // there is no usable quotient, and the world value is taken unchanged.
        auto div = [](float a, float b) { return std::fabs(b) > 1e-9f ? a / b : a; };
        mLocalScale = {div(ws.x, ps.x), div(ws.y, ps.y), div(ws.z, ps.z)};
    }
    MarkDirty();
    bool nowActive = go->activeInHierarchy();
    if (wasActive != nowActive) {
        // Activation follows the new parent.
        bool keep = go->mActiveSelf;
        go->SetActiveSelfFlag(!keep);  // force SetActive to walk the subtree with the new context
        go->SetActive(keep);
    }
}

// ---------------------------------------------------------------- GameObject

GameObject::GameObject() = default;
GameObject::~GameObject() = default;

GameObject* GameObject::Create(const std::string& name, Transform* parent) {
    return World::Get().NewGameObject(name, parent, -1);
}

// Returns the first match in the world's order and passes over inactive objects, whereas
// FindGameObjectsWithTag includes them.
GameObject* GameObject::Find(const std::string& name) {
    for (GameObject* g : World::Get().AllGameObjects())
        if (g->GetName() == name && g->activeInHierarchy()) return g;
    return nullptr;
}

std::vector<GameObject*> GameObject::FindGameObjectsWithTag(const std::string& tag) {
    std::vector<GameObject*> out;
    for (GameObject* g : World::Get().AllGameObjects())
        if (g->mTag == tag) out.push_back(g);
    return out;
}

void GameObject::RefreshChain() const {
    // Each object settles its chain once per change anywhere, reusing its parent's answer.
    Transform* p = mTransform ? mTransform->parent() : nullptr;
    bool active = mActiveSelf;
    // An object that is off itself is inactive whatever its parent says, so the parent is asked
    // only when its own flag is on.
    if (active && p) {
        const GameObject* pg = p->gameObject();
        if (pg->mChainEpoch != detail::gHierarchyEpoch) pg->RefreshChain();
        active = pg->mChainActive;
    }
    mChainActive = active;
    mChainEpoch = detail::gHierarchyEpoch;
}

// Changes the flag without any callback. The new epoch makes each object work out its chain again
// when next asked.
void GameObject::SetActiveSelfFlag(bool active) {
    mActiveSelf = active;
    detail::BumpHierarchyEpoch();
}

// The root decides for the whole tree; the mScene of an object below it is not consulted.
int GameObject::scene() const {
    const Transform* r = mTransform ? mTransform->root() : nullptr;
    return r ? r->gameObject()->mScene : mScene;
}

namespace {
// Lists parents before their children. An object switched off by its own flag is skipped with its
// whole subtree, since nothing in there was active.
void CollectActivation(GameObject* go, std::vector<GameObject*>& out) {
    if (!go->activeSelf()) return;
    out.push_back(go);
    for (Transform* c : go->transform()->children()) CollectActivation(c->gameObject(), out);
}
}  // namespace

// Callbacks follow activeInHierarchy, not the object's own flag: under an inactive parent only the
// flag changes and nothing is called.
void GameObject::SetActive(bool active) {
    if (mActiveSelf == active) return;
    bool before = activeInHierarchy();
    SetActiveSelfFlag(active);
    bool after = activeInHierarchy();
    if (before == after) return;
    World& w = World::Get();
    if (after) {
        // Within a batch nothing is awoken from here; AttachComponent holds back Awake in the same
        // way.
        if (w.InBatch()) return;
        w.Awaken(this);
    } else {
        // OnDisable down the subtree (children first seen as part of the same pass).
        std::vector<GameObject*> list;
        // CollectActivation stops at an object whose flag is off, so the flag goes back on for the
        // walk alone. It is off again before the first OnDisable, so callbacks see the object as
        // inactive.
        SetActiveSelfFlag(true);
        CollectActivation(this, list);
        SetActiveSelfFlag(false);
        for (GameObject* g : list) {
            w.StopRoutinesOf(g);
            for (auto& c : g->mComponents) {
                if (!c || !c->Control()->ptr) continue;
                w.StopRoutinesOf(c.get());
                if (c->mEnabledCalled) {
                    // Cleared first, so a SetEnabled(false) inside OnDisable does not call it a
                    // second time.
                    c->mEnabledCalled = false;
                    c->OnDisable();
                }
            }
        }
    }
}

// Takes ownership. On an active object outside a batch, Awake and OnEnable have run by the time it
// returns; otherwise mAwoken is not set here, and until it is, SetEnabled only stores its flag.
Component* GameObject::AttachComponent(std::unique_ptr<Component> c) {
    Component* raw = c.get();
    raw->mGameObject = this;
    mComponents.push_back(std::move(c));
    World& w = World::Get();
    w.RegisterComponent(raw);
    if (!w.InBatch() && activeInHierarchy()) {
        raw->mAwoken = true;
        raw->Awake();
        // Awake may have destroyed the component, switched it or its object off, or already caused
        // OnEnable by toggling SetEnabled, so all of this is checked again.
        if (raw->Control()->ptr && raw->mEnabled && activeInHierarchy() && !raw->mEnabledCalled) {
            raw->mEnabledCalled = true;
            raw->OnEnable();
        }
    }
    return raw;
}

// Puts t in the place of the current transform with the same local pose, parent, children and
// position among its siblings. Raw pointers to the old transform no longer lead into the tree.
Transform* GameObject::ReplaceTransform(std::unique_ptr<Transform> t) {
    Transform* old = mTransform;
    Transform* nt = t.get();
    nt->mGameObject = this;
    if (old) {
        nt->mLocalPosition = old->mLocalPosition;
        nt->mLocalRotation = old->mLocalRotation;
        nt->mLocalScale = old->mLocalScale;
        nt->mParent = old->mParent;
        nt->mChildren = old->mChildren;
        // Links run both ways, so the children's parent pointers and the entry in the parent's
        // list are both changed to nt.
        for (Transform* c : nt->mChildren) c->mParent = nt;
        if (old->mParent)
            for (auto& s : old->mParent->mChildren)
                if (s == old) s = nt;
        // Cut off from the tree and marked dead, so holders of its control block see it as gone.
        old->mParent = nullptr;
        old->mChildren.clear();
        old->Control()->ptr = nullptr;
    }
    nt->MarkDirty();
    ++detail::gParentClock;
    detail::BumpHierarchyEpoch();  // the children have a new parent
    detail::BumpStructureEpoch();
    mTransform = nt;
    // The transform is kept as the first component: it takes over the old one's slot, or is
    // inserted in front if the old one is not there.
    if (!mComponents.empty() && mComponents[0].get() == old) {
        World::Get().RegisterComponent(nt);
        // The old transform stays allocated (its control dead) until the world compacts its lists.
        std::unique_ptr<Component> oldPtr = std::move(mComponents[0]);
        mComponents[0] = std::move(t);
        World::Get().Bury(std::move(oldPtr));
    } else {
        mComponents.insert(mComponents.begin(), std::move(t));
        World::Get().RegisterComponent(nt);
    }
    // Counts as awoken without a call to Awake or OnEnable.
    nt->mAwoken = true;
    return nt;
}

// Offers the message to every live component, not just the first that handles it, and returns true
// if at least one had a handler.
bool GameObject::SendMessage(const std::string& method, const std::string& arg) {
    bool handled = false;
    // A handler may add or destroy components, so the loop runs over a list of Refs taken
    // beforehand; one destroyed on the way gives null and is skipped.
    std::vector<Ref<Component>> comps;
    for (auto& c : mComponents)
        if (c && c->Control()->ptr) comps.emplace_back(c.get());
    for (auto& r : comps)
        if (Component* c = r.Get()) handled |= c->HandleMessage(method, arg);
    return handled;
}

}  // namespace eng
