// Stored settings in one JSON file, file locations, and atomic file writes.
#include "platform/core/Settings.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <sstream>
#include <variant>
#include <vector>
#include <ctime>

#include <nlohmann/json.hpp>

#include "platform/core/Log.h"

namespace fs = std::filesystem;

namespace eng {

// ---------------------------------------------------------------- files

bool ReadFile(const std::string& path, std::string& out) {
    // Binary mode hands the bytes over unchanged. `out` is assigned only once the file has opened,
    // so a false return leaves the caller's string as it was, and an empty file gives true with an
    // empty string.
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

// Writes to a temporary file in the target's own folder, syncs it, then renames it over `path`.
// Sharing the folder keeps the rename within one filesystem, where it replaces the old file in a
// single step: a reader sees the old content or the new, never a half-written file.
bool WriteFileAtomic(const std::string& path, const std::string& data, std::string* error) {
    auto fail = [&](const std::string& what) {
        if (error) *error = what + ": " + std::strerror(errno);
        return false;
    };
    fs::path p(path);
    std::error_code ec;
    // The error code is not looked at here, because a folder that could not be made shows up as a
    // failed open just below.
    if (p.has_parent_path()) fs::create_directories(p.parent_path(), ec);
    // RemoveStaleTemporaries parses this exact form, the file name followed by ".tmp." and the
    // decimal process id, so the two must change together.
    std::string tmp = path + ".tmp." + std::to_string(::getpid());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return fail("open " + tmp);
    size_t off = 0;
    // write() may take fewer bytes than asked. With 10000 bytes and a first call that takes 4096,
    // `off` becomes 4096 and the next call gets the remaining 5904. An interrupted call is
    // repeated from the same offset.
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
    // The data has to reach the disk before the rename. In the other order, a power cut could
    // leave the final name pointing at an empty or partial file.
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
    // By now the new content is already in place under its final name, so failing to open or sync
    // the folder does not turn the result into a failure.
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

// ---------------------------------------------------------------- paths

namespace {
// The mutex guards both strings. It is not recursive, so no function here may call another one
// that locks it while still holding it.
struct PathState {
    std::mutex mutex;
    std::string dataDir;    // explicit override
    std::string assetsDir;  // explicit override
};
// A function-local static is built on first use, so paths can be asked for even from static
// initialisers in other source files.
PathState& P() {
    static PathState s;
    return s;
}
// A variable that is set but empty counts as unset and gives the fallback.
std::string EnvOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return (v && *v) ? std::string(v) : fallback;
}
std::string Home() { return EnvOr("HOME", "/tmp"); }
}  // namespace

bool Paths::CanWrite(const std::string& dir, std::string* why) {
    // This creates the folder when it is missing, so the check itself can leave a new directory
    // behind.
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
    // The answer comes from looking at the directory, since create_directories also returns false
    // when the folder already existed.
    return fs::is_directory(dir, ec);
}

// The order of choice is the SetDataDir override, then MOULDRUSH_DATA_DIR, then the XDG location.
// The first two are used exactly as given; only the last gets "/mouldrush" appended, so
// HOME=/home/player with nothing else set gives /home/player/.local/share/mouldrush.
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
        // Only the flag is taken under the lock, which is released before persistentDataPath() is
        // called, because that function locks the same mutex.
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
        // An empty result means the link could not be read, and assetsPath() then skips the lookup
        // beside the executable.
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
        // For an executable in /opt/game/bin this gives /opt/game/share/mouldrush.
        const std::string beside = (fs::path(exeDir).parent_path() / "share" / "mouldrush").string();
        // The relative "assets" folder wins only if it exists and the installed one does not. When
        // neither exists, the installed location is returned, so later errors name the place where
        // the files belong.
        if (fs::is_directory(beside, ec) || !fs::is_directory("assets", ec)) return beside;
    }
    return "assets";
}

bool Paths::assetsPresent() {
    std::error_code ec;
    fs::directory_iterator it(resourcesPath(), ec);
    // A missing or unreadable folder sets `ec`, and an empty one yields the end iterator at once;
    // both count as not present.
    return !ec && it != fs::directory_iterator();
}

std::string Paths::resourcesPath() { return assetsPath() + "/Resources"; }
std::string Paths::streamingAssetsPath() { return assetsPath() + "/StreamingAssets"; }

