// The sound-key resolvers over the connected sound table.
#include "framework/Sound2DKey2AudioProxy.h"

namespace {
// Answers sound-key lookups through one replaceable function, which every resolver reaches by way
// of Find. It is held as a function-local static, so it is constructed on first use even if
// another file's static initialiser connects the table.
Sound2DKey2AudioProxy::RecordLookup& Table() {
    static Sound2DKey2AudioProxy::RecordLookup lookup;
    return lookup;
}
}  // namespace

void Sound2DKey2AudioProxy::SetSoundTable(RecordLookup lookup) { Table() = std::move(lookup); }

std::optional<SoundRecord> Sound2DKey2AudioProxy::Find(const std::string& key) {
    // Calling an empty std::function throws std::bad_function_call, so an unconnected table is
    // turned into a missing key here.
    if (!Table()) return std::nullopt;
    return Table()(key);
}

bool Sound2DKey2AudioProxy::HasRecord(const std::string& key) { return Find(key).has_value(); }

void Sound2DKey2AudioProxy::OnKey2Audio(const std::string& key, std::string& clipResName, bool& isLoop, float& delay,
                                        float& volume) {
    auto r = Find(key);
    if (!r) return;
    clipResName = r->ClipPath;
    isLoop = r->IsLoop;
    delay = r->Delay;
    volume = r->volume;
}

void Sound2DKey2AudioProxy::OnKey2AudioNoParam(const std::string& key, std::string& clipResName) {
    auto r = Find(key);
    if (r) clipResName = r->ClipPath;
}
