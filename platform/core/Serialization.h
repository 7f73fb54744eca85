// Scene and template files: the component registry, typed field readers and references by path.
//
// An object in a file:
//   { "name": "Table0", "active": true, "layer": "Default", "tag": "Untagged",
//     "transform": { "position": [x,y,z], "rotation": [ex,ey,ez] (Euler degrees) | "quaternion": [x,y,z,w],
//                    "scale": [x,y,z], "type": "RectTransform", ...transform fields },
//     "components": [ { "type": "MouldController", "enabled": true, ...fields } ],
//     "children": [ ...objects ],
//     "template": "Entities/Prefabs/Robot" }   // a nested template; this object's own keys override its root
// A scene file: { "name": "GameScene", "objects": [ ...objects ] }. A template file: one object.
// A reference field: { "ref": "Tables/Table0/Mould" } (path from the file's roots, first segment a root
// name) or { "ref": "./Hint/1" } / { "ref": "../Hand" } (relative to the object holding the component),
// with "component": "TypeName" to point at a component of that object. null means no reference.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/GameObject.h"
#include "platform/core/Log.h"

namespace eng {

/// Parses JSON text as `nlohmann::json::parse(text)` does: the same value to the number type, or the same
/// `parse_error` thrown. Scene and template files (plain ASCII, no "\\u" escapes) take a direct reader; any
/// text it is not sure of (errors, escapes beyond the plain ones, bytes above 127, deep nesting, numbers a
/// 64-bit integer cannot hold) goes to the library's own parser from the start.
nlohmann::json ParseJson(const std::string& text);
/// The direct reader alone: false, with `out` in no particular state, for text it leaves to the library.
bool ParseJsonDirect(const std::string& text, nlohmann::json& out);

/// Factories of components by type name. Components register from a static initialiser:
///   MR_REGISTER_COMPONENT(MouldController);
/// which needs `const char* TypeName() const override { return "MouldController"; }` in the class.
class ComponentRegistry {
public:
    using Factory = std::function<std::unique_ptr<Component>()>;
    static void Register(const std::string& type, Factory f);
    static std::unique_ptr<Component> Create(const std::string& type);
    static bool Has(const std::string& type);
    static std::vector<std::string> Types();
};

#define MR_REGISTER_COMPONENT(T)                                                                 \
    namespace {                                                                                  \
    const bool kRegistered_##T = (::eng::ComponentRegistry::Register(#T, [] {                     \
                                      ::eng::detail::NoteFrameHooksOf<T>();                       \
                                      return std::unique_ptr<::eng::Component>(new T());          \
                                  }),                                                            \
                                  true);                                                         \
    }

/// Handed to Component::Deserialize: names the file and object for errors, and resolves references
/// once the whole file is built.
class LoadContext {
public:
    LoadContext(std::string file, std::vector<GameObject*>* roots);
    const std::string& File() const { return mFile; }
    /// Path of the object being read, for error lines.
    std::string ObjectPath() const;
    GameObject* Self() const { return mSelf; }
    void SetSelf(GameObject* go) { mSelf = go; }

    /// Logs "<file>: <object path>: <message>" as an error and marks the load failed.
    void Error(const std::string& message);
    bool Failed() const { return mFailed; }

    /// Queues resolution of a reference field into `out` (done after the tree is built).
    void ReadRef(const nlohmann::json& fields, const char* key, Ref<GameObject>& out);
    template <typename T>
    void ReadRef(const nlohmann::json& fields, const char* key, Ref<T>& out) {
        if (!fields.contains(key) || fields[key].is_null()) return;
        QueueRef(fields[key], [&out](GameObject* go, const std::string& comp, LoadContext& ctx) {
            T* p = nullptr;
            if (go) p = go->GetComponent<T>();
            if (!p && go) ctx.Error("reference has no component of the wanted type" + (comp.empty() ? "" : (": " + comp)));
            out = Ref<T>(p);
        });
    }
    /// A list of references ([{ "ref": ... }, ...]); entries are resolved in order.
    template <typename T>
    void ReadRefList(const nlohmann::json& fields, const char* key, std::vector<Ref<T>>& out) {
        if (!fields.contains(key) || !fields[key].is_array()) return;
        out.assign(fields[key].size(), Ref<T>());
        for (std::size_t i = 0; i < fields[key].size(); ++i) {
            if (fields[key][i].is_null()) continue;
            QueueRef(fields[key][i], [&out, i](GameObject* go, const std::string&, LoadContext& ctx) {
                if constexpr (std::is_same_v<T, GameObject>) {
                    out[i] = Ref<GameObject>(go);
                } else {
                    T* p = go ? go->GetComponent<T>() : nullptr;
                    if (!p && go) ctx.Error("reference in list has no component of the wanted type");
                    out[i] = Ref<T>(p);
                }
            });
        }
    }

