// The sprite-atlas cache: one atlas per kind, loaded from "UI/<kind>" on first use, sprites kept by name.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/ui/Sprite.h"

/// Static; main thread only. An atlas is looked for once per kind: a missing one stays missing (every
/// sprite of it is then null) until ResetState. A sprite name is asked of the atlas once; the answer is
/// kept, also when it is null.
class PlumeAtlas {
public:
    enum class AtlasType : std::int32_t { Game = 0, Background = 1, PhysicsObject = 2 };

    struct SpriteAtlasInfo {
        /// null when the resource "UI/<kind>" is missing.
        std::shared_ptr<eng::SpriteAtlas> spriteAtlas;
        /// Sprites by name as the atlas answered them, null answers included.
        std::map<std::string, std::shared_ptr<eng::Sprite>> sprites;
    };

    /// The sprite named `name` of the atlas of `type`, or null (no such sprite, or no atlas).
    static std::shared_ptr<eng::Sprite> GetSprite(AtlasType type, const std::string& name);

    /// "Game", "Background", "PhysicsObject"; "" for a value outside the enumeration.
    static const char* AtlasTypeName(AtlasType type);
    /// The resource path of a kind's atlas: "UI/" and the kind's name.
    static std::string ResourcePath(AtlasType type) { return std::string("UI/") + AtlasTypeName(type); }

    /// Forgets every atlas and sprite (tests; a data-folder change).
    static void ResetState() { sAtlases.clear(); }

private:
    static inline std::map<AtlasType, SpriteAtlasInfo> sAtlases;
};
