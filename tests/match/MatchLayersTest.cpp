// The game's ray masks are looked up once: they hold only while the built-in layers keep their slots.
#include <gtest/gtest.h>

#include "match/MatchLayers.h"

using eng::LayerMask;

TEST(MatchLayers, BuiltInLayersKeepTheirSlotsAndMasks) {
    struct Case { const char* name; int slot; int (*mask)(); };
    const Case cases[] = {
        {"MouldPart", 8, &MatchLayers::MouldPart},
        {"CheckArea", 9, &MatchLayers::CheckArea},
        {"Table", 10, &MatchLayers::Table},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.mask(), 1 << c.slot);
        // Content cannot rename a built-in slot, so the name stays where the mask was taken.
        EXPECT_FALSE(LayerMask::SetLayerName(c.slot, std::string(c.name) + "Renamed"));
        EXPECT_EQ(LayerMask::NameToLayer(c.name), c.slot);
        EXPECT_EQ(c.mask(), LayerMask::GetMask({c.name}));
    }
}
