// The frame loop, object ownership and destruction, invocations and routines.
#include "platform/core/World.h"

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <typeindex>
#include <unordered_map>

#include "platform/core/Log.h"
#include "platform/core/Messages.h"
#include "platform/core/Random.h"
#include "platform/core/SceneManager.h"
#include "platform/core/Time.h"

namespace eng {

// Keeps one process-wide set of game objects and components and steps everything that happens to
// them in a frame. Objects are owned by one list, while components also sit in raw-pointer lists
// by role, so a frame only walks the components with the matching hook. Destruction has two
// stages: the control block's pointer is set to null at once, which is how the rest of the code
// recognises a dead object, and the memory is freed later in Compact. Tick fixes the order of
// input, starts, updates, invocations, routines, destruction, scene loads and rendering. Code that
// runs callbacks uses indices, sizes taken beforehand or copies, because a callback may add to the
// lists being walked.
World& World::Get() {
    static World w;
    return w;
}

World::World() = default;

// ---------------------------------------------------------------- objects

GameObject* World::NewGameObject(const std::string& name, Transform* parent, int sceneHandle) {
    // The object is stored in mObjects before its transform is registered, and the transform is
    // marked awoken from the start, so Awaken and EndBatch do not call Awake on it. The
    // transform's hooks are noted first because FrameHooksOf answers "all hooks" for a type it has
    // not been told about.
    auto go = std::unique_ptr<GameObject>(new GameObject());
    GameObject* raw = go.get();
    raw->mName = name;
    detail::NoteFrameHooksOf<Transform>();
    auto t = std::make_unique<Transform>();
    raw->mTransform = t.get();
    t->mGameObject = raw;
    t->mAwoken = true;
    raw->mComponents.push_back(std::move(t));
    mObjects.push_back(std::move(go));
    RegisterComponent(raw->mTransform);
    // A dead parent counts as no parent: the new object then becomes a root. Only roots get a
    // scene here, and a negative handle means the active scene, which is created first if there is
    // none.
    if (parent && parent->Control()->ptr) {
        raw->mTransform->mParent = parent;
        parent->mChildren.push_back(raw->mTransform);
        ++detail::gParentClock;  // a parent kept its chain's answer while it had no children
    } else {
        if (sceneHandle < 0) {
            SceneManager::EnsureDefaultScene();
            sceneHandle = mActiveScene;
        }
        raw->mScene = sceneHandle;
    }
    detail::BumpStructureEpoch();  // a new child, now linked
    if (InBatch()) mBatchObjects.push_back(raw);
    return raw;
}

// Needs a fully constructed component, since typeid must see its final class. A component with at
// least one frame hook also waits in mToStart, because Update and LateUpdate are withheld until
// mStarted is set.
void World::RegisterComponent(Component* c) {
    c->mTypeId = detail::TypeIdOf(typeid(*c));
    detail::BumpStructureEpoch();
    mComponents.push_back(c);
    const std::uint8_t hooks = detail::FrameHooksOf(c->mTypeId);
    if (hooks) mToStart.push_back(c);
    if (hooks & detail::kHookUpdate) mUpdaters.push_back(c);
    if (hooks & detail::kHookLateUpdate) mLateUpdaters.push_back(c);
    for (auto& r : mRegistries)
        if (r->matches(c)) r->items.push_back(c);
}

// Fills the new registry from the components that already exist; RegisterComponent keeps it up to
// date afterwards. The returned reference stays valid when mRegistries grows, because each
// registry is held through its own pointer.
detail::TypeRegistry& World::NewTypeRegistry(bool (*matches)(Component*)) {
    auto r = std::make_unique<detail::TypeRegistry>();
    r->matches = matches;
    for (Component* c : mComponents)
        if (matches(c)) r->items.push_back(c);
    mRegistries.push_back(std::move(r));
    return *mRegistries.back();
}

// Dead objects stay in mObjects until Compact, so walks over the list have to test the control
// pointer.
std::vector<GameObject*> World::AllGameObjects() const {
    std::vector<GameObject*> out;
    out.reserve(mObjects.size());
    for (auto& g : mObjects)
        if (g->Control()->ptr) out.push_back(g.get());
    return out;
}

std::vector<GameObject*> World::RootObjects(int sceneHandle) const {
    std::vector<GameObject*> out;
    // The scene is compared for roots only; NewGameObject does not set it on an object created
    // under a parent.
    for (auto& g : mObjects)
        if (g->Control()->ptr && !g->mTransform->parent() && g->mScene == sceneHandle) out.push_back(g.get());
    return out;
}

void World::SetObjectScene(GameObject* root, int handle) {
    root->mScene = handle;
    detail::BumpStructureEpoch();  // draw order ties follow scenes
}

// Collects the active part of the subtree first and runs hooks afterwards, so hooks that add or
// move children do not disturb the walk. The order is parent before children and siblings in
// order: for A with children B and C, the stack receives C then B, and the list becomes A, B, C.
void World::Awaken(GameObject* go) {
    std::vector<GameObject*> list;
    std::vector<GameObject*> todo{go};
    while (!todo.empty()) {
        GameObject* g = todo.back();
        todo.pop_back();
        if (!g->activeSelf()) continue;
        list.push_back(g);
        auto& ch = g->transform()->children();
        for (auto it = ch.rbegin(); it != ch.rend(); ++it) todo.push_back((*it)->gameObject());
    }
    for (GameObject* g : list) {
        // Checked again because an earlier Awake or OnEnable in this loop may have destroyed or
        // deactivated this object.
        if (!g->Control()->ptr || !g->activeInHierarchy()) continue;
        // Index loop: Awake may add components.
        for (size_t i = 0; i < g->mComponents.size(); ++i) {
            Component* c = g->mComponents[i].get();
            if (!c || !c->Control()->ptr) continue;
            if (!c->mAwoken) {
                c->mAwoken = true;
                c->Awake();
            }
            // Awake may have destroyed or disabled the component, so everything is tested afresh.
            // The flag is set before OnEnable so that a nested pass does not call it twice, and
            // DestroyNow uses it to send OnDisable only where OnEnable was sent.
            if (c->Control()->ptr && c->mEnabled && g->activeInHierarchy() && !c->mEnabledCalled) {
                c->mEnabledCalled = true;
                c->OnEnable();
            }
        }
    }
}

void World::BeginBatch() { ++mBatchDepth; }

// Only the outermost EndBatch does the work, and a call without an open batch does nothing. All
// Awake calls of the batch come before its OnEnable calls, so an OnEnable can rely on other
// objects of the batch being awake.
void World::EndBatch() {
    if (mBatchDepth == 0) return;
    if (--mBatchDepth > 0) return;
    // The list is moved out before any hook runs, so a batch opened by one of the hooks collects
    // into a fresh list.
    auto objs = std::move(mBatchObjects);
    mBatchObjects.clear();
    for (GameObject* g : objs) {
        if (!g->Control()->ptr || !g->activeInHierarchy()) continue;
        for (size_t i = 0; i < g->mComponents.size(); ++i) {
            Component* c = g->mComponents[i].get();
            if (!c || !c->Control()->ptr || c->mAwoken) continue;
            c->mAwoken = true;
            c->Awake();
        }
    }
    for (GameObject* g : objs) {
        if (!g->Control()->ptr || !g->activeInHierarchy()) continue;
        for (size_t i = 0; i < g->mComponents.size(); ++i) {
            Component* c = g->mComponents[i].get();
            if (!c || !c->Control()->ptr) continue;
            // Catches a component the first pass skipped, for example because its object was
            // inactive at that moment.
            if (!c->mAwoken) { c->mAwoken = true; c->Awake(); }
            if (c->Control()->ptr && c->mEnabled && g->activeInHierarchy() && !c->mEnabledCalled) {
                c->mEnabledCalled = true;
                c->OnEnable();
            }
        }
    }
}

// Lists the object before its living descendants; DestroyNow runs its hooks in this order.
void World::DestroyRecursive(GameObject* go, std::vector<Object*>& dead) {
    dead.push_back(go);
    for (Transform* c : go->transform()->children())
        if (c->Control()->ptr) DestroyRecursive(c->gameObject(), dead);
}

// Marks an object as dead, with its whole subtree if it is a game object, after running the
// closing hooks. It frees no memory, so raw pointers held by loops further up the call stack stay
// usable until Compact. Null and already dead objects are ignored.
void World::DestroyNow(Object* obj) {
    if (!obj || !obj->Control()->ptr) return;
    obj->mDestroyRequested = true;
    mNeedsCompact = true;
    // On the way out, after references turned dead: a list built by a hook on the way still held them.
    struct BumpOnExit {
        ~BumpOnExit() { detail::BumpStructureEpoch(); }
    } bump;
    if (auto* go = dynamic_cast<GameObject*>(obj)) {
        std::vector<Object*> list;
        DestroyRecursive(go, list);
        // Hooks first, while the whole subtree still exists.
        for (Object* o : list) {
            auto* g = static_cast<GameObject*>(o);
            g->mDestroyRequested = true;
            StopRoutinesOf(g);
            for (size_t i = 0; i < g->mComponents.size(); ++i) {
                Component* c = g->mComponents[i].get();
                if (!c || !c->Control()->ptr) continue;
                StopRoutinesOf(c);
                CancelInvocations(c, nullptr);
                // OnDisable goes through the whole subtree before the first OnDestroy, so no
                // OnDestroy meets a component of the subtree that still counts as enabled.
                if (c->mEnabledCalled) {
                    c->mEnabledCalled = false;
                    c->OnDisable();
                }
            }
        }
        for (Object* o : list) {
            auto* g = static_cast<GameObject*>(o);
            for (size_t i = 0; i < g->mComponents.size(); ++i) {
                Component* c = g->mComponents[i].get();
                if (!c || !c->Control()->ptr) continue;
                // A component that was never awoken gets no OnDestroy.
                if (c->mAwoken) c->OnDestroy();
            }
        }
        // Only the top object is unlinked from a living parent; the links inside the subtree die
        // with it.
        if (Transform* p = go->transform()->parent()) {
            auto& l = p->mChildren;
            l.erase(std::remove(l.begin(), l.end(), go->transform()), l.end());
            go->transform()->mParent = nullptr;
            ++detail::gParentClock;
            detail::BumpHierarchyEpoch();
        }
        // References turn dead only now, after every hook, so hooks could still reach the other
        // objects of the subtree.
        for (Object* o : list) {
            auto* g = static_cast<GameObject*>(o);
            for (auto& c : g->mComponents)
                if (c) c->Control()->ptr = nullptr;
            g->Control()->ptr = nullptr;
        }
        mObjectsDied = true;
        return;
    }
    auto* c = dynamic_cast<Component*>(obj);
    if (!c) {
        obj->Control()->ptr = nullptr;
        return;
    }
    if (dynamic_cast<Transform*>(c) && c->gameObject() && c->gameObject()->transform() == c) {
        Log::Error("Destroying the transform is not allowed; destroy the game object '" + c->GetName() + "' instead");
        // The request flag is taken back, since QueueDestroy drops an immediate request for an
        // object that already carries it.
        obj->mDestroyRequested = false;
        return;
    }
    StopRoutinesOf(c);
    CancelInvocations(c, nullptr);
    if (c->mEnabledCalled) {
        c->mEnabledCalled = false;
        c->OnDisable();
    }
    if (c->mAwoken) c->OnDestroy();
    c->Control()->ptr = nullptr;
    // Tells Compact which living objects have a component list to clean, so it can leave the
    // others alone.
    if (c->mGameObject) c->mGameObject->mHoldsDeadComponents = true;
    mComponentsDied = true;
}

// Takes ownership of an object that has already been replaced and keeps its memory until the next
// Compact. No hooks are run for it.
void World::Bury(std::unique_ptr<Object> obj) {
    if (!obj) return;
    obj->Control()->ptr = nullptr;
    detail::BumpStructureEpoch();
    mGraveyard.push_back(std::move(obj));
    mNeedsCompact = true;
}

// The object must not be null. An immediate request sets the flag, so a second immediate one is
// dropped; a delayed request leaves the flag alone, so the object can still be destroyed sooner.
// With game time 10 and delay 2 the entry falls due at 12. The queue holds the control block, so
// an entry whose object has died meanwhile is recognised and skipped.
void World::QueueDestroy(Object* obj, float delay) {
    if (!obj->mDestroyRequested || delay > 0) {
        if (delay <= 0) obj->mDestroyRequested = true;
        mDestroyQueue.push_back({obj->Control(), Time::timeAsDouble() + std::max(0.0f, delay)});
    }
}

void World::ProcessDestroyQueue() {
    double now = Time::timeAsDouble();
    // Destroying may queue more (OnDestroy calling Destroy): loop until stable within this frame.
    for (int pass = 0; pass < 8 && !mDestroyQueue.empty(); ++pass) {
        std::vector<Pending> due;
        std::vector<Pending> later;
        for (auto& p : mDestroyQueue) (p.due <= now + 1e-9 ? due : later).push_back(p);
        // The queue is replaced before anything is destroyed, so requests made by hooks land in
        // the new queue and are seen by the next pass. After eight passes the rest waits for the
        // next frame, which stops a chain of hooks that keep queueing from holding up the frame.
        mDestroyQueue = std::move(later);
        if (due.empty()) break;
        for (auto& p : due)
            if (p.obj->ptr) DestroyNow(p.obj->ptr);
    }
}

void World::Compact() {
    if (!mNeedsCompact) return;
    mNeedsCompact = false;
    auto dead = [](Component* c) { return !c->Control()->ptr; };
    // The raw-pointer lists must be cleaned before any memory is freed, because the test reads
    // each component's control block.
    for (auto* list : {&mComponents, &mToStart, &mUpdaters, &mLateUpdaters})
        list->erase(std::remove_if(list->begin(), list->end(), dead), list->end());
    for (auto& r : mRegistries) r->items.erase(std::remove_if(r->items.begin(), r->items.end(), dead), r->items.end());
    // One pass in creation order, in place: the dead objects leave, and only the live objects that lost a
    // component on its own have their lists compacted (a buried transform was already replaced in its
    // list). Destruction order is as it always was: those components first, then the dead objects, oldest
    // first, then the graveyard.
    std::vector<std::unique_ptr<GameObject>> deadObjects;
    // Skipped when only Bury asked for compaction, as then no object or component list has a dead
    // entry to remove.
    if (mObjectsDied || mComponentsDied) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < mObjects.size(); ++i) {
            std::unique_ptr<GameObject>& g = mObjects[i];
            if (!g->Control()->ptr) {
                deadObjects.push_back(std::move(g));
                continue;
            }
            if (g->mHoldsDeadComponents) {
                g->mHoldsDeadComponents = false;
                auto& cs = g->mComponents;
                cs.erase(std::remove_if(cs.begin(), cs.end(), [](const std::unique_ptr<Component>& c) {
                             return !c || !c->Control()->ptr;
                         }),
                         cs.end());
            }
            // Living objects slide down over the gaps and keep their order. With A, dead B, C,
            // object C moves from slot 2 to slot 1 and the list is cut to 2.
            if (kept != i) mObjects[kept] = std::move(g);
            ++kept;
        }
        mObjects.resize(kept);
        mObjectsDied = false;
        mComponentsDied = false;
    }
    deadObjects.clear();
    mGraveyard.clear();
}

