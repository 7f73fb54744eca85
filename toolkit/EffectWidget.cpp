// Panel effects: the tweens, tags and completion steps of every show and hide effect.
#include "toolkit/EffectWidget.h"

#include "toolkit/CustomButton.h"
#include "toolkit/ZebUtils.h"

using namespace eng;

namespace {
/// A float tween through a getter and a setter on a group's opacity. The group is held weakly and the
/// tween has no target, so it runs its full time and completes even when the group is gone.
TweenPtr FadeGroup(const Ref<CanvasGroup>& group, float to, float duration) {
    // Both lambdas hold their own copy of the weak reference and nothing of the panel. A dead
    // group reads as 0 and ignores writes, so the tween's completion step is still reached.
    return Tweens::To([group] { return group.Alive() ? group->alpha() : 0.0f; },
                      [group](float a) {
                          if (CanvasGroup* g = group.Get()) g->SetAlpha(a);
                      },
                      to, duration);
}
}  // namespace

// Fills the references that the effects rely on, then hands over to the panel's own hook. The
// canvas comes first because the slide distance and the cover search both depend on it.
void EffectWidget::Awake() {
    GameObject* canvas = GameObject::Find("Canvas");
    mCanvasScaler = Ref<RectTransform>(RectTransform::Of(canvas));
    mCanvasGroup = Ref<CanvasGroup>(GetComponent<CanvasGroup>());
    mCutScreen = Ref<CanvasGroup>(ZebUtils::FindComponent<CanvasGroup>(canvas, "CutScreen"));
    if (!canvas)
        Log::Warning("EffectWidget: \"" + gameObject()->GetName() + "\": no \"Canvas\" object; slides move by 0");
    else if (!mCutScreen.Alive())
        Log::Warning("EffectWidget: \"" + gameObject()->GetName() +
                     "\": no \"CutScreen\" cover with a group-opacity component under \"Canvas\"; cover effects "
                     "show nothing");
    // The group carries the panel's opacity and ray flag, and its id is the tag of slides, fades
    // and the pop, so one is added when the object has none.
    if (!mCanvasGroup.Alive()) mCanvasGroup = Ref<CanvasGroup>(gameObject()->AddComponent<CanvasGroup>());
    // Local zero is the rest place: StartMoveIn ends there, and PlaceToSide measures from it.
    transform()->SetLocalPosition(Vector3::Zero());
    mAnimator = Ref<Animator>(GetComponent<Animator>());
    if (mAnimator.Alive()) {
        PlumeAnimationEvent* events = GetComponent<PlumeAnimationEvent>();
        // An animator gets an event component beside it, because the animation effects need that
        // component to insert their callbacks into a clip.
        if (!events) events = gameObject()->AddComponent<PlumeAnimationEvent>();
        mPlumeAnimationEvent = Ref<PlumeAnimationEvent>(events);
    }
    // Runs last, so a panel may start an effect from its own hook with the references already set.
    SuperOnAwake();
}

void EffectWidget::Start() { SuperOnStart(); }

// Two separate tags let a cover fade run beside a slide or fade of the same panel without either
// stopping the other.
std::string EffectWidget::CanvasGroupTag() const { return CustomButton::TweenTag(mCanvasGroup.Get()); }
std::string EffectWidget::ObjectTag() const { return CustomButton::TweenTag(gameObject()); }

// Read anew on each call, so a canvas that changes height is followed by the next slide.
float EffectWidget::SlideDistance() const { return mCanvasScaler.Alive() ? mCanvasScaler->rect().height : 0.0f; }

void EffectWidget::PlaceToSide(int StartPos) {
    // With a canvas height of 1080, StartPos -1 gives y = -1080 and 1 gives y = 1080.
    transform()->SetLocalPosition({0.0f, SlideDistance() * static_cast<float>(StartPos), 0.0f});
}

void EffectWidget::SetBlocksRaycasts(bool isOpen) {
    if (CanvasGroup* g = mCanvasGroup.Get()) g->SetBlocksRaycasts(isOpen);
}

