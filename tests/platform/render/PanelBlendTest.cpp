// Particles seen through a translucent overlay panel: each layer blends once, by its own alpha, over what
// is behind it, so confetti under a dark banner is the banner's tint of the confetti, not a dark smudge.
#include "RenderTestSupport.h"

#include "platform/particles/ParticleSystem.h"
#include "platform/ui/UI.h"

using namespace eng;
using rtest::Near;
using rtest::Rgb;

namespace {
Rgb Blend(Color top, Rgb under) {
    auto ch = [&](float t, std::uint8_t u) {
        return static_cast<std::uint8_t>(std::lround((t * top.a + (u / 255.0f) * (1 - top.a)) * 255.0f));
    };
    return {ch(top.r, under.r), ch(top.g, under.g), ch(top.b, under.b)};
}
Rgb Of(Color c) {
    return {static_cast<std::uint8_t>(std::lround(c.r * 255)), static_cast<std::uint8_t>(std::lround(c.g * 255)),
            static_cast<std::uint8_t>(std::lround(c.b * 255))};
}
}  // namespace

class PanelBlend : public rtest::DrawTest {};

TEST_F(PanelBlend, ParticlesUnderATranslucentPanelShowThroughItByThePanelsAlpha) {
    const Color sky(0.75f, 0.89f, 0.96f, 1), red(1.0f, 0.3f, 0.43f, 1), panel(0.12f, 0.16f, 0.23f, 0.85f);
    Camera* cam = MakeCamera({0, 0, -10}, {0, 0, 0}, sky);
    auto* ps = GameObject::Create("Confetti")->AddComponent<ParticleSystem>();
    ps->main().simulationSpace = ParticleSimulationSpace::World;
    Particle solid, faded;
    solid.position = {-1.5f, -1.5f, 0};
    faded.position = {1.5f, -1.5f, 0};
    solid.size = faded.size = 1.2f;
    solid.color = red;
    faded.color = Color(red.r, red.g, red.b, 0.5f);
    solid.remainingLifetime = solid.startLifetime = faded.remainingLifetime = faded.startLifetime = 5;
    ps->SetParticles({solid, faded});

    GameObject* canvasGo = RectTransform::CreateUIObject("Canvas");
    canvasGo->AddComponent<Canvas>();
    GameObject* banner = RectTransform::CreateUIObject("Banner", canvasGo->transform());
    auto* rt = RectTransform::Of(banner);
    rt->SetAnchorMin({0, 0});
    rt->SetAnchorMax({1, 0.5f});  // the panel covers the lower half of the screen
    rt->SetSizeDelta({0, 0});
    banner->AddComponent<Image>()->SetColor(panel);
    Canvas::ForceUpdateCanvases();

    // Without the panel, for reference: the particles over the sky.
    banner->SetActive(false);
    PixelImage open = Shot();
    banner->SetActive(true);
    PixelImage covered = Shot();
    const Vector3 lowSolid = solid.position, lowFaded = faded.position;
    const Rgb solidBare = Under(open, cam, lowSolid), fadedBare = Under(open, cam, lowFaded);
    EXPECT_TRUE(Near(solidBare, Of(red))) << rtest::Str(solidBare);
    EXPECT_TRUE(Near(fadedBare, Blend(faded.color, Of(sky)))) << rtest::Str(fadedBare);
    for (const auto& [where, bare] : {std::pair{lowSolid, solidBare}, std::pair{lowFaded, fadedBare},
                                      std::pair{Vector3(0, -3, 0), Of(sky)}}) {
        const Rgb seen = Under(covered, cam, where);
        EXPECT_TRUE(Near(seen, Blend(panel, bare))) << rtest::Str(seen) << " vs " << rtest::Str(Blend(panel, bare));
    }
    // Above the panel the sky is untouched.
    EXPECT_TRUE(Near(Under(covered, cam, Vector3(0, 3, 0)), Of(sky)));
}