// ---------------------------------------------------------------- frame loop

void World::AddSystem(ISystem* system, std::initializer_list<FramePhase> phases) {
    // Adding a system twice has no effect, and its first set of phases stays. The pointer is not
    // owned, so the system must outlive its registration.
    for (auto& [s, p] : mSystems)
        if (s == system) return;
    mSystems.emplace_back(system, std::vector<FramePhase>(phases));
    RebuildPhaseLists();
}

void World::RemoveSystem(ISystem* system) {
    mSystems.erase(std::remove_if(mSystems.begin(), mSystems.end(), [&](auto& e) { return e.first == system; }),
                   mSystems.end());
    RebuildPhaseLists();
}

// Builds new lists and leaves the old ones untouched, since RunPhase may still be walking one. A
// system removed during a phase may therefore still be stepped in that phase. Within a phase,
// systems run in the order they were added.
void World::RebuildPhaseLists() {
    for (int i = 0; i < static_cast<int>(FramePhase::Count); ++i) {
        auto list = std::make_shared<std::vector<ISystem*>>();
        for (auto& [s, phases] : mSystems)
            if (std::find(phases.begin(), phases.end(), static_cast<FramePhase>(i)) != phases.end()) list->push_back(s);
        mPhaseSystems[i] = std::move(list);
    }
}