void EffectWidget::ReportBadCast(const std::string& panel, const char* type) {
    Log::Error("EffectWidget: panel \"" + panel + "\" is not a " + type + "; its opening callback does not run");
}

// ---------------------------------------------------------------- opening

void EffectWidget::StartMoveIn(int side, float duration, Ease ease, float delay, Done done) {
    // The jump happens at once and not after the delay, so the panel waits off its rest place
    // until the slide begins.
    PlaceToSide(side);
    const std::string tag = CanvasGroupTag();
    // A killed tween does not complete, so the callback of the effect it belonged to is dropped.
    // The kill must precede the new tween, which takes the same tag.
    Tweens::Kill(tag);
    auto t = Tweens::DoLocalMove(transform(), Vector3::Zero(), duration)->SetEase(ease)->SetDelay(delay)->SetId(tag);
    if (done) t->OnComplete(std::move(done));
}

void EffectWidget::StartFadeIn(float duration, Ease ease, float delay, Done done) {
    // Set before the delay starts, so the panel is invisible while it waits instead of showing and
    // then vanishing.
    if (CanvasGroup* g = mCanvasGroup.Get()) g->SetAlpha(0.0f);
    const std::string tag = CanvasGroupTag();
    Tweens::Kill(tag);
    auto t = FadeGroup(mCanvasGroup, 1.0f, duration)->SetEase(ease)->SetDelay(delay)->SetId(tag)->SetUpdate(true);
    if (done) t->OnComplete(std::move(done));
}

void EffectWidget::StartBlankCutScreenIn(float duration, Ease ease, float delay, Done done) {
    // The cover is opaque from now on, through the delay too, and hides the panel until the fade
    // starts.
    if (CanvasGroup* cover = mCutScreen.Get()) cover->SetAlpha(1.0f);
    const std::string tag = ObjectTag();
    Tweens::Kill(tag);
    // The completion step holds the cover and not the panel, so the cover is still switched off
    // when the panel is destroyed during the fade.
    Ref<CanvasGroup> cover = mCutScreen;
    FadeGroup(mCutScreen, 0.0f, duration)->SetEase(ease)->SetDelay(delay)->SetId(tag)->OnComplete([cover, done] {
        if (CanvasGroup* c = cover.Get()) c->gameObject()->SetActive(false);
        if (done) done();
    });
}

void EffectWidget::StartPopup(Ease ease, float delay, Done done) {
    transform()->SetLocalScale({1.1f, 1.1f, 1.1f});
    const std::string tag = CanvasGroupTag();
    Tweens::Kill(tag);
    Ref<Transform> self(transform());
    // The delay applies to this stage only, so the pop ends 0.17 s after it. The callback belongs
    // to the second stage: killing the tag during the first stage drops both, while killing it
    // later drops neither.
    Tweens::DoScale(transform(), 1.2f, 0.07f)->SetEase(ease)->SetDelay(delay)->SetId(tag)->OnComplete(
        [self, ease, done] {
            // The second stage is untagged: a later stop of the tag leaves it running.
            auto t = Tweens::DoScale(self.Get(), 1.0f, 0.1f)->SetEase(ease);
            if (done) t->OnComplete(done);
        });
}

// ---------------------------------------------------------------- closing

EffectWidget::Done EffectWidget::CloseDone(const ED_Void& callback) {
    // The step keeps a weak reference and a copy of the callback, so it does not depend on the
    // panel or on the caller's argument still existing.
    Ref<GameObject> self(gameObject());
    return [self, callback] {
        // Runs before the destruction so that the callback can still use the panel. The check that
        // follows comes after it because the callback may itself have removed the object.
        callback.Invoke();
        if (self.Alive()) Object::Destroy(self.Get());
    };
}