// An empty `dir` drops the override. Reload() discards settings that were changed but not saved,
// and the next access reads the file in the new folder.
void Paths::SetDataDir(const std::string& dir) {
    {
        // The lock must end before Reload(). LoadLocked takes the settings mutex first and this
        // one second, through FilePath(), so holding this one while waiting for the settings mutex
        // could deadlock.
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
// The mutex guards every field. A key lives in either `values` or `foreign`, not both: loading
// picks one of them, and setting a value erases the foreign entry.
struct SettingsState {
    std::mutex mutex;
    bool loaded = false;
    std::map<std::string, Value> values;
    // Entries of a form this reader does not know (another program's, a newer version's): written back as
    // they were, never read.
    std::map<std::string, nlohmann::json> foreign;
    bool lastSaveFailed = false;
    bool saveFailureReported = false;
};
SettingsState& S() {
    static SettingsState s;
    return s;
}

std::string FileName(const std::string& path) { return fs::path(path).filename().string(); }

// Fixed-width, zero-padded fields running from year down to millisecond make text order match time
// order, which KeepCorruptCopy relies on for sorting. Millisecond 45 is written as "045", for
// instance.
std::string LocalStamp() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d-%02d%02d%02d.%03d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
    return buf;
}

}  // namespace

// Returns the path of the new copy, or an empty string with `error` filled in. With `moveAside`
// the original is renamed away; otherwise it stays and is duplicated. Old copies are pruned only
// after the new one exists, so a failure costs none of them.
std::string KeepCorruptCopy(const std::string& path, bool moveAside, int keep, std::string* error) {
    std::error_code ec;
    const std::string prefix = FileName(path) + ".corrupt.";
    auto listCopies = [&] {
        std::vector<std::string> copies;
        std::error_code listEc;
        for (const auto& e : fs::directory_iterator(fs::path(path).parent_path(), listEc)) {
            const std::string name = e.path().filename().string();
            // rfind with position 0 can match only at the start, so this is a prefix test.
            if (name.rfind(prefix, 0) == 0) copies.push_back(e.path().string());
        }
        std::sort(copies.begin(), copies.end());  // the stamps sort by time: the oldest first
        return copies;
    };
    std::vector<std::string> copies = listCopies();
    std::string aside = path + ".corrupt." + LocalStamp();
    // Within one millisecond (or after a clock step back) the name still sorts after every earlier copy.
    if (!copies.empty() && copies.back() >= aside) aside = copies.back() + "-1";
    if (moveAside)
        fs::rename(path, aside, ec);
    else
        fs::copy_file(path, aside, fs::copy_options::none, ec);
    if (ec) {
        if (error) *error = ec.message();
        return "";
    }
    copies = listCopies();
    // Deletes from the oldest end. With 5 copies and `keep` 3, indexes 0 and 1 go. A `keep` of
    // zero or less is treated as 1, so the copy just made, which sorts last, survives.
    for (size_t i = 0; i + static_cast<size_t>(std::max(keep, 1)) < copies.size(); ++i) fs::remove(copies[i], ec);
    return aside;
}

namespace {

/// Removes "<file>.tmp.<pid>" left by a save that was killed between writing and renaming. A temporary file of
/// a process that still runs (another copy of the game on the same folder) is left alone.
void RemoveStaleTemporaries(const std::string& path) {
    std::error_code ec;
    const std::string prefix = FileName(path) + ".tmp.";
    for (const auto& e : fs::directory_iterator(fs::path(path).parent_path(), ec)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(prefix, 0) != 0) continue;
        const std::string digits = name.substr(prefix.size());
        // At most nine digits are accepted, so std::stol cannot throw and the number fits a pid_t.
        // Other names are not ones WriteFileAtomic makes and are left alone.
        if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const long pid = std::stol(digits);
        // Signal 0 delivers nothing and only tests whether the process exists; EPERM means it
        // exists but belongs to another user. A file with our own id counts as stale, since
        // loading happens before this process saves settings and the id must have been reused.
        const bool alive = pid > 0 && pid != ::getpid() && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
        if (!alive) fs::remove(e.path(), ec);
    }
}