int World::AddFrameHook(FramePhase phase, std::function<void()> fn) {
    // Reset clears the hooks but not this counter, so an id from before a reset cannot remove a
    // newer hook.
    int id = mNextHook++;
    mHooks.push_back({id, phase, std::move(fn)});
    return id;
}

// Only empties the function, because RunPhase may be walking mHooks by index; Tick erases the
// empty entries near the end of the frame.
void World::RemoveFrameHook(int id) {
    for (auto& h : mHooks)
        if (h.id == id) h.fn = nullptr;
}

void World::RunAtFrameEnd(std::function<void()> fn) { mFrameEnd.push_back(std::move(fn)); }

void World::RunPhase(FramePhase p) {
    // A shared snapshot: systems added or removed by a step change the list for the next phase only.
    const std::shared_ptr<const std::vector<ISystem*>> systems = mPhaseSystems[static_cast<int>(p)];
    if (systems)
        for (ISystem* s : *systems) s->Step(p);
    for (size_t i = 0; i < mHooks.size(); ++i)
        if (mHooks[i].phase == p && mHooks[i].fn) {
            // Called through a copy, since the hook may remove itself or add others and so move
            // the vector's contents. A hook added for the phase now running still runs in it, as
            // the size is read anew each round.
            auto fn = mHooks[i].fn;
            fn();
        }
}

