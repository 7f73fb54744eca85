// Group opacity: one alpha, an interactable flag and a ray-blocking flag for a whole UI subtree.
#pragma once

#include <vector>

#include "platform/core/GameObject.h"

namespace eng {

/// Affects its object and every descendant. Groups multiply down the hierarchy (alpha multiplies,
/// flags combine with "and") until a group with `ignoreParentGroups`. Disabled groups have no effect.
/// A subtree whose combined alpha is 0 is invisible and does not take pointer rays either; one whose
/// combined `blocksRaycasts` is false lets rays pass to what lies behind.
class CanvasGroup : public Component {
public:
    const char* TypeName() const override { return "CanvasGroup"; }

    /// 0..1 (values outside are clamped).
    float alpha() const { return mAlpha; }
    void SetAlpha(float a);
    bool interactable() const { return mInteractable; }
    void SetInteractable(bool on) { mInteractable = on; }
    bool blocksRaycasts() const { return mBlocksRaycasts; }
    void SetBlocksRaycasts(bool on) { mBlocksRaycasts = on; }
    bool ignoreParentGroups() const { return mIgnoreParentGroups; }
    void SetIgnoreParentGroups(bool on) { mIgnoreParentGroups = on; }

    /// The combined effect of every group on `go` and above it.
    struct Effect {
        float alpha = 1.0f;
        bool interactable = true;
        bool blocksRaycasts = true;
    };
    static Effect Combined(const GameObject* go);
    /// The groups on an object and above it, bottom up, kept by a caller that asks every frame (a graphic):
    /// found again only after components or parents changed (detail::gStructureEpoch), while their
    /// settings are read at each call.
    struct Chain {
        const GameObject* object = nullptr;
        std::uint64_t structure = 0;
        struct Link {
            CanvasGroup* group;
            bool lastOnItsObject;
        };
        std::vector<Link> links;
    };
    static Effect Combined(const GameObject* go, Chain& chain);

    /// Fields: "alpha", "interactable", "blocksRaycasts", "ignoreParentGroups".
    void Deserialize(const nlohmann::json& fields, LoadContext& ctx) override;

private:
    float mAlpha = 1.0f;
    bool mInteractable = true;
    bool mBlocksRaycasts = true;
    bool mIgnoreParentGroups = false;
};

}  // namespace eng
