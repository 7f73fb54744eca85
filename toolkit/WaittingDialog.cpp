// WaittingDialog: creation from its template, fades, and destruction after the fade-out.
#include "toolkit/WaittingDialog.h"

#include "platform/core/Log.h"
#include "platform/core/Resources.h"
#include "platform/core/Serialization.h"
#include "platform/tween/Tween.h"

using namespace eng;

namespace {
constexpr float kFadeSeconds = 0.3f;
const char* const kTemplate = "Prefabs/WaittingDialog";

// Earlier fades of the group are stopped first: a fade-out left running would destroy the dialog
// that Show has just brought back. The target set below is what that stop goes by. The callbacks
// hold a Ref and test it at each step, as the group can go away during the fade.
TweenPtr FadeTo(const Ref<CanvasGroup>& group, float to) {
    CanvasGroup* cg = group.Get();
    Tweens::KillTarget(cg);
    return Tweens::To([group] { return group.Alive() ? group->alpha() : 0.0f; },
                      [group](float a) {
                          if (CanvasGroup* g = group.Get()) g->SetAlpha(a);
                      },
                      to, kFadeSeconds)
        ->SetTarget(cg)
        ->SetUpdate(true);
}
}  // namespace

void WaittingDialog::Show() {
    if (instance.Alive()) {
        instance->FadeIn();
        return;
    }
    auto tmpl = Resources::LoadTemplate(kTemplate);
    if (!tmpl) {
        Log::Error(std::string("WaittingDialog: template \"") + kTemplate + "\" not found; nothing shown");
        return;
    }
    GameObject* go = Instantiate(*tmpl);
    if (!go) return;  // Instantiate has said why
    // A template that already carries the component has registered itself in its own creation.
    if (!go->GetComponent<WaittingDialog>()) go->AddComponent<WaittingDialog>();
}

void WaittingDialog::Hide() {
    WaittingDialog* d = instance.Get();
    if (!d) return;
    // The callback runs after this call has returned, so it holds a Ref to the object, not the raw
    // dialog pointer.
    Ref<GameObject> go(d->gameObject());
    FadeTo(d->mCanvasGroup, 0.0f)->OnComplete([go] {
        if (go.Alive()) Object::Destroy(go.Get());
    });
}

void WaittingDialog::Awake() {
    instance = Ref<WaittingDialog>(this);
    CanvasGroup* cg = GetComponent<CanvasGroup>();
    if (!cg) cg = gameObject()->AddComponent<CanvasGroup>();
    mCanvasGroup = Ref<CanvasGroup>(cg);
    // Starting from 0 makes the fade-in complete whatever opacity the template was saved with.
    cg->SetAlpha(0.0f);
    FadeIn();
}

void WaittingDialog::FadeIn() { FadeTo(mCanvasGroup, 1.0f); }

void WaittingDialog::OnDestroy() {
    // Only the registered dialog clears the reference; another one being destroyed leaves it
    // alone.
    if (instance == Ref<WaittingDialog>(this)) instance.Reset();
}

MR_REGISTER_COMPONENT(WaittingDialog)