void EffectWidget::StartMoveOut(int side, const ED_Void& callback, float duration, Ease ease, float delay) {
    // Rays are let through before the delay and the slide, so a closing panel takes no further
    // presses while it is still visible.
    SetBlocksRaycasts(false);
    const std::string tag = CanvasGroupTag();
    Tweens::Kill(tag);
    // The slide starts wherever the panel is, so closing during an opening slide turns it round
    // without a jump. From x = 40 with a height of 1080, side 1 leads to (40, 1080, 0).
    const Vector3 to{transform()->localPosition().x, SlideDistance() * static_cast<float>(side), 0.0f};
    Tweens::DoLocalMove(transform(), to, duration)
        ->SetEase(ease)
        ->SetDelay(delay)
        ->SetId(tag)
        ->OnComplete(CloseDone(callback));
}

void EffectWidget::MoveOutToUpAndDestroy(const ED_Void& callback, float duration, Ease ease, float delay) {
    StartMoveOut(1, callback, duration, ease, delay);
}

void EffectWidget::MoveOutToDownAndDestroy(const ED_Void& callback, float duration, Ease ease, float delay) {
    StartMoveOut(-1, callback, duration, ease, delay);
}

void EffectWidget::FadeOutAndDestroy(const ED_Void& callback, float duration, Ease ease) {
    SetBlocksRaycasts(false);
    if (CanvasGroup* g = mCanvasGroup.Get()) g->SetAlpha(1.0f);
    const std::string tag = CanvasGroupTag();
    Tweens::Kill(tag);
    // Unlike StartFadeIn this stays on game time, so while the game is held the panel remains,
    // with rays already passing, and is destroyed only after time runs on.
    FadeGroup(mCanvasGroup, 0.0f, duration)->SetEase(ease)->SetId(tag)->OnComplete(CloseDone(callback));
}

void EffectWidget::BlankCutScreenDestroy(const ED_Void& callback, float duration, Ease ease, float delay) {
    SetBlocksRaycasts(false);
    if (CanvasGroup* cover = mCutScreen.Get()) {
        // Opacity is cleared before activation; the other way round, a cover left at 1 by an
        // earlier close would become active while fully opaque.
        cover->SetAlpha(0.0f);
        cover->gameObject()->SetActive(true);
    }
    const std::string tag = ObjectTag();
    // The object's tag is used here, so a slide or fade of the panel under way carries on beneath
    // the cover.
    Tweens::Kill(tag);
    FadeGroup(mCutScreen, 1.0f, duration)->SetEase(ease)->SetDelay(delay)->SetId(tag)->OnComplete(CloseDone(callback));
}

void EffectWidget::DirectDestroy() {
    Ref<GameObject> self(gameObject());
    // The second test avoids asking again for an object whose destruction is already pending.
    if (self.Alive() && !self->IsDestroyRequested()) Object::Destroy(self.Get());
}

// ---------------------------------------------------------------- animation

float EffectWidget::CloseForAnimation(const std::string& clipname, float percent, const ED_Void& callback) {
    if (!mAnimator.Alive()) return percent;
    float result = 0.0f;
    if (mPlumeAnimationEvent.Alive()) {
        Ref<PlumeAnimationEvent> events = mPlumeAnimationEvent;
        Ref<GameObject> self(gameObject());
        ED_Void action;
        // Everything is captured by copy or weak reference, since the clip reaches this point long
        // after the call has returned. The event is taken out before the object is destroyed,
        // while its component can still be reached.
        action.Add([callback, events, self, clipname] {
            callback.Invoke();
            if (PlumeAnimationEvent* e = events.Get()) e->RemoveAnimatorEvent(clipname, clipname);
            if (self.Alive()) Object::Destroy(self.Get());
        });
        result = mPlumeAnimationEvent->AddAnimatorEvent(clipname, clipname, action, percent,
                                                        PlumeAnimationEvent::TimeAdd::Percent);
    }
    // Triggered last, so the event is already in the clip when it starts to play.
    mAnimator->SetTrigger(clipname);
    return result;
}
