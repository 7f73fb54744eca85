// Loads the configuration table texts from the resources once per run and hands each to its table.
#pragma once

#include <functional>
#include <string>

/// All static; main thread only. Loading happens on the first lookup of any table; each table parses
/// its own text on its first lookup (TableBase.h).
class ConfigManager {
public:
    /// Optional rewrite of the device language before the string table is chosen; empty by default.
    static inline std::function<std::string(const std::string&)> onLanguageConvert;
    /// Whether the texts have been loaded.
    static inline bool sInitialized = false;

    /// The whole text of the text asset at resource path `name` ("LevelTemplate", ...); "" with an error
    /// line when the asset is missing (a configuration error: the game ships all seven).
    static std::string GetConfigText(const std::string& name);

    /// Once: picks the language (ZebUtils::GetLanguage, then onLanguageConvert), loads "LevelTemplate",
    /// "MessageTemplate", "MouldTemplate", "PartTemplate", "SoundTemplate" and then "StringTemplate_Chinese"
    /// (language exactly "chinese") or "StringTemplate", handing each to its table's SetSerializeCsv.
    /// Parses nothing.
    static void Initialize();

    /// Loads every text again (with the language as it is now) and marks every table for a fresh parse.
    static void Reset();

    /// Returns to the state at start-up: texts forgotten, tables empty and unparsed, not loaded; the
    /// next lookup loads again (tests that change the assets folder or the language).
    static void Unload();

    /// The language Initialize last used ("" before the first load).
    static const std::string& Language();
};
