// Remote settings, local form: values read from "<persistent data>/remote_settings.json".
#pragma once

#include <string>

namespace eng {

/// The file is one JSON object of key -> value, read on first use (and again after Reload or when the
/// data folder changes). A missing file means "never fetched": every read gives its default. A malformed
/// file, or a value of another kind than asked for, gives the default with one warning.
class RemoteSettings {
public:
    static bool GetBool(const std::string& key, bool defaultValue = false);
    static int GetInt(const std::string& key, int defaultValue = 0);
    static float GetFloat(const std::string& key, float defaultValue = 0.0f);
    static std::string GetString(const std::string& key, const std::string& defaultValue = "");
    static bool HasKey(const std::string& key);
    /// Forgets what was read; the next access reads the file again.
    static void Reload();
    static std::string FilePath();

    static constexpr const char* kFileName = "remote_settings.json";
};

}  // namespace eng
