// Scenes loaded by name from JSON files, single or additive, immediate or asynchronous.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/Event.h"

namespace eng {

class GameObject;

enum class LoadSceneMode { Single, Additive };

/// A loaded (or loading) scene. Handles are unique for the run.
struct Scene {
    int handle = -1;
    std::string name;
    bool isLoaded = false;
    bool IsValid() const { return handle >= 0; }
    std::vector<GameObject*> GetRootGameObjects() const;
    bool operator==(const Scene& o) const { return handle == o.handle; }
};

/// Progress of an asynchronous load (or any engine operation that finishes on a later frame).
class AsyncOperation {
public:
    bool isDone() const { return mDone; }
    float progress() const { return mProgress; }
    /// When false, an asynchronous scene load waits at progress 0.9 until set true again.
    bool allowSceneActivation = true;
    Event<> completed;
    // Engine side.
    void SetProgress(float p) { mProgress = p; }
    void Finish() { mProgress = 1.0f; mDone = true; completed.Invoke(); }
    bool failed = false;

private:
    bool mDone = false;
    float mProgress = 0.0f;
};

/// Scene files live at assets/Scenes/<name>.json (see Serialization.h for the format). Code may also
/// register a scene under a name (tests, the empty headless scene).
class SceneManager {
public:
    /// Completes at the start of the next frame's scene-load phase. A missing or broken scene file logs
    /// an error naming the file and leaves the current scenes as they are; the returned operation then
    /// finishes with `failed` set.
    static std::shared_ptr<AsyncOperation> LoadScene(const std::string& name, LoadSceneMode mode = LoadSceneMode::Single);
    /// Completes on a later frame (at least two frames on); the returned operation reports it.
    static std::shared_ptr<AsyncOperation> LoadSceneAsync(const std::string& name,
                                                          LoadSceneMode mode = LoadSceneMode::Single);
    /// Unloads an additive scene: destroys its objects at the end of the frame.
    static std::shared_ptr<AsyncOperation> UnloadSceneAsync(const std::string& name);

    static Scene GetActiveScene();
    static bool SetActiveScene(const Scene& scene);
    static Scene GetSceneByName(const std::string& name);
    static int sceneCount();
    static Scene GetSceneAt(int index);
    /// The scene that holds objects marked to survive loads.
    static Scene DontDestroyOnLoadScene();
    static void DontDestroyOnLoad(GameObject* go);

    /// Registers a scene built by code instead of a file; the builder runs inside the load.
    static void RegisterScene(const std::string& name, std::function<void()> builder);
    /// Registers scene JSON held in memory (tests).
    static void RegisterSceneJson(const std::string& name, nlohmann::json scene);
    static bool SceneExists(const std::string& name);

    /// Raised after a scene is loaded and its objects are awake, with its mode.
    /// Handlers are cleared by World::Reset; systems subscribe again in ISystem::OnWorldReset.
    static Event<Scene, LoadSceneMode>& sceneLoaded();
    static Event<Scene>& sceneUnloaded();
    static Event<Scene, Scene>& activeSceneChanged();

    /// Engine side: runs due loads (FramePhase::SceneLoads) and drops state on world reset.
    static void StepLoads();
    static void Reset();
    /// Creates the initial empty scene when nothing is loaded yet.
    static void EnsureDefaultScene();
};

}  // namespace eng
