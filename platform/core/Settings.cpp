// Stored settings in one JSON file, file locations, and atomic file writes.
#include "platform/core/Settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <variant>

#include <nlohmann/json.hpp>

#include "platform/core/Log.h"

namespace fs = std::filesystem;

namespace eng {

// ---------------------------------------------------------------- files

bool ReadFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

bool WriteFileAtomic(const std::string& path, const std::string& data, std::string* error) {
    auto fail = [&](const std::string& what) {
        if (error) *error = what + ": " + std::strerror(errno);
        return false;
    };
    fs::path p(path);
    std::error_code ec;
    if (p.has_parent_path()) fs::create_directories(p.parent_path(), ec);
    std::string tmp = path + ".tmp." + std::to_string(::getpid());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return fail("open " + tmp);
    size_t off = 0;
    while (off < data.size()) {
        ssize_t n = ::write(fd, data.data() + off, data.size() - off);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            ::unlink(tmp.c_str());
            return fail("write " + tmp);
        }
        off += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0) {
        ::close(fd);
        ::unlink(tmp.c_str());
        return fail("fsync " + tmp);
    }
    ::close(fd);
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return fail("rename " + tmp);
    }
    // Make the rename itself durable.
    std::string dir = p.has_parent_path() ? p.parent_path().string() : ".";
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

// ---------------------------------------------------------------- paths

namespace {
struct PathState {
    std::mutex mutex;
    std::string dataDir;    // explicit override
    std::string assetsDir;  // explicit override
};
PathState& P() {
    static PathState s;
    return s;
}
std::string EnvOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return (v && *v) ? std::string(v) : fallback;
}
std::string Home() { return EnvOr("HOME", "/tmp"); }
}  // namespace

bool Paths::CanWrite(const std::string& dir, std::string* why) {
    if (!EnsureDir(dir)) {
        if (why) *why = "it cannot be made";
        return false;
    }
    // Permission bits do not tell (read-only mounts, root, ACLs): try to make a file.
    const std::string probe = dir + "/.write-test." + std::to_string(::getpid());
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (why) *why = std::strerror(errno);
        return false;
    }
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

bool Paths::EnsureDir(const std::string& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    return fs::is_directory(dir, ec);
}

std::string Paths::persistentDataPath() {
    std::string d;
    {
        std::lock_guard lock(P().mutex);
        d = P().dataDir;
    }
    if (d.empty()) d = EnvOr("MOULDRUSH_DATA_DIR", "");
    if (d.empty()) d = EnvOr("XDG_DATA_HOME", Home() + "/.local/share") + "/mouldrush";
    EnsureDir(d);
    return d;
}

std::string Paths::temporaryCachePath() {
    bool overridden;
    {
        std::lock_guard lock(P().mutex);
        overridden = !P().dataDir.empty();
    }
    std::string d;
    if (overridden || std::getenv("MOULDRUSH_DATA_DIR")) d = persistentDataPath() + "/cache";
    else d = EnvOr("XDG_CACHE_HOME", Home() + "/.cache") + "/mouldrush";
    EnsureDir(d);
    return d;
}

std::string Paths::executableDir() {
    // The executable does not move while it runs: ask once.
    static const std::string dir = [] {
        std::error_code ec;
        const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
        return ec ? std::string() : exe.parent_path().string();
    }();
    return dir;
}

std::string Paths::assetsPath() {
    {
        std::lock_guard lock(P().mutex);
        if (!P().assetsDir.empty()) return P().assetsDir;
    }
    std::string env = EnvOr("MOULDRUSH_ASSETS", "");
    if (!env.empty()) return env;
    // Beside the executable, as installed ("<prefix>/bin" and "<prefix>/share/mouldrush"), so a moved
    // install still finds its own; the build folder has the same layout (a link to the source assets).
    std::error_code ec;
    const std::string exeDir = executableDir();
    if (!exeDir.empty()) {
        const std::string beside = (fs::path(exeDir).parent_path() / "share" / "mouldrush").string();
        if (fs::is_directory(beside, ec) || !fs::is_directory("assets", ec)) return beside;
    }
    return "assets";
}

bool Paths::assetsPresent() {
    std::error_code ec;
    fs::directory_iterator it(resourcesPath(), ec);
    return !ec && it != fs::directory_iterator();
}

std::string Paths::resourcesPath() { return assetsPath() + "/Resources"; }
std::string Paths::streamingAssetsPath() { return assetsPath() + "/StreamingAssets"; }