void World::UpdateComponents(bool late) {
    // Components added during this pass wait for the next frame (sizes taken before any hook runs).
    if (late) {
        const size_t n = mLateUpdaters.size();
        for (size_t i = 0; i < n; ++i) {
            Component* c = mLateUpdaters[i];
            // A component created during this frame's Update is already in the list here; the
            // mStarted test holds it back until its Start has run in a later frame.
            if (c->Control()->ptr && c->mStarted && c->isActiveAndEnabled()) c->LateUpdate();
        }
        return;
    }
    // Taken before the Start calls, so a component added by a Start waits for the next frame,
    // while one started just now gets its first Update in the same frame.
    const size_t updaters = mUpdaters.size();
    const size_t waiting = mToStart.size();
    bool started = false;
    for (size_t i = 0; i < waiting; ++i) {
        Component* c = mToStart[i];
        // A component that is not awake or not active stays in mToStart and is tried again each
        // frame until it starts or dies.
        if (!c->Control()->ptr || c->mStarted || !c->mAwoken || !c->isActiveAndEnabled()) continue;
        c->mStarted = true;
        started = true;
        c->Start();
    }
    if (started)
        mToStart.erase(std::remove_if(mToStart.begin(), mToStart.end(),
                                      [](Component* c) { return !c->Control()->ptr || c->mStarted; }),
                       mToStart.end());
    for (size_t i = 0; i < updaters; ++i) {
        Component* c = mUpdaters[i];
        if (c->Control()->ptr && c->mStarted && c->isActiveAndEnabled()) c->Update();
    }
}

