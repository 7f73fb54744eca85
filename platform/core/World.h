// The world: owner of every game object, the per-frame loop and the systems that hook into it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/GameObject.h"
#include "platform/core/Routine.h"

namespace eng {

/// Where a system's step runs in the frame. Order: Input, Update (components), Routines (routines and
/// invocations), Tweens, Physics, LateUpdate, Destroy (queue), SceneLoads, Render.
enum class FramePhase { Input = 0, Update, Routines, Tweens, Physics, LateUpdate, Destroy, SceneLoads, Render, Count };

/// A subsystem (tweens, physics, audio, drawing) that steps once a frame in a phase.
class ISystem {
public:
    virtual ~ISystem() = default;
    virtual void Step(FramePhase phase) = 0;
    /// Called when the world is reset (tests) or shut down; drop every reference to objects.
    virtual void OnWorldReset() {}
};

/// Process-wide; game code reaches it through the static helpers of the other classes.
class World {
public:
    static World& Get();

    /// Destroys every object, routine, invocation and scene; systems get OnWorldReset; time restarts.
    /// Tests call it between cases (see tests/TestWorld.h).
    void Reset();

    /// Runs one frame: advances time by `unscaledDelta` (and `realDelta` of wall time), then every phase.
    void Tick(double unscaledDelta, double realDelta);
    /// Runs `frames` frames of `dt` each (headless helpers and tests).
    void Run(int frames, double dt = 1.0 / 60.0);
    /// Runs frames of `dt` until `seconds` of unscaled time have passed.
    void RunFor(double seconds, double dt = 1.0 / 60.0);
    std::int64_t FrameIndex() const { return mFrame; }

    /// Registers a system (not owned). Systems in the same phase run in registration order.
    void AddSystem(ISystem* system, std::initializer_list<FramePhase> phases);
    void RemoveSystem(ISystem* system);

    /// Calls `fn` in the given phase of every frame until the returned id is removed.
    int AddFrameHook(FramePhase phase, std::function<void()> fn);
    void RemoveFrameHook(int id);

    /// Calls `fn` once at the end of this frame (after the destroy queue).
    void RunAtFrameEnd(std::function<void()> fn);

    /// Every registered component, in creation order (dead entries are skipped by users, compacted later).
    const std::vector<Component*>& AllComponents() const { return mComponents; }
    /// Every live game object, in creation order.
    std::vector<GameObject*> AllGameObjects() const;
    std::vector<GameObject*> RootObjects(int sceneHandle) const;

    /// Focus and pause changes from the window (or a test); delivered to every active component.
    void SendApplicationFocus(bool focus);
    void SendApplicationPause(bool paused);
    void SendApplicationQuit();

    /// Quit request (Application::Quit): the host loop stops after the current frame.
    void RequestQuit() { mQuitRequested = true; }
    bool QuitRequested() const { return mQuitRequested; }

    // Engine internals used by GameObject, Component and the scene loader.
    GameObject* NewGameObject(const std::string& name, Transform* parent, int sceneHandle);
    void RegisterComponent(Component* c);
    /// A per-type component list kept from now on (see FindObjectsOfType).
    detail::TypeRegistry& NewTypeRegistry(bool (*matches)(Component*));
    void Awaken(GameObject* go);  ///< first activation: Awake + OnEnable down the subtree
    void DestroyNow(Object* obj);
    void QueueDestroy(Object* obj, float delay);
    /// Keeps a dead object's memory until the next compaction (pointers to it may still be listed).
    void Bury(std::unique_ptr<Object> obj);
    /// While a batch is open (scene or template load), AddComponent defers Awake/OnEnable until EndBatch.
    void BeginBatch();
    void EndBatch();
    bool InBatch() const { return mBatchDepth > 0; }
    int ActiveSceneHandle() const { return mActiveScene; }
    void SetActiveSceneHandle(int h) { mActiveScene = h; }
    void SetObjectScene(GameObject* root, int handle);