/// One stored entry: {"i": 3} / {"f": 1.5} / {"s": "x"}. False for any other form (kept as foreign). Integers
/// beyond 32 bits and floats beyond the float range are clamped, with a warning.
bool ReadEntry(const std::string& key, const nlohmann::json& v, Value& out) {
    // Exactly one member is required, so {"i": 3, "f": 1.5} is foreign.
    if (!v.is_object() || v.size() != 1) return false;
    const std::string& kind = v.begin().key();
    const nlohmann::json& x = v.begin().value();
    if (kind == "i" && x.is_number_integer()) {
        const bool isUnsigned = x.is_number_unsigned();
        const std::int64_t lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
        std::int64_t n = 0;
        bool clamped = false;
        // Large unsigned values are caught before the conversion to signed, where they could turn
        // negative. {"i": 3000000000} is read as 2147483647 here, while {"i": -3000000000} takes
        // the other branch and becomes -2147483648.
        if (isUnsigned && x.get<std::uint64_t>() > static_cast<std::uint64_t>(hi)) {
            n = hi;
            clamped = true;
        } else {
            n = isUnsigned ? static_cast<std::int64_t>(x.get<std::uint64_t>()) : x.get<std::int64_t>();
            if (n < lo || n > hi) {
                n = n < lo ? lo : hi;
                clamped = true;
            }
        }
        if (clamped)
            Log::Warning("Settings: \"" + key + "\" holds " + x.dump() + ", beyond a 32-bit integer; read as " +
                         std::to_string(n));
        out = static_cast<int>(n);
        return true;
    }
    // Any number is accepted, so {"f": 2} reads as 2.0. The reverse does not hold: {"i": 2.0} is
    // not an integer to the library and stays foreign.
    if (kind == "f" && x.is_number()) {
        const double d = x.get<double>();
        const double m = std::numeric_limits<float>::max();
        if (!std::isfinite(d)) return false;
        // The range is checked as a double, because converting a value outside the float range is
        // undefined behaviour.
        if (d > m || d < -m) {
            Log::Warning("Settings: \"" + key + "\" holds " + x.dump() + ", beyond a float; read as the largest float");
            out = static_cast<float>(d > 0 ? m : -m);
        } else {
            out = static_cast<float>(d);
        }
        return true;
    }
    if (kind == "s" && x.is_string()) {
        out = x.get<std::string>();
        return true;
    }
    return false;
}

// The caller must hold the settings mutex. Every accessor that needs the entries calls this first,
// so the file is read on first use and again after Reload().
void LoadLocked(SettingsState& s) {
    if (s.loaded) return;
    // Set before reading, so a missing or broken file is not tried again on each access; the
    // defaults stand until Reload().
    s.loaded = true;
    s.values.clear();
    s.foreign.clear();
    const std::string path = StoredSettings::FilePath();
    const std::string dir = fs::path(path).parent_path().string();
    if (!Paths::CanWrite(dir)) {
        // The host says so once at start; failed saves then stay quiet (LastSaveFailed tells).
        s.saveFailureReported = true;
    } else {
        RemoveStaleTemporaries(path);
    }
    std::string text;
    if (!ReadFile(path, text)) return;  // first run
    // With exceptions turned off, bad text gives a discarded value instead of a throw. An empty
    // file ends up here too and is treated as corrupt.
    auto j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        const std::string why = j.is_discarded() ? "not valid JSON" : std::string("a JSON ") + j.type_name() + ", not an object";
        // Moving the file away keeps its content from being overwritten by the next Save(), which
        // writes a new file under the original name.
        const std::string aside = KeepCorruptCopy(path, true, StoredSettings::kCorruptCopiesKept);
        Log::Warning("Settings: " + FileName(path) + " unreadable (" + why + "), " +
                     (aside.empty() ? std::string("could not be moved aside") : "kept as " + FileName(aside)) +
                     ", using defaults");
        return;
    }
    for (auto& [k, v] : j.items()) {
        Value value;
        if (ReadEntry(k, v, value)) s.values[k] = std::move(value);
        else s.foreign[k] = v;
    }
}

// The stored type must match exactly, with no conversion between numbers: a key saved with SetInt
// and read with GetFloat gives the default. Foreign entries also give the default.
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