// Runs one frame. Destruction follows LateUpdate, so objects destroyed with no delay during the
// updates still exist for the rest of those steps, and Compact precedes scene loading and
// rendering, which then find the lists cleaned. mInTick tells StartRoutine which frame a new
// routine belongs to.
void World::Tick(double unscaledDelta, double realDelta) {
    mInTick = true;
    Time::Advance(unscaledDelta, realDelta);
    RunPhase(FramePhase::Input);
    Messages::DeliverQueued();
    UpdateComponents(false);
    RunPhase(FramePhase::Update);
    StepInvocations();
    StepRoutines();
    RunPhase(FramePhase::Routines);
    RunPhase(FramePhase::Tweens);
    RunPhase(FramePhase::Physics);
    UpdateComponents(true);
    RunPhase(FramePhase::LateUpdate);
    ProcessDestroyQueue();
    RunPhase(FramePhase::Destroy);
    // Moved out first: a function that queues another one here defers it to the end of the next
    // frame.
    auto end = std::move(mFrameEnd);
    mFrameEnd.clear();
    for (auto& f : end) f();
    Compact();
    mHooks.erase(std::remove_if(mHooks.begin(), mHooks.end(), [](const Hook& h) { return !h.fn; }), mHooks.end());
    SceneManager::StepLoads();
    RunPhase(FramePhase::SceneLoads);
    RunPhase(FramePhase::Render);
    // Counted up only after rendering, so all phases of a tick see the same frame number.
    ++mFrame;
    mInTick = false;
}

void World::Run(int frames, double dt) {
    for (int i = 0; i < frames && !mQuitRequested; ++i) Tick(dt, dt);
}

// Measures unscaled time, so a time scale of 0 does not stall it, but dt must be above 0. The
// small tolerance absorbs rounding: ten steps of 0.1 add up to slightly less than 1, and without
// it RunFor(1, 0.1) could run an eleventh tick.
void World::RunFor(double seconds, double dt) {
    double start = Time::unscaledTimeAsDouble();
    while (Time::unscaledTimeAsDouble() - start < seconds - 1e-9 && !mQuitRequested) Tick(dt, dt);
}

// Destroys all objects with their hooks, drops pending work and returns clocks, random state and
// counters to a start state. Registered systems stay and are told through OnWorldReset.
void World::Reset() {
    ++mBatchDepth;  // no Awake during teardown
    for (auto& g : mObjects)
        if (g->Control()->ptr && !g->mTransform->parent()) DestroyNow(g.get());
    mBatchDepth = 0;
    mBatchObjects.clear();
    // Suspended routines are destroyed here, as no later StepRoutines would do it; clearing the
    // shared flag first lets handles held elsewhere see that they ended.
    for (auto& r : mRoutines)
        if (r.handle) {
            *r.alive = false;
            r.handle.destroy();
        }
    mRoutines.clear();
    mInvocations.clear();
    mDestroyQueue.clear();
    mFrameEnd.clear();
    mHooks.clear();
    mNeedsCompact = true;
    Compact();
    for (auto* list : {&mComponents, &mToStart, &mUpdaters, &mLateUpdaters}) list->clear();
    for (auto& r : mRegistries) r->items.clear();
    mObjects.clear();
    // Scene events are cleared first, so systems may subscribe again in OnWorldReset.
    SceneManager::Reset();
    // Walks a copy, so a system may add or remove systems from OnWorldReset.
    auto systems = mSystems;
    for (auto& [s, p] : systems) s->OnWorldReset();
    Messages::Clear();
    Time::Reset();
    Random::InitState(RandomSeam::NextSeed());
    mActiveScene = -1;
    mFrame = 0;
    mQuitRequested = false;
}

