// Group opacity and the combination of nested groups.
#include "platform/ui/CanvasGroup.h"

#include "platform/core/Serialization.h"

namespace eng {

void CanvasGroup::SetAlpha(float a) { mAlpha = Mathf::Clamp01(a); }

CanvasGroup::Effect CanvasGroup::Combined(const GameObject* go) {
    Effect e;
    for (const GameObject* g = go; g;) {
        bool stop = false;
        g->ForEachComponent<CanvasGroup>([&](CanvasGroup* cg) {
            if (!cg->enabled()) return;
            e.alpha *= cg->mAlpha;
            e.interactable = e.interactable && cg->mInteractable;
            e.blocksRaycasts = e.blocksRaycasts && cg->mBlocksRaycasts;
            if (cg->mIgnoreParentGroups) stop = true;
        });
        if (stop) break;
        Transform* p = g->transform()->parent();
        g = p ? p->gameObject() : nullptr;
    }
    return e;
}

void CanvasGroup::Deserialize(const nlohmann::json& fields, LoadContext& ctx) {
    float a = mAlpha;
    if (ReadField(fields, "alpha", a, &ctx)) SetAlpha(a);
    ReadField(fields, "interactable", mInteractable, &ctx);
    ReadField(fields, "blocksRaycasts", mBlocksRaycasts, &ctx);
    ReadField(fields, "ignoreParentGroups", mIgnoreParentGroups, &ctx);
}

MR_REGISTER_COMPONENT(CanvasGroup)

}  // namespace eng
