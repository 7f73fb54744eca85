// The sound-key resolvers: turn a key of the sound table into a clip and its play settings.
#pragma once

#include <functional>
#include <optional>
#include <string>

/// The four values of a sound-table record that playback uses.
struct SoundRecord {
    std::string ClipPath;
    float Delay = 0.0f;
    float volume = 0.0f;
    bool IsLoop = false;
};

/// Static resolvers for SampleSound2D's callback slots (the application's creation step installs them).
///
/// The sound table itself belongs to the game's configuration tables, which this layer cannot see; the
/// game connects it once at start with `Sound2DKey2AudioProxy::UseSoundTable<SoundTemplate>()` (any type
/// with a static `Tem(key)` returning a pointer-like record with ClipPath, Delay, volume and IsLoop).
/// Until then every key counts as missing from the table.
class Sound2DKey2AudioProxy {
public:
    using RecordLookup = std::function<std::optional<SoundRecord>(const std::string& key)>;

    /// The record under `key`: its ClipPath, IsLoop, Delay and volume. Outputs are left as they are when the
    /// key has no record.
    static void OnKey2Audio(const std::string& key, std::string& clipResName, bool& isLoop, float& delay,
                            float& volume);
    /// The same lookup, ClipPath only.
    static void OnKey2AudioNoParam(const std::string& key, std::string& clipResName);

    /// Whether the sound table has a record under exactly `key` (false while no table is connected).
    static bool HasRecord(const std::string& key);

    /// Connects the sound table (null disconnects it).
    static void SetSoundTable(RecordLookup lookup);
    template <typename Table>
    static void UseSoundTable() {
        SetSoundTable([](const std::string& key) -> std::optional<SoundRecord> {
            auto r = Table::Tem(key);
            if (!r) return std::nullopt;
            return SoundRecord{r->ClipPath, r->Delay, r->volume, r->IsLoop};
        });
    }

private:
    static std::optional<SoundRecord> Find(const std::string& key);
};