    // Loader side.
    using Resolver = std::function<void(GameObject*, const std::string& component, LoadContext&)>;
    void QueueRef(const nlohmann::json& ref, Resolver r);
    /// Resolves every queued reference; unresolved paths are errors.
    void ResolveAll();
    GameObject* FindByPath(const std::string& path, GameObject* from) const;

private:
    struct Pending { std::string path; std::string component; GameObject* from; Resolver fn; };
    std::string mFile;
    std::vector<GameObject*>* mRoots;
    GameObject* mSelf = nullptr;
    std::vector<Pending> mPending;
    bool mFailed = false;
};

// Typed field readers: leave `out` untouched when the key is absent; log through ctx on a wrong kind.
bool ReadField(const nlohmann::json& j, const char* key, float& out, LoadContext* ctx = nullptr);
bool ReadField(const nlohmann::json& j, const char* key, double& out, LoadContext* ctx = nullptr);
bool ReadField(const nlohmann::json& j, const char* key, int& out, LoadContext* ctx = nullptr);
bool ReadField(const nlohmann::json& j, const char* key, bool& out, LoadContext* ctx = nullptr);
bool ReadField(const nlohmann::json& j, const char* key, std::string& out, LoadContext* ctx = nullptr);
bool ReadField(const nlohmann::json& j, const char* key, Vector2& out, LoadContext* ctx = nullptr);
bool ReadField(const nlohmann::json& j, const char* key, Vector3& out, LoadContext* ctx = nullptr);
bool ReadField(const nlohmann::json& j, const char* key, Quaternion& out, LoadContext* ctx = nullptr);  ///< Euler [x,y,z] or [x,y,z,w]
bool ReadField(const nlohmann::json& j, const char* key, Color& out, LoadContext* ctx = nullptr);  ///< [r,g,b(,a)] or "#hex"
bool ReadField(const nlohmann::json& j, const char* key, std::vector<float>& out, LoadContext* ctx = nullptr);
bool ReadField(const nlohmann::json& j, const char* key, std::vector<int>& out, LoadContext* ctx = nullptr);
bool ReadField(const nlohmann::json& j, const char* key, std::vector<std::string>& out, LoadContext* ctx = nullptr);
bool ReadField(const nlohmann::json& j, const char* key, std::vector<Vector3>& out, LoadContext* ctx = nullptr);

/// Builds objects from file JSON. Returns the created roots (empty with errors logged on failure;
/// nothing of a failed load is left in the world).
class SceneLoader {
public:
    /// Builds every object of `objects` (an array) as roots of scene `sceneHandle`.
    static bool BuildScene(const nlohmann::json& sceneJson, const std::string& file, int sceneHandle,
                           std::vector<GameObject*>& roots);
    /// Builds one object tree (a template) under `parent`.
    static GameObject* BuildTemplate(const nlohmann::json& objectJson, const std::string& file, Transform* parent);
    /// Builds a loaded template under `parent`, its keys looked up once for every instance.
    static GameObject* BuildTemplate(const ObjectTemplate& tmpl, Transform* parent);
};

/// Physics layers and culling masks: 32 named slots. Built in: 0 "Default", 1 "TransparentFX",
/// 2 "Ignore Raycast", 4 "Water", 5 "UI", 8 "MouldPart", 9 "CheckArea", 10 "Table", 11 "Character",
/// 12 "Hand", 13 "Effect", 14 "Podium".
class LayerMask {
public:
    /// -1 for an unknown name.
    static int NameToLayer(const std::string& name);
    static std::string LayerToName(int layer);
    /// Mask with the bits of every named layer (unknown names are ignored with a warning).
    static int GetMask(std::initializer_list<std::string> names);
    static int GetMask(const std::vector<std::string>& names);
    /// Names a free slot (8..31) for content; returns false if the slot is taken by another name.
    static bool SetLayerName(int layer, const std::string& name);
};

}  // namespace eng
