// The shared machinery of the configuration tables: the ordered record dictionary and the static lookups.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "match/ConfigManager.h"
#include "match/TableText.h"
#include "platform/core/Log.h"

/// Records by key in insertion order (file order, since a table is cleared before each parse and only
/// added to). Records are shared and read-only: every lookup of a parse hands out the same objects.
template <typename R>
class TableDictionary {
public:
    using Ptr = std::shared_ptr<const R>;
    using Entry = std::pair<std::string, Ptr>;
    using const_iterator = typename std::vector<Entry>::const_iterator;

    /// The record under `key`, or nullptr.
    Ptr Find(std::string_view key) const {
        auto it = mIndex.find(key);
        return it == mIndex.end() ? nullptr : mEntries[it->second].second;
    }
    bool ContainsKey(std::string_view key) const { return mIndex.find(key) != mIndex.end(); }
    /// The record under `key`. An absent key is the caller's mistake: one error line, nullptr.
    Ptr operator[](std::string_view key) const {
        Ptr p = Find(key);
        if (!p) eng::Log::Error("Table " + std::string(R::kTableName) + ": no record \"" + TableText::Printable(key) + "\"");
        return p;
    }
    std::size_t Count() const { return mEntries.size(); }
    std::size_t size() const { return mEntries.size(); }
    bool empty() const { return mEntries.empty(); }
    const_iterator begin() const { return mEntries.begin(); }
    const_iterator end() const { return mEntries.end(); }
    /// The entry at a position in file order (0 <= index < Count()).
    const Entry& At(std::size_t index) const { return mEntries.at(index); }

    /// Adds a record; false (and nothing changed) when the key is taken.
    bool Add(std::string key, Ptr record) {
        if (ContainsKey(key)) return false;
        mIndex.emplace(key, mEntries.size());
        mEntries.emplace_back(std::move(key), std::move(record));
        return true;
    }
    void Clear() {
        mEntries.clear();
        mIndex.clear();
    }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::vector<Entry> mEntries;
    std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>> mIndex;
};

/// Static lookups of one table, shared by all users of record type R (CRTP). R provides
/// `static constexpr const char* kTableName` (also its resource name), `static constexpr std::size_t
/// kFieldCount` (fields a record needs) and `void ReadFields(const std::vector<std::string_view>&)`.
///
/// State: not parsed -> SetSerializeCsv (text set, not parsed) -> first lookup parses. Every lookup first
/// makes sure the texts are loaded (ConfigManager::Initialize), so text set before that is replaced by
/// the shipped one: tests call ConfigManager::Initialize() (or Reset()) before SetSerializeCsv.
/// Main thread only.
template <typename R>
class TableBase {
public:
    using Ptr = std::shared_ptr<const R>;
    using Dictionary = TableDictionary<R>;

    /// The parsed records by key.
    static inline Dictionary msData;
    /// The raw table text; empty at start.
    static inline std::string sCSV;
    /// Whether sCSV has been parsed into msData.
    static inline bool sInitialized = false;

    /// Sets the text; the next lookup parses it (into new record objects).
    static void SetSerializeCsv(const std::string& csv) {
        sCSV = csv;
        sInitialized = false;
    }

    /// Parses sCSV once. A malformed record (too few fields, a duplicate key, the empty record after a
    /// trailing "%-%") stops the parse with one error line; the records before it stay. Either way the
    /// table counts as parsed until the next SetSerializeCsv.
    static void Serialize() {
        if (sInitialized) return;
        ConfigManager::Initialize();
        msData.Clear();
        sInitialized = true;  // before the walk: a record builder may look up other tables, never this one
        const std::string text = sCSV;  // the walk's views must outlive any SetSerializeCsv made meanwhile
        TableText::Walk(R::kTableName, text, R::kFieldCount, [](const TableText::Record& rec) {
            const std::string key(rec.fields.front());
            if (msData.ContainsKey(key)) return TableText::Verdict::DuplicateKey;
            auto record = std::make_shared<R>();
            record->key = key;
            record->ReadFields(rec.fields);
            msData.Add(key, std::move(record));
            return TableText::Verdict::Added;
        });
    }

    /// The parsed dictionary itself (shared, not a copy).
    static const Dictionary& Dic() {
        Serialize();
        return msData;
    }

    /// Every record whose key followed by ":" begins with the keys' texts each followed by ":", in file
    /// order: no keys give all records; `Lis(3, "a")` matches "3:a" and "3:a:x" but not "3:ab".
    template <typename... K>
    static std::vector<Ptr> Lis(const K&... keys) {
        Serialize();
        std::string prefix;
        ((prefix += TableText::KeyText(keys), prefix += ':'), ...);
        std::vector<Ptr> out;
        for (const auto& [key, record] : msData)
            if (KeyHasPrefix(key, prefix)) out.push_back(record);
        return out;
    }

    /// The record whose key is the keys' texts joined by ":" (`Tem("a", "b")` finds "a:b"), or nullptr.
    template <typename K0, typename... K>
    static Ptr Tem(const K0& first, const K&... more) {
        Serialize();
        std::string key = TableText::KeyText(first);
        ((key += ':', key += TableText::KeyText(more)), ...);
        return msData.Find(key);
    }

private:
    /// Whether key + ":" begins with `prefix` (which is empty or ends with ':').
    static bool KeyHasPrefix(std::string_view key, std::string_view prefix) {
        if (prefix.empty()) return true;
        const std::size_t n = prefix.size() - 1;  // prefix without its final ':'
        if (key.size() < n || key.substr(0, n) != prefix.substr(0, n)) return false;
        return key.size() == n || key[n] == ':';
    }
};
