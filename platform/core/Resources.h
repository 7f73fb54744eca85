// Assets by path under assets/Resources: text assets, object templates and typed loaders, with a cache.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/Math.h"

namespace eng {

class GameObject;
class Transform;
namespace detail {
struct PreparedObject;
}

/// Base of every cached asset.
class Asset {
public:
    virtual ~Asset() = default;
    std::string path;  ///< resource path it was loaded from, without extension
};

/// A text asset ("<path>.txt", ".json", ".csv" or ".bytes").
class TextAsset : public Asset {
public:
    std::string text;
};

/// An object template ("<path>.json"): a tree of objects with their components (see Serialization.h).
/// `root` is not changed once loaded: instances are built through an index of its keys made at the first.
class ObjectTemplate : public Asset {
public:
    nlohmann::json root;
    std::string file;  ///< file it came from, for error lines
    mutable std::shared_ptr<const detail::PreparedObject> prepared;  ///< made by the first instance
};

/// Loads by resource path (no extension, '/' separated, relative to assets/Resources). Results are
/// cached; `UnloadUnusedAssets` drops every cached asset nobody else holds.
class Resources {
public:
    /// nullptr (and no log) when absent, as game code tests the result itself.
    static std::shared_ptr<TextAsset> LoadText(const std::string& path);
    /// nullptr when absent; an error line naming the file when it is not valid JSON.
    static std::shared_ptr<ObjectTemplate> LoadTemplate(const std::string& path);

    /// Typed load through a registered loader (audio clips, sprite atlases, ...); nullptr if absent.
    template <typename T>
    static std::shared_ptr<T> Load(const std::string& path) {
        return std::static_pointer_cast<T>(LoadTyped(std::type_index(typeid(T)), path));
    }
    template <typename T>
    static void RegisterLoader(std::function<std::shared_ptr<T>(const std::string& path)> loader) {
        RegisterTypedLoader(std::type_index(typeid(T)),
                            [loader](const std::string& p) -> std::shared_ptr<Asset> { return loader(p); });
    }
    /// The file for a resource path with one of `extensions` (".wav", ...), or "" if none exists.
    static std::string FindFile(const std::string& path, const std::vector<std::string>& extensions);

    /// Drops cached assets held only by the cache; returns how many were released.
    static int UnloadUnusedAssets();
    static int CachedCount();
    static void ClearCache();

    /// Registers an in-memory text asset or template under a path (tests, generated content).
    static void AddText(const std::string& path, const std::string& text);
    static void AddTemplate(const std::string& path, nlohmann::json root);

private:
    static std::shared_ptr<Asset> LoadTyped(std::type_index type, const std::string& path);
    static void RegisterTypedLoader(std::type_index type, std::function<std::shared_ptr<Asset>(const std::string&)> f);
};

/// Instantiates a template under `parent` (keeping its local pose) or at the scene root.
/// Returns the new root object, or nullptr (with an error naming the file and object path) on failure.
GameObject* Instantiate(const ObjectTemplate& tmpl, Transform* parent = nullptr);
GameObject* Instantiate(const ObjectTemplate& tmpl, Vector3 position, Quaternion rotation, Transform* parent = nullptr);
/// Clones a live object: re-reads the template it came from (if any) and copies names, flags and
/// transforms; components without a template source are re-created from their type with default fields.
GameObject* Instantiate(GameObject* original, Transform* parent = nullptr);

}  // namespace eng