// Changes memory only; nothing reaches the disk until Save().
template <typename T>
void SetAs(const std::string& key, const T& v) {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    LoadLocked(s);
    s.foreign.erase(key);
    s.values[key] = v;
}
}  // namespace

std::string StoredSettings::FilePath() { return Paths::persistentDataPath() + "/settings.json"; }

int StoredSettings::GetInt(const std::string& key, int d) { return GetAs<int>(key, d); }
float StoredSettings::GetFloat(const std::string& key, float d) { return GetAs<float>(key, d); }
std::string StoredSettings::GetString(const std::string& key, const std::string& d) { return GetAs<std::string>(key, d); }

// The default is clamped as well: a missing key with default 7 and range 0..5 logs the warning and
// returns 5. Swapped limits are put in order first, and the stored value is not changed.
int StoredSettings::GetIntClamped(const std::string& key, int defaultValue, int minValue, int maxValue) {
    if (minValue > maxValue) std::swap(minValue, maxValue);
    const int v = GetAs<int>(key, defaultValue);
    if (v >= minValue && v <= maxValue) return v;
    const int c = v < minValue ? minValue : maxValue;
    Log::Warning("Settings: \"" + key + "\" holds " + std::to_string(v) + ", outside " + std::to_string(minValue) +
                 ".." + std::to_string(maxValue) + "; read as " + std::to_string(c));
    return c;
}

void StoredSettings::SetInt(const std::string& key, int v) { SetAs<int>(key, v); }

void StoredSettings::SetFloat(const std::string& key, float v) {
    // The file's format has no NaN or infinity: such a value would be written as null and refused on the next
    // start, so it is refused here and the stored value stays.
    if (!std::isfinite(v)) {
        Log::Warning("Settings: \"" + key + "\" not set: " + std::to_string(v) + " cannot be stored");
        return;
    }
    SetAs<float>(key, v);
}

void StoredSettings::SetString(const std::string& key, const std::string& v) { SetAs<std::string>(key, v); }

// True for a stored value of whatever type, so a getter of another type can still return its
// default. Foreign entries are reported as absent.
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
    // Without this, the next Save() would write the unread entry back.
    s.foreign.erase(key);
}

void StoredSettings::DeleteAll() {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    // Loading before clearing marks the state as loaded. Otherwise the next access would read the
    // file and bring the deleted entries back.
    LoadLocked(s);
    s.values.clear();
    s.foreign.clear();
}

// Takes a snapshot under the lock, then writes with the lock released so that getters do not wait
// for the disk.
bool StoredSettings::Save() {
    auto& s = S();
    nlohmann::json j = nlohmann::json::object();
    {
        std::lock_guard lock(s.mutex);
        // Needed when Save() is the first call: without it an empty object would replace the
        // existing file.
        LoadLocked(s);
        for (auto& [k, v] : s.foreign) j[k] = v;
        for (auto& [k, v] : s.values) {
            if (auto p = std::get_if<int>(&v)) j[k] = {{"i", *p}};
            else if (auto f = std::get_if<float>(&v)) j[k] = {{"f", *f}};
            else j[k] = {{"s", std::get<std::string>(v)}};
        }
    }
    std::string err;
    // The replace handler swaps invalid UTF-8 in strings for the replacement character, where the
    // default handler would throw.
    const bool ok = WriteFileAtomic(FilePath(), j.dump(1, ' ', false, nlohmann::json::error_handler_t::replace), &err);
    std::lock_guard lock(s.mutex);
    s.lastSaveFailed = !ok;
    if (ok) {
        // A success ends the run of failures, so the next failure is logged again.
        s.saveFailureReported = false;
    } else if (!s.saveFailureReported) {
        // Once per run of failures: a game saving after every level would otherwise repeat it each time.
        s.saveFailureReported = true;
        Log::Error("Settings: could not save (" + err + "), the previous file is kept");
    }
    return ok;
}

bool StoredSettings::LastSaveFailed() {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    return s.lastSaveFailed;
}

// Reads nothing itself; it forgets unsaved changes and the failure flags, and the next access
// loads from whatever FilePath() then gives.
void StoredSettings::Reload() {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    s.loaded = false;
    s.values.clear();
    s.foreign.clear();
    s.lastSaveFailed = false;
    s.saveFailureReported = false;
}

}  // namespace eng
