// Connects the framework's lookups to the configuration tables, which live in the match layer.
#include "framework/GameApplication.h"
#include "framework/Sound2DKey2AudioProxy.h"
#include "match/MessageTemplate.h"
#include "match/SoundTemplate.h"
#include "match/StringTemplate.h"

namespace {
const bool kInstalled = [] {
    GameApplication::MessageTextLookup() = [](const std::string& key) -> std::optional<std::string> {
        auto rec = MessageTemplate::Tem(key);
        if (!rec || !rec->text) return std::nullopt;
        return rec->text->text;
    };
    Sound2DKey2AudioProxy::UseSoundTable<SoundTemplate>();
    return true;
}();
}  // namespace