// The count is taken first, so components added by a handler are not notified of this change.
void World::SendApplicationFocus(bool focus) {
    size_t n = mComponents.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = mComponents[i];
        if (c->Control()->ptr && c->mAwoken && c->isActiveAndEnabled()) c->OnApplicationFocus(focus);
    }
}

void World::SendApplicationPause(bool paused) {
    size_t n = mComponents.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = mComponents[i];
        if (c->Control()->ptr && c->mAwoken && c->isActiveAndEnabled()) c->OnApplicationPause(paused);
    }
}

void World::SendApplicationQuit() {
    size_t n = mComponents.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = mComponents[i];
        // Unlike focus and pause, this also reaches inactive and disabled components, as long as
        // they were awoken.
        if (c->Control()->ptr && c->mAwoken) c->OnApplicationQuit();
    }
}

// ---------------------------------------------------------------- invocations

void World::AddInvocation(Invocation inv) { mInvocations.push_back(std::move(inv)); }

// The owner must not be null; a null name cancels all of its invocations. Entries are only marked,
// since this may be called from a callback while StepInvocations walks the list.
void World::CancelInvocations(const Object* owner, const std::string* name) {
    for (auto& inv : mInvocations)
        if (inv.owner && inv.owner.get() == owner->Control().get() && (!name || inv.name == *name)) inv.cancelled = true;
}

bool World::HasInvocation(const Object* owner, const std::string& name) const {
    for (auto& inv : mInvocations)
        if (!inv.cancelled && inv.owner && inv.owner.get() == owner->Control().get() && inv.name == name) return true;
    return false;
}

void World::StepInvocations() {
    double now = Time::timeAsDouble();
    double unow = Time::unscaledTimeAsDouble();
    // Invocations added by a callback lie beyond this count and are first looked at in the next
    // frame.
    size_t n = mInvocations.size();
    for (size_t i = 0; i < n; ++i) {
        // Copy out: the callback may add invocations and reallocate the vector.
        if (mInvocations[i].cancelled) continue;
        if (mInvocations[i].owner && !mInvocations[i].owner->ptr) {
            mInvocations[i].cancelled = true;
            continue;
        }
        double t = mInvocations[i].unscaled ? unow : now;
        if (mInvocations[i].due > t + 1e-9) continue;
        auto fn = mInvocations[i].fn;
        // The entry is updated before its callback runs, so the callback can cancel it. The next
        // due time counts from the previous one and not from now, which keeps the rhythm: due 1.0
        // with rate 0.5, fired at 1.7, becomes due at 1.5 and fires again in the next frame. A
        // repeating entry fires at most once a frame.
        if (mInvocations[i].rate > 0) mInvocations[i].due += mInvocations[i].rate;
        else mInvocations[i].cancelled = true;
        if (fn) fn();
    }
    mInvocations.erase(std::remove_if(mInvocations.begin(), mInvocations.end(),
                                      [](const Invocation& i) { return i.cancelled; }),
                       mInvocations.end());
}

// ---------------------------------------------------------------- routines

namespace {
bool WaitReady(const RoutineWait& w, bool laterFrame) {
    // A wait never ends in the frame it began in, even one of zero seconds.
    if (!laterFrame) return false;
    switch (w.kind) {
        case RoutineWait::Kind::NextFrame: return true;
        // Seconds follows game time and stands still at time scale 0; RealSeconds follows the
        // unscaled clock, which goes on.
        case RoutineWait::Kind::Seconds: return Time::timeAsDouble() + 1e-9 >= w.until;
        case RoutineWait::Kind::RealSeconds: return Time::unscaledTimeAsDouble() + 1e-9 >= w.until;
        case RoutineWait::Kind::Condition: return !w.condition || w.condition();
        // Not reached in normal stepping: ResumeRoutine pushes the nested routine at once, so the
        // innermost step is never left in this kind of wait.
        case RoutineWait::Kind::Nested: return false;
    }
    return true;
}
}  // namespace

namespace {
// Resumes the innermost step; returns true when the whole routine finished.
bool ResumeRoutine(std::vector<Routine::Handle>& stack, std::int64_t frame, std::int64_t& waitFrame) {
    // The outermost routine is at the front and the innermost at the back. If A awaits B, the
    // stack grows from [A] to [A, B] and B runs at once; when B ends it is popped and A continues
    // in the same frame.
    while (!stack.empty()) {
        Routine::Handle h = stack.back();
        h.resume();
        if (h.promise().done) {
            // Only the outermost routine's error is logged here, as no parent is left to resume
            // after it. Rethrowing is how the message is read, and the catch keeps the error from
            // leaving the frame loop.
            if (stack.size() == 1 && h.promise().error) {
                try {
                    std::rethrow_exception(h.promise().error);
                } catch (const std::exception& e) {
                    Log::Error(std::string("Routine failed: ") + e.what());
                } catch (...) {
                    Log::Error("Routine failed with an unknown error");
                }
            }
            stack.pop_back();  // a nested frame is destroyed by the awaiting Routine object in its parent
            if (stack.empty()) return true;
            continue;  // the parent goes on in the same frame
        }
        RoutineWait& w = h.promise().wait;
        if (w.kind == RoutineWait::Kind::Nested) {
            stack.push_back(Routine::Handle::from_address(w.nested.address()));
            continue;
        }
        waitFrame = frame;
        return false;
    }
    return true;
}
}  // namespace

