// Resource loading by path with a cache, and instantiation of templates.
#include "platform/core/Resources.h"

#include <filesystem>
#include <mutex>

#include "platform/core/Log.h"
#include "platform/core/Serialization.h"
#include "platform/core/Settings.h"
#include "platform/core/World.h"

namespace fs = std::filesystem;

namespace eng {

namespace {
// Turns resource paths into shared assets and builds live objects from templates or from other
// objects. A load asks the cache first, then the in-memory entries or the registered loader, and
// text and templates fall back to disk. Only successes are cached, so a path that failed is tried
// afresh next time. Cloning goes back to the template an object remembers, or else rebuilds its
// tree by component type.
struct Key {
    std::type_index type;
    std::string path;
    // Type comes first, path second, so one path can be cached both as text and as a template
    // without a clash.
    bool operator<(const Key& o) const { return type != o.type ? type < o.type : path < o.path; }
};
struct ResState {
    std::map<Key, std::shared_ptr<Asset>> cache;
    std::map<std::type_index, std::function<std::shared_ptr<Asset>(const std::string&)>> loaders;
    std::map<std::string, std::string> memText;
    std::map<std::string, nlohmann::json> memTemplates;
};
ResState& R() {
    static ResState s;
    return s;
}

// Resource paths are relative and may not climb out of the resources folder.
bool SafePath(const std::string& p) {
    if (p.empty() || p[0] == '/' || p.find('\\') != std::string::npos) return false;
    size_t start = 0;
    while (start <= p.size()) {
        size_t slash = p.find('/', start);
        std::string part = p.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        // Whole segments are compared: "a/../b" is refused at its second part, while "a..b"
        // passes. A trailing slash gives one last empty part, which is why the loop also runs at
        // start == size.
        if (part == "..") return false;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return true;
}
}  // namespace

std::string Resources::FindFile(const std::string& path, const std::vector<std::string>& extensions) {
    if (!SafePath(path)) return "";
    std::string base = Paths::resourcesPath() + "/" + path;
    std::error_code ec;
    // The order of the extensions decides: with both x.txt and x.json present, LoadText gets
    // x.txt. A file system error counts as "not there", since the error_code overload does not
    // throw.
    for (auto& e : extensions)
        if (fs::is_regular_file(base + e, ec)) return base + e;
    return "";
}

std::shared_ptr<TextAsset> Resources::LoadText(const std::string& path) {
    auto& s = R();
    Key k{std::type_index(typeid(TextAsset)), path};
    if (auto it = s.cache.find(k); it != s.cache.end()) return std::static_pointer_cast<TextAsset>(it->second);
    auto t = std::make_shared<TextAsset>();
    t->path = path;
    // In-memory text wins over a file of the same path.
    if (auto m = s.memText.find(path); m != s.memText.end()) {
        t->text = m->second;
    } else {
        std::string file = FindFile(path, {".txt", ".json", ".csv", ".bytes"});
        if (file.empty() || !ReadFile(file, t->text)) return nullptr;
    }
    s.cache[k] = t;
    return t;
}

std::shared_ptr<ObjectTemplate> Resources::LoadTemplate(const std::string& path) {
    auto& s = R();
    Key k{std::type_index(typeid(ObjectTemplate)), path};
    if (auto it = s.cache.find(k); it != s.cache.end()) return std::static_pointer_cast<ObjectTemplate>(it->second);
    auto t = std::make_shared<ObjectTemplate>();
    t->path = path;
    if (auto m = s.memTemplates.find(path); m != s.memTemplates.end()) {
        t->root = m->second;
        t->file = "<memory>/" + path;
    } else {
        std::string file = FindFile(path, {".json"});
        if (file.empty()) return nullptr;
        t->file = file;
        std::string text;
        if (!ReadFile(file, text)) return nullptr;
        try {
            // A parse error returns before the cache is written, so a corrected file can load on
            // the next call.
            t->root = ParseJson(text);
        } catch (const std::exception& e) {
            Log::Error(file + ": (file): not valid JSON: " + e.what());
            return nullptr;
        }
    }
    s.cache[k] = t;
    return t;
}

std::shared_ptr<Asset> Resources::LoadTyped(std::type_index type, const std::string& path) {
    auto& s = R();
    Key k{type, path};
    if (auto it = s.cache.find(k); it != s.cache.end()) return it->second;
    auto l = s.loaders.find(type);
    if (l == s.loaders.end()) {
        Log::Error(std::string("Resources: no loader for the asset type asked for '") + path + "'");
        return nullptr;
    }
    // Checked here because the loader receives the path as given and need not go through FindFile.
    if (!SafePath(path)) return nullptr;
    auto a = l->second(path);
    if (!a) return nullptr;
    a->path = path;
    s.cache[k] = a;
    return a;
}

void Resources::RegisterTypedLoader(std::type_index type, std::function<std::shared_ptr<Asset>(const std::string&)> f) {
    R().loaders[type] = std::move(f);
}

int Resources::UnloadUnusedAssets() {
    auto& s = R();
    int n = 0;
    // Releasing one asset may release what it held: repeat until nothing more goes.
    for (bool again = true; again;) {
        again = false;
        for (auto it = s.cache.begin(); it != s.cache.end();) {
            // A count of 1 means the cache is the only holder. If A holds B and B sorts first,
            // pass one skips B (count 2) and drops A, pass two drops B, pass three finds nothing,
            // and n is 2. Assets that hold each other stay above 1 and are kept.
            if (it->second.use_count() == 1) {
                it = s.cache.erase(it);
                ++n;
                again = true;
            } else {
                ++it;
            }
        }
    }
    return n;
}

int Resources::CachedCount() { return static_cast<int>(R().cache.size()); }

void Resources::ClearCache() { R().cache.clear(); }

void Resources::AddText(const std::string& path, const std::string& text) {
    R().memText[path] = text;
    // Without this, LoadText would go on returning the old text from the cache. Whoever already
    // holds the old asset keeps it unchanged.
    R().cache.erase(Key{std::type_index(typeid(TextAsset)), path});
}

void Resources::AddTemplate(const std::string& path, nlohmann::json root) {
    R().memTemplates[path] = std::move(root);
    R().cache.erase(Key{std::type_index(typeid(ObjectTemplate)), path});
}

// ---------------------------------------------------------------- instantiate

GameObject* Instantiate(const ObjectTemplate& tmpl, Transform* parent) {
    GameObject* go = SceneLoader::BuildTemplate(tmpl, parent);
    // The instance needs a shared pointer, and tmpl is only a reference, so the template is
    // fetched by path. One without a path leaves no source here, and a clone of such an instance
    // is then built by CloneBare.
    if (go && !tmpl.path.empty()) go->SetTemplateSource(Resources::LoadTemplate(tmpl.path));
    return go;
}

GameObject* Instantiate(const ObjectTemplate& tmpl, Vector3 position, Quaternion rotation, Transform* parent) {
    GameObject* go = Instantiate(tmpl, parent);
    if (go) {
        // Set after the build, so they replace the pose that came from the template.
        go->transform()->SetPosition(position);
        go->transform()->SetRotation(rotation);
    }
    return go;
}

namespace {
void CopyPose(Transform* from, Transform* to) {
    to->SetLocalPosition(from->localPosition());
    to->SetLocalRotation(from->localRotation());
    to->SetLocalScale(from->localScale());
}

GameObject* CloneBare(GameObject* src, Transform* parent) {
    World& w = World::Get();
    GameObject* go = w.NewGameObject(src->GetName(), parent, -1);
    go->SetTag(src->tag());
    go->SetLayer(src->layer());
    go->SetActive(src->activeSelf());
    // A special transform must be in place before the pose is copied and children are attached, as
    // both go to go->transform().
    if (std::string type = src->transform()->TypeName(); type != "Transform") {
        auto c = ComponentRegistry::Create(type);
        if (auto* t = dynamic_cast<Transform*>(c.get())) {
            // Ownership moves only after the cast has succeeded; otherwise c still frees the
            // component and the plain transform stays.
            c.release();
            go->ReplaceTransform(std::unique_ptr<Transform>(t));
        }
    }
    CopyPose(src->transform(), go->transform());
    for (auto& c : src->components()) {
        // Skips empty slots, destroyed components (their control pointer is cleared) and the
        // transform, which is dealt with above.
        if (!c || !c->Control()->ptr || c.get() == src->transform()) continue;
        std::string type = c->TypeName();
        if (type.empty()) continue;
        if (auto n = ComponentRegistry::Create(type)) go->AttachComponent(std::move(n));
    }
    for (Transform* ch : src->transform()->children()) CloneBare(ch->gameObject(), go->transform());
    return go;
}
}  // namespace

GameObject* Instantiate(GameObject* original, Transform* parent) {
    if (!original || !original->Control()->ptr) {
        Log::Error("Instantiate: the object to clone is null or destroyed");
        return nullptr;
    }
    GameObject* go = nullptr;
    // Only the root's name, pose and active flag are copied from the live object; the rest is
    // built again from the template, so later changes to its children do not carry over.
    if (auto& t = original->templateSource()) {
        go = Instantiate(*t, parent);
        if (go) {
            go->SetName(original->GetName());
            CopyPose(original->transform(), go->transform());
            go->SetActive(original->activeSelf());
        }
        return go;
    }
    World& w = World::Get();
    // Batched so that nothing wakes while the tree is only half built.
    w.BeginBatch();
    go = CloneBare(original, parent);
    w.EndBatch();
    return go;
}

}  // namespace eng
