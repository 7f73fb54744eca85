// An in-memory key/value store held as one JSON object, handed over and restored as one JSON text.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

/// The restored JSON is not an object (nor null), so it cannot be a store; the store is left as it was.
class ZebPlayerPrefsFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Static store; main thread only. It never touches a file: saving ToJson() is the caller's affair.
/// Getters never convert kinds: an integer is not returned by GetFloat, a real number not by GetInt.
class ZebPlayerPrefs {
public:
    /// The stored value narrowed to float if the key holds a real number, else `defaultValue`.
    static float GetFloat(const std::string& key, float defaultValue = 0.0f);
    /// The stored integer if the key holds an integer that fits 32 bits, else `defaultValue`.
    static int GetInt(const std::string& key, int defaultValue = 0);
    /// The stored string if the key holds a string, else `defaultValue`.
    static std::string GetString(const std::string& key, const std::string& defaultValue = "");

    /// Stores a real number (widened to double), replacing any earlier value of any kind.
    static void SetFloat(const std::string& key, float value);
    static void SetInt(const std::string& key, int value);
    static void SetString(const std::string& key, const std::string& value);

    /// Whether the key exists, whatever its kind.
    static bool HasKey(const std::string& key);
    static void Clear();

    /// The whole store as compact JSON text (real numbers keep a fraction part, so kinds survive a round trip).
    static std::string ToJson();
    /// Replaces the store by the parsed text. Throws nlohmann::json::parse_error for text that is not JSON
    /// and ZebPlayerPrefsFormatError for JSON that is not an object; the store is then unchanged.
    static void Serialize(const std::string& json);
    /// Replaces the store by `jsonData`, shared and not copied (later changes through either side are seen
    /// by both). Null starts an empty store; a non-object throws ZebPlayerPrefsFormatError.
    static void Serialize(std::shared_ptr<nlohmann::json> jsonData);

    /// The shared root value (created on first use).
    static std::shared_ptr<nlohmann::json> JsonRoot();

private:
    static nlohmann::json& Root();
    static std::shared_ptr<nlohmann::json> sJsonRoot;
};