// Runs the routine at once up to its first wait; one that never waits is finished on return, and
// its handle already says so. Release hands over the coroutine frame, so from here on the world
// must destroy it.
RoutineHandle World::StartRoutine(Routine r, Component* owner) {
    if (!r.Valid()) return {};
    RunningRoutine rr;
    rr.handle = r.Release();
    // Kept apart from the owner itself, so that StepRoutines can tell a routine without an owner
    // from one whose owner has died.
    rr.hasOwner = owner != nullptr;
    if (owner) rr.owner = owner->Control();
    rr.alive = std::make_shared<bool>(true);
    rr.stack.push_back(rr.handle);
    RoutineHandle handle{rr.alive};
    // With mFrame at 10, a routine started inside the tick records 10 and goes on in frame 11 at
    // the earliest; one started between ticks records 9 and can go on in frame 10.
    std::int64_t waitFrame = 0;
    // Started between frames, a "next frame" wait ends in the coming frame.
    bool done = ResumeRoutine(rr.stack, mInTick ? mFrame : mFrame - 1, waitFrame);
    if (done) {
        *rr.alive = false;
        rr.handle.destroy();
        return handle;
    }
    // Remember the frame it suspended in, so "next frame" waits are not satisfied in this frame.
    rr.waitFrame = waitFrame;
    mRoutines.push_back(std::move(rr));
    return handle;
}

// Only clears the shared flag; StepRoutines destroys the coroutine frame later, so a routine may
// stop itself while it is running.
void World::StopRoutine(const RoutineHandle& h) {
    if (h.alive) *h.alive = false;
}

void World::StopRoutinesOf(const Object* owner) {
    for (auto& r : mRoutines)
        if (r.hasOwner && r.owner.get() == owner->Control().get()) *r.alive = false;
}

void World::StepRoutines() {
    size_t n = mRoutines.size();
    for (size_t i = 0; i < n; ++i) {
        RunningRoutine* r = &mRoutines[i];
        if (!*r->alive) continue;
        if (r->hasOwner) {
            Object* o = r->owner->ptr;
            auto* c = static_cast<Component*>(o);
            // An owner that is dead or whose game object is inactive ends the routine for good; it
            // does not resume on reactivation. Merely disabling the component does not stop it.
            // The cast relies on StartRoutine accepting only components as owners.
            if (!o || !c->gameObject()->activeInHierarchy()) {
                *r->alive = false;
                continue;
            }
        }
        std::int64_t wf = r->waitFrame;
        // The stack is never empty here, because a routine that finished has its flag cleared and
        // was skipped above.
        if (!WaitReady(r->stack.back().promise().wait, mFrame > wf)) continue;
        // Copy the stack out: resuming may start routines and reallocate mRoutines.
        auto stack = r->stack;
        std::int64_t newWait = wf;
        bool done = ResumeRoutine(stack, mFrame, newWait);
        // Fetched again, since the old pointer may be stale after the resume. The flag is only
        // ever cleared, so a routine that stopped itself and then waited is still removed below.
        r = &mRoutines[i];
        r->stack = std::move(stack);
        r->waitFrame = newWait;
        if (done) *r->alive = false;
    }
    for (auto it = mRoutines.begin(); it != mRoutines.end();) {
        if (!*it->alive) {
            // Only the outermost handle is destroyed; nested frames go with the parent that holds
            // them.
            it->handle.destroy();
            it = mRoutines.erase(it);
        } else {
            ++it;
        }
    }
}

RoutineHandle Routines::Start(Routine r) { return World::Get().StartRoutine(std::move(r), nullptr); }
void Routines::Stop(const RoutineHandle& h) { World::Get().StopRoutine(h); }

// A null operation counts as done, so the wait ends in the next frame. The condition holds a share
// of the operation and keeps it alive while the routine waits.
WaitFor::WaitFor(std::shared_ptr<AsyncOperation> op) {
    w.kind = RoutineWait::Kind::Condition;
    w.condition = [op] { return !op || op->isDone(); };
}