    // Invocations.
    struct Invocation {
        std::shared_ptr<detail::ObjectControl> owner;  // component; null for engine-owned
        std::string name;
        double due = 0;
        double rate = -1;  // < 0: once
        bool unscaled = false;
        std::function<void()> fn;
        bool cancelled = false;
    };
    void AddInvocation(Invocation inv);
    void CancelInvocations(const Object* owner, const std::string* name);
    bool HasInvocation(const Object* owner, const std::string& name) const;

    // Routines.
    RoutineHandle StartRoutine(Routine r, Component* owner);
    void StopRoutine(const RoutineHandle& h);
    void StopRoutinesOf(const Object* owner);

private:
    void RebuildPhaseLists();
    World();
    void RunPhase(FramePhase p);
    void UpdateComponents(bool late);
    void StepInvocations();
    void StepRoutines();
    void ProcessDestroyQueue();
    void Compact();
    void DestroyRecursive(GameObject* go, std::vector<Object*>& dead);

    struct RunningRoutine {
        Routine::Handle handle;
        std::shared_ptr<detail::ObjectControl> owner;
        bool hasOwner = false;
        std::shared_ptr<bool> alive;
        std::vector<Routine::Handle> stack;  // nested routines, innermost last
        std::int64_t waitFrame = 0;          // frame in which it last suspended
    };
    struct Hook { int id; FramePhase phase; std::function<void()> fn; };
    struct Pending { std::shared_ptr<detail::ObjectControl> obj; double due; };

    std::vector<std::unique_ptr<GameObject>> mObjects;
    std::vector<Component*> mComponents;
    // The components the frame loop calls, in creation order: those that still wait for their first
    // frame (any of Start, Update, LateUpdate declared), and those with Update, with LateUpdate.
    std::vector<Component*> mToStart;
    std::vector<Component*> mUpdaters;
    std::vector<Component*> mLateUpdaters;
    std::vector<std::unique_ptr<detail::TypeRegistry>> mRegistries;
    std::vector<std::unique_ptr<Object>> mGraveyard;
    std::vector<Pending> mDestroyQueue;
    std::vector<Invocation> mInvocations;
    std::vector<RunningRoutine> mRoutines;
    std::vector<std::pair<ISystem*, std::vector<FramePhase>>> mSystems;
    // Per phase, the systems that step in it, in the order they were added (rebuilt when the list changes).
    std::shared_ptr<const std::vector<ISystem*>> mPhaseSystems[static_cast<int>(FramePhase::Count)];
    std::vector<Hook> mHooks;
    std::vector<std::function<void()>> mFrameEnd;
    std::vector<GameObject*> mBatchObjects;
    int mNextHook = 1;
    int mBatchDepth = 0;
    int mActiveScene = -1;
    std::int64_t mFrame = 0;
    bool mQuitRequested = false;
    bool mNeedsCompact = false;
    // What the next compaction has to walk the objects for: objects that died, objects whose component died.
    bool mObjectsDied = false;
    bool mComponentsDied = false;
    bool mInTick = false;
};

/// Application-level switches the game sets (frame rate, multi-touch) and the quit request.
class Application {
public:
    static int targetFrameRate();
    static void SetTargetFrameRate(int fps);
    static bool multiTouchEnabled();
    static void SetMultiTouchEnabled(bool on);
    static void Quit() { World::Get().RequestQuit(); }
    static bool isHeadless();
    static void SetHeadless(bool headless);
    /// "desktop" on the standalone build; the facade's implementation may report others.
    static std::string platform();
    static std::string version();
    /// The device language from the system locale, by engine language name ("English", "ChineseSimplified",
    /// "ChineseTraditional", "Japanese", ...).
    static std::string systemLanguage();
    static void SetSystemLanguage(const std::string& lang);  ///< tests and --lang
};

}  // namespace eng
