// Remote settings read from a JSON file in the data folder.
#include "platform/kit/RemoteSettings.h"

#include <limits>
#include <mutex>
#include <set>

#include <nlohmann/json.hpp>

#include "platform/core/Log.h"
#include "platform/core/Settings.h"

namespace eng {

namespace {
// Serves typed settings from one JSON object cached in a process-wide State. Each getter locks the
// state's mutex and asks Lookup for the value; Lookup reads the file first when nothing is loaded
// or the data path has changed. The getter then checks the JSON kind and returns the caller's
// default when the key is absent or the kind is wrong. Reload only drops the loaded flag, so the
// reading itself happens on the next access.
struct State {
    std::mutex mutex;
    bool loaded = false;
    std::string path;
    nlohmann::json values = nlohmann::json::object();
    std::set<std::string> warnedKeys;
};

State& S() {
    static State s;
    return s;
}

/// The value under key, or nullptr; loads the file when needed. Caller holds the lock.
const nlohmann::json* Lookup(State& s, const std::string& key) {
    const std::string path = RemoteSettings::FilePath();
    if (!s.loaded || s.path != path) {
        // Set before the read, so a missing or malformed file is not tried again on each access;
        // it counts as an empty object until Reload or a path change.
        s.loaded = true;
        s.path = path;
        s.values = nlohmann::json::object();
        s.warnedKeys.clear();
        std::string text;
        if (ReadFile(path, text)) {
            auto j = nlohmann::json::parse(text, nullptr, false);
            if (j.is_discarded() || !j.is_object())
                Log::Warning("RemoteSettings: " + path + " is not a JSON object, using defaults");
            else
                s.values = std::move(j);
        }
    }
    auto it = s.values.find(key);
    // The pointer leads into s.values, which the next load replaces, so it may be used only while
    // the caller still holds the lock.
    return it == s.values.end() ? nullptr : &*it;
}

void WrongKind(State& s, const std::string& key, const char* wanted) {
    // insert tells whether the key is new, which limits the warning to one per key and load, even
    // if the key is later asked for as another kind.
    if (s.warnedKeys.insert(key).second)
        Log::Warning("RemoteSettings: \"" + key + "\" is not " + wanted + ", using the default");
}
}  // namespace

bool RemoteSettings::GetBool(const std::string& key, bool defaultValue) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    const nlohmann::json* v = Lookup(s, key);
    if (!v) return defaultValue;
    if (!v->is_boolean()) {
        WrongKind(s, key, "a boolean");
        return defaultValue;
    }
    return v->get<bool>();
}

int RemoteSettings::GetInt(const std::string& key, int defaultValue) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    const nlohmann::json* v = Lookup(s, key);
    if (!v) return defaultValue;
    if (!v->is_number_integer() || v->get<long long>() < std::numeric_limits<int>::min() ||
        v->get<long long>() > std::numeric_limits<int>::max()) {
        WrongKind(s, key, "a 32-bit integer");
        return defaultValue;
    }
    return static_cast<int>(v->get<long long>());
}

float RemoteSettings::GetFloat(const std::string& key, float defaultValue) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    const nlohmann::json* v = Lookup(s, key);
    if (!v) return defaultValue;
    // Integers pass too, so 3 and 3.0 both read as 3.0f, whereas GetInt refuses 3.0 because the
    // parser stores it as floating point.
    if (!v->is_number()) {
        WrongKind(s, key, "a number");
        return defaultValue;
    }
    return static_cast<float>(v->get<double>());
}

std::string RemoteSettings::GetString(const std::string& key, const std::string& defaultValue) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    const nlohmann::json* v = Lookup(s, key);
    if (!v) return defaultValue;
    if (!v->is_string()) {
        WrongKind(s, key, "a string");
        return defaultValue;
    }
    return v->get<std::string>();
}

bool RemoteSettings::HasKey(const std::string& key) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    // A key whose value is null or of an unexpected kind still counts as present, though the
    // getters would give their default for it.
    return Lookup(s, key) != nullptr;
}

void RemoteSettings::Reload() {
    State& s = S();
    std::lock_guard lock(s.mutex);
    s.loaded = false;
}

std::string RemoteSettings::FilePath() { return Paths::persistentDataPath() + "/" + kFileName; }

}  // namespace eng
