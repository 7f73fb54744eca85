// Scene loading: requests queue up and complete in the frame's scene-load phase.
#include "platform/core/SceneManager.h"

#include <algorithm>
#include <map>

#include "platform/core/Log.h"
#include "platform/core/Resources.h"
#include "platform/core/Serialization.h"
#include "platform/core/Settings.h"
#include "platform/core/World.h"

namespace eng {

namespace {
// Queues scene loads and unloads and carries them out in StepLoads, once their frame has come and
// activation is allowed. A load builds the new scene inside a World batch, removes the old scenes
// in single mode, then joins the list, raises the events and finishes its operation. The list, the
// handle counter, the registered scenes and the events share one state, while World holds the
// handle of the active scene. That handle has meaning here only while the list contains it.
struct Request {
    std::string name;
    LoadSceneMode mode;
    std::shared_ptr<AsyncOperation> op;
    // First frame index at which StepLoads may carry the request out.
    std::int64_t dueFrame;
    bool unload = false;
};
struct SceneState {
    std::vector<Scene> scenes;  // loaded, in load order (DDOL scene excluded)
    Scene ddol;
    // Shared with the DontDestroyOnLoad scene and not restarted by Reset, so a handle kept from
    // before a reset does not match a newer scene.
    int nextHandle = 1;
    std::vector<Request> requests;
    std::map<std::string, std::function<void()>> builders;
    std::map<std::string, nlohmann::json> jsonScenes;
    Event<Scene, LoadSceneMode> loaded;
    Event<Scene> unloaded;
    Event<Scene, Scene> activeChanged;
};
SceneState& S() {
    static SceneState s;
    return s;
}

// The pointer goes into the vector and holds only until the list changes. The DontDestroyOnLoad
// scene is not in the list, so its handle gives nullptr.
Scene* FindScene(int handle) {
    for (auto& s : S().scenes)
        if (s.handle == handle) return &s;
    return nullptr;
}

std::string SceneFile(const std::string& name) { return Paths::assetsPath() + "/Scenes/" + name + ".json"; }

bool ValidSceneName(const std::string& n) {
    return !n.empty() && n.find('/') == std::string::npos && n.find('\\') == std::string::npos && n != "." && n != "..";
}

// The old scene is read before the handle changes; if it is no longer listed, handlers get an
// empty Scene as the previous one. Setting the scene that is already active raises nothing.
void SetActive(const Scene& s) {
    Scene before = SceneManager::GetActiveScene();
    World::Get().SetActiveSceneHandle(s.handle);
    if (!(before == s)) S().activeChanged.Invoke(before, s);
}

// Works on a copy because the list entry is erased on the way, while the event still needs the
// handle and name. Handlers run last, when the objects are destroyed and the list no longer has
// the scene.
void UnloadScene(Scene sc) {
    World& w = World::Get();
    for (GameObject* g : w.RootObjects(sc.handle)) w.DestroyNow(g);
    auto& v = S().scenes;
    v.erase(std::remove_if(v.begin(), v.end(), [&](const Scene& x) { return x.handle == sc.handle; }), v.end());
    sc.isLoaded = false;
    S().unloaded.Invoke(sc);
}

// Performs one load; on any failure the current scenes stay as they are.
void Perform(Request& r) {
    auto& st = S();
    World& w = World::Get();
    nlohmann::json sceneJson;
    std::function<void()> builder;
    std::string file;
    // A builder wins over registered JSON of the same name, and both win over a file.
    if (auto b = st.builders.find(r.name); b != st.builders.end()) {
        builder = b->second;
        file = "<code>/" + r.name;
    } else if (auto j = st.jsonScenes.find(r.name); j != st.jsonScenes.end()) {
        sceneJson = j->second;
        file = "<memory>/" + r.name;
    } else {
        file = SceneFile(r.name);
        std::string text;
        // The name is checked first, so a name with a path separator never reaches ReadFile.
        if (!ValidSceneName(r.name) || !ReadFile(file, text)) {
            Log::Error("SceneManager: scene '" + r.name + "' not found (" + file + ")");
            r.op->failed = true;
            r.op->Finish();
            return;
        }
        try {
            sceneJson = ParseJson(text);
        } catch (const std::exception& e) {
            Log::Error(file + ": (file): not valid JSON: " + e.what());
            r.op->failed = true;
            r.op->Finish();
            return;
        }
    }
    Scene sc;
    sc.handle = st.nextHandle++;
    sc.name = r.name;
    w.BeginBatch();  // nothing wakes until the old scenes are gone
    // Must be read before the switch below: sc is not in the list yet, so afterwards
    // GetActiveScene would give an empty Scene and there would be no handle to go back to.
    Scene previousActive = SceneManager::GetActiveScene();
    w.SetActiveSceneHandle(sc.handle);  // objects created by a builder land in the new scene
    std::vector<GameObject*> roots;
    bool ok = true;
    if (builder) {
        builder();
    } else {
        ok = SceneLoader::BuildScene(sceneJson, file, sc.handle, roots);
    }
    if (!ok) {
        w.SetActiveSceneHandle(previousActive.handle);
        w.EndBatch();
        Log::Error("SceneManager: scene '" + r.name + "' failed to load; the current scene stays");
        r.op->failed = true;
        r.op->Finish();
        return;
    }
    if (r.mode == LoadSceneMode::Single) {
        // Iterates over a copy, since UnloadScene erases from st.scenes. The new scene is added
        // only afterwards and the DontDestroyOnLoad scene is never listed, so neither is unloaded.
        auto old = st.scenes;
        for (auto& o : old) UnloadScene(o);
    }
    sc.isLoaded = true;
    st.scenes.push_back(sc);
    // Puts the old handle back so that SetActive can see a change. With scene 1 active and scene 2
    // loading, additive mode finds 1 and leaves it active; single mode has erased 1, so 2 becomes
    // active and the event is raised.
    w.SetActiveSceneHandle(previousActive.handle);
    if (r.mode == LoadSceneMode::Single || !FindScene(previousActive.handle)) SetActive(sc);
    // Ended only now, so that objects wake with the list and active scene settled, and before the
    // loaded handlers run.
    w.EndBatch();
    Log::Info("Scene loaded: " + sc.name + (r.mode == LoadSceneMode::Single ? " (single)" : " (additive)"));
    st.loaded.Invoke(sc, r.mode);
    r.op->Finish();
}
}  // namespace

std::vector<GameObject*> Scene::GetRootGameObjects() const { return World::Get().RootObjects(handle); }

std::shared_ptr<AsyncOperation> SceneManager::LoadScene(const std::string& name, LoadSceneMode mode) {
    auto op = std::make_shared<AsyncOperation>();
    // Due in the current frame, but nothing is loaded until StepLoads next runs.
    S().requests.push_back({name, mode, op, World::Get().FrameIndex()});
    return op;
}

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(const std::string& name, LoadSceneMode mode) {
    auto op = std::make_shared<AsyncOperation>();
    S().requests.push_back({name, mode, op, World::Get().FrameIndex() + 2});
    return op;
}

std::shared_ptr<AsyncOperation> SceneManager::UnloadSceneAsync(const std::string& name) {
    auto op = std::make_shared<AsyncOperation>();
    // The mode plays no part in an unload.
    Request r{name, LoadSceneMode::Additive, op, World::Get().FrameIndex()};
    r.unload = true;
    S().requests.push_back(r);
    return op;
}

void SceneManager::StepLoads() {
    auto& st = S();
    std::int64_t frame = World::Get().FrameIndex();
    // One pass over what is due now; requests made by sceneLoaded handlers wait for the next frame.
    auto reqs = std::move(st.requests);
    st.requests.clear();
    std::vector<Request> keep;
    for (auto& r : reqs) {
        if (r.dueFrame > frame) {
            // Asked for in frame 10, an async load is due in 12. If StepLoads still runs in frame
            // 10, progress goes from 0 to 0.45, then to 0.9 in frame 11, and the load runs in 12.
            r.op->SetProgress(std::min(0.9f, r.op->progress() + 0.45f));
            keep.push_back(r);
            continue;
        }
        // A held request, unloads included, is looked at again each pass and does not block those
        // behind it.
        if (!r.op->allowSceneActivation) {
            r.op->SetProgress(0.9f);
            keep.push_back(r);
            continue;
        }
        if (r.unload) {
            // With several scenes of one name, the one loaded first is taken.
            Scene sc = GetSceneByName(r.name);
            if (!sc.IsValid()) {
                Log::Error("SceneManager: cannot unload '" + r.name + "', it is not loaded");
                r.op->failed = true;
            } else {
                // Must be read before unloading, after which the active scene could no longer be
                // found in the list.
                bool wasActive = GetActiveScene() == sc;
                UnloadScene(sc);
                if (wasActive && !st.scenes.empty()) SetActive(st.scenes.front());
            }
            r.op->Finish();
            continue;
        }
        Perform(r);
    }
    // Requests carried over stay ahead of those added during this pass.
    for (auto& r : st.requests) keep.push_back(r);
    st.requests = std::move(keep);
}

Scene SceneManager::GetActiveScene() {
    if (Scene* s = FindScene(World::Get().ActiveSceneHandle())) return *s;
    return Scene{};
}

bool SceneManager::SetActiveScene(const Scene& scene) {
    if (!FindScene(scene.handle)) return false;
    // Uses the listed entry, not the caller's copy, which may be out of date.
    SetActive(*FindScene(scene.handle));
    return true;
}

Scene SceneManager::GetSceneByName(const std::string& name) {
    for (auto& s : S().scenes)
        if (s.name == name) return s;
    return Scene{};
}

int SceneManager::sceneCount() { return static_cast<int>(S().scenes.size()); }

Scene SceneManager::GetSceneAt(int index) {
    if (index < 0 || index >= sceneCount()) return Scene{};
    return S().scenes[index];
}

Scene SceneManager::DontDestroyOnLoadScene() {
    auto& st = S();
    // Made on first use, and again with a new handle after a Reset.
    if (!st.ddol.IsValid()) {
        st.ddol.handle = st.nextHandle++;
        st.ddol.name = "DontDestroyOnLoad";
        st.ddol.isLoaded = true;
    }
    return st.ddol;
}

void SceneManager::DontDestroyOnLoad(GameObject* go) {
    if (!go || !go->Control()->ptr) return;
    Transform* root = go->transform()->root();
    if (root != go->transform()) Log::Warning("DontDestroyOnLoad only works for root objects; its root '" + root->GetName() + "' is kept");
    // Under another scene handle, the root and what hangs below it are no longer among the roots
    // UnloadScene destroys.
    World::Get().SetObjectScene(root->gameObject(), DontDestroyOnLoadScene().handle);
}

void SceneManager::RegisterScene(const std::string& name, std::function<void()> builder) {
    S().builders[name] = std::move(builder);
}

void SceneManager::RegisterSceneJson(const std::string& name, nlohmann::json scene) {
    S().jsonScenes[name] = std::move(scene);
}

bool SceneManager::SceneExists(const std::string& name) {
    auto& st = S();
    if (st.builders.count(name) || st.jsonScenes.count(name)) return true;
    std::string text;
    // Tells only that the file can be read; its JSON may still fail to parse on loading.
    return ValidSceneName(name) && ReadFile(SceneFile(name), text);
}

Event<Scene, LoadSceneMode>& SceneManager::sceneLoaded() { return S().loaded; }
Event<Scene>& SceneManager::sceneUnloaded() { return S().unloaded; }
Event<Scene, Scene>& SceneManager::activeSceneChanged() { return S().activeChanged; }

// Registered builders and JSON scenes stay, so they can be loaded again by name.
void SceneManager::Reset() {
    auto& st = S();
    st.scenes.clear();
    st.ddol = Scene{};
    st.requests.clear();
    st.loaded.Clear();
    st.unloaded.Clear();
    st.activeChanged.Clear();
}

void SceneManager::EnsureDefaultScene() {
    auto& st = S();
    if (FindScene(World::Get().ActiveSceneHandle())) return;
    if (!st.scenes.empty()) {
        // Sets the handle directly, so activeChanged is not raised here or for the new scene
        // below.
        World::Get().SetActiveSceneHandle(st.scenes.front().handle);
        return;
    }
    Scene sc;
    sc.handle = st.nextHandle++;
    sc.name = "Untitled";
    sc.isLoaded = true;
    st.scenes.push_back(sc);
    World::Get().SetActiveSceneHandle(sc.handle);
}

}  // namespace eng
