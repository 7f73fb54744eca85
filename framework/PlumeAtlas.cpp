// Sprite lookups through the per-kind atlas cache.
#include "framework/PlumeAtlas.h"

using namespace eng;

const char* PlumeAtlas::AtlasTypeName(AtlasType type) {
    switch (type) {
        case AtlasType::Game: return "Game";
        case AtlasType::Background: return "Background";
        case AtlasType::PhysicsObject: return "PhysicsObject";
    }
    return "";
}

std::shared_ptr<Sprite> PlumeAtlas::GetSprite(AtlasType type, const std::string& name) {
    auto it = sAtlases.find(type);
    if (it == sAtlases.end()) {
        SpriteAtlasInfo info;
        const char* kind = AtlasTypeName(type);
        // A value outside the enumeration has no folder: it gets an empty entry rather than "UI/".
        if (*kind) {
            SpriteAtlas::RegisterLoader();
            info.spriteAtlas = Resources::Load<SpriteAtlas>(ResourcePath(type));
        }
        it = sAtlases.emplace(type, std::move(info)).first;
    }
    SpriteAtlasInfo& info = it->second;
    auto s = info.sprites.find(name);
    if (s == info.sprites.end())
        s = info.sprites.emplace(name, info.spriteAtlas ? info.spriteAtlas->GetSprite(name) : nullptr).first;
    return s->second;
}