void Paths::SetDataDir(const std::string& dir) {
    {
        std::lock_guard lock(P().mutex);
        P().dataDir = dir;
    }
    if (!dir.empty()) EnsureDir(dir);
    StoredSettings::Reload();
}

void Paths::SetAssetsDir(const std::string& dir) {
    std::lock_guard lock(P().mutex);
    P().assetsDir = dir;
}

// ---------------------------------------------------------------- stored settings

namespace {
using Value = std::variant<int, float, std::string>;
struct SettingsState {
    std::mutex mutex;
    bool loaded = false;
    std::map<std::string, Value> values;
};
SettingsState& S() {
    static SettingsState s;
    return s;
}

void LoadLocked(SettingsState& s) {
    if (s.loaded) return;
    s.loaded = true;
    s.values.clear();
    std::string path = StoredSettings::FilePath();
    std::string text;
    if (!ReadFile(path, text)) return;  // first run
    try {
        auto j = nlohmann::json::parse(text);
        if (!j.is_object()) throw std::runtime_error("not an object");
        for (auto& [k, v] : j.items()) {
            // Each entry: {"i": 3} / {"f": 1.5} / {"s": "x"}
            if (!v.is_object() || v.size() != 1) throw std::runtime_error("bad entry '" + k + "'");
            if (v.contains("i") && v["i"].is_number_integer()) s.values[k] = v["i"].get<int>();
            else if (v.contains("f") && v["f"].is_number()) s.values[k] = v["f"].get<float>();
            else if (v.contains("s") && v["s"].is_string()) s.values[k] = v["s"].get<std::string>();
            else throw std::runtime_error("bad entry '" + k + "'");
        }
    } catch (const std::exception& e) {
        s.values.clear();
        std::string aside = path + ".corrupt";
        std::error_code ec;
        fs::rename(path, aside, ec);
        Log::Warning("Settings: " + fs::path(path).filename().string() + " unreadable (" + e.what() + "), kept as " +
                     fs::path(aside).filename().string() + ", using defaults");
    }
}

template <typename T>
T GetAs(const std::string& key, const T& def) {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    LoadLocked(s);
    auto it = s.values.find(key);
    if (it == s.values.end()) return def;
    if (auto p = std::get_if<T>(&it->second)) return *p;
    return def;
}

template <typename T>
void SetAs(const std::string& key, const T& v) {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    LoadLocked(s);
    s.values[key] = v;
}
}  // namespace

std::string StoredSettings::FilePath() { return Paths::persistentDataPath() + "/settings.json"; }

int StoredSettings::GetInt(const std::string& key, int d) { return GetAs<int>(key, d); }
float StoredSettings::GetFloat(const std::string& key, float d) { return GetAs<float>(key, d); }
std::string StoredSettings::GetString(const std::string& key, const std::string& d) { return GetAs<std::string>(key, d); }
void StoredSettings::SetInt(const std::string& key, int v) { SetAs<int>(key, v); }
void StoredSettings::SetFloat(const std::string& key, float v) { SetAs<float>(key, v); }
void StoredSettings::SetString(const std::string& key, const std::string& v) { SetAs<std::string>(key, v); }

bool StoredSettings::HasKey(const std::string& key) {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    LoadLocked(s);
    return s.values.count(key) > 0;
}

void StoredSettings::DeleteKey(const std::string& key) {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    LoadLocked(s);
    s.values.erase(key);
}

void StoredSettings::DeleteAll() {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    LoadLocked(s);
    s.values.clear();
}

bool StoredSettings::Save() {
    auto& s = S();
    nlohmann::json j = nlohmann::json::object();
    {
        std::lock_guard lock(s.mutex);
        LoadLocked(s);
        for (auto& [k, v] : s.values) {
            if (auto p = std::get_if<int>(&v)) j[k] = {{"i", *p}};
            else if (auto f = std::get_if<float>(&v)) j[k] = {{"f", *f}};
            else j[k] = {{"s", std::get<std::string>(v)}};
        }
    }
    std::string err;
    if (!WriteFileAtomic(FilePath(), j.dump(1, ' ', false, nlohmann::json::error_handler_t::replace), &err)) {
        Log::Error("Settings: could not save (" + err + "), the previous file is kept");
        return false;
    }
    return true;
}

void StoredSettings::Reload() {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    s.loaded = false;
    s.values.clear();
}

}  // namespace eng
