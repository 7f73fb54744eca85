// The shipped mould models: every empty slot (its see-through ghost over the tray's hollow) reads against
// the tray around it at 3:1 or more, so no slot is white on white.
#include <gmock/gmock.h>
#include "SourceDirs.h"

#include <filesystem>

#include "Contrast.h"
#include "MatchSceneSupport.h"
#include "platform/render/MeshRenderer.h"
#include "toolkit/BrindleUtils.h"
#include "toolkit/ZebUtils.h"

using namespace eng;
namespace fs = std::filesystem;

namespace {
using test::Contrast;
using test::FirstColour;
using test::Over;

}  // namespace

// Instantiates each JSON prefab from the source assets and keeps for measuring those that contain
// a HintLayer object. For each one it blends every ghost renderer's colour over the tray's hollow
// colour and compares the result with the plate colour. The counts of models and ghosts make the
// test fail when there was nothing to measure.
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
        // The blend and the ratio below mean something only for colours that show, so a zero alpha
        // on either tray part ends the test here.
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
        // A HintLayer without renderers would run the loop zero times and pass unnoticed.
        EXPECT_GT(ghosts, 0);
        Object::Destroy(model);
    }
    // A wrong folder or a renamed layer object would leave this count too low.
    EXPECT_GE(kits, 2) << "the mould models were found";
}
