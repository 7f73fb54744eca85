// The JSON-backed preference store: kind-exact getters, setters, and whole-store text round trips.
#include "services/ZebPlayerPrefs.h"

#include <limits>

// Keeps all preferences in one JSON object behind a shared pointer, which Root creates on first
// use and the getters and setters go through. JsonRoot gives out the same pointer, so an outside
// holder sees later sets. Clear empties that shared object in place, whereas Serialize swaps the
// pointer, leaving earlier holders with the old store.
std::shared_ptr<nlohmann::json> ZebPlayerPrefs::sJsonRoot;

nlohmann::json& ZebPlayerPrefs::Root() {
    if (!sJsonRoot) sJsonRoot = std::make_shared<nlohmann::json>();
    // A fresh value (null) becomes an object on first use.
    if (sJsonRoot->is_null()) *sJsonRoot = nlohmann::json::object();
    return *sJsonRoot;
}

std::shared_ptr<nlohmann::json> ZebPlayerPrefs::JsonRoot() {
    // Called for its side effect: it makes sure the pointer is set and holds an object.
    Root();
    return sJsonRoot;
}

float ZebPlayerPrefs::GetFloat(const std::string& key, float defaultValue) {
    const nlohmann::json& r = Root();
    auto it = r.find(key);
    // An integer 3 in restored text yields the default here, while SetFloat(3.0f) stores a real
    // number and is found.
    if (it == r.end() || !it->is_number_float()) return defaultValue;
    return static_cast<float>(it->get<double>());
}

int ZebPlayerPrefs::GetInt(const std::string& key, int defaultValue) {
    const nlohmann::json& r = Root();
    auto it = r.find(key);
    if (it == r.end()) return defaultValue;
    // Both integer branches are needed: SetInt stores a signed value, but a non-negative one comes
    // back unsigned after ToJson and Serialize. Unsigned is tested first because is_number_integer
    // accepts it too.
    if (it->is_number_unsigned()) {
        auto v = it->get<std::uint64_t>();
        // 3000000000 does not fit an int, so the caller gets the default and not a wrapped
        // negative number.
        return v <= static_cast<std::uint64_t>(std::numeric_limits<int>::max()) ? static_cast<int>(v) : defaultValue;
    }
    if (it->is_number_integer()) {
        auto v = it->get<std::int64_t>();
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return defaultValue;
        return static_cast<int>(v);
    }
    return defaultValue;
}

std::string ZebPlayerPrefs::GetString(const std::string& key, const std::string& defaultValue) {
    const nlohmann::json& r = Root();
    auto it = r.find(key);
    if (it == r.end() || !it->is_string()) return defaultValue;
    return it->get<std::string>();
}

// Widening a float to double is exact, so GetFloat narrows back to the same value.
void ZebPlayerPrefs::SetFloat(const std::string& key, float value) { Root()[key] = static_cast<double>(value); }
void ZebPlayerPrefs::SetInt(const std::string& key, int value) { Root()[key] = static_cast<std::int64_t>(value); }
void ZebPlayerPrefs::SetString(const std::string& key, const std::string& value) { Root()[key] = value; }

bool ZebPlayerPrefs::HasKey(const std::string& key) { return Root().contains(key); }

void ZebPlayerPrefs::Clear() { Root() = nlohmann::json::object(); }

std::string ZebPlayerPrefs::ToJson() {
    // Invalid UTF-8 in a stored string is replaced rather than failing the whole dump.
    return Root().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void ZebPlayerPrefs::Serialize(const std::string& json) {
    // Text that is not JSON throws here, before the current store is touched.
    auto parsed = std::make_shared<nlohmann::json>(nlohmann::json::parse(json));
    Serialize(std::move(parsed));
}

void ZebPlayerPrefs::Serialize(std::shared_ptr<nlohmann::json> jsonData) {
    // A null pointer becomes a JSON null, which then takes the same path to an empty object as a
    // null passed in by the caller.
    if (!jsonData) jsonData = std::make_shared<nlohmann::json>();
    if (!jsonData->is_null() && !jsonData->is_object())
        throw ZebPlayerPrefsFormatError(std::string("ZebPlayerPrefs: restored JSON is a ") + jsonData->type_name() +
                                        ", not an object; the store is unchanged");
    // This changes the caller's own value, since it is shared: their null becomes {}.
    if (jsonData->is_null()) *jsonData = nlohmann::json::object();
    sJsonRoot = std::move(jsonData);
}