namespace detail {
TypeRegistry& NewTypeRegistry(bool (*matches)(Component*)) { return World::Get().NewTypeRegistry(matches); }

namespace {
struct TypeIds {
    std::unordered_map<const std::type_info*, int> byAddress;
    std::unordered_map<std::type_index, int> byType;
};
TypeIds& Ids() {
    static TypeIds ids;
    return ids;
}
}  // namespace

int TypeIdOf(const std::type_info& type) {
    // By address first; the same class may have several type_info objects across libraries, so a miss
    // falls back to comparing by name, once per address.
    TypeIds& ids = Ids();
    if (auto it = ids.byAddress.find(&type); it != ids.byAddress.end()) return it->second;
    // Ids are dense and start at 0, so they can index HookTable. The size is read before the
    // insertion, and a class already known under another address keeps its first id.
    auto [it, added] = ids.byType.emplace(std::type_index(type), static_cast<int>(ids.byType.size()));
    ids.byAddress.emplace(&type, it->second);
    return it->second;
}

int TypeIdCount() { return static_cast<int>(Ids().byType.size()); }

namespace {
constexpr std::uint8_t kHooksUnknown = 0xff;
std::vector<std::uint8_t>& HookTable() {
    static std::vector<std::uint8_t> table;
    return table;
}
}  // namespace

void NoteFrameHooks(const std::type_info& type, std::uint8_t hooks) {
    const auto id = static_cast<std::size_t>(TypeIdOf(type));
    auto& table = HookTable();
    // Slots skipped by the growth are marked unknown: noting id 3 in a table of one entry makes it
    // four long, with 1 and 2 unknown.
    if (id >= table.size()) table.resize(id + 1, kHooksUnknown);
    table[id] = hooks;
}

std::uint8_t FrameHooksOf(int typeId) {
    const auto& table = HookTable();
    const auto id = static_cast<std::size_t>(typeId);
    // An unknown type is treated as having every hook: calling an empty Update costs a little,
    // while leaving out a real one would break the component.
    if (typeId < 0 || id >= table.size() || table[id] == kHooksUnknown) return kAllHooks;
    return table[id];
}

const std::vector<Component*>& AllComponents() { return World::Get().AllComponents(); }
double GameTimeNow() { return Time::timeAsDouble(); }
double UnscaledTimeNow() { return Time::unscaledTimeAsDouble(); }
}  // namespace detail

// ---------------------------------------------------------------- Application

namespace {
// Lives apart from the world, so World::Reset leaves these values as they are.
struct AppState {
    int targetFrameRate = -1;
    bool multiTouch = true;
    bool headless = false;
    std::string language;
};
AppState& App() {
    static AppState s;
    return s;
}
}  // namespace

int Application::targetFrameRate() { return App().targetFrameRate; }
void Application::SetTargetFrameRate(int fps) { App().targetFrameRate = fps; }
bool Application::multiTouchEnabled() { return App().multiTouch; }
void Application::SetMultiTouchEnabled(bool on) { App().multiTouch = on; }
bool Application::isHeadless() { return App().headless; }
void Application::SetHeadless(bool h) { App().headless = h; }
std::string Application::platform() { return "desktop"; }
std::string Application::version() {
#ifdef MR_VERSION
    return MR_VERSION;
#else
    return "0.0.0";
#endif
}

// A language set by SetSystemLanguage wins. Otherwise the first non-empty variable decides alone:
// LC_ALL=C gives English even when LANG is ja_JP.UTF-8. The tests compare the beginning of the
// locale name, so zh_TW.UTF-8 gives ChineseTraditional and zh_CN.UTF-8 gives ChineseSimplified;
// anything not listed falls back to English.
std::string Application::systemLanguage() {
    if (!App().language.empty()) return App().language;
    const char* vars[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::string loc;
    for (const char* v : vars)
        if (const char* s = std::getenv(v); s && *s) { loc = s; break; }
    if (loc.rfind("zh", 0) == 0) {
        // Traditional script regions and explicit Hant tags read the traditional table's language name.
        bool traditional = loc.find("TW") != std::string::npos || loc.find("HK") != std::string::npos ||
                           loc.find("MO") != std::string::npos || loc.find("Hant") != std::string::npos;
        return traditional ? "ChineseTraditional" : "ChineseSimplified";
    }
    if (loc.rfind("ja", 0) == 0) return "Japanese";
    if (loc.rfind("ko", 0) == 0) return "Korean";
    if (loc.rfind("fr", 0) == 0) return "French";
    if (loc.rfind("de", 0) == 0) return "German";
    if (loc.rfind("es", 0) == 0) return "Spanish";
    return "English";
}

// An empty string removes the override, and the environment decides again.
void Application::SetSystemLanguage(const std::string& lang) { App().language = lang; }

}  // namespace eng
