// Stored settings: integers, floats and strings by key, saved to one JSON file on an explicit Save.
#pragma once

#include <string>

namespace eng {

/// Kept in "<persistent data>/settings.json". Loaded lazily on first use (the start of the game); a file that is
/// not a JSON object is moved aside to "settings.json.corrupt.<local time>" (the newest kCorruptCopiesKept such
/// copies are kept, none overwritten), one warning is logged and the game starts with defaults. An entry of a
/// form this reader does not know is kept as it is (written back on save) and ignored; an integer beyond 32 bits
/// or a float beyond the float range is clamped, with a warning. `Save` writes atomically (temporary file, flush
/// to disk, rename), so a kill at any moment leaves the old or the new file; temporary files left by a killed
/// save are removed at the first load. A data folder that cannot be written at the first load (the host warns
/// once at start, see Paths::CanWrite): the settings live in memory, saves fail quietly and `LastSaveFailed`
/// says so. Reading a key stored with
/// another kind returns the default.
class StoredSettings {
public:
    static int GetInt(const std::string& key, int defaultValue = 0);
    static float GetFloat(const std::string& key, float defaultValue = 0.0f);
    static std::string GetString(const std::string& key, const std::string& defaultValue = "");
    /// GetInt limited to minValue..maxValue; a stored value outside is read as the nearest end, with a warning.
    static int GetIntClamped(const std::string& key, int defaultValue, int minValue, int maxValue);
    static void SetInt(const std::string& key, int value);
    /// A NaN or infinite value cannot be stored: it is refused with a warning and the stored value stays.
    static void SetFloat(const std::string& key, float value);
    static void SetString(const std::string& key, const std::string& value);
    static bool HasKey(const std::string& key);
    static void DeleteKey(const std::string& key);
    static void DeleteAll();
    /// Writes the file; false if it could not be written, the old file then stays. The first failure of a run
    /// of failures logs an error line; later ones are quiet until a save succeeds.
    static bool Save();
    /// Whether the latest Save failed (the game's exit code reports progress that was not saved).
    static bool LastSaveFailed();
    /// Forgets what is in memory; the next access reads the file again (tests, data-dir changes).
    static void Reload();
    static std::string FilePath();
    static constexpr int kCorruptCopiesKept = 3;
};

/// File locations. Persistent data: $MOULDRUSH_DATA_DIR, else `--data-dir`, else
/// $XDG_DATA_HOME/mouldrush (default ~/.local/share/mouldrush). Cache: $XDG_CACHE_HOME/mouldrush, or
/// "<data dir>/cache" when the data dir is overridden. Assets: $MOULDRUSH_ASSETS, else
/// "<executable's folder>/../share/mouldrush" (the installed layout; the build folder mirrors it), else
/// "./assets" when that exists.
class Paths {
public:
    static std::string persistentDataPath();
    static std::string temporaryCachePath();
    /// The read-only asset folder ("assets/"); resources live under "<assets>/Resources".
    static std::string assetsPath();
    static std::string resourcesPath();
    static std::string streamingAssetsPath();  ///< "<assets>/StreamingAssets"
    /// True when "<assets>/Resources" exists and holds something (the host refuses to start otherwise).
    static bool assetsPresent();
    /// The folder of the running executable ("" when the system does not say).
    static std::string executableDir();
    /// Overrides the data folder (the cache follows it); creates it if needed.
    static void SetDataDir(const std::string& dir);
    static void SetAssetsDir(const std::string& dir);
    /// True when a file can be created in `dir` (made first if missing); else false and, in `why`, the reason.
    static bool CanWrite(const std::string& dir, std::string* why = nullptr);
    /// Creates a folder and its parents; false on failure.
    static bool EnsureDir(const std::string& dir);
};

/// Writes `data` to `path` atomically: temporary file beside it, flush to disk, rename over it.
bool WriteFileAtomic(const std::string& path, const std::string& data, std::string* error = nullptr);
/// Reads a whole file; false if it cannot be opened.
bool ReadFile(const std::string& path, std::string& out);
/// Keeps an unreadable file's content under a name of its own, "<path>.corrupt.<local time>", never over an
/// earlier copy: the file is moved aside (`moveAside`) or copied (it then stays where it is). Only the newest
/// `keep` copies are kept. Returns the copy's path, or "" (with the reason in `error`) when none was made.
std::string KeepCorruptCopy(const std::string& path, bool moveAside, int keep, std::string* error = nullptr);

}  // namespace eng
