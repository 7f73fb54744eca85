// The shipped mould models: every empty slot (its see-through ghost over the tray's hollow) reads against
// the tray around it at 3:1 or more, so no slot is white on white.
#include <gmock/gmock.h>
#include "SourceDirs.h"

#include <cmath>
#include <filesystem>

#include "MatchSceneSupport.h"
#include "platform/render/MeshRenderer.h"
#include "toolkit/BrindleUtils.h"
#include "toolkit/ZebUtils.h"

using namespace eng;
namespace fs = std::filesystem;

namespace {
float Linear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }
float Luminance(Color c) { return 0.2126f * Linear(c.r) + 0.7152f * Linear(c.g) + 0.0722f * Linear(c.b); }
float Contrast(Color a, Color b) {
    float la = Luminance(a), lb = Luminance(b);
    if (la < lb) std::swap(la, lb);
    return (la + 0.05f) / (lb + 0.05f);
}
// A translucent colour over an opaque one, blended as the renderer blends (source alpha, straight).
Color Over(Color top, Color under) {
    return Color(top.r * top.a + under.r * (1 - top.a), top.g * top.a + under.g * (1 - top.a),
                 top.b * top.a + under.b * (1 - top.a), 1);
}
Color FirstColour(GameObject* root, const std::string& prefix) {
    for (MeshRenderer* r : root->GetComponentsInChildren<MeshRenderer>(true))
        if (r->gameObject()->GetName().rfind(prefix, 0) == 0) return r->color;
    return Color::Clear();
}
}  // namespace

class SlotContrastTest : public test::MatchSceneTest {};

TEST_F(SlotContrastTest, EveryEmptySlotReadsAgainstItsTray) {
    const fs::path prefabs = fs::path(MR_SOURCE_ASSETS_DIR) / "Resources" / "Entities" / "Prefabs";
    int kits = 0;
    for (const auto& e : fs::directory_iterator(prefabs)) {
        if (!e.is_regular_file() || e.path().extension() != ".json") continue;
        const std::string kit = e.path().stem().string();
        GameObject* model = ZebUtils::Instantiate("Entities/Prefabs/" + kit, nullptr);
        if (!model || !BrindleUtils::FindGameObjectByName(model, "HintLayer")) continue;  // not a mould model
        SCOPED_TRACE(kit);
        ++kits;
        GameObject* tray = BrindleUtils::FindGameObjectByName(model, "Tray");
        ASSERT_NE(tray, nullptr);
        const Color plate = FirstColour(tray, "Plate"), hollow = FirstColour(tray, "Hollow");
        ASSERT_GT(plate.a, 0.0f);
        ASSERT_GT(hollow.a, 0.0f);
        GameObject* hints = BrindleUtils::FindGameObjectByName(model, "HintLayer");
        int ghosts = 0;
        for (MeshRenderer* g : hints->GetComponentsInChildren<MeshRenderer>(true)) {
            ++ghosts;
            const Color slot = Over(g->color, hollow);
            EXPECT_GE(Contrast(slot, plate), 3.0f) << g->gameObject()->GetName() << " of slot "
                                                    << g->transform()->parent()->GetName();
        }
        EXPECT_GT(ghosts, 0);
        Object::Destroy(model);
    }
    EXPECT_GE(kits, 2) << "the mould models were found";
}
