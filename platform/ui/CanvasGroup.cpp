// Group opacity and the combination of nested groups.
#include "platform/ui/CanvasGroup.h"

#include "platform/core/Serialization.h"

namespace eng {

// Works out the opacity, interactability and ray blocking an object gets from the groups on it and
// above it. Combined gathers those groups into a Chain, then folds the enabled ones into one
// Effect. A caller that keeps its Chain repeats the climb only when the object or the structure
// epoch changes.
void CanvasGroup::SetAlpha(float a) { mAlpha = Mathf::Clamp01(a); }

CanvasGroup::Effect CanvasGroup::Combined(const GameObject* go) {
    Chain once;
    return Combined(go, once);
}

CanvasGroup::Effect CanvasGroup::Combined(const GameObject* go, Chain& chain) {
    if (chain.object != go || chain.structure != detail::gStructureEpoch) {
        chain.links.clear();
        for (const GameObject* g = go; g;) {
            const std::size_t before = chain.links.size();
            // Disabled groups are stored too, because the fold below tests enabled on each call.
            g->ForEachComponent<CanvasGroup>([&](CanvasGroup* cg) { chain.links.push_back({cg, false}); });
            if (chain.links.size() > before) chain.links.back().lastOnItsObject = true;
            Transform* p = g->transform()->parent();
            g = p ? p->gameObject() : nullptr;
        }
        chain.object = go;
        chain.structure = detail::gStructureEpoch;
    }
    // Groups multiply bottom up; a group ignoring its parents ends the walk after the rest of its object.
    Effect e;
    bool stop = false;
    for (const Chain::Link& link : chain.links) {
        const CanvasGroup* cg = link.group;
        if (cg->enabled()) {
            // Alphas of 0.5 and 0.4 combine to 0.2.
            e.alpha *= cg->mAlpha;
            e.interactable = e.interactable && cg->mInteractable;
            e.blocksRaycasts = e.blocksRaycasts && cg->mBlocksRaycasts;
            if (cg->mIgnoreParentGroups) stop = true;
        }
        // Waits for the object's last group, so component order does not decide which of its
        // groups count.
        if (link.lastOnItsObject && stop) break;
    }
    return e;
}

void CanvasGroup::Deserialize(const nlohmann::json& fields, LoadContext& ctx) {
    float a = mAlpha;
    // Goes through SetAlpha to clamp: 1.7 becomes 1.
    if (ReadField(fields, "alpha", a, &ctx)) SetAlpha(a);
    ReadField(fields, "interactable", mInteractable, &ctx);
    ReadField(fields, "blocksRaycasts", mBlocksRaycasts, &ctx);
    ReadField(fields, "ignoreParentGroups", mIgnoreParentGroups, &ctx);
}

MR_REGISTER_COMPONENT(CanvasGroup)

}  // namespace eng
